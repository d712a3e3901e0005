#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmaro::archive {

// The six job state keys that the job record and the index store.
struct JobState {
    static constexpr std::string_view Draft = "taslak";
    static constexpr std::string_view Processed = "islendi";
    static constexpr std::string_view Printed = "basildi";
    static constexpr std::string_view Filed = "dosyalandi";
    static constexpr std::string_view Sent = "gonderildi";
    static constexpr std::string_view Cancelled = "iptal";

    // Printed, written to a file or sent; nothing else (no state included).
    static bool IsDone(std::optional<std::string_view> key);
    // The display label; an unknown key is returned as it stands.
    static std::optional<std::string> Label(std::optional<std::string_view> key);
};

}  // namespace velmaro::archive
