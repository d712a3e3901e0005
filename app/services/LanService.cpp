/*
 * Shares job numbers with the other PCs of a studio and keeps this PC's archive in step with them.
 * Reserving, committing and releasing go straight to the network node on the caller's thread.
 * Announcements and renumberings from the node need the archive, so they are queued and run one at
 * a time on a worker thread, which also retries unfinished ones on a timer. One mutex guards the
 * queue, the pending announcements, the last notice and the subscribers; archive work and
 * callbacks run outside it. On shutdown the worker ends before the node.
 */
#include "app/services/LanService.h"

#include <algorithm>
#include <chrono>
#include <stop_token>

#include "app/common/Log.h"
#include "app/services/LanKey.h"
#include "archive/AtomicFile.h"
#include "archive/Sqlite.h"
#include "base/AsciiText.h"
#include "base/WholeFile.h"
#include "network/FileJobNumberStore.h"

namespace velmaro::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPcIdFile = "pc-kimligi.txt";
constexpr std::string_view kNoNetworkNotice =
    "Ağ yok — diğer bilgisayarlar görünmüyor; iş no geçici, bağlantı dönünce gerekirse değişir.";

// White space and the bytes of a UTF-8 byte-order mark, which an editor may
// have put around the id.
constexpr std::string_view kAroundPcId = " \t\r\n\xEF\xBB\xBF";

// The PC's id from its file, made and stored on the first start. A file that
// does not hold an id is left as it is and this run uses a new one.
network::Guid PcId(const fs::path& dataFolder) {
    const fs::path file = dataFolder / kPcIdFile;
    if (auto text = WholeFile::TryRead(file)) {
        if (auto id = network::Guid::Parse(std::string(ascii::Trim(*text, kAroundPcId)))) return *id;
        return network::Guid::NewRandom();
    }
    const network::Guid id = network::Guid::NewRandom();
    archive::AtomicFile::WriteAllText(file, id.ToString());
    return id;
}

// The family number of a job or person number: its first three parts.
std::optional<archive::JobNumber> FamilyNumber(const std::string& jobNo) {
    std::size_t dashes = 0;
    std::size_t end = jobNo.size();
    // Cuts at the third dash: "S-W-12-3" becomes "S-W-12", while "S-W-12" has no third dash and
    // stays whole. Whether the rest is a number is left to TryParse.
    for (std::size_t i = 0; i < jobNo.size(); ++i) {
        if (jobNo[i] == '-' && ++dashes == 3) {
            end = i;
            break;
        }
    }
    return archive::JobNumber::TryParse(std::string_view(jobNo).substr(0, end));
}

}  // namespace

