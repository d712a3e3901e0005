#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include <onnxruntime_cxx_api.h>

#include "base/Errors.h"
#include "core/models/ModelStore.h"
#include "core/models/OrtOptions.h"

namespace velmaro::models {

// A model file that the manifest names is not in the model folder.
class ModelFileMissingError : public FileNotFoundError {
public:
    ModelFileMissingError(const std::string& id, std::filesystem::path path);
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The ONNX Runtime sessions of one processing pipeline, one per model id, created
// on first use and shared by every thread. A failed creation is remembered: every
// later request for that id fails with the same error until Dispose.
//
// Sessions are handed out as shared pointers and Run keeps its session alive for
// the whole body, so Dispose on one thread never frees a session that another
// thread is still running; the last user releases it.
// A model file whose SHA-256 differs from the one its manifest entry gives.
class ModelDigestMismatchError : public InvalidDataError {
public:
    ModelDigestMismatchError(const std::string& id, const std::string& expected, const std::string& measured);
};

class OrtPool {
public:
    using SessionPtr = std::shared_ptr<Ort::Session>;

    explicit OrtPool(ModelStore store, OrtOptions options = {});
    ~OrtPool();
    OrtPool(const OrtPool&) = delete;
    OrtPool& operator=(const OrtPool&) = delete;

    const ModelStore& Store() const { return store_; }
    const OrtOptions& Options() const { return options_; }

    // The session of id, created on the first request; concurrent first requests
    // wait for the one creation.
    SessionPtr Get(const std::string& id);

    // Ids that begin with "birefnet" or "vitmatte" (ordinal, case-sensitive).
    static bool IsHeavy(std::string_view id);
    // The intra-op threads of a session of id: one for the small networks of frame
    // analysis (the two detectors, the face mesh, the identity embedder), whose few
    // milliseconds of work per run lose more to spreading it over threads than they
    // gain; Threads for every other network.
    static int32_t IntraOpThreads(std::string_view id, const OrtOptions& options);

    // Runs body(session) and returns its result. Light models run on any number of
    // threads at once; a heavy model runs one body at a time per id, and its gate is
    // released whether the body returns or throws.
    template <typename Body>
    auto Run(const std::string& id, Body&& body) -> std::invoke_result_t<Body, Ort::Session&> {
        const SessionPtr session = Get(id);
        if (!IsHeavy(id)) return body(*session);
        std::lock_guard<std::mutex> gate(Gate(id));
        return body(*session);
    }

    // The options a session of id is created with: full graph optimisation,
    // sequential execution, one inter-op thread, errors-only logging; no memory
    // arena or pattern for heavy models (or all with LowMemory); IntraOpThreads
    // intra-op threads without spinning when Threads > 0.
    static Ort::SessionOptions SessionOptionsFor(std::string_view id, const OrtOptions& options);

    // Forgets every session and every remembered failure. A session that a body is
    // running stays alive until that body returns.
    void Dispose();

    // Milliseconds that creating each session took, by model id (a reload overwrites).
    std::map<std::string, double> LoadMs() const;

    // The SHA-256 (lower-case hex) of the file each session was created from, as
    // measured when it opened; by model id. A session whose manifest entry names a
    // digest opens only when the file matches it.
    std::map<std::string, std::string> MeasuredSha256() const;
    // The measured digest of one model, opening its session when it is not open yet.
    std::string Sha256Of(const std::string& id);

private:
    SessionPtr Open(const std::string& id);
    std::mutex& Gate(const std::string& id);

    ModelStore store_;
    OrtOptions options_;
    std::mutex sessionsLock_;
    std::map<std::string, std::shared_future<SessionPtr>, std::less<>> sessions_;
    std::mutex gatesLock_;
    std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> gates_;
    mutable std::mutex loadMsLock_;
    std::map<std::string, double> loadMs_;
    std::map<std::string, std::string> measuredSha256_;
};

}  // namespace velmaro::models
