/*
 * Polls for memory cards and a hot folder, and lists the picture files found on one. The timer
 * thread sleeps in Run and calls Poll, which compares the sources from Scan with known_ by key and
 * raises Removed and Inserted for the differences. busy_ lets one poll run at a time, and Dispose
 * uses it together with disposed_ to make sure that no event follows. ListFrames and IsNew are
 * static and touch none of this state: the first turns a folder into ordered frames, the second
 * tells which of them lie after an earlier job's last frame.
 */
#include "app/services/CardWatcher.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <system_error>

#include "app/common/Log.h"
#include "base/AsciiText.h"
#include "base/Errors.h"
#include "core/import/Importer.h"

namespace velmaro::app {
namespace {

namespace fs = std::filesystem;

// The error_code overload turns an unreadable or vanished drive into false instead of an
// exception, so one bad volume does not end the scan.
bool HasDcim(const fs::path& root) {
    std::error_code ec;
    return fs::is_directory(root / "DCIM", ec);
}

// The folder's last name, separators at the end left out first.
std::string LastName(std::string folder) {
    // Without this "/media/card/" would give an empty name instead of "card".
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    const auto slash = folder.find_last_of("/\\");
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// The file clock's epoch is left to the implementation, so the time is converted to the system
// clock before it is counted from the Unix epoch.
DateTimeOffset UtcTime(fs::file_time_type time) {
    const auto since = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return DateTimeOffset::FromUnixNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count(), 0);
}

struct FoundFile {
    fs::path Path;
    std::string Name;
};

// Every supported file under folder in a fixed order (ordinal by full path),
// so that the pairing below does not depend on the file system's own order.
std::vector<FoundFile> SupportedFiles(const fs::path& folder) {
    std::error_code ec;
    // For a path that exists but is no directory ec stays clear, and the message then carries no
    // system text.
    if (!fs::is_directory(folder, ec)) {
        throw IoError("Klasör okunamadı: " + folder.string() + (ec ? " (" + ec.message() + ")" : ""));
    }
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) throw IoError("Klasör okunamadı: " + folder.string() + " (" + ec.message() + ")");
    std::vector<FoundFile> files;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        // An error while moving on ends the walk without throwing; the files found so far are
        // still returned.
        if (ec) break;
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        std::error_code typeError;
        if (name.empty() || name.front() == '.') {
            // Skipping the entry alone would not keep the walk out of a hidden folder; its
            // contents would still come up one by one.
            if (it->is_directory(typeError)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(typeError) || !imports::Importer::IsSupported(path)) continue;
        files.push_back({path, std::move(name)});
    }
    std::sort(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) { return a.Path < b.Path; });
    return files;
}

}  // namespace

std::string ToText(const CardSource& source) {
    return "CardSource { Key = " + source.Key + ", Label = " + source.Label + ", ScanDir = " + source.ScanDir +
           ", Removable = " + (source.Removable ? "True" : "False") + " }";
}

// A missing companion is printed as an empty text.
std::string ToText(const CardFrame& frame) {
    return "CardFrame { Path = " + frame.Path + ", Name = " + frame.Name +
           ", MtimeUtc = " + frame.MtimeUtc.ToIsoString() + ", Size = " + std::to_string(frame.Size) +
           ", Companion = " + frame.Companion.value_or("") + " }";
}

// The thread starts as soon as timer_ is constructed and uses the other members at once. timer_
// must therefore stay the last member declared in the class.
CardWatcher::CardWatcher(std::optional<std::string> hotFolder, Events events, VolumeLister volumes, Timing timing)
    : hotFolder_(std::move(hotFolder)), events_(std::move(events)), volumes_(std::move(volumes)), timing_(timing),
      timer_([this](std::stop_token stop) { Run(std::move(stop)); }) {}

CardWatcher::~CardWatcher() {
    Dispose();
}

CardWatcher::VolumeLister CardWatcher::SystemVolumes() {
    return [] { return platform::RemovableVolumes().List(); };
}

void CardWatcher::Run(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    auto wait = timing_.First;
    while (true) {
        // The predicate is always false, so only the timeout or a stop request ends the wait. The
        // mutex is local and guards nothing; the condition variable just needs one to give a sleep
        // that can be interrupted.
        wake.wait_for(lock, stop, wait, [] { return false; });
        if (stop.stop_requested()) return;
        // The next wait begins after Poll has returned, so the time between two polls is Every
        // plus the length of the poll.
        wait = timing_.Every;
        lock.unlock();
        Poll();
        lock.lock();
    }
}

void CardWatcher::Dispose() {
    // Set before anything is waited for, so that a poll starting from now on returns without
    // scanning.
    disposed_ = true;
    if (timer_.joinable() && timer_.get_id() != std::this_thread::get_id()) {
        timer_.request_stop();
        timer_.join();
    }
    // The join covers only polls of the watcher's own thread; this waits for one called from
    // another thread. Inside an event handler busy_ stays true until the handler returns, so a
    // call from there would wait forever.
    busy_.wait(true);
}

std::vector<CardSource> CardWatcher::Scan() const {
    std::vector<CardSource> sources;
    if (hotFolder_ && !hotFolder_->empty() && HasDcim(*hotFolder_)) {
        // The prefixes "hot:" and "vol:" keep the keys apart even when the hot folder is itself
        // the root of a removable volume.
        sources.push_back({"hot:" + *hotFolder_, "Sıcak klasör (" + LastName(*hotFolder_) + ")",
                           (fs::path(*hotFolder_) / "DCIM").string(), false});
    }
    for (const platform::RemovableVolume& volume : volumes_()) {
        if (!HasDcim(volume.Root)) continue;
        std::string label = "SD kart (" + volume.Device + ")";
        if (!volume.Label.empty()) label += " " + volume.Label;
        sources.push_back({"vol:" + volume.Root, std::move(label), (fs::path(volume.Root) / "DCIM").string(), true});
    }
    return sources;
}

