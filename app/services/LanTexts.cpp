/*
 * Turns one LanSnapshot into the Turkish status texts, reading nothing but its argument, so texts
 * made from the same snapshot agree with each other.
 */
#include "app/services/LanTexts.h"

#include "app/common/Fmt.h"
#include "base/DateTimeOffset.h"

namespace velmaro::app {

namespace {

constexpr std::size_t kAddressWidth = 22;

std::string ShortId(const network::Guid& id) {
    return id.ToString().substr(0, 8);
}

// Width counts bytes, and a longer text comes back uncut: an address over the column width pushes
// the rest of its line to the right instead of losing characters.
std::string PaddedRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::string LanTexts::Short(const LanSnapshot& snapshot) {
    std::size_t present = 0;
    // The comparison is strict: with a limit of 120000, a peer heard 119999 ms ago counts and one
    // heard exactly 120000 ms ago does not.
    for (const auto& peer : snapshot.Peers)
        if (snapshot.NowMs - peer.LastSeenMs < PresentWithinMs) ++present;
    return present == 0 ? "İç ağ: tek bilgisayar" : "İç ağ: " + std::to_string(present) + " bilgisayar";
}

std::string LanTexts::Describe(const LanSnapshot& snapshot) {
    const network::LanStats& stats = snapshot.Stats;
    // The PC count here is the size of the whole peer list, with no time limit, so it can be
    // higher than the number Short shows for the same snapshot.
    return "Bu bilgisayar " + ShortId(snapshot.PcId) + " · UDP 239.255.47.215:47215 · arayüzler " +
           Interfaces(snapshot.Joined) + " · görülen " + std::to_string(snapshot.Peers.size()) +
           " bilgisayar · duyurudan dizine eklenen " + std::to_string(snapshot.IndexedCount) + " iş · gönderilen " +
           std::to_string(stats.Sent) + ", kabul " + std::to_string(stats.Accepted) + ", reddedilen (yabancı stüdyo " +
           std::to_string(stats.ForeignStudio) + ", imza " + std::to_string(stats.BadMac) + ", tekrar " +
           std::to_string(stats.Replayed) + ", eski " + std::to_string(stats.Stale) + ")";
}

std::vector<std::string> LanTexts::PeerLines(const LanSnapshot& snapshot) {
    std::vector<std::string> lines;
    for (const auto& peer : snapshot.Peers)
        lines.push_back(ShortId(peer.PcId) + "  " + PaddedRight(peer.Address, kAddressWidth) + " son görülme " +
                        Fmt::TimeWithSeconds(DateTimeOffset::FromUnixNanoseconds(peer.LastSeenMs * 1'000'000, 0)));
    return lines;
}

std::string LanTexts::Interfaces(const std::vector<std::string>& joined) {
    std::string text;
    for (const auto& name : joined) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

}  // namespace velmaro::app
