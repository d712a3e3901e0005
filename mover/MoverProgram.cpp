/*
 * Chooses between three ways to run from the command line and returns the exit code. The service
 * loop checks the settings file, runs a pass, and then waits for the interval, a client's wake or
 * a stop. The loop and the status server's threads share the current Mover through a mutex-guarded
 * shared_ptr, and WakeSignal carries wakes and stops into the wait. A status query only listens to
 * the socket and takes no instance lock, so it works beside a running service.
 */
#include "mover/MoverProgram.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "archive/FileBytes.h"
#include "archive/MoverIpc.h"
#include "archive/VelmaroPaths.h"
#include "mover/Mover.h"
#include "mover/StatusServer.h"
#include "platform/Environment.h"
#include "platform/InstanceLock.h"
#include "platform/StopSignals.h"

namespace velmaro::mover {
namespace {

namespace fs = std::filesystem;
using archive::MoverStatus;

constexpr const char* LockFileName = "mostrel.lock";
constexpr int StatusLimitMs = 4000;
constexpr int PassIntervalSeconds = 10;
constexpr int MaxFailures = 8;
constexpr int MaxWaitSeconds = 300;

bool Has(const std::vector<std::string>& arguments, std::string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

// No value when the time cannot be read, for example because the file is missing. Creating or
// deleting the file therefore counts as a change, just like editing it.
std::optional<fs::file_time_type> SettingsStamp(const fs::path& dataFolder) {
    std::error_code error;
    auto stamp = fs::last_write_time(dataFolder / archive::MoverSettings::FileName, error);
    return error ? std::nullopt : std::optional(stamp);
}

std::string ClockText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

int RunStatusQuery() {
    std::stop_source stop;
    std::optional<MoverStatus> received;
    archive::MoverWake noWake;
    // Limits the query to 4 seconds. The predicate is always false, so only the timeout or the
    // jthread's own cancellation ends the wait; on an early answer the jthread's destructor
    // cancels and joins it. The timer is declared after stop, so stop is still alive when the
    // timer uses it.
    std::jthread timer([&stop](std::stop_token cancelled) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, cancelled, std::chrono::milliseconds(StatusLimitMs), [] { return false; });
        stop.request_stop();
    });
    archive::MoverIpc::Watch(
        [&](std::optional<MoverStatus> status) {
            // Only the first status counts; it also ends the watch before the time limit.
            if (status && !received) {
                received = status;
                stop.request_stop();
            }
        },
        noWake, stop.get_token());
    if (!received) {
        std::cout << "mostrelya ulaşılamadı" << std::endl;
        return 1;
    }
    std::cout << MoverStatus::ToJsonLine(*received) << std::endl;
    return 0;
}

// At most one pending wake, and the stop, for the service loop's wait.
class WakeSignal {
public:
    void Wake() {
        std::lock_guard lock(mutex_);
        pending_ = true;
        changed_.notify_all();
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    bool Stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    void Wait(int seconds) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return pending_ || stopped_; });
        // Cleared after the wait and not before it: a wake that came during a pass is still
        // pending here, so the next wait returns at once. Several wakes in that time lead to one
        // extra pass.
        pending_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;
    bool stopped_ = false;
};

int RunService(const fs::path& dataFolder) {
    std::stop_source stop;
    WakeSignal signal;
    // Sets both: the token reaches a running pass, while the signal ends the wait between passes.
    platform::RouteStopSignals([&stop, &signal] {
        stop.request_stop();
        signal.Stop();
    });
    std::mutex statusMutex;
    auto mover = std::make_shared<Mover>(LoadOptions(dataFolder));
    auto statusLine = [&] {
        std::shared_ptr<Mover> current;
        {
            std::lock_guard lock(statusMutex);
            // Runs on the server's threads. The copied pointer keeps the old Mover alive while its
            // status is read, even if the loop replaces it meanwhile, and the mutex is not held
            // during Status().
            current = mover;
        }
        return MoverStatus::ToJsonLine(current->Status());
    };
    std::unique_ptr<StatusServer> server;
    try {
        server =
            std::make_unique<StatusServer>(archive::MoverIpc::SocketPath(), statusLine, [&signal] { signal.Wake(); });
    } catch (const Error& error) {
        std::cerr << "durum soketi açılamadı: " << error.what() << std::endl;  // passes go on without it
    }
    std::cout << "velmaro-mostrel başladı (pid " << platform::ProcessId() << "); tampon "
              << mover->BufferTree().string() << std::endl;
    int failures = 0;
    auto stamp = SettingsStamp(dataFolder);
    while (!signal.Stopped()) {
        // Read before the settings are loaded, so an edit made during the load shows up as another
        // change on the next round.
        auto now = SettingsStamp(dataFolder);
        if (now != stamp) {
            stamp = now;
            auto fresh = std::make_shared<Mover>(LoadOptions(dataFolder));
            // Only the loop's thread assigns mover, so that thread reads it without the lock; the
            // lock is for the readers in statusLine.
            std::lock_guard lock(statusMutex);
            mover = fresh;
        }
        int count = -1;
        try {
            count = mover->Pass(stop.get_token());
        } catch (const std::exception& error) {
            std::cerr << "geçiş hatası: " << error.what() << std::endl;
        }
        // An offline archive counts as a failure even when the pass returned 0, so the wait grows
        // then too. The cap keeps the count within what WaitSeconds tells apart.
        failures = count >= 0 && mover->Status().TargetOnline ? 0 : std::min(failures + 1, MaxFailures);
        // A pass that had nothing to do prints nothing; -1 and verified jobs do print.
        if (count != 0) {
            std::cout << ClockText() << " " << statusLine() << std::endl;
        }
        signal.Wait(WaitSeconds(failures));
    }
    // The server's threads use signal, mover and statusMutex, so they are joined before these go
    // out of scope.
    server.reset();
    return 0;
}

}  // namespace

int WaitSeconds(int failures) {
    if (failures <= 0) {
        return PassIntervalSeconds;
    }
    // One failure gives 1 << 2 = 4, seven give 1 << 8 = 256, and eight give 512, cut to 300.
    // Limiting the count first also keeps the shift in range.
    return std::min(1 << (std::min(failures, MaxFailures) + 1), MaxWaitSeconds);
}

archive::MoverOptions LoadOptions(const fs::path& dataFolder) {
    try {
        auto bytes = archive::FileBytes::ReadIfExists(dataFolder / archive::MoverSettings::FileName);
        if (bytes) {
            return archive::MoverSettings::Parse(*bytes, dataFolder);
        }
    } catch (const Error& error) {
        std::cerr << "ayarlar okunamadı: " << error.what() << std::endl;
    }
    return archive::MoverSettings::Defaults(dataFolder);
}

int RunProgram(const std::vector<std::string>& arguments) {
    fs::path dataFolder = archive::VelmaroPaths::Create();
    if (Has(arguments, "--status")) {
        return RunStatusQuery();
    }
    // Held until this function returns, so it covers the single pass as well as the service.
    auto lock = platform::InstanceLock::TryAcquire(dataFolder / LockFileName);
    if (!lock) {
        std::cerr << "mostrel zaten çalışıyor" << std::endl;
        return 3;
    }
    if (Has(arguments, "--once")) {
        Mover mover(LoadOptions(dataFolder));
        int count = mover.Pass();
        std::cout << count << " iş doğrulandı · " << MoverStatus::ToJsonLine(mover.Status()) << std::endl;
        return count < 0 ? 2 : 0;
    }
    return RunService(dataFolder);
}

}  // namespace velmaro::mover
