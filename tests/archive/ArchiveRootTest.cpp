/*
 * Tests how an archive is recognised, found again and tried out. An identity file inside the
 * "Velmaro" folder marks an archive; the first tests fix its bytes and its reading rules. The
 * lookup tests then place identities on invented disks and expect Resolve to go by the id, not by
 * the path alone. The last group runs the self-test on good, full, failing and unwritable roots
 * and compares its report rows, and checks that no scratch data stays behind. Most tests pass in a
 * FakeMachine's volumes, so the real mounts do not affect them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "FileHelpers.h"
#include "ScopedMount.h"
#include "ScriptedFiles.h"
#include "archive/ArchiveRoot.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The fraction 5897932 counts units of 100 ns and 180 is the offset in minutes, so the file shows
// .5897932 and +03:00.
const DateTimeOffset Created = DateTimeOffset::FromParts({2025, 3, 14}, 9, 26, 53, 5897932, 180);

// Takes the "Velmaro" folder itself, not the root above it, because the identity file lies
// directly inside.
void PlaceIdentity(const fs::path& base, const std::string& id) {
    WriteFileBytes(base / ".velmaro-arsiv", ArchiveIdentityFormat::ToJsonBytes({id, "K7M", Created, "PC1"}));
}

// A machine of folders in a temporary folder: volumes are folders listed in
// an injected mount table, and removable disks appear below "media/<user>".
struct FakeMachine {
    TempDir Dir;
    // Passed to the calls under test. Tests may replace its parts, but Disk must run before the
    // call that should see the disk.
    VolumeSource Volumes;

    FakeMachine() {
        // With "/" in the table, every absolute path belongs to some volume, even one outside the
        // invented disks.
        Volumes.Mounts = platform::MountTable({{"/", "ext4", "/dev/sda1"}});
        Volumes.UserMediaFolders = {Dir / "media"};
        // 19.6 billion bytes lie just under the limit for the space warning although they are
        // shown as 20 GB.
        Volumes.AvailableBytes = [](const fs::path&) { return std::optional<std::int64_t>(19'600'000'000); };
    }
    // Makes the folder and also lists it as mounted; a folder without the table entry stands for a
    // disk that is unplugged. Disks add up over several calls, and the returned path is the mount
    // point.
    fs::path Disk(const std::string& name, const std::string& type = "vfat") {
        fs::path mountPoint = Dir / "media/u" / name;
        fs::create_directories(mountPoint);
        // The table is rebuilt from a copy of its entries plus the new one, which keeps the
        // earlier disks and their order.
        std::vector<platform::MountEntry> entries = Volumes.Mounts.Entries();
        entries.push_back({mountPoint.string(), type, "/dev/" + name});
        Volumes.Mounts = platform::MountTable(entries);
        return mountPoint;
    }
};

TEST(ArchiveIdentityTest, FileEscapesNonAsciiAndHtmlCharacters) {
    ArchiveIdentity identity{"0f8fad5b-d9cb-469f-a165-70867728950e", "K7M", Created, "Şube&1"};
    std::string bytes = ArchiveIdentityFormat::ToJsonBytes(identity);
    EXPECT_EQ(bytes, "{\r\n"
                     "  \"schema\": \"velmaro.arsiv\",\r\n"
                     "  \"id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\r\n"
                     "  \"studio\": \"K7M\",\r\n"
                     "  \"created\": \"2025-03-14T09:26:53.5897932\\u002B03:00\",\r\n"
                     "  \"created_by\": \"\\u015Eube\\u00261\"\r\n"
                     "}");
    EXPECT_EQ(ArchiveIdentityFormat::Parse(bytes), identity);
}

TEST(ArchiveIdentityTest, ReadingTable) {
    // The plus sign stands unescaped here, unlike in the written file; the reader has to accept
    // both forms.
    const std::string created = R"("created": "2025-03-14T09:26:53.5897932+03:00")";
    struct Case {
        std::string Json;
        // No value means that the text is rejected as a whole rather than read in part.
        std::optional<ArchiveIdentity> Expected;
    };
    // Missing and null differ for the id: a null id is read as an identity without one, while a
    // missing id rejects the file. A null studio becomes empty, and created_by may be missing or
    // null but not a number. The date must be present and valid. The schema value is not checked,
    // as the case with 5 shows.
    for (const Case& c : {
             Case{"{\"id\": \"a\", \"studio\": \"K7M\",\n" + created + "}", ArchiveIdentity{"a", "K7M", Created, ""}},
             Case{"{\"id\": null, \"studio\": null, " + created + ", \"created_by\": null, \"schema\": 5}",
                  ArchiveIdentity{std::nullopt, "", Created, ""}},
             Case{"{\"id\": \"a\", \"studio\": \"K7M\", \"created\": \"dün\"}", std::nullopt},
             Case{"{\"id\": \"a\", \"studio\": \"K7M\", \"created\": null}", std::nullopt},
             Case{"{\"id\": \"a\", \"studio\": \"K7M\"}", std::nullopt},
             Case{"{\"studio\": \"K7M\", " + created + "}", std::nullopt},
             Case{"{\"id\": 7, \"studio\": \"K7M\", " + created + "}", std::nullopt},
             Case{"{\"id\": \"a\", \"studio\": \"K7M\", " + created + ", \"created_by\": 3}", std::nullopt},
             Case{"{\"id\": \"a\",", std::nullopt},
             Case{"[]", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(ArchiveIdentityFormat::Parse(c.Json), c.Expected) << c.Json;
    }
}

TEST(ArchiveRootTest, InitCreatesTheIdentityOnceAndKeepsIt) {
    TempDir dir;
    fs::path root = dir / "Arsiv/Studyo";
    EXPECT_EQ(ArchiveRoot::ReadIdentity(root / "Velmaro"), std::nullopt);
    ArchiveIdentity created = ArchiveRoot::Init(root, "K7M");
    ASSERT_TRUE(created.Id);
    // The fixed 4 and the [89ab] position are the version and variant digits of a random UUID.
    EXPECT_TRUE(std::regex_match(*created.Id,
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(created.Studio, "K7M");
    EXPECT_EQ(ArchiveRoot::ReadIdentity(root / "Velmaro"), created);
    std::string bytes = ReadFileBytes(root / "Velmaro/.velmaro-arsiv");
    // A second Init with another studio returns the stored identity, still K7M, and leaves the
    // file's bytes as they were. Otherwise an archive would lose the id by which it is found.
    EXPECT_EQ(ArchiveRoot::Init(root, "ABC"), created);
    EXPECT_EQ(ReadFileBytes(root / "Velmaro/.velmaro-arsiv"), bytes);
    EXPECT_NE(ArchiveRoot::Init(dir / "Baska", "K7M").Id, created.Id);
}

TEST(ArchiveRootTest, ResolveFindsTheArchiveByItsIdentity) {
    FakeMachine machine;
    fs::path a = machine.Disk("A");
    fs::path b = machine.Disk("B");
    fs::path c = machine.Disk("C");
    // No archive is placed here. The path matters for its part below the volume, "Arsiv", which
    // Resolve also tries on the other disks.
    fs::path root = a / "Arsiv";  // the configured root, on disk A
    PlaceIdentity(b / "Arsiv/Velmaro", "id-x");
    PlaceIdentity(c / "Velmaro", "id-y");
    // This folder is neither on a listed disk nor below the media folder, so its id must stay
    // unfound.
    PlaceIdentity(machine.Dir / "elsewhere/Velmaro", "id-z");
    struct Case {
        const char* Name;
        fs::path Root;
        std::optional<std::string> Id;
        // The expected path includes the "Velmaro" folder, while Root stops one level above it.
        std::optional<fs::path> Expected;
    };
    // In the first case the root is A/Arsiv, so "Arsiv" is tried on disk B and B/Arsiv/Velmaro
    // carries id-x. In the second no disk has id-y below "Arsiv", but C holds it in "Velmaro" at
    // its top. Without an id just the root itself counts, and with an id a different archive at
    // the root does not stand in for the wanted one.
    for (const Case& cs : {
             Case{"disk came back under another mount point", root, "id-x", b / "Arsiv/Velmaro"},
             Case{"archive moved to the top of another disk", root, "id-y", c / "Velmaro"},
             Case{"configured root with the right id", b / "Arsiv", "id-x", b / "Arsiv/Velmaro"},
             Case{"no id: any identity at the root", b / "Arsiv", std::nullopt, b / "Arsiv/Velmaro"},
             Case{"no id and no identity at the root", root, std::nullopt, std::nullopt},
             Case{"another archive at the root, the wanted one nowhere", b / "Arsiv", "id-q", std::nullopt},
             Case{"not on a volume that the scan visits", root, "id-z", std::nullopt},
             Case{"empty root and id", fs::path(), "id-y", c / "Velmaro"},
         }) {
        EXPECT_EQ(ArchiveRoot::Resolve(cs.Root, cs.Id, machine.Volumes), cs.Expected) << cs.Name;
    }
}

// The folder of a disk that is not mounted is an ordinary folder on the
// system disk; even with a "Velmaro" folder in it (left by some program) it
// is not the archive unless it carries the archive's identity.
TEST(ArchiveRootTest, EmptyMountPointIsNeverTakenForTheArchive) {
    FakeMachine machine;
    fs::path unplugged = machine.Dir / "media/u/USB";  // folder exists, disk not mounted
    // Disk is not called, so the folder exists while the mount table knows nothing of it.
    fs::create_directories(unplugged / "Arsiv/Velmaro/2024/W18");
    EXPECT_EQ(ArchiveRoot::Resolve(unplugged / "Arsiv", "id-x", machine.Volumes), std::nullopt);
    // An identity is present now, but with a different id, and that must not be enough either.
    PlaceIdentity(unplugged / "Arsiv/Velmaro", "id-other");
    EXPECT_EQ(ArchiveRoot::Resolve(unplugged / "Arsiv", "id-x", machine.Volumes), std::nullopt);
}

TEST(ArchiveRootTest, VolumesComeFromMountsAndMediaFoldersOnce) {
    FakeMachine machine;
    fs::path a = machine.Disk("A");
    fs::create_directories(machine.Dir / "media/v/Z");
    fs::create_directories(machine.Dir / "mnt/nas");
    // The second folder does not exist and has to be skipped without an error.
    machine.Volumes.MountFolders = {machine.Dir / "mnt", machine.Dir / "yok"};
    std::vector<platform::MountEntry> entries = machine.Volumes.Mounts.Entries();
    // Neither added entry may appear in the result: the first is a kernel file system that stores
    // no files, the second names a folder that does not exist.
    entries.push_back({"/proc", "proc", "proc"});
    entries.push_back({(machine.Dir / "gone").string(), "ext4", "/dev/x"});
    machine.Volumes.Mounts = platform::MountTable(entries);
    // Disk A is reachable both through the mount table and through the media folder, yet it is
    // listed once. Mounted volumes come first, then the children of the mount folders, then those
    // of the media folders, which lie one level deeper, below a user's name.
    EXPECT_THAT(ArchiveRoot::Volumes(machine.Volumes),
                ::testing::ElementsAre(fs::path("/"), a, machine.Dir / "mnt/nas", machine.Dir / "media/v/Z"));
}

TEST(ArchiveRootTest, RelativeToVolumeAndFreeBytes) {
    FakeMachine machine;
    fs::path a = machine.Disk("A");
    // The path lies under "/" as well as under disk A, and the deepest mount wins: the result is
    // Arsiv/Studyo, not the whole path below "/".
    EXPECT_EQ(ArchiveRoot::RelativeToVolume(a / "Arsiv/Studyo", machine.Volumes), fs::path("Arsiv/Studyo"));
    EXPECT_EQ(ArchiveRoot::RelativeToVolume(a, machine.Volumes), fs::path());
    EXPECT_EQ(ArchiveRoot::RelativeToVolume("/srv/Arsiv", machine.Volumes), fs::path("srv/Arsiv"));
    EXPECT_EQ(ArchiveRoot::RelativeToVolume("", machine.Volumes), fs::path());
    EXPECT_EQ(ArchiveRoot::FreeBytes(a / "Arsiv", machine.Volumes), 19'600'000'000);
    // A source that cannot tell the free space gives -1, which keeps unknown apart from a full
    // disk with 0.
    EXPECT_EQ(ArchiveRoot::FreeBytes("/x", VolumeSource{}), -1);
    // Without a volume argument the real system is asked.
    EXPECT_GT(ArchiveRoot::FreeBytes(fs::temp_directory_path()), 0);
}

std::vector<std::string> Names(const std::vector<RootCheck>& rows) {
    std::vector<std::string> names;
    for (const RootCheck& row : rows) {
        names.push_back(row.Name);
    }
    return names;
}

TEST(ArchiveRootTest, SelfTestRowsOnAWritableLocalRoot) {
    FakeMachine machine;
    fs::path disk = machine.Disk("A", "ext4");
    std::vector<RootCheck> rows = ArchiveRoot::Test(disk / "Arsiv", machine.Volumes);
    // The names are asserted first because the rows are read by index below.
    ASSERT_THAT(Names(rows), ::testing::ElementsAre("Yazma izni", "Depolama türü", "Boş alan", "Gecikme",
                                                    "Atomik yeniden adlandırma", "Büyük/küçük harf"));
    EXPECT_EQ(rows[0], (RootCheck{"Yazma izni", "ok", "klasör oluşturuldu"}));
    EXPECT_EQ(rows[1], (RootCheck{"Depolama türü", "info", "yerel disk (ext4)"}));
    // The label is rounded but the level goes by the bytes: 19.6 billion shows as 20 GB and still
    // warns, while 20.5 billion in the next test shows the same 20 GB and is ok.
    EXPECT_EQ(rows[2], (RootCheck{"Boş alan", "warn", "20 GB (iş başı ≈ 40–70 MB; günde 50 iş ≈ 2–3 GB)"}));
    // The times vary from run to run, so just the shape of the text is compared.
    EXPECT_TRUE(std::regex_match(rows[3].Detail, std::regex("1 MB yaz\\+doğrula [0-9]+ ms, küçük dosya [0-9]+ ms")))
        << rows[3].Detail;
    EXPECT_EQ(rows[4], (RootCheck{"Atomik yeniden adlandırma", "ok", "var olan dosyanın üstüne yazma atomik"}));
    EXPECT_EQ(rows[5],
              (RootCheck{"Büyük/küçük harf", "info", "duyarlı (Linux/NFS) — iş klasörleri büyük harf, sorun değil"}));
    // The scratch folder is gone; the base stays.
    EXPECT_THAT(testing::TempLeftovers(disk), ::testing::IsEmpty());
    // Empty also means that the self-test leaves no identity file, so trying out a folder does not
    // turn it into an archive.
    EXPECT_TRUE(fs::is_empty(disk / "Arsiv/Velmaro"));
}

TEST(ArchiveRootTest, SelfTestRowsForShareAndSpace) {
    struct Case {
        const char* Type;
        std::optional<std::int64_t> Free;
        RootCheck Storage;
        // No value means that the row is left out, because the free space is unknown. Zero is a
        // known amount and gives a warning row.
        std::optional<RootCheck> Space;
    };
    for (const Case& c : {
             Case{
                 "cifs",
                 20'500'000'000,
                 {"Depolama türü", "info", "ağ paylaşımı (cifs) — SMB3 önerilir; dizin (SQLite) bu bilgisayarda kalır"},
                 RootCheck{"Boş alan", "ok", "20 GB (iş başı ≈ 40–70 MB; günde 50 iş ≈ 2–3 GB)"}},
             Case{"vfat", std::nullopt, {"Depolama türü", "info", "yerel disk (vfat)"}, std::nullopt},
             Case{"ext4",
                  0,
                  {"Depolama türü", "info", "yerel disk (ext4)"},
                  RootCheck{"Boş alan", "warn", "0 GB (iş başı ≈ 40–70 MB; günde 50 iş ≈ 2–3 GB)"}},
         }) {
        FakeMachine machine;
        fs::path disk = machine.Disk("A", c.Type);
        // The lambda refers to the case, which outlives the machine made inside the loop body.
        machine.Volumes.AvailableBytes = [&c](const fs::path&) { return c.Free; };
        std::vector<RootCheck> rows = ArchiveRoot::Test(disk, machine.Volumes);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[1], c.Storage);
        // Without a space row the following row moves up to index 2, so the name tells whether it
        // is there.
        bool hasSpace = rows[2].Name == "Boş alan";
        EXPECT_EQ(hasSpace, c.Space.has_value()) << c.Type;
        if (hasSpace && c.Space) {
            EXPECT_EQ(rows[2], *c.Space);
        }
    }
}

// A file step failing after the scratch folder was made, whether a step of the
// seam or one call below it: the rows end with the failure and the scratch
// folder goes all the same.
TEST(ArchiveRootTest, SelfTestStepFailingEndsTheRowsWithTheFailure) {
    // A failed ASSERT leaves just this lambda, which therefore returns nothing; the calling loop
    // goes on. The first row must still be ok, since the failures come after the folder was made.
    auto expectFailureRow = [](const std::vector<RootCheck>& rows, const fs::path& disk) {
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], (RootCheck{"Yazma izni", "ok", "klasör oluşturuldu"}));
        EXPECT_EQ(rows.back().Name, "Deneme yazımı");
        EXPECT_EQ(rows.back().Level, "fail");
        EXPECT_TRUE(fs::is_empty(disk / "Arsiv/Velmaro"));
    };
    for (const std::string_view step : {"List", "Taken"}) {
        SCOPED_TRACE(step);
        FakeMachine machine;
        fs::path disk = machine.Disk("A", "ext4");
        testing::ScriptedFiles files;
        // Fails each call of the named step, whatever path it gets.
        files.Fail = [step](std::string_view name, const fs::path&) { return name == step; };
        std::vector<RootCheck> rows = ArchiveRoot::Test(disk / "Arsiv", machine.Volumes, files);
        expectFailureRow(rows, disk);
        EXPECT_EQ(rows.back().Detail, "enjekte edilen hata: " + std::string(step));
    }
    // Fails the first file operation, then in a new run the second, and so on. Once failAt exceeds
    // the number of operations, nothing fails, the closing row about letter case appears and the
    // loop ends. This covers each operation without the test knowing how many there are.
    bool completed = false;
    for (int failAt = 1; !completed; ++failAt) {
        SCOPED_TRACE("failing file operation " + std::to_string(failAt));
        // A new machine for each round keeps the folders of one failed run out of the next.
        FakeMachine machine;
        fs::path disk = machine.Disk("A", "ext4");
        testing::ScriptedFiles files;
        files.FailOpsCall(failAt);
        std::vector<RootCheck> rows = ArchiveRoot::Test(disk / "Arsiv", machine.Volumes, files);
        completed = rows.back().Name == "Büyük/küçük harf";
        if (!completed) {
            expectFailureRow(rows, disk);
        }
        // Ends the test if the self-test never completes, which would otherwise loop forever.
        ASSERT_LT(failAt, 100);
    }
}

// The path of an unplugged disk: one failing row, and nothing is made there.
TEST(ArchiveRootTest, SelfTestOnTheSlotOfAnUnpluggedDiskCreatesNothing) {
    FakeMachine machine;
    const fs::path unplugged = machine.Dir / "media/u/YEDEK/Arsiv";
    const std::vector<RootCheck> rows = ArchiveRoot::Test(unplugged, machine.Volumes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0],
              (RootCheck{"Yazma izni", "fail", "disk bağlı değil: " + unplugged.string() + " (klasör oluşturulmadı)"}));
    // Not even the user's folder above the missing disk may appear, as the files would then land
    // on the system disk.
    EXPECT_FALSE(fs::exists(machine.Dir / "media/u"));
}

TEST(ArchiveRootTest, SelfTestOnARootThatCannotBeWrittenGivesOneRow) {
    TempDir dir;
    WriteFileBytes(dir / "dosya", "bir dosya, klasör değil");
    // The root is a regular file, so no folder can be made below it and the report stops after its
    // first row.
    std::vector<RootCheck> rows = ArchiveRoot::Test(dir / "dosya");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, "Yazma izni");
    EXPECT_EQ(rows[0].Level, "fail");

    testing::ScopedMount readOnly(dir / "ro", "size=1m", MS_RDONLY);
    // The part above has already been checked at this point; the skip concerns the read-only mount
    // alone.
    if (!readOnly.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    rows = ArchiveRoot::Test(dir / "ro");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, "Yazma izni");
    EXPECT_EQ(rows[0].Level, "fail");
}

}  // namespace
}  // namespace velmaro::archive
