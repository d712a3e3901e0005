// The mover's verified copy of one large job (hash, copy with hashing, flush,
// read-back from the disk, marker) against the plain way to the same certainty:
// `cp -r`, then each copied file flushed to the disk and its cached pages
// dropped, then both copies hashed by the same SHA-256 the mover uses (the copy
// read back from the disk). The job is 2 GB in 16 files by default
// (VELMARO_MOVER_BENCH_BYTES to change it), in the system's temporary folder on
// disk; everything is deleted at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/JobTarif.h"
#include "mover/Mover.h"
#include "platform/Digest.h"
#include "support/RunProgram.h"
#include "support/SideBySide.h"

namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 16;

std::int64_t JobBytes() {
    const char* text = std::getenv("VELMARO_MOVER_BENCH_BYTES");
    return text != nullptr ? std::atoll(text) : 2'000'000'000;
}

struct BenchFolders {
    BenchFolders() {
        std::string pattern = (fs::temp_directory_path() / "velmaro-mover-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root = pattern;
        job = root / "home" / "tampon" / "Velmaro" / "2024" / "W18" / "K7M24180A";
        fs::create_directories(job / "kaynak");
        velmaro::archive::JobTarif record;
        record.JobNo = "K7M-2418-0A";
        record.State = "basildi";
        velmaro::archive::JobTarif::Save(record, job);
        std::vector<char> block(1 << 20);
        unsigned state = 22;
        const std::int64_t perFile = JobBytes() / FileCount;
        for (int i = 0; i < FileCount; ++i) {
            std::ofstream out(job / "kaynak" / ("IMG_" + std::to_string(i) + ".CR3"), std::ios::binary);
            for (std::int64_t written = 0; written < perFile; written += static_cast<std::int64_t>(block.size())) {
                for (char& c : block) {
                    state = state * 1103515245u + 12345u;
                    c = static_cast<char>(state >> 24);
                }
                out.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(
                                            perFile - written, static_cast<std::int64_t>(block.size()))));
            }
        }
        fs::create_directories(root / "arsiv");
    }
    ~BenchFolders() { fs::remove_all(root); }
    fs::path root, job;
};

BenchFolders& Folders() {
    static BenchFolders folders;
    return folders;
}

void VerifiedCopy() {
    BenchFolders& folders = Folders();
    fs::remove_all(folders.root / "arsiv" / "Velmaro");
    fs::remove(folders.job / ".arsivde.json");
    velmaro::archive::MoverOptions options;
    options.BufferDir = folders.root / "home" / "tampon";
    options.Root = (folders.root / "arsiv").string();
    velmaro::mover::Mover mover(options);
    if (mover.Pass() != 1) throw std::runtime_error("pass failed");
}

// Flushes the file to the disk and drops its cached pages, so that the next
// read of it comes from the disk, as the mover's read-back does.
void FlushAndForget(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("open " + file.string());
    const bool flushed = ::fsync(fd) == 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    if (!flushed) throw std::runtime_error("fsync " + file.string());
}

std::string Sha256Of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    velmaro::platform::Digest sha = velmaro::platform::Digest::Sha256();
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        sha.Update(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())));
    }
    return sha.FinalHex();
}

void CopyThenHashBoth() {
    BenchFolders& folders = Folders();
    fs::path copy = folders.root / "cp";
    fs::remove_all(copy);
    velmaro::bench::RunProgram({"/bin/cp", "-r", folders.job.string(), copy.string()});
    for (const auto& entry : fs::recursive_directory_iterator(folders.job)) {
        if (entry.is_regular_file()) {
            const fs::path copied = copy / entry.path().lexically_relative(folders.job);
            FlushAndForget(copied);
            if (Sha256Of(entry.path()) != Sha256Of(copied)) throw std::runtime_error("copy differs");
        }
    }
}

void BM_VerifiedCopy(benchmark::State& state) {
    velmaro::bench::SideBySide(state, "mover-verified-copy", VerifiedCopy, CopyThenHashBoth);
    state.counters["MB_per_s"] = static_cast<double>(JobBytes()) / 1e6 / state.counters["ours_ms"] * 1e3;
}

BENCHMARK(BM_VerifiedCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    int code = velmaro::bench::RunAndPrintRatios(argc, argv);
    fs::remove_all(Folders().root);
    return code;
}
