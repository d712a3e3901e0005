/*
 * Decodes the frames of a card in parallel and has each one analysed, scored and reported while
 * the others are still loading. Start launches one consumer thread running Consume, which starts
 * the decode workers; these claim frames in Produce, show a first picture and push one Item per
 * frame into the bounded ItemQueue. Consume takes the items one by one, stores the analysis in the
 * frame's state and raises the events. Both sides stop through the token of stop_, and Dispose
 * waits for them before it closes the decode queue. Group comes last, since it uses up the face
 * embeddings that the analysis left behind.
 */
#include "app/services/ImportSession.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>

#include "app/common/Log.h"
#include "app/services/Bitmaps.h"
#include "base/AsciiText.h"
#include "base/Errors.h"
#include "base/Rounding.h"
#include "core/analyze/FaceAnalyzer.h"
#include "core/analyze/SFaceEmbedder.h"
#include "core/analyze/ShotScorer.h"
#include "core/import/ExifReader.h"
#include "core/import/Importer.h"

namespace velmaro::app {

namespace fs = std::filesystem;

// The hand-over from the decode workers to the analysis thread, in the order the
// frames were decoded. It holds at most `capacity` decoded frames: a worker with
// one more waits until the analysis takes one, so the decodes never run further
// ahead of the analysis than that, whatever the size of the card. Both sides
// wake when the session is cancelled; a frame pushed after that is dropped.
class ImportSession::ItemQueue {
public:
    // The token given here releases workers waiting in Push; Take is handed its own by the caller.
    ItemQueue(size_t capacity, std::stop_token stop) : capacity_(capacity), stop_(std::move(stop)) {}

