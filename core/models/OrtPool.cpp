#include "core/models/OrtPool.h"

#include <locale.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "base/AsciiText.h"
#include "base/Stopwatch.h"
#include "platform/Digest.h"

namespace velmaro::models {
namespace {

// The "C" number format on the calling thread for the life of the scope. The
// runtime builds the bodies of operators defined by other operators (HardSwish,
// for one) from text when its environment is created, reading decimals with the
// C library: under a locale with a decimal comma "0.1666" reads as 0 and such an
// operator silently yields zeros.
class ClassicNumbers {
public:
    ClassicNumbers() : classic_(newlocale(LC_NUMERIC_MASK, "C", nullptr)) {
        if (classic_ != nullptr) previous_ = uselocale(classic_);
    }
    ~ClassicNumbers() {
        if (classic_ == nullptr) return;
        uselocale(previous_);
        freelocale(classic_);
    }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t classic_;
    locale_t previous_ = nullptr;
};

// The one runtime environment of the process. It is never destroyed, so that a
// pool living in static storage can still release its sessions at exit.
Ort::Env& Environment() {
    static Ort::Env* env = [] {
        const ClassicNumbers classic;
        return new Ort::Env(ORT_LOGGING_LEVEL_ERROR, "velmaro");
    }();
    return *env;
}

// Telemetry is switched off once per process; a failure is ignored and not retried.
void SwitchTelemetryOffOnce() {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    try {
        Environment().DisableTelemetryEvents();
    } catch (...) {
    }
}

// SHA-256 of the whole file, read in blocks.
std::string FileSha256(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IoError("model okunamadı: " + path.string());
    platform::Digest digest = platform::Digest::Sha256();
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (got > 0) digest.Update(std::string_view(block.data(), got));
    }
    if (in.bad()) throw IoError("model okunamadı: " + path.string());
    return digest.FinalHex();
}

}  // namespace

ModelDigestMismatchError::ModelDigestMismatchError(const std::string& id, const std::string& expected,
                                                   const std::string& measured)
    : InvalidDataError("model dosyası bozuk ya da değişmiş: " + id + " (beklenen SHA-256 " + expected + ", ölçülen " +
                       measured + ")") {}

ModelFileMissingError::ModelFileMissingError(const std::string& id, std::filesystem::path path)
    : FileNotFoundError("model eksik: " + id + " (" + path.string() +
                        "). 'velmaro models verify' / tools/fetch-models.py"),
      path_(std::move(path)) {}

OrtPool::OrtPool(ModelStore store, OrtOptions options) : store_(std::move(store)), options_(options) {}

OrtPool::~OrtPool() {
    Dispose();
}

bool OrtPool::IsHeavy(std::string_view id) {
    return id.starts_with("birefnet") || id.starts_with("vitmatte");
}

OrtPool::SessionPtr OrtPool::Get(const std::string& id) {
    std::promise<SessionPtr> creation;
    std::shared_future<SessionPtr> entry;
    bool creator = false;
    {
        std::lock_guard<std::mutex> lock(sessionsLock_);
        auto found = sessions_.find(id);
        if (found == sessions_.end()) {
            entry = creation.get_future().share();
            sessions_.emplace(id, entry);
            creator = true;
        } else {
            entry = found->second;
        }
    }
    if (creator) {
        try {
            creation.set_value(Open(id));
        } catch (...) {
            creation.set_exception(std::current_exception());
        }
    }
    return entry.get();
}

int32_t OrtPool::IntraOpThreads(std::string_view id, const OrtOptions& options) {
    constexpr std::string_view SmallNetworks[] = {"yunet", "yunet-far", "face-landmarker", "sface"};
    const bool small = std::find(std::begin(SmallNetworks), std::end(SmallNetworks), id) != std::end(SmallNetworks);
    return small && options.Threads > 0 ? 1 : options.Threads;
}

Ort::SessionOptions OrtPool::SessionOptionsFor(std::string_view id, const OrtOptions& options) {
    Ort::SessionOptions session;
    session.SetGraphOptimizationLevel(ORT_ENABLE_ALL);
    session.SetExecutionMode(ORT_SEQUENTIAL);
    session.SetInterOpNumThreads(1);
    session.SetLogSeverityLevel(3);
    if (options.LowMemory || IsHeavy(id)) {
        session.DisableCpuMemArena();
        session.DisableMemPattern();
    }
    if (options.Threads > 0) {
        session.SetIntraOpNumThreads(IntraOpThreads(id, options));
        session.AddConfigEntry("session.intra_op.allow_spinning", "0");
    }
    return session;
}

OrtPool::SessionPtr OrtPool::Open(const std::string& id) {
    const std::filesystem::path path = store_.PathOf(id);
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) throw ModelFileMissingError(id, path);
    const Stopwatch watch;
    // The digest is measured before the runtime sees the file, so that a file that
    // differs from its manifest entry never becomes a session.
    const std::string measured = FileSha256(path);
    const std::string& expected = store_.Manifest.Get(id).Sha256;
    if (!expected.empty() && !ascii::EqualsIgnoringCase(expected, measured))
        throw ModelDigestMismatchError(id, expected, measured);
    Ort::SessionOptions session = SessionOptionsFor(id, options_);
    SwitchTelemetryOffOnce();
    auto created = std::make_shared<Ort::Session>(Environment(), path.c_str(), session);
    const double ms = watch.ElapsedMs();
    std::lock_guard<std::mutex> lock(loadMsLock_);
    loadMs_[id] = ms;
    measuredSha256_[id] = measured;
    return created;
}

std::mutex& OrtPool::Gate(const std::string& id) {
    std::lock_guard<std::mutex> lock(gatesLock_);
    auto& gate = gates_[id];
    if (!gate) gate = std::make_unique<std::mutex>();
    return *gate;
}

void OrtPool::Dispose() {
    std::map<std::string, std::shared_future<SessionPtr>, std::less<>> released;
    {
        std::lock_guard<std::mutex> lock(sessionsLock_);
        released.swap(sessions_);
    }
    // Dropping the entries releases each created session once no body runs it.
}

std::map<std::string, double> OrtPool::LoadMs() const {
    std::lock_guard<std::mutex> lock(loadMsLock_);
    return loadMs_;
}

std::map<std::string, std::string> OrtPool::MeasuredSha256() const {
    std::lock_guard<std::mutex> lock(loadMsLock_);
    return measuredSha256_;
}

std::string OrtPool::Sha256Of(const std::string& id) {
    Get(id);
    std::lock_guard<std::mutex> lock(loadMsLock_);
    return measuredSha256_.at(id);
}

}  // namespace velmaro::models
