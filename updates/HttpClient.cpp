/*
 * Performs each GET as one blocking curl transfer on a fresh handle and passes the answer to
 * handlers as it arrives. Stream sets the options and gives a Transfer on its own stack to the
 * header, body and progress callbacks; once curl returns, it turns the outcome into a normal
 * return or an exception. Get is Stream with handlers that collect the status and the body.
 * Requests share only options_, which they read, and curl's global state, which the constructor
 * sets up first.
 */
#include "updates/HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace velmaro::updates {

namespace {

void GlobalInit() {
    // curl's global set-up has to be finished before the first handle is made; call_once also
    // makes clients constructed on other threads wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using List = std::unique_ptr<curl_slist, ListFree>;

// No lines give a null List, which the caller can test before it sets an option.
List MakeList(const std::vector<std::string>& lines) {
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        // On failure curl_slist_append returns null and leaves the old list as it was, so the
        // result goes to a second variable; assigning it to `list` would lose the nodes to be
        // freed.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) {
            curl_slist_free_all(list);
            throw std::bad_alloc();
        }
        list = grown;
    }
    return List(list);
}

// The low-speed limit, watched by the client itself so that a stalled transfer is
// told apart from one that ran out of time: each window of `window` must bring at
// least `bytesPerSecond` * `window` bytes.
class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    StallWatch(long bytesPerSecond, std::chrono::seconds window)
        : minimum_(static_cast<curl_off_t>(bytesPerSecond) * window.count()), window_(window) {}

    // `received` is the running total, not the latest piece. With 100 bytes per second and a 10 s
    // window the minimum is 1000: a total that goes from 5000 to 5900 brought only 900 and counts
    // as stalled. The first window starts when the object is built, so connecting time is part of
    // it.
    bool Stalled(curl_off_t received) {
        if (window_.count() <= 0) {
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (now - windowStart_ < window_) {
            return false;
        }
        if (received - windowBytes_ < minimum_) {
            return true;
        }
        // A passed window starts the next one at this moment and at this total, so a surplus is
        // not carried over.
        windowStart_ = now;
        windowBytes_ = received;
        return false;
    }

    std::string Describe() const {
        return "transfer stalled: fewer than " + std::to_string(minimum_) + " bytes in " +
               std::to_string(window_.count()) + " s";
    }

private:
    curl_off_t minimum_;
    std::chrono::seconds window_;
    Clock::time_point windowStart_ = Clock::now();
    curl_off_t windowBytes_ = 0;
};

// What the C callbacks share with the request; a handler's exception is parked
// here, the transfer aborted, and the exception rethrown after curl returns.
struct Transfer {
    CURL* Curl = nullptr;
    const HttpClient::HeadHandler* OnHead = nullptr;
    const HttpClient::ChunkHandler* OnChunk = nullptr;
    std::stop_token Stop;
    StallWatch Watch;
    bool StalledOut = false;
    bool HeadSent = false;
    std::exception_ptr Failure;

    void SendHead() {
        if (HeadSent) {
            return;
        }
        // Set before the handler runs, so that a handler that throws is not called a second time.
        HeadSent = true;
        HttpHead head;
        curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &head.Status);
        // curl reports -1 for an unknown length; ContentLength then stays empty, while a real 0 is
        // kept.
        curl_off_t length = -1;
        if (curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
            head.ContentLength = static_cast<std::int64_t>(length);
        }
        (*OnHead)(head);
    }
};

// Called once per header line; the empty line ends the headers of the answer.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    try {
        if (line == "\r\n" || line == "\n") {
            long status = 0;
            curl_easy_getinfo(transfer->Curl, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 200) {  // an interim 1xx answer is followed by the real one
                transfer->SendHead();
            }
        }
        return length;
    } catch (...) {
        transfer->Failure = std::current_exception();
        // A count other than the line's length makes curl abort; the exception itself must not
        // unwind through C code.
        return 0;
    }
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    try {
        // Normally does nothing, as the empty header line has already sent the head; it keeps the
        // head before the first chunk in every case.
        transfer->SendHead();
        (*transfer->OnChunk)(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), length));
        return length;
    } catch (...) {
        transfer->Failure = std::current_exception();
        // Unlike 0, this value cannot be mistaken for the length of an empty piece.
        return CURL_WRITEFUNC_ERROR;
    }
}