void CardWatcher::Poll() {
    // The exchange tests and claims the flag in one step, so of two callers exactly one goes on
    // and the other does not queue up behind it.
    if (busy_.exchange(true)) return;
    // Clears the flag on each way out of Poll, early returns included, and wakes a Dispose that is
    // waiting on it.
    struct ClearBusy {
        std::atomic<bool>& Busy;
        ~ClearBusy() {
            Busy = false;
            Busy.notify_all();
        }
    } clear{busy_};
    // Checked only after busy_ is taken: either Dispose finds the flag set and waits for this
    // poll, or this poll sees disposed_ and leaves.
    if (disposed_) return;

    std::vector<CardSource> removed;
    std::vector<CardSource> added;
    try {
        std::map<std::string, CardSource> scanned;
        for (CardSource& source : Scan())
            scanned.emplace(source.Key, std::move(source));
        // Taken after the scan, which may be slow, and released before the events, so handlers run
        // without it. If Scan throws, known_ is unchanged and no source is reported as removed.
        std::lock_guard lock(knownMutex_);
        // With A and B known and B and C scanned, A goes to removed here and C to added in the
        // next loop.
        for (auto it = known_.begin(); it != known_.end();) {
            if (scanned.contains(it->first)) {
                ++it;
            } else {
                removed.push_back(std::move(it->second));
                it = known_.erase(it);
            }
        }
        for (auto& [key, source] : scanned) {
            // known_ receives a copy, so the original can still be moved into added. An entry
            // already known is not overwritten, so a later Removed event carries the label that
            // was seen first.
            if (known_.emplace(key, source).second) added.push_back(std::move(source));
        }
    } catch (const std::exception& e) {
        // A drive that fails half-way is tried again at the next poll.
        Log::Write(std::string("kart tarama hatası: ") + e.what());
        return;
    } catch (...) {
        Log::Write("kart tarama hatası");
        return;
    }
    // A subscriber's failure must neither end the watcher's thread nor hide the other sources.
    const auto raise = [](const std::function<void(const CardSource&)>& handler, const CardSource& source) {
        if (!handler) return;
        try {
            handler(source);
        } catch (const std::exception& e) {
            Log::Write(std::string("kart olayı hatası: ") + e.what());
        } catch (...) {
            Log::Write("kart olayı hatası");
        }
    };
    // Removals go out first, so when one card is swapped for another within a poll, handlers see
    // the old one leave before the new one arrives.
    for (const CardSource& source : removed)
        raise(events_.Removed, source);
    for (const CardSource& source : added)
        raise(events_.Inserted, source);
}

std::vector<CardFrame> CardWatcher::ListFrames(const fs::path& folder) {
    // Group by (folder, stem in ASCII lower case), keeping first-seen order.
    std::map<std::pair<std::string, std::string>, std::vector<const FoundFile*>> groups;
    const std::vector<FoundFile> files = SupportedFiles(folder);
    for (const FoundFile& file : files) {
        // "IMG_7.JPG" and "img_7.jpg" in one folder share a key, while the same name in another
        // folder is a separate frame. The groups point into files, which must not change while
        // they are in use.
        groups[{file.Path.parent_path().string(), ascii::ToLower(file.Path.stem().string())}].push_back(&file);
    }
    std::vector<CardFrame> frames;
    frames.reserve(groups.size());
    for (const auto& [key, members] : groups) {
        const auto raw = std::find_if(members.begin(), members.end(), [](const FoundFile* f) {
            return imports::Importer::Detect(f->Path) == imports::SourceFormat::Raw;
        });
        // Without a RAW file the first member in path order stands for the group, and the others
        // do not appear in the result.
        const FoundFile& main = raw != members.end() ? **raw : *members.front();
        std::optional<std::string> companion;
        if (raw != members.end()) {
            for (const FoundFile* other : members) {
                if (other != &main) {
                    companion = other->Path.string();
                    break;
                }
            }
        }
        std::error_code ec;
        const auto time = fs::last_write_time(main.Path, ec);
        if (ec) continue;  // gone since it was listed
        const auto size = fs::file_size(main.Path, ec);
        if (ec) continue;
        frames.push_back({main.Path.string(), main.Name, UtcTime(time), static_cast<int64_t>(size), companion});
    }
    // Time, then name is the same order IsNew compares by, so the new frames of a card form the
    // end of this list.
    std::stable_sort(frames.begin(), frames.end(), [](const CardFrame& a, const CardFrame& b) {
        if (a.MtimeUtc.UtcTicks() != b.MtimeUtc.UtcTicks()) return a.MtimeUtc.UtcTicks() < b.MtimeUtc.UtcTicks();
        return a.Name < b.Name;
    });
    return frames;
}

bool CardWatcher::IsNew(const CardFrame& frame, const std::optional<CardBoundary>& boundary) {
    if (!boundary) return true;
    const int64_t frameTicks = frame.MtimeUtc.UtcTicks();
    const int64_t boundaryTicks = boundary->first.UtcTicks();
    // The boundary frame itself is not new, as its name is equal and not greater. Names compare
    // character by character: at the same time "IMG_10" counts as before "IMG_9".
    return frameTicks > boundaryTicks || (frameTicks == boundaryTicks && frame.Name > boundary->second);
}

}  // namespace velmaro::app
