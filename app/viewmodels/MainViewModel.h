#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/viewmodels/Command.h"
#include "app/viewmodels/CompareViewModel.h"
#include "app/viewmodels/GroupsViewModel.h"
#include "app/viewmodels/ItemViewModels.h"
#include "app/viewmodels/Observable.h"
#include "app/viewmodels/PackageViewModel.h"
#include "app/viewmodels/Ports.h"
#include "app/viewmodels/SourceViewModel.h"
#include "app/viewmodels/StatusViewModel.h"
#include "app/viewmodels/UiDispatch.h"
#include "app/viewmodels/UpdateBannerViewModel.h"
#include "archive/MoverStatus.h"
#include "base/Stopwatch.h"

namespace velmaro::app::vm {

enum class Step { Wait = 0, Groups = 1, Compare = 2, Package = 3, Review = 4, Print = 5 };

// The command-line options of the scripted run and the workflow.
struct WorkflowOptions {
    bool Auto = false;
    int Think = 0;
    bool Shots = false;
    std::optional<std::string> Package;
    bool EditDemo = false;
    std::string Output = "pdf";
};

// The observable state of one customer job from the inserted card to the
// printed sheet, and the commands that move it. All state belongs to the UI
// thread; blocking service calls run on pool threads and come back through
// posted results that are dropped when the request they answer was superseded.
class MainViewModel : public Observable {
    Q_OBJECT
    Q_PROPERTY(int Step READ StepValue NOTIFY StepChanged)
    Q_PROPERTY(QString WindowTitle READ WindowTitle NOTIFY WindowTitleChanged)
    Q_PROPERTY(QString StripeHint READ StripeHint CONSTANT)
    Q_PROPERTY(QList<QObject*> Steps READ Steps CONSTANT)
    Q_PROPERTY(bool IsWait READ IsWait NOTIFY IsWaitChanged)
    Q_PROPERTY(bool IsGroups READ IsGroups NOTIFY IsGroupsChanged)
    Q_PROPERTY(bool IsCompare READ IsCompare NOTIFY IsCompareChanged)
    Q_PROPERTY(bool IsPackage READ IsPackage NOTIFY IsPackageChanged)
    Q_PROPERTY(bool IsReview READ IsReview NOTIFY IsReviewChanged)
    Q_PROPERTY(bool IsPrint READ IsPrint NOTIFY IsPrintChanged)
    Q_PROPERTY(bool CustomerView READ CustomerView NOTIFY CustomerViewChanged)
    Q_PROPERTY(bool ShowChrome READ ShowChrome NOTIFY ShowChromeChanged)
    Q_PROPERTY(QString ArchiveText READ ArchiveText WRITE setArchiveText NOTIFY ArchiveTextChanged)
    Q_PROPERTY(QString BannerText READ BannerText WRITE setBannerText NOTIFY BannerTextChanged)
    Q_PROPERTY(bool BannerIsResume READ BannerIsResume WRITE setBannerIsResume NOTIFY BannerIsResumeChanged)
    Q_PROPERTY(QString ErrorText READ ErrorText WRITE setErrorText NOTIFY ErrorTextChanged)
    Q_PROPERTY(bool ShowPersonStrip READ ShowPersonStrip NOTIFY ShowPersonStripChanged)
    Q_PROPERTY(QString ProcessingText READ ProcessingText NOTIFY ProcessingTextChanged)
    Q_PROPERTY(QString ProcessingLevel READ ProcessingLevel NOTIFY ProcessingLevelChanged)
    Q_PROPERTY(bool Processing READ Processing NOTIFY ProcessingChanged)
    Q_PROPERTY(QObject* Review READ ReviewObject CONSTANT)
    Q_PROPERTY(QObject* Print READ PrintObject CONSTANT)
    Q_PROPERTY(QObject* Status READ StatusObject CONSTANT)
    Q_PROPERTY(QObject* Source READ SourceObject CONSTANT)
    Q_PROPERTY(QObject* Compare READ CompareObject CONSTANT)
    Q_PROPERTY(QObject* Groups READ GroupsObject CONSTANT)
    Q_PROPERTY(QObject* Package READ PackageObject CONSTANT)
    Q_PROPERTY(QObject* Update READ UpdateObject CONSTANT)
    Q_PROPERTY(bool WorkInProgress READ WorkInProgress NOTIFY WorkInProgressChanged)
    Q_PROPERTY(QString Mod READ Mod CONSTANT)

