#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>

#include "app/services/CardWatcher.h"
#include "app/services/ImportSession.h"
#include "base/Errors.h"
#include "core/import/Importer.h"
#include "tests/analyze/AnalyzeFixtures.h"
#include "tests/services/CardFixtures.h"
#include "tests/support/TempDir.h"

namespace velmaro::app {
namespace {

using namespace velmaro::testing;

// What the interface would keep of a session's events, checked after AllScored.
struct SessionLog {
    std::mutex Mutex;
    std::condition_variable Done;
    std::map<std::string, std::vector<FrameEvent>> Events;  // by frame name
    std::deque<std::pair<std::shared_ptr<FrameData>, FrameEvent>> Posted;
    int AllScored = 0;
    int AfterDispose = 0;
    std::atomic<bool> Disposed{false};

    ImportSession::Events Handlers(std::function<void(FrameEvent)> extra = nullptr) {
        return {[this, extra](const std::shared_ptr<FrameData>& frame, FrameEvent event) {
                    {
                        std::lock_guard lock(Mutex);
                        if (Disposed) ++AfterDispose;
                        Events[frame->Name].push_back(event);
                        Posted.emplace_back(frame, event);
                    }
                    Done.notify_all();
                    if (extra) extra(event);
                },
                [this] {
                    std::lock_guard lock(Mutex);
                    if (Disposed) ++AfterDispose;
                    ++AllScored;
                    Done.notify_all();
                }};
    }
    // The interface's side: each event posted to its thread, where the frame is
    // read while the workers go on, until AllScored. False on a hang.
    bool RunInterfaceUntilAllScored() {
        while (true) {
            std::deque<std::pair<std::shared_ptr<FrameData>, FrameEvent>> posted;
            bool all = false;
            {
                std::unique_lock lock(Mutex);
                if (!Done.wait_for(lock, std::chrono::seconds(120), [&] { return AllScored > 0 || !Posted.empty(); }))
                    return false;
                posted.swap(Posted);
                all = AllScored > 0;
            }
            for (const auto& [frame, event] : posted) {
                const FrameState s = frame->State();
                // What an event announces is there when the event arrives.
                const bool announced = event == FrameEvent::Shown    ? s.Display != nullptr
                                       : event == FrameEvent::Scored ? s.Analysis != nullptr
                                                                     : s.Error.has_value();
                EXPECT_TRUE(announced) << frame->Name << " " << static_cast<int>(event);
            }
            if (all) return true;
        }
    }
    // A guard against a hang, not a measure of speed.
    bool WaitAllScored() {
        std::unique_lock lock(Mutex);
        return Done.wait_for(lock, std::chrono::seconds(120), [&] { return AllScored > 0; });
    }
    // Scored or Failed, the events that end a frame, exactly once per frame.
    int Endings(const std::string& name) {
        std::lock_guard lock(Mutex);
        int n = 0;
        for (FrameEvent e : Events[name])
            n += e != FrameEvent::Shown;
        return n;
    }
    FrameEvent Last(const std::string& name) {
        std::lock_guard lock(Mutex);
        return Events[name].back();
    }
};

// A card of generated frames, one per entry: a face of that skin colour, or
// none; frames ten seconds apart, a new person after a longer pause. A damaged
// file comes last when asked for.
struct TestCard {
    TempDir Dir;
    std::vector<CardFrame> Frames;

