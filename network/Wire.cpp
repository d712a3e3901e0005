/*
 * Encodes and decodes the fields of LAN packets and derives the packet key. Writer and Reader each
 * advance a position over a span they do not own, and every field passes through Reserve or Take,
 * where the bounds are checked. Fields carry no tags, so both sides must handle them in the same
 * order. A change to one side's Entry needs the same change in the other.
 */
#include "network/Wire.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>

namespace velmaro::network {

namespace {

// The HKDF info of every PC: fixed, public, and 14 characters.
constexpr std::string_view kProtocolLabel = "velmaro-lan-v1";
// The label is an input to the key, so PCs with different labels derive different keys.
static_assert(kProtocolLabel.size() == 14);

template <typename T>
void PutLittleEndian(std::span<std::uint8_t> out, T value) {
    using U = std::make_unsigned_t<T>;
    // Unsigned, so the shifts bring in zeros for negative values too: 0x1234 becomes 34 12, and a
    // 32-bit -1 becomes FF FF FF FF.
    auto bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<std::uint8_t>(bits & 0xFF);
        bits = static_cast<U>(bits >> 8);
    }
}

template <typename T>
T GetLittleEndian(std::span<const std::uint8_t> in) {
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    // Starts at the last byte, the most significant one; the test before the decrement lets the
    // unsigned index end at 0.
    for (std::size_t i = sizeof(T); i-- > 0;)
        bits = static_cast<U>((bits << 8) | in[i]);
    return static_cast<T>(bits);
}

struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

}  // namespace

bool Wire::IsWeek(std::string_view text) {
    if (text.size() != 4) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::array<std::uint8_t, 32> Wire::DeriveKey(std::span<const std::uint8_t> lanKey, std::string_view studioCode) {
    if (lanKey.size() < MinKeyBytes) throw ArgumentError("LAN key must be at least 16 bytes");
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) throw InvalidOperationError("HKDF is not available");
    std::unique_ptr<EVP_KDF_CTX, KdfFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) throw InvalidOperationError("HKDF is not available");
    // The parameters hold plain pointers to non-const data, so these copies must live until the
    // derivation has run.
    std::string digest = "SHA256";
    std::string salt(studioCode);
    std::string info(kProtocolLabel);
    std::string key(lanKey.begin(), lanKey.end());
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key.data(), key.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    std::array<std::uint8_t, 32> out{};
    // OpenSSL reports success as 1; other results must not let the zeroed array out as a key.
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) {
        throw InvalidOperationError("HKDF failed");
    }
    return out;
}

std::span<std::uint8_t> Wire::Writer::Reserve(std::size_t size) {
    // Compares with the space left, which cannot wrap because the position never passes the end.
    // At 1470 of 1472 bytes, a 4-byte field throws and the position stays, though fields written
    // before it remain.
    if (size > buffer_.size() - position_) throw ArgumentError("LAN packet buffer is full");
    auto out = buffer_.subspan(position_, size);
    position_ += size;
    return out;
}

void Wire::Writer::U8(std::uint8_t value) {
    Reserve(1)[0] = value;
}
void Wire::Writer::U16(std::uint16_t value) {
    PutLittleEndian(Reserve(2), value);
}
void Wire::Writer::U32(std::uint32_t value) {
    PutLittleEndian(Reserve(4), value);
}
void Wire::Writer::I32(std::int32_t value) {
    PutLittleEndian(Reserve(4), value);
}
void Wire::Writer::U64(std::uint64_t value) {
    PutLittleEndian(Reserve(8), value);
}
void Wire::Writer::I64(std::int64_t value) {
    PutLittleEndian(Reserve(8), value);
}

void Wire::Writer::WriteGuid(const Guid& id) {
    const auto wire = id.ToWire();
    Bytes(wire);
}

void Wire::Writer::Bytes(std::span<const std::uint8_t> bytes) {
    auto out = Reserve(bytes.size());
    // An empty span may hold a null pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
}

void Wire::Writer::Week(std::string_view week) {
    auto out = Reserve(4);
    // A shorter key is filled with zero bytes and a longer one is cut, so the field keeps its
    // width. "24" becomes 32 34 00 00, which Reader::Week refuses.
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = i < week.size() ? static_cast<std::uint8_t>(week[i]) : 0;
}

void Wire::Writer::Str(std::string_view text) {
    // Tested before the prefix is written, so a refused string leaves the packet unchanged. A
    // 5-byte text takes 7 bytes.
    if (text.size() > MaxString) throw ArgumentError("string too long for a LAN packet");
    U16(static_cast<std::uint16_t>(text.size()));
    Bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The widths are 4+2+2+1+1+16+8+8 = 42, which must stay equal to EntrySize. OldSeq and
// OwedRenumber are not sent.
void Wire::Writer::Entry(const JobNumberRow& row) {
    Week(row.Week);
    U16(static_cast<std::uint16_t>(row.Seq));
    U16(static_cast<std::uint16_t>(row.Epoch));
    U8(static_cast<std::uint8_t>(row.State));
    U8(row.Temporary ? 1 : 0);
    WriteGuid(row.Owner);
    I64(row.StampMs);
    I64(row.LeaseMs);
}

// Returns a view, not a copy, so the received bytes must outlive it.
std::span<const std::uint8_t> Wire::Reader::Take(std::size_t size) {
    if (size > Remaining()) throw WireFormatError("short");
    auto out = bytes_.subspan(position_, size);
    position_ += size;
    return out;
}

std::uint8_t Wire::Reader::U8() {
    return Take(1)[0];
}
std::uint16_t Wire::Reader::U16() {
    return GetLittleEndian<std::uint16_t>(Take(2));
}
std::uint32_t Wire::Reader::U32() {
    return GetLittleEndian<std::uint32_t>(Take(4));
}
std::int32_t Wire::Reader::I32() {
    return GetLittleEndian<std::int32_t>(Take(4));
}
std::uint64_t Wire::Reader::U64() {
    return GetLittleEndian<std::uint64_t>(Take(8));
}
std::int64_t Wire::Reader::I64() {
    return GetLittleEndian<std::int64_t>(Take(8));
}

Guid Wire::Reader::ReadGuid() {
    // Take has already proved that there are 16 bytes, as the fixed-size view requires.
    return Guid::FromWire(Take(16).first<16>());
}

std::string Wire::Reader::Week() {
    const auto bytes = Take(4);
    std::string week(bytes.begin(), bytes.end());
    if (!IsWeek(week)) throw WireFormatError("week");
    return week;
}

std::string Wire::Reader::Str() {
    const std::uint16_t size = U16();
    // A prefix larger than the rest of the packet throws here, before a string is allocated.
    const auto bytes = Take(size);
    return {bytes.begin(), bytes.end()};
}

JobNumberRow Wire::Reader::Entry() {
    JobNumberRow row;
    row.Week = Week();
    row.Seq = U16();
    row.Epoch = U16();
    const std::uint8_t state = U8();
    // Narrower than the state file, which also takes 4.
    if (state < 1 || state > 3) throw WireFormatError("state");
    row.State = static_cast<JobState>(state);
    // Only the lowest bit counts; the others are ignored.
    row.Temporary = (U8() & 1) != 0;
    row.Owner = ReadGuid();
    row.StampMs = I64();
    row.LeaseMs = I64();
    row.OldSeq = -1;
    return row;
}

}  // namespace velmaro::network
