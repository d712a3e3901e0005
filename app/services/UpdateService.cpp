/*
 * Finds, downloads and starts program updates, from a background schedule or on request.
 * CheckAsync and DownloadAsync take gate_, run CheckCore or DownloadCore, store the message and
 * then raise Changed; a check that finds a release may go straight on to its download.
 * PrepareAndLaunchAsync works from the Ready state that a finished download leaves. gate_ is held
 * through slow work, while state_ is held only briefly around the shared fields, so the getters do
 * not wait for the network.
 */
#include "app/services/UpdateService.h"

#include "app/common/Log.h"
#include "app/services/AppServices.h"
#include "app/services/SystemTexts.h"
#include "archive/VelmaroPaths.h"
#include "platform/Environment.h"
#include "platform/HeldProgram.h"
#include "updates/EmbeddedRoots.h"
#include "updates/UpdateChecker.h"
#include "updates/UpdateDownloader.h"
#include "updates/UpdatePlatform.h"
#include "updates/Url.h"

namespace velmaro::app {

namespace fs = std::filesystem;
using updates::UpdateCheckStatus;

namespace {

// What the installer is told: install without questions and close the
// running program.
const std::vector<std::string> kInstallerArguments = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                                      "/CLOSEAPPLICATIONS"};

// The downloaded installer copied where it can no longer change, when that
// copy matches the signed release; nothing when the file cannot be read or
// does not match. What is checked here is exactly what starts.
std::optional<platform::HeldProgram> HoldVerified(const fs::path& path, const updates::UpdateFile& file) {
    // An unreadable file and a mismatch both give nothing, so the caller handles them alike.
    // Errors other than IoError pass through.
    try {
        platform::HeldProgram held = platform::HeldProgram::Hold(path);
        if (updates::UpdateDownloader::Verify(held, file.Size, file.Sha256)) return held;
    } catch (const IoError&) {
    }
    return std::nullopt;
}

// Waits in short steps so that a stop request is seen while waiting.
constexpr auto kGateStep = std::chrono::milliseconds(50);

}  // namespace

UpdateService::Options UpdateService::Options::ForThisProgram() {
    Options options;
    // TrustStore and AutoDownload are stored as functions and called during a check, so a changed
    // download setting counts from the next check without a new service.
    options.TrustStore = &updates::EmbeddedRoots::CreateRelease;
    options.CurrentVersion = updates::UpdatePlatform::CurrentVersion();
    options.Platform = updates::UpdatePlatform::CurrentRid();
    options.UpdateFolder = archive::VelmaroPaths::Dir() / "guncelleme";
    options.AutoDownload = [] { return AppServices::Current().Settings.AutoDownloadUpdates; };
    return options;
}

UpdateService::UpdateService(Options options) : options_(std::move(options)) {}

UpdateService::~UpdateService() {
    // The stop request wakes the sleeping schedule, and the join keeps the members alive until its
    // thread has left them. Without the request the join could wait for a whole interval.
    if (background_.joinable()) {
        background_.request_stop();
        background_.join();
    }
}

UpdateService& UpdateService::Current() {
    // Made on first use, even when several threads arrive together, and destroyed at program exit,
    // which also ends the background thread.
    static UpdateService service(Options::ForThisProgram());
    return service;
}

std::string UpdateService::BaseAddress() {
    auto value = platform::EnvironmentValue("VELMARO_API_URL");
    if (value && !value->empty()) {
        if (value->back() != '/') *value += '/';
        // A value that does not parse is passed over in favour of the built-in address rather than
        // reported.
        if (updates::Url::Parse(*value)) return *value;
    }
    return updates::UpdateChecker::DefaultBaseAddress();
}

// ---- state -----------------------------------------------------------------

UpdatePhase UpdateService::Phase() const {
    // Like the other locking getters, this returns a copy made under the lock, so the caller's
    // value cannot change beneath it. Two getters called in a row may still see different moments.
    std::lock_guard lock(state_);
    return phase_;
}

