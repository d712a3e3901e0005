#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmaro::archive {

// The six job state keys that the job record and the index store, and the
// seventh that only the index holds. Plain C strings, so that they stand where
// the records keep a std::string.
struct JobState {
    static constexpr const char* Draft = "taslak";
    static constexpr const char* Processed = "islendi";
    static constexpr const char* Printed = "basildi";
    static constexpr const char* Filed = "dosyalandi";
    static constexpr const char* Sent = "gonderildi";
    static constexpr const char* Cancelled = "iptal";
    // Index only: a deleted job whose archived folder goes once the archive
    // root is reachable again.
    static constexpr const char* ToDelete = "silinecek";

    // Printed, written to a file or sent; nothing else (no state included).
    static bool IsDone(std::optional<std::string_view> key);
    // The display label; an unknown key is returned as it stands.
    static std::optional<std::string> Label(std::optional<std::string_view> key);
};

}  // namespace velmaro::archive