    void Push(Item item) {
        {
            std::unique_lock lock(mutex_);
            // The wait gives false only when stop was requested and the queue is still full. If
            // there is room, the item goes in even after a stop request.
            if (!room_.wait(lock, stop_, [this] { return items_.size() < capacity_; })) return;
            items_.push_back(std::move(item));
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex. One wake-up is enough, because one item serves one Take.
        ready_.notify_one();
    }
    // None when stop was requested first.
    std::optional<Item> Take(std::stop_token stop) {
        std::optional<Item> item;
        {
            std::unique_lock lock(mutex_);
            // After a stop request the items already queued are still handed out; none is returned
            // once the queue is empty.
            if (!ready_.wait(lock, stop, [this] { return !items_.empty(); })) return std::nullopt;
            item = std::move(items_.front());
            items_.pop_front();
        }
        room_.notify_one();
        return item;
    }

private:
    const size_t capacity_;
    const std::stop_token stop_;
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::condition_variable_any room_;
    std::deque<Item> items_;
};

namespace {

DateTimeOffset FromSysTime(std::chrono::sys_time<std::chrono::nanoseconds> time) {
    return DateTimeOffset::FromUnixNanoseconds(time.time_since_epoch().count(), 0);
}

std::string FormatName(imports::SourceFormat format) {
    std::string name(imports::ToText(format));
    for (char& c : name)
        c = ascii::ToUpper(c);
    return name;
}

// Rethrowing is the way to look inside an exception_ptr. Anything not derived from std::exception
// gets a fixed text, so there is always something to show or log.
std::string Message(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "bilinmeyen hata";
    }
}

}  // namespace

// items_ takes its token from stop_ in the initializer list, so stop_ has to be declared before
// items_ in the class. The paths are gathered in a lambda because queue_ needs them before the
// constructor's body runs.
ImportSession::ImportSession(const std::vector<CardFrame>& frames, std::shared_ptr<pipeline::Processor> processor,
                             Events events, imports::ImportQueue::Loader loader)
    : processor_(std::move(processor)), events_(std::move(events)),
      queue_(
          [&] {
              std::vector<std::string> paths;
              paths.reserve(frames.size());
              for (const CardFrame& frame : frames)
                  paths.push_back(frame.Path);
              return paths;
          }(),
          imports::ImportQueueSettings{
              imports::ImportOptions{true, true, true}, imports::ImportQueue::RecommendedConcurrency(), {}},
          std::move(loader)),
      items_(std::make_unique<ItemQueue>(DecodedBacklog, stop_.get_token())) {
    for (const CardFrame& frame : frames) {
        auto data = std::make_shared<FrameData>(frame);
        // data is passed by copy, because the shared pointer is still needed for order_ below.
        auto [it, added] = frames_.try_emplace(frame.Path, data);
        if (added) {
            order_.push_back(std::move(data));
        } else {
            // For a path listed twice the later frame takes the earlier one's place, so order_
            // keeps one entry per path. The old pointer is the search value, so order_ has to be
            // updated before it->second is overwritten.
            std::replace(order_.begin(), order_.end(), it->second, data);
            it->second = std::move(data);
        }
    }
}

ImportSession::~ImportSession() {
    Dispose();
}

double ImportSession::Now() const {
    return Rounding::ToDecimals(watch_.ElapsedMs(), 1);
}

void ImportSession::Start() {
    std::lock_guard lock(threadsMutex_);
    // A second call does nothing, nor does a call after Cancel. Dispose requests the stop before
    // it takes this lock, so either the stop is seen here or Dispose finds the new thread in
    // consumer_.
    if (running_.exchange(true) || stop_.stop_requested()) return;
    consumer_ = std::jthread([this] { Consume(stop_.get_token()); });
}

void ImportSession::Cancel() {
    // The token of stop_ is not passed to queue_, so both need telling: the first ends the loops
    // and waits of this session, the second the decodes a worker may be blocked on.
    stop_.request_stop();
    queue_.Cancel();
}

void ImportSession::Dispose() {
    Cancel();
    std::jthread consumer;
    {
        std::lock_guard lock(threadsMutex_);
        // The handle is moved out under the lock and joined without it, so a thread that needs the
        // lock meanwhile is not held up. A second Dispose finds an empty handle and joins nothing.
        consumer = std::move(consumer_);
    }
    if (consumer.joinable()) {
        // A handler may call this on the consumer thread, and a thread that joins itself gets a
        // std::system_error.
        if (consumer.get_id() == std::this_thread::get_id()) {
            consumer.detach();
        } else {
            consumer.join();
        }
    }
    // Comes after the join because the decode workers, which Consume joins before it ends, call
    // into queue_ until then.
    queue_.Dispose();
}

// The handler runs on the calling thread. Shown comes mostly from the decode workers, so handlers
// can run at the same time for different frames.
void ImportSession::Raise(const std::shared_ptr<FrameData>& frame, FrameEvent event) const {
    if (!events_.Changed) return;
    // A subscriber's failure must not end a worker: the frame would never be counted.
    try {
        events_.Changed(frame, event);
    } catch (...) {
        Log::Write("içe aktarma olayı hatası: " + Message(std::current_exception()));
    }
}

void ImportSession::Show(const std::shared_ptr<FrameData>& frame, const imaging::SourceImage& image,
                         const std::string& note) {
    DisplayImage display = Bitmaps::FromSource(image, DisplaySide);
    const double now = Now();
    frame->Update([&](FrameState& s) {
        s.Display = std::make_shared<const imaging::Bitmap>(std::move(display.Bitmap));
        s.DisplayScale = display.Scale;
        s.Note = note;
        // NaN stands for not shown yet. A frame can be shown twice, first as decoded and again
        // after its orientation is corrected, and keeps the time of the first.
        if (std::isnan(s.ShownMs)) s.ShownMs = now;
    });
    // Raised after the update, so a handler that reads the state finds the new picture.
    Raise(frame, FrameEvent::Shown);
}

void ImportSession::Consume(std::stop_token stop) {
    // The decoded frames come and go through the heap; it is handed back once the card is done.
    const pipeline::IdleHeapTrim::Busy busy(processor_->HeapTrim());
    // The destructors join the workers when Consume ends. Locals go in reverse order, so this
    // happens before busy is released. The workers listen to the session's token, not to one of
    // their own.
    std::vector<std::jthread> producers;
    // No more workers than frames. An empty list starts none, skips the loop and goes straight on
    // to AllScored.
    const size_t workers = std::min<size_t>(DecodeWorkers, order_.size());
    for (size_t i = 0; i < workers; ++i)
        producers.emplace_back([this, stop] { Produce(stop); });

    std::optional<analyze::FaceAnalyzer> analyzer;
    std::optional<bool> embed;
    // Counts down one item per frame, whether decoded or failed. A frame without an item would
    // leave the loop waiting until the session is cancelled.
    size_t remaining = order_.size();
    while (remaining > 0) {
        std::optional<Item> item = items_->Take(stop);
        if (!item) break;
        --remaining;
        if (!item->Image) {
            // The worker stored the reason in the frame's state before it pushed the item, so it
            // can be read here.
            Log::Write("kare okunamadı: " + item->Frame->Name + ": " +
                       item->Frame->State().Error.value_or("nedeni bilinmiyor"));
            Raise(item->Frame, FrameEvent::Failed);
            continue;
        }
        std::optional<std::string> failure;
        try {
            // Built at the first frame that has a picture, then reused. If building it throws,
            // that frame fails, the optional stays empty and the next frame tries again.
            if (!analyzer) analyzer.emplace(processor_->Pool());
            if (!embed) embed = fs::exists(processor_->Pool().Store().PathOf("sface"));
            Analyse(*item, *analyzer, *embed);
        } catch (...) {
            // Whatever the analysis throws, this frame is done and the next one follows.
            failure = Message(std::current_exception());
        }
        if (failure) {
            item->Frame->Update([&](FrameState& s) { s.Error = failure; });
            Raise(item->Frame, FrameEvent::Failed);
        } else {
            Raise(item->Frame, FrameEvent::Scored);
        }
    }
    if (remaining == 0 && !stop.stop_requested()) {
        // The frames most likely to be chosen are decoded in full first.
        std::vector<std::pair<double, std::string>> scored;
        for (const auto& frame : order_) {
            // Frames without a score, such as those with no face or a failed decode, are left out
            // of the order.
            if (auto score = frame->State().Score) scored.emplace_back(score->Total, frame->Path);
        }
        // The stable sort keeps frames with equal totals in the order of order_.
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
            return analyze::ShotScorer::RanksBefore(a.first, b.first);
        });
        std::vector<std::string> paths;
        for (auto& entry : scored)
            paths.push_back(std::move(entry.second));
        queue_.PrioritizeOrder(paths);
        if (events_.AllScored) {
            try {
                events_.AllScored();
            } catch (...) {
                Log::Write("içe aktarma olayı hatası: " + Message(std::current_exception()));
            }
        }
    }
}

