#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/services/CardWatcher.h"
#include "base/DateTimeOffset.h"
#include "base/Stopwatch.h"
#include "core/analyze/FaceAnalysis.h"
#include "core/analyze/FaceAnalyzer.h"
#include "core/analyze/FaceEmbedding.h"
#include "core/analyze/FaceGrouper.h"
#include "core/contracts/ShotScore.h"
#include "core/imaging/Bitmap.h"
#include "core/imaging/SourceImage.h"
#include "core/import/ImportQueue.h"
#include "core/import/SourceFormat.h"
#include "core/pipeline/Processor.h"

namespace velmaro::app {

enum class FrameEvent : int32_t {
    Shown = 0,   // a display bitmap is ready
    Scored = 1,  // analysed and scored
    Failed = 2,  // the frame could not be read or analysed
};

// What is known of one frame at a moment.
struct FrameState {
    std::shared_ptr<const imaging::Bitmap> Display;  // long side at most 2400 px
    std::shared_ptr<const analyze::FaceAnalysis> Analysis;
    std::optional<ShotScore> Score;                     // only with a face
    std::shared_ptr<analyze::FaceEmbedding> Embedding;  // only with a face and the "sface" model; until grouping
    std::string Note;                                   // what the display shows
    std::optional<std::string> Error;                   // the last failure on this frame
    double DisplayScale = 1;                            // display pixels per analysed-image pixel
    double ShownMs = std::numeric_limits<double>::quiet_NaN();
    double ScoredMs = std::numeric_limits<double>::quiet_NaN();
    int32_t SourceWidth = 0;  // of the analysed image, after any orientation fix
    int32_t SourceHeight = 0;
    std::optional<DateTimeOffset> CaptureTime;
};

// One frame of a session. Its state is written by a decode worker and then by
// the analysis thread while the interface reads it, so every access goes
// through one lock and readers get a copy.
class FrameData {
public:
    explicit FrameData(const CardFrame& frame) : Path(frame.Path), Name(frame.Name), MtimeUtc(frame.MtimeUtc) {}

    const std::string Path;
    const std::string Name;
    const DateTimeOffset MtimeUtc;

    FrameState State() const {
        std::lock_guard lock(mutex_);
        return state_;
    }
    template <typename Change>
    void Update(Change&& change) {
        std::lock_guard lock(mutex_);
        change(state_);
    }

private:
    mutable std::mutex mutex_;
    FrameState state_;
};

// The import of one card, hot folder or chosen folder: decodes previews in the
// background, shows each frame as soon as it can (a RAW file's embedded JPEG
// first), analyses, scores and embeds the frames one at a time, and groups them
// into persons on request. Every frame ends with exactly one Scored or Failed,
// whatever goes wrong on it, so AllScored always follows unless the session is
// cancelled. Events are raised on worker threads.
class ImportSession {
public:
    struct Events {
        std::function<void(const std::shared_ptr<FrameData>&, FrameEvent)> Changed;
        std::function<void()> AllScored;
    };

    static constexpr int32_t DisplaySide = 2400;
    static constexpr int32_t DecodeWorkers = 2;
    // Decoded frames waiting for the analysis, at most; with the workers' own
    // frames in hand this bounds the session's decoded frames at any card size.
    static constexpr size_t DecodedBacklog = 2;

    // The decode queue starts at once; nothing else runs before Start. Of
    // frames with the same path the last is kept.
    ImportSession(const std::vector<CardFrame>& frames, std::shared_ptr<pipeline::Processor> processor, Events events,
                  imports::ImportQueue::Loader loader = imports::ImportQueue::DefaultLoader());
    // Disposes.
    ~ImportSession();
    ImportSession(const ImportSession&) = delete;
    ImportSession& operator=(const ImportSession&) = delete;

    // Starts the analysis of every frame in the background; once only.
    void Start();
    // Milliseconds since the session was made, to one decimal.
    double Now() const;
    // Groups the analysed faces into persons (frames by time, then name) and
    // drops the embeddings, so a second call finds every frame unassigned.
    analyze::GroupingResult Group();
    // Stops the workers; pending frames stay as they are and AllScored is not raised.
    void Cancel();
    // Cancels, waits for the session's own threads and disposes the decode queue.
    // Not from the session's own events.
    void Dispose();

    // Path -> frame; fixed from construction on.
    const std::map<std::string, std::shared_ptr<FrameData>>& Frames() const { return frames_; }
    imports::ImportQueue& Queue() { return queue_; }

private:
    struct Item {
        std::shared_ptr<FrameData> Frame;
        std::optional<imaging::SourceImage> Image;  // none: the frame failed
        double ResolutionScale = 1;
        int32_t ExifOrientation = 1;
        imports::SourceFormat Format = imports::SourceFormat::Other;
        // The decode queue's result the image comes from, held until the frame is
        // analysed: while it is, its pixels count against the queue's memory budget.
        std::shared_ptr<const imports::ImportResult> Decoded;

        static Item Failed(std::shared_ptr<FrameData> frame) {
            return {std::move(frame), std::nullopt, 1, 1, imports::SourceFormat::Other, nullptr};
        }
    };
    class ItemQueue;

    void Consume(std::stop_token stop);
    void Produce(std::stop_token stop);
    void ProduceFrame(const std::shared_ptr<FrameData>& frame, ItemQueue& items);
    void Analyse(const Item& item, const analyze::FaceAnalyzer& analyzer, bool embed);
    void Show(const std::shared_ptr<FrameData>& frame, const imaging::SourceImage& image, const std::string& note);
    void Raise(const std::shared_ptr<FrameData>& frame, FrameEvent event) const;

    const Stopwatch watch_;
    std::vector<std::shared_ptr<FrameData>> order_;  // distinct frames in list order
    std::map<std::string, std::shared_ptr<FrameData>> frames_;
    std::shared_ptr<pipeline::Processor> processor_;
    const Events events_;
    imports::ImportQueue queue_;
    std::stop_source stop_;
    std::unique_ptr<ItemQueue> items_;
    std::atomic<size_t> nextFrame_{0};
    std::atomic<bool> running_{false};
    std::mutex threadsMutex_;
    std::jthread consumer_;
};  // namespace velmaro::app

}  // namespace velmaro::app