std::optional<updates::UpdateManifest> UpdateService::Release() const {
    std::lock_guard lock(state_);
    return release_;
}

std::optional<fs::path> UpdateService::ReadyPath() const {
    std::lock_guard lock(state_);
    return readyPath_;
}

std::optional<std::string> UpdateService::StatusText() const {
    std::lock_guard lock(state_);
    return statusText_;
}

std::optional<DateTimeOffset> UpdateService::LastCheck() const {
    std::lock_guard lock(state_);
    return lastCheck_;
}

void UpdateService::SetIdle() {
    // Clears the release, its file and the path together with the phase. The status text and the
    // time of the last check stay.
    std::lock_guard lock(state_);
    phase_ = UpdatePhase::Idle;
    release_.reset();
    releaseFile_.reset();
    readyPath_.reset();
}

void UpdateService::SetPhase(UpdatePhase phase) {
    // Takes state_ itself, so it must not be called with that lock held: the mutex is not
    // recursive.
    std::lock_guard lock(state_);
    phase_ = phase;
}

void UpdateService::RaiseChanged() {
    if (Changed) Changed();
}

std::string UpdateService::ReadyMessage(const std::string& version) const {
    return "Velmaro " + version + " hazır — \"Yeniden başlat ve güncelle\" ile kurabilirsiniz.";
}

// ---- schedule and gate --------------------------------------------------------

void UpdateService::StartBackground() {
    std::call_once(started_, [this] {
        background_ = std::jthread([this](std::stop_token stop) {
            // This lock protects no data; the condition variable needs one to sleep on.
            std::mutex sleepLock;
            std::condition_variable_any sleeper;
            std::unique_lock lock(sleepLock);
            auto wait = options_.InitialDelay;
            // The predicate is constantly false, so wait_for returns false after a time-out and
            // after a stop alike. stop_requested is what tells them apart and ends the loop.
            while (!sleeper.wait_for(lock, stop, wait, [] { return false; }) && !stop.stop_requested()) {
                try {
                    CheckAsync(false, stop);
                } catch (const OperationCancelledError&) {
                    return;
                } catch (const std::exception& error) {
                    // A failed check is logged and the schedule carries on, with the next try
                    // after the full Interval.
                    Log::Write(std::string("güncelleme denetimi: ") + error.what());
                }
                wait = options_.Interval;
            }
        });
    });
}

// Returns true with gate_ locked, and the caller must then unlock it. Returns false when the limit
// passes, and throws when a stop is requested while waiting. Without a limit it does not give up
// by itself.
bool UpdateService::TakeGate(std::optional<std::chrono::milliseconds> limit, std::stop_token stop) {
    const auto end = limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
    // Tried before any clock or stop test, so a limit of zero still gets one attempt.
    if (gate_.try_lock()) return true;
    while (std::chrono::steady_clock::now() < end) {
        if (stop.stop_requested()) throw OperationCancelledError();
        // The last step is cut to the time left: a limit of 120 ms waits 50, 50 and then about 20
        // ms.
        const auto step =
            std::min<std::chrono::steady_clock::duration>(kGateStep, end - std::chrono::steady_clock::now());
        if (gate_.try_lock_for(step)) return true;
    }
    return false;
}

// ---- check ---------------------------------------------------------------------

