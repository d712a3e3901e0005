#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "base/DateTimeOffset.h"
#include "updates/HttpClient.h"
#include "updates/TrustStore.h"
#include "updates/UpdateManifest.h"

namespace velmaro::platform {
class HeldProgram;
}

namespace velmaro::app {

enum class UpdatePhase {
    Idle = 0,       // nothing pending
    Available = 1,  // a newer release is known, not downloaded (or its download failed)
    Downloading = 2,
    Ready = 3,       // the installer is downloaded and verified
    ManualOnly = 4,  // the interface offers the maker's download page
};

// The program's software updates: a check 30 s after start and then every 12
// hours, and on the operator's request; the newer release a check found is
// downloaded into the update folder (at once or on request), verified again
// right before its installer is started. Every operation returns the Turkish
// message the interface shows. Checks and downloads are serialised by one
// gate; the state is guarded, so the interface may read it from any thread.
class UpdateService {
public:
    struct Options {
        // The keys a release must be signed with.
        std::function<updates::TrustStore()> TrustStore;
        // Nothing: the shared check and download clients.
        std::shared_ptr<const updates::HttpClient> CheckClient;
        std::shared_ptr<const updates::HttpClient> DownloadClient;
        std::string CurrentVersion;
        std::string Platform;
        std::filesystem::path UpdateFolder;
        // The automatic-download switch of the settings, read when a check finds a release.
        std::function<bool()> AutoDownload;
        std::chrono::milliseconds InitialDelay{std::chrono::seconds(30)};
        std::chrono::milliseconds Interval{std::chrono::hours(12)};
        // The gate wait of a manual check.
        std::chrono::milliseconds ManualWait{std::chrono::seconds(1)};

        // The release keys, this build's version and platform, the data
        // folder's "guncelleme" and the settings of the service container.
        static Options ForThisProgram();
    };

    explicit UpdateService(Options options);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // The process-wide service, made with Options::ForThisProgram on first use.
    static UpdateService& Current();

    // VELMARO_API_URL (with "/" appended) when it is an absolute address, else
    // the built-in address. Read afresh for every check.
    static std::string BaseAddress();

    // Starts the background schedule once; later calls do nothing.
    void StartBackground();
    std::string CheckAsync(bool manual, std::stop_token stop = {});
    std::string DownloadAsync(std::stop_token stop = {});
    // Nothing when the installer was started (the caller then closes the
    // program), else the message why not.
    std::optional<std::string> PrepareAndLaunchAsync();
    void SetIdle();

    UpdatePhase Phase() const;
    std::optional<updates::UpdateManifest> Release() const;
    std::optional<std::filesystem::path> ReadyPath() const;
    std::optional<std::string> StatusText() const;
    std::optional<DateTimeOffset> LastCheck() const;
    const std::string& CurrentVersion() const { return options_.CurrentVersion; }

    // Raised on the thread that finishes an operation. Set before the service
    // is shared with other threads.
    std::function<void()> Changed;

private:
    bool TakeGate(std::optional<std::chrono::milliseconds> limit, std::stop_token stop);
    std::string CheckCore(bool manual, std::stop_token stop);
    std::string DownloadCore(std::stop_token stop);
    std::string ReadyMessage(const std::string& version) const;
    void SetPhase(UpdatePhase phase);
    void RaiseChanged();
    void Launch(const platform::HeldProgram& installer, const std::filesystem::path& path);

    Options options_;
    std::timed_mutex gate_;
    mutable std::mutex state_;  // guards the members below
    UpdatePhase phase_ = UpdatePhase::Idle;
    std::optional<updates::UpdateManifest> release_;
    std::optional<updates::UpdateFile> releaseFile_;
    std::optional<std::filesystem::path> readyPath_;
    std::optional<std::string> statusText_;
    std::optional<DateTimeOffset> lastCheck_;
    std::once_flag started_;
    std::jthread background_;  // last: stopped before the rest goes
};

}  // namespace velmaro::app
