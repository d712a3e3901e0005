/*
 * Checks how the mover is registered to start by itself, first as a systemd user unit and
 * otherwise as a desktop autostart entry, and how external tools are run. The tests call
 * MoverService and RunTool against FakeSystemctl, which logs the arguments it receives and fails
 * on chosen words. The order of calls, the files left on disk and the returned ServiceStatus can
 * then be compared with each other. The time limit test goes further and reads /proc, to confirm
 * that a tool that was cut off leaves no child running.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../archive/FileHelpers.h"
#include "archive/MoverService.h"
#include "base/Errors.h"
#include "platform/ToolProcess.h"
#include "support/FakeSystemctl.h"
#include "support/TempDir.h"

namespace velmaro::testing {
namespace {

namespace fs = std::filesystem;
using archive::MoverService;
using archive::ServiceStatus;

const char* const Unit = "velmaro-mostrel.service";

TEST(MoverServiceTest, UnitAndAutostartTextsQuoteThePath) {
    // The path gathers the characters that carry meaning in one of the two formats: space,
    // percent, dollar, double quote and backslash. ExecStart is quoted, so there a percent and a
    // dollar are doubled and quotes and backslashes get a backslash. WorkingDirectory is written
    // unquoted and only doubles the percent.
    fs::path mover = "/opt/V&M 100%/$HOME \"q\" \\x/velmaro-mostrel";
    EXPECT_EQ(MoverService::UnitText(mover),
              "[Unit]\n"
              "Description=Velmaro mostrel: yerel tampondaki işleri arşiv köküne kopyalar ve doğrular.\n"
              "StartLimitIntervalSec=0\n"
              "\n"
              "[Service]\n"
              "Type=simple\n"
              "ExecStart=\"/opt/V&M 100%%/$$HOME \\\"q\\\" \\\\x/velmaro-mostrel\"\n"
              "WorkingDirectory=/opt/V&M 100%%/$HOME \"q\" \\x\n"
              "Restart=on-failure\n"
              "RestartSec=60\n"
              "\n"
              "[Install]\n"
              "WantedBy=default.target\n");
    // Exec is escaped twice, once for its quoted argument and once for the desktop file's string
    // value. The single backslash before x becomes two, then four; the dollar becomes \$ and then
    // \\$. Path takes the second escape alone and keeps its single percent.
    EXPECT_EQ(MoverService::DesktopText(mover),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Velmaro mostrel\n"
              "Comment=Velmaro mostrel: yerel tampondaki işleri arşiv köküne kopyalar ve doğrular.\n"
              "Exec=\"/opt/V&M 100%%/\\\\$HOME \\\\\"q\\\\\" \\\\\\\\x/velmaro-mostrel\"\n"
              "Path=/opt/V&M 100%/$HOME \"q\" \\\\x\n"
              "NoDisplay=true\n"
              "Terminal=false\n");
    // A line feed would end the ExecStart value and let the rest of the path be read as a
    // directive of its own, so control characters are refused instead of escaped.
    EXPECT_THROW(MoverService::UnitText("/opt/a\nExecStartPre=/bin/evil/velmaro-mostrel"), ArgumentError);
    EXPECT_THROW(MoverService::DesktopText("/opt/a\tb/velmaro-mostrel"), ArgumentError);
}

TEST(MoverServiceTest, InstallThroughSystemdOrTheAutostartFallback) {
    struct Case {
        const char* Name;
        // Comma-separated words for FakeSystemctl::Fail; a call that carries one of them fails.
        std::string Fail;
        // Puts a plain file where the autostart folder belongs, so the desktop entry cannot be
        // written either.
        bool BlockAutostart;
        std::vector<std::string> Calls;
        ServiceStatus Status;  // a detail ending in "…" is compared as a prefix
        bool UnitKept;
        bool DesktopWritten;
    };
    const std::string reload = "--user daemon-reload";
    const std::string enable = std::string("--user enable --now ") + Unit;
    const std::string isEnabled = std::string("--user is-enabled ") + Unit;
    const std::string isActive = std::string("--user is-active ") + Unit;
    // The call lists fix where Install gives up: a failed daemon-reload skips enable, and
    // is-active is asked only once is-enabled has succeeded. When enable fails, the unit file must
    // be gone again and the desktop entry takes its place.
    for (const Case& c : {
             Case{"systemd",
                  "",
                  false,
                  {reload, enable, isEnabled, isActive},
                  {true, true, "systemd kullanıcı birimi", "çalışıyor"},
                  true,
                  false},
             Case{"installed, stopped",
                  "is-active",
                  false,
                  {reload, enable, isEnabled, isActive},
                  {true, false, "systemd kullanıcı birimi", "kurulu (oturum açılışında başlar)"},
                  true,
                  false},
             Case{"no user bus",
                  "enable,is-enabled",
                  false,
                  {reload, enable, isEnabled},
                  {true, false, "oturum açılışı (autostart)",
                   "systemd kullanıcı birimi kurulamadı; oturum açılışı (autostart) kaydı kullanıldı"},
                  false,
                  true},
             Case{"nothing works",
                  "daemon-reload,is-enabled",
                  true,
                  {reload, isEnabled},
                  {false, false, "",
                   "kurulum hatası: systemctl --user daemon-reload → 1; fake output for "
                   "--user daemon-reload\nFailed to connect to bus: No medium found autostart → …"},
                  false,
                  false},
         }) {
        FakeSystemctl fake;
        fake.Fail(c.Fail);
        if (c.BlockAutostart) {
            WriteFileBytes(fake.Root() / "config" / "autostart", "not a folder");
        }
        ServiceStatus status = MoverService::Install(fake.Mover());
        EXPECT_EQ(fake.Calls(), c.Calls) << c.Name;
        EXPECT_EQ(status.Installed, c.Status.Installed) << c.Name;
        EXPECT_EQ(status.Kind, c.Status.Kind) << c.Name;
        if (c.Status.Detail.ends_with("…")) {
            // The ellipsis takes three bytes in UTF-8, so its byte size is cut off, not one
            // character. What follows the arrow is the system's own error text, which is not
            // compared.
            std::string prefix = c.Status.Detail.substr(0, c.Status.Detail.size() - std::string("…").size());
            EXPECT_TRUE(status.Detail.starts_with(prefix)) << c.Name << ": " << status.Detail;
        } else {
            EXPECT_EQ(status.Detail, c.Status.Detail) << c.Name;
            // Running goes unchecked for the autostart kind, and for a detail compared as a
            // prefix, so the false in those rows claims nothing.
            if (c.Status.Kind != "oturum açılışı (autostart)") {
                EXPECT_EQ(status.Running, c.Status.Running) << c.Name;
            }
        }
        EXPECT_EQ(fs::exists(MoverService::UnitPath()), c.UnitKept) << c.Name;
        if (c.UnitKept) {
            EXPECT_EQ(ReadFileBytes(MoverService::UnitPath()), MoverService::UnitText(fake.Mover())) << c.Name;
        }
        EXPECT_EQ(fs::exists(MoverService::DesktopPath()), c.DesktopWritten) << c.Name;
    }
}

TEST(MoverServiceTest, MissingMoverRunsNoToolAndUninstallRemovesBoth) {
    FakeSystemctl fake;
    // The folder "yok" was never created, so Install must report the missing program before it
    // runs any tool.
    ServiceStatus missing = MoverService::Install(fake.Root() / "yok" / "velmaro-mostrel");
    EXPECT_EQ(missing, (ServiceStatus{false, false, "",
                                      "mostrel bulunamadı: " + (fake.Root() / "yok" / "velmaro-mostrel").string()}));
    EXPECT_TRUE(fake.Calls().empty());

    // Both files are planted by hand, which lets Uninstall be tested without a prior Install.
    WriteFileBytes(MoverService::UnitPath(), "x");
    WriteFileBytes(MoverService::DesktopPath(), "x");
    // Uninstall ends with a status query. With is-enabled failing, the answer becomes "not
    // installed" and is-active is not asked.
    fake.Fail("is-enabled");
    ServiceStatus removed = MoverService::Uninstall();
    EXPECT_EQ(removed, (ServiceStatus{false, false, "", "kurulu değil — uygulama açıkken başlatılır"}));
    EXPECT_EQ(fake.Calls(),
              (std::vector<std::string>{std::string("--user disable --now ") + Unit, "--user daemon-reload",
                                        std::string("--user is-enabled ") + Unit}));
    EXPECT_FALSE(fs::exists(MoverService::UnitPath()));
    EXPECT_FALSE(fs::exists(MoverService::DesktopPath()));
}

TEST(ToolProcessTest, OutputExitCodesTimeLimitAndMissingTools) {
    FakeSystemctl fake;
    fake.Fail("bozuk");
    auto failed = platform::RunTool("systemctl", {"a b", "bozuk"}, 15'000);
    EXPECT_EQ(failed,
              (platform::ToolResult{"fake output for a b bozuk\nFailed to connect to bus: No medium found\n", 1}));
    // Shell syntax comes back as plain text, which shows that the arguments reach the tool without
    // a shell in between.
    EXPECT_EQ(platform::RunTool("systemctl", {"$(id)", ";", "|"}, 15'000).Output, "fake output for $(id) ; |\n");

    auto missing = platform::RunTool("velmaro-no-such-tool", {}, 15'000);
    // A tool that cannot be started gives -2, distinct from the -1 of a time limit, and still
    // carries a text for the user.
    EXPECT_EQ(missing.ExitCode, -2);
    EXPECT_FALSE(missing.Output.empty());

    // Set in this process because the tool inherits its environment; it is unset right after the
    // run so that later tools do not hang.
    setenv("FAKE_TOOL_HANG", "1", 1);
    // Long enough for the stand-in to start its child even on a busy machine.
    auto hung = platform::RunTool("systemctl", {"hang"}, 5000);
    unsetenv("FAKE_TOOL_HANG");
    EXPECT_EQ(hung, (platform::ToolResult{"zaman aşımı", -1}));
    // The tool's own child was killed with it.
    std::string childLine;
    for (std::string line : [&] {
             std::vector<std::string> lines;
             std::ifstream in(fake.Log());
             for (std::string l; std::getline(in, l);) {
                 lines.push_back(l);
             }
             return lines;
         }()) {
        if (line.starts_with("child ")) {
            childLine = line;
        }
    }
    ASSERT_FALSE(childLine.empty());
    // Drops the six characters of "child " and keeps the process id.
    fs::path stat = fs::path("/proc") / childLine.substr(6) / "stat";
    bool gone = false;
    // Polls for up to 200 × 10 ms, about two seconds, since the kill may take a moment to show in
    // /proc.
    for (int i = 0; i < 200 && !gone; ++i) {
        std::string text = ReadFileBytes(stat);
        auto close = text.rfind(')');
        // The state letter stands two characters after the last closing parenthesis; searching
        // from the end copes with parentheses inside the process name. In "812 (sleep) Z 1" the
        // parenthesis is at index 10 and the Z at 12. A zombie counts as gone: it is dead and
        // merely not yet reaped.
        gone = text.empty() || (close != std::string::npos && text.substr(close + 2, 1) == "Z");
        if (!gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(gone) << childLine;
}

}  // namespace
}  // namespace velmaro::testing
