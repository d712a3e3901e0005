/*
 * Sorts packets into stale, replayed and new. Check tests the sent time, then the pair of nonce
 * and sender, then the sender's counter against a window of 64, and remembers the pair of an
 * accepted packet.
 */
#include "network/ReplayGuard.h"

namespace velmaro::network {

namespace {

// |a - b| without overflow, for any two 64-bit times.
std::uint64_t Distance(std::int64_t a, std::int64_t b) {
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    return a >= b ? ua - ub : ub - ua;
}

}  // namespace

ReplayResult ReplayGuard::Check(const Guid& sender, std::uint64_t counter, std::int64_t sentMs, std::uint64_t nonce,
                                std::int64_t nowMs) {
    // A negative window must be caught before the cast, which would turn it into a huge one.
    if (windowMs_ < 0 || Distance(nowMs, sentMs) > static_cast<std::uint64_t>(windowMs_)) return ReplayResult::Stale;
    const Pair pair{nonce, sender};
    if (pairs_.contains(pair)) return ReplayResult::Replayed;
    if (CounterSeen(sender, counter)) return ReplayResult::Replayed;
    Remember(pair);
    return ReplayResult::Accepted;
}

bool ReplayGuard::CounterSeen(const Guid& sender, std::uint64_t counter) {
    auto [it, added] = senders_.try_emplace(sender, Seen{counter, 1});
    if (added) return false;
    Seen& seen = it->second;
    if (counter > seen.Highest) {
        const std::uint64_t d = counter - seen.Highest;
        // Bit d stands for the counter Highest - d. Going from 10 to 13 shifts the mask by 3 and
        // sets bit 0; shifting by 64 or more would be undefined, so such a jump starts a new mask.
        seen.Mask = d < 64 ? (seen.Mask << d) | 1 : 1;
        seen.Highest = counter;
        return false;
    }
    const std::uint64_t d = seen.Highest - counter;
    // A counter this far back has left the mask and is treated as seen.
    if (d >= 64) return true;
    const std::uint64_t bit = std::uint64_t{1} << d;
    if ((seen.Mask & bit) != 0) return true;
    seen.Mask |= bit;
    return false;
}

void ReplayGuard::Remember(const Pair& pair) {
    pairs_.insert(pair);
    order_.push_back(pair);
    while (order_.size() > capacity_) {
        pairs_.erase(order_.front());
        order_.pop_front();
    }
}

}  // namespace velmaro::network
