/*
 * Drives the window from a card or folder of frames through choosing a frame and a package to
 * review, print and output. A source is listed on a worker, its import session updates the cards,
 * and once all frames are scored they are grouped by person or ranked. Choosing a package opens
 * and processes a job on a pool thread, and the verdict leads to review or straight to print. Slow
 * work comes back to the UI thread, where generation counters, the import pointer or a comparison
 * with job_ drop results that belong to an earlier state. Any new asynchronous step needs such a
 * check, because job_ and import_ can change while it runs.
 */
#include "app/viewmodels/MainViewModel.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/common/Fmt.h"
#include "app/common/Log.h"
#include "app/services/SystemTexts.h"
#include "app/viewmodels/QtText.h"
#include "app/viewmodels/ReviewPanel.h"
#include "archive/JobState.h"

namespace velmaro::app::vm {
namespace {

std::string S(const QString& s) {
    return s.toStdString();
}
// Rounds to whole milliseconds, halves away from zero: 120.5 becomes "121". Keep NaN out, as
// llround has no meaningful result for it; FrameTimes tests for it first.
std::string Ms(double ms) {
    return std::to_string(static_cast<long long>(std::llround(ms)));
}

// Cancels the job in the archive; a refusal there (the folder locked, the
// index unwritable) leaves the job to the resume banner and is logged.
void CancelInArchive(IWorkflowServices& services, const JobPtr& job, const std::string& reason) {
    // The exception is caught here so that the caller can go on: StartWorker still has to post the
    // end of its run after a cancel that failed.
    try {
        services.Cancel(job, reason);
    } catch (const std::exception& e) {
        Log::Write("iş iptal edilemedi " + job->No + ": " + e.what());
    }
}

// One entry per frame in the order the frames reached the screen:
// "a.jpg:göster 120/puan 840 (JPEG)".
std::string FrameTimes(std::vector<FramePtr> frames) {
    // Sorts a copy, so the caller's order stays. A frame not yet shown has NaN as its time, and
    // comparing NaN with < would break the strict ordering that std::stable_sort requires; such
    // frames are therefore put last explicitly. Times of 300, NaN and 120 come out as 120, 300,
    // NaN.
    std::stable_sort(frames.begin(), frames.end(), [](const FramePtr& a, const FramePtr& b) {
        if (std::isnan(a->ShownMs) || std::isnan(b->ShownMs)) return !std::isnan(a->ShownMs) && std::isnan(b->ShownMs);
        return a->ShownMs < b->ShownMs;
    });
    auto time = [](double ms) { return std::isnan(ms) ? std::string("—") : Ms(ms); };
    std::string out;
    for (const FramePtr& f : frames) {
        if (!out.empty()) out += ' ';
        out += f->Name + ":göster " + time(f->ShownMs) + "/puan " + time(f->ScoredMs) + " (" + f->Note + ")";
    }
    return out;
}

}  // namespace

// The worker of one open job. The worker and the UI thread agree through the
// lock who cancels the job in the archive: while the worker still runs it does
// so itself after its last write, so the job folder is never removed under it.
struct MainViewModel::JobRun {
    // CancelJob and the destructor request the stop; the worker polls it through a token and hands
    // the same token to Process.
    std::stop_source Stop;
    // Guards the fields below, which the worker and the UI thread both read and write. CancelJob
    // also requests the stop while holding it, so the worker's last look at the stop and its
    // setting of Ended cannot fall on either side of a cancel.
    std::mutex Lock;
    // Set by the worker after its last write to the job, or after a failed opening. From then on
    // cancelling is up to the UI thread.
    bool Ended = false;
    // Goes to the archive with the cancel. CancelJob puts its caller's reason here when the UI
    // thread had already taken the job over.
    std::string Reason = "açılırken vazgeçildi";
    bool Adopted = false;      // the UI thread took the opened job as the open job
    bool CancelTaken = false;  // someone has cancelled the job in the archive
    JobPtr Job;                // set once opened
};

MainViewModel::MainViewModel(IWorkflowServices& services, WorkflowOptions options, QObject* parent)
    : Observable(parent), services_(services), options_(std::move(options)) {
    const char* titles[] = {"Kare seç", "Paket", "İşle", "Bas", "Arşiv"};
    // Five entries stand for six values of vm::Step; the mapping is in OnStepChanged.
    for (int i = 0; i < 5; ++i)
        steps_.append(new StepVM(i + 1, QString::fromUtf8(titles[i]),
                                 i == 0 ? QStringLiteral("cur") : QStringLiteral("todo"), this));
    // The order of creation matters: GroupsVM takes a reference to CompareVM, and StatusVM one to
    // PrintVM, so compare_ and print_ have to exist first.
    compare_ = new CompareVM(this);
    groups_ = new GroupsVM(*compare_, this);
    connect(groups_, &GroupsVM::MultiPersonChanged, this, &MainViewModel::ShowPersonStripChanged);
    // Tells the running import which file the operator has picked. There is no import between two
    // sources, hence the check.
    connect(compare_, &CompareVM::Picked, this, [this](FrameVM* frame) {
        if (import_) import_->Prioritize(frame->Data()->Path);
    });
    review_ = new ReviewVM(this);
    print_ = new PrintVM(this);
    status_ = new StatusVM(*print_, this);
    source_ = new SourceVM(this);
    connect(source_, &SourceVM::ShowOldChanged, this, &MainViewModel::ReopenForShowOld);
    update_ = new UpdateBannerVM(
        services_, [this] { return WorkInProgress(); }, this);
    connect(update_, &UpdateBannerVM::Notice, this, &MainViewModel::ShowNotice);
    // ReviewVM does not raise this signal while Sync copies values in, so loading a job or undoing
    // an edit does not come back here as a new edit.
    connect(review_, &ReviewVM::EditsChanged, this, [this] { Ui::Guard([this] { OnSliderEdit(); }); });
    connect(print_, &PrintVM::BusyChanged, this, &MainViewModel::WorkInProgressChanged);
    package_ = new PackageVM(
        services_, [this] { return job_ && job_->HasOutputs(); }, this);
    // Without an open job the number stays on the card, and ChoosePackage takes it from there.
    connect(package_, &PackageVM::ChosenCopiesChanged, this, [this](int copies) {
        if (job_) job_->Copies = copies;
    });
    package_->FillPackages();
}

MainViewModel::~MainViewModel() {
    // Requests the stop but does not wait, so the worker may outlive this object. It reaches the
    // view model through a QPointer only, whereas the services are captured by reference and must
    // outlive the workers.
    if (jobRun_) jobRun_->Stop.request_stop();
    if (import_) import_->Dispose();
}

double MainViewModel::ClockMs() const {
    return clock_.ElapsedMs();
}

// ---- steps ----------------------------------------------------------------

void MainViewModel::SetStep(vm::Step s) {
    // For the step already shown nothing is raised. Code that refills a panel must therefore do so
    // itself and not count on a step change.
    if (s == step_) return;
    // Raised while step_ still has its old value, so a listener can read the state being left.
    emit propertyChanging(QByteArrayLiteral("Step"));
    step_ = s;
    emit IsWaitChanged();
    emit IsGroupsChanged();
    emit IsCompareChanged();
    emit IsPackageChanged();
    emit IsReviewChanged();
    emit IsPrintChanged();
    emit ShowPersonStripChanged();
    // The step strip and the title are updated before StepChanged, so whoever reacts to that
    // signal finds them in line with the new step.
    OnStepChanged();
    emit StepChanged();
    emit WorkInProgressChanged();
}

void MainViewModel::OnStepChanged() {
    static const int position[] = {1, 1, 1, 2, 3, 4};
    const int pos = position[static_cast<int>(step_)];
    for (QObject* o : steps_) {
        auto* item = static_cast<StepVM*>(o);
        item->setState(item->N() < pos    ? QStringLiteral("done")
                       : item->N() == pos ? QStringLiteral("cur")
                                          : QStringLiteral("todo"));
    }
    // The open job's number takes precedence over the family number, which shows while the next
    // person's job is not yet open.
    if (job_)
        setWindowTitle(QStringLiteral("Velmaro — İş ") + Q(job_->No));
    else if (familyNo_)
        setWindowTitle(QStringLiteral("Velmaro — Aile işi ") + Q(*familyNo_));
    else
        setWindowTitle(QStringLiteral("Velmaro"));
}

void MainViewModel::ToggleCustomerView() {
    emit propertyChanging(QByteArrayLiteral("CustomerView"));
    customerView_ = !customerView_;
    emit ShowChromeChanged();
    compare_->SetCustomerView(customerView_);
    emit CustomerViewChanged();
}

// True during processing or output, on the four steps from Groups to Review, and with unsaved
// edits on any step. Each place that changes one of these inputs has to raise
// WorkInProgressChanged, since the result is not stored.
bool MainViewModel::WorkInProgress() const {
    if (Processing() || print_->Busy()) return true;
    if (step_ == vm::Step::Groups || step_ == vm::Step::Compare || step_ == vm::Step::Package ||
        step_ == vm::Step::Review)
        return true;
    return job_ && job_->Dirty;
}

// ---- start-up -------------------------------------------------------------

void MainViewModel::InitAsync() {
    QPointer<MainViewModel> self(this);
    // Opening the archive is not superseded by a later request, so the test for a stale result
    // simply says true.
    Ui::OffUi<std::optional<StartupInfo>>(
        this, [&services = services_] { return services.OpenArchive(); }, [] { return true; },
        [this](std::optional<StartupInfo> report) {
            // Raises Started on each way out of this handler, the early returns included. The
            // failure handler below raises it itself, so start-up ends with the signal either way.
            const ScopeExit started([this] { emit Started(); });
            // The services can hold an error although OpenArchive returned normally, so it is
            // asked for before the report is used.
            if (auto error = services_.ArchiveError()) {
                setErrorText(Q(SystemTexts::InTurkish(*error)));
                setArchiveText(QStringLiteral("Arşiv: HATA"));
                return;
            }
            if (!report || !services_.ArchiveOpen()) return;
            setArchiveText(Q(services_.ArchiveLine()));
            if (!report->PendingNos.empty()) {
                // The last pending number is the one offered: with 3, 7 and 9 pending the banner
                // is about 9. Resuming or discarding it does not touch the others.
                resumeNo_ = report->PendingNos.back();
                setBannerIsResume(true);
                setBannerText(Q(report->NewestBanner));
            }
            if (report->TempsCleaned > 0)
                Log::Write("açılış: " + std::to_string(report->TempsCleaned) + " yarım dosya temizlendi");
        },
        [this](std::string message) {
            setErrorText(Q(SystemTexts::InTurkish(message)));
            emit Started();
        });
}

void MainViewModel::ShowNotice(const QString& text) {
    // The kind of banner is set before its text, so a view that reacts to the text does not offer
    // to resume a job for a plain notice.
    setBannerIsResume(false);
    setBannerText(text);
}

// ---- resume banner --------------------------------------------------------

void MainViewModel::ResumeJob() {
    setBannerText(QString());
    // One job at a time: with a job open or a worker running nothing is resumed, and resumeNo_
    // keeps its value.
    if (!resumeNo_ || job_ || jobRun_) return;
    const std::string no = *resumeNo_;
    // CancelJob advances the same counter. If the operator opens another source while the archive
    // is being read, the resumed job arrives with an old number and is dropped.
    const uint64_t g = jobGeneration_.Next();
    openingJob_ = true;
    Ui::OffUi<JobPtr>(
        this, [&services = services_, no] { return services.Resume(no); },
        [this, g] { return jobGeneration_.IsCurrent(g); },
        [this](JobPtr job) {
            openingJob_ = false;
            resumeNo_.reset();
            job_ = job;
            // Keeps FinishOutput from moving the card boundary for a job that was not made from
            // the current import.
            job->FromImport = false;
            package_->SetSelectedPackage(package_->CardOf(job->Package.Id));
            if (job->Facts.State == archive::JobState::Processed && job->HasOutputs()) {
                GoPrint();
            } else {
                SetStep(vm::Step::Package);
                // A job without finished outputs is processed again. It exists already, so the run
                // counts as adopted from the start and gets no opener; a later cancel then records
                // the caller's reason.
                auto run = std::make_shared<JobRun>();
                run->Adopted = true;
                StartWorker(run, nullptr, job);
            }
        },
        [this](std::string message) {
            openingJob_ = false;
            setErrorText(QStringLiteral("Devam edilemedi: ") + Q(SystemTexts::InTurkish(message)));
        });
}

void MainViewModel::DiscardResume() {
    setBannerText(QString());
    if (!resumeNo_) return;
    const std::string no = *resumeNo_;
    // Cleared before the worker starts, so a second call finds nothing to do. The worker uses its
    // own copy of the number and does not touch this object.
    resumeNo_.reset();
    Ui::RunOnPool([&services = services_, no] {
        try {
            services.Discard(no);
        } catch (const std::exception& e) {
            Log::Write("yarım iş silinemedi " + no + ": " + e.what());
        }
    });
}

// ---- navigation -----------------------------------------------------------

void MainViewModel::Next() {
    switch (step_) {
        case vm::Step::Wait: return;
        case vm::Step::Groups: {
            const QList<PersonVM*>& persons = groups_->Persons();
            if (persons.isEmpty()) return;
            // One number is reserved per source and kept when the operator goes back to the groups
            // and on again; ClearSource drops it. With the archive closed there is no number.
            if (!familyNo_ && services_.ArchiveOpen()) familyNo_ = services_.ReserveNumber();
            // With one group left there is no family: the multi-person mode is switched off and
            // the frames go to the compare step as for a card with one person.
            if (persons.size() == 1) {
                groups_->SetMultiPerson(false);
                QList<FrameVM*> list = persons.front()->Frames();
                compare_->RankFrames(list);
                compare_->SetFrames(list);
                SetStep(vm::Step::Compare);
                return;
            }
            groups_->NumberSubJobs(Q(familyNo_.value_or("")));
            if (PersonVM* first = groups_->FirstUndone()) StartPerson(first);
            return;
        }
        case vm::Step::Compare: {
            const FrameVM* selected = compare_->Selected();
            if (!selected || !selected->HasFace()) return;
            // Starts the clock from choice to ready preview. OnProcessed logs the time so far, and
            // RenderPrintPreview logs the total and sets this back to NaN.
            chosenAtMs_ = ClockMs();
            Log::Write("SEÇİM " + selected->Data()->Name + " (" + S(selected->ScoreText()) + ")");
            // A job made from another frame is cancelled before a new one is opened below. With
            // the same frame the job stays, so going back and forth does not process it twice.
            if (job_ && job_->SourcePath != selected->Data()->Path) CancelJob(QStringLiteral("başka kare seçildi"));
            // Must come before ChoosePackage, which refuses a card that is not enabled.
            package_->UpdatePackageEnablement(selected->GateLevel() == QStringLiteral("red"));
            SetStep(vm::Step::Package);
            if (package_->SelectedPackage() && !job_ && !Processing()) ChoosePackage(package_->SelectedPackage());
            return;
        }
        case vm::Step::Package:
            if (!package_->SelectedPackage()) return;
            // When this starts a worker, StartWorker sets Processing before it returns, and the
            // next test relies on that to choose between waiting and going on.
            if (!job_ && !Processing()) ChoosePackage(package_->SelectedPackage());
            if (Processing()) {
                // The wish to go on is remembered, and OnProcessed carries it out. A failed
                // processing or a cancel withdraws it.
                advanceWhenProcessed_ = true;
                setProcessingText(QStringLiteral("İşleniyor… bitince kendiliğinden ilerler."));
            } else {
                AfterProcessing();
            }
            return;
        case vm::Step::Review: {
            if (!job_ || !job_->Facts.PrintAllowed || savingEdits_) return;
            const JobPtr job = job_;
            // An edit still waiting for its render is an unsaved edit too: wait for
            // it, then save what the print will show.
            AfterRenderSettled([this, job] {
                // The render and the save both take time in which a cancel or a new card can
                // replace job_, so the job is compared again after each of them.
                if (job_ != job) return;
                if (job->Dirty)
                    SaveEditsThen([this, job] {
                        if (job_ == job) GoPrint();
                    });
                else
                    GoPrint();
            });
            return;
        }
        case vm::Step::Print: OutputAsync(print_->HasPrinter() ? OutputKind::Print : OutputKind::Pdf); return;
    }
}

void MainViewModel::Back() {
    // In the customer view Back just leaves that view; the step stays as it is.
    if (customerView_) {
        ToggleCustomerView();
        return;
    }
    switch (step_) {
        case vm::Step::Compare: {
            // Once a person of the family is output the groups are fixed: editing
            // them again would hand out a used sub-job number.
            if (groups_->MultiPerson() && !groups_->AnyDone()) SetStep(vm::Step::Groups);
            return;
        }
        case vm::Step::Package: SetStep(vm::Step::Compare); return;
        case vm::Step::Review: SetStep(vm::Step::Package); return;
        case vm::Step::Print:
            if (print_->Busy()) return;
            if (job_ && job_->Facts.Worst != "pass")
                GoReview();  // refilled for this job, not the panel of an earlier one
            else
                SetStep(vm::Step::Package);
            return;
        default: return;
    }
}

void MainViewModel::NewJob() {
    CancelJob(QStringLiteral("yeni iş"));
    ClearSource();
    setBannerText(QString());
    source_->ShowWaiting();
    SetStep(vm::Step::Wait);
    // Set by OnCardInserted and not by OpenFolder, so a folder opened by hand is not opened again
    // here. If the card has been pulled, its directory is gone and the window stays on Wait.
    if (!currentSourceDir_.isEmpty() && QDir(currentSourceDir_).exists())
        StartOpening(currentSourceDir_, currentSourceLabel_, true);
}

void MainViewModel::CancelJob(const QString& reason) {
    // There are three cases. A worker still running is told to stop and cancels the job itself. A
    // worker that ended before the UI thread took its job over leaves the cancel to this method.
    // With no such worker, the open job is cancelled below unless its state is already a done one.
    if (auto run = jobRun_) {
        // run is a copy of the shared pointer, so the mutex stays alive when jobRun_ is reset
        // below with the lock still held.
        std::lock_guard lock(run->Lock);
        if (run->Ended && !run->Adopted && run->Job && !run->CancelTaken) {
            // Opened and finished, but its hand-over is still queued: no one
            // else will cancel it, so it does not stay behind as a draft.
            run->CancelTaken = true;
            Ui::RunOnPool(
                [&services = services_, job = run->Job] { CancelInArchive(services, job, "açılırken vazgeçildi"); });
        }
        if (!run->Ended) {
            // The worker still holds the job: it cancels it after its last write.
            run->Reason = run->Adopted ? S(reason) : "açılırken vazgeçildi";
            // Requested under the lock in which the worker sets Ended. The worker therefore either
            // sees this stop and cancels, or had already set Ended and this branch was not taken.
            run->Stop.request_stop();
            jobRun_.reset();
            job_.reset();
            // With job_ empty and the counter advanced, results of the old job that are still on
            // their way no longer match and are dropped.
            jobGeneration_.Next();
            setProcessing(false);
            advanceWhenProcessed_ = false;
            openingJob_ = false;
            emit WorkInProgressChanged();
            return;
        }
    }
    jobRun_.reset();
    // A job in a done state is let go but not cancelled, so its archive entry stays as it is.
    if (job_ && !archive::JobState::IsDone(job_->Facts.State)) {
        Ui::RunOnPool([&services = services_, job = job_, r = S(reason)] { CancelInArchive(services, job, r); });
    }
    job_.reset();
    jobGeneration_.Next();
    setProcessing(false);
    advanceWhenProcessed_ = false;
    emit WorkInProgressChanged();
}

// ---- sources --------------------------------------------------------------

void MainViewModel::ClearSource() {
    // Resetting the pointer does not end the session by itself, because a grouping or processing
    // worker may hold a shared pointer to it. So it is disposed of first.
    if (import_) import_->Dispose();
    import_.reset();
    compare_->Clear();
    groups_->Clear();
    familyNo_.reset();
}

bool MainViewModel::HoldsWork() const {
    // Decides whether a new source has to ask first. A job that was opened but has no outputs, no
    // edits and no processing under way does not count.
    return job_ && (job_->HasOutputs() || job_->Dirty || Processing());
}

bool MainViewModel::ProtectOpenJob(const QString& label) {
    // Returns true when the new source has to wait. With nothing open, or with a job that holds no
    // work before the Package step, it returns false, and StartOpening then cancels what is there.
    // Otherwise ConfirmDiscardJob decides; where no such callback is set, the open job is kept and
    // the banner explains it.
    if (!job_ && !jobRun_) return false;
    if (!HoldsWork() && step_ < vm::Step::Package) return false;
    const QString no = job_ ? Q(job_->No) : QString();
    if (ConfirmDiscardJob && Ui::Guard([] {}) && ConfirmDiscardJob(no)) return false;
    setBannerIsResume(false);
    setBannerText(label + QStringLiteral(" takıldı. Açık iş bitince kareleri açmak için Yeni iş deyin."));
    return true;
}

void MainViewModel::OnCardInserted(const QString& key, const QString& label, const QString& scanDir) {
    // Remembered before the open job is protected, so that NewJob can open a card that was turned
    // away now, as the banner says.
    currentSourceKey_ = key;
    currentSourceLabel_ = label;
    currentSourceDir_ = scanDir;
    if (ProtectOpenJob(label)) return;
    StartOpening(scanDir, label, true);
}

void MainViewModel::OnCardRemoved(const QString& key) {
    // Another card's removal is ignored, and so is this one's once a job is open or the window has
    // moved beyond choosing a frame.
    if (key == currentSourceKey_ && (step_ == vm::Step::Groups || step_ == vm::Step::Compare) && !job_)
        source_->ShowCardRemoved();
}

void MainViewModel::OpenFolder(const QString& folder) {
    // Separators at the end are cut first, or the last section would be empty: "D:/foto/" becomes
    // "D:/foto" and gives the label "Klasör (foto)". The folder itself is opened under the name it
    // came with.
    QString trimmed = folder;
    while (trimmed.endsWith('/') || trimmed.endsWith('\\'))
        trimmed.chop(1);
    const QString label = QStringLiteral("Klasör (") +
                          trimmed.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1) + QStringLiteral(")");
    if (ProtectOpenJob(label)) return;
    StartOpening(folder, label, true);
}