void ImportSession::Analyse(const Item& item, const analyze::FaceAnalyzer& analyzer, bool embed) {
    // A copy of its own, because item is const and the picture shown, measured and embedded below
    // is this one as Analyze leaves it.
    imaging::SourceImage image = *item.Image;
    analyze::FaceAnalysis analysis =
        analyzer.Analyze(image, item.Format, item.ResolutionScale, std::nullopt, {}, true, item.ExifOrientation);
    if (analysis.Orientation && analysis.Orientation->AppliedRotationDeg != 0) {
        Show(item.Frame, image, item.Frame->State().Note + " · yön düzeltildi");
    }
    // Without a face both stay empty. The frame still gets its analysis and ScoredMs, and Consume
    // still raises Scored for it.
    std::optional<ShotScore> score;
    std::shared_ptr<analyze::FaceEmbedding> embedding;
    if (analysis.HasFace()) {
        score = analyze::ShotScorer::Score(analysis);
        if (embed) embedding = analyze::SFaceEmbedder(processor_->Pool()).Embed(image, *analysis.Face);
    }
    const double now = Now();
    // analysis is moved away here, so the face has to be read for the score and the embedding
    // before this point.
    item.Frame->Update([&](FrameState& s) {
        s.Analysis = std::make_shared<const analyze::FaceAnalysis>(std::move(analysis));
        // The size of the picture that was analysed, which for a RAW preview is that of the
        // preview and not of the full photo.
        s.SourceWidth = image.Width();
        s.SourceHeight = image.Height();
        s.Score = std::move(score);
        s.Embedding = std::move(embedding);
        s.ScoredMs = now;
    });
}

void ImportSession::Produce(std::stop_token stop) {
    while (!stop.stop_requested()) {
        // The workers share this counter, so frames are started in list order and a slow one holds
        // up only its own worker. An index at or past the end means no frames are left.
        const size_t index = nextFrame_++;
        if (index >= order_.size()) return;
        const std::shared_ptr<FrameData>& frame = order_[index];
        try {
            ProduceFrame(frame, *items_);
        } catch (const OperationCancelledError&) {
            // With the session itself cancelled no item is owed, since the consumer stops on the
            // same token.
            if (stop.stop_requested()) return;
            // The decode was cancelled without the session (the queue was stopped on its own).
            frame->Update([&](FrameState& s) { s.Error = Message(std::current_exception()); });
            items_->Push(Item::Failed(frame));
        } catch (...) {
            // Whatever the decode throws, the analysis thread counts on one item per frame.
            frame->Update([&](FrameState& s) { s.Error = Message(std::current_exception()); });
            items_->Push(Item::Failed(frame));
        }
    }
}

