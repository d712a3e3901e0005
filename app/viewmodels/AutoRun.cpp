/*
 * Drives one job from the scored frames to an output, as a coroutine script on the UI thread.
 * AllScored starts Script, which runs until it has to wait. Each wait stores the frame's handle in
 * waiting_, and a timer or a done callback later hands it to Resume. Fail can be called by the
 * script, the time limit or an empty source, and only its first call acts; it sets failed_, so the
 * next Resume destroys the waiting frame instead of continuing it. The run is over when the
 * view-model raises AutoDone, which sets ended_ and emits Finished.
 */
#include "app/viewmodels/AutoRun.h"

#include <QTimer>
#include <coroutine>
#include <exception>
#include <utility>

#include "app/common/Log.h"

namespace velmaro::app::vm {
namespace {

// Checks cond every intervalMs until it holds or maxTicks checks have failed,
// then calls done once.
void PollUntil(QObject* ctx, int intervalMs, int maxTicks, std::function<bool()> cond, std::function<void()> done) {
    auto* timer = new QTimer(ctx);
    timer->setInterval(intervalMs);
    auto left = std::make_shared<int>(maxTicks);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cond, done, left] {
        // Stays true when cond throws, so the poll ends and done still runs instead of the same
        // check failing forever.
        bool finished = true;
        Ui::Guard([&] { finished = cond() || --*left <= 0; });
        if (!finished) return;
        timer->stop();
        timer->deleteLater();
        done();
    });
    // This first check is made at once and does not count against maxTicks; when it holds, done
    // runs inside this call.
    if (cond()) {
        timer->deleteLater();
        done();
        return;
    }
    timer->start();
}

}  // namespace

// A fire-and-forget coroutine of the script. An exception inside a step ends
// the run as a failure; it never reaches the event loop.
struct AutoRun::Task {
    // Script is a member function, so its object reaches the promise constructor. Neither end
    // suspends: Start runs the script up to its first wait, and the frame frees itself when the
    // script ends, so no handle may be kept past that point.
    struct promise_type {
        AutoRun* Run;
        explicit promise_type(AutoRun& run) : Run(&run) {}
        Task get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {
            std::string what = "bilinmeyen hata";
            try {
                throw;
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            Log::Write("UI HATASI: " + what);
            Ui::Guard([&] { Run->Fail("otomatik: adım başarısız — " + what); });
        }
    };
};

struct AutoRun::Awaiter {
    AutoRun* Run;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        Run->waiting_ = h;
        // Taken out of pending_ before the call, which leaves the slot empty for the next wait.
        // The local copy lives until this function returns, and the script is resumed no earlier
        // than the next turn.
        auto start = std::move(Run->pending_);
        Run->pending_ = nullptr;
        // done may outlive the run; ctx is null by then and the call does nothing.
        QPointer<AutoRun> ctx(Run);
        // Always resumed from a later turn of the event loop, never inside start.
        start([ctx, h] {
            if (ctx) QTimer::singleShot(0, ctx.data(), [ctx, h] { ctx->Resume(h); });
        });
    }
    void await_resume() const noexcept {}
};

// Resumes the script on the UI thread after ms milliseconds.
struct AutoRun::Delay {
    AutoRun* Run;
    int Ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        Run->waiting_ = h;
        QTimer::singleShot(Ms, Run, [run = Run, h] { run->Resume(h); });
    }
    void await_resume() const noexcept {}
};

// waiting_ is cleared before the frame is touched, because the resumed script may store its handle
// again at the next wait, and the destructor must not destroy a frame that has ended. Every wait
// of the script passes the same handle, so each start must call done just once.
void AutoRun::Resume(std::coroutine_handle<> h) {
    if (waiting_ != h) return;
    waiting_ = nullptr;
    // A run that already failed (its time ran out) drives nothing more.
    if (failed_)
        h.destroy();
    else
        h.resume();
}

AutoRun::~AutoRun() {
    if (auto h = std::exchange(waiting_, nullptr)) h.destroy();
}

AutoRun::Awaiter AutoRun::Await(std::function<void(std::function<void()>)> start) {
    // One slot is enough because the returned awaiter is awaited at once, before another Await can
    // fill it.
    pending_ = std::move(start);
    return Awaiter{this};
}

