#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/services/AppSettings.h"
#include "app/services/LanTexts.h"
#include "archive/JobArchive.h"
#include "network/JobNumberNode.h"
#include "network/UdpMulticastTransport.h"

namespace velmaro::app {

// How announcements whose folder is not in the archive yet are retried.
struct LanRetryTiming {
    std::int64_t RetryEveryMs = 10'000;        // first retry after this, then at this interval
    std::int64_t PendingLifeMs = 30 * 60'000;  // an announcement is dropped this long after it came

    bool operator==(const LanRetryTiming&) const = default;
};

// Joins the main program to LAN job numbering: starts the node from the
// settings, turns its numbers into reserved numbers of the job index, commits
// and releases them as jobs are output or cancelled, announces saved jobs and
// indexes the ones other PCs announce, and follows renumbering.
//
// Archive work that packets cause (announcements, renumbering, their retries)
// runs on the service's own worker, never on the node's receive thread: a slow
// archive share must not hold up the numbering protocol.
class LanService {
public:
    using ArchiveSource = std::function<std::shared_ptr<archive::JobArchive>()>;

    // What the start needs besides the settings: the data folder, the open
    // archive (read whenever work needs it) and the retry timing.
    struct Environment {
        std::filesystem::path DataFolder;
        ArchiveSource Archive;
        LanRetryTiming Retry;
    };

    static constexpr std::int64_t ReserveWaitMs = 10'000;
    // Announcements waiting for their folder; more are dropped (the oldest
    // first), since every entry comes from the network.
    static constexpr std::size_t MaxPending = 1000;

    // Nothing, with `message` saying why, when LAN numbering is off or cannot
    // start. May create the LAN key and save the settings.
    static std::unique_ptr<LanService> TryStart(AppSettings& settings, const Environment& environment,
                                                std::string& message);

    LanService(std::shared_ptr<network::JobNumberNode> node, std::shared_ptr<network::UdpMulticastTransport> transport,
               ArchiveSource archive, std::string studioCode, LanRetryTiming retry = {});
    ~LanService();
    LanService(const LanService&) = delete;
    LanService& operator=(const LanService&) = delete;

    // A number the LAN agreed on, reserved in the index. Waits at most about
    // ten seconds; a time-out is an OperationCancelledError, a refusal of the
    // node its InvalidOperationError.
    archive::JobNumber Reserve(archive::JobArchive& archive, std::optional<DateTimeOffset> at = std::nullopt);
    // Called after the job was filed: commits the family number and announces
    // the job. The work is done by then, so a refused commit (a number from the
    // local fallback, or one being renumbered) or a failed announcement is
    // logged, not raised.
    void Committed(const std::string& jobNo, const std::string& relativeFolder,
                   const std::optional<std::string>& archiveId);
    // Called after a job was cancelled: gives an open family number back to
    // the LAN. The cancel is done by then, so a refusal is logged, not raised;
    // the result says whether the number was released.
    bool Released(const std::string& jobNo);

    // Moves the jobs of this PC that still carry a number the node has
    // replaced (a renumbering whose event was lost to a crash, or that came
    // before the job was saved) to their new numbers. Runs on the worker at
    // start and with every retry; doing it twice changes nothing.
    void CatchUpRenumbering();

    // The status texts (LanTexts) of this moment.
    LanSnapshot Snapshot() const;
    std::string Short() const { return LanTexts::Short(Snapshot()); }
    std::string Describe() const { return LanTexts::Describe(Snapshot()); }
    std::vector<std::string> PeerLines() const { return LanTexts::PeerLines(Snapshot()); }
    std::optional<std::string> LastNotice() const;
    std::int32_t IndexedCount() const { return indexed_.load(); }
    std::size_t PendingCount() const;

    // Changed: the LAN state or the notice changed; Notice: a text for the
    // user. Raised on the LAN's threads (subscribers move to their own); the
    // node runs already, so subscribing may happen while events are raised.
    void Subscribe(std::function<void()> changed, std::function<void(const std::string&)> notice);

    // Stops the worker, then the node (which ends the transport).
    void Dispose();

    // The handlers the node calls; public for the node's wiring.
    void OnWarning(const std::string& text);
    void OnAnnounce(const network::JobSavedAnnouncement& announcement);
    void OnRenumbered(const network::RenumberInfo& info);

private:
    struct PendingEntry {
        network::JobSavedAnnouncement Announcement;
        std::int64_t DeadlineMs = 0;
        std::uint64_t Order = 0;
    };

    void Post(std::function<void()> work);
    void WorkLoop(std::stop_token stop);
    // Archive work that fails is logged; the worker goes on.
    static void RunLogged(const std::function<void()>& work);
    void IndexAnnounced(const network::JobSavedAnnouncement& announcement);
    // Whether the announced folder needs no more tries; counts what it indexed.
    bool Settled(archive::JobArchive& archive, const network::JobSavedAnnouncement& announcement, bool logIndexed);
    void Renumber(const network::RenumberInfo& info);
    void RenumberOwedJobs();
    void RetryPending();
    void SetNotice(const std::string& text);
    void RaiseChanged();
    void RaiseNotice(const std::string& text);
    static std::int64_t NowMs();

    std::shared_ptr<network::JobNumberNode> node_;
    std::shared_ptr<network::UdpMulticastTransport> transport_;
    ArchiveSource archive_;
    std::string studioCode_;
    LanRetryTiming retry_;
    std::atomic<std::int32_t> indexed_{0};

    mutable std::mutex mutex_;  // guards everything below
    std::function<void()> changed_;
    std::function<void(const std::string&)> notice_;
    std::optional<std::string> lastNotice_;
    std::map<std::string, PendingEntry> pending_;
    std::uint64_t pendingOrder_ = 0;
    std::deque<std::function<void()>> work_;
    std::condition_variable_any wake_;
    std::jthread worker_;
};

}  // namespace velmaro::app