// Null means that numbering stays local, with the reason in message. The three error types caught
// below end that way; any other exception passes to the caller.
std::unique_ptr<LanService> LanService::TryStart(AppSettings& settings, const Environment& environment,
                                                 std::string& message) {
    message.clear();
    if (!settings.LanJobNumbers) {
        message = "İç ağ numara paylaşımı kapalı (Ayarlar).";
        return nullptr;
    }
    try {
        if (!settings.LanKey) {
            // After a settings file that could not be read, a new key would be
            // saved over the user's own one: numbering stays local this run.
            if (!settings.MayCreateLanKey())
                throw InvalidOperationError("ayarlar okunamadığı için iç ağ anahtarı oluşturulmadı");
            settings.LanKey = LanKey::NewText();
            // Saved before the node uses it, so the key the operator reads in the settings is the
            // one this PC works with.
            settings.Save(environment.DataFolder);
        }
        auto key = LanKey::Decode(*settings.LanKey);
        // The key's text stays out of the message: it goes to the log.
        if (!key) throw InvalidDataError("iç ağ anahtarı geçersiz (en az 16 baytlık Base64 olmalı)");

        network::JobNumberNodeOptions options;
        options.StudioCode = settings.StudioCode;
        options.Key = std::move(*key);
        options.PcId = PcId(environment.DataFolder);
        // Captures nothing, so the node can call it before the service exists and after it is
        // gone.
        options.ReportError = [](const std::string& text) { Log::Write("iç ağ hatası: " + text); };

        auto transport = std::make_shared<network::UdpMulticastTransport>();
        auto store = std::make_shared<network::FileJobNumberStore>(environment.DataFolder / "dizin" / "is-no-ag.json");
        auto node = std::make_shared<network::JobNumberNode>(options, transport, store);
        auto service =
            std::make_unique<LanService>(node, transport, environment.Archive, settings.StudioCode, environment.Retry);
        // Started after the service is built, because its constructor sets the handlers and an
        // early event would find none. The catch-up is only queued, so starting does not wait for
        // the archive.
        node->Start();
        service->CatchUpRenumbering();
        Log::Write("iç ağ: PC " + options.PcId.ToString() + ", arayüzler " + LanTexts::Interfaces(transport->Joined()));
        return service;
    } catch (const IoError& error) {
        message = error.what();
    } catch (const InvalidDataError& error) {
        message = error.what();
    } catch (const InvalidOperationError& error) {
        message = error.what();
    }
    message = "İç ağ başlatılamadı: " + message + " — numaralar yalnız bu bilgisayarda verilir.";
    Log::Write(message);
    return nullptr;
}

LanService::LanService(std::shared_ptr<network::JobNumberNode> node,
                       std::shared_ptr<network::UdpMulticastTransport> transport, ArchiveSource archive,
                       std::string studioCode, LanRetryTiming retry)
    : node_(std::move(node)), transport_(std::move(transport)), archive_(std::move(archive)),
      studioCode_(std::move(studioCode)), retry_(retry) {
    // The handlers and the worker hold this, so both must have ended before the members are
    // destroyed; Dispose sees to it.
    node_->SetHandlers({
        .JobSavedReceived = [this](const network::JobSavedAnnouncement& a) { OnAnnounce(a); },
        .NetworkWarning = [this](const std::string& text) { OnWarning(text); },
        .Renumbered = [this](const network::RenumberInfo& info) { OnRenumbered(info); },
    });
    // Started last, when the members and handlers are in place, since the new thread uses them at
    // once.
    worker_ = std::jthread([this](std::stop_token stop) { WorkLoop(stop); });
}

LanService::~LanService() {
    Dispose();
}

void LanService::Dispose() {
    // The worker goes first because its tasks still ask the node for replacements. A running task
    // is finished, queued ones are dropped. Do not call this from a callback on the worker, as a
    // thread cannot join itself. After an explicit Dispose the destructor calls the node's Dispose
    // a second time.
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    node_->Dispose();
}