void MainViewModel::ReopenForShowOld() {
    // The reopening is posted, so it never runs inside the setter a binding called.
    if (lastFolder_ && step_ <= vm::Step::Compare)
        Ui::Post(this, [this] {
            // Tested again because the post runs later, when the operator may already have gone on
            // to a package.
            if (!lastFolder_ || step_ > vm::Step::Compare) return;
            if (ProtectOpenJob(lastLabel_.value_or(QString()))) return;
            StartOpening(*lastFolder_, lastLabel_.value_or(QString()), !source_->ShowOld());
        });
}

void MainViewModel::StartOpening(const QString& folder, const QString& label, bool onlyNew) {
    // A ticket for this opening. A second card inserted during the listing takes the next number,
    // and the first card's results are then dropped at both waits, after the listing and after
    // ProcessorReady.
    const uint64_t opening = opening_.Next();
    cardStartMs_ = ClockMs();
    Log::Write("KART " + S(label) + ": " + S(folder));
    CancelJob(QStringLiteral("yeni kart"));
    ClearSource();
    setBannerText(QString());
    source_->ShowOpening(label);
    struct Listing {
        std::vector<CardFrameInfo> All;
        std::optional<Boundary> Bound;
    };
    Ui::OffUi<Listing>(
        this,
        [&services = services_, f = S(folder)] {
            Listing l;
            l.All = services.ListFrames(f);
            // Read in the same worker step as the listing. With the archive closed the boundary
            // stays empty, and IsNew is asked without one.
            if (services.ArchiveOpen()) l.Bound = services.GetBoundary();
            return l;
        },
        [this, opening] { return opening_.IsCurrent(opening); },
        [=, this](Listing l) { OnListed(opening, folder, label, onlyNew, std::move(l.All), std::move(l.Bound)); },
        [this](std::string message) {
            setErrorText(QStringLiteral("Kart okunamadı: ") + Q(SystemTexts::InTurkish(message)));
        });
}

