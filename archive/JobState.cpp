/*
 * Compares state keys by their text: IsDone groups the finished states, and Label looks up the
 * Turkish display text in a fixed table.
 */
#include "archive/JobState.h"

#include <array>
#include <utility>

namespace velmaro::archive {

bool JobState::IsDone(std::optional<std::string_view> key) {
    return key && (*key == Printed || *key == Filed || *key == Sent);
}

std::optional<std::string> JobState::Label(std::optional<std::string_view> key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> Labels{{
        {Draft, "taslak"},
        {Processed, "işlendi"},
        {Printed, "basıldı"},
        {Filed, "dosyaya kaydedildi"},
        {Sent, "gönderildi"},
        {Cancelled, "iptal"},
    }};
    if (!key) {
        return std::nullopt;
    }
    for (const auto& [state, label] : Labels) {
        if (*key == state) {
            return std::string(label);
        }
    }
    // ToDelete has no entry in the table, so it comes back as its key "silinecek".
    return std::string(*key);
}

}  // namespace velmaro::archive
