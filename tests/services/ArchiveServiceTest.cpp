// The archive window's services on a filed job: a generated portrait processed
// by the job service with the stand-in networks, then found, reprinted and
// prepared for digital delivery as the archive window does.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/common/Log.h"
#include "app/services/ArchiveService.h"
#include "archive/DeliveryLog.h"
#include "core/compose/Composer.h"
#include "core/import/BitmapDecoder.h"
#include "core/print/CupsBackend.h"
#include "platform/ToolProcess.h"
#include "print/PrivateCupsd.h"
#include "services/JobFixture.h"

namespace velmaro::app {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using namespace std::chrono_literals;

class ArchiveServiceTest : public testing::JobFixture {
protected:
    ArchiveServiceTest() {
        Log::Open(dir_ / "log.txt");
        job_ = Jobs().Open(Package("biyo4"), 1, Portrait().string(), std::nullopt, std::nullopt);
        Jobs().Process(job_, nullptr);
        if (job_.Error) ADD_FAILURE() << *job_.Error;
    }
    ~ArchiveServiceTest() override { Log::Close(); }

    archive::JobRow Row() { return *Services().OpenedArchive()->Get(job_.No); }
    archive::JobTarif Record() { return archive::JobTarif::Load(job_.Folder).Record; }
    size_t Listed(const std::string& file) {
        const auto outputs = Record().Outputs;
        return std::count_if(outputs.begin(), outputs.end(), [&](const auto& o) { return o.File == file; });
    }
    std::string LogText() { return testing::ReadFile(dir_ / "log.txt"); }

    JobContext job_;
};

// Two reprints within one second: the second sheet gets a name of its own
// instead of overwriting the first, whichever of its two copies is there.
TEST(ArchiveSheetNames, ASheetNameInUseGetsTheNextFreeNumber) {
    velmaro::testing::TempDir dir;
    const fs::path job = dir / "is";
    const fs::path out = dir / "cikti";
    const std::string base = "okul12_13x18_2x_tekrar-20260101-120000";
    fs::create_directories(job / "baski");
    fs::create_directories(out);
    EXPECT_EQ(ArchiveService::FreeSheetName(job, out, "100", base), base);
    testing::WriteFile(job / "baski" / (base + ".pdf"), "%PDF");
    EXPECT_EQ(ArchiveService::FreeSheetName(job, out, "100", base), base + "-2");
    testing::WriteFile(out / ("100_" + base + "-2.pdf"), "%PDF");
    EXPECT_EQ(ArchiveService::FreeSheetName(job, out, "100", base), base + "-3");
}

TEST_F(ArchiveServiceTest, ReprintsCropOnlyWhatIsMissingAndRecordItOnce) {
    // Another package: its photo is cropped again from the master copy.
    const PackageDef& school = Package("okul12");
    const OutputResult first = ArchiveService::Reprint(Row(), school, 2, true, std::nullopt);
    ASSERT_TRUE(first.Ok) << first.Message;
    const std::regex named("İş " + job_.No + " tekrar baskı PDF'i kaydedildi: " + job_.No +
                           "_(okul12_13x18_2x_tekrar-[0-9]{8}-[0-9]{6})\\.pdf");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(first.Message, match, named)) << first.Message;
    const std::string sheet = match[1];
    EXPECT_TRUE(fs::exists(fs::path(Services().Settings.OutputDir) / (job_.No + "_" + sheet + ".pdf")));
    EXPECT_TRUE(fs::exists(job_.Folder / "baski" / (sheet + ".pdf")));
    EXPECT_EQ(Listed("cikti/tr-okul.jpg"), 1u);
    EXPECT_EQ(Listed("baski/" + sheet + ".pdf"), 1u);
    EXPECT_TRUE(Services().WakeMover.Pending());
    EXPECT_TRUE(std::regex_search(LogText(), std::regex("tr-okul ana kopyadan kırpıldı \\(baş [0-9]+\\.[0-9] mm\\)")))
        << LogText();
    EXPECT_FALSE(fs::exists(WorkFolders() / (job_.No + "-tekrar")));