std::string UpdateService::CheckAsync(bool manual, std::stop_token stop) {
    // A scheduled check does not wait for a busy gate, while a manual one waits up to ManualWait.
    // If the gate stays busy, the caller gets a message about the running work, and the stored
    // status text is left as it was.
    const auto limit = manual ? std::optional(options_.ManualWait) : std::optional(std::chrono::milliseconds(0));
    if (!TakeGate(limit, stop)) {
        std::lock_guard lock(state_);
        if (phase_ == UpdatePhase::Downloading && release_)
            return "Velmaro " + release_->Version + " indiriliyor, birazdan hazır olacak.";
        return "Güncellemeler zaten denetleniyor, bir dakika içinde sonuç gelir.";
    }
    // Adopts the lock TakeGate already took, so the gate is also released when CheckCore throws.
    // In that case neither the status text nor the check time is updated.
    std::unique_lock gate(gate_, std::adopt_lock);
    std::string message = CheckCore(manual, stop);
    {
        std::lock_guard lock(state_);
        statusText_ = message;
        lastCheck_ = DateTimeOffset::Now();
    }
    // Released before Changed is raised, so a handler that begins another operation does not meet
    // a gate still held by this one.
    gate.unlock();
    RaiseChanged();
    return message;
}

std::string UpdateService::CheckCore(bool manual, std::stop_token stop) {
    const std::string& version = options_.CurrentVersion;
    updates::UpdateCheckResult result;
    try {
        updates::UpdateChecker checker(
            options_.TrustStore(), version, options_.Platform,
            {.BaseAddress = BaseAddress(), .UserAgent = "Velmaro/" + version, .Client = options_.CheckClient});
        result = checker.CheckAsync(stop);
    } catch (const ArgumentError& error) {
        // These two errors become a Network result, so they are logged and reported on the same
        // path as a failed check.
        result = {UpdateCheckStatus::Network, std::nullopt, std::nullopt, error.what()};
    } catch (const InvalidOperationError& error) {
        result = {UpdateCheckStatus::Network, std::nullopt, std::nullopt, error.what()};
    }
    Log::Write("güncelleme denetimi: " + std::string(updates::NameOf(result.Status)) + " " +
               (result.Manifest ? result.Manifest->Version : "") + " " + result.Detail.value_or(""));

    switch (result.Status) {
        case UpdateCheckStatus::UpToDate:
        case UpdateCheckStatus::NoRelease:
            // An installer that is already downloaded survives this answer; any other phase is
            // reset.
            if (Phase() != UpdatePhase::Ready) SetIdle();
            return "Velmaro güncel (sürüm " + version + ").";
        case UpdateCheckStatus::Available: break;
        // Other outcomes only report a message and leave phase and release alone, so a release
        // found earlier can still be fetched.
        default: return result.Message(version).value_or("");
    }
    if (!result.IsAvailable()) return result.Message(version).value_or("");
    {
        std::lock_guard lock(state_);
        std::error_code missing;
        // The same version already on disk is not downloaded again. If its file has vanished, the
        // check goes on as for a new release. The error_code form of exists keeps a file system
        // error from throwing here.
        if (phase_ == UpdatePhase::Ready && release_ && release_->Version == result.Manifest->Version && readyPath_ &&
            fs::exists(*readyPath_, missing))
            return ReadyMessage(release_->Version);
        release_ = result.Manifest;
        releaseFile_ = result.File;
    }
    // Calls DownloadCore, not DownloadAsync, because this thread already holds the gate. The lock
    // on state_ had to end above, since both paths below take it again. A manual check downloads
    // whatever the setting says; a missing AutoDownload counts as off.
    if (manual || (options_.AutoDownload && options_.AutoDownload())) return DownloadCore(stop);
    SetPhase(UpdatePhase::Available);
    return "Velmaro " + result.Manifest->Version + " yayımlandı.";
}

// ---- download --------------------------------------------------------------------

std::string UpdateService::DownloadAsync(std::stop_token stop) {
    // The result can be ignored: with no limit this comes back only with the gate held, or throws
    // on a stop request.
    TakeGate(std::nullopt, stop);
    std::unique_lock gate(gate_, std::adopt_lock);
    std::string message = DownloadCore(stop);
    {
        std::lock_guard lock(state_);
        statusText_ = message;
    }
    gate.unlock();
    RaiseChanged();
    return message;
}

