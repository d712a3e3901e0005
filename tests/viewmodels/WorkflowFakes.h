/*
 * Stands in for the archive, the card import, processing and output, so that a MainViewModel can
 * be driven through its steps on a plain QCoreApplication. A test steers the public fields of
 * FakeServices and reads back what it recorded; the Workflow fixture owns that object and builds
 * the view-model over it. Prepared frames leave ListFrames as file records, and CreateImport turns
 * the chosen records back into frames, which a FakeImport reports from a pool thread. Calls may
 * run on workers, so a gate has to be set before the call it is meant to hold, and results are
 * awaited by spinning the event loop.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/common/Log.h"
#include "app/viewmodels/AutoRun.h"
#include "app/viewmodels/MainViewModel.h"

namespace velmaro::app::vm::test {

// One QCoreApplication for the whole test binary: no platform plugin needed.
inline QCoreApplication& App() {
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static
    // rather than locals of the first call.
    static int argc = 1;
    static char name[] = "test_viewmodels";
    static char* argv[] = {name, nullptr};
    // Created on the first call and deliberately not deleted: Qt allows one application object at
    // a time, and each fixture's SetUp calls App again.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// A gate a worker waits at until the test opens it.
class Latch {
public:
    // Opening is permanent: the flag is not reset, so a Wait that comes later returns at once and
    // every present waiter is released. Holding a second call needs a new Latch.
    void Open() {
        std::lock_guard l(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock l(m_);
        // The predicate covers both a spurious wake-up and an Open that ran before the wait began.
        cv_.wait(l, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Builds a frame that counts as analysed already. The name must be unique within a test, since
// frames are looked up by the path made from it.
inline FramePtr MakeFrame(const std::string& name, double total, int64_t ticks = 100, std::string gate = "green",
                          double headPx = 900) {
    auto f = std::make_shared<FrameSnapshot>();
    f->Path = "/kart/" + name;
    f->Name = name;
    f->Note = "JPEG";
    f->SourceW = 4000;
    f->SourceH = 3000;
    f->Display = QImage(40, 30, QImage::Format_RGB32);
    f->Face = FrameSnapshot::Analysis::Face;
    f->Kps = {10, 10, 20, 10};
    f->GateLevel = gate;
    f->HeadPx = headPx;
    f->Total = total;
    // Only the last digit of ticks reaches the text: 101 gives "12:00:01", and 111 would give the
    // same. The full value is kept in File.
    f->TakenText = "12:00:0" + std::to_string(ticks % 10);
    f->ShownMs = 1;
    f->ScoredMs = 2;
    // File has to carry the same path as the frame, because CreateImport matches the two to find
    // the frame again.
    f->File = CardFrameInfo{f->Path, name, ticks, "JPEG", nullptr};
    return f;
}

// A frame built by MakeFrame and then shaped by the test before it is shown.
inline FramePtr Shaped(FramePtr base, const std::function<void(FrameSnapshot&)>& shape) {
    // Works on a copy, so a base frame that is also listed elsewhere keeps its values. The base
    // must not be null, as it is dereferenced at once.
    auto f = std::make_shared<FrameSnapshot>(*base);
    shape(*f);
    return f;
}

// An import whose frames are analysed already; Start reports them from a
// pool thread, as the real session does.
class FakeImport : public IImportSession {
public:
    FakeImport(std::vector<FramePtr> frames, GroupingInfo grouping, std::function<void()> onGroup = {})
        : frames_(std::move(frames)), grouping_(std::move(grouping)), onGroup_(std::move(onGroup)) {}
    void Start(std::function<void(FramePtr, FrameEvent)> changed, std::function<void()> allScored) override {
        // The task captures copies of the list and of both callbacks, not this, so the session may
        // be destroyed while the task still runs. An empty list goes straight to allScored.
        auto frames = frames_;
        QThreadPool::globalInstance()->start([frames, changed, allScored] {
            for (const auto& f : frames)
                changed(f, FrameEvent::Scored);
            allScored();
        });
    }
    std::vector<FramePtr> Frames() const override { return frames_; }
    FramePtr Frame(const std::string& path) const override {
        for (const auto& f : frames_)
            if (f->Path == path) return f;
        // An unknown path gives null, so the caller has to check.
        return nullptr;
    }
    GroupingInfo Group() override {
        // Runs before the result is returned, on the caller's thread. A hook that blocks delays
        // the grouping, and one that throws replaces it.
        if (onGroup_) onGroup_();
        return grouping_;
    }
    void Prioritize(const std::string&) override {}
    double ElapsedMs() const override { return 10; }
    void Dispose() override {}

private:
    std::vector<FramePtr> frames_;
    GroupingInfo grouping_;
    std::function<void()> onGroup_;
};

// The services with what each test needs to steer: latches that hold a
// blocking call, chosen results and failures, and a record of the calls.
class FakeServices : public IWorkflowServices {
public:
    // Listed for whatever folder is asked for while Folders is empty. CreateImport searches these
    // frames in either case.
    std::vector<FramePtr> CardFrames;
    std::map<std::string, std::vector<FramePtr>> Folders;  // when set, each folder lists its own frames
    GroupingInfo Grouping;
    std::function<void()> OnGroup;  // runs in every import's Group, on its thread
    std::optional<Boundary> Bound;
    bool Archive = true;
    // Copied into the facts by Process. With "pass" the tests go from Package straight to Print;
    // with "warn" they stop in Review.
    std::string Worst = "pass";
    bool PrintAllowed = true;
    // When set, Process returns facts that carry this text as Error; it does not throw.
    std::optional<std::string> ProcessError;
    // Output writes a file only when this is not empty; SetUp points it at the test's own folder.
    std::filesystem::path OutputDir;
    std::vector<PackageDef> PackageList;

    // A null latch means that the call does not wait. Each call copies the pointer first, so the
    // latch it waits at stays alive even if the test puts another in its place.
    std::shared_ptr<Latch> ListGate, OpenGate, ProcessGate, OutputGate, RenderGate;
    // The n-th call waits at entry n, and calls past the end of the list run freely. Fill it
    // before the first Open, since workers index it without a lock.
    std::vector<std::shared_ptr<Latch>> OpenGates;  // one per Open call, in call order
    std::atomic<size_t> OpenCalls{0};
    bool BoundaryThrows = false;
    std::function<void()> OutputThrows;  // runs inside Output; may throw
    bool RenderThrows = false;
    std::vector<CheckInfo> Checks = {{"Arka plan", "düz", "pass"},
                                     {"Baş yüksekliği", "32 mm", "warn"},
                                     {"Göz açıklığı", "el ile", "manual"},
                                     {"Gölge", "yüzde gölge", "fail"},
                                     {"Netlik", "iyi", "pass"}};
    std::vector<std::string> RenderNotes;

    // The review facts of a render: the after-image's width tells renders apart.
    ReviewFacts Facts(int generation) const {
        // The after-image is 40 pixels wide for generation 1 and 80 for generation 2, so a test
        // can tell from the width which render is on show.
        ReviewFacts f;
        f.SpecName = "Biyometrik";
        f.Checks = Checks;
        f.After = QImage(40 * generation, 50, QImage::Format_RGB32);
        f.After.fill(Qt::white);
        f.MasterPreview = QImage(300, 400, QImage::Format_ARGB32);
        f.MasterPreview.fill(QColor(200, 170, 150));
        f.MasterWidth = 1200;
        f.CrownMode = "saç";
        f.HeadDetail = "baş 32 mm";
        f.BaseSkinSmooth = 0.25;
        return f;
    }
    bool OpenThrows = false;
    bool CancelThrows = false;

    // Guards Cancels, Opened, Saved and Discarded, which workers may append to while the test
    // reads. The counters are atomic and need no lock.
    std::mutex M;
    std::vector<std::pair<std::string, std::string>> Cancels;  // job, reason
    std::vector<std::string> Opened;
    std::vector<EditParams> Saved;
    std::atomic<int> Outputs{0};
    std::atomic<int> Renders{0};
    // One sequence serves both ReserveNumber and Open, so the first number handed out in a test is
    // "100", whichever of the two asks for it.
    std::atomic<int> NextNo{100};

    FakeServices() {
        PackageList = {PackageDef{"bio", "Biyometrik", "", "10x15", {{"tr-biometric", 4}}},
                       PackageDef{"vesika", "Vesikalık", "", "10x15", {{"vesika", 6}}}};
    }
    std::vector<std::pair<std::string, std::string>> CancelsSnapshot() {
        // Returns a copy made under the lock, so the test can look at it while workers go on
        // appending.
        std::lock_guard l(M);
        return Cancels;
    }

    StartupInfo Startup;
    std::vector<std::string> SheetWarnings;
    std::atomic<int> Downloads{0};

    std::optional<StartupInfo> OpenArchive() override { return Archive ? std::optional(Startup) : std::nullopt; }
    std::optional<std::string> ArchiveError() const override {
        return Archive ? std::nullopt : std::optional<std::string>("arşiv açılamadı");
    }
    bool ArchiveOpen() const override { return Archive; }
    std::string ArchiveLine() const override { return "Arşiv: /arsiv · bugün 0 iş"; }
    std::optional<Boundary> GetBoundary() override {
        if (BoundaryThrows) throw std::runtime_error("dizin kilitli");
        return Bound;
    }
    void SetBoundary(const CardFrameInfo& f) override { Bound = Boundary{f.TimeTicks, f.Name, "12:00"}; }
    std::string ReserveNumber() override { return std::to_string(NextNo++); }
    bool IsDone(const std::string&) override { return false; }

    std::vector<CardFrameInfo> ListFrames(const std::string& folder) override {
        if (auto g = ListGate) g->Wait();
        std::vector<CardFrameInfo> out;
        // A folder missing from a filled map gets an empty list through operator[], and thus no
        // frames.
        for (const auto& f : Folders.empty() ? CardFrames : Folders[folder])
            out.push_back(f->File);
        return out;
    }
    bool ProcessorReady() override { return true; }
    std::unique_ptr<IImportSession> CreateImport(const std::vector<CardFrameInfo>& frames) override {
        std::vector<FramePtr> shown;
        // Candidates are the card's frames first, then those of each folder. The first one with a
        // matching path wins, so a path present in both places resolves to the card's frame.
        std::vector<FramePtr> all = CardFrames;
        for (const auto& [folder, list] : Folders)
            all.insert(all.end(), list.begin(), list.end());
        for (const auto& c : frames)
            for (const auto& f : all)
                if (f->Path == c.Path) {
                    // The result follows the order of the request. A record whose path matches no
                    // candidate is left out without an error.
                    shown.push_back(f);
                    break;
                }
        return std::make_unique<FakeImport>(shown, Grouping, OnGroup);
    }

    std::vector<PackageDef> Packages() const override { return PackageList; }
    std::string Summary(const PackageDef& p) const override { return p.Paper + " kâğıt"; }
    bool IsBiometric(const PackageDef& p) const override { return p.Id == "bio"; }
    // Counts the first item alone and gives 0 for a package without items; PackageSheet and Sheet
    // both build on this number.
    int LayoutCells(const PackageDef& p) const override { return p.Items.empty() ? 0 : p.Items[0].Count; }
    SheetInfo PackageSheet(const PackageDef& p) const override { return SheetInfo{LayoutCells(p), SheetWarnings}; }
    // Each sheet request waits at its gate, in call order, when gates are set.
    std::vector<std::shared_ptr<Latch>> SheetGates;
    // Mutable because Sheet is const, and atomic so that concurrent requests each draw their own
    // index.
    mutable std::atomic<size_t> SheetCalls{0};
    // A 10 × 15 sheet (13 × 18 for "vesika") with the package's first item in
    // rows of two 35 × 45 cells.
    SheetPlan Sheet(const PackageDef& p) const override {
        if (const size_t call = SheetCalls++; call < SheetGates.size()) SheetGates[call]->Wait();
        // A package with this id makes the layout fail. The throw comes after the gate, so a test
        // can also hold the failing request first.
        if (p.Id == "bozuk") throw std::runtime_error("yerleşim sığmıyor");
        SheetPlan plan{"10×15 cm", 101.6, 152.4, 2, {}, {}, {}};
        if (p.Id == "vesika") plan = SheetPlan{"13×18 cm", 127, 177.8, 2.5, {}, {}, {}};
        // Column is i % 2 and row is i / 2: cells 0 to 3 start at (5, 5), (45, 5), (5, 55) and
        // (45, 55), which leaves a gap of 5 between neighbours both ways.
        for (int i = 0; i < LayoutCells(p); ++i)
            plan.Cells.push_back({5 + (i % 2) * 40.0, 5 + (i / 2) * 50.0, 35, 45});
        for (const auto& item : p.Items)
            plan.Items.push_back({item.Count, item.Spec == "vesika" ? "Vesikalık" : "Biyometrik"});
        return plan;
    }
    std::vector<RecentJobInfo> Recent;
    std::vector<RecentJobInfo> RecentJobs(int n) override {
        // Takes at most n entries from the front; the minimum keeps the range inside a shorter
        // list.
        return {Recent.begin(), Recent.begin() + std::min<size_t>(Recent.size(), n)};
    }

    JobPtr Open(const PackageDef& p, int copies, const std::string& source, const std::optional<std::string>& family,
                const std::optional<int>& person) override {
        if (auto g = OpenGate) g->Wait();
        // The counter rises after OpenGate but before the call's own gate, so OpenCalls reaching 1
        // tells a test that the first call has claimed entry 0.
        if (const size_t call = OpenCalls++; call < OpenGates.size()) OpenGates[call]->Wait();
        if (OpenThrows) throw std::runtime_error("arşiv açık değil");
        auto job = std::make_shared<JobContext>();
        // A sub-job joins the family number and the person, so "100" and 2 give "100-2" without
        // using up a number. Numbers are drawn after the gates, so with held calls they follow the
        // order of release, not the order of the calls.
        job->No = family && person ? *family + "-" + std::to_string(*person) : std::to_string(NextNo++);
        job->Package = p;
        job->Copies = copies;
        job->SourcePath = source;
        job->Facts.HasEditBase = true;
        job->Facts.Geometry = JobContext::GeometryInfo{100, 500, 300, 250, 400};
        std::lock_guard l(M);
        Opened.push_back(job->No);
        return job;
    }
    JobFacts Process(const JobPtr& job, IImportSession*, std::stop_token stop) override {
        if (auto g = ProcessGate) g->Wait();
        JobFacts made = job->Facts;
        // The token is looked at once, after the gate. A job stopped while held comes back with
        // its facts as they were, without output specs or a new state.
        if (stop.stop_requested()) return made;
        if (ProcessError) {
            made.Error = *ProcessError;
            return made;
        }
        for (const auto& item : job->Package.Items)
            made.OutputSpecs.push_back(item.Spec);
        made.Worst = Worst;
        made.PrintAllowed = PrintAllowed;
        made.Biometric = IsBiometric(job->Package);
        made.Review = Facts(1);
        made.State = "islendi";
        made.Ms = 1500;
        return made;
    }
    std::function<JobPtr(const std::string&)> ResumeFn;
    std::vector<std::string> Discarded;
    // ResumeFn has to be set before a test resumes a job; calling an empty std::function throws
    // std::bad_function_call.
    JobPtr Resume(const std::string& no) override { return ResumeFn(no); }
    void Discard(const std::string& no) override {
        std::lock_guard l(M);
        Discarded.push_back(no);
    }
    void Cancel(const JobPtr& job, const std::string& reason) override {
        // Throws before anything is recorded, so a refused cancellation leaves no entry in
        // Cancels.
        if (CancelThrows) throw std::runtime_error("iş klasörü kilitli");
        std::lock_guard l(M);
        Cancels.emplace_back(job->No, reason);
    }
    void SaveEdits(const JobContext& snapshot) override {
        std::lock_guard l(M);
        Saved.push_back(snapshot.Edits);
    }
    RenderedEdits RenderEdits(const JobContext& snapshot, const EditParams&) override {
        if (auto g = RenderGate) g->Wait();
        // Counted before the possible failure, so Renders includes the renders that threw.
        ++Renders;
        if (RenderThrows) throw std::runtime_error("ana kopya bozuk");
        RenderedEdits r;
        r.Facts = snapshot.Facts;
        // A render here passes every check.
        r.Facts.Worst = "pass";
        r.Facts.PrintAllowed = true;
        r.Ms = 250;
        // An edit with a mask gives the 80 pixel wide after-image, any other edit the 40 pixel
        // one.
        r.Facts.Review = Facts(snapshot.Edits.Mask ? 2 : 1);
        r.Facts.Geometry = JobContext::GeometryInfo{100, 500, 300, 250, 400};
        // A crown line set by hand overrides the default geometry, so the value comes back to the
        // view-model as if the render had used it.
        if (snapshot.Edits.Guides && snapshot.Edits.Guides->CrownY)
            r.Facts.Geometry->CrownY = *snapshot.Edits.Guides->CrownY;
        r.Notes = RenderNotes;
        return r;
    }
    std::string EditSummary(const EditParams& e) const override { return e.IsEmpty() ? "otomatik" : "ışık"; }
    std::atomic<int> Previews{0};
    QImage RenderPreview(const JobContext&, bool, bool, int) override {
        ++Previews;
        QImage sheet(100, 150, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        return sheet;
    }
    OutputResult Output(const JobContext& job, OutputKind kind, const std::optional<std::string>&, const std::string&,
                        const std::string&, bool, bool) override {
        if (auto g = OutputGate) g->Wait();
        // Counted before OutputThrows runs, so a failed output also raises the number.
        ++Outputs;
        if (OutputThrows) OutputThrows();
        const char* ext = kind == OutputKind::Jpeg ? ".jpg" : kind == OutputKind::Tiff ? ".tif" : ".pdf";
        const std::string name = job.No + "_" + job.Package.Id + "_" + job.Package.Paper + "_1x" + ext;
        // The name joins job, package and paper, as in "100_bio_10x15_1x.pdf"; the "1x" is fixed
        // and does not follow job.Copies. The temporary stream closes at the end of the statement,
        // so the file is complete when Output returns.
        if (!OutputDir.empty()) std::ofstream(OutputDir / name) << "sheet";
        return OutputResult{true, "İş " + job.No + " dosyaya kaydedildi: " + name, name, 5};
    }

    int Phase = 0;
    std::optional<std::string> Version;
    std::function<std::string()> DownloadFn = [] { return std::string("indirildi"); };
    std::optional<std::string> LaunchResult;
    int UpdatePhase() const override { return Phase; }
    std::optional<std::string> UpdateVersion() const override { return Version; }
    std::string UpdateNotes() const override { return "notlar"; }
    std::string Download() override {
        ++Downloads;
        return DownloadFn();
    }
    std::optional<std::string> PrepareAndLaunch() override { return LaunchResult; }
    std::string CheckManual() override { return "Güncel."; }
    std::function<void()> UpdatesChanged;
    // Holds one callback: a later subscriber replaces the earlier one. A test can call
    // UpdatesChanged itself to announce a change.
    void SubscribeUpdates(std::function<void()> changed) override { UpdatesChanged = std::move(changed); }
};

// Spins the event loop until cond holds (an "eventually", never a timing claim).
inline bool Eventually(const std::function<bool()>& cond, int limitMs = 10000) {
    // qWaitFor handles events while it waits, which is what delivers the results that workers
    // queue for the UI thread. It returns false at the limit, so callers have to check the result.
    return QTest::qWaitFor(cond, limitMs);
}

// A view-model over the fake services, with a log in a fresh folder; every
// gate a test left closed is opened before the view-model goes.
class Workflow : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // Process id and test name together keep test binaries that run at the same time out of
        // each other's folders.
        dir_ =
            std::filesystem::temp_directory_path() / ("vm-test-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Log::Open(dir_ / "log.txt");
        s.OutputDir = dir_;
        // Both totals round to 85, so the two frames tie on the shown score. "a.jpg" has the
        // higher ticks, 102 against 101, which makes it the newest of the card.
        s.CardFrames = {MakeFrame("b.jpg", 84.6, 101), MakeFrame("a.jpg", 85.4, 102)};
    }
    void TearDown() override {
        if (vm) {
            // A worker still held at a latch would make waitForDone below block for good, so these
            // are opened first. Gates the test did not set are null.
            for (auto* g :
                 {s.OpenGate.get(), s.ProcessGate.get(), s.OutputGate.get(), s.RenderGate.get(), s.ListGate.get()})
                if (g) g->Open();
            for (auto& g : s.OpenGates)
                g->Open();
            vm.reset();  // results posted to it from now on are dropped
            // Workers may still be using the services, the log and the folder, so they have to end
            // before these go.
            QThreadPool::globalInstance()->waitForDone();
        }
        Log::Close();
        std::filesystem::remove_all(dir_);
    }
    std::string LogText() {
        std::ifstream in(dir_ / "log.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    MainViewModel& Make(WorkflowOptions o = {}) {
        // A second call constructs the new view-model before the old one is destroyed, and
        // references from the earlier call dangle afterwards.
        vm = std::make_unique<MainViewModel>(s, o);
        return *vm;
    }
    // Opens the card and waits until every frame is ranked.
    void OpenCard() {
        // The spy is attached before the folder is opened, so a signal that comes early is not
        // missed.
        QSignalSpy scored(vm.get(), &MainViewModel::AllScored);
        vm->OpenFolder(QStringLiteral("/media/x/DCIM/"));
        // ASSERT leaves only this helper: after a failure here the calling test still runs on.
        ASSERT_TRUE(Eventually([&] { return scored.count() == 1; }));
    }
    // Through Compare and Package until the job is processed.
    void ToProcessed() {
        OpenCard();
        // One Next is enough because the default Grouping has no persons and the card opens in
        // Compare. With several persons it would open in Groups.
        vm->Next();
        ASSERT_EQ(vm->CurrentStep(), Step::Package);
        // Both conditions are needed: Job is null until the worker hands it over, and it can then
        // be set while processing still runs.
        ASSERT_TRUE(Eventually([&] { return vm->Job() && !vm->Processing(); }));
    }

    std::filesystem::path dir_;
    // Declared before vm and so destroyed after it, since the view-model works on this object by
    // reference.
    FakeServices s;
    std::unique_ptr<MainViewModel> vm;
};

}  // namespace velmaro::app::vm::test