    // Again: the photo is now on file, used as it is, and listed still once.
    const auto before = fs::last_write_time(job_.Folder / "cikti/tr-okul.jpg");
    ASSERT_TRUE(ArchiveService::Reprint(Row(), school, 1, true, std::nullopt).Ok);
    EXPECT_EQ(fs::last_write_time(job_.Folder / "cikti/tr-okul.jpg"), before);
    EXPECT_EQ(Listed("cikti/tr-okul.jpg"), 1u);

    // A refused print is recorded as a failed delivery and changes nothing else.
    const auto outputs = Record().Outputs;
    const auto events = ArchiveService::Detail(Row()).Events.size();
    const OutputResult refused = ArchiveService::Reprint(Row(), school, 1, false, "olmayan-yazici");
    EXPECT_FALSE(refused.Ok);
    EXPECT_TRUE(refused.Message.starts_with("Yazdırılamadı: ")) << refused.Message;
    EXPECT_EQ(Record().Outputs, outputs);
    const auto deliveries = archive::DeliveryLog::Read(job_.Folder);
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries.back().Kind, "tekrar-baski");
    EXPECT_EQ(deliveries.back().Status, "hata");
    EXPECT_EQ(deliveries.back().Detail, "12'li Okul · olmayan-yazici · 1 kâğıt");
    EXPECT_EQ(deliveries.front().Status, "tamam");
    EXPECT_EQ(ArchiveService::Detail(Row()).Events.size(), events + 1);  // the delivery's own event only
}

