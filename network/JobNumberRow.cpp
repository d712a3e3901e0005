/*
 * Converts slot states to names and back through one table, and orders two versions of a slot by a
 * chain of tie-breaks, so that PCs comparing the same two versions pick the same winner.
 */
#include "network/JobNumberRow.h"

#include <array>
#include <utility>

namespace velmaro::network {

namespace {

constexpr std::array<std::pair<JobState, std::string_view>, 4> kStateNames = {{
    {JobState::Ayrildi, "Ayrildi"},
    {JobState::Kaydedildi, "Kaydedildi"},
    {JobState::Bosaldi, "Bosaldi"},
    {JobState::Askida, "Askida"},
}};

template <typename T>
int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int Rank(JobState state) {
    switch (state) {
        case JobState::Ayrildi: return 1;
        case JobState::Kaydedildi: return 2;
        // Released and Askida rows tie at 0, which leaves the choice between them to the stamp and
        // the owner.
        default: return 0;
    }
}

std::optional<std::string_view> StateName(JobState state) {
    for (const auto& [value, name] : kStateNames) {
        if (value == state) return name;
    }
    return std::nullopt;
}

std::optional<JobState> StateFromName(std::string_view name) {
    for (const auto& [value, text] : kStateNames) {
        if (text == name) return value;
    }
    return std::nullopt;
}

int Compare(const JobNumberRow& a, const JobNumberRow& b) {
    // A result of 0 is a tie and falls through to the next rule. Epoch comes first, so a released
    // row of epoch 2 beats a committed one of epoch 1.
    if (int c = Order(a.Epoch, b.Epoch)) return c;
    if (int c = Order(Rank(a.State), Rank(b.State))) return c;
    if (int c = Order(b.StampMs, a.StampMs)) return c;  // the earlier stamp wins
    return Order(b.Owner, a.Owner);                     // the smaller owner wins
}

}  // namespace velmaro::network
