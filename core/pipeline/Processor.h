#pragma once

// Turns one chosen source photo into its master, its recipe and, per photo
// specification, the composed photo, its compliance report and the JPEG. One
// processor serves the whole process; it runs one photo at a time on the
// caller's thread, spreading pixel loops over the row-parallel workers.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/analyze/FaceAnalyzer.h"
#include "core/import/ImportResult.h"
#include "core/matte/Matting.h"
#include "core/models/ModelStore.h"
#include "core/models/OrtPool.h"
#include "core/pipeline/IdleHeapTrim.h"
#include "core/pipeline/ProcessOptions.h"
#include "core/pipeline/ProcessResult.h"
#include "core/specs/SpecDb.h"

namespace velmaro::pipeline {

class Processor {
public:
    // Sets the process-wide worker count to threads (at least 1) and opens the
    // session pool with that many intra-op threads. Without a database the
    // compiled-in specifications are used. Freed large blocks stay in the heap
    // (process-wide) until processing has been idle for a moment (HeapIdleDelay).
    Processor(models::ModelStore store, int32_t threads, std::optional<SpecDb> specs = std::nullopt,
              bool lowMemory = false);

    // Input/output, invalid-data, not-supported and not-found failures end in an
    // "error" summary with what was built so far; every other failure propagates.
    // The heap is handed back to the system once no run followed for HeapIdleDelay.
    ProcessResult Process(const std::filesystem::path& source, const std::optional<imports::ImportResult>& imported,
                          const ProcessOptions& options);

    // Makes every thread allocate from the one heap that the tuning above applies
    // to. Call first in main, before any other thread starts. A thread's own heap
    // grows in blocks of at most 64 MB, so a photo's larger planes processed on a
    // worker thread were mapped fresh at every allocation, each page then faulted
    // in and zeroed by the kernel, whatever the tuning.
    static void ShareOneHeapAcrossThreads();

    static constexpr std::chrono::milliseconds HeapIdleDelay{2000};

    const SpecDb& Specs() const { return specs_; }
    models::OrtPool& Pool() { return *pool_; }
    // Kept while other heavy work (a card's import) runs, so that the heap is trimmed
    // only once that work has gone idle as well.
    IdleHeapTrim& HeapTrim() { return heapTrim_; }
    // Closes every inference session.
    void Dispose() { pool_->Dispose(); }

private:
    class Run;

    std::unique_ptr<models::OrtPool> pool_;
    SpecDb specs_;
    analyze::FaceAnalyzer analyzer_;
    matte::Matting matting_;
    IdleHeapTrim heapTrim_{HeapIdleDelay};
};

}  // namespace velmaro::pipeline