    Q_PROPERTY(QObject* ResumeJobCommand READ ResumeJobCommand CONSTANT)
    Q_PROPERTY(QObject* DiscardResumeCommand READ DiscardResumeCommand CONSTANT)
    Q_PROPERTY(QObject* DismissErrorCommand READ DismissErrorCommand CONSTANT)
    Q_PROPERTY(QObject* DismissBannerCommand READ DismissBannerCommand CONSTANT)
    Q_PROPERTY(QObject* ToggleCustomerViewCommand READ ToggleCustomerViewCommand CONSTANT)
    Q_PROPERTY(QObject* NextPersonCommand READ NextPersonCommand CONSTANT)
    Q_PROPERTY(QObject* NextCommand READ NextCommand CONSTANT)
    Q_PROPERTY(QObject* BackCommand READ BackCommand CONSTANT)
    Q_PROPERTY(QObject* NewJobCommand READ NewJobCommand CONSTANT)
    Q_PROPERTY(QObject* UndoEditCommand READ UndoEditCommand CONSTANT)
    Q_PROPERTY(QObject* ResetEditsCommand READ ResetEditsCommand CONSTANT)
    Q_PROPERTY(QObject* ResetGuidesCommand READ ResetGuidesCommand CONSTANT)
    Q_PROPERTY(QObject* CopiesPrintUpCommand READ CopiesPrintUpCommand CONSTANT)
    Q_PROPERTY(QObject* CopiesPrintDownCommand READ CopiesPrintDownCommand CONSTANT)
    Q_PROPERTY(QObject* SavePdfCommand READ SavePdfCommand CONSTANT)
    Q_PROPERTY(QObject* SaveJpegCommand READ SaveJpegCommand CONSTANT)
    Q_PROPERTY(QObject* SaveTiffCommand READ SaveTiffCommand CONSTANT)
    Q_PROPERTY(QObject* DoPrintCommand READ DoPrintCommand CONSTANT)
    Q_PROPERTY(QObject* DigitalSendCommand READ DigitalSendCommand CONSTANT)
    Q_PROPERTY(QObject* GoFixCommand READ GoFixCommand CONSTANT)

    VM_PROP(QString, WindowTitle) = QStringLiteral("Velmaro");
    VM_PROP(QString, ArchiveText) = QStringLiteral("Arşiv açılıyor…");
    VM_PROP(QString, BannerText);
    VM_PROP(bool, BannerIsResume) = false;
    VM_PROP(QString, ErrorText);
    VM_PROP(QString, ProcessingText) = QStringLiteral("Paket seçince işleme arka planda başlar.");
    VM_PROP(QString, ProcessingLevel) = QStringLiteral("grey");
    VM_PROP(bool, Processing) = false;

public:
    MainViewModel(IWorkflowServices& services, WorkflowOptions options, QObject* parent = nullptr);
    ~MainViewModel() override;

    // ---- state and steps ----
    vm::Step CurrentStep() const { return step_; }
    int StepValue() const { return static_cast<int>(step_); }
    void SetStep(vm::Step s);
    QString StripeHint() const { return QStringLiteral("İş no otomatik; ad ve telefon Bas adımında, isteğe bağlı."); }
    QList<QObject*> Steps() const { return steps_; }
    bool IsWait() const { return step_ == vm::Step::Wait; }
    bool IsGroups() const { return step_ == vm::Step::Groups; }
    bool IsCompare() const { return step_ == vm::Step::Compare; }
    bool IsPackage() const { return step_ == vm::Step::Package; }
    bool IsReview() const { return step_ == vm::Step::Review; }
    bool IsPrint() const { return step_ == vm::Step::Print; }
    bool CustomerView() const { return customerView_; }
    bool ShowChrome() const { return !customerView_; }
    bool ShowPersonStrip() const { return groups_->MultiPerson() && step_ >= vm::Step::Compare; }
    bool WorkInProgress() const;
    QString Mod() const { return QStringLiteral("Ctrl"); }