void MainViewModel::OnListed(uint64_t opening, const QString& folder, const QString& label, bool onlyNew,
                             std::vector<CardFrameInfo> all, std::optional<Boundary> boundary) {
    std::vector<CardFrameInfo> fresh;
    for (const auto& f : all)
        if (IsNew(f, boundary)) fresh.push_back(f);
    // With 50 files of which 12 are new, old is 38. The 12 are shown, or all 50 when either the
    // switch for old frames or the caller asks for them.
    const size_t old = all.size() - fresh.size();
    source_->ShowListing(old, boundary);
    const bool showAll = source_->ShowOld() || !onlyNew;
    // Refers to one of two local vectors. The handler below captures the vector by value, because
    // it runs after this method has returned.
    const std::vector<CardFrameInfo>& shown = showAll ? all : fresh;
    // Remembered even if nothing is shown, so that switching on the old frames can reopen a folder
    // that had no new ones.
    lastFolder_ = folder;
    lastLabel_ = label;
    if (shown.empty()) {
        SetStep(vm::Step::Wait);
        source_->ShowNothingToShow(all.empty(), old);
        emit SourceEmpty();
        return;
    }
    source_->ShowFrames(shown, showAll);
    Log::Write("kart listesi " + std::to_string(shown.size()) + " kare (" + std::to_string(showAll ? 0 : old) +
               " eski gizli) " + Ms(ClockMs() - cardStartMs_) + " ms");
    status_->setProgressText(QStringLiteral("Kareler açılıyor…"));
    Ui::OffUi<bool>(
        this, [&services = services_] { return services.ProcessorReady(); },
        [this, opening] { return opening_.IsCurrent(opening); },
        [this, shown](bool) {
            import_ = services_.CreateImport(shown);
            // The callbacks carry this raw pointer to tell which session they belong to.
            // OnFrameChanged and OnAllScored compare it with import_ before they use it.
            IImportSession* session = import_.get();
            QList<FrameVM*> list;
            for (const FramePtr& f : session->Frames())
                list.append(compare_->NewCard(f));
            compare_->SetFrames(list);
            compare_->SharedZoom()->Set(true, 0, 0, 0);
            compare_->ForgetSelection();
            SetStep(vm::Step::Compare);
            compare_->UpdateCompareTexts();
            QPointer<MainViewModel> self(this);
            // Started last, since the events look up cards that must already be in the list. Both
            // callbacks post to the UI thread and hold the view model through a QPointer, so an
            // event may arrive after it is gone.
            session->Start(
                [self, session](FramePtr frame, FrameEvent ev) {
                    Ui::PostTo(self, [self, session, frame, ev] { self->OnFrameChanged(session, frame, ev); });
                },
                [self, session] { Ui::PostTo(self, [self, session] { self->OnAllScored(session); }); });
        },
        [this](std::string message) {
            Log::Write("kart açılamadı: " + message);
            emit SourceEmpty();
        });
}

