#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/Errors.h"
#include "platform/LocalSocket.h"
#include "support/TempDir.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable, or removes it, until the end of the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Without a private runtime folder the socket goes into "<name>-<uid>" of the
// temporary folder, where another user may have made that folder first: only
// a real folder of this user that nobody else can enter is used.
TEST(LocalSocketTest, TheFallbackFolderMustBeThisUsersAlone) {
    struct Case {
        const char* Name;
        std::function<void(const fs::path& folder, const fs::path& temp)> Prepare;  // before the first use
        bool Used;
    };
    const std::vector<Case> cases{
        {"made here", [](const fs::path&, const fs::path&) {}, true},
        {"open to others", [](const fs::path& folder, const fs::path&) { ::mkdir(folder.c_str(), 0755); }, false},
        {"a link to a private folder",
         [](const fs::path& folder, const fs::path& temp) {
             ::mkdir((temp / "baska").c_str(), 0700);
             fs::create_directory_symlink(temp / "baska", folder);
         },
         false},
        {"another user's",
         [](const fs::path& folder, const fs::path&) {
             const passwd* nobody = ::getpwnam("nobody");
             ::mkdir(folder.c_str(), 0700);
             if (::geteuid() != 0 || nobody == nullptr ||
                 ::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                 fs::remove(folder);
             }
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testing::TempDir temp;
        ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
        ScopedVariable tmpdir("TMPDIR", temp.Path().string());
        const fs::path folder = temp / ("velmaro-deneme-" + std::to_string(::geteuid()));
        c.Prepare(folder, temp.Path());
        if (!c.Used && !fs::exists(fs::symlink_status(folder))) {
            continue;  // another user's folder needs root to be made
        }
        if (c.Used) {
            EXPECT_EQ(LocalSocketPath("velmaro-deneme"), folder / "sock");
            struct stat info {};
            ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        } else {
            EXPECT_THROW(LocalSocketPath("velmaro-deneme"), AccessDeniedError);
        }
    }
}

}  // namespace
}  // namespace velmaro::platform
