// The job mover's note ".arsivde.json" in a local job folder, read from a real file:
// a note reads or gives nothing (never throws), and what reads, written again with
// the same member names, reads as the same note.

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "archive/MoverMarker.h"
#include "base/Json.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

using archive::Mover;
using archive::MoverMarker;

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("velmaro-fuzz-marker-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::optional<MoverMarker> ReadNote(std::string_view bytes) {
    std::ofstream(Folder() / Mover::MarkerFileName, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return Mover::ReadMarker(Folder());
}

std::string NoteOf(const MoverMarker& marker) {
    json::Value note(json::Object{});
    note.Add("verified_at", marker.VerifiedAt.ToRoundTrip());
    note.Add("archive_id", marker.ArchiveId);
    note.Add("tarif_sha", marker.TarifSha);
    note.Add("files", marker.Files);
    note.Add("bytes", marker.Bytes);
    return json::Write(note);
}

}  // namespace

std::vector<Seed> Seeds() {
    const MoverMarker marker{DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 1234567, 180),
                             "0f8fad5b-d9cb-469f-a165-70867728950e", std::string(64, 'c'), 12, 34567890};
    return {
        {"note", Bytes(NoteOf(marker))},
        {"nulls",
         Bytes(R"({"verified_at":"2024-05-02T14:03:07Z","archive_id":null,"tarif_sha":null,"files":0,"bytes":0})")}};
}

void TestOne(Input input) {
    NoThrow([&] {
        const auto marker = ReadNote(Text(input));
        if (!marker) return;
        FUZZ_CHECK(ReadNote(NoteOf(*marker)) == marker);
    });
}

}  // namespace velmaro::fuzz
