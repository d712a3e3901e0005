/*
 * Tests how memory cards and a watched folder are noticed and how the frames on them are listed.
 * The watcher gets temporary folders and a made-up list of mounted volumes in place of real cards,
 * and most tests call its poll themselves, so that each change on disk is followed by a known
 * number of polls. A recorder collects the events as short texts, which are then compared in
 * order. The last test lets the real timer run and checks what disposing the watcher promises.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/services/CardWatcher.h"
#include "base/Errors.h"
#include "tests/services/CardFixtures.h"
#include "tests/support/TempDir.h"

namespace velmaro::app {
namespace {

using namespace velmaro::testing;
using std::chrono::seconds;

// Events as a subscriber sees them, in order: "+key" inserted, "-key" removed.
struct Recorder {
    // Guards both lists, since a watcher may deliver from its timer thread. The tests read the
    // inserted sources without it, which is sound only while the polls run on the test's own
    // thread.
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<std::string> Seen;
    // Unlike the list of texts, this one is not emptied between checks, so index 1 is the second
    // insertion of the whole test.
    std::vector<CardSource> Inserted;

    // The callbacks hold a pointer to this recorder, so it has to outlive the watcher. The tests
    // declare it first, which makes it the last of the two to be destroyed.
    CardWatcher::Events Events() {
        return {[this](const CardSource& s) { Add("+" + s.Key, &s); },
                [this](const CardSource& s) { Add("-" + s.Key); }};
    }
    // Removals pass no source and leave only their text. The source is copied here, so the pointer
    // need only be good for the duration of the call.
    void Add(std::string entry, const CardSource* inserted = nullptr) {
        std::lock_guard lock(Mutex);
        Seen.push_back(std::move(entry));
        if (inserted) Inserted.push_back(*inserted);
        Changed.notify_all();
    }
    std::vector<std::string> Take() {
        std::lock_guard lock(Mutex);
        // Hands over the events since the last call and leaves the list empty. Two polls followed
        // by one expected text therefore also prove that one of the polls stayed silent.
        return std::exchange(Seen, {});
    }
    // Waits (as a guard against a hang, not a measure) until count events arrived.
    bool WaitFor(size_t count) {
        std::unique_lock lock(Mutex);
        // The condition is checked before sleeping, so events that came earlier count as well. On
        // a timeout the result is false.
        return Changed.wait_for(lock, seconds(20), [&] { return Seen.size() >= count; });
    }
};

// A timer that never fires during a test: polls are the test's own.
constexpr CardWatcher::Timing Manual{std::chrono::hours(1), std::chrono::hours(1)};

TEST(CardFrames, ListsOneFramePerStemWithRawTwinsPairedAndOrderedByTimeThenName) {
    TempDir card;
    const fs::path dcim = card / "DCIM";
    // The same four bytes go into each file, whatever its ending. The listing can thus only go by
    // names and times, and each size has to be 4.
    const std::vector<uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xD9};
    struct File {
        const char* Path;
        int64_t Seconds;
    };
    // The seconds deliberately disagree with the names: IMG_0001 in the second folder is older
    // than IMG_9 in the first. The files to be skipped carry 0 and would come first if they were
    // listed.
    for (const File& f :
         {File{"100CANON/IMG_0001.JPG", 5}, File{"100CANON/IMG_0001.CR2", 5}, File{"100CANON/A.jpg", 1},
          File{"100CANON/a.JPG", 1}, File{"100CANON/IMG_9.JPG", 3}, File{"100CANON/IMG_10.JPG", 3},
          File{"100CANON/IMG_0002.PNG", 4}, File{"100CANON/IMG_0002.JPG", 4}, File{"100CANON/IMG_0003.NEF", 6},
          File{"101CANON/IMG_0001.JPG", 2}, File{"100CANON/.hidden.jpg", 0}, File{"100CANON/notes.txt", 0},
          File{".thumbs/IMG_0005.JPG", 0}, File{"100CANON/._IMG_0001.JPG", 0}}) {
        WriteFile(dcim / f.Path, bytes, f.Seconds);
    }
    const std::vector<CardFrame> frames = CardWatcher::ListFrames(dcim);

    struct Expected {
        const char* Path;
        const char* Companion;
    };
    // A RAW file becomes the frame and its JPEG the companion, while a PNG and a JPEG of one stem
    // leave only the JPEG. At equal times names are compared character by character, so IMG_10
    // precedes IMG_9 because '1' sorts before '9'.
    const std::vector<Expected> expected{
        {"100CANON/A.jpg", nullptr},         // a.JPG is the same frame
        {"101CANON/IMG_0001.JPG", nullptr},  // another folder: another frame
        {"100CANON/IMG_10.JPG", nullptr},    // same time: ordinal name order
        {"100CANON/IMG_9.JPG", nullptr},
        {"100CANON/IMG_0002.JPG", nullptr},  // no RAW: the twin is not listed at all
        {"100CANON/IMG_0001.CR2", "100CANON/IMG_0001.JPG"},
        {"100CANON/IMG_0003.NEF", nullptr},
    };
    // Stops the test on a wrong count, as the loop below would otherwise index past the end of the
    // list.
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(ToText(frames[i]));
        EXPECT_EQ(frames[i].Path, (dcim / expected[i].Path).string());
        EXPECT_EQ(frames[i].Name, fs::path(expected[i].Path).filename().string());
        EXPECT_EQ(frames[i].Size, 4);
        if (expected[i].Companion) {
            EXPECT_EQ(frames[i].Companion, (dcim / expected[i].Companion).string());
        } else {
            EXPECT_FALSE(frames[i].Companion);
        }
    }
    // The fixture's base time is 10:00:00 UTC and this file was written with 6 seconds, so the
    // file time arrives unshifted by the local time zone.
    EXPECT_EQ(frames.back().MtimeUtc.ToIsoString(), "2026-05-02T10:00:06+00:00");
}

TEST(CardFrames, AFolderThatCannotBeReadIsAnInputOutputError) {
    TempDir card;
    // A missing folder throws and an existing empty one gives an empty list, so a caller can tell
    // a card that has gone from one without pictures.
    EXPECT_THROW(CardWatcher::ListFrames(card / "yok"), IoError);
    EXPECT_TRUE(CardWatcher::ListFrames(card.Path()).empty());
}

TEST(CardFrames, IsNewComparesTimeThenNameWithTheBoundary) {
    const DateTimeOffset ten = *DateTimeOffset::Parse("2026-05-02T10:00:00Z");
    // 13:00 at +03:00 is the same instant as 10:00 UTC. The boundary uses this form, so the cases
    // at equal time hold only if instants are compared and not clock readings.
    const DateTimeOffset tenLocal = *DateTimeOffset::Parse("2026-05-02T13:00:00+03:00");
    // Just 100 nanoseconds later. That is enough to make a frame new although its name sorts
    // before the boundary's.
    const DateTimeOffset later = *DateTimeOffset::Parse("2026-05-02T10:00:00.0000001Z");
    const CardBoundary boundary{tenLocal, "IMG_0005.JPG"};
    struct Case {
        DateTimeOffset Time;
        const char* Name;
        std::optional<CardBoundary> Boundary;
        bool New;
    };
    // At equal time only a name after the boundary's is new, and the boundary frame itself is not.
    // IMG_00050.JPG is new because the names first differ where '0' meets '.', and '0' has the
    // higher code.
    for (const Case& c : {Case{ten, "IMG_0001.JPG", std::nullopt, true}, Case{ten, "IMG_0006.JPG", boundary, true},
                          Case{ten, "IMG_0005.JPG", boundary, false}, Case{ten, "IMG_0004.JPG", boundary, false},
                          Case{later, "IMG_0001.JPG", boundary, true}, Case{ten, "img_0006.JPG", boundary, true},
                          Case{ten, "IMG_00050.JPG", boundary, true}}) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CardWatcher::IsNew({"/k/" + std::string(c.Name), c.Name, c.Time, 1, std::nullopt}, c.Boundary),
                  c.New);
    }
}

TEST(CardWatcher, HotFolderCountsOnlyWhileItHoldsDcim) {
    TempDir temp;
    const fs::path hot = temp / "hot";
    fs::create_directories(hot);
    Recorder events;
    // The folder as typed, with a separator at the end.
    CardWatcher watcher(
        hot.string() + "/", events.Events(), [] { return std::vector<platform::RemovableVolume>{}; }, Manual);
    // The key keeps the folder as typed, closing separator included. The label and the DCIM path
    // are built without a doubled or missing part: "hot" in the label, a single slash before DCIM.
    const std::string key = "+hot:" + hot.string() + "/";

    // The folder exists but has no DCIM yet, so it is not a source.
    watcher.Poll();
    EXPECT_TRUE(events.Take().empty());
    fs::create_directory(hot / "DCIM");
    watcher.Poll();
    // A second poll with nothing changed must not report the same source again.
    watcher.Poll();
    EXPECT_EQ(events.Take(), std::vector<std::string>{key});
    ASSERT_EQ(events.Inserted.size(), 1u);
    EXPECT_EQ(events.Inserted[0],
              (CardSource{key.substr(1), "Sıcak klasör (hot)", (hot / "" / "DCIM").string(), false}));
    fs::remove(hot / "DCIM");
    watcher.Poll();
    watcher.Poll();
    EXPECT_EQ(events.Take(), std::vector<std::string>{"-" + key.substr(1)});
    // Coming back after a removal is a new insertion under the same key; the watcher must not
    // remember the folder as already seen.
    fs::create_directory(hot / "DCIM");
    watcher.Poll();
    EXPECT_EQ(events.Take(), std::vector<std::string>{key});
}

TEST(CardWatcher, RemovableVolumesAreSourcesByMountPointWhileTheirDcimExists) {
    TempDir temp;
    const fs::path card = temp / "EOS_DIGITAL";
    const fs::path stick = temp / "STICK";
    fs::create_directories(card / "DCIM");
    fs::create_directories(stick);
    std::mutex mutex;
    // Mount point, device name and label. The second volume has no label and, so far, no DCIM
    // folder.
    std::vector<platform::RemovableVolume> mounted{{card.string(), "sdb1", "EOS_DIGITAL"},
                                                   {stick.string(), "sdc1", ""}};
    Recorder events;
    CardWatcher watcher(
        std::nullopt, events.Events(),
        [&] {
            // The list is returned as a copy made under the lock, so the test can change its own
            // list between polls without touching what a poll works on.
            std::lock_guard lock(mutex);
            return mounted;
        },
        Manual);

    watcher.Poll();
    EXPECT_EQ(events.Take(), std::vector<std::string>{"+vol:" + card.string()});
    // The key comes from the mount point alone, while device and label only shape the text shown.
    EXPECT_EQ(events.Inserted.at(0),
              (CardSource{"vol:" + card.string(), "SD kart (sdb1) EOS_DIGITAL", (card / "DCIM").string(), true}));

    // A new label on the same mount point is the same card; a stick gains a DCIM folder.
    fs::create_directories(stick / "DCIM");
    {
        std::lock_guard lock(mutex);
        mounted[0].Label = "CANON";
    }
    watcher.Poll();
    // Only the stick is reported: the new label of the first card causes neither a removal nor an
    // insertion.
    EXPECT_EQ(events.Take(), std::vector<std::string>{"+vol:" + stick.string()});
    // With an empty label the text ends after the device name, without a trailing space.
    EXPECT_EQ(events.Inserted.at(1).Label, "SD kart (sdc1)");

    // Pulled out: removals come before insertions within one poll.
    fs::create_directories(temp / "hot" / "DCIM");
    {
        std::lock_guard lock(mutex);
        mounted.erase(mounted.begin());
    }
    // The card's DCIM folder is still on disk at this point. Its mount point missing from the
    // volume list is enough to count as removed.
    watcher.Poll();
    EXPECT_EQ(events.Take(), std::vector<std::string>{"-vol:" + card.string()});
}

TEST(CardWatcher, ASubscriberThatThrowsNeitherStopsTheOtherEventsNorThePolls) {
    TempDir temp;
    std::vector<platform::RemovableVolume> mounted;
    for (const char* name : {"A", "B"}) {
        fs::create_directories(temp / name / "DCIM");
        mounted.push_back({(temp / name).string(), name, ""});
    }
    std::vector<std::string> seen;
    CardWatcher watcher(
        std::nullopt,
        {[&](const CardSource& s) {
             // Recorded before the throw, so the list counts each attempt to deliver.
             seen.push_back(s.Key);
             throw std::runtime_error("abone hatası");
         },
         nullptr},
        [&] { return mounted; }, Manual);
    watcher.Poll();
    // The exception for the first card must neither keep the second from being reported nor leave
    // the poll.
    EXPECT_EQ(seen.size(), 2u);
    fs::create_directories(temp / "C" / "DCIM");
    mounted.push_back({(temp / "C").string(), "C", ""});
    watcher.Poll();
    // Three and not five: an insertion whose subscriber threw counts as delivered and is not
    // repeated in the next poll.
    EXPECT_EQ(seen.size(), 3u);
}

TEST(CardWatcher, TimerFindsTheHotFolderAndDisposeWaitsForThePollInFlight) {
    TempDir temp;
    fs::create_directories(temp / "hot" / "DCIM");
    // These flags are shared between the timer's thread and the test. They are declared before the
    // watcher, so they still exist when its last callback runs.
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> afterDispose{0};
    std::atomic<bool> disposed{false};
    std::mutex mutex;
    std::condition_variable wake;
    CardWatcher watcher((temp / "hot").string(),
                        {[&](const CardSource&) {
                             if (disposed) ++afterDispose;
                             {
                                 // The flag is set under the mutex the test waits with. Otherwise
                                 // the notification could fall between the test's check and its
                                 // going to sleep, and be lost.
                                 std::lock_guard lock(mutex);
                                 entered = true;
                             }
                             wake.notify_all();
                             // A slow subscriber: Dispose must not return while it still runs.
                             std::this_thread::sleep_for(std::chrono::milliseconds(300));
                             finished = true;
                         },
                         [&](const CardSource&) {
                             if (disposed) ++afterDispose;
                         }},
                        [] { return std::vector<platform::RemovableVolume>{}; },
                        {std::chrono::milliseconds(0), std::chrono::milliseconds(10)});
    {
        std::unique_lock lock(mutex);
        // Makes sure the callback has begun, so that Dispose meets a poll in progress rather than
        // an idle timer.
        ASSERT_TRUE(wake.wait_for(lock, seconds(20), [&] { return entered.load(); }));
    }
    watcher.Dispose();
    // Set only after Dispose has returned, so the counter picks up callbacks that come too late
    // and not the one Dispose waited for.
    disposed = true;
    EXPECT_TRUE(finished);
    // Removing the folder creates a change that a live watcher would report. The poll that follows
    // must stay silent because the watcher is disposed, not because there is nothing to tell.
    fs::remove(temp / "hot" / "DCIM");
    watcher.Poll();
    EXPECT_EQ(afterDispose, 0);
}

}  // namespace
}  // namespace velmaro::app