void MainViewModel::OnFrameChanged(IImportSession* session, FramePtr frame, FrameEvent ev) {
    if (!import_ || session != import_.get()) return;  // an earlier source's import
    // Finds the card by its path and says whether the list had it. The same card object can stand
    // in the compare list and in a person's group, so the search stops at the first hit.
    auto update = [&](const QList<FrameVM*>& list) {
        for (FrameVM* f : list)
            if (f->Data()->Path == frame->Path) {
                f->Update(frame);
                return true;
            }
        return false;
    };
    if (!update(compare_->Frames()))
        for (PersonVM* p : groups_->Persons())
            if (update(p->Frames())) break;
    const auto all = session->Frames();
    int shown = 0, scored = 0;
    for (const auto& f : all) {
        shown += f->Display.isNull() ? 0 : 1;
        // A frame that failed counts as scored, or the count would not reach the total: with 10
        // frames and 1 unreadable one it still ends at 10/10.
        scored += (!std::isnan(f->ScoredMs) || f->Error) ? 1 : 0;
    }
    const int total = static_cast<int>(all.size());
    // QString::arg fills the lowest marker left, at each place it occurs, so the total lands in
    // both %2. With 3 of 12 shown and 1 scored it reads 3/12 and 1/12.
    status_->setProgressText(
        QStringLiteral("Ön işleme: %1/%2 gösterildi · %3/%2 puanlandı").arg(shown).arg(total).arg(scored));
    if (ev == FrameEvent::Shown && shown == 1)
        Log::Write("ilk kare ekranda " + Ms(session->ElapsedMs()) + " ms (kart→ " + Ms(ClockMs() - cardStartMs_) +
                   " ms)");
    compare_->UpdateCompareTexts();
}

// ---- person groups --------------------------------------------------------

void MainViewModel::OnAllScored(IImportSession* session) {
    if (!import_ || session != import_.get()) return;
    const double t = session->ElapsedMs();
    const auto all = session->Frames();
    const auto faces = std::count_if(all.begin(), all.end(),
                                     [](const FramePtr& f) { return f->Face == FrameSnapshot::Analysis::Face; });
    status_->setProgressText(
        QStringLiteral("Ön işleme arka planda: %1/%2 yüz bulundu · puanlar ").arg(faces).arg(all.size()) +
        Q(Fmt::Sec(t)));
    Log::Write("TÜM KARELER PUANLI: " + Ms(t) + " ms (kart→ " + Ms(ClockMs() - cardStartMs_) + " ms); " +
               FrameTimes(all));
    // Grouping a large card takes seconds: it runs on a worker, and its result
    // lands only while the same import is still the window's.
    const std::shared_ptr<IImportSession> keep = import_;
    const size_t count = all.size();
    // keep holds the session alive for the worker even if ClearSource drops import_ meanwhile; the
    // pointer comparison then discards the result.
    Ui::OffUi<GroupingInfo>(
        this, [keep] { return keep->Group(); }, [this, keep] { return import_ == keep; },
        [this, count](GroupingInfo grouping) { ApplyGrouping(std::move(grouping), count); },
        [this, count](std::string message) {
            Log::Write("gruplama hatası: " + message);
            // A failed grouping goes on with an empty result, which takes the same path as a
            // single person: the frames are ranked and stay in the compare step.
            ApplyGrouping({}, count);
        });
}

void MainViewModel::ApplyGrouping(GroupingInfo grouping, size_t frameCount) {
    // Done before the count is looked at: one group with frames and one without is a single
    // person, not a family.
    std::erase_if(grouping.Groups, [](const FrameGroupInfo& g) { return g.Frames.empty(); });
    if (grouping.Groups.size() > 1 && (job_ || jobRun_)) {
        // A job is already under way for a frame of this card: it is not
        // pulled away into the groups; the operator finishes it first.
        setBannerIsResume(false);
        setBannerText(QStringLiteral("Bu kartta %1 kişi var; açık iş bitince Yeni iş ile gruplara geçin.")
                          .arg(grouping.Groups.size()));
        // Cut to one group so that the branch for a single person runs. The banner text above
        // needs the real count and so has to come first.
        grouping.Groups.resize(1);
    }
    if (grouping.Groups.size() > 1) {
        groups_->ShowGroups(grouping, frameCount);
        SetStep(vm::Step::Groups);
        Log::Write("gruplama: " + std::to_string(groups_->Persons().size()) + " kişi, " +
                   std::to_string(groups_->NotPerson()->Frames().size()) + " yüzsüz; kart→gruplar " +
                   Ms(ClockMs() - cardStartMs_) + " ms");
    } else {
        // Works on a copy of the list, which is ranked and then handed back. The step is left
        // alone, so an open job keeps its place.
        QList<FrameVM*> list = compare_->Frames();
        compare_->RankFrames(list);
        compare_->SetFrames(list);
        Log::Write("KARŞILAŞTIRMA HAZIR (sıralı, en iyisi seçili): kart→ " + Ms(ClockMs() - cardStartMs_) + " ms");
    }
    compare_->UpdateCompareTexts();
    emit AllScored();
}

void MainViewModel::StartPerson(PersonVM* group) {
    // The current person has to be set before a package can be chosen, because ChoosePackage takes
    // the sub-job's index from it. FinishOutput later marks the same person as done.
    groups_->SetCurrentPerson(group);
    QList<FrameVM*> list = group->Frames();
    compare_->RankFrames(list);
    compare_->SetFrames(list);
    compare_->SharedZoom()->Set(true, 0, 0, 0);
    SetStep(vm::Step::Compare);
}

