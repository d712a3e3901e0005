/*
 * Checks how the settings file ayarlar.json is found, read, written and guarded, with each test
 * confined to temporary folders. Most tests put raw bytes in the data folder, load them and
 * compare members; the saving tests then go through Save or SaveAutomatic and read the file or
 * load it again. What a load finds governs later writes: a damaged or unreadable file sets
 * LoadProblem, and from then on SaveAutomatic refuses. A missing file or a value of the wrong kind
 * is no problem and just leaves defaults.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/SettingsFixture.h"
#include "app/common/Log.h"
#include "app/services/AppSettings.h"
#include "archive/MoverSettings.h"

namespace velmaro::app {
namespace {

using archive::BufferPolicy;

class AppSettingsTest : public testing::UserFolders {
protected:
    // Replaces the whole file with these exact bytes, without checking them, so a test can feed in
    // malformed text. Repeated calls within one test each start from their own file.
    AppSettings LoadWith(const std::string& bytes) {
        testing::WriteFile(Data() / "ayarlar.json", bytes);
        return AppSettings::Load();
    }
};

TEST_F(AppSettingsTest, NoFileGivesTheDefaultsWithResolvedFolders) {
    const AppSettings settings = AppSettings::Load();
    EXPECT_EQ(settings.ArchiveRoot, Docs().string());
    EXPECT_EQ(settings.BufferDir, (Data() / "tampon").string());
    EXPECT_EQ(settings.OutputDir, (Docs() / "Velmaro/Cikti").string());
    EXPECT_EQ(settings.StudioCode, "TST");
    EXPECT_EQ(settings.BufferPolicy, BufferPolicy::Keep);
    EXPECT_EQ(settings.FifoQuotaGb, 500);
    EXPECT_TRUE(settings.LanJobNumbers);
    EXPECT_TRUE(settings.AutoDownloadUpdates);
    // These five are optional and have no default, so "never set" stays distinct from any stored
    // value.
    EXPECT_FALSE(settings.ArchiveId || settings.HotFolder || settings.Theme || settings.Printer || settings.LanKey);
    EXPECT_FALSE(settings.LoadProblem);
    // A missing file cannot be hiding an existing key, so a new one may be made. The next check
    // shows that loading by itself writes nothing to the data folder.
    EXPECT_TRUE(settings.MayCreateLanKey());
    EXPECT_TRUE(DataFiles().empty());
}

// The folder list is read again on each call, so every rewrite below takes effect at once. With no
// list the answer is Documents under the home folder; an absolute entry is taken as it stands; a
// relative one ("goreli") is ignored and gives the home fallback again.
TEST_F(AppSettingsTest, DocumentsFallBackToTheHomeFolder) {
    std::filesystem::remove(dir_ / "config/user-dirs.dirs");
    EXPECT_EQ(AppSettings::Docs(), dir_ / "home/Documents");
    testing::WriteFile(dir_ / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/belgeler\"\n");
    EXPECT_EQ(AppSettings::Docs(), "/srv/belgeler");
    testing::WriteFile(dir_ / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"goreli\"\n");
    EXPECT_EQ(AppSettings::Docs(), dir_ / "home/Documents");
}

// A value of the wrong kind costs only its own key: the default stays and the load still counts as
// clean. Nothing is converted, so the text "false" does not switch LAN numbers off and the number
// 0 does not switch downloads off.
TEST_F(AppSettingsTest, KeysAreTakenOnlyWithTheirOwnKindOfValue) {
    struct Case {
        std::string File;
        std::function<void(const AppSettings&)> Check;
    };
    const std::vector<Case> cases = {
        {R"({"studio_code":5,"lan_job_numbers":"false","auto_download_updates":0})",
         [](const AppSettings& s) {
             EXPECT_EQ(s.StudioCode, "TST");
             EXPECT_TRUE(s.LanJobNumbers);
             EXPECT_TRUE(s.AutoDownloadUpdates);
         }},
        {R"({"studio_code":"IST","lan_job_numbers":false,"auto_download_updates":false,"fifo_quota_gb":12.5,)"
         R"("buffer_policy":"fifo","theme":"dark","hot_folder":"/sicak","printer":"Foto Yazıcı","lan_key":"a2V5",)"
         R"("archive_id":"0f8f","Archive_Root":"/yok","unknown":[1,2]})",
         [](const AppSettings& s) {
             EXPECT_EQ(s.StudioCode, "IST");
             EXPECT_FALSE(s.LanJobNumbers);
             EXPECT_FALSE(s.AutoDownloadUpdates);
             EXPECT_EQ(s.FifoQuotaGb, 12.5);
             EXPECT_EQ(s.BufferPolicy, BufferPolicy::Fifo);
             EXPECT_EQ(s.Theme, "dark");
             EXPECT_EQ(s.HotFolder, "/sicak");
             EXPECT_EQ(s.Printer, "Foto Yazıcı");
             EXPECT_EQ(s.LanKey, "a2V5");
             EXPECT_EQ(s.ArchiveId, "0f8f");
         }},
        {R"({"fifo_quota_gb":"12","buffer_policy":"FIFO","theme":null,"archive_root":7})",
         [this](const AppSettings& s) {
             // The text "12" is not read as a number, so the quota stays 500, and policy names are
             // case-sensitive: "FIFO" is unknown and leaves Keep, while "fifo" in the case above
             // is taken.
             EXPECT_EQ(s.FifoQuotaGb, 500);
             EXPECT_EQ(s.BufferPolicy, BufferPolicy::Keep);
             EXPECT_FALSE(s.Theme);
             EXPECT_EQ(s.ArchiveRoot, Docs().string());
         }},
        {R"({"output_dir":"Cikti2","buffer_dir":"/tampon2","archive_root":"/mnt/arsiv"})",
         [this](const AppSettings& s) {
             EXPECT_EQ(s.OutputDir, (Data() / "Cikti").string());
             EXPECT_EQ(s.BufferDir, "/tampon2");
             EXPECT_EQ(s.ArchiveRoot, "/mnt/arsiv");
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.File);
        const AppSettings settings = LoadWith(test.File);
        EXPECT_FALSE(settings.LoadProblem);
        test.Check(settings);
    }
}

// A relative buffer folder is the job mover's folder, whatever the working
// folder of the program: finished jobs must land where the mover looks.
TEST_F(AppSettingsTest, ARelativeBufferFolderIsTheOneTheMoverUses) {
    // The second path climbs out of the data folder, so resolving has to handle ".." exactly as
    // the mover does, not merely join two names.
    for (const std::string file : {R"({"buffer_dir":"tampon2"})", R"({"buffer_dir":"../disari/tampon"})"}) {
        SCOPED_TRACE(file);
        const AppSettings settings = LoadWith(file);
        EXPECT_TRUE(std::filesystem::path(settings.BufferDir).is_absolute()) << settings.BufferDir;
        // The expected value comes from the mover's own parser, given the same text and base
        // folder, so a change to either reader alone fails here.
        EXPECT_EQ(settings.BufferDir, archive::MoverSettings::Parse(file, Data()).BufferDir.string());
        ASSERT_TRUE(settings.Save());
        EXPECT_EQ(AppSettings::Load().BufferDir, settings.BufferDir);
    }
}

// The three bytes EF BB BF before the brace must not count as damage. The last two checks keep the
// comparison honest: two loads that had both fallen back to defaults would also be equal.
TEST_F(AppSettingsTest, AByteOrderMarkReadsTheSameAsNone) {
    const std::string file = R"({"studio_code":"ANK","buffer_policy":"kopyalaninca-sil"})";
    const AppSettings plain = LoadWith(file);
    EXPECT_EQ(LoadWith("\xEF\xBB\xBF" + file), plain);
    EXPECT_EQ(plain.StudioCode, "ANK");
    EXPECT_EQ(plain.BufferPolicy, BufferPolicy::DeleteAfterVerify);
}

// Pins the bytes: CRLF line ends, two-space indent, fixed key order and no line end after the
// closing brace. Unset optional members are left out rather than written as null, and Keep is
// stored as "ikiz".
TEST_F(AppSettingsTest, SavedDefaultsHaveTheExactFileForm) {
    AppSettings settings = AppSettings::Load();
    // Holds a backslash, quotes and a non-ASCII letter. In the file the first two are escaped with
    // a backslash, while ş stays as plain UTF-8.
    settings.ArchiveRoot = "C:\\Arşiv \"ana\"";
    ASSERT_TRUE(settings.Save());
    const std::string expected = "{\r\n"
                                 "  \"archive_root\": \"C:\\\\Arşiv \\\"ana\\\"\",\r\n"
                                 "  \"studio_code\": \"TST\",\r\n"
                                 "  \"output_dir\": \"" +
                                 (Docs() / "Velmaro/Cikti").string() +
                                 "\",\r\n"
                                 "  \"buffer_dir\": \"" +
                                 (Data() / "tampon").string() +
                                 "\",\r\n"
                                 "  \"buffer_policy\": \"ikiz\",\r\n"
                                 "  \"fifo_quota_gb\": 500,\r\n"
                                 "  \"lan_job_numbers\": true,\r\n"
                                 "  \"auto_download_updates\": true\r\n"
                                 "}";
    EXPECT_EQ(testing::ReadFile(Data() / "ayarlar.json"), expected);
}

// Each value differs from its default, so a key that Save drops or Load ignores makes the
// comparison fail. A new member needs a line here too, since one left at its default would pass
// unnoticed.
TEST_F(AppSettingsTest, EveryMemberSurvivesASaveAndLoad) {
    AppSettings settings = AppSettings::Load();
    settings.ArchiveRoot = "/mnt/arşiv";
    settings.StudioCode = "İZM";
    settings.OutputDir = "/çıktı";
    settings.ArchiveId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    settings.BufferDir = "/tampon";
    settings.BufferPolicy = BufferPolicy::Fifo;
    settings.FifoQuotaGb = 0.1;
    settings.HotFolder = "/sıcak\tklasör";
    settings.Theme = "light";
    settings.Printer = "DNP \"DS620\"";
    settings.LanJobNumbers = false;
    settings.LanKey = "c2VjcmV0";
    settings.AutoDownloadUpdates = false;
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(AppSettings::Load(), settings);
    const std::string file = testing::ReadFile(Data() / "ayarlar.json");
    // 0.1 has no exact binary form; it must be written in its short form and still read back as
    // the same number. The tab in the folder name must appear as \t.
    EXPECT_NE(file.find("\"fifo_quota_gb\": 0.1,\r\n  \"hot_folder\": \"/sıcak\\tklasör\""), std::string::npos) << file;
}

TEST_F(AppSettingsTest, TheFileHoldingTheLanKeyIsReadableByItsOwnerOnly) {
    // A file left readable by others (an earlier version, a restored copy) is
    // narrowed as soon as it is read, and the log says so.
    testing::WriteFile(Data() / "ayarlar.json", "{}");
    std::filesystem::permissions(Data() / "ayarlar.json",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // The log has to be open before the load for the narrowing to be recorded, and is closed
    // before the test reads it.
    Log::Open(dir_ / "log.txt");
    AppSettings settings = AppSettings::Load();
    Log::Close();
    EXPECT_EQ(std::filesystem::status(Data() / "ayarlar.json").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(
        testing::ReadFile(dir_ / "log.txt")
            .find("ayar dosyası yalnız sahibinin okuyacağı hâle getirildi: " + (Data() / "ayarlar.json").string()),
        std::string::npos);
    // Saving must leave the same owner-only mode as loading did, now that the file really holds a
    // key.
    settings.LanKey = "c2VjcmV0";
    ASSERT_TRUE(settings.Save());
    const auto perms = std::filesystem::status(Data() / "ayarlar.json").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A damaged file is renamed with its bytes intact, so whatever it held, a LAN key included, can
// still be recovered. An empty file counts as damaged, unlike a missing one.
TEST_F(AppSettingsTest, ADamagedFileIsKeptAsideAndNeverOverwrittenAutomatically) {
    const std::vector<std::string> damaged = {
        R"({"studio_code":"IST", "lan_key":"anahtar",})",  // trailing comma
        R"(["studio_code"])",                              // root not an object
        R"({"studio_code":"IST","fifo_quota_gb":1e999,"lan_key":"anahtar"})",
        "{\"studio_code\":\"\xFF\"}",  // not UTF-8
        "",
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        // The previous round leaves two files, the set-aside copy and the saved settings; without
        // this the count of one below would fail.
        for (const auto& entry : std::filesystem::directory_iterator(Data()))
            std::filesystem::remove(entry.path());
        AppSettings settings = LoadWith(bytes);
        ASSERT_TRUE(settings.LoadProblem);
        // The set-aside file may hold the key already in use, so a fresh one must not quietly take
        // its place. No sample yields a key, not even the first, where it stands before the
        // trailing comma.
        EXPECT_FALSE(settings.MayCreateLanKey());
        EXPECT_FALSE(settings.LanKey);
        const auto files = DataFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(files[0].starts_with("ayarlar.json.bozuk-")) << files[0];
        EXPECT_NE(settings.LoadProblem->find(files[0]), std::string::npos) << *settings.LoadProblem;
        EXPECT_EQ(settings.LoadProblem->find(".)"), std::string::npos) << *settings.LoadProblem;
        EXPECT_EQ(testing::ReadFile(Data() / files[0]), bytes);

        // Gives the automatic save a real change to write, so its refusal comes from the load
        // problem.
        settings.ArchiveId = "yeni";
        EXPECT_FALSE(settings.SaveAutomatic());
        EXPECT_EQ(DataFiles(), files);
        // The operator's own save still writes the settings.
        EXPECT_TRUE(settings.Save());
        EXPECT_EQ(DataFiles().size(), 2u);
    }
}

// Here the text is well formed and only the number is out of range. The keys ahead of it are kept,
// while the quota itself falls back to 500.
TEST_F(AppSettingsTest, ValuesBeforeTheFaultAreKept) {
    const AppSettings settings = LoadWith(R"({"studio_code":"IST","buffer_policy":"fifo","fifo_quota_gb":1e999})");
    ASSERT_TRUE(settings.LoadProblem);
    EXPECT_EQ(settings.StudioCode, "IST");
    EXPECT_EQ(settings.BufferPolicy, BufferPolicy::Fifo);
    EXPECT_EQ(settings.FifoQuotaGb, 500);
}

// Unlike damaged content, something that cannot be read at all is not renamed. A folder under the
// file's name brings this about whatever rights the user running the test has.
TEST_F(AppSettingsTest, AnUnreadableFileStaysWhereItIsAndIsNotOverwritten) {
    std::filesystem::create_directories(Data() / "ayarlar.json");  // a folder where the file should be
    const AppSettings settings = AppSettings::Load();
    ASSERT_TRUE(settings.LoadProblem);
    EXPECT_EQ(settings.LoadProblem->find(".)"), std::string::npos) << *settings.LoadProblem;
    EXPECT_FALSE(settings.SaveAutomatic());
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"ayarlar.json"});
    EXPECT_TRUE(std::filesystem::is_directory(Data() / "ayarlar.json"));
}

TEST_F(AppSettingsTest, AFailedSaveLeavesTheOldFile) {
    AppSettings settings = AppSettings::Load();
    ASSERT_TRUE(settings.Save());
    const std::string before = testing::ReadFile(Data() / "ayarlar.json");
    settings.StudioCode = "BRS";
    testing::WriteFile(dir_ / "engel", "bir dosya, klasör değil");
    // The target folder is really a plain file, so nothing can be created beneath it. Save reports
    // this by returning false.
    EXPECT_FALSE(settings.Save(dir_ / "engel"));
    EXPECT_EQ(testing::ReadFile(Data() / "ayarlar.json"), before);
    // A failed save is not a load problem: automatic saving stays allowed, and the changed code is
    // still in memory to be written.
    EXPECT_TRUE(settings.SaveAutomatic());
    EXPECT_EQ(AppSettings::Load().StudioCode, "BRS");
}

}  // namespace
}  // namespace velmaro::app
