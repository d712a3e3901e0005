#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "base/Errors.h"
#include "core/models/ModelRun.h"
#include "core/models/OrtPool.h"
#include "platform/Digest.h"
#include "tests/support/ModelFolders.h"

namespace velmaro::models {
namespace {

using velmaro::testing::ModelFolder;
using velmaro::testing::StandinModels;

std::filesystem::path Standin(const ModelFolder& folder, const std::string& id) {
    return StandinModels() / static_cast<const std::string&>(folder.Manifest().Get(id).File);
}

OrtPool PoolOn(const ModelFolder& folder, OrtOptions options = {}) {
    return OrtPool(ModelStore(folder.Path(), folder.Manifest()), options);
}

// A one-shot signal with a generous limit, so that a broken rule fails instead of hanging.
class Signal {
public:
    // The flag changes under the mutex, so a waiter cannot miss the notification between testing
    // the flag and going to sleep.
    void Raise() {
        std::lock_guard<std::mutex> lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    bool Wait() {
        // The predicate makes a late call return at once when the signal is already up, and
        // filters out spurious wakeups. The result is false only when ten seconds pass without a
        // Raise.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

TEST(OrtPool, HeavyIdsBeginWithTheTwoPrefixes) {
    struct Case {
        const char* id;
        bool heavy;
    };
    // The match is by prefix and case: "vitmattex" counts although no such model is listed,
    // "birefne" is one letter short, and "x-birefnet" has the prefix in the wrong place.
    for (const Case& c :
         {Case{"birefnet", true}, Case{"birefnet-lite-dc", true}, Case{"vitmatte-s", true}, Case{"vitmattex", true},
          Case{"BiRefNet-lite", false}, Case{"VITMATTE-s", false}, Case{"birefne", false}, Case{"yunet", false},
          Case{"modnet-int8", false}, Case{"", false}, Case{"x-birefnet", false}}) {
        EXPECT_EQ(OrtPool::IsHeavy(c.id), c.heavy) << c.id;
    }
}

TEST(OrtPool, SmallAnalysisNetworksRunOnOneThread) {
    struct Case {
        const char* id;
        int32_t threads;
        int32_t expected;
    };
    // A positive thread count is cut to 1 for the small networks, so yunet with 4 gives 1 while
    // modnet-int8 keeps 4. Zero and negative counts pass through unchanged even for the small
    // ones.
    for (const Case& c : {Case{"yunet", 4, 1}, Case{"yunet-far", 4, 1}, Case{"face-landmarker", 2, 1},
                          Case{"sface", 4, 1}, Case{"modnet-int8", 4, 4}, Case{"vitmatte-s", 3, 3},
                          Case{"birefnet-lite", 4, 4}, Case{"yunet", 0, 0}, Case{"sface", -1, -1}}) {
        EXPECT_EQ(OrtPool::IntraOpThreads(c.id, {c.threads, false}), c.expected) << c.id << " " << c.threads;
    }
}

TEST(OrtPool, SessionOptionsAddTheSpinningEntryOnlyWithThreads) {
    // Without a positive thread count the entry stays absent and the runtime's own default
    // applies. In the threaded case "0" tells idle workers not to spin.
    EXPECT_FALSE(OrtPool::SessionOptionsFor("yunet", {0, false}).HasConfigEntry("session.intra_op.allow_spinning"));
    EXPECT_FALSE(OrtPool::SessionOptionsFor("yunet", {-1, false}).HasConfigEntry("session.intra_op.allow_spinning"));
    const Ort::SessionOptions threaded = OrtPool::SessionOptionsFor("vitmatte-s", {2, true});
    EXPECT_EQ(threaded.GetConfigEntry("session.intra_op.allow_spinning"), "0");
}

TEST(OrtPool, CreatesNothingUntilAskedAndSharesOneSessionPerId) {
    ModelFolder folder;
    folder.PutStandins();
    OrtPool pool = PoolOn(folder);
    EXPECT_TRUE(pool.LoadMs().empty());

    std::vector<OrtPool::SessionPtr> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element of a vector that is already at full size, so the
        // results need no lock. The index is captured by value because the loop goes on changing
        // it.
        threads.emplace_back([&, i] { seen[i] = pool.Get("face-landmarker"); });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& session : seen)
        EXPECT_EQ(session, seen[0]);
    const auto loadMs = pool.LoadMs();
    // Eight concurrent requests leave one load time, which together with the equal pointers shows
    // that one session was made and shared.
    ASSERT_EQ(loadMs.size(), 1u);
    EXPECT_GT(loadMs.at("face-landmarker"), 0.0);
}

TEST(OrtPool, MissingFileFailsTheSameWayUntilDispose) {
    ModelFolder folder;
    OrtPool pool = PoolOn(folder);
    const std::string expected =
        "model eksik: yunet (" + folder.PathOf("yunet").string() + "). 'velmaro models verify' / tools/fetch-models.py";
    // The first attempt finds no file. The file is put in place before the second, which must
    // still give the same message and path.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            pool.Get("yunet");
            ADD_FAILURE();
        } catch (const ModelFileMissingError& e) {
            EXPECT_EQ(e.what(), expected);
            EXPECT_EQ(e.Path(), folder.PathOf("yunet"));
        }
        // The file arrives; the pool keeps its remembered failure.
        folder.Put("yunet", Standin(folder, "yunet"));
    }
    // Run meets the remembered failure as well, caught here by the more general IoError.
    EXPECT_THROW(pool.Run("yunet", [](Ort::Session&) { return 0; }), IoError);

