// The job mover's status line, read by every program that shows the mover's state,
// and the socket stream it arrives in: the stream is cut into lines no longer than
// the cap (a longer one ends the stream), a line reads or gives nothing (never
// throws), and what reads, written again as a status line, reads as the same status.

#include "archive/MoverIpc.h"
#include "archive/MoverStatus.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

using archive::MoverStatus;

std::string LineOf(const MoverStatus& status) {
    return MoverStatus::ToJsonLine(status);
}

}  // namespace

std::vector<Seed> Seeds() {
    MoverStatus status;
    status.TargetOnline = true;
    status.Target = "/media/u/A/Arşiv/Velmaro";
    status.QueuedJobs = 2;
    status.QueuedBytes = 123456789012;
    status.CurrentJob = "K7M-2418-0A";
    status.BytesPerSec = 10485760;
    status.LastError = "bağlantı yok";
    status.LastErrorAt = DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 1234567, 180);
    status.Policy = "İkiz (tam kopya)";
    return {{"full", Bytes(LineOf(status))},
            {"minimal", Bytes(R"({"target_online":false,"updated":"2024-05-02T14:03:07Z"})")}};
}

void CheckLine(std::string_view line) {
    const auto status = MoverStatus::Parse(line);
    if (!status) return;
    const std::string level = MoverStatus::Level(*status);
    FUZZ_CHECK(level == "red" || level == "yellow" || level == "green");
    const std::string written = LineOf(*status);
    FUZZ_CHECK(written.find('\n') == std::string::npos);
    FUZZ_CHECK(MoverStatus::Parse(written) == status);
}

void TestOne(Input input) {
    NoThrow([&] {
        CheckLine(Text(input));
        // The same bytes as a socket stream, delivered in two reads.
        const std::string_view bytes = Text(input);
        constexpr std::size_t Cap = 512;
        archive::LineSplitter lines(Cap);
        bool open = true;
        for (std::string_view part : {bytes.substr(0, bytes.size() / 3), bytes.substr(bytes.size() / 3)}) {
            bool fed = lines.Feed(part, [&](std::string_view line) {
                FUZZ_CHECK(open);
                FUZZ_CHECK(line.size() <= Cap);
                FUZZ_CHECK(line.find('\n') == std::string_view::npos);
                CheckLine(line);
            });
            FUZZ_CHECK(open || !fed);
            open = open && fed;
        }
    });
}

}  // namespace velmaro::fuzz