std::string UpdateService::DownloadCore(std::stop_token stop) {
    updates::UpdateManifest release;
    updates::UpdateFile file;
    {
        // The release and file are copied so that the long download runs without state_ and the
        // interface can read the phase meanwhile.
        std::lock_guard lock(state_);
        if (!release_ || !releaseFile_) return "İndirilecek güncelleme yok.";
        release = *release_;
        file = *releaseFile_;
        phase_ = UpdatePhase::Downloading;
    }
    // The gate is still held here, so a handler must not call CheckAsync or DownloadAsync directly
    // from this notification. Reading the state is fine, as state_ is free.
    RaiseChanged();
    try {
        updates::UpdateDownloader downloader(options_.DownloadClient, "Velmaro/" + options_.CurrentVersion);
        const fs::path path = downloader.DownloadAsync(file, options_.UpdateFolder, {}, stop);
        updates::UpdateDownloader::Cleanup(options_.UpdateFolder, path);
        {
            // Path and phase change under one lock, so PrepareAndLaunchAsync cannot find Ready
            // before the new path is in place.
            std::lock_guard lock(state_);
            readyPath_ = path;
            phase_ = UpdatePhase::Ready;
        }
        Log::Write("güncelleme hazır: " + release.Version + " " + path.string());
        return ReadyMessage(release.Version);
    } catch (const IoError& error) {
        // Download refusals, file and HTTP errors (time-outs included) are all I/O errors.
        SetPhase(UpdatePhase::Available);
        Log::Write(std::string("güncelleme indirilemedi: ") + error.what());
        return "Velmaro " + release.Version + " indirilemedi (" + SystemTexts::Clause(error.what()) +
               "). Bir sonraki denetimde yeniden denenecek.";
    } catch (const OperationCancelledError&) {
        // Nothing was downloaded; the release is still there to fetch.
        SetPhase(UpdatePhase::Available);
        throw;
    }
}

// ---- installer ---------------------------------------------------------------------

std::optional<std::string> UpdateService::PrepareAndLaunchAsync() {
    fs::path path;
    updates::UpdateFile file;
    {
        // The phase, path and file are tested and copied under one lock, so the check below
        // compares the file with the size and hash stored at that same moment.
        std::lock_guard lock(state_);
        if (phase_ != UpdatePhase::Ready || !readyPath_ || !releaseFile_ || !release_)
            return "Güncelleme henüz hazır değil.";
        path = *readyPath_;
        file = *releaseFile_;
    }
    // The held copy is what gets verified and later started, so it has to live until Launch
    // returns.
    std::optional<platform::HeldProgram> held = HoldVerified(path, file);
    if (!held) {
        updates::UpdateDownloader::TryDelete(path);
        {
            std::lock_guard lock(state_);
            // releaseFile_ is kept, so DownloadAsync can fetch the installer again without a new
            // check.
            phase_ = UpdatePhase::Available;
            readyPath_.reset();
        }
        RaiseChanged();
        return "İndirilen güncelleme dosyası bozulmuş görünüyor; silindi ve yeniden indirilecek.";
    }
    try {
        Launch(*held, path);
        return std::nullopt;
    } catch (const Error& error) {
        // The phase stays Ready and the file stays in place, so the operator can try the start
        // again.
        Log::Write(std::string("güncelleme uygulanamadı: ") + error.what());
        return "Güncelleme başlatılamadı (" + SystemTexts::Clause(error.what()) +
               "). Velmaro olduğu gibi çalışmaya devam ediyor; güncellemeyi üreticinin indirme sayfasından elle "
               "kurabilirsiniz.";
    }
}

void UpdateService::Launch(const platform::HeldProgram& installer, const fs::path& path) {
    // The held copy starts, directly and never through a shell: whatever
    // happens to the downloaded file after the check does not run.
    const int pid = installer.Start(kInstallerArguments, options_.UpdateFolder);
    // path serves only the log here; the program that runs comes from the held copy.
    Log::Write("güncelleme: kurulum başlatıldı " + path.string() + " pid " + std::to_string(pid));
}

}  // namespace velmaro::app