void MainViewModel::NextPerson() {
    if (!groups_->CurrentPerson()) return;
    // Looked up before anything is cancelled, so that with nobody left the open job stays
    // untouched.
    PersonVM* next = groups_->NextUndone();
    if (!next) return;
    CancelJob(QStringLiteral("sonraki kişiye geçildi"));
    StartPerson(next);
}

// ---- packages and processing ---------------------------------------------

void MainViewModel::ReloadPackages() {
    const PackageCardVM* selected = package_->SelectedPackage();
    // The Id is copied because the selected card need not survive the refill. Afterwards the
    // selection is found again by it, or stays empty if the package is gone.
    const std::optional<std::string> chosen = selected ? std::optional(selected->Package().Id) : std::nullopt;
    package_->SetSelectedPackage(nullptr);
    package_->FillPackages();
    if (chosen) package_->SetSelectedPackage(package_->CardOf(*chosen));
    // The processing worker reads the job's package; while it runs the job
    // keeps the form it is being processed for.
    if (job_ && !Processing())
        if (const PackageCardVM* card = package_->CardOf(job_->Package.Id)) job_->Package = card->Package();
    package_->UpdatePackagePreview();
    // The sheet on the print panel depends on the package, so the panel and its preview are made
    // anew.
    if (step_ == vm::Step::Print) GoPrint();
}

void MainViewModel::ChoosePackage(PackageCardVM* card) {
    if (!card || !card->IsEnabled()) return;
    package_->SetSelectedPackage(card);
    package_->UpdatePackagePreview();
    // With neither a frame nor a job the card is merely selected. Next starts the processing
    // later, when a frame has been chosen.
    if (!compare_->Selected() && !job_) return;
    // An open job keeps its own source file; a resumed job may have no selected card at all.
    const std::string source = job_ ? job_->SourcePath : compare_->Selected()->Data()->Path;
    const PackageDef& p = card->Package();
    // Choosing the same package again changes the number of copies and leaves the processing
    // alone.
    if (job_ && job_->Package.Id == p.Id) {
        job_->Copies = card->Copies();
        return;
    }
    if (job_ && !Processing()) {
        // A finished job can serve another package if each item's Spec is among its OutputSpecs.
        // With outputs A and B, a package that needs just A takes the job over at once, while one
        // that needs C is processed anew. A package without items counts as covered.
        bool covered = true;
        for (const auto& item : p.Items)
            covered = covered && std::find(job_->Facts.OutputSpecs.begin(), job_->Facts.OutputSpecs.end(), item.Spec) !=
                                     job_->Facts.OutputSpecs.end();
        if (covered) {
            job_->Package = p;
            job_->Copies = card->Copies();
            package_->UpdatePackagePreview();
            return;
        }
    }
    CancelJob(QStringLiteral("paket değişti"));
    std::optional<std::string> family;
    std::optional<int> person;
    // The family number and the person's index are passed on in multi-person mode only; otherwise
    // the job is opened without them.
    if (groups_->MultiPerson()) {
        family = familyNo_;
        person = groups_->PersonIndex(groups_->CurrentPerson());
    }
    OpenAndProcess(p, card->Copies(), source, family, person);
}

// Selects a package without opening a job, unlike ChoosePackage, and reports false for an unknown
// id, leaving the selection as it was.
bool MainViewModel::PreferPackage(const std::string& id) {
    PackageCardVM* card = package_->CardOf(id);
    if (!card) return false;
    package_->SetSelectedPackage(card);
    package_->UpdatePackagePreview();
    return true;
}

void MainViewModel::ChoosePackageKey(int digit) {
    if (PackageCardVM* card = package_->CardOfKey(digit)) ChoosePackage(card);
}

void MainViewModel::OpenAndProcess(const PackageDef& p, int copies, const std::string& source,
                                   std::optional<std::string> familyNo, std::optional<int> person) {
    // Captures its arguments by value, because the start may wait in pendingOpen_ and run from
    // OnRunEnded after this call has returned. A newer request overwrites one that is still
    // waiting.
    auto start = [this, p, copies, source, familyNo, person] {
        auto run = std::make_shared<JobRun>();
        StartWorker(
            run,
            [&services = services_, p, copies, source, familyNo, person] {
                return services.Open(p, copies, source, familyNo, person);
            },
            nullptr);
    };
    // A family sub-job number is opened by one worker at a time: a superseded
    // opening of the same number must have cancelled its folder first.
    if (familyNo && openingJob_) {
        pendingOpen_ = start;
        setProcessing(true);
        return;
    }
    start();
}

// Either open is set and existing is null, for a new job, or the reverse, for a resumed one. The
// worker opens the job, posts its hand-over, processes it, marks the run as ended, cancels it if a
// stop was requested and posts the facts. The run object is the identity by which the posted steps
// see whether they are still wanted.
void MainViewModel::StartWorker(std::shared_ptr<JobRun> run, std::function<JobPtr()> open, JobPtr existing) {
    jobRun_ = run;
    openingJob_ = static_cast<bool>(open);
    setProcessing(true);
    setProcessingLevel(QStringLiteral("grey"));
    setProcessingText(QStringLiteral("Zemin, beyaz dengesi, rötuş… arka planda"));
    emit WorkInProgressChanged();
    // A resumed job does not belong to the current frames and gets no session. For a new one the
    // shared pointer keeps the session alive while it is processed, even if the source is cleared.
    std::shared_ptr<IImportSession> import = existing ? nullptr : import_;
    QPointer<MainViewModel> self(this);
    // A local reference lets the worker reach the services without going through this object,
    // which may be destroyed first.
    IWorkflowServices& services = services_;
    Ui::RunOnPool([self, run, open, existing, import, &services] {
        const std::stop_token token = run->Stop.get_token();
        JobPtr job = existing;
        if (!job) {
            try {
                job = open();
            } catch (const std::exception& e) {
                std::string message = e.what();
                {
                    // A failed opening ends the run as well. Job stays empty, so CancelJob finds
                    // neither a worker to stop nor a job to cancel.
                    std::lock_guard lock(run->Lock);
                    run->Ended = true;
                }
                Ui::PostTo(self, [self, run, message] {
                    // Has to be read before OnRunEnded, which clears jobRun_ for this run and may
                    // start the waiting one. An error of a superseded run is not shown.
                    const bool current = self->jobRun_ == run;
                    self->OnRunEnded(run);
                    if (!current) return;
                    self->openingJob_ = false;
                    self->setProcessing(false);
                    self->setErrorText(QStringLiteral("İş açılamadı: ") + Q(SystemTexts::InTurkish(message)));
                });
                return;
            }
            {
                // Stored before the hand-over is posted. If the worker finishes while the
                // hand-over is still queued, CancelJob finds the job here and can cancel it.
                std::lock_guard lock(run->Lock);
                run->Job = job;
            }
            Ui::PostTo(self, [self, run, job] {
                std::lock_guard lock(run->Lock);
                // A run that was stopped or replaced is not taken over. Adopted stays false, and
                // the cancel is settled between the worker and CancelJob.
                if (run->Stop.stop_requested() || self->jobRun_ != run) return;
                run->Adopted = true;
                self->openingJob_ = false;
                self->job_ = job;
                // Set here because OnStepChanged, which otherwise writes the title, runs on a
                // change of step, and taking over a job is none.
                self->setWindowTitle(QStringLiteral("Velmaro — İş ") + QString::fromStdString(job->No));
            });
        }
        // Taken over on the interface thread, which may read the job meanwhile.
        std::optional<JobFacts> made;
        std::optional<std::string> failure;
        if (!token.stop_requested()) {
            try {
                made = services.Process(job, import.get(), token);
            } catch (const std::exception& e) {
                // An exception after a stop request is put down to the stop and not reported as a
                // failure of the job.
                if (!token.stop_requested()) failure = e.what();
            }
        }
        std::string cancelReason;
        {
            std::lock_guard lock(run->Lock);
            run->Ended = true;
            // Checked in the same locked block that sets Ended, and recorded in CancelTaken, so
            // the worker and the UI thread cannot both cancel the job.
            if (run->Stop.stop_requested() && !run->CancelTaken) {
                run->CancelTaken = true;
                // The copied reason also serves as the sign that this worker has to cancel, so an
                // empty reason would leave the job uncancelled.
                cancelReason = run->Reason;
            }
        }
        // Called after the lock is released, because the UI thread takes the same lock in
        // CancelJob and would have to wait for the archive.
        if (!cancelReason.empty()) CancelInArchive(services, job, cancelReason);
        Ui::PostTo(self, [self, run, job, made, failure, cancelled = !cancelReason.empty()] {
            if (made) job->Facts = *made;
            if (failure) job->Facts.Error = failure;
            // Called for a cancelled run too, since an opening that waits in pendingOpen_ depends
            // on it.
            self->OnRunEnded(run);
            if (!cancelled) self->OnProcessed(job);
        });
    });
}