    ReviewVM* Review() const { return review_; }
    QObject* ReviewObject() const { return review_; }
    PrintVM* Print() const { return print_; }
    QObject* PrintObject() const { return print_; }
    StatusVM* Status() const { return status_; }
    QObject* StatusObject() const { return status_; }
    SourceVM* Source() const { return source_; }
    QObject* SourceObject() const { return source_; }
    CompareVM* Compare() const { return compare_; }
    QObject* CompareObject() const { return compare_; }
    GroupsVM* Groups() const { return groups_; }
    QObject* GroupsObject() const { return groups_; }
    PackageVM* Package() const { return package_; }
    QObject* PackageObject() const { return package_; }
    UpdateBannerVM* Update() const { return update_; }
    QObject* UpdateObject() const { return update_; }
    const JobPtr& Job() const { return job_; }
    const WorkflowOptions& Options() const { return options_; }

    void ShowNotice(const QString& text);

    // ---- start-up ----
    void InitAsync();

    // ---- banner and job ----
    void ResumeJob();
    void DiscardResume();
    void DismissBanner() { setBannerText(QString()); }
    void DismissError() { setErrorText(QString()); }
    void Next();
    void Back();
    void NewJob();
    void CancelJob(const QString& reason);
    void ToggleCustomerView();

    // ---- sources and frames ----
    void OnCardInserted(const QString& key, const QString& label, const QString& scanDir);
    void OnCardRemoved(const QString& key);
    void OpenFolder(const QString& folder);
    // Asked before an opened, processed or edited job is thrown away by a new
    // source; without an answer of yes the job stays and the banner says why.
    std::function<bool(const QString& jobNo)> ConfirmDiscardJob;
    // Writes the named screenshot of the main window, then calls done.
    std::function<void(const QString& name, std::function<void()> done)> TakeShot;

    // ---- person groups ----
    void StartPerson(PersonVM* group);
    void NextPerson();

    // ---- packages and processing ----
    // After the packages catalogue was saved or reset: new cards, the chosen
    // package kept by id, the open job following its package's new form.
    void ReloadPackages();
    void ChoosePackage(PackageCardVM* card);
    // Marks the package of that id as the one the package step opens its job
    // with, opening nothing now (a scripted run's --package); false when there
    // is no such package.
    bool PreferPackage(const std::string& id);
    void ChoosePackageKey(int digit);
    void AfterProcessing();

    // ---- review ----
    void GoReview();
    void AddStroke(const std::vector<float>& points, double radius, bool add);
    void AddSpot(double x, double y);
    void MoveGuide(const QString& which, double y);
    void UndoEdit();

    // ---- print and output ----
    void GoPrint();
    void RenderPrintPreview();
    void RefreshRecent();
    void OutputAsync(OutputKind kind, std::function<void()> done = {});
    void AfterOutput();
    void GoFix();
    void CopiesPrintUp();
    void CopiesPrintDown();
    bool AutoFailed() const { return autoFailed_; }
    void MarkAutoFailed() { autoFailed_ = true; }

    // ---- commands ----
    QObject* ResumeJobCommand();
    QObject* DiscardResumeCommand();
    QObject* DismissErrorCommand();
    QObject* DismissBannerCommand();
    QObject* ToggleCustomerViewCommand();
    QObject* NextPersonCommand();
    QObject* NextCommand();
    QObject* BackCommand();
    QObject* NewJobCommand();
    QObject* UndoEditCommand();
    QObject* ResetEditsCommand();
    QObject* ResetGuidesCommand();
    QObject* CopiesPrintUpCommand();
    QObject* CopiesPrintDownCommand();
    QObject* SavePdfCommand();
    QObject* SaveJpegCommand();
    QObject* SaveTiffCommand();
    QObject* DoPrintCommand();
    QObject* DigitalSendCommand();
    QObject* GoFixCommand();

