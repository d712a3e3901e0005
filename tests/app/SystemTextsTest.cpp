#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "app/services/SystemTexts.h"
#include "archive/ScopedMount.h"
#include "base/Errors.h"
#include "base/WholeFile.h"
#include "support/TempDir.h"

namespace velmaro::app {
namespace {

TEST(SystemTextsTest, CommonEnglishCausesAreShownInTurkish) {
    const std::pair<const char*, const char*> cases[] = {
        {"arşiv hatası: database or disk is full", "arşiv hatası: veritabanı ya da disk dolu"},
        {"yazılamadı: /x/tarif.json: No space left on device", "yazılamadı: /x/tarif.json: diskte yer kalmadı"},
        {"attempt to write a readonly database; attempt to write a readonly database",
         "salt okunur veritabanına yazılamadı; salt okunur veritabanına yazılamadı"},
        {"yedek hatası: not an error", "yedek hatası: ayrıntı bildirilmedi"},
        {"/mnt/Read-only file system/a: Permission denied", "/mnt/dosya sistemi salt okunur/a: erişim izni yok"},
        {"Karede yüz bulunamadı", "Karede yüz bulunamadı"},
        {"", ""},
    };
    for (const auto& [english, turkish] : cases)
        EXPECT_EQ(SystemTexts::InTurkish(english), turkish) << english;
}

// A library's sentence inside "(…)." or before "; " loses its own full stop, and
// only that: an ellipsis and a text without a stop stay as they are.
TEST(SystemTextsTest, AMessageBecomesAClauseWithoutItsFullStop) {
    const std::pair<const char*, const char*> cases[] = {
        {"Protobuf parsing failed.", "Protobuf parsing failed"},
        {"Dosya bozuk. \n", "Dosya bozuk"},
        {"bekleniyor...", "bekleniyor..."},
        {"HTTP 404", "HTTP 404"},
        {".", ""},
        {"", ""},
    };
    for (const auto& [message, clause] : cases)
        EXPECT_EQ(SystemTexts::Clause(message), clause) << message;
}

std::string WriteFailure(const std::filesystem::path& file) {
    try {
        WholeFile::Write(file, std::string(64 * 1024, 'x'));
    } catch (const IoError& error) {
        return error.what();
    }
    return "";
}

// A failed write names its cause, and the window shows that cause in Turkish:
// the table's words for the system's English, or the system's own Turkish
// under a Turkish locale.
TEST(SystemTextsTest, AFailedWriteNamesItsCauseInTurkish) {
    velmaro::testing::TempDir dir;
    const velmaro::testing::ScopedMount readOnly(dir / "salt", "size=64k", MS_RDONLY);
    const struct {
        std::filesystem::path File;
        int Cause;
        const char* English;
    } cases[] = {{"/dev/full", ENOSPC, "No space left on device"},
                 {dir / "salt/ana_kopya.png", EROFS, "Read-only file system"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        if (c.Cause == EROFS && !readOnly.Mounted()) GTEST_SKIP() << "mounting needs root";
        const std::string cause = SystemTexts::InTurkish(std::strerror(c.Cause));
        EXPECT_EQ(SystemTexts::InTurkish(WriteFailure(c.File)),
                  "dosya yazılamadı: " + c.File.string() + " (" + cause + ")");
        EXPECT_NE(cause, c.English);
    }
}

}  // namespace
}  // namespace velmaro::app