std::int64_t LanService::NowMs() {
    // Wall-clock time, because UpdatedAtMs goes out to other PCs. The worker's timer uses the
    // steady clock, which a change of the system time does not move.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- numbers ---------------------------------------------------------------

archive::JobNumber LanService::Reserve(archive::JobArchive& archive, std::optional<DateTimeOffset> at) {
    const std::string week = archive::JobNumber::WeekOf(at.value_or(DateTimeOffset::Now()));
    std::stop_source cancel;
    auto allocation = node_->AllocateAsync(week, cancel.get_token());
    // When the wait runs out the allocation is asked to stop, not abandoned: get() below still
    // blocks until the node gives a number or throws.
    if (allocation.wait_for(std::chrono::milliseconds(ReserveWaitMs)) != std::future_status::ready) {
        cancel.request_stop();
    }
    const network::AllocatedNumber number = allocation.get();
    if (number.Temporary) SetNotice(std::string(kNoNetworkNotice));
    RaiseChanged();
    // The node chooses and the archive takes exactly that week and sequence, so the two do not
    // count apart.
    return archive.ReserveExact(number.Week, number.Seq);
}

void LanService::Committed(const std::string& jobNo, const std::string& relativeFolder,
                           const std::optional<std::string>& archiveId) {
    // A person's job stands for its family's number, so Commit can come again for the same number
    // when the next person is filed.
    const auto family = FamilyNumber(jobNo);
    if (!family) return;
    try {
        node_->Commit(family->Week, family->Seq);
    } catch (const InvalidOperationError& error) {
        // A number from the local fallback, or one another PC won meanwhile
        // (its renumbering follows): the job is filed all the same.
        Log::Write("iç ağ numarası kesinleştirilemedi: " + jobNo + ": " + error.what());
        // Nothing is announced under a number that this PC could not commit.
        return;
    }
    network::JobSavedAnnouncement announcement;
    announcement.JobNo = jobNo;
    announcement.RelativePath = relativeFolder;
    // Empty stands for unknown: IndexAnnounced on the receiving PC then skips its comparison of
    // archive ids.
    announcement.ArchiveId = archiveId.value_or("");
    announcement.UpdatedAtMs = NowMs();
    try {
        node_->AnnounceJobSaved(announcement);
    } catch (const std::exception& error) {
        // The number is committed by now, so a failed announcement is only logged and does not
        // disturb the caller's filing.
        Log::Write("iç ağ duyurusu gönderilemedi: " + jobNo + ": " + error.what());
    }
}

bool LanService::Released(const std::string& jobNo) {
    // False covers text that is no job number, a person's number with its third dash, and a
    // failure in the node; only the last is logged.
    const auto number = archive::JobNumber::TryParse(jobNo);
    // A person's number shares its family's number, which lives on.
    if (!number || std::count(jobNo.begin(), jobNo.end(), '-') != 2) return false;
    try {
        node_->Release(number->Week, number->Seq);
        return true;
    } catch (const std::exception& error) {
        Log::Write("iç ağ numarası bırakılamadı: " + jobNo + ": " + error.what());
        return false;
    }
}

// ---- events of the node ------------------------------------------------------

void LanService::OnWarning(const std::string& text) {
    Log::Write("iç ağ uyarısı: " + text);
    // Stored before the callbacks run, so a subscriber that asks for LastNotice finds the new
    // text. No archive is touched, which is why this needs no Post.
    SetNotice(text);
    RaiseNotice(text);
    RaiseChanged();
}

void LanService::OnAnnounce(const network::JobSavedAnnouncement& announcement) {
    // Captured by value: the task runs later on the worker, when the referenced announcement may
    // be gone.
    Post([this, announcement] { IndexAnnounced(announcement); });
}

void LanService::OnRenumbered(const network::RenumberInfo& info) {
    Post([this, info] { Renumber(info); });
}

void LanService::CatchUpRenumbering() {
    Post([this] { RenumberOwedJobs(); });
}

bool LanService::Settled(archive::JobArchive& archive, const network::JobSavedAnnouncement& announcement,
                         bool logIndexed) {
    // True tells the caller that no further try is needed, false that the announcement should wait
    // for a later one.
    switch (archive.TryIndexFolder(announcement.RelativePath)) {
        case archive::AnnouncedFolder::Indexed:
            ++indexed_;
            if (logIndexed) Log::Write("iç ağ duyurusu dizine eklendi: " + network::LogSafe(announcement.JobNo));
            RaiseChanged();
            return true;
        case archive::AnnouncedFolder::HeldLocally:
            // The archive has the folder and this PC's own copy stays the one
            // indexed: nothing was added.
            return true;
        case archive::AnnouncedFolder::NotIndexed: break;
    }
    return false;
}

void LanService::IndexAnnounced(const network::JobSavedAnnouncement& announcement) {
    auto archive = archive_ ? archive_() : nullptr;
    if (!archive) return;
    auto identity = archive->Identity();
    // Compared only when both sides name an archive. Without this test a relative path from
    // another root could match a folder here.
    if (identity && identity->Id && !announcement.ArchiveId.empty() && announcement.ArchiveId != *identity->Id)
        return;  // a job of another archive root
    if (Settled(*archive, announcement, true)) return;
    std::lock_guard lock(mutex_);
    // A newer announcement of the same job replaces the entry, with a fresh deadline and a higher
    // Order by which RetryPending tells the two apart.
    pending_[announcement.JobNo] = {announcement, NowMs() + retry_.PendingLifeMs, ++pendingOrder_};
    // Each call adds at most one entry, so dropping one restores the limit. The map is keyed by
    // job number, so age is found through Order: of 4, 2 and 9, entry 2 goes.
    if (pending_.size() > MaxPending) {
        auto oldest = pending_.begin();
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if (it->second.Order < oldest->second.Order) oldest = it;
        pending_.erase(oldest);
    }
}

void LanService::RetryPending() {
    auto archive = archive_ ? archive_() : nullptr;
    if (!archive) return;
    // Copied so that the slow archive work runs without the lock. Settled also ends in
    // RaiseChanged, which takes the mutex itself.
    std::vector<PendingEntry> entries;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [jobNo, entry] : pending_)
            entries.push_back(entry);
    }
    const std::int64_t now = NowMs();
    for (const auto& entry : entries) {
        // Settled is asked first, so an expired entry still gets a last try. With a deadline of
        // 1000 an unsettled entry is kept at 1000 and dropped at 1001.
        if (!Settled(*archive, entry.Announcement, false) && entry.DeadlineMs >= now) continue;
        std::lock_guard lock(mutex_);
        auto it = pending_.find(entry.Announcement.JobNo);
        // A newer announcement of the same job replaced it meanwhile: keep that.
        if (it != pending_.end() && it->second.Order == entry.Order) pending_.erase(it);
    }
}

