// The LAN status texts from a snapshot: the count of present PCs at its edge,
// the one-line description with every counter, and the peer lines on the
// clock of a studio in Istanbul.

#include <gtest/gtest.h>

#include "app/services/LanTexts.h"
#include "support/ScopedTimeZone.h"

namespace velmaro::app {
namespace {

constexpr std::int64_t kNow = 1'714'554'487'000;  // 2024-05-01 09:08:07 UTC

network::Guid Id(const char* text) {
    // The parse result is dereferenced unchecked, so the text must be a well-formed guid.
    return *network::Guid::Parse(text);
}

LanSnapshot At(std::int64_t nowMs, std::vector<network::PeerInfo> peers = {}) {
    LanSnapshot snapshot;
    snapshot.NowMs = nowMs;
    snapshot.Peers = std::move(peers);
    return snapshot;
}

// Address and id default to one fixed PC, so peers built from a time alone share an id. The
// parameter order differs from the member order id, address, time used in the braces below.
network::PeerInfo Peer(std::int64_t lastSeenMs, std::string address = "10.0.0.2:47215",
                       const char* id = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d") {
    return {Id(id), std::move(address), lastSeenMs};
}

TEST(LanTextsTest, ShortCountsThePcsHeardWithinTwoMinutes) {
    struct Case {
        std::vector<std::int64_t> SilentMs;
        std::string Text;
    };
    // The limit is exclusive: 119'999 ms of silence still counts as present, 120'000 ms does not.
    // Of {0, 119'999, 120'000, 3'600'000} two pass, hence 2. Zero present PCs get a wording of
    // their own instead of a number. The last row holds eleven entries with one id and expects 11,
    // so entries are counted, not distinct ids.
    const std::vector<Case> cases = {
        {{}, "İç ağ: tek bilgisayar"},
        {{119'999}, "İç ağ: 1 bilgisayar"},
        {{120'000}, "İç ağ: tek bilgisayar"},
        {{180'000}, "İç ağ: tek bilgisayar"},
        {{0, 119'999, 120'000, 3'600'000}, "İç ağ: 2 bilgisayar"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "İç ağ: 11 bilgisayar"},
    };
    for (const auto& c : cases) {
        LanSnapshot snapshot = At(kNow);
        for (std::int64_t silent : c.SilentMs)
            snapshot.Peers.push_back(Peer(kNow - silent));
        EXPECT_EQ(LanTexts::Short(snapshot), c.Text) << c.SilentMs.size() << " peers";
    }
}

TEST(LanTextsTest, DescribeIsOneLineWithEveryPcSeenAndTheShownCounters) {
    // The counters differ from each other, so a swapped pair would change the text. Own (90) and
    // Malformed (91) are set but must not show up in the line; the refusals listed are 13 to 16.
    LanSnapshot snapshot{
        .PcId = Id("f00dbabe-1234-4abc-8def-0123456789ab"),
        .Joined = {"lo/127.0.0.1", "veth0/10.0.0.1"},
        .Peers = {Peer(kNow), Peer(kNow - 3'600'000)},  // the silent one still counts as seen
        .IndexedCount = 7,
        .Stats = {.Sent = 11,
                  .Accepted = 12,
                  .Own = 90,
                  .Malformed = 91,
                  .ForeignStudio = 13,
                  .BadMac = 14,
                  .Replayed = 15,
                  .Stale = 16},
        .NowMs = kNow,
    };
    EXPECT_EQ(LanTexts::Describe(snapshot),
              "Bu bilgisayar f00dbabe · UDP 239.255.47.215:47215 · arayüzler lo/127.0.0.1, veth0/10.0.0.1 · görülen 2 "
              "bilgisayar · duyurudan dizine eklenen 7 iş · gönderilen 11, kabul 12, reddedilen (yabancı stüdyo 13, "
              "imza 14, tekrar 15, eski 16)");

    // Without interfaces the list is empty, which leaves two spaces before the next separator.
    // Zero counters are still written out.
    LanSnapshot fresh = At(kNow);
    fresh.PcId = Id("00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(LanTexts::Describe(fresh),
              "Bu bilgisayar 00000000 · UDP 239.255.47.215:47215 · arayüzler  · görülen 0 bilgisayar · duyurudan "
              "dizine eklenen 0 iş · gönderilen 0, kabul 0, reddedilen (yabancı stüdyo 0, imza 0, tekrar 0, eski 0)");
    EXPECT_EQ(LanTexts::Interfaces({"default"}), "default");
}

TEST(LanTextsTest, PeerLinesShowTheAddressInTwentyTwoColumnsAndTheLocalClock) {
    // Must be in place before PeerLines runs, since the expected times are local: 09:08:07 UTC
    // reads 12:08:07 at +3.
    velmaro::testing::ScopedTimeZone istanbul("Europe/Istanbul");
    const LanSnapshot snapshot =
        At(kNow,
           {
               Peer(kNow, "10.0.0.2:47215", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"),
               Peer(1'421'316'000'000, "192.168.100.200:47215",
                    "ffffffff-0000-4000-8000-000000000001"),  // winter 2015: +2
               Peer(1'436'954'400'000, "192.168.100.200:4721500",
                    "12345678-0000-4000-8000-000000000002"),  // summer 2015: +3
               Peer(1'735'678'800'000, "172.16.254.254:1234567", "abcdef01-0000-4000-8000-000000000003"),  // New Year
           });
    // The address is padded to 22 columns and followed by one space: 14 characters get nine
    // spaces, 21 get two. The 23-character address is not cut but pushes its clock one column to
    // the right. The last peer was seen at 21:00 UTC on 31 December, so its local clock rolls over
    // to 00:00:00.
    EXPECT_EQ(LanTexts::PeerLines(snapshot), (std::vector<std::string>{
                                                 "0a1b2c3d  10.0.0.2:47215         son görülme 12:08:07",
                                                 "ffffffff  192.168.100.200:47215  son görülme 12:00:00",
                                                 "12345678  192.168.100.200:4721500 son görülme 13:00:00",
                                                 "abcdef01  172.16.254.254:1234567 son görülme 00:00:00",
                                             }));
    EXPECT_TRUE(LanTexts::PeerLines(LanSnapshot{}).empty());
}

}  // namespace
}  // namespace velmaro::app
