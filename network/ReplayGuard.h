#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "network/Guid.h"

namespace velmaro::network {

enum class ReplayResult { Accepted = 0, Stale = 1, Replayed = 2 };

// Drops stale and replayed packets: a packet whose sent time lies more than the
// window away from now, a (nonce, sender) pair seen before, or a counter that
// the sender's 64-counter window already holds or has left behind. Not locked:
// its owner serialises the calls.
class ReplayGuard {
public:
    static constexpr std::size_t DefaultCapacity = 2048;

    struct Seen {
        std::uint64_t Highest = 0;
        std::uint64_t Mask = 0;  // bit k: counter Highest - k was accepted
    };

    ReplayGuard(std::int64_t windowMs, std::size_t capacity = DefaultCapacity)
        : windowMs_(windowMs), capacity_(capacity) {}

    // Records an accepted packet.
    ReplayResult Check(const Guid& sender, std::uint64_t counter, std::int64_t sentMs, std::uint64_t nonce,
                       std::int64_t nowMs);

private:
    using Pair = std::pair<std::uint64_t, Guid>;

    bool CounterSeen(const Guid& sender, std::uint64_t counter);
    void Remember(const Pair& pair);

    std::int64_t windowMs_;
    std::size_t capacity_;
    std::map<Guid, Seen> senders_;
    std::set<Pair> pairs_;
    std::deque<Pair> order_;
};

}  // namespace velmaro::network
