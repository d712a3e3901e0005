#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Errors.h"
#include "network/Guid.h"
#include "network/JobNumberRow.h"

namespace velmaro::network {

// A received packet that breaks its layout ("short", "week", "count", "state").
class WireFormatError : public InvalidDataError {
public:
    using InvalidDataError::InvalidDataError;
};

// Field encodings of the LAN packets: little-endian integers, four-digit week
// keys, GUIDs in their memory layout, length-prefixed UTF-8 strings and the
// 42-byte row entry.
struct Wire {
    static constexpr std::size_t MaxPacket = 1472;
    static constexpr std::size_t EntrySize = 42;
    static constexpr std::size_t MaxString = 400;
    static constexpr std::size_t MinKeyBytes = 16;

    // Exactly four ASCII digits.
    static bool IsWeek(std::string_view text);

    // The 32-byte packet key: HKDF-SHA256 of the LAN key, salted with the studio
    // code as configured. ArgumentError for a key shorter than 16 bytes: such a
    // key could be guessed by anyone who reads a packet.
    static std::array<std::uint8_t, 32> DeriveKey(std::span<const std::uint8_t> lanKey, std::string_view studioCode);

    // Writes fields at a position over a fixed buffer; ArgumentError when a field
    // does not fit.
    class Writer {
    public:
        explicit Writer(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

        void U8(std::uint8_t value);
        void U16(std::uint16_t value);
        void U32(std::uint32_t value);
        void I32(std::int32_t value);
        void U64(std::uint64_t value);
        void I64(std::int64_t value);
        void WriteGuid(const Guid& id);
        void Bytes(std::span<const std::uint8_t> bytes);
        // The week key's four characters (low byte of each).
        void Week(std::string_view week);
        // ArgumentError "string too long for a LAN packet" beyond 400 UTF-8 bytes.
        void Str(std::string_view text);
        void Entry(const JobNumberRow& row);

        std::size_t Position() const { return position_; }

    private:
        std::span<std::uint8_t> Reserve(std::size_t size);

        std::span<std::uint8_t> buffer_;
        std::size_t position_ = 0;
    };

    // Reads fields from the received bytes in place; WireFormatError for a read
    // past the end or a field that breaks its encoding.
    class Reader {
    public:
        explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

        std::span<const std::uint8_t> Take(std::size_t size);
        std::uint8_t U8();
        std::uint16_t U16();
        std::uint32_t U32();
        std::int32_t I32();
        std::uint64_t U64();
        std::int64_t I64();
        Guid ReadGuid();
        std::string Week();
        std::string Str();
        // A row entry; OldSeq is -1 (it never travels).
        JobNumberRow Entry();

        std::size_t Remaining() const { return bytes_.size() - position_; }

    private:
        std::span<const std::uint8_t> bytes_;
        std::size_t position_ = 0;
    };
};

}  // namespace velmaro::network