    explicit TestCard(const std::vector<std::optional<Colour>>& faces, bool damaged = false) {
        const fs::path folder = Dir / "DCIM" / "100CANON";
        int64_t seconds = 0;
        for (size_t i = 0; i < faces.size(); ++i) {
            if (i > 0 && faces[i] != faces[i - 1]) seconds += 600;
            WriteFile(folder / Name(i + 1), FrameJpeg(faces[i]), seconds += 10);
        }
        if (damaged) WriteFile(folder / Name(faces.size() + 1), {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, seconds + 10);
        Frames = CardWatcher::ListFrames(Dir / "DCIM");
    }
    static std::string Name(size_t n) { return "IMG_000" + std::to_string(n) + ".JPG"; }
};

// A light-skinned and a dark-skinned person (three and two frames), a frame
// without a face and a damaged file.
struct FamilyCard : TestCard {
    FamilyCard() : TestCard({LightSkin, LightSkin, LightSkin, DarkSkin, DarkSkin, std::nullopt}, true) {}
};

TEST(ImportSession, ACardIsShownAnalysedScoredAndGroupedIntoPersons) {
    FamilyCard card;
    ASSERT_EQ(card.Frames.size(), 7u);
    StandinProcessor standins;
    SessionLog log;
    ImportSession session(card.Frames, standins.Proc, log.Handlers());
    // The frame cards are redrawn now and then while the card imports, not only on events.
    std::jthread redraw([&](std::stop_token imported) {
        while (!imported.stop_requested()) {
            for (const auto& [path, frame] : session.Frames())
                EXPECT_FALSE(frame->State().ShownMs > session.Now());  // NaN until shown
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    session.Start();
    ASSERT_TRUE(log.RunInterfaceUntilAllScored());
    redraw.request_stop();
    redraw.join();

    for (const CardFrame& f : card.Frames) {
        SCOPED_TRACE(f.Name);
        const FrameState s = session.Frames().at(f.Path)->State();
        EXPECT_EQ(log.Endings(f.Name), 1);
        if (f.Name == "IMG_0007.JPG") {
            EXPECT_EQ(log.Last(f.Name), FrameEvent::Failed);
            EXPECT_TRUE(s.Error);
            EXPECT_FALSE(s.Display);
            continue;
        }
        EXPECT_EQ(log.Last(f.Name), FrameEvent::Scored);
        EXPECT_EQ(s.Note, "JPEG");
        ASSERT_TRUE(s.Display);
        EXPECT_EQ(s.Display->Width, 900);
        EXPECT_FALSE(std::isnan(s.ShownMs));
        EXPECT_GE(s.ScoredMs, s.ShownMs);
        EXPECT_EQ(s.SourceWidth, 900);
        EXPECT_EQ(s.SourceHeight, 700);
        ASSERT_TRUE(s.Analysis);
        const bool face = f.Name != "IMG_0006.JPG";
        EXPECT_EQ(s.Analysis->HasFace(), face);
        EXPECT_EQ(s.Score.has_value(), face);
        EXPECT_EQ(s.Embedding != nullptr, face);
    }
    EXPECT_EQ(log.AllScored, 1);

    const analyze::GroupingResult persons = session.Group();
    const auto path = [&](const char* name) { return (card.Dir / "DCIM" / "100CANON" / name).string(); };
    ASSERT_EQ(persons.Groups.size(), 2u) << analyze::ToText(persons);
    EXPECT_EQ(persons.Groups[0].Frames,
              (std::vector<std::string>{path("IMG_0001.JPG"), path("IMG_0002.JPG"), path("IMG_0003.JPG")}));
    EXPECT_EQ(persons.Groups[1].Frames, (std::vector<std::string>{path("IMG_0004.JPG"), path("IMG_0005.JPG")}));
    EXPECT_EQ(persons.Unassigned, (std::vector<std::string>{path("IMG_0006.JPG"), path("IMG_0007.JPG")}));
    // The embeddings are gone after grouping: a second grouping assigns nobody.
    const analyze::GroupingResult again = session.Group();
    EXPECT_TRUE(again.Groups.empty());
    EXPECT_EQ(again.Unassigned.size(), 7u);
}

TEST(ImportSession, WithoutTheEmbeddingModelFramesAreScoredButNotEmbedded) {
    TestCard card({LightSkin, std::nullopt});
    StandinProcessor standins(false);
    SessionLog log;
    ImportSession session(card.Frames, standins.Proc, log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitAllScored());
    int scored = 0;
    for (const auto& [path, frame] : session.Frames()) {
        const FrameState s = frame->State();
        scored += s.Score.has_value();
        EXPECT_FALSE(s.Embedding);
    }
    EXPECT_EQ(scored, 1);
}

// Whatever a decode worker or a subscriber throws, every frame still ends once
// and the session finishes.
TEST(ImportSession, EveryFrameEndsOnceWhateverAWorkerThrows) {
    TestCard card({LightSkin, LightSkin, DarkSkin, DarkSkin});
    StandinProcessor standins;
    struct Case {
        const char* Name;
        std::function<void()> Throw;
    };
    const std::vector<Case> cases{
        {"logic error", [] { throw std::logic_error("beklenmeyen durum"); }},
        {"out of memory", [] { throw std::bad_alloc(); }},
        {"not an exception class", [] { throw 7; }},
        {"cancelled decode", [] { throw OperationCancelledError(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SessionLog log;
        // The second and last frames fail in their decode; a subscriber throws at every score.
        const std::set<std::string> failing{card.Frames[1].Path, card.Frames[3].Path};
        auto loader = [&](const std::string& path, const imports::ImportOptions& options) {
            if (failing.contains(path)) c.Throw();
            return imports::ImportQueue::DefaultLoader()(path, options);
        };
        ImportSession session(card.Frames, standins.Proc, log.Handlers([](FrameEvent e) {
            if (e == FrameEvent::Scored) throw std::runtime_error("abone hatası");
        }),
                              loader);
        session.Start();
        ASSERT_TRUE(log.WaitAllScored());
        for (const CardFrame& f : card.Frames) {
            SCOPED_TRACE(f.Name);
            EXPECT_EQ(log.Endings(f.Name), 1);
            if (failing.contains(f.Path)) {
                EXPECT_EQ(log.Last(f.Name), FrameEvent::Failed);
                EXPECT_TRUE(session.Frames().at(f.Path)->State().Error);
            }
        }
        EXPECT_EQ(log.AllScored, 1);
    }
}

TEST(ImportSession, DisposeMidwayEndsTheWorkersWithoutFurtherEvents) {
    TempDir dir;
    const std::vector<uint8_t> light = FrameJpeg(LightSkin);
    for (int i = 0; i < 8; ++i)
        WriteFile(dir / "DCIM" / ("IMG_" + std::to_string(100 + i) + ".JPG"), light, i);
    const std::vector<CardFrame> frames = CardWatcher::ListFrames(dir / "DCIM");
    StandinProcessor standins;
    SessionLog log;
    std::mutex mutex;
    std::condition_variable changed;
    bool shown = false;
    bool released = false;
    // Every decode but the first waits until the session is being disposed.
    auto loader = [&](const std::string& path, const imports::ImportOptions& options) {
        if (path != frames.front().Path) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return released; });
        }
        return imports::ImportQueue::DefaultLoader()(path, options);
    };
    auto session = std::make_unique<ImportSession>(frames, standins.Proc, log.Handlers([&](FrameEvent) {
        std::lock_guard lock(mutex);
        shown = true;
        changed.notify_all();
    }),
                                                   loader);
    session->Start();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return shown; }));
    }
    session->Cancel();
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    session->Dispose();
    log.Disposed = true;
    session.reset();
    EXPECT_EQ(log.AllScored, 0);
    EXPECT_EQ(log.AfterDispose, 0);
}

// Decoded frames wait for the analysis instead of piling up: while the analysis
// is held at its first frame, only the backlog and the frames in the decode
// workers' hands are shown, however far the decode queue has run ahead. A
// cancel with workers waiting still ends the session, without AllScored.
TEST(ImportSession, DecodedFramesWaitForTheAnalysis) {
    const TestCard card(std::vector<std::optional<Colour>>(12, std::nullopt));
    const std::vector<CardFrame>& frames = card.Frames;
    StandinProcessor standins;
    SessionLog log;
    std::mutex mutex;
    std::condition_variable changed;
    int shown = 0;
    bool released = false;
    ImportSession session(frames, standins.Proc, log.Handlers([&](FrameEvent e) {
        std::unique_lock lock(mutex);
        if (e == FrameEvent::Shown) ++shown;
        changed.notify_all();
        // The analysis thread is held here from its first score on.
        if (e == FrameEvent::Scored) changed.wait(lock, [&] { return released; });
    }));
    session.Start();
    for (const CardFrame& f : frames)
        session.Queue().Get(f.Path)->Wait();  // every decode is done and waiting to be taken
    const int held = 1 + static_cast<int>(ImportSession::DecodedBacklog) + ImportSession::DecodeWorkers;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(120), [&] { return shown >= held; }));
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::seconds(2), [&] { return shown > held; })) << shown;
    }
    session.Cancel();
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    session.Dispose();
    EXPECT_EQ(log.AllScored, 0);
}

