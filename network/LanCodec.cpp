/*
 * Builds and opens authenticated packets. Seal writes header and body into one buffer, computes
 * the MAC over what has been written so far and appends its first 16 bytes. TryOpen goes from
 * cheap byte checks through the MAC to decoding, so ReadMessage sees content only after its MAC
 * has matched. ReadMessage must read the fields in the order in which Seal and the body writers
 * put them, so a change on one side needs the same change on the other.
 */
#include "network/LanCodec.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>

namespace velmaro::network {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'V', 'L', 'M', 'N'};
constexpr std::uint8_t kVersion = 1;

struct MacCtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

std::vector<JobNumberRow> ReadCountedEntries(Wire::Reader& reader) {
    const std::uint16_t count = reader.U16();
    // The count is checked before memory is reserved or an entry is read: 28 passes, 29 throws.
    if (count > LanCodec::MaxEntries) throw WireFormatError("count");
    std::vector<JobNumberRow> entries;
    entries.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i)
        entries.push_back(reader.Entry());
    return entries;
}

}  // namespace

std::array<std::uint8_t, 3> LanCodec::StudioBytes(std::string_view code) {
    std::array<std::uint8_t, 3> bytes{};
    if (code.size() != 3) throw ArgumentError("studio code must be 3 characters");
    for (std::size_t i = 0; i < 3; ++i) {
        const auto c = static_cast<std::uint8_t>(code[i]);
        // The cast above turns bytes beyond ASCII into values from 0x80 up, so they fail here
        // together with control characters.
        if (c < 0x20 || c > 0x7E) throw ArgumentError("studio code must be 3 characters");
        // Both sides must arrive at the same three bytes, so case is folded here: "ab1" and "AB1"
        // give the same studio.
        bytes[i] = (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
    }
    return bytes;
}

LanCodec::LanCodec(const std::array<std::uint8_t, 32>& packetKey, std::string_view studioCode)
    : key_(packetKey), studio_(StudioBytes(studioCode)), hmac_(EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free) {
    if (!hmac_) throw InvalidOperationError("HMAC is not available");
}

std::array<std::uint8_t, 32> LanCodec::Mac(std::span<const std::uint8_t> bytes) const {
    // A fresh context for each call keeps the running state of the computation out of the object,
    // which lets several threads share one codec.
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(hmac_.get()));
    // OSSL_PARAM takes a non-const char pointer, hence the local array; the length 0 below makes
    // OpenSSL measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    std::array<std::uint8_t, 32> out{};
    std::size_t length = 0;
    if (!ctx || EVP_MAC_init(ctx.get(), key_.data(), key_.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1 || length != out.size()) {
        throw InvalidOperationError("HMAC failed");
    }
    return out;
}

std::vector<std::uint8_t> LanCodec::Seal(const PacketHeader& header, const BodyWriter& body) const {
    std::array<std::uint8_t, Wire::MaxPacket> buffer{};
    Wire::Writer writer(buffer);
    writer.Bytes(kMagic);
    writer.U8(kVersion);
    writer.U8(static_cast<std::uint8_t>(header.Type));
    writer.Bytes(studio_);
    writer.WriteGuid(header.Sender);
    writer.U64(header.Counter);
    writer.I64(header.SentMs);
    writer.U64(header.Nonce);
    if (body) body(writer);
    const std::size_t contentSize = writer.Position();
    // The size is taken before the MAC is appended, so the MAC covers header and body but not
    // itself.
    const auto mac = Mac(std::span(buffer).first(contentSize));
    writer.Bytes(std::span(mac).first(MacSize));
    return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(writer.Position())};
}

OpenedPacket LanCodec::TryOpen(std::span<const std::uint8_t> packet) const {
    OpenedPacket opened;
    // The shortest possible packet is 65 bytes, 49 of header and 16 of MAC. Checking the size
    // first keeps the fixed offsets below inside the packet.
    if (packet.size() < HeaderSize + MacSize || std::memcmp(packet.data(), kMagic.data(), kMagic.size()) != 0 ||
        packet[4] != kVersion) {
        return opened;
    }
    // The studio follows 4 magic bytes, the version and the type, hence offset 6. It is tested
    // before the MAC so that another studio's packet counts as foreign and does not raise the key
    // warning.
    if (std::memcmp(packet.data() + 6, studio_.data(), studio_.size()) != 0) {
        opened.Result = OpenResult::ForeignStudio;
        return opened;
    }
    const auto content = packet.first(packet.size() - MacSize);
    try {
        const auto mac = Mac(content);
        // CRYPTO_memcmp takes the same time wherever the bytes differ, unlike memcmp.
        if (CRYPTO_memcmp(mac.data(), packet.data() + content.size(), MacSize) != 0) {
            opened.Result = OpenResult::BadMac;
            return opened;
        }
        opened.Message = ReadMessage(content);
        opened.Result = OpenResult::Accepted;
    } catch (const std::exception&) {
        opened.Result = OpenResult::Malformed;
    }
    return opened;
}

LanMessage LanCodec::ReadMessage(std::span<const std::uint8_t> content) {
    Wire::Reader reader(content);
    // Skips the magic and the version, which TryOpen has checked; the studio is skipped further
    // down for the same reason.
    reader.Take(5);
    LanMessage message;
    const std::uint8_t type = reader.U8();
    if (type < 1 || type > 8) throw WireFormatError("type");
    message.Type = static_cast<PacketType>(type);
    reader.Take(3);
    message.Sender = reader.ReadGuid();
    message.Counter = reader.U64();
    message.SentMs = reader.I64();
    message.Nonce = reader.U64();
    switch (message.Type) {
        case PacketType::Query:
            message.Week = reader.Week();
            message.QueryNonce = reader.U32();
            break;
        case PacketType::Status:
            message.Week = reader.Week();
            message.Complete = reader.U8() == 1;
            message.QueryNonce = reader.U32();
            message.HighestSeq = reader.I32();
            message.Entries = ReadCountedEntries(reader);
            break;
        case PacketType::Reserve:
        case PacketType::Winner:
        case PacketType::Commit:
        case PacketType::Release: message.Entries.push_back(reader.Entry()); break;
        case PacketType::Heartbeat: message.Entries = ReadCountedEntries(reader); break;
        case PacketType::JobSaved: {
            JobSavedAnnouncement announcement;
            announcement.JobNo = reader.Str();
            announcement.RelativePath = reader.Str();
            announcement.ArchiveId = reader.Str();
            announcement.UpdatedAtMs = reader.I64();
            announcement.SenderPc = message.Sender;
            message.Announcement = std::move(announcement);
            break;
        }
    }
    // A body must be used up exactly; leftover bytes make the whole packet malformed.
    if (reader.Remaining() != 0) throw WireFormatError("trailing bytes");
    return message;
}

}  // namespace velmaro::network
