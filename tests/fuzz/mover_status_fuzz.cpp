// The job mover's status line, read by every program that shows the mover's state:
// a line reads or gives nothing (never throws), and what reads, written again with
// the same member names, reads as the same status.

#include <limits>

#include "archive/MoverStatus.h"
#include "base/Json.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

using archive::MoverStatus;

void AddText(json::Value& line, const char* name, const std::optional<std::string>& text) {
    if (text) line.Add(name, *text);
}

// Speeds are read from whole numbers; the largest whole number reads as 2^63.
int64_t WholeSpeed(double bytesPerSec) {
    if (bytesPerSec >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(bytesPerSec);
}

std::string LineOf(const MoverStatus& status) {
    json::Value line(json::Object{});
    line.Add("target_online", status.TargetOnline);
    AddText(line, "target", status.Target);
    line.Add("queued_jobs", status.QueuedJobs);
    line.Add("queued_bytes", status.QueuedBytes);
    line.Add("verified_jobs", status.VerifiedJobs);
    line.Add("deleted_local", status.DeletedLocal);
    AddText(line, "current_job", status.CurrentJob);
    line.Add("bytes_per_sec", WholeSpeed(status.BytesPerSec));
    AddText(line, "last_error", status.LastError);
    if (status.LastErrorAt) line.Add("last_error_at", status.LastErrorAt->ToRoundTrip());
    line.Add("updated", status.Updated.ToRoundTrip());
    line.Add("policy", status.Policy);
    line.Add("buffer_bytes", status.BufferBytes);
    line.Add("pid", status.Pid);
    line.Add("level", MoverStatus::Level(status));
    json::WriteOptions compact;
    compact.Indented = false;
    return json::Write(line, compact);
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

void TestOne(Input input) {
    NoThrow([&] {
        const auto status = MoverStatus::Parse(Text(input));
        if (!status) return;
        const std::string level = MoverStatus::Level(*status);
        FUZZ_CHECK(level == "red" || level == "yellow" || level == "green");
        FUZZ_CHECK(MoverStatus::Parse(LineOf(*status)) == status);
    });
}

}  // namespace velmaro::fuzz
