/*
 * Checks the packet format that the nodes exchange and the guard that drops stale or repeated
 * packets. Packets are sealed with a fixed test key, some compared byte for byte with golden
 * values, and opened again to see either the decoded message or the exact reason for refusal. The
 * reasons follow the order of the checks: frame, studio code, MAC, and only then the content of
 * the body. The guard tests run sequences of packets through one guard, whose memory carries over
 * from step to step.
 */
#include <gtest/gtest.h>

#include "network/LanCodec.h"
#include "network/ReplayGuard.h"
#include "network/support/LanFixtures.h"

namespace velmaro::network {
namespace {

using test::FromHex;
using test::PcA;
using test::PcB;
using test::Row;
using test::TestCodec;
using test::TestKey;

// Written by an independent HKDF/HMAC implementation (Python's hmac module)
// from the fixed test key, studio "k7m" and the protocol label.
constexpr char kGoldenKey[] = "db91d41a7b32158019fdad312f0f5f1184ea0f33a84bbd0a3f72d4b717e18042";
// Whole packets with header, body and MAC, so a change of field order, width, byte order or MAC
// shows up here. New values must come from a separate implementation; copied from this codec they
// would prove nothing.
constexpr char kGoldenQuery[] =
    "564c4d4e01014b374d33221100554477668899aabbccddeeff080706050403020100b232f29a0100002a0000000000000032343531"
    "070000009b7c18ce3034bb2f2d85aac925fc95d7";
constexpr char kGoldenCommit[] =
    "564c4d4e01054b374d33221100554477668899aabbccddeeff090000000000000000b232f29a0100002b00000000000000323435310a"
    "000300020033221100554477668899aabbccddeeff7bb232f29a0100000000000000000000db913f55b51f960a0926c262c557925c";

// The defaults 9 and 43 and the fixed stamp are part of the golden commit packet, so changing them
// breaks that comparison.
PacketHeader Header(PacketType type, std::uint64_t counter = 9, std::uint64_t nonce = 43) {
    return {type, PcA(), counter, 1'765'000'000'000, nonce};
}

// Writes a status body field by field in wire order. The entry count is not limited here, which
// lets a test seal a packet with more entries than a reader accepts.
std::vector<std::uint8_t> Status(const LanCodec& codec, std::size_t entries, bool extraByte = false) {
    return codec.Seal(Header(PacketType::Status), [&](Wire::Writer& w) {
        w.Week("2451");
        w.U8(1);
        w.U32(5);
        // The highest sequence is the number of entries, one above the last row written: 28
        // entries hold 0 to 27 and report 28. An empty status reports -1.
        w.I32(entries == 0 ? -1 : static_cast<std::int32_t>(entries));
        w.U16(static_cast<std::uint16_t>(entries));
        for (std::size_t i = 0; i < entries; ++i) {
            w.Entry(Row("2451", static_cast<std::int32_t>(i), 0, JobState::Ayrildi, PcA(), 1000));
        }
        // Placed after the last entry, so the MAC covers it and only the parser can object.
        if (extraByte) w.U8(0);
    });
}

TEST(LanCodecTest, SealsTheGoldenBytesOfAnIndependentImplementation) {
    const auto key = Wire::DeriveKey(TestKey(), "k7m");
    EXPECT_EQ(std::vector<std::uint8_t>(key.begin(), key.end()), FromHex(kGoldenKey));

    const LanCodec codec = TestCodec();
    // The eight bytes of the counter all differ, so a wrong byte order cannot go unnoticed.
    const auto query =
        codec.Seal({PacketType::Query, PcA(), 0x0102030405060708, 1'765'000'000'000, 42}, [](Wire::Writer& w) {
            w.Week("2451");
            w.U32(7);
        });
    EXPECT_EQ(query, FromHex(kGoldenQuery));

    // The stamp of the row ends in 123 and the one in the header in 000, so mixing up the two
    // would show.
    JobNumberRow row = Row("2451", 10, 3, JobState::Kaydedildi, PcA(), 1'765'000'000'123);
    const auto commit = codec.Seal(Header(PacketType::Commit), [&](Wire::Writer& w) { w.Entry(row); });
    EXPECT_EQ(commit, FromHex(kGoldenCommit));

    const OpenedPacket opened = codec.TryOpen(commit);
    ASSERT_EQ(opened.Result, OpenResult::Accepted);
    EXPECT_EQ(opened.Message.Type, PacketType::Commit);
    EXPECT_EQ(opened.Message.Sender, PcA());
    EXPECT_EQ(opened.Message.Counter, 9u);
    EXPECT_EQ(opened.Message.Nonce, 43u);
    ASSERT_EQ(opened.Message.Entries.size(), 1u);
    EXPECT_EQ(opened.Message.Entries[0], row);
}

TEST(LanCodecTest, EveryKindOfBodyReadsBackAsWritten) {
    const LanCodec codec = TestCodec();
    const auto status = codec.TryOpen(Status(codec, 28));
    ASSERT_EQ(status.Result, OpenResult::Accepted);
    // 49 bytes of header, 15 of status fields, 28 entries of 42 bytes each (1176) and 16 bytes of
    // MAC make 1256.
    EXPECT_EQ(Status(codec, 28).size(), 1256u);
    EXPECT_EQ(status.Message.Week, "2451");
    EXPECT_TRUE(status.Message.Complete);
    EXPECT_EQ(status.Message.QueryNonce, 5u);
    EXPECT_EQ(status.Message.HighestSeq, 28);
    EXPECT_EQ(status.Message.Entries.size(), 28u);

    // The longest string that the writer takes.
    const std::string text400(400, 'x');
    const auto saved = codec.TryOpen(codec.Seal(Header(PacketType::JobSaved), [&](Wire::Writer& w) {
        w.Str("K7M-2451-0A");
        w.Str(text400);
        w.Str("arşiv");
        w.I64(-5);
    }));
    ASSERT_EQ(saved.Result, OpenResult::Accepted);
    ASSERT_TRUE(saved.Message.Announcement);
    // The sender of the announcement is not in the body; it is filled in from the packet header.
    EXPECT_EQ(*saved.Message.Announcement, (JobSavedAnnouncement{"K7M-2451-0A", text400, "arşiv", -5, PcA()}));

    const auto heartbeat = codec.TryOpen(codec.Seal(Header(PacketType::Heartbeat), [](Wire::Writer& w) { w.U16(0); }));
    ASSERT_EQ(heartbeat.Result, OpenResult::Accepted);
    EXPECT_TRUE(heartbeat.Message.Entries.empty());
    // A heartbeat has no field for the highest sequence, so the message keeps -1, the value for
    // none, and not 0, which is a valid number.
    EXPECT_EQ(heartbeat.Message.HighestSeq, -1);
}

TEST(LanCodecTest, RefusesWhatItCannotTrust) {
    const LanCodec codec = TestCodec();
    const auto good = Status(codec, 2);
    // Works on a copy, so each case differs from the good packet in a single bit.
    auto flip = [&](std::size_t at) {
        auto bytes = good;
        bytes[at] ^= 0x01;
        return bytes;
    };
    // Seals with the right key, so these packets pass the MAC and the refusal must come from
    // reading the body.
    auto sealedBody = [&](PacketType type, const LanCodec::BodyWriter& body) { return codec.Seal(Header(type), body); };
    const LanCodec otherStudio = TestCodec("ABC");
    // Same studio letters with another key: the studio test passes and the MAC fails.
    const LanCodec otherKey(Wire::DeriveKey(std::vector<std::uint8_t>(32, 9), "k7m"), "k7m");

    struct Case {
        const char* name;
        std::vector<std::uint8_t> packet;
        OpenResult expected;
    };
    // The expected results also fix the order of the checks. A changed type byte gives BadMac and
    // not Malformed, because the type is not judged before the MAC holds. 64 bytes is one less
    // than the 49 of header and 16 of MAC that even an empty body needs.
    const std::vector<Case> cases = {
        {"empty", {}, OpenResult::Malformed},
        {"64 bytes", {good.begin(), good.begin() + 64}, OpenResult::Malformed},
        {"magic", flip(0), OpenResult::Malformed},
        {"version", flip(4), OpenResult::Malformed},
        {"studio", flip(6), OpenResult::ForeignStudio},
        {"other studio, wrong MAC", otherStudio.Seal(Header(PacketType::Query), {}), OpenResult::ForeignStudio},
        {"type byte", flip(5), OpenResult::BadMac},
        {"sender", flip(9), OpenResult::BadMac},
        {"body", flip(60), OpenResult::BadMac},
        {"last MAC byte", flip(good.size() - 1), OpenResult::BadMac},
        {"other key", otherKey.Seal(Header(PacketType::Query), {}), OpenResult::BadMac},
        {"cut before the MAC", {good.begin(), good.end() - 1}, OpenResult::BadMac},
        {"empty body", sealedBody(PacketType::Heartbeat, {}), OpenResult::Malformed},
        {"type 0", sealedBody(static_cast<PacketType>(0), [](Wire::Writer& w) { w.U16(0); }), OpenResult::Malformed},
        {"type 9", sealedBody(static_cast<PacketType>(9), [](Wire::Writer& w) { w.U16(0); }), OpenResult::Malformed},
        {"29 entries", Status(codec, 29), OpenResult::Malformed},
        {"trailing byte", Status(codec, 2, true), OpenResult::Malformed},
        {"week not digits",
         sealedBody(PacketType::Query,
                    [](Wire::Writer& w) {
                        w.Week("24a1");
                        w.U32(1);
                    }),
         OpenResult::Malformed},
        {"state 4",
         sealedBody(PacketType::Reserve,
                    [](Wire::Writer& w) { w.Entry(Row("2451", 1, 0, JobState::Askida, PcB(), 5)); }),
         OpenResult::Malformed},
        {"string past the end", sealedBody(PacketType::JobSaved, [](Wire::Writer& w) { w.U16(5); }),
         OpenResult::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codec.TryOpen(c.packet).Result, c.expected);
    }
}

TEST(LanCodecTest, TruncationAtEveryLengthIsRefused) {
    const LanCodec codec = TestCodec();
    const auto good = Status(codec, 3);
    // Stops one byte short of the full packet. Short prefixes fail on their size and longer ones
    // at the MAC, so only the absence of acceptance is checked.
    for (std::size_t size = 0; size < good.size(); ++size) {
        const auto result = codec.TryOpen(std::span(good).first(size)).Result;
        EXPECT_NE(result, OpenResult::Accepted) << size;
    }
}

TEST(LanCodecTest, EntryFlagsAndLowBitsFollowTheWire) {
    const LanCodec codec = TestCodec();
    // An entry written field by field: sequence and epoch as their low 16 bits,
    // temporary byte 3.
    const auto reserve = codec.Seal(Header(PacketType::Reserve), [](Wire::Writer& w) {
        w.Week("2451");
        // 70000 does not fit in 16 bits; its low bits give 4464, and that is what the reader
        // returns.
        w.U16(static_cast<std::uint16_t>(70000 & 0xFFFF));
        w.U16(1);
        w.U8(1);
        // The writer's own flag would be 0 or 1; 3 must read as temporary too.
        w.U8(3);
        w.WriteGuid(PcB());
        w.I64(5);
        w.I64(0);
    });
    const auto opened = codec.TryOpen(reserve);
    ASSERT_EQ(opened.Result, OpenResult::Accepted);
    const JobNumberRow& entry = opened.Message.Entries.at(0);
    EXPECT_TRUE(entry.Temporary);
    EXPECT_EQ(entry.Seq, 70000 & 0xFFFF);
    EXPECT_EQ(entry.Epoch, 1);
    // The wire has no field for the old sequence, so a received entry has none.
    EXPECT_EQ(entry.OldSeq, -1);
}

TEST(LanCodecTest, KeysStudioCodesAndStringsAreChecked) {
    // 15 bytes are too few and 16 are enough; an empty key is refused as well.
    EXPECT_THROW(Wire::DeriveKey(std::vector<std::uint8_t>(15, 1), "K7M"), ArgumentError);
    EXPECT_NO_THROW(Wire::DeriveKey(std::vector<std::uint8_t>(16, 1), "K7M"));
    EXPECT_THROW(Wire::DeriveKey({}, "K7M"), ArgumentError);

    EXPECT_EQ(LanCodec::StudioBytes("k7m"), (std::array<std::uint8_t, 3>{'K', '7', 'M'}));
    // The code must be three plain characters. The dotless letter takes two bytes, so that text
    // looks like three characters but is four bytes long, and the line break is a control
    // character.
    for (const char* bad : {"", "K7", "K7MX", "kı7", "K\n7"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(LanCodec::StudioBytes(bad), ArgumentError);
    }
    // The studio test passes for either case, but the key is salted with the code as typed.
    const LanCodec lower = TestCodec("k7m");
    const LanCodec upper = TestCodec("K7M");
    EXPECT_EQ(upper.TryOpen(lower.Seal(Header(PacketType::Heartbeat), [](Wire::Writer& w) { w.U16(0); })).Result,
              OpenResult::BadMac);

    std::array<std::uint8_t, Wire::MaxPacket> buffer{};
    Wire::Writer writer(buffer);
    EXPECT_THROW(writer.Str(std::string(401, 'a')), ArgumentError);
    EXPECT_NO_THROW(writer.Str(std::string(400, 'a')));
    // The buffer already holds the 400-character string, so a block as long as the whole buffer
    // cannot fit and must throw instead of writing past the end.
    EXPECT_THROW(writer.Bytes(std::vector<std::uint8_t>(Wire::MaxPacket, 0)), ArgumentError);
    EXPECT_TRUE(Wire::IsWeek("0000"));
    // Too short, too long, full-width digits and a space in the middle: only four ASCII digits
    // make a week.
    for (const char* bad : {"245", "24511", "２４５１", "24 1"})
        EXPECT_FALSE(Wire::IsWeek(bad)) << bad;
}

TEST(LanCodecTest, GuidsTravelInTheirMemoryLayoutAndOrderAsText) {
    const Guid id = PcA();
    const auto wire = id.ToWire();
    // The first three groups are written with their bytes reversed, 00112233 as 33221100, and the
    // last eight bytes stay in order.
    EXPECT_EQ(std::vector<std::uint8_t>(wire.begin(), wire.end()), FromHex("33221100554477668899aabbccddeeff"));
    EXPECT_EQ(Guid::FromWire(wire), id);
    EXPECT_EQ(id.ToString(), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(Guid::Parse("00112233-4455-6677-8899-AABBCCDDEEFF"), id);
    // The missing last dash is made up for by an extra digit. The text still has 36 characters, so
    // a check of the length alone would let it through.
    EXPECT_FALSE(Guid::Parse("00112233-4455-6677-8899aabbccddeeff0"));
    // Compared by wire bytes the result would turn around, as the first group would start with ff
    // against 00. The order decides ties between owners, so every PC must use the same one.
    EXPECT_LT(Guid::Parse("0fffffff-ffff-ffff-ffff-ffffffffffff"), Guid::Parse("10000000-0000-0000-0000-000000000000"));
}

TEST(LanCodecTest, LogSafeTextHasNoControlCharacters) {
    EXPECT_EQ(LogSafe("K7M-2451-0A"), "K7M-2451-0A");
    // Each control character becomes one question mark, so text from a packet can neither start a
    // new log line nor send escape sequences to a terminal.
    EXPECT_EQ(LogSafe("K7M\r\n[ERROR] forged\x1b[2J"), "K7M??[ERROR] forged?[2J");
    // The two bytes c2 85 are one control character in UTF-8 and give a single mark. The literal
    // is split because the b would otherwise be read as part of the hex escape.
    EXPECT_EQ(LogSafe("a\xc2\x85"
                      "b\x7f"),
              "a?b?");
    // Valid letters beyond ASCII stay; the stray byte ff becomes the Unicode replacement
    // character.
    EXPECT_EQ(LogSafe("Şişli\xff"), "Şişli\xef\xbf\xbd");
}

struct ReplayStep {
    const char* name;
    Guid sender;
    std::uint64_t counter;
    std::int64_t sentMs;
    std::uint64_t nonce;
    ReplayResult expected;
};

TEST(ReplayGuardTest, DropsStaleAndReplayedPacketsOnly) {
    constexpr std::int64_t now = 1'000'000'000;
    ReplayGuard guard(300'000);
    // The steps build on each other, so their order matters. After counter 200 the window reaches
    // back 63: 137 is accepted once, 136 is too old to judge and counts as replayed. Counters are
    // compared as unsigned, otherwise the one beyond 2^63 would look negative and the 1 after it
    // like progress. The smallest possible stamp must come out as stale without its distance to
    // now overflowing.
    const std::vector<ReplayStep> steps = {
        {"first", PcA(), 100, now, 1, ReplayResult::Accepted},
        {"same packet again", PcA(), 100, now, 1, ReplayResult::Replayed},
        {"same counter, new nonce", PcA(), 100, now, 2, ReplayResult::Replayed},
        {"exactly 300000 ms late", PcA(), 101, now - 300'000, 3, ReplayResult::Accepted},
        {"300001 ms early", PcA(), 102, now + 300'001, 4, ReplayResult::Stale},
        {"jump ahead", PcA(), 200, now, 5, ReplayResult::Accepted},
        {"63 behind, unseen", PcA(), 137, now, 6, ReplayResult::Accepted},
        {"63 behind, seen", PcA(), 137, now, 7, ReplayResult::Replayed},
        {"64 behind", PcA(), 136, now, 8, ReplayResult::Replayed},
        {"same nonce, other sender", PcB(), 1, now, 1, ReplayResult::Accepted},
        {"counter beyond 2^63", PcB(), 0x8000'0000'0000'0001, now, 9, ReplayResult::Accepted},
        {"far below as unsigned", PcB(), 1, now, 10, ReplayResult::Replayed},
        {"stale at the extremes", PcB(), 2, INT64_MIN, 11, ReplayResult::Stale},
    };
    for (const ReplayStep& step : steps) {
        SCOPED_TRACE(step.name);
        // Nonces are kept for each sender, so PcB may use nonce 1 after PcA did.
        EXPECT_EQ(guard.Check(step.sender, step.counter, step.sentMs, step.nonce, now), step.expected);
    }
}

TEST(ReplayGuardTest, RemembersABoundedNumberOfNonces) {
    // Accepts 1000 ms of difference and remembers four nonces. After nonces 0 to 5 only 2 to 5 are
    // left.
    ReplayGuard guard(1000, 4);
    for (std::uint64_t i = 0; i < 6; ++i)
        ASSERT_EQ(guard.Check(PcA(), 10 + i, 0, i, 0), ReplayResult::Accepted);
    // Nonce 0 has left the memory; its counter is still inside the window, so
    // only a packet with a new counter and the old nonce passes.
    EXPECT_EQ(guard.Check(PcA(), 20, 0, 0, 0), ReplayResult::Accepted);
    // Counter 21 is new, so only the remembered nonce 5 can cause this refusal.
    EXPECT_EQ(guard.Check(PcA(), 21, 0, 5, 0), ReplayResult::Replayed);
}

}  // namespace
}  // namespace velmaro::network