TEST_F(ArchiveServiceTest, AReprintToAPrinterReachesTheQueueAndIsRecordedOnce) {
    print::sheets::PrivateCupsd cupsd;
    cupsd.AddQueue("Studio", "studio.ppd");
    // The container's printer listing still reads the backend it was made with.
    Services().Printers.wait();
    Services().PrintBackend = std::make_unique<print::CupsBackend>(print::CupsBackendOptions{cupsd.Server()});
    // The job's biometric photo was a preview only; school photos on the
    // printer's 10 × 15 paper are cropped again from the master copy.
    const PackageDef school{"okul4", "4'lü Okul", "", "10x15", {{"tr-okul", 4}}};

    // First to a printer that is not there: the photo is cropped and kept,
    // the print fails.
    ASSERT_FALSE(ArchiveService::Reprint(Row(), school, 2, false, "YokBoyle").Ok);
    ASSERT_TRUE(fs::exists(job_.Folder / "cikti/tr-okul.jpg"));
    EXPECT_EQ(Listed("cikti/tr-okul.jpg"), 0u);

    const uint64_t wakes = Services().WakeMover.Requested();
    const OutputResult printed = ArchiveService::Reprint(Row(), school, 2, false, "Studio");
    ASSERT_TRUE(printed.Ok) << printed.Message;
    EXPECT_EQ(printed.Message, "İş " + job_.No + " tekrar basıldı: Studio · 2 kâğıt");
    EXPECT_EQ(printed.File, std::nullopt);

    // The printer's device file holds the sheet under the reprint's title.
    ASSERT_TRUE(fs::exists(cupsd.Output("Studio")));
    const fs::path sent = dir_ / "gonderilen.pdf";
    fs::copy_file(cupsd.Output("Studio"), sent);
    const platform::ToolResult info = platform::RunTool("pdfinfo", {sent.string()}, 20000);
    EXPECT_NE(info.Output.find("Title:           Velmaro " + job_.No + " (tekrar)"), std::string::npos) << info.Output;

    // The delivery; the kept sheet and the photo it shows, each listed once
    // with its hash; the sheet's event.
    const auto deliveries = archive::DeliveryLog::Read(job_.Folder);
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].Kind, "tekrar-baski");
    EXPECT_EQ(deliveries[1].Detail, "4'lü Okul · Studio · 2 kâğıt");
    EXPECT_EQ(deliveries[1].Status, "tamam");
    const auto events = ArchiveService::Detail(Row()).Events;
    ASSERT_FALSE(events.empty());
    // The refused reprint's sheet stays; within the same second this one is "-2".
    const std::regex kept("baskı dosyası: (baski/okul4_10x15_2x_tekrar-[0-9]{8}-[0-9]{6}(-2)?\\.pdf)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(events[0].Detail, match, kept)) << events[0].Detail;
    EXPECT_EQ(Listed(match[1]), 1u);
    EXPECT_EQ(Listed("cikti/tr-okul.jpg"), 1u);
    JobContext filed = job_;
    filed.Row = Record();
    ExpectRecordMatchesFolder(filed);

    EXPECT_EQ(Services().WakeMover.Requested(), wakes + 1);
    EXPECT_TRUE(std::regex_search(LogText(), std::regex("tekrar baskı " + job_.No + " False: " + "İş " + job_.No +
                                                        " tekrar basıldı: Studio · 2 kâğıt \\([0-9]+ ms\\)\r\n")))
        << LogText();
    EXPECT_FALSE(fs::exists(WorkFolders() / (job_.No + "-tekrar")));

    // A second reprint within the same second writes its sheet under the same
    // name again; the record then lists it once, with the new file's hash.
    // (The record is made to list the names of the coming minute, as such a
    // first reprint would have left it.)
    archive::JobTarif record = Record();
    for (int second = 0; second < 60; ++second) {
        const std::time_t time = std::time(nullptr) + second;
        std::tm local{};
        localtime_r(&time, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        record.Outputs.push_back({"baski/okul4_10x15_1x_tekrar-" + std::string(stamp) + ".pdf", "baski", std::nullopt,
                                  std::string(64, '0')});
    }
    archive::JobTarif::Save(record, job_.Folder);
    ASSERT_TRUE(ArchiveService::Reprint(Row(), school, 1, false, "Studio").Ok);
    const std::string again =
        ArchiveService::Detail(Row()).Events.at(0).Detail.substr(std::string("baskı dosyası: ").size());
    EXPECT_EQ(Listed(again), 1u) << again;
    const auto outputs = Record().Outputs;
    const auto entry = std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) { return o.File == again; });
    ASSERT_NE(entry, outputs.end());
    EXPECT_EQ(entry->Sha256, archive::AtomicFile::Sha256File(job_.Folder / again));
}

TEST_F(ArchiveServiceTest, AJobWhoseOfficialPrintWasBlockedIsNeverCroppedAgain) {
    // The job kept only a preview of the school photo: its source was too small.
    testing::WriteFile(job_.Folder / "cikti/tr-okul_ONIZLEME.jpg", "x");
    const auto before = FilesBelow(job_.Folder);
    try {
        ArchiveService::Reprint(Row(), Package("okul12"), 1, true, std::nullopt);
        ADD_FAILURE() << "reprinted";
    } catch (const InvalidOperationError& error) {
        EXPECT_STREQ(error.what(), "Bu işte resmî baskı engelliydi (çözünürlük yetersiz).");
    }
    EXPECT_EQ(FilesBelow(job_.Folder), before);
    EXPECT_TRUE(archive::DeliveryLog::Read(job_.Folder).empty());
}

