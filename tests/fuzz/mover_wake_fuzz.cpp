// What a client sends to the job mover's status socket: a byte stream cut into
// lines no longer than the client cap (a longer one ends the connection), of which
// only the wake line "simdi", with white space around it, asks for a pass. The
// lines and the end of the stream do not depend on how the socket hands the bytes
// over: the stream is fed whole, a byte at a time and in pieces of a length the
// input's first byte chooses, and every feeding must give the same.

#include <algorithm>

#include "archive/MoverIpc.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

using archive::LineSplitter;
using archive::MoverIpc;

struct Received {
    std::vector<std::string> Lines;
    bool Open = true;

    bool operator==(const Received&) const = default;
};

Received Feed(std::string_view stream, std::size_t piece) {
    LineSplitter splitter(MoverIpc::MaxClientLineBytes);
    Received received;
    for (std::size_t at = 0; at < stream.size() && received.Open; at += piece) {
        received.Open = splitter.Feed(stream.substr(at, piece), [&](std::string_view line) {
            FUZZ_CHECK(line.size() <= MoverIpc::MaxClientLineBytes);
            FUZZ_CHECK(line.find('\n') == std::string_view::npos);
            received.Lines.emplace_back(line);
        });
    }
    return received;
}

void CheckWakeLine(const std::string& line) {
    const bool wakes = MoverIpc::IsWakeLine(line);
    if (wakes) FUZZ_CHECK(line.find(MoverIpc::WakeLine) != std::string::npos);
    FUZZ_CHECK(MoverIpc::IsWakeLine(" \t" + line + "\r ") == wakes);
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"wake", Bytes("\x03simdi\n")},
            {"bom-and-crlf", Bytes("\x01\xEF\xBB\xBF  simdi \r\nsimdiler\n\tsimdi")},
            {"long", Bytes("\x05" + std::string(MoverIpc::MaxClientLineBytes, 'x') + "\r\nsimdi\n")}};
}

void TestOne(Input input) {
    if (input.empty()) return;
    const std::size_t piece = 1 + input[0] % 16;
    const std::string_view stream = Text(input).substr(1);
    NoThrow([&] {
        const Received whole = Feed(stream, std::max<std::size_t>(stream.size(), 1));
        FUZZ_CHECK(Feed(stream, 1) == whole);
        FUZZ_CHECK(Feed(stream, piece) == whole);
        for (const std::string& line : whole.Lines)
            CheckWakeLine(line);
    });
}

}  // namespace velmaro::fuzz