void LanService::Renumber(const network::RenumberInfo& info) {
    auto archive = archive_ ? archive_() : nullptr;
    // Without an archive the operator is still told, using the studio code from the settings; the
    // move itself is left to RenumberOwedJobs.
    const std::string studio = archive ? archive->Studio() : studioCode_;
    const std::string oldNo = archive::JobNumber{studio, info.Week, info.OldSeq}.ToString();
    const std::string newNo = archive::JobNumber{studio, info.Week, info.NewSeq}.ToString();
    std::string text = "İş numarası değişti: " + oldNo + " → " + newNo +
                       " (iç ağ bölünmesi; aynı numarayı başka bilgisayar önce kaydetti). Fişteki eski numara "
                       "aramada bulunur.";
    if (archive) {
        // The two error types caught here still lead to the notice, with the reason added. Any
        // other exception skips the notice and ends in RunLogged.
        try {
            // Both the event and RenumberOwedJobs lead here, so a job already moved must be left
            // alone. The new number is reserved before the job takes it.
            if (archive->Get(oldNo) && !archive->Get(newNo)) {
                archive->ReserveExact(info.Week, info.NewSeq);
                archive->Renumber(oldNo, newNo, "iç ağ bölünmesi");
            }
        } catch (const IoError& error) {
            text += std::string(" (arşivde taşınamadı: ") + error.what() + ")";
        } catch (const NotFoundError& error) {
            text += std::string(" (arşivde taşınamadı: ") + error.what() + ")";
        }
    }
    Log::Write(text);
    SetNotice(text);
    RaiseNotice(text);
    RaiseChanged();
}

void LanService::RenumberOwedJobs() {
    auto archive = archive_ ? archive_() : nullptr;
    if (!archive) return;
    // Runs at start and with each retry over the replacements the node reports, to make good the
    // moves that Renumber did not finish.
    for (const network::RenumberInfo& info : node_->Replacements()) {
        const std::string oldNo = archive::JobNumber{archive->Studio(), info.Week, info.OldSeq}.ToString();
        const std::string newNo = archive::JobNumber{archive->Studio(), info.Week, info.NewSeq}.ToString();
        if (archive->Get(newNo)) continue;  // moved already
        // Only a job in this PC's own buffer: a job that the other PC saved
        // under the old number may be indexed here from the archive tree.
        const auto job = archive->Get(oldNo);
        if (job && job->Location == "yerel") Renumber(info);
    }
}