AutoRun::AutoRun(MainViewModel& vm, int overallLimitMs, int waitLimitMs)
    : QObject(&vm), vm_(vm), waitLimitMs_(waitLimitMs) {
    connect(&vm_, &MainViewModel::AllScored, this, [this] { Ui::Guard([this] { Start(); }); });
    connect(&vm_, &MainViewModel::SourceEmpty, this, [this] {
        Ui::Guard([this] {
            if (!started_) Fail("otomatik: kartta işlenecek yeni kare yok");
        });
    });
    connect(&vm_, &MainViewModel::AutoDone, this, [this] {
        if (ended_) return;
        ended_ = true;
        emit Finished(ExitCode());
    });
    QTimer::singleShot(overallLimitMs, this, [this] {
        Ui::Guard([this] {
            if (!ended_) Fail("otomatik: süre doldu, çalıştırma durduruldu");
        });
    });
}

// failed_ is set before the view-model is told, so if AfterOutput raises AutoDone directly,
// ExitCode already gives 1. A script that is waiting stays suspended until its own callback
// arrives.
void AutoRun::Fail(const std::string& logLine) {
    if (ended_ || failed_) return;
    failed_ = true;
    Log::Write(logLine);
    vm_.MarkAutoFailed();
    vm_.AfterOutput();
}

void AutoRun::Start() {
    if (started_ || ended_) return;
    started_ = true;
    Script();
}

