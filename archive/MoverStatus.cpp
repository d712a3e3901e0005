/*
 * Carries the mover's state to and from one line of JSON and derives its colour level. ToJsonLine
 * writes the level for readers of the line, while reading leaves it out and relies on the other
 * members. Parse hands the work to ParseLine, which throws on bad input, and turns that failure
 * into an empty result. Only "target_online" and "updated" must be present; the rest fall back to
 * zero or to empty.
 */
#include "archive/MoverStatus.h"

#include <limits>

#include "archive/JsonFields.h"
#include "archive/TextFormat.h"

namespace velmaro::archive {
namespace {

using json::Value;

std::optional<std::string> Text(const Value& root, std::string_view name) {
    return JsonFields::Str(root, name);
}

// A number member: absent or of another JSON kind gives nothing; a number
// that is not a 64-bit integer makes the line invalid.
std::optional<std::int64_t> Integer(const Value& root, std::string_view name) {
    const Value* value = root.Find(name);
    if (value == nullptr || !value->IsNumber()) {
        return std::nullopt;
    }
    return value->AsNumber().ToInt64();
}

std::int32_t Integer32(const Value& root, std::string_view name) {
    // A missing or non-numeric member counts as 0. The range is tested on the 64-bit value, so
    // 2147483648 throws where the cast below would otherwise change it silently.
    std::int64_t value = Integer(root, name).value_or(0);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw InvalidDataError("32 bit aralığı dışında: " + std::string(name));
    }
    return static_cast<std::int32_t>(value);
}

MoverStatus ParseLine(std::string_view line) {
    Value root = json::Parse(line);
    JsonFields::RequireKind(root, Value::Kind::Object, "$");
    MoverStatus status;
    status.TargetOnline =
        JsonFields::RequireKind(JsonFields::Required(root, "target_online"), Value::Kind::Bool, "target_online")
            .AsBool();
    status.Updated = JsonFields::Date(JsonFields::Required(root, "updated"), "updated");
    status.Target = Text(root, "target");
    status.QueuedJobs = Integer32(root, "queued_jobs");
    status.QueuedBytes = Integer(root, "queued_bytes").value_or(0);
    status.VerifiedJobs = Integer32(root, "verified_jobs");
    status.DeletedLocal = Integer32(root, "deleted_local");
    status.CurrentJob = Text(root, "current_job");
    // ToJsonLine rounds the rate before writing it, so a status with a fractional rate does not
    // compare equal after being written and read back.
    status.BytesPerSec = static_cast<double>(Integer(root, "bytes_per_sec").value_or(0));
    status.LastError = Text(root, "last_error");
    // The time is optional, but a text that is present must be a readable date. It is wrapped in a
    // Value again because Date takes a JSON value.
    if (auto at = Text(root, "last_error_at")) {
        status.LastErrorAt = JsonFields::Date(Value(*at), "last_error_at");
    }
    status.Policy = Text(root, "policy").value_or("");
    status.BufferBytes = Integer(root, "buffer_bytes").value_or(0);
    status.Pid = Integer32(root, "pid");
    return status;
}

}  // namespace

std::string MoverStatus::Level(const MoverStatus& status) {
    // An error time alone does not give red: online with an old error and 0 queued jobs is green,
    // and the same error with 3 queued jobs is red. Only LastErrorAt counts here; LastError is not
    // consulted.
    if (!status.TargetOnline || (status.LastErrorAt && status.QueuedJobs > 0)) {
        return "red";
    }
    return status.QueuedJobs <= 0 ? "green" : "yellow";
}

std::string MoverStatus::ToJsonLine(const MoverStatus& status) {
    Value root;
    root.Add("target_online", status.TargetOnline);
    // Empty optionals are left out of the line, so that the reader gets them back as nullopt and
    // not as an empty text.
    if (status.Target) {
        root.Add("target", *status.Target);
    }
    root.Add("queued_jobs", status.QueuedJobs);
    root.Add("queued_bytes", status.QueuedBytes);
    root.Add("verified_jobs", status.VerifiedJobs);
    root.Add("deleted_local", status.DeletedLocal);
    if (status.CurrentJob) {
        root.Add("current_job", *status.CurrentJob);
    }
    root.Add("bytes_per_sec", TextFormat::RoundHalfEven(status.BytesPerSec));
    if (status.LastError) {
        root.Add("last_error", *status.LastError);
    }
    if (status.LastErrorAt) {
        root.Add("last_error_at", status.LastErrorAt->ToRoundTrip());
    }
    root.Add("updated", status.Updated.ToRoundTrip());
    root.Add("policy", status.Policy);
    root.Add("buffer_bytes", status.BufferBytes);
    root.Add("pid", status.Pid);
    root.Add("level", Level(status));
    json::WriteOptions compact;
    compact.Indented = false;
    compact.NameSeparator = ":";
    compact.Escape = json::Escaping::AsciiStrict;
    return json::Write(root, compact);
}

std::optional<MoverStatus> MoverStatus::Parse(std::string_view line) {
    // Only the program's own Error types mean an invalid line; others, such as std::bad_alloc,
    // pass through to the caller.
    try {
        return ParseLine(line);
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace velmaro::archive