// Debian's two portraits with the real networks of the model folder: each
// person's copies come out as one person.
TEST(ImportSessionRealPortraits, TwoPeopleOnACardAreTwoPersons) {
    const fs::path models = models::ModelStore::DefaultDirectory();
    const ModelManifest manifest = ModelManifest::LoadEmbedded();
    for (const char* id : {"yunet", "face-landmarker", "sface"}) {
        if (!fs::exists(models / static_cast<const std::string&>(manifest.Get(id).File)))
            GTEST_SKIP() << "real networks not found (tools/fetch-models.py)";
    }
    VELMARO_REQUIRE_FILE(Astronaut());
    VELMARO_REQUIRE_FILE(GraceHopper());
    TempDir card;
    const fs::path folder = card / "DCIM" / "100CANON";
    fs::create_directories(folder);
    int second = 0;
    for (const auto& [portrait, copies] : {std::pair{Astronaut(), 2}, std::pair{GraceHopper(), 2}}) {
        for (int i = 0; i < copies; ++i) {
            const fs::path to =
                folder / (portrait.stem().string() + "_" + std::to_string(i) + portrait.extension().string());
            fs::copy_file(portrait, to);
            fs::last_write_time(to, fs::file_time_type::clock::now() + std::chrono::seconds(600 * second++));
        }
    }
    auto processor =
        std::make_shared<pipeline::Processor>(models::ModelStore(models, manifest), TestProcessorThreads());
    SessionLog log;
    ImportSession session(CardWatcher::ListFrames(card / "DCIM"), processor, log.Handlers());
    session.Start();
    ASSERT_TRUE(log.WaitAllScored());
    for (const auto& [path, frame] : session.Frames()) {
        const FrameState s = frame->State();
        EXPECT_TRUE(s.Score) << path << " " << s.Error.value_or("");
    }
    const analyze::GroupingResult persons = session.Group();
    ASSERT_EQ(persons.Groups.size(), 2u) << analyze::ToText(persons);
    for (const analyze::FrameGroup& group : persons.Groups) {
        ASSERT_EQ(group.Frames.size(), 2u);
        EXPECT_EQ(fs::path(group.Frames[0]).stem().string().substr(0, 5),
                  fs::path(group.Frames[1]).stem().string().substr(0, 5));
    }
}

}  // namespace
}  // namespace velmaro::app