    // Dispose drops the remembered failure, and the pool stays usable: the next Get looks at the
    // disk again and finds the file.
    pool.Dispose();
    EXPECT_NE(pool.Get("yunet"), nullptr);
    const double first = pool.LoadMs().at("yunet");
    pool.Dispose();
    pool.Get("yunet");
    EXPECT_NE(pool.LoadMs().at("yunet"), first);
}

TEST(OrtPool, UnknownIdsAndDamagedFilesAreRemembered) {
    ModelFolder folder;
    std::filesystem::create_directories(folder.PathOf("sface").parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // pool reads it.
    std::ofstream(folder.PathOf("sface")) << "not a model";
    OrtPool pool = PoolOn(folder);

    EXPECT_THROW(pool.Get("modnet"), NotFoundError);
    std::string first;
    try {
        pool.Get("sface");
    } catch (const Ort::Exception& e) {
        first = e.what();
    }
    // The text stays empty if the damaged file was opened without an error, so this also proves
    // that the first Get threw.
    ASSERT_FALSE(first.empty());
    folder.Put("sface", Standin(folder, "sface"));
    try {
        pool.Get("sface");
        ADD_FAILURE();
    } catch (const Ort::Exception& e) {
        EXPECT_EQ(first, e.what());
    }
    pool.Dispose();
    EXPECT_NE(pool.Get("sface"), nullptr);
}

// Under a locale with a decimal comma (the suite's Turkish run) an operator that
// the runtime builds from its own text definition must still compute, not give zeros.
TEST(OrtPool, ExpandedOperatorsComputeUnderAnyNumberLocale) {
    ModelFolder folder;
    folder.Put("modnet-int8", velmaro::testing::StandinVariant("hardswish"));
    OrtPool pool = PoolOn(folder);
    // The inputs reach both ends of the clamp and the slope between. For -1.5 the factor is -0.25
    // + 0.5 = 0.25, giving -0.375; for 1.5 it is 0.75, giving 1.125. At -4 the factor is clamped
    // to 0 and at 4 to 1.
    std::vector<float> x = {-4.0f, -1.5f, 1.5f, 4.0f};
    const std::vector<float> y = pool.Run("modnet-int8", [&](Ort::Session& session) {
        return ModelRun::All(session, std::nullopt, {1, 4}, x).front().Values;
    });
    // x * clamp(x / 6 + 0.5, 0, 1)
    const std::vector<float> expected = {0.0f, -0.375f, 1.125f, 4.0f};
    ASSERT_EQ(y.size(), expected.size());
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_NEAR(y[i], expected[i], 1e-5f) << x[i];
}

// The manifest of the folder with the SHA-256 of one entry replaced.
ModelManifest WithDigest(const ModelFolder& folder, const std::string& id, const std::string& sha256) {
    // Works on a copy, so the folder's own manifest keeps its digest. An id that is not listed
    // leaves the copy unchanged.
    ModelManifest manifest = folder.Manifest();
    for (auto& entry : static_cast<std::vector<ModelEntry>&>(manifest.Models)) {
        if (static_cast<const std::string&>(entry.Id) == id) entry.Sha256 = sha256;
    }
    return manifest;
}

std::string Sha256OfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::Digest::Sha256Hex(bytes);
}

TEST(OrtPool, OpensOnlyFilesWhoseDigestMatchesTheManifestAndKeepsTheMeasuredDigest) {
    ModelFolder folder;
    folder.PutStandins();
    const std::string actual = Sha256OfFile(folder.PathOf("yunet"));
    std::string upper = actual;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string flipped = actual;
    // Swaps one hex digit for another, so the digest keeps its length and alphabet and can be
    // refused only for its value.
    flipped[10] = flipped[10] == '0' ? '1' : '0';
    struct Case {
        std::string Expected;
        bool Opens;
    };
    // No digest in the entry: nothing to compare, the digest is still measured.
    for (const Case& c : {Case{"", true}, Case{actual, true}, Case{upper, true}, Case{flipped, false},
                          Case{actual.substr(0, 63), false}}) {
        // Each case needs a new pool, since a pool would answer from the session or failure it
        // remembers.
        OrtPool pool(ModelStore(folder.Path(), WithDigest(folder, "yunet", c.Expected)));
        if (c.Opens) {
            EXPECT_NE(pool.Get("yunet"), nullptr) << c.Expected;
            EXPECT_EQ(pool.Sha256Of("yunet"), actual);
            EXPECT_EQ(pool.MeasuredSha256().at("yunet"), actual);
        } else {
            EXPECT_THROW(pool.Get("yunet"), ModelDigestMismatchError) << c.Expected;
            EXPECT_THROW(pool.Run("yunet", [](Ort::Session&) { return 0; }), InvalidDataError);
            // A refused file leaves no measured digest behind, so the map lists only digests of
            // files that passed.
            EXPECT_TRUE(pool.MeasuredSha256().empty());
        }
    }
}

// The compiled-in manifest pins every model file; the network that
// tools/fetch-models.py writes opens, the same file with one byte changed does not.
TEST(OrtPool, TheEmbeddedManifestRefusesAShippedNetworkWithOneByteChanged) {
    const ModelManifest embedded = ModelManifest::LoadEmbedded();
    for (const ModelEntry& entry : embedded.Models) {
        const std::string& digest = entry.Sha256;
        // The measured digest is compared without regard to case, but the embedded entries
        // themselves must be 64 lowercase hex digits.
        EXPECT_EQ(digest.size(), 64U) << static_cast<const std::string&>(entry.Id);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    }
    const std::string file = embedded.Get("yunet").File;
    const auto shipped = velmaro::testing::ConvertedModel(file);
    if (!shipped) GTEST_SKIP() << "converted networks not found (tools/fetch-models.py)";
    velmaro::testing::TempDir folder;
    std::filesystem::create_directories((folder / file).parent_path());
    std::filesystem::copy_file(*shipped, folder / file);
    // This pool lives only for the statement, so its session is gone before the file is changed.
    EXPECT_NE(OrtPool(ModelStore(folder.Path(), embedded)).Get("yunet"), nullptr);

    {
        // Opening for both reading and writing keeps the existing content. The block closes the
        // stream, which flushes the byte before the next pool reads the file.
        std::fstream changed(folder / file, std::ios::in | std::ios::out | std::ios::binary);
        changed.seekg(1000);
        const char byte = static_cast<char>(changed.get());
        // The read moved the position on by one, so it is set back to the same byte. A stream also
        // needs a seek between reading and writing. Flipping the lowest bit always changes the
        // byte and leaves the file size alone.
        changed.seekp(1000);
        changed.put(static_cast<char>(byte ^ 0x01));
    }
    OrtPool pool(ModelStore(folder.Path(), embedded));
    try {
        pool.Get("yunet");
        ADD_FAILURE() << "a changed network was opened";
    } catch (const ModelDigestMismatchError& error) {
        EXPECT_NE(std::string(error.what()).find("model dosyası bozuk ya da değişmiş: yunet"), std::string::npos);
    }
    EXPECT_TRUE(pool.MeasuredSha256().empty());
}

// Runs two bodies of id from two threads; each waits (up to a limit) for the other
// to be running too. Returns the most bodies that were running at one time.
int MostBodiesAtOnce(OrtPool& pool, const std::string& id) {
    std::atomic<int> active{0};
    std::atomic<int> most{0};
    auto body = [&](Ort::Session&) {
        const int now = ++active;
        int seen = most.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
        // once another thread has stored a value at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        // When bodies may overlap, the first one waits here until the second enters and counts 2.
        // Behind a gate the second cannot enter, so the first gives up after 500 ms, drops the
        // count to 0, and the second also counts only 1.
        while (active.load() < 2 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        if (active.load() == 2) most = 2;
        --active;
        return 0;
    };
    std::thread a([&] { pool.Run(id, body); });
    std::thread b([&] { pool.Run(id, body); });
    a.join();
    b.join();
    return most.load();
}

TEST(OrtPool, HeavyModelsRunOneBodyAtATimeLightOnesTogether) {
    ModelFolder folder;
    folder.PutStandins();
    OrtPool pool = PoolOn(folder);
    EXPECT_EQ(MostBodiesAtOnce(pool, "yunet"), 2);
    EXPECT_EQ(MostBodiesAtOnce(pool, "vitmatte-s"), 1);
}

TEST(OrtPool, HeavyGateIsReleasedWhenTheBodyThrows) {
    ModelFolder folder;
    folder.PutStandins();
    OrtPool pool = PoolOn(folder);
    // The explicit int is needed because a body that only throws would otherwise have return type
    // void.
    EXPECT_THROW(pool.Run("birefnet-lite-dc", [](Ort::Session&) -> int { throw std::runtime_error("body"); }),
                 std::runtime_error);
    // If the exception had left the gate closed, this call would wait for it and never return.
    EXPECT_EQ(pool.Run("birefnet-lite-dc", [](Ort::Session& s) { return s.GetInputCount(); }), 1u);
}

TEST(OrtPool, DisposeWhileABodyRunsKeepsItsSessionAlive) {
    ModelFolder folder;
    folder.PutStandins();
    OrtPool pool = PoolOn(folder);
    // The two signals fix the order: the body is running before Dispose is called, and it touches
    // its session only after Dispose has returned.
    Signal inBody;
    Signal disposed;
    size_t outputs = 0;
    std::thread runner([&] {
        outputs = pool.Run("modnet-int8", [&](Ort::Session& session) {
            inBody.Raise();
            disposed.Wait();
            return session.GetOutputCount();
        });
    });
    ASSERT_TRUE(inBody.Wait());
    pool.Dispose();
    disposed.Raise();
    runner.join();
    // The runner thread writes this value, so it is read only after the join.
    EXPECT_EQ(outputs, 2u);
    // Dispose does not close the pool for good, so a later Get opens the model again.
    EXPECT_NE(pool.Get("modnet-int8"), nullptr);
}

}  // namespace
}  // namespace velmaro::models
