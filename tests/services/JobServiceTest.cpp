/*
 * Takes jobs through their life in a studio built in temporary folders: opened from a card frame,
 * processed, edited, printed or written to files, cancelled and resumed. The tests compare the
 * JobContext in memory, the job folder on disk and the archive's index with one another. Jobs()
 * makes a new JobService on each call, so a job's state travels only through those three and the
 * service container. A job starts as "taslak", becomes "islendi" once processed, and ends as
 * "dosyalandi", "basildi" or "iptal". The tests process a job before they edit it or output it,
 * since both work on what Process filed. The last two tests need no studio and check plain values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/common/Log.h"
#include "archive/JobNumber.h"
#include "base/Errors.h"
#include "core/compose/Composer.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "core/edit/MasterEditor.h"
#include "core/import/Importer.h"
#include "core/print/CupsBackend.h"
#include "print/PrivateCupsd.h"
#include "services/JobFixture.h"

namespace velmaro::app {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::ReadFile;

// Runs a command through the shell and returns what it wrote to standard output. Neither the exit
// status nor standard error is reported, and a pipe that cannot be opened gives an empty string,
// so a tool that fails shows up only in the caller's later checks on its text or file.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // fread returns 0 at the end of the output, which ends the loop; a short read is still
        // appended with its own length n.
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Near-white counts as white: red, green and blue must each be above 245, and the fourth byte is
// ignored. Pixels lie row by row with four bytes each, so in an image 119 wide the pixel (10, 2)
// starts at (2 * 119 + 10) * 4 = 992. x and y are not checked against the image size; the caller
// has to keep them inside.
bool IsWhite(const imaging::Bitmap& image, int32_t x, int32_t y) {
    const uint8_t* p = &image.Pixels[(static_cast<size_t>(y) * image.Width + x) * 4];
    return p[0] > 245 && p[1] > 245 && p[2] > 245;
}

// Jobs that run the processor over the stand-in networks.
class JobProcessingTest : public testing::JobFixture {};

TEST_F(JobProcessingTest, AProcessedJobFolderHoldsEachFileOnceAndNoWorkFolder) {
    const fs::path frame = Portrait();
    JobContext job = Jobs().Open(Package("biyo4"), 2, frame.string(), std::nullopt, std::nullopt);
    EXPECT_TRUE(archive::JobNumber::ParseExact(job.No)) << job.No;
    EXPECT_EQ(job.Row.State, "taslak");
    // A job just opened holds the copy of its source and its record, nothing else. The exact set
    // makes a stray file fail the test as well as a missing one.
    EXPECT_EQ(FilesBelow(job.Folder),
              (std::set<std::string>{"kaynak/IMG_0001.png", "tarif.json", "tarif.json.sha256"}));
    ASSERT_EQ(job.Row.Frames.size(), 1u);
    // The recorded hash is compared with the file on the card, not with the copy, so it ties the
    // job to the frame the operator picked.
    EXPECT_EQ(job.Row.Frames[0].SourceSha256, archive::AtomicFile::Sha256File(frame));

    // What a crashed earlier run left in the work folder is not taken for output.
    testing::WriteFile(WorkFolders() / job.No / "IMG_0001" / "eski_uyum.json", "{}");
    Jobs().Process(job, nullptr);
    // The message after the check is evaluated only when the check fails, that is, when Error
    // holds a value, so the dereference is valid there. The same pattern follows Process
    // throughout these tests.
    ASSERT_FALSE(job.Error) << *job.Error;
    EXPECT_EQ(job.Row.State, "islendi");
    const std::set<std::string> files = FilesBelow(job.Folder);
    // The photo is filed under one of two names, depending on whether it may be printed or is a
    // preview. The expected set takes the name that is there; if neither is, the preview name goes
    // in and the comparison fails.
    const std::string photo =
        files.contains("cikti/tr-biometric.jpg") ? "cikti/tr-biometric.jpg" : "cikti/tr-biometric_ONIZLEME.jpg";
    EXPECT_EQ(files, (std::set<std::string>{"kaynak/IMG_0001.png", "ana.png", "ana.tarif.json", photo,
                                            "cikti/tr-biometric_uyum.json", "cikti/tr-biometric_uyum.txt", "tarif.json",
                                            "tarif.json.sha256"}));
    // The folder goes as a whole, including the leftover planted before the run.
    EXPECT_FALSE(fs::exists(WorkFolders() / job.No));
    ExpectRecordMatchesFolder(job);
    EXPECT_EQ(job.Row.Frames[0].RecipeFile, std::optional<std::string>("ana.tarif.json"));
    EXPECT_TRUE(job.Outputs.Contains("tr-biometric"));
    EXPECT_TRUE(job.Compliance.Contains("tr-biometric"));
    EXPECT_EQ(job.Row.Compliance, std::optional<std::string>(job.Worst()));
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with". What follows the prefix is left open.
    EXPECT_EQ(Services().Archive()->Events(job.No, 1).at(0).Detail.rfind("işlendi ", 0), 0u);

    // Processing again replaces what the first run filed.
    const size_t listed = job.Row.Outputs.size();
    // The same context is processed twice. An entry added instead of replaced would raise the
    // count, and one that kept its old hash would fail the record check.
    Jobs().Process(job, nullptr);
    EXPECT_EQ(job.Row.Outputs.size(), listed);
    ExpectRecordMatchesFolder(job);
}

// Process reports a missing face in job.Error and does not throw. The state stays "taslak" both in
// memory and in the index, so the job can still be processed or cancelled.
TEST_F(JobProcessingTest, AFrameWithoutAFaceIsAnErrorOfTheJobAndLeavesNothingBehind) {
    JobContext job = Jobs().Open(Package("biyo4"), 1, Faceless().string(), std::nullopt, std::nullopt);
    Jobs().Process(job, nullptr);
    EXPECT_EQ(job.Error, std::optional<std::string>("Karede yüz bulunamadı"));
    EXPECT_TRUE(job.Outputs.empty());
    EXPECT_EQ(job.Row.State, "taslak");
    EXPECT_EQ(Services().Archive()->Get(job.No)->State, "taslak");
    EXPECT_FALSE(fs::exists(job.Folder / "cikti"));
    EXPECT_FALSE(fs::exists(WorkFolders() / job.No));
}

TEST_F(JobProcessingTest, TheDecodeOfTheCardsSessionIsTakenWhenItHoldsTheFrame) {
    const fs::path frame = Portrait();
    // Start is not called on this session and its handlers are empty, so no scoring takes part.
    // Process has to get the decode from the session directly.
    ImportSession session(
        {CardFrame{frame.string(), frame.filename().string(), DateTimeOffset::UtcNow(), 1, std::nullopt}},
        Services().Processor.get(), {});
    JobContext job = Jobs().Open(Package("biyo4"), 1, frame.string(), std::nullopt, std::nullopt);
    // Without the copy, only the session's decode can be what gets processed.
    fs::remove(job.Folder / "kaynak" / "IMG_0001.png");
    Jobs().Process(job, &session);
    ASSERT_FALSE(job.Error) << *job.Error;
    EXPECT_EQ(job.Row.State, "islendi");

    // A session of another card is passed by: the copy is loaded.
    JobContext other = Jobs().Open(Package("biyo4"), 1, Portrait("IMG_0003.png").string(), std::nullopt, std::nullopt);
    // With its copy removed as well, this job has no source left to read. The throw therefore
    // shows that the frame the session does hold was not used in its place. Unlike a missing face,
    // a missing source leaves Process as an exception.
    fs::remove(other.Folder / "kaynak" / "IMG_0003.png");
    EXPECT_THROW(Jobs().Process(other, &session), Error);
    session.Dispose();
}

// One job is output as PDF, JPEG and TIFF in turn. The steps build on each other: the counts at
// the end cover the three outputs together.
TEST_F(JobProcessingTest, OutputsKeepTheSheetAndWriteFilesPrintsAndRecords) {
    JobContext job = Jobs().Open(Package("biyo4"), 2, Portrait().string(), std::nullopt, std::nullopt);
    Jobs().Process(job, nullptr);
    ASSERT_FALSE(job.Error) << *job.Error;
    const fs::path out = Services().Settings.OutputDir;
    // The trailing 2x follows the 2 passed to Open; the printing test opens its job with 1 and
    // expects 1x.
    const std::string sheet = "biyo4_10x15_2x";

    // Read just before the output, so that the later comparison with wakes + 1 counts the requests
    // of this one output and not those of opening or processing.
    const uint64_t wakes = Services().WakeMover.Requested();
    const OutputResult pdf = Jobs().Output(job, OutputKind::Pdf, std::nullopt, "  Ayşe Yılmaz ", " ", true, true);
    ASSERT_TRUE(pdf.Ok) << pdf.Message;
    const fs::path pdfFile = out / (job.No + "_" + sheet + ".pdf");
    EXPECT_EQ(pdf.File, std::optional<std::string>(pdfFile.string()));
    EXPECT_EQ(pdf.Message, "İş " + job.No + " dosyaya kaydedildi: " + pdfFile.filename().string() +
                               " (1:1, 300 dpi) · " + out.string());
    EXPECT_TRUE(fs::exists(job.Folder / "baski" / (sheet + ".pdf")));
    EXPECT_EQ(job.Row.State, "dosyalandi");
    // The customer's name was passed with spaces around it and is stored trimmed. The phone number
    // was a single space and is stored as no value at all, not as an empty string.
    EXPECT_EQ(job.Row.Customer, std::optional<std::string>("Ayşe Yılmaz"));
    EXPECT_EQ(job.Row.Phone, std::nullopt);
    EXPECT_EQ(Services().WakeMover.Requested(), wakes + 1);
    EXPECT_EQ(Services().Archive()->Get(job.No)->State, "dosyalandi");
    EXPECT_FALSE(fs::exists(WorkFolders() / (job.No + "-baski")));

    // The PDF as a person sees it: the photo in every cell, the caption, the page size.
    const fs::path page = dir_ / "sayfa";
    // pdftoppm adds the ending .png itself, and -singlefile keeps it from adding a page number, so
    // the picture is found at a fixed name.
    Shell("pdftoppm -r 30 -png -singlefile '" + pdfFile.string() + "' '" + page.string() + "'");
    const imaging::Bitmap seen = imports::Importer::LoadBitmap(page.string() + ".png").Image;
    // At 30 dpi the page is 100 / 25.4 * 30 = 118.1 by 150 / 25.4 * 30 = 177.2 pixels, and both
    // are rounded up. A page of another size would miss these numbers.
    EXPECT_EQ(seen.Width, 119);  // 100 × 150 mm
    EXPECT_EQ(seen.Height, 178);
    for (const print::Cell& cell : Jobs().Layout(job).Cells) {
        // The middle of the cell goes from millimetres to pixels at the same 30 dpi; a middle at
        // 50 mm falls on pixel 59. An empty cell would show the white paper there.
        const auto x = static_cast<int32_t>((cell.X + cell.W / 2) / 25.4 * 30);
        const auto y = static_cast<int32_t>((cell.Y + cell.H / 2) / 25.4 * 30);
        EXPECT_FALSE(IsWhite(seen, x, y)) << cell.ToText();
    }
    // The dash makes pdftotext write to standard output, which Shell collects. The caption has to
    // be real text in the PDF to be found this way.
    EXPECT_NE(Shell("pdftotext '" + pdfFile.string() + "' -").find("İş " + job.No), std::string::npos);

    const OutputResult jpeg =
        Jobs().Output(job, OutputKind::Jpeg, std::nullopt, std::nullopt, std::nullopt, true, false);
    ASSERT_TRUE(jpeg.Ok) << jpeg.Message;
    const std::string jfif = ReadFile(out / (job.No + "_" + sheet + ".jpg"));
    // The checks below read up to byte 15, so a file that is too short has to end the test here.
    ASSERT_GT(jfif.size(), 18u);
    // In a JFIF file the identifier starts at byte 6, after the start marker, the segment marker
    // and the segment length. The explicit length 5 keeps the closing zero byte in the expected
    // string.
    EXPECT_EQ(jfif.substr(6, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(jfif[13], 1);  // dots per inch
    // The density is stored with its high byte first: 300 is 0x012C, so 1 * 256 + 44. The casts
    // matter because a plain char may be signed, and a byte above 127 would then count as
    // negative.
    EXPECT_EQ((static_cast<uint8_t>(jfif[14]) << 8) | static_cast<uint8_t>(jfif[15]), 300);

    const OutputResult tiff =
        Jobs().Output(job, OutputKind::Tiff, std::nullopt, std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(tiff.Ok) << tiff.Message;
    // The size works out only for uncompressed pixels of three bytes. 100 by 150 mm at 300 dpi
    // gives 1181.1 by 1771.7, rounded to 1181 by 1772, so 6278196 bytes of pixels and 180 more
    // beside them.
    EXPECT_EQ(fs::file_size(*tiff.File), 180u + 1181u * 1772u * 3u);

    // Every output replaces the one "baski" entry; every one is a delivery.
    EXPECT_EQ(std::count_if(job.Row.Outputs.begin(), job.Row.Outputs.end(),
                            [](const archive::JobOutput& o) { return o.Kind == "baski"; }),
              1);
    ExpectRecordMatchesFolder(job);
    const std::vector<archive::DeliveryEntry> deliveries = archive::DeliveryLog::Read(job.Folder);
    // Unlike the record, which keeps one entry for the sheet, the delivery log grows by one line
    // per output, in the order of the calls: the PDF is at 0 and the TIFF at 2.
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[0].Kind, "dosya");
    EXPECT_EQ(deliveries[0].Detail, Package("biyo4").Name + " · PDF · 2 kâğıt");
    EXPECT_EQ(deliveries[2].Detail, Package("biyo4").Name + " · TIFF · 2 kâğıt");
}

// The refused print and the accepted one use the same job in this order, so the second also shows
// that a refusal leaves the job fit for printing.
TEST_F(JobProcessingTest, PrintingGoesToTheQueueAndARefusalChangesNothing) {
    print::sheets::PrivateCupsd cupsd;
    cupsd.AddQueue("Studio", "studio.ppd");
    // The container's printer listing still reads the backend it was made with.
    Services().Printers.wait();
    Services().PrintBackend = std::make_unique<print::CupsBackend>(print::CupsBackendOptions{cupsd.Server()});
    JobContext job = Jobs().Open(Package("biyo4"), 1, Portrait().string(), std::nullopt, std::nullopt);
    Jobs().Process(job, nullptr);
    ASSERT_FALSE(job.Error) << *job.Error;

    const uint64_t wakes = Services().WakeMover.Requested();
    // Only "Studio" was added to the private server, so this queue name is unknown to it.
    const OutputResult refused =
        Jobs().Output(job, OutputKind::Print, "YokBoyle", std::nullopt, std::nullopt, true, true);
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Message.rfind("Yazdırılamadı: ", 0), 0u) << refused.Message;
    EXPECT_EQ(refused.File, std::nullopt);
    EXPECT_EQ(Services().Archive()->Get(job.No)->State, "islendi");
    EXPECT_TRUE(archive::DeliveryLog::Read(job.Folder).empty());
    // The sheet is filed in the job folder although the queue refused it. What a refusal must
    // leave alone is the state, the delivery log and the wake count.
    EXPECT_TRUE(fs::exists(job.Folder / "baski" / "biyo4_10x15_1x.pdf"));
    EXPECT_EQ(Services().WakeMover.Requested(), wakes);

    const OutputResult printed =
        Jobs().Output(job, OutputKind::Print, "Studio", std::nullopt, std::nullopt, true, true);
    ASSERT_TRUE(printed.Ok) << printed.Message;
    EXPECT_EQ(printed.Message.rfind("İş " + job.No + " yazıcıya gönderildi: Studio · ", 0), 0u) << printed.Message;
    EXPECT_EQ(job.Row.State, "basildi");
    EXPECT_TRUE(fs::exists(cupsd.Output("Studio")));
    const std::vector<archive::DeliveryEntry> deliveries = archive::DeliveryLog::Read(job.Folder);
    // One entry after two attempts: the refused print has left no line in the log.
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].Kind, "baski");
    EXPECT_EQ(deliveries[0].Detail, Package("biyo4").Name + " · Studio · 1 kâğıt");
}

TEST_F(JobProcessingTest, AJobIsTakenUpAgainAfterTheProgramDied) {
    JobContext job = Jobs().Open(Package("karisik"), 1, Portrait().string(), std::nullopt, std::nullopt);
    Jobs().Process(job, nullptr);
    ASSERT_FALSE(job.Error) << *job.Error;
    const std::string no = job.No;

    // From here on the archive and the services are new. The old job object stays only as the
    // reference for what the resumed one must match.
    Restart();
    const std::vector<archive::JobRow> pending = Services().Archive()->PendingJobs();
    ASSERT_EQ(pending.size(), 1u);
    JobContext resumed = Jobs().Resume(pending[0]);
    EXPECT_EQ(resumed.No, no);
    EXPECT_EQ(resumed.Package, Package("karisik"));
    EXPECT_EQ(resumed.SourcePath, (resumed.Folder / "kaynak" / "IMG_0001.png").string());
    // The processing result is not rebuilt from the folder. A resumed job carries its photos and
    // reports only, so code that needs Result has to check for it first.
    EXPECT_FALSE(resumed.Result);
    for (const char* id : {"tr-biometric", "tr-vesikalik"}) {
        ASSERT_TRUE(resumed.Outputs.Contains(id)) << id;
        EXPECT_EQ(resumed.Outputs.Find(id)->Width, job.Outputs.Find(id)->Width);
        EXPECT_EQ(*resumed.Compliance.Find(id), *job.Compliance.Find(id));
    }
    // A resumed job goes on to its output like any other.
    const OutputResult pdf =
        Jobs().Output(resumed, OutputKind::Pdf, std::nullopt, std::nullopt, std::nullopt, true, true);
    EXPECT_TRUE(pdf.Ok) << pdf.Message;
    // A job that has been output no longer counts as pending, so the next start would not offer it
    // again.
    EXPECT_TRUE(Services().Archive()->PendingJobs().empty());
}

// Covers a save that succeeds and then two that must fail, on one and the same job. The bad
// entries added for the failing saves stay in the job, so a new check of a successful save belongs
// before them.
TEST_F(JobProcessingTest, SavedEditsRewriteTheJobFolderAndItsRecord) {
    JobContext job = Jobs().Open(Package("biyo4"), 1, Portrait().string(), std::nullopt, std::nullopt);
    Jobs().Process(job, nullptr);
    ASSERT_FALSE(job.Error) << *job.Error;
    // Only the third value differs from the neutral setting; it is the exposure, which the event
    // text below shows as +0,50 EV.
    job.Edits.Light = LightEdit{0, 0, 0.5, 0, true, 1};
    job.Dirty = true;
    // The operator's check forbids official printing: the photo is filed as a preview.
    job.Compliance.Find("tr-biometric")->PrintAllowed = false;

    Jobs().SaveEdits(job);
    EXPECT_FALSE(job.Dirty);
    EXPECT_TRUE(fs::exists(job.Folder / "cikti" / "tr-biometric_ONIZLEME.jpg"));
    ExpectRecordMatchesFolder(job);
    const Recipe recipe = Recipe::FromJson(ReadFile(job.Folder / "ana.tarif.json"));
    // The recipe names the master ana_kopya.png, while the hash beside it is that of ana.png in
    // the job folder. Its outputs are named without the "cikti/" that the job's own record puts in
    // front.
    EXPECT_EQ(recipe.Master.File.Get(), "ana_kopya.png");
    EXPECT_EQ(recipe.Master.Sha256.Get(), archive::AtomicFile::Sha256File(job.Folder / "ana.png"));
    EXPECT_EQ(recipe.Edits, std::optional<EditParams>(job.Edits));
    ASSERT_EQ(recipe.Outputs.size(), 1u);
    EXPECT_EQ(recipe.Outputs[0].File.Get(), "tr-biometric_ONIZLEME.jpg");
    // The file and the recipe in memory must agree to the byte, so SaveEdits has to update both in
    // the same save.
    EXPECT_EQ(ReadFile(job.Folder / "ana.tarif.json"), Recipe::ToJson(*job.Result->Recipe));
    EXPECT_EQ(Services().Archive()->Events(job.No, 1).at(0).Detail,
              "elle düzeltme kaydedildi: pozlama +0,50 EV · uyum " + job.Worst());
    EXPECT_FALSE(fs::exists(WorkFolders() / (job.No + "-duzelt")));

    // A save that fails half-way leaves the job's record and recipe in memory as
    // they were, so a later output cannot file a record that lost its entries.
    const archive::JobTarif before = job.Row;
    const std::string recipeBefore = Recipe::ToJson(*job.Result->Recipe);
    // The unknown id gets a photo and a report, so a missing report cannot be what stops this
    // save; the id itself is.
    job.Outputs.Set("bilinmeyen-olcu", *job.Outputs.Find("tr-biometric"));
    job.Compliance.Set("bilinmeyen-olcu", *job.Compliance.Find("tr-biometric"));
    EXPECT_THROW(Jobs().SaveEdits(job), NotFoundError);
    EXPECT_EQ(job.Row, before);
    EXPECT_EQ(Recipe::ToJson(*job.Result->Recipe), recipeBefore);

    // A photo without a report stops the save before anything is written.
    const std::string master = archive::AtomicFile::Sha256File(job.Folder / "ana.png");
    // Only the photo is added under this id, with no report to match. The master's hash was taken
    // after the first failed save, so the comparison below covers this attempt alone.
    job.Outputs.Set("tr-okul", *job.Outputs.Find("tr-biometric"));
    EXPECT_THROW(Jobs().SaveEdits(job), NotFoundError);
    EXPECT_EQ(job.Row, before);
    EXPECT_EQ(archive::AtomicFile::Sha256File(job.Folder / "ana.png"), master);
}

// A real portrait through the real networks, when this machine has them.
class JobRealPortraitTest : public testing::JobFixture {
protected:
    JobRealPortraitTest() : JobFixture(RealModels()) {}
};

TEST_F(JobRealPortraitTest, APortraitIsProcessedEditedAndFiledAsPdfAndJpeg) {
    const fs::path photo = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
    if (!RealModels()) GTEST_SKIP() << "converted networks not found (tools/fetch-models.py)";
    if (!fs::exists(photo)) GTEST_SKIP() << "missing " << photo;
    const fs::path frame = dir_ / "kart" / "DCIM" / "IMG_0100.jpg";
    fs::create_directories(frame.parent_path());
    fs::copy_file(photo, frame);
    JobContext job = Jobs().Open(Package("karisik"), 1, frame.string(), std::nullopt, std::nullopt);
    Jobs().Process(job, nullptr);
    ASSERT_FALSE(job.Error) << *job.Error;
    ASSERT_EQ(job.Outputs.size(), 2u);
    ExpectRecordMatchesFolder(job);

    // A brighter master, as the review's edit renders it.
    job.Edits.Light = LightEdit{0, 0, 0.5, 0, true, 1};
    // Render works from the EditBase kept in the result and hands back a new master without
    // touching the job. The caller has to move that master into the result before SaveEdits.
    edit::EditResult edited = edit::MasterEditor::Render(*job.Result->EditBase, job.Edits, true);
    job.Result->Master = std::move(edited.Master);
    // Dirty is not set by hand here, and the edit is still filed, as the event below shows:
    // SaveEdits does not depend on the flag.
    Jobs().SaveEdits(job);
    ExpectRecordMatchesFolder(job);
    EXPECT_EQ(
        Services().Archive()->Events(job.No, 1).at(0).Detail.rfind("elle düzeltme kaydedildi: pozlama +0,50 EV", 0),
        0u);

    const OutputResult pdf =
        Jobs().Output(job, OutputKind::Pdf, std::nullopt, "Deneme Müşteri", std::nullopt, true, true);
    ASSERT_TRUE(pdf.Ok) << pdf.Message;
    const fs::path page = dir_ / "gercek";
    Shell("pdftoppm -r 30 -png -singlefile '" + *pdf.File + "' '" + page.string() + "'");
    const imaging::Bitmap seen = imports::Importer::LoadBitmap(page.string() + ".png").Image;
    for (const print::Cell& cell : Jobs().Layout(job).Cells) {
        EXPECT_FALSE(IsWhite(seen, static_cast<int32_t>((cell.X + cell.W / 2) / 25.4 * 30),
                             static_cast<int32_t>((cell.Y + cell.H / 2) / 25.4 * 30)))
            << cell.ToText();
    }
    const OutputResult jpeg =
        Jobs().Output(job, OutputKind::Jpeg, std::nullopt, "Deneme Müşteri", std::nullopt, true, true);
    ASSERT_TRUE(jpeg.Ok) << jpeg.Message;
    const imaging::Bitmap sheet = imports::Importer::LoadBitmap(*jpeg.File).Image;
    // 130 / 25.4 * 300 = 1535.4 and 180 / 25.4 * 300 = 2125.98, each rounded to the nearest pixel.
    EXPECT_EQ(sheet.Width, 1535);  // 130 × 180 mm at 300 dpi
    EXPECT_EQ(sheet.Height, 2126);
    EXPECT_EQ(Services().Archive()->Get(job.No)->State, "dosyalandi");
}

// Jobs that need no processing.
class JobServiceTest : public testing::JobFixture {};

TEST_F(JobServiceTest, FamilySubJobsTakeTheFamilyNumberAndReserveNothing) {
    const fs::path frame = Faceless();
    // This takes one number from the sequence, and the family's members are built on it by adding
    // "-1", "-2" and so on.
    const std::string family = Services().ReserveNumber().ToString();
    const JobContext person = Jobs().Open(Package("biyo4"), 1, frame.string(), family, 2);
    EXPECT_EQ(person.No, family + "-2");
    EXPECT_EQ(person.Family, std::optional<std::string>(family));
    EXPECT_EQ(person.Row.ParentJobNo, std::optional<std::string>(family));
    // With a family but no member index the job draws a number of its own, which makes it a probe
    // for the sequence. If the family has 7, this job must get 8; a 9 would mean that the sub-job
    // had used one up.
    const JobContext next = Jobs().Open(Package("biyo4"), 1, frame.string(), family, std::nullopt);
    const auto first = archive::JobNumber::ParseExact(family);
    const auto fresh = archive::JobNumber::ParseExact(next.No);
    ASSERT_TRUE(first && fresh) << next.No;
    EXPECT_EQ(fresh->Seq, first->Seq + 1);  // the sub-job reserved none
}

// A source that is gone when its job opens leaves no draft: a family member's
// number opens again, and a single card leaves no empty job in the index.
TEST_F(JobServiceTest, AnOpeningWhoseSourceIsGoneLeavesNoDraft) {
    const fs::path gone = dir_ / "kart" / "DCIM" / "YOK.jpg";
    const std::string family = Services().ReserveNumber().ToString();
    // Counted after the number is reserved and before the failing calls, so a draft left by either
    // of them would show in the comparison.
    const int64_t jobs = Services().Archive()->Count();
    EXPECT_THROW(Jobs().Open(Package("biyo4"), 1, gone.string(), family, 1), std::exception);
    EXPECT_THROW(Jobs().Open(Package("biyo4"), 1, gone.string(), std::nullopt, std::nullopt), std::exception);
    EXPECT_EQ(Services().Archive()->Count(), jobs);
    EXPECT_TRUE(Services().Archive()->PendingJobs().empty());
    // The same family and member index as in the failed call. A draft left under that number would
    // stand in the way here.
    const JobContext retried = Jobs().Open(Package("biyo4"), 1, Faceless().string(), family, 1);
    EXPECT_EQ(retried.No, family + "-1");
    EXPECT_EQ(Services().Archive()->Count(), jobs + 1);
}

TEST_F(JobServiceTest, EveryArchiveStepFailsWithTheArchiveErrorWhenNoneIsOpen) {
    const fs::path frame = Faceless();
    // Opened while the archive is still open, so that the steps below get a genuine job and fail
    // for want of an archive only.
    JobContext job = Jobs().Open(Package("biyo4"), 1, frame.string(), std::nullopt, std::nullopt);
    // Turns a step's exception into its text. Just InvalidOperationError is caught; another type
    // escapes and fails the test, and a step that does not throw gives "no error", which matches
    // neither expected message.
    const auto message = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const InvalidOperationError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const auto expectAllFailWith = [&](const std::string& expected) {
        EXPECT_EQ(message([&] { Jobs().Open(Package("biyo4"), 1, frame.string(), std::nullopt, std::nullopt); }),
                  expected);
        EXPECT_EQ(message([&] { Jobs().Process(job, nullptr); }), expected);
        // An empty row would be useless to Resume, yet the archive's message is expected: the
        // archive is checked before the row is looked at.
        EXPECT_EQ(message([&] { Jobs().Resume(archive::JobRow{}); }), expected);
        EXPECT_EQ(message([&] { (void)Jobs().Cancel(job, "vazgeçti"); }), expected);
        EXPECT_EQ(message([&] { Jobs().Output(job, OutputKind::Pdf, {}, {}, {}, true, true); }), expected);
    };
    // Not opened yet.
    AppServices::Shutdown();
    // The new container is left without a call to OpenArchive, unlike in Restart.
    AppServices::SetCurrent(std::make_unique<AppServices>(AppArgs{}, manifest_));
    expectAllFailWith("arşiv açık değil");
    // Failed to open: the index folder is a file.
    fs::rename(Data() / "dizin", Data() / "dizin.eski");
    testing::WriteFile(Data() / "dizin", "x");
    EXPECT_FALSE(Services().OpenArchive());
    ASSERT_TRUE(Services().ArchiveError());
    EXPECT_EQ(Services().ArchiveError()->rfind("Arşiv açılamadı: ", 0), 0u) << *Services().ArchiveError();
    // Once opening has failed, the steps repeat the reason it gave and not the general text used
    // before the attempt.
    expectAllFailWith(*Services().ArchiveError());
}

TEST_F(JobServiceTest, ACancelRemovesTheJobOrSaysWhyItCouldNot) {
    Log::Open(dir_ / "log.txt");
    JobContext job = Jobs().Open(Package("biyo4"), 1, Faceless().string(), std::nullopt, std::nullopt);
    // While another program holds the index, the cancel cannot be written.
    {
        archive::SqliteConnection holder = archive::SqliteConnection::Open(Services().Archive()->DbPath().string());
        // The timeout belongs to this connection alone: its own statements fail at once if the
        // index is busy. How long the cancel waits is set on the archive's connection.
        holder.Exec("PRAGMA busy_timeout=0");
        // The exclusive lock is taken at once, not at the first write, so the cancel below already
        // meets a locked index. It holds until the ROLLBACK, which has to come before the index is
        // read again.
        holder.Exec("BEGIN EXCLUSIVE");
        const CancelResult failed = Jobs().Cancel(job, "müşteri vazgeçti");
        EXPECT_FALSE(failed.Ok);
        EXPECT_EQ(failed.Message.rfind("iptal hatası: ", 0), 0u) << failed.Message;
        EXPECT_EQ(job.Row.State, "taslak");
        holder.Exec("ROLLBACK");
        const std::string log = ReadFile(dir_ / "log.txt");
        // The operator's message and the log line must carry the same text. The "] " in front and
        // the line end behind it make sure that the message is the whole of the entry.
        EXPECT_NE(log.find("] " + failed.Message + "\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("iş iptal " + job.No), std::string::npos) << log;
    }
    // The index keeps the job; cancelling again finishes it.
    EXPECT_EQ(Services().Archive()->Get(job.No)->State, "taslak");

    const CancelResult done = Jobs().Cancel(job, "müşteri vazgeçti");
    EXPECT_TRUE(done.Ok) << done.Message;
    EXPECT_EQ(job.Row.State, "iptal");
    // After a successful cancel neither the folder nor the index row is left; only the context in
    // memory still says "iptal".
    EXPECT_FALSE(fs::exists(job.Folder));
    EXPECT_FALSE(Services().Archive()->Get(job.No));
    EXPECT_NE(ReadFile(dir_ / "log.txt").find("iş iptal " + job.No + ": müşteri vazgeçti\r\n"), std::string::npos);
    Log::Close();
}

TEST_F(JobServiceTest, ResumeRefusesRecordNamesThatLeaveTheJobFolder) {
    JobContext job = Jobs().Open(Package("biyo4"), 1, Faceless().string(), std::nullopt, std::nullopt);
    // The row is read once, with a good file name in it, and passed unchanged each time. Resume
    // must therefore judge the record saved in the job folder.
    const archive::JobRow row = *Services().Archive()->Get(job.No);
    fs::create_directories(dir_ / "disari");
    // "bag/x.png" looks like a path inside the job folder but leads out through this link, so
    // comparing the text of the path would not be enough.
    fs::create_symlink(dir_ / "disari", job.Folder / "bag");
    // The names climb out, are absolute, climb out by way of a subfolder, follow the link, start
    // with "./" or are empty. The "./" name stays inside the folder and is refused all the same.
    for (const std::string name :
         {"../../../../ayarlar.json", "/etc/passwd", "kaynak/../../x.png", "bag/x.png", "./kaynak/x.png", ""}) {
        SCOPED_TRACE(name);
        archive::JobTarif record = archive::JobTarif::Load(job.Folder).Record;
        record.Frames.at(0).File = name;
        archive::JobTarif::Save(record, job.Folder);
        EXPECT_THROW(Jobs().Resume(row), InvalidDataError);
    }
    // A photo-specification id of the record names files too.
    archive::JobTarif record = archive::JobTarif::Load(job.Folder).Record;
    // The source name is put right again, so the next refusal can come only from the item id.
    // Built into a file name, that id would give cikti/../../x.jpg, which lies outside the job
    // folder.
    record.Frames.at(0).File = "kaynak/IMG_0002.png";
    record.Package->Id = "eski-paket";
    record.Package->Items = {{"../../x", 1}};
    Services().Archive()->Update(record, job.Folder, "islendi", "deneme");
    EXPECT_THROW(Jobs().Resume(row), InvalidDataError);
    // A record without a source frame says so, instead of a decode error of an empty name.
    record.Frames.clear();
    Services().Archive()->Update(record, job.Folder, "taslak", "deneme");
    try {
        Jobs().Resume(row);
        // Reached only if Resume returns. An exception of another type would pass the handler by
        // and fail the test too.
        ADD_FAILURE();
    } catch (const InvalidDataError& error) {
        EXPECT_EQ(std::string(error.what()), "iş kaydında kaynak kare yok: " + job.No);
    }
}

TEST_F(JobServiceTest, AResumedJobRebuildsWhatItsFolderHolds) {
    JobContext job = Jobs().Open(Package("biyo4"), 3, Faceless().string(), std::nullopt, std::nullopt);
    const archive::JobRow row = *Services().Archive()->Get(job.No);
    // Resuming a draft is no error: it comes back without photos or reports, but with the copies
    // and the source name from its record.
    JobContext draft = Jobs().Resume(row);
    EXPECT_TRUE(draft.Outputs.empty());
    EXPECT_TRUE(draft.Compliance.empty());
    EXPECT_EQ(draft.Copies, 3);
    EXPECT_EQ(draft.SourceName, "IMG_0002.png");

    // A processed job whose photo is a preview, of a package the studio has since deleted.
    testing::SavePng(velmaro::testing::Canvas(40, 50, velmaro::testing::Backdrop).ToSource(), dir_ / "p.png");
    const imaging::Bitmap photo = imports::Importer::LoadBitmap(dir_ / "p.png").Image;
    // The pointer comes from one encode and the length from a second, so both must give the same
    // bytes for the same picture. The first result lives until the end of the whole statement,
    // long enough for the string to copy it.
    testing::WriteFile(
        job.Folder / "cikti" / "tr-biometric_ONIZLEME.jpg",
        std::string(reinterpret_cast<const char*>(compose::Composer::EncodeJpeg(photo, 300, 90, {}).Bytes.data()),
                    compose::Composer::EncodeJpeg(photo, 300, 90, {}).Bytes.size()));
    ComplianceReport report;
    report.Spec = "tr-biometric";
    report.Overall = "fail";
    testing::WriteFile(job.Folder / "cikti" / "tr-biometric_uyum.json", CoreJson::ToText(report));
    archive::JobTarif record = job.Row;
    record.Package->Id = "silinmis";
    Services().Archive()->Update(record, job.Folder, "islendi", "deneme");

    // The row is the one read while the job was still a draft of "biyo4". The package id
    // "silinmis" below shows that Resume goes by the current record and not by the row's copy.
    const JobContext done = Jobs().Resume(row);
    EXPECT_EQ(done.Package.Id, "silinmis");
    EXPECT_EQ(done.Package.Rotate, "auto");
    EXPECT_EQ(done.Package.GapMm, 2.0);
    // The items come back as the record keeps them, while rotation and gap come out as "auto" and
    // 2 for a package that can no longer be looked up.
    EXPECT_EQ(done.Package.Items, Package("biyo4").Items);
    ASSERT_TRUE(done.Outputs.Contains("tr-biometric"));
    // 40 is the width of the small picture made above, so the photo was really decoded from its
    // file.
    EXPECT_EQ(done.Outputs.Find("tr-biometric")->Width, 40);
    EXPECT_EQ(done.Worst(), "fail");

    // A photo cut short (a damaged disk, a half-copied folder) is made again from
    // the source: the resumed job comes without outputs, so it is processed anew.
    const std::string whole = ReadFile(job.Folder / "cikti" / "tr-biometric_ONIZLEME.jpg");
    // The first 40 bytes still begin like a JPEG, but the picture is missing. The report beside it
    // is left whole, and Resume must drop it too: a report without its photo would describe
    // nothing.
    testing::WriteFile(job.Folder / "cikti" / "tr-biometric_ONIZLEME.jpg", whole.substr(0, 40));
    const JobContext damaged = Jobs().Resume(row);
    EXPECT_TRUE(damaged.Outputs.empty());
    EXPECT_TRUE(damaged.Compliance.empty());
}

// A job without reports counts as "pass" and may be printed. Otherwise the worst level wins
// wherever it stands in the list, and a single report that forbids printing forbids it for the
// job. The last case keeps the two apart: its level is "pass" and printing is still not allowed.
TEST(JobContextTest, TheWorstLevelAndThePrintPermission) {
    struct Case {
        std::vector<std::pair<std::string, bool>> Reports;  // level, print allowed
        std::string Worst;
        bool PrintAllowed;
    };
    const std::vector<Case> cases{
        {{}, "pass", true},
        {{{"warn", true}, {"pass", true}}, "warn", true},
        {{{"pass", true}, {"fail", false}, {"warn", true}}, "fail", false},
        {{{"pass", false}}, "pass", false},
    };
    for (const Case& c : cases) {
        JobContext job;
        int n = 0;
        for (const auto& [level, allowed] : c.Reports) {
            ComplianceReport report;
            report.Overall = level;
            report.PrintAllowed = allowed;
            // Each report gets a key of its own, s0, s1 and so on, so that none replaces the one
            // before it.
            job.Compliance.Set("s" + std::to_string(n++), report);
        }
        EXPECT_EQ(job.Worst(), c.Worst);
        EXPECT_EQ(job.PrintAllowed(), c.PrintAllowed);
    }
}

// The summary names only what differs from the neutral setting and joins the parts with a middle
// dot in a fixed order. Numbers carry a decimal comma and the exposure a sign.
TEST(JobEditSummaryTest, TheEditsInOneLine) {
    EditParams strokes;
    strokes.Mask = std::vector<MaskStroke>(3);
    // A share of 0.35 is shown as a whole percentage, %35.
    strokes.SkinSmooth = 0.35;
    EditParams brighter;
    brighter.Light = LightEdit{0, 0, 0.5, 0, true, 1};
    EditParams darker;
    darker.Light = LightEdit{0, 0, -0.25, 0, true, 1};
    EditParams all;
    // The exposure in third place is 0 and is left out of the text. The 5 and the 0.1 are named
    // without their values, false reports the studio look as switched off, and 1.5 appears as
    // ×1,50.
    all.Light = LightEdit{5, 0, 0, 0.1, false, 1.5};
    all.Spots = std::vector<SpotHeal>(2);
    // One of the two guides is enough for the word "kılavuz"; its value is not shown.
    all.Guides = GuideEdit{0.2, std::nullopt};
    const std::vector<std::pair<EditParams, std::string>> cases{
        {EditParams::None(), "otomatik"},
        {strokes, "maske 3 vuruş · cilt %35"},
        {brighter, "pozlama +0,50 EV"},
        {darker, "pozlama -0,25 EV"},
        {all, "beyaz dengesi · kontrast · stüdyo görünümü kapalı · netleştirme ×1,50 · leke 2 · kılavuz"},
    };
    for (const auto& [edits, text] : cases)
        EXPECT_EQ(JobService::EditSummary(edits), text);
}

}  // namespace
}  // namespace velmaro::app