AutoRun::Task AutoRun::Script() {
    MainViewModel& vm = vm_;
    const WorkflowOptions& o = vm.Options();
    auto snap = [&](const char* name) {
        return Await([&vm, name](std::function<void()> done) {
            if (vm.TakeShot)
                vm.TakeShot(QString::fromUtf8(name), std::move(done));
            else
                done();
        });
    };
    // Polls every 100 ms until cond holds or the wait limit passes.
    auto waitFor = [this](std::function<bool()> cond) -> std::function<void(std::function<void()>)> {
        return [this, cond](std::function<void()> done) {
            // The failed_ test comes first, so a failed run ends its wait at the next check
            // without asking cond. With the default limit this is 120000 / 100 = 1200 checks.
            PollUntil(
                this, 100, waitLimitMs_ / 100, [this, cond] { return failed_ || cond(); }, std::move(done));
        };
    };

    if (o.Think >= 1) co_await Delay{this, o.Think};
    if (vm.CurrentStep() == Step::Groups) {
        co_await snap("e1b-kisiler");
        vm.Next();
        co_await Delay{this, 400};
    }
    co_await snap("e1-kareler");
    if (o.Shots) {
        vm.Compare()->SetCompareMode(true);
        vm.Compare()->ZoomEyes();
        co_await snap("e1-gozler-100");
        vm.Compare()->ZoomFit();
        vm.Compare()->SetCompareMode(false);
        co_await Delay{this, 200};
    }
    // The chosen package before the step opens its job: no job is opened with
    // the default package only to be cancelled (a job number lost).
    if (o.Package) vm.PreferPackage(*o.Package);
    vm.Next();
    // Next leaves the step unchanged when it refuses the frame, so the step itself is the test.
    // With no selection at all, the second message is logged.
    if (vm.CurrentStep() != Step::Package) {
        const FrameVM* selected = vm.Compare()->Selected();
        if (selected && selected->Unreadable())
            Fail("otomatik: kare seçilemedi — seçili kare okunamadı: " + *selected->Data()->Error);
        else
            Fail("otomatik: kare seçilemedi — seçili karede yüz yok");
        co_return;
    }
    co_await snap("e3-paket");
    vm.Next();
    // Looks again every 100 ms while the package step is processing. The loop has no limit of its
    // own: the overall time limit sets failed_, and the Resume of the next Delay then destroys the
    // frame.
    for (;;) {
        if (failed_) co_return;
        if (vm.CurrentStep() == Step::Package) {
            if (vm.ProcessingLevel() == QStringLiteral("red")) {
                Log::Write("otomatik: işlenemedi — " + vm.ProcessingText().toStdString());
                vm.MarkAutoFailed();
                vm.AfterOutput();
                co_return;
            }
            if (!vm.Processing() && !vm.Job()) {
                Fail("otomatik: iş açılamadı — " + vm.ErrorText().toStdString());
                co_return;
            }
            if (!vm.Processing() && vm.Job() && vm.Job()->HasOutputs()) vm.Next();
            co_await Delay{this, 100};
            continue;
        }
        if (vm.CurrentStep() == Step::Review) {
            co_await snap("e2-isle");
            vm.Next();
        }
        break;
    }
    co_await Await(waitFor([&vm] { return vm.CurrentStep() == Step::Print && !vm.Print()->Preview().isNull(); }));
    // The wait also ends when its time has passed, so the condition has to be tested again here.
    if (vm.CurrentStep() != Step::Print || vm.Print()->Preview().isNull()) {
        Fail("otomatik: baskı adımına geçilemedi");
        co_return;
    }
    vm.Print()->setCustomerName(QStringLiteral("Deneme Müşteri"));
    co_await snap("e4-bas");
    if (o.EditDemo && vm.Job()) {
        // Until the edit render asked for last is applied: 150 ms, then at most
        // 200 checks 50 ms apart.
        auto waitRender = [&vm, this] {
            return Await([&vm, this](std::function<void()> done) {
                // PollUntil checks once immediately; without this pause it could find no busy text
                // yet and take a render that has not begun for a finished one. The checks add up
                // to at most 200 * 50 ms = 10 s, after which the script goes on anyway.
                QTimer::singleShot(150, this, [&vm, this, done] {
                    PollUntil(
                        this, 50, 200,
                        [&vm] { return !vm.Review()->BusyText().startsWith(QStringLiteral("Uygulanıyor")); }, done);
                });
            });
        };
        vm.GoFix();
        co_await Delay{this, 300};
        // Copied, so the edits below all start from the same measurements even if the job changes
        // during the waits. Without geometry only the light edit is shown.
        const auto geometry = vm.Job() ? vm.Job()->Facts.Geometry : std::nullopt;
        vm.Review()->setTabIndex(1);
        vm.Review()->setExposure(0.3);
        vm.Review()->setTemperature(0.2);
        co_await waitRender();
        co_await snap("e2-isik");
        if (geometry) {
            const double h = geometry->HeadPx;
            vm.Review()->setTabIndex(2);
            // Positions scale with the head. For HeadPx 1000, EyeX 2000 and ChinY 2600 the stroke
            // runs from (900, 2600) to (1000, 2900), with 50 as the next argument.
            vm.AddStroke({static_cast<float>(geometry->EyeX - 1.1 * h), static_cast<float>(geometry->ChinY),
                          static_cast<float>(geometry->EyeX - h), static_cast<float>(geometry->ChinY + 0.3 * h)},
                         0.05 * h, false);
            co_await waitRender();
            co_await snap("e2-maske");
            vm.Review()->setTabIndex(3);
            vm.Review()->setSkinSmooth(0.3);
            vm.AddSpot(geometry->EyeX + 0.15 * h, geometry->EyeY + 0.25 * h);
            co_await waitRender();
            co_await snap("e2-rotus");
            vm.Review()->setTabIndex(4);
            vm.MoveGuide(QStringLiteral("crown"), geometry->CrownY - 0.03 * h);
            co_await waitRender();
            co_await snap("e2-kilavuz");
        }
        if (vm.Job()) Log::Write("düzeltme demosu: " + vm.EditSummaryText());
        // Must come before Next: the preview from before the edits would otherwise satisfy the
        // wait below at once.
        vm.Print()->setPreview(QImage());
        vm.Next();
        co_await Await(waitFor([&vm] { return vm.CurrentStep() == Step::Print && !vm.Print()->Preview().isNull(); }));
        if (vm.CurrentStep() != Step::Print || vm.Print()->Preview().isNull()) {
            Fail("otomatik: düzeltmeden sonra baskı adımına geçilemedi");
            co_return;
        }
        co_await snap("e4-duzeltilmis");
    }
    // Any other text gives a PDF.
    const OutputKind kind = o.Output == "print"  ? OutputKind::Print
                            : o.Output == "jpeg" ? OutputKind::Jpeg
                            : o.Output == "tiff" ? OutputKind::Tiff
                                                 : OutputKind::Pdf;
    bool outputRan = false;
    co_await Await([&vm, kind, &outputRan](std::function<void()> done) {
        if (!vm.Job() || !vm.Job()->HasOutputs() || vm.Print()->Busy()) {
            done();
            return;
        }
        // Written before the output starts and read after the wait. It tells whether an output
        // could start, not whether it succeeded; a print that is not allowed leaves it false, and
        // the script fails below.
        outputRan = kind != OutputKind::Print || vm.Job()->Facts.PrintAllowed;
        vm.OutputAsync(kind, std::move(done));
    });
    if (!outputRan) {
        Fail("otomatik: çıktı alınamadı — " + vm.Print()->Message().toStdString());
        co_return;
    }
    co_await snap("bitti");
}

}  // namespace velmaro::app::vm