void ImportSession::ProduceFrame(const std::shared_ptr<FrameData>& frame, ItemQueue& items) {
    const std::string& path = frame->Path;
    std::optional<DateTimeOffset> capture;
    // A missing or unreadable capture time is no failure of the frame: the RAW data may still
    // supply it below, and Group falls back on the file time.
    try {
        if (auto time = imports::ExifReader::CaptureTime(path)) capture = FromSysTime(*time);
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    }
    frame->Update([&](FrameState& s) { s.CaptureTime = capture; });

    if (imports::Importer::Detect(path) == imports::SourceFormat::Raw) {
        // A preview that cannot be read does not end the frame; it goes on to the full decode
        // below.
        std::optional<imports::PreviewResult> preview;
        try {
            preview = imports::Importer::LoadRawPreview(path, 0.5, 1600);
        } catch (const IoError& e) {
            frame->Update([&](FrameState& s) { s.Error = e.what(); });
        } catch (const InvalidDataError& e) {
            frame->Update([&](FrameState& s) { s.Error = e.what(); });
        } catch (const NotSupportedError& e) {
            frame->Update([&](FrameState& s) { s.Error = e.what(); });
        }
        if (preview) {
            if (!capture && preview->Raw.Taken) {
                capture = FromSysTime(*preview->Raw.Taken);
                frame->Update([&](FrameState& s) { s.CaptureTime = capture; });
            }
            Show(frame, preview->Image,
                 "gömülü JPEG " + std::to_string(preview->EmbeddedWidth) + "×" +
                     std::to_string(preview->EmbeddedHeight));
            // A preview good enough for scoring goes to the analysis at once, with its factor to
            // full resolution and no import result. The worker is then free for the next frame
            // without waiting for the full decode.
            if (preview->ScoreCapable) {
                items.Push({frame, preview->Image, preview->FullResFactor, preview->ExifOrientation,
                            imports::SourceFormat::Raw, nullptr});
                return;
            }
            // The analysis of this frame now depends on the full decode, so it is moved forward in
            // the queue before the wait.
            queue_.Prioritize(path);
        }
    }

    // Blocks this worker until the decode is done. A failure is thrown from here and becomes a
    // failed item in Produce.
    const std::shared_ptr<const imports::ImportResult> result = queue_.Get(path)->Wait();
    // Still NaN when no preview was shown; otherwise the preview stays on display.
    if (std::isnan(frame->State().ShownMs)) {
        Show(frame, result->Image, result->HalfSize ? "yarım boy RAW" : FormatName(result->Format));
    }
    if (!capture && result->Raw && result->Raw->Taken) {
        capture = FromSysTime(*result->Raw->Taken);
        frame->Update([&](FrameState& s) { s.CaptureTime = capture; });
    }
    // The factor leads back to full resolution: a half-size picture 3000 pixels wide stands for
    // one of 6000, hence 2.0.
    items.Push({frame, result->Image, result->HalfSize ? 2.0 : 1.0, result->ExifOrientation, result->Format, result});
}

analyze::GroupingResult ImportSession::Group() {
    // Sorts a copy, since order_ is what the workers index into. Group does not wait for the
    // analysis, so a frame not yet scored goes in without an embedding and with a face score of 0.
    std::vector<std::shared_ptr<FrameData>> sorted = order_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a->MtimeUtc.UtcTicks() != b->MtimeUtc.UtcTicks()) return a->MtimeUtc.UtcTicks() < b->MtimeUtc.UtcTicks();
        return a->Name < b->Name;
    });
    std::vector<analyze::GroupFrame> list;
    list.reserve(sorted.size());
    for (const auto& frame : sorted) {
        const FrameState state = frame->State();
        const double faceScore = state.Analysis && state.Analysis->Face ? state.Analysis->Face->Score : 0.0;
        // A frame without a capture time is placed by its file time, so each one has a time to
        // group by.
        list.push_back({frame->Path, state.CaptureTime.value_or(frame->MtimeUtc), state.Embedding, faceScore});
    }
    analyze::GroupingResult result = analyze::FaceGrouper::Group(list);
    for (const auto& frame : sorted)
        frame->Update([](FrameState& s) { s.Embedding.reset(); });
    return result;
}

}  // namespace velmaro::app