// A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK. curl calls this while no
// data moves too, so a silent connection can still be cancelled or found stalled, though only at
// the next call.
int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->Stop.stop_requested()) {
        return 1;
    }
    transfer->StalledOut = transfer->Watch.Stalled(received);
    return transfer->StalledOut ? 1 : 0;
}

// curl_easy_setopt is variadic and converts nothing, so the value must arrive in the exact type
// curl reads; hence the 0L and 1L at the calls.
template <typename Value>
void Set(CURL* curl, CURLoption option, Value value) {
    if (curl_easy_setopt(curl, option, value) != CURLE_OK) {
        throw HttpError(std::string("curl option refused: ") + std::to_string(static_cast<int>(option)));
    }
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
    GlobalInit();
}

// Holds the whole body in memory and sets no size limit; an error status such as 500 is returned,
// not thrown.
HttpResponse HttpClient::Get(const std::string& url, const Headers& headers, std::stop_token stop) const {
    HttpResponse response;
    Stream(
        url, headers, [&](const HttpHead& head) { response.Status = head.Status; },
        [&](std::span<const std::uint8_t> chunk) { response.Body.append(chunk.begin(), chunk.end()); }, stop);
    return response;
}

void HttpClient::Stream(const std::string& url, const Headers& headers, const HeadHandler& onHead,
                        const ChunkHandler& onChunk, std::stop_token stop) const {
    Easy curl(curl_easy_init());
    if (!curl) {
        throw std::bad_alloc();
    }
    const List headerList = MakeList(headers);
    const List connectTo = MakeList(options_.ConnectTo);
    // Holds pointers to the caller's handlers, which stay valid because Stream does not return
    // before the transfer is over.
    Transfer transfer{
        curl.get(), &onHead, &onChunk, stop, StallWatch(options_.LowSpeedBytesPerSecond, options_.LowSpeedTime),
        false,      false,   nullptr};
    char errorText[CURL_ERROR_SIZE] = {};

    Set(curl.get(), CURLOPT_URL, url.c_str());
    Set(curl.get(), CURLOPT_HTTPGET, 1L);
    Set(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    Set(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    Set(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    Set(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    Set(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // curl takes 0 as no limit at all.
    Set(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(options_.Timeout.count()));
    if (!options_.CaFile.empty()) {
        Set(curl.get(), CURLOPT_CAINFO, options_.CaFile.c_str());
    }
    if (connectTo) {
        Set(curl.get(), CURLOPT_CONNECT_TO, connectTo.get());
    }
    Set(curl.get(), CURLOPT_HTTPHEADER, headerList.get());
    Set(curl.get(), CURLOPT_ERRORBUFFER, errorText);
    Set(curl.get(), CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    Set(curl.get(), CURLOPT_HEADERDATA, &transfer);
    Set(curl.get(), CURLOPT_WRITEFUNCTION, &OnBody);
    Set(curl.get(), CURLOPT_WRITEDATA, &transfer);
    Set(curl.get(), CURLOPT_NOPROGRESS, 0L);
    Set(curl.get(), CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Set(curl.get(), CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(curl.get());
    // Comes before the result code, because a parked exception also leaves a curl error that would
    // hide the real cause.
    if (transfer.Failure) {
        std::rethrow_exception(transfer.Failure);
    }
    // Cancelling and stalling give the same curl code; the stop token and StalledOut tell them
    // apart, with cancelling first.
    if (result == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested()) {
        throw OperationCancelledError();
    }
    if (result == CURLE_ABORTED_BY_CALLBACK && transfer.StalledOut) {
        throw HttpTimeoutError(HttpLimit::LowSpeed, transfer.Watch.Describe());
    }
    if (result != CURLE_OK) {
        // The buffer starts out zeroed, so an empty one means curl wrote no detail and its general
        // text for the code is used.
        const std::string message = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
        if (result == CURLE_OPERATION_TIMEDOUT) {
            throw HttpTimeoutError(HttpLimit::Timeout, message);
        }
        throw HttpError(message);
    }
    // Does nothing if the head went out already; with it, onHead has run exactly once whenever
    // Stream returns normally.
    transfer.SendHead();
}

}  // namespace velmaro::updates
