#pragma once

// The running operation of the node's allocation protocol; internal to the node.

#include <memory>
#include <stop_token>

#include "network/JobNumberNode.h"

namespace velmaro::network {

struct JobNumberNode::AllocOp {
    enum class Phases { Querying = 0, Reserving = 1, BackingOff = 2, Done = 3 };

    std::string Week;
    // The allocation's task; empty for a renumbering.
    std::shared_ptr<std::promise<AllocatedNumber>> Completion;
    std::unique_ptr<ILanTimer> Timer;
    Phases Phase = Phases::Querying;
    int QueriesSent = 0;
    int Attempts = 0;
    std::int32_t Seq = -1;
    std::int32_t Epoch = 0;
    std::int64_t Stamp = 0;
    std::int32_t OldSeq = -1;
    std::uint32_t Nonce = 0;
    bool Answered = false;
    bool Temporary = false;
    bool IsRenumber = false;
    bool CommitRequested = false;
    bool ReleaseRequested = false;
    std::unique_ptr<std::stop_callback<std::function<void()>>> Registration;
};

}  // namespace velmaro::network
