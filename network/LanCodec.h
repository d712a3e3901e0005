#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "network/Guid.h"
#include "network/JobNumberRow.h"
#include "network/LanRecords.h"
#include "network/Wire.h"

struct evp_mac_st;

namespace velmaro::network {

enum class PacketType : std::uint8_t {
    Query = 1,
    Status = 2,
    Reserve = 3,
    Winner = 4,
    Commit = 5,
    Release = 6,
    Heartbeat = 7,
    JobSaved = 8,
};

// A decoded packet.
struct LanMessage {
    PacketType Type = PacketType::Query;
    Guid Sender;
    std::uint64_t Counter = 0;
    std::int64_t SentMs = 0;
    std::uint64_t Nonce = 0;
    std::string Week;              // "" when the body has none
    std::uint32_t QueryNonce = 0;  // query and status
    bool Complete = false;         // status: the byte is exactly 1
    std::int32_t HighestSeq = -1;  // status
    std::vector<JobNumberRow> Entries;
    std::optional<JobSavedAnnouncement> Announcement;  // job saved
};

enum class OpenResult { Accepted = 0, Malformed = 1, ForeignStudio = 2, BadMac = 3 };

struct OpenedPacket {
    OpenResult Result = OpenResult::Malformed;
    LanMessage Message;  // meaningful for Accepted only
};

// The fixed header of every packet, as the sender fills it in.
struct PacketHeader {
    PacketType Type = PacketType::Query;
    Guid Sender;
    std::uint64_t Counter = 0;
    std::int64_t SentMs = 0;
    std::uint64_t Nonce = 0;
};

// Seals and opens the packets of one studio: "VLMN", version 1, type, studio,
// sender, counter, sent time, nonce, body, then the first 16 bytes of
// HMAC-SHA256 over everything before. Keeps no changing state: any thread may
// use it.
class LanCodec {
public:
    static constexpr std::size_t HeaderSize = 49;
    static constexpr std::size_t MacSize = 16;
    static constexpr std::size_t MaxEntries = 28;

    using BodyWriter = std::function<void(Wire::Writer&)>;

    // The ASCII bytes of the upper-cased studio code; ArgumentError "studio code
    // must be 3 characters" for anything but three ASCII characters.
    static std::array<std::uint8_t, 3> StudioBytes(std::string_view code);

    LanCodec(const std::array<std::uint8_t, 32>& packetKey, std::string_view studioCode);

    std::vector<std::uint8_t> Seal(const PacketHeader& header, const BodyWriter& body) const;
    // Never throws for any input.
    OpenedPacket TryOpen(std::span<const std::uint8_t> packet) const;

private:
    std::array<std::uint8_t, 32> Mac(std::span<const std::uint8_t> bytes) const;
    static LanMessage ReadMessage(std::span<const std::uint8_t> content);

    std::array<std::uint8_t, 32> key_;
    std::array<std::uint8_t, 3> studio_;
    std::shared_ptr<evp_mac_st> hmac_;
};

}  // namespace velmaro::network
