#include <gtest/gtest.h>

#include "app/viewmodels/AutoRun.h"
#include "app/viewmodels/MainViewModel.h"
#include "app/workflow/CardLink.h"
#include "app/workflow/Conversions.h"
#include "app/workflow/ServiceJob.h"
#include "app/workflow/StatusLinks.h"
#include "archive/JobTarif.h"
#include "base/WholeFile.h"
#include "core/contracts/Recipe.h"
#include "workflow/WorkflowFixture.h"

namespace velmaro::app::testing {
namespace {

// The recipe the job folder keeps for the master.
Recipe SavedRecipe(const fs::path& folder) {
    return Recipe::FromJson(*WholeFile::TryRead(folder / "ana.tarif.json"));
}

fs::path FolderOf(AppServices& services, const std::string& jobNo) {
    const std::shared_ptr<archive::JobArchive> archive = services.Archive();
    return *archive->FolderPath(*archive->Get(jobNo));
}

class WorkflowServicesTest : public WorkflowFixture {
protected:
    // A job opened and processed for a package the way the workflow's worker does it.
    vm::JobPtr Processed(const std::string& package) {
        vm::JobPtr job = ports_.Open(Package(package), 1, Portrait().string(), std::nullopt, std::nullopt);
        job->Facts = ports_.Process(job, nullptr, {});
        return job;
    }
};

// A card's frame carries the format the operator knows it by, from its file name.
TEST(CardFrameFormat, IsNamedAfterTheFile) {
    const struct {
        const char* name;
        const char* format;
    } cases[] = {{"IMG_0001.JPG", "JPEG"}, {"a.jpeg", "JPEG"}, {"IMG_0002.HEIC", "HEIC"},
                 {"b.png", "PNG"},         {"c.CR2", "RAW"},   {"d.nef", "RAW"}};
    for (const auto& c : cases) {
        const CardFrame frame{std::string("/kart/DCIM/") + c.name, c.name, {}, 1, std::nullopt};
        EXPECT_EQ(workflow::Conversions::ToInfo(frame).Format, c.format) << c.name;
    }
}

// A broken settings file and a broken packages file, each replaced by its
// defaults at start-up, make one warning line for the window's error bar.
TEST_F(WorkflowServicesTest, BrokenSettingsAndPackagesMakeOneStartWarning) {
    EXPECT_EQ(workflow::StatusLinks::StartWarnings(Services()), std::nullopt);
    WriteFile(Data() / "ayarlar.json", R"({"studio_code":"IST",)");
    WriteFile(Data() / "paketler.json", R"({"packages":[{"id":"../x"}]})");
    Restart();
    const std::string warning = workflow::StatusLinks::StartWarnings(Services()).value_or("");
    EXPECT_TRUE(warning.starts_with("Ayar dosyası bozuk; ayarlar.json.bozuk-")) << warning;
    EXPECT_NE(warning.find(" · Paket dosyası kullanılamadı"), std::string::npos) << warning;
}

// The scripted run of the program, here without a window: the card is opened,
// the frames analysed, the package processed, the edit demonstration rendered
// and saved, and the sheet filed as a PDF through the real job service.
TEST_F(WorkflowServicesTest, TheScriptedRunFilesTheEditedSheetAndMovesTheCardBoundary) {
    Portrait("IMG_0001.png");
    Faceless("IMG_0002.png");
    vm::WorkflowOptions options;
    options.Auto = true;
    options.EditDemo = true;
    options.Package = "ves6";  // the generated head is too small for the biometric packages
    auto flow = std::make_unique<vm::MainViewModel>(ports_, options);
    auto* run = new vm::AutoRun(*flow);  // owned by the view-model
    QStringList shots;
    flow->TakeShot = [&shots](const QString& name, std::function<void()> done) {
        shots << name;
        done();
    };
    flow->InitAsync();
    ASSERT_TRUE(Eventually([&] { return flow->ArchiveText().startsWith(QStringLiteral("Arşiv: ")); }, 30000))
        << flow->ArchiveText().toStdString();
    flow->OpenFolder(QString::fromStdString((dir_ / "kart").string()));
    ASSERT_TRUE(Eventually([&] { return run->Ended(); }, 300000)) << flow->ProcessingText().toStdString();
    EXPECT_EQ(run->ExitCode(), 0) << flow->ProcessingText().toStdString();
    EXPECT_EQ(shots.front(), QStringLiteral("e1-kareler"));
    EXPECT_TRUE(shots.contains(QStringLiteral("e2-isik"))) << shots.join(' ').toStdString();

    const std::vector<archive::JobRow> jobs = Services().Archive()->Recent(5);
    const auto filed =
        std::find_if(jobs.begin(), jobs.end(), [](const archive::JobRow& row) { return row.State == "dosyalandi"; });
    ASSERT_NE(filed, jobs.end());
    EXPECT_EQ(filed->Customer, std::optional<std::string>("Deneme Müşteri"));
    const fs::path sheet = fs::path(Services().Settings.OutputDir) / (filed->JobNo + "_ves6_13x18_1x.pdf");
    EXPECT_TRUE(fs::exists(sheet)) << sheet;

    // What was filed carries the demonstration's light edit, made in review.
    const Recipe recipe = SavedRecipe(FolderOf(Services(), filed->JobNo));
    ASSERT_TRUE(recipe.Edits && recipe.Edits->Light);
    EXPECT_DOUBLE_EQ(recipe.Edits->Light->ExposureEv, 0.3);
    EXPECT_DOUBLE_EQ(recipe.Edits->Light->Temperature, 0.2);

    // The next card opening shows only frames after the newest of this one.
    const std::optional<vm::Boundary> boundary = ports_.GetBoundary();
    ASSERT_TRUE(boundary);
    EXPECT_EQ(boundary->Name, "IMG_0002.png");
    flow.reset();
}

// Renders may finish in any order; whatever the workflow saves, previews or
// prints shows the edits of its own copy of the job.
TEST_F(WorkflowServicesTest, ALateRenderOfOlderEditsNeverDecidesWhatIsSavedOrPrinted) {
    const vm::JobPtr job = Processed("biyo4");
    ASSERT_FALSE(job->Facts.Error) << *job->Facts.Error;
    ASSERT_TRUE(job->Facts.HasEditBase);
    EditParams newer;
    newer.Light = LightEdit{0, 0, 0.5, 0, true, 1};
    EditParams older;
    older.Light = LightEdit{0, 0, -0.5, 0, true, 1};
    vm::JobContext snapshot = *job;
    snapshot.Edits = newer;
    ports_.RenderEdits(snapshot, newer);
    ports_.RenderEdits(snapshot, older);  // requested earlier, finished last

    ports_.SaveEdits(snapshot);
    const Recipe saved = SavedRecipe(FolderOf(Services(), job->No));
    ASSERT_TRUE(saved.Edits && saved.Edits->Light);
    EXPECT_DOUBLE_EQ(saved.Edits->Light->ExposureEv, 0.5);

    ports_.RenderEdits(snapshot, older);
    const vm::OutputResult output = ports_.Output(snapshot, vm::OutputKind::Pdf, std::nullopt, "Ayşe", "", true, true);
    ASSERT_TRUE(output.Ok) << output.Message;
    EXPECT_EQ(job->Service->Job.Edits, newer);
}

// The review panel, the package card and the print panel read what the
// services know of a processed job: its worst report with the composed photo,
// the master for the guides, the package's sheet and the recent jobs.
TEST_F(WorkflowServicesTest, AProcessedJobCarriesWhatTheReviewAndPrintPanelsShow) {
    const vm::JobPtr job = Processed("biyo4");
    ASSERT_FALSE(job->Facts.Error) << *job->Facts.Error;
    ASSERT_TRUE(job->Facts.Geometry);
    const vm::ReviewFacts& review = job->Facts.Review;
    EXPECT_FALSE(review.SpecName.empty());
    ASSERT_FALSE(review.Checks.empty());
    for (const vm::CheckInfo& check : review.Checks)
        EXPECT_FALSE(check.Title.empty()) << check.Detail;
    EXPECT_FALSE(review.After.isNull());
    ASSERT_FALSE(review.MasterPreview.isNull());
    EXPECT_LE(std::max(review.MasterPreview.width(), review.MasterPreview.height()), 1000);
    EXPECT_GE(review.MasterWidth, review.MasterPreview.width());
    EXPECT_FALSE(review.CrownMode.empty());
    EXPECT_TRUE(review.BaseSkinSmooth);

    EditParams edits;
    edits.Light = LightEdit{0, 0, 0.4, 0, true, 1};
    const vm::RenderedEdits rendered = ports_.RenderEdits(*job, edits);
    ASSERT_TRUE(rendered.Facts.Geometry);
    EXPECT_EQ(rendered.Facts.Review.Checks.size(), review.Checks.size());
    EXPECT_FALSE(rendered.Facts.Review.After.isNull());

    const vm::SheetPlan sheet = ports_.Sheet(job->Package);
    EXPECT_EQ(static_cast<int>(sheet.Cells.size()), ports_.LayoutCells(job->Package));
    EXPECT_EQ(ports_.PackageSheet(job->Package).Cells, ports_.LayoutCells(job->Package));
    EXPECT_GT(sheet.PaperWmm, 0);
    ASSERT_EQ(sheet.Items.size(), job->Package.Items.size());

    vm::JobContext snapshot = *job;
    snapshot.Edits = edits;
    ASSERT_TRUE(ports_.Output(snapshot, vm::OutputKind::Pdf, std::nullopt, "Ayşe", "", true, true).Ok);
    const std::vector<vm::RecentJobInfo> recent = ports_.RecentJobs(5);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front().No, job->No);
    EXPECT_EQ(recent.front().Customer, "Ayşe");
    EXPECT_FALSE(recent.front().State.empty());
    EXPECT_EQ(recent.front().Placement, "yerelde");
}

// An unfinished job survives a restart: the archive offers it, the workflow
// resumes it with its photos, or throws it away.
TEST_F(WorkflowServicesTest, AnUnfinishedJobIsOfferedResumedAndDiscarded) {
    const vm::JobPtr job = Processed("ves6");
    ASSERT_FALSE(job->Facts.Error) << *job->Facts.Error;

    const std::optional<vm::StartupInfo> startup = ports_.OpenArchive();
    ASSERT_TRUE(startup);
    ASSERT_EQ(startup->PendingNos, std::vector<std::string>{job->No});
    const std::string offer = startup->NewestBanner;
    EXPECT_EQ(offer.rfind("Yarım kalan iş var: " + job->No + " · 6'lı Vesikalık · ", 0), 0u) << offer;
    EXPECT_NE(offer.find("). Kaldığı yerden devam edilsin mi?"), std::string::npos) << offer;

    const vm::JobPtr resumed = ports_.Resume(job->No);
    EXPECT_EQ(resumed->Facts.State, "islendi");
    EXPECT_EQ(resumed->Facts.OutputSpecs, job->Facts.OutputSpecs);
    EXPECT_FALSE(resumed->Facts.HasEditBase);  // the edit base lives only in the processing that made it
    EXPECT_FALSE(ports_.IsDone(job->No));

    const fs::path folder = FolderOf(Services(), job->No);
    ports_.Discard(job->No);
    EXPECT_FALSE(Services().Archive()->Get(job->No));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(ports_.OpenArchive()->PendingNos.empty());
}

// A hot folder that gets its DCIM folder is opened by the workflow as a card.
TEST_F(WorkflowServicesTest, AHotFolderCardReachesTheWorkflow) {
    vm::MainViewModel flow(ports_, {});
    const fs::path hot = dir_ / "sicak";
    fs::create_directories(hot);
    workflow::CardLink cards(
        flow, hot.string(), [] { return std::vector<platform::RemovableVolume>{}; },
        CardPollTiming{std::chrono::milliseconds(10), std::chrono::milliseconds(20)});
    Faceless();  // the frame is on another card; the hot folder stays empty
    fs::create_directories(hot / "DCIM");
    ASSERT_TRUE(Eventually([&] { return flow.Source()->SourceLabel() != QStringLiteral("Kart bekleniyor"); }, 20000));
    EXPECT_TRUE(flow.Source()->SourceLabel().startsWith(QStringLiteral("Sıcak klasör")))
        << flow.Source()->SourceLabel().toStdString();
    EXPECT_TRUE(Eventually([&] { return flow.Source()->WaitTitle() == QStringLiteral("Kartta fotoğraf yok"); }, 20000))
        << flow.Source()->WaitTitle().toStdString();
}

}  // namespace
}  // namespace velmaro::app::testing