void MainViewModel::OnRunEnded(const std::shared_ptr<JobRun>& run) {
    // A superseded run ends late, when jobRun_ may already point to a newer one; that pointer must
    // not be cleared.
    if (run == jobRun_) jobRun_.reset();
    if (pendingOpen_ && !jobRun_) {
        // Moved out and cleared before the call, so that the waiting opening cannot be started
        // twice.
        auto start = std::move(pendingOpen_);
        pendingOpen_ = nullptr;
        openingJob_ = false;
        start();
    }
}

void MainViewModel::OnProcessed(const JobPtr& job) {
    // The job was cancelled or replaced while its result was on the way, and the panel now belongs
    // to another one.
    if (job != job_) return;
    setProcessing(false);
    emit WorkInProgressChanged();
    if (job->Facts.Error) {
        setProcessingLevel(QStringLiteral("red"));
        setProcessingText(QStringLiteral("İşlenemedi: ") + Q(SystemTexts::InTurkish(*job->Facts.Error)));
        advanceWhenProcessed_ = false;
        return;
    }
    setProcessingLevel(ReviewPanel::LevelOf(job->Facts.Worst));
    const char* verdict = job->Facts.Worst == "pass"   ? "yeşil → doğrudan Bas"
                          : job->Facts.Worst == "warn" ? "sarı → İşle ekranında durur"
                                                       : "kırmızı → İşle ekranında durur";
    setProcessingText(QStringLiteral("Zemin, WB, rötuş bitti ") + Q(Fmt::Sec(job->Facts.Ms)) +
                      QStringLiteral(" · uyum ") + QString::fromUtf8(verdict));
    if (!std::isnan(chosenAtMs_)) Log::Write("seçim→işlendi " + Ms(ClockMs() - chosenAtMs_) + " ms");
    if (advanceWhenProcessed_) {
        // Cleared before going on, so one press of Next advances once and not again after a later
        // processing.
        advanceWhenProcessed_ = false;
        AfterProcessing();
    }
}

void MainViewModel::AfterProcessing() {
    if (!job_ || !job_->HasOutputs()) return;
    // A pass goes straight to print. A warning or a failure stops at the review, where the
    // operator can edit.
    if (job_->Facts.Worst == "pass")
        GoPrint();
    else
        GoReview();
}

// ---- review ---------------------------------------------------------------

void MainViewModel::GoReview() {
    if (!job_) return;
    ReviewPanel::FillChecks(*review_, *job_);
    review_->setHistoryText(QStringLiteral("Geçmiş: ") + Q(services_.EditSummary(job_->Edits)));
    review_->setBefore(ReviewBefore());
    // Set before Sync, so the slider limits fit this kind of job when the values arrive: smoothing
    // ends at 0.3 for a biometric job and at 1.0 otherwise.
    review_->setIsBiometric(job_->Facts.Biometric);
    review_->Sync(job_->Edits, job_->Facts.Review.BaseSkinSmooth);
    review_->setCanUndo(!job_->Undo.empty());
    ReviewPanel::ShowPictures(*review_, *job_);
    // CommitEdit refuses edits without an edit base, so the panel says so from the start.
    review_->setBusyText(
        job_->Facts.HasEditBase ? QString() : QStringLiteral("Düzenleme için iş yeniden işlenmeli (devam edilen iş)"));
    // Comes last, when the panel is filled, so that it does not appear with the content of an
    // earlier job.
    SetStep(vm::Step::Review);
}

QImage MainViewModel::ReviewBefore() const {
    // The selected frame is preferred, then the card with the job's source path. A resumed job
    // whose frame is not in the list gives a null image. job_ must be set, which GoReview has
    // checked.
    if (const FrameVM* selected = compare_->Selected()) return selected->Display();
    for (FrameVM* f : compare_->Frames())
        if (f->Data()->Path == job_->SourcePath) return f->Display();
    return {};
}

void MainViewModel::OnSliderEdit() {
    if (!job_) return;
    CommitEdit(ReviewPanel::SliderEdits(*review_, *job_), true);
}

void MainViewModel::AddStroke(const std::vector<float>& points, double radius, bool add) {
    if (!job_) return;
    // Changes a copy, because CommitEdit still needs the job's old edits for the undo entry.
    EditParams edits = job_->Edits;
    auto mask = edits.Mask.value_or(std::vector<MaskStroke>{});
    mask.push_back(MaskStroke{add, static_cast<float>(radius), static_cast<float>(review_->BrushFeather()), points});
    edits.Mask = mask;
    CommitEdit(edits, false);
}

void MainViewModel::AddSpot(double x, double y) {
    if (!job_) return;
    EditParams edits = job_->Edits;
    auto spots = edits.Spots.value_or(std::vector<SpotHeal>{});
    SpotHeal spot;
    spot.X = static_cast<float>(x);
    spot.Y = static_cast<float>(y);
    // The spot takes 0.4 of the brush radius but no less than 3: a radius of 50 gives 20, while a
    // radius of 5 would give 2 and is raised to 3.
    spot.Radius = static_cast<float>(std::max(3.0, 0.4 * review_->BrushRadius()));
    spots.push_back(spot);
    edits.Spots = spots;
    CommitEdit(edits, false);
}

void MainViewModel::MoveGuide(const QString& which, double y) {
    if (!job_) return;
    EditParams edits = job_->Edits;
    // The other guide keeps its value or stays unset. Any name but "crown" moves the chin guide.
    GuideEdit guides = edits.Guides.value_or(GuideEdit{});
    (which == QStringLiteral("crown") ? guides.CrownY : guides.ChinY) = y;
    edits.Guides = guides;
    CommitEdit(edits, false);
}

void MainViewModel::UndoEdit() {
    if (!job_ || job_->Undo.empty() || savingEdits_) return;
    job_->Edits = job_->Undo.back();
    // Forgets the last slider move, so the next one gets its own undo entry and is not merged into
    // a step that has just been undone.
    lastSliderCommit_ = {};
    job_->Undo.pop_back();
    lastSliderCommit_ = {};
    // Moves the sliders to the restored values without raising EditsChanged; otherwise the undo
    // would be committed as a new edit.
    review_->Sync(job_->Edits, job_->Facts.Review.BaseSkinSmooth);
    review_->setCanUndo(!job_->Undo.empty());
    RenderEdits();
}