// ---- the worker --------------------------------------------------------------

void LanService::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    // Notified after the lock is released, so the woken worker does not run straight into it.
    wake_.notify_one();
}

void LanService::WorkLoop(std::stop_token stop) {
    const auto every = std::chrono::milliseconds(retry_.RetryEveryMs);
    auto nextRetry = std::chrono::steady_clock::now() + every;
    while (!stop.stop_requested()) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            // Ends on work, on a stop or at nextRetry. The predicate also catches work posted
            // before the wait began. When only the time ran out, work stays empty and RunLogged
            // passes over it.
            wake_.wait_until(lock, stop, nextRetry, [&] { return !work_.empty(); });
            if (stop.stop_requested()) return;
            if (!work_.empty()) {
                // Taken out under the lock but run outside it, so a task may call Post or raise
                // events.
                work = std::move(work_.front());
                work_.pop_front();
            }
        }
        // A steady stream of packets must not starve the retries.
        const bool retryDue = std::chrono::steady_clock::now() >= nextRetry;
        // Counted from now and not from the missed time, so late retries do not pile up: with a
        // period of 10 s, a retry due at 20 but reached at 47 runs once and comes again at 57.
        if (retryDue) nextRetry = std::chrono::steady_clock::now() + every;
        RunLogged(work);
        if (retryDue) {
            // Two separate calls, so that a failure in the first does not keep the second from
            // running.
            RunLogged([this] { RetryPending(); });
            RunLogged([this] { RenumberOwedJobs(); });
        }
    }
}

void LanService::RunLogged(const std::function<void()>& work) {
    if (!work) return;
    // An exception leaving the thread's function would end the whole program; logged here, it
    // costs one task and the loop goes on.
    try {
        work();
    } catch (const std::exception& error) {
        Log::Write(std::string("iç ağ arşiv işi yapılamadı: ") + error.what());
    }
}

// ---- texts -------------------------------------------------------------------

void LanService::SetNotice(const std::string& text) {
    std::lock_guard lock(mutex_);
    lastNotice_ = text;
}

void LanService::Subscribe(std::function<void()> changed, std::function<void(const std::string&)> notice) {
    std::lock_guard lock(mutex_);
    // There is one pair of callbacks, and a new call replaces it; empty functions switch them off.
    // A callback that was already copied for a call may still run once afterwards.
    changed_ = std::move(changed);
    notice_ = std::move(notice);
}

void LanService::RaiseChanged() {
    // Copied under the lock and called outside it, so the callback may use LastNotice or
    // Subscribe. It runs on the thread that raised the event: the node's, the worker or a caller
    // of Reserve.
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        changed = changed_;
    }
    if (changed) changed();
}

void LanService::RaiseNotice(const std::string& text) {
    std::function<void(const std::string&)> notice;
    {
        std::lock_guard lock(mutex_);
        notice = notice_;
    }
    if (notice) notice(text);
}

std::optional<std::string> LanService::LastNotice() const {
    std::lock_guard lock(mutex_);
    return lastNotice_;
}

std::size_t LanService::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

LanSnapshot LanService::Snapshot() const {
    // The values are read one after another without a common lock, so an event in between can show
    // in one and not yet in another.
    return {
        .PcId = node_->PcId(),
        .Joined = transport_->Joined(),
        .Peers = node_->Peers(),
        .IndexedCount = IndexedCount(),
        .Stats = node_->Stats(),
        .NowMs = NowMs(),
    };
}

}  // namespace velmaro::app