TEST_F(ArchiveServiceTest, DigitalFilesThumbnailsAndDetails) {
    const auto super = ArchiveService::PrepareDigital(Row(), "tr-okul", 2, true, "t1");
    ASSERT_EQ(super.size(), 2u);
    EXPECT_EQ(super[0].Label, "Süper · bel üstü");
    EXPECT_EQ(super[0].Path, job_.Folder / "dijital/t1" / (job_.No + "_bel-ustu.jpg"));
    EXPECT_EQ(super[1].Label, "Süper · transparan PNG");
    EXPECT_EQ(super[1].Path, job_.Folder / "dijital/t1" / (job_.No + "_seffaf.png"));
    for (const auto& file : super)
        EXPECT_EQ(file.Bytes, static_cast<int64_t>(fs::file_size(file.Path))) << file.Label;
    EXPECT_EQ(testing::ReadFile(super[1].Path), testing::ReadFile(job_.Folder / "ana.png"));

    const auto hq = ArchiveService::PrepareDigital(Row(), "tr-okul", 1, false, "t1");
    const auto standard = ArchiveService::PrepareDigital(Row(), "tr-okul", 0, false, "t1");
    ASSERT_EQ(hq.size(), 1u);
    ASSERT_EQ(standard.size(), 1u);
    EXPECT_EQ(hq[0].Path.filename(), job_.No + "_tr-okul_hq.jpg");
    EXPECT_EQ(standard[0].Path.filename(), job_.No + "_tr-okul_standart.jpg");
    EXPECT_TRUE(hq[0].Label.starts_with("HQ · ")) << hq[0].Label;
    EXPECT_NEAR(hq[0].W, 2 * standard[0].W, 1);  // 600 against 300 dpi, each rounded
    EXPECT_THROW(ArchiveService::PrepareDigital(Row(), "tr-okul", 0, false, "../disari"), InvalidDataError);

    // The thumbnail comes from the first composed photo (709 pixels high, where a
    // floating-point scale gives 239), 240 pixels on the longer side.
    const auto thumb = ArchiveService::Thumbnail(Row());
    ASSERT_TRUE(thumb);
    EXPECT_EQ(std::max(thumb->Width, thumb->Height), ArchiveService::ThumbnailSide);
    const fs::path cache = Data() / "kucuk" / (job_.No + ".jpg");
    ASSERT_TRUE(fs::exists(cache));
    // A cache a little older than the job's last change is still used; an older one is rebuilt.
    const imaging::Bitmap tiny{4, 4, std::vector<uint8_t>(64, 128)};
    const auto encoded = compose::Composer::EncodeJpeg(tiny, 96, 85, {}).Bytes;
    const auto updated = fs::last_write_time(cache);
    for (const auto& [age, reused] : std::vector<std::pair<std::chrono::seconds, bool>>{{3s, true}, {60s, false}}) {
        testing::WriteFile(cache, std::string(encoded.begin(), encoded.end()));
        archive::JobRow row = Row();
        fs::last_write_time(cache, updated);
        row.Updated =
            DateTimeOffset::FromUnixNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                    std::chrono::file_clock::to_sys(updated).time_since_epoch() + age)
                                                    .count(),
                                                0);
        const auto again = ArchiveService::Thumbnail(row);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Width == 4, reused) << age.count();
    }
    // A deleted job's cache goes with it; a number that is no file name touches nothing.
    ArchiveService::ForgetThumbnail(job_.No);
    EXPECT_FALSE(fs::exists(cache));
    const fs::path outside = Data() / (job_.No + ".jpg");
    testing::WriteFile(outside, "dokunulmaz");
    EXPECT_NO_THROW(ArchiveService::ForgetThumbnail("../" + job_.No));
    EXPECT_TRUE(fs::exists(outside));

    const auto detail = ArchiveService::Detail(Row());
    ASSERT_TRUE(detail.Tarif);
    EXPECT_EQ(detail.Tarif->JobNo, job_.No);
    EXPECT_TRUE(detail.Recipe);
    EXPECT_EQ(detail.Folder, job_.Folder);
    EXPECT_FALSE(detail.Events.empty());
    // A damaged recipe is no recipe, not a failure.
    testing::WriteFile(job_.Folder / "ana.tarif.json", "{bozuk");
    EXPECT_FALSE(ArchiveService::Detail(Row()).Recipe);
}

}  // namespace
}  // namespace velmaro::app