void MainViewModel::CommitEdit(const EditParams& edits, bool fromSlider) {
    if (!job_) return;
    if (print_->Busy() || savingEdits_) return;  // the output or save worker reads this job
    if (!job_->Facts.HasEditBase) {
        review_->setBusyText(QStringLiteral("Bu işte düzenleme tabanı yok (yeniden işleyin)."));
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Slider moves less than 800 ms apart share one undo entry. Moves at 0, 300 and 900 ms push
    // once, because the gap is measured from the previous move and not from the first. A stroke,
    // spot or guide sets the time back to the clock's epoch, so the slider move after it starts a
    // new entry.
    const bool merge = fromSlider && now - lastSliderCommit_ < std::chrono::milliseconds(800) && !job_->Undo.empty();
    if (!merge) job_->Undo.push_back(job_->Edits);
    lastSliderCommit_ = fromSlider ? now : std::chrono::steady_clock::time_point{};
    job_->Edits = edits;
    review_->setCanUndo(!job_->Undo.empty());
    review_->setStrokeCount(edits.Mask ? static_cast<int>(edits.Mask->size()) : 0);
    review_->setSpotCount(edits.Spots ? static_cast<int>(edits.Spots->size()) : 0);
    RenderEdits();
}

void MainViewModel::RenderEdits() {
    // Each edit takes a new number, and after the pause just the newest passes the check. Of three
    // edits within 90 ms, one is rendered.
    const uint64_t g = renderGen_.Next();
    renderPending_ = true;
    review_->setBusyText(QStringLiteral("Uygulanıyor…"));
    review_->setHistoryText(QStringLiteral("Geçmiş: ") + Q(services_.EditSummary(job_->Edits)));
    const JobPtr job = job_;
    // The pause is a UI timer, not a sleeping worker per slider step.
    Ui::After(this, 90, [this, g, job] {
        if (!renderGen_.IsCurrent(g) || job_ != job) return;
        // The worker gets a copy, since the UI thread may change the job's edits while it renders.
        const JobContext snapshot = *job;
        Ui::OffUi<RenderedEdits>(
            this, [&services = services_, snapshot] { return services.RenderEdits(snapshot, snapshot.Edits); },
            [this, g, job] { return renderGen_.IsCurrent(g) && job_ == job; },
            [this, job](RenderedEdits r) {
                job->Facts = std::move(r.Facts);
                // The result is so far in memory. Dirty makes Next and the digital sending save it
                // first, and SaveEditsThen clears the flag.
                job->Dirty = true;
                ReviewPanel::FillChecks(*review_, *job);
                ReviewPanel::ShowPictures(*review_, *job);
                QString busy = QStringLiteral("Uygulandı ") + Q(Fmt::Sec(r.Ms));
                if (!r.Notes.empty()) {
                    QStringList notes;
                    for (const auto& note : r.Notes)
                        notes << Q(note);
                    busy += QStringLiteral(" · ") + notes.join(QStringLiteral("; "));
                }
                review_->setBusyText(busy);
                Log::Write("düzeltme önizleme " + job->No + ": " + services_.EditSummary(job->Edits) + " " + Ms(r.Ms) +
                           " ms");
                renderPending_ = false;
                // Taken out before they run, because a waiting step may queue another one, and
                // that would change the list being walked through.
                auto waiting = std::move(afterRender_);
                afterRender_.clear();
                for (auto& fn : waiting)
                    Ui::Guard(fn);
            },
            [this, job](std::string message) {
                review_->setBusyText(QStringLiteral("Uygulanamadı: ") + Q(message));
                Log::Write("düzeltme uygulanamadı " + job->No + ": " + message);
                // The waiting steps run after a failed render too, or a press of Next on the
                // review would have no effect.
                renderPending_ = false;
                auto waiting = std::move(afterRender_);
                afterRender_.clear();
                for (auto& fn : waiting)
                    Ui::Guard(fn);
            });
    });
}

void MainViewModel::AfterRenderSettled(std::function<void()> next) {
    // With no render pending, next runs at once inside this call; otherwise it runs later from the
    // render's handler. Callers must cope with both.
    if (!renderPending_) {
        next();
        return;
    }
    afterRender_.push_back(std::move(next));
}

void MainViewModel::SaveEditsThen(std::function<void()> next) {
    // In these cases next is dropped, not queued, so a second press during a save does not run it
    // twice.
    if (savingEdits_ || !job_) return;
    // Blocks further edits, undo and output until the save is over, so the edits that Dirty speaks
    // of are the ones in the snapshot.
    savingEdits_ = true;
    review_->setBusyText(QStringLiteral("Kaydediliyor…"));
    const JobPtr job = job_;
    const JobContext snapshot = *job;
    Ui::OffUi<bool>(
        this,
        [&services = services_, snapshot] {
            try {
                services.SaveEdits(snapshot);
            } catch (const std::exception& e) {
                // The failure is logged and returned as false, not thrown. The handler below
                // therefore still runs next, with Dirty left set.
                Log::Write(std::string("düzeltme kaydedilemedi: ") + e.what());
                return false;
            }
            return true;
        },
        [] { return true; },
        [this, job, next](bool saved) {
            // Released before the job is compared, since the save is over even if the window has
            // gone on to another job.
            savingEdits_ = false;
            if (saved) job->Dirty = false;
            if (job_ != job) return;
            review_->setBusyText(QString());
            next();
        },
        [this](std::string) { savingEdits_ = false; });
}

// ---- print and output -----------------------------------------------------

void MainViewModel::GoPrint() {
    if (!job_) return;
    print_->ShowJob(*job_, services_);
    RefreshRecent();
    RenderPrintPreview();
    // Does nothing when the print step is already shown, which lets ReloadPackages use this method
    // to refill the panel.
    SetStep(vm::Step::Print);
}

void MainViewModel::RenderPrintPreview() {
    if (!job_) return;
    // The last request wins: an earlier preview that finishes late is dropped and cannot cover a
    // newer one.
    const uint64_t g = previewGen_.Next();
    const JobPtr job = job_;
    const JobContext snapshot = *job;
    const bool cut = print_->CutLines(), caption = print_->Caption();
    const double started = ClockMs();
    Ui::OffUi<QImage>(
        this,
        [&services = services_, snapshot, cut, caption] { return services.RenderPreview(snapshot, cut, caption, 110); },
        [this, g, job] { return previewGen_.IsCurrent(g) && job_ == job; },
        [this, started](QImage image) {
            print_->setPreview(image);
            if (!std::isnan(chosenAtMs_)) {
                Log::Write("BASKIYA HAZIR: seçim→önizleme " + Ms(ClockMs() - chosenAtMs_) + " ms (önizleme çizimi " +
                           Ms(ClockMs() - started) + " ms)");
                chosenAtMs_ = NaN;
            }
        },
        [](std::string message) { Log::Write("önizleme çizilemedi: " + message); });
}

void MainViewModel::RefreshRecent() {
    print_->SetRecent(services_.ArchiveOpen() ? services_.RecentJobs(5) : std::vector<RecentJobInfo>{});
}

void MainViewModel::CopiesPrintUp() {
    // Stays at 50 when pressed there, as CopiesPrintDown stays at 1. The number is also written to
    // the job, so that a later refill of the panel starts from it.
    print_->setCopies(std::min(print_->Copies() + 1, 50));
    if (job_) job_->Copies = print_->Copies();
}

void MainViewModel::CopiesPrintDown() {
    print_->setCopies(std::max(print_->Copies() - 1, 1));
    if (job_) job_->Copies = print_->Copies();
}

void MainViewModel::OutputAsync(OutputKind kind, std::function<void()> done) {
    // done may be empty, as in the call from Next. Every way out has to end in finish, because an
    // asynchronous command waits for it.
    auto finish = [done] {
        if (done) done();
    };
    // While a render or a save is under way the output would not match the edits on the screen, so
    // the request is refused and not queued.
    if (!job_ || !job_->HasOutputs() || print_->Busy() || renderPending_ || savingEdits_) return finish();
    // The block applies to printing; a PDF, JPEG or TIFF can still be saved.
    if (kind == OutputKind::Print && !job_->Facts.PrintAllowed) {
        print_->setMessage(QStringLiteral("Resmî baskı engelli: çözünürlük yetersiz."));
        return finish();
    }
    // Guarded: the flag may be released after the view-model is gone.
    auto busy = std::make_shared<BusyScope>([self = QPointer<MainViewModel>(this)](bool on) {
        if (!self) return;
        self->print_->setBusy(on);
        emit self->WorkInProgressChanged();
    });
    print_->setMessage(kind == OutputKind::Print ? QStringLiteral("Yazıcıya gönderiliyor…")
                                                 : QStringLiteral("Kaydediliyor…"));
    // Must come before the snapshot, from which the worker takes the number of copies.
    job_->Copies = print_->Copies();
    const JobPtr job = job_;
    const JobContext snapshot = *job;
    const std::optional<std::string> printer =
        print_->Printer().isEmpty() ? std::nullopt : std::optional(S(print_->Printer()));
    const std::string customer = S(print_->CustomerName()), phone = S(print_->Phone());
    const bool cut = print_->CutLines(), caption = print_->Caption();
    QPointer<MainViewModel> self(this);
    IWorkflowServices& services = services_;
    // Everything is captured by value except the services. The view model is reached through self
    // in the posted step, not through this.
    Ui::RunOnPool([=, &services]() mutable {
        OutputResult result;
        try {
            result = services.Output(snapshot, kind, printer, customer, phone, cut, caption);
        } catch (const std::exception& e) {
            // An exception becomes a failed result, so errors of either kind reach the operator
            // through FinishOutput.
            result = OutputResult{false, std::string("Hata: ") + e.what(), {}, 0};
        }
        // The busy flag goes with the posted result; dropping either resets it.
        Ui::PostTo(self, [self, busy, job, kind, result, finish]() mutable {
            // Both the busy flag and the command are released on every way out.
            busy.reset();
            // The busy flag is dropped before FinishOutput runs, while finish comes after it, at
            // the end of this step.
            const ScopeExit release(finish);
            self->FinishOutput(job, kind, std::move(result));
        });
    });
}

void MainViewModel::FinishOutput(const JobPtr& job, OutputKind kind, OutputResult result) {
    print_->setMessage(Q(result.Message));
    // After a failure the job stays open on the print step, so the operator can try again.
    if (!result.Ok) {
        Log::Write("çıktı hatası: " + result.Message);
        if (options_.Auto) autoFailed_ = true;
        AfterOutput();
        return;
    }
    // Recorded even if the window has meanwhile gone on to another job. What follows changes the
    // window and so applies to the open job alone.
    job->Facts.State = kind == OutputKind::Print ? archive::JobState::Printed : archive::JobState::Filed;
    if (job_ != job) {
        AfterOutput();
        return;
    }
    if (kind == OutputKind::Print && !print_->Printer().isEmpty()) emit PrinterRemembered(print_->Printer());
    // The card boundary moves only for a job made from a frame of this import.
    if (import_ && job->FromImport && services_.ArchiveOpen()) {
        if (const auto newest = SourceVM::NewestBeside(import_->Frames(), job->SourcePath)) {
            const auto stored = services_.GetBoundary();
            // The boundary moves forward only: if the newest frame is not new against the stored
            // one, as after output from an old frame, it stays where it is.
            if (IsNew(*newest, stored)) services_.SetBoundary(*newest);
        }
    }
    if (services_.ArchiveOpen()) setArchiveText(Q(services_.ArchiveLine()));
    RefreshRecent();
    // Let go without CancelJob, because the job has been output and has to stay in the archive.
    job_.reset();
    jobGeneration_.Next();
    PersonVM* next = nullptr;
    // Marked as done before the next one is looked up, or the same person would come up again.
    if (PersonVM* done = groups_->CurrentPerson()) {
        done->setIsDone(true);
        done->setDoneText(Q(job->No) + QStringLiteral(" ✓"));
        next = groups_->FirstUndone();
    }
    setBannerIsResume(false);
    if (next) {
        StartPerson(next);
        setBannerText(Q(result.Message) + QStringLiteral(" · Sıradaki: ") + next->Label());
    } else {
        setBannerText(Q(result.Message));
        // The import is kept as long as a person is left, since the next one's frames come from
        // it. After the last one the source is cleared and the window waits.
        ClearSource();
        source_->ShowJobDone();
        SetStep(vm::Step::Wait);
    }
    AfterOutput();
}

void MainViewModel::AfterOutput() {
    if (!options_.Auto) return;
    // Posted and not raised here, so that the current output step has finished before anyone
    // reacts to it.
    Ui::PostLow(this, [this] { emit AutoDone(); });
}

void MainViewModel::GoFix() {
    if (!job_ || !job_->HasOutputs() || print_->Busy()) return;
    GoReview();
}

// ---- commands -------------------------------------------------------------

Command* MainViewModel::Cmd(const char* name, Command::Plain run) {
    // A command is made on first use and found by name afterwards. Later calls return the same
    // object and ignore run, so each name must be unique, also across AsyncCmd, which shares the
    // map.
    auto it = commands_.find(QByteArray(name));
    if (it != commands_.end()) return it.value();
    auto* c = new Command(std::move(run), this);
    commands_.insert(QByteArray(name), c);
    return c;
}

// Differs from Cmd in that the action also receives a done callback. OutputAsync calls it on each
// way out.
Command* MainViewModel::AsyncCmd(const char* name, Command::Async run) {
    auto it = commands_.find(QByteArray(name));
    if (it != commands_.end()) return it.value();
    auto* c = new Command(std::move(run), this);
    commands_.insert(QByteArray(name), c);
    return c;
}

QObject* MainViewModel::ResumeJobCommand() {
    return Cmd("ResumeJob", [this](const QVariant&) { ResumeJob(); });
}
QObject* MainViewModel::DiscardResumeCommand() {
    return Cmd("DiscardResume", [this](const QVariant&) { DiscardResume(); });
}
QObject* MainViewModel::DismissErrorCommand() {
    return Cmd("DismissError", [this](const QVariant&) { DismissError(); });
}
QObject* MainViewModel::DismissBannerCommand() {
    return Cmd("DismissBanner", [this](const QVariant&) { DismissBanner(); });
}
QObject* MainViewModel::ToggleCustomerViewCommand() {
    return Cmd("ToggleCustomerView", [this](const QVariant&) { ToggleCustomerView(); });
}
QObject* MainViewModel::NextPersonCommand() {
    return Cmd("NextPerson", [this](const QVariant&) { NextPerson(); });
}
QObject* MainViewModel::NextCommand() {
    return Cmd("Next", [this](const QVariant&) { Next(); });
}
QObject* MainViewModel::BackCommand() {
    return Cmd("Back", [this](const QVariant&) { Back(); });
}
QObject* MainViewModel::NewJobCommand() {
    return Cmd("NewJob", [this](const QVariant&) { NewJob(); });
}
QObject* MainViewModel::UndoEditCommand() {
    return Cmd("UndoEdit", [this](const QVariant&) { UndoEdit(); });
}
QObject* MainViewModel::ResetEditsCommand() {
    return Cmd("ResetEdits", [this](const QVariant&) {
        if (job_ && !job_->Edits.IsEmpty()) {
            // Goes through CommitEdit, so the reset can itself be undone. Sync follows because it
            // reads the job's edits; if the commit was refused, the sliders return to the edits
            // that still hold.
            CommitEdit(EditParams::None(), false);
            review_->Sync(job_->Edits, job_->Facts.Review.BaseSkinSmooth);
        }
    });
}
QObject* MainViewModel::ResetGuidesCommand() {
    return Cmd("ResetGuides", [this](const QVariant&) {
        if (job_ && job_->Edits.Guides) {
            EditParams e = job_->Edits;
            // Removes just the guides; strokes, spots and slider values stay in the edits.
            e.Guides.reset();
            CommitEdit(e, false);
        }
    });
}
QObject* MainViewModel::CopiesPrintUpCommand() {
    return Cmd("CopiesPrintUp", [this](const QVariant&) { CopiesPrintUp(); });
}
QObject* MainViewModel::CopiesPrintDownCommand() {
    return Cmd("CopiesPrintDown", [this](const QVariant&) { CopiesPrintDown(); });
}
QObject* MainViewModel::SavePdfCommand() {
    return AsyncCmd("SavePdf", [this](const QVariant&, auto done) { OutputAsync(OutputKind::Pdf, done); });
}
QObject* MainViewModel::SaveJpegCommand() {
    return AsyncCmd("SaveJpeg", [this](const QVariant&, auto done) { OutputAsync(OutputKind::Jpeg, done); });
}
QObject* MainViewModel::SaveTiffCommand() {
    return AsyncCmd("SaveTiff", [this](const QVariant&, auto done) { OutputAsync(OutputKind::Tiff, done); });
}
QObject* MainViewModel::DoPrintCommand() {
    return AsyncCmd("DoPrint", [this](const QVariant&, auto done) {
        // The same test that chooses PrimaryLabel, so the command does what the button says.
        OutputAsync(print_->HasPrinter() ? OutputKind::Print : OutputKind::Pdf, done);
    });
}
QObject* MainViewModel::DigitalSendCommand() {
    return Cmd("DigitalSend", [this](const QVariant&) {
        if (!job_ || !job_->HasOutputs() || print_->Busy()) return;
        const JobPtr job = job_;
        auto raise = [this, job] {
            if (job_ == job) emit DigitalSendRequested(Q(job->No));
        };
        // Unsaved edits are saved first, so the request is raised after the save has ended. raise
        // compares the job again, because the save takes time.
        if (job->Dirty)
            SaveEditsThen(raise);
        else
            raise();
    });
}
QObject* MainViewModel::GoFixCommand() {
    return Cmd("GoFix", [this](const QVariant&) { GoFix(); });
}

}  // namespace velmaro::app::vm