    double ClockMs() const;
    std::string EditSummaryText() const { return job_ ? services_.EditSummary(job_->Edits) : std::string(); }

signals:
    void StepChanged();
    void WindowTitleChanged();
    void IsWaitChanged();
    void IsGroupsChanged();
    void IsCompareChanged();
    void IsPackageChanged();
    void IsReviewChanged();
    void IsPrintChanged();
    void CustomerViewChanged();
    void ShowChromeChanged();
    void ArchiveTextChanged();
    void BannerTextChanged();
    void BannerIsResumeChanged();
    void ErrorTextChanged();
    void ShowPersonStripChanged();
    void ProcessingTextChanged();
    void ProcessingLevelChanged();
    void ProcessingChanged();
    void WorkInProgressChanged();

    void AutoDone();
    // The start-up work of InitAsync is done: the archive is open or its error shown.
    void Started();
    // A source was opened and shows no frame, or could not be opened at all.
    void SourceEmpty();
    // Every frame of the current source is analysed, grouped or ranked.
    void AllScored();
    // A print went through on this printer; the program stores the setting.
    void PrinterRemembered(const QString& printer);
    void DigitalSendRequested(const QString& jobNo);

private:
    struct JobRun;
    Command* Cmd(const char* name, Command::Plain run);
    Command* AsyncCmd(const char* name, Command::Async run);
    void OnStepChanged();
    void ClearSource();
    bool HoldsWork() const;
    bool ProtectOpenJob(const QString& label);
    void StartOpening(const QString& folder, const QString& label, bool onlyNew);
    // Opens the last source again after the operator flipped "show old frames".
    void ReopenForShowOld();
    void OnListed(uint64_t opening, const QString& folder, const QString& label, bool onlyNew,
                  std::vector<CardFrameInfo> all, std::optional<Boundary> boundary);
    void OnFrameChanged(IImportSession* session, FramePtr frame, FrameEvent ev);
    void OnAllScored(IImportSession* session);
    // The persons of the card (or its one ranked list), from the grouping's result.
    void ApplyGrouping(GroupingInfo grouping, size_t frameCount);
    void OpenAndProcess(const PackageDef& p, int copies, const std::string& source, std::optional<std::string> familyNo,
                        std::optional<int> person);
    void OnProcessed(const JobPtr& job);
    void StartWorker(std::shared_ptr<JobRun> run, std::function<JobPtr()> open, JobPtr existing);
    void OnRunEnded(const std::shared_ptr<JobRun>& run);
    void CommitEdit(const EditParams& edits, bool fromSlider);
    void OnSliderEdit();
    // The display picture of the selected frame, else of the job's source frame.
    QImage ReviewBefore() const;
    void RenderEdits();
    void SaveEditsThen(std::function<void()> next);
    void AfterRenderSettled(std::function<void()> next);
    void FinishOutput(const JobPtr& job, OutputKind kind, OutputResult result);

    IWorkflowServices& services_;
    WorkflowOptions options_;
    Stopwatch clock_;

    vm::Step step_ = vm::Step::Wait;
    bool customerView_ = false;
    QList<QObject*> steps_;
    ReviewVM* review_ = nullptr;
    PrintVM* print_ = nullptr;
    StatusVM* status_ = nullptr;
    SourceVM* source_ = nullptr;
    CompareVM* compare_ = nullptr;
    GroupsVM* groups_ = nullptr;
    PackageVM* package_ = nullptr;
    UpdateBannerVM* update_ = nullptr;
    QMap<QByteArray, Command*> commands_;

    JobPtr job_;
    std::shared_ptr<JobRun> jobRun_;
    std::function<void()> pendingOpen_;
    std::optional<std::string> familyNo_;
    std::shared_ptr<IImportSession> import_;
    QString currentSourceKey_, currentSourceLabel_, currentSourceDir_;
    std::optional<QString> lastFolder_, lastLabel_;
    std::optional<std::string> resumeNo_;
    double cardStartMs_ = 0;
    double chosenAtMs_ = NaN;
    bool advanceWhenProcessed_ = false;

    Generation opening_;        // openings of a source
    Generation jobGeneration_;  // open job identity for posted results
    Generation renderGen_;      // edit renders
    Generation previewGen_;     // print previews
    bool renderPending_ = false;
    bool savingEdits_ = false;
    bool openingJob_ = false;
    std::vector<std::function<void()>> afterRender_;
    std::chrono::steady_clock::time_point lastSliderCommit_{};
    bool autoFailed_ = false;
};

}  // namespace velmaro::app::vm
