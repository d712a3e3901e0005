/*
 * Keeps one process-wide log file behind a mutex. Open prepares the new file completely before it
 * swaps it in, Write formats a line and appends it under the lock, and Close drops the file. With
 * no file open, Write formats its line and discards it, so callers need not check whether logging
 * is on.
 */
#include "app/common/Log.h"

#include <cstdio>
#include <mutex>
#include <system_error>

#include "base/Errors.h"
#include "base/Stopwatch.h"

namespace velmaro::app {
namespace {

struct LogState {
    Stopwatch started;
    std::mutex lock;
    std::FILE* file = nullptr;
    bool failureReported = false;
};

// Created by the first call to Open, Write or Close, whichever comes first; C++ makes this
// initialisation thread-safe.
LogState& State() {
    static LogState state;
    return state;
}

// The caller holds the lock. Clearing the pointer makes a second close harmless and tells Write
// that there is no log.
void CloseFile(LogState& state) {
    if (state.file != nullptr) std::fclose(state.file);
    state.file = nullptr;
}

}  // namespace

// 42 becomes five spaces and 42 between the bracket and the unit. A number longer than seven
// digits is kept whole and widens the line.
std::string Log::FormatLine(int64_t elapsedMs, std::string_view text) {
    std::string number = std::to_string(elapsedMs);
    if (number.size() < 7) number.insert(0, 7 - number.size(), ' ');
    std::string line;
    line.reserve(number.size() + text.size() + 8);
    line.append("[").append(number).append(" ms] ").append(text).append("\r\n");
    return line;
}

void Log::Open(const std::optional<std::filesystem::path>& path) {
    LogState& state = State();
    if (!path) return;
    std::error_code code;
    const std::filesystem::path full = std::filesystem::absolute(*path, code);
    if (code || path->empty()) {
        ThrowIoError("günlük dosyası açılamadı: " + path->string(),
                     code ? code : std::make_error_code(std::errc::invalid_argument));
    }
    if (full.has_parent_path()) {
        std::filesystem::create_directories(full.parent_path(), code);
        if (code) ThrowIoError("günlük klasörü oluşturulamadı: " + full.parent_path().string(), code);
    }
    std::FILE* file = std::fopen(full.c_str(), "wb");
    if (file == nullptr) {
        ThrowIoError("günlük dosyası açılamadı: " + full.string(), std::error_code(errno, std::generic_category()));
    }
    // Everything that can fail in opening the file is done by now, so an error above leaves the
    // old file in use. Resetting the flag lets the new file report its own first failure.
    const std::lock_guard guard(state.lock);
    CloseFile(state);
    state.file = file;
    state.failureReported = false;
}

void Log::Write(std::string_view text) noexcept {
    LogState& state = State();
    try {
        const std::string line = FormatLine(static_cast<int64_t>(state.started.ElapsedMs()), text);
        const std::lock_guard guard(state.lock);
        if (state.file == nullptr) return;
        const bool written = std::fwrite(line.data(), 1, line.size(), state.file) == line.size();
        // The flush stands first in the condition so that it runs even after a short write.
        if ((std::fflush(state.file) != 0 || !written) && !state.failureReported) {
            state.failureReported = true;
            std::clearerr(state.file);
            std::fputs("Velmaro: günlüğe yazılamadı; sonraki satırlar yine denenecek\n", stderr);
        }
        std::clearerr(state.file);
    } catch (...) {
        // Out of memory while formatting: the line is lost, the caller goes on.
    }
}

void Log::Close() noexcept {
    LogState& state = State();
    const std::lock_guard guard(state.lock);
    CloseFile(state);
}

}  // namespace velmaro::app
