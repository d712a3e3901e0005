/*
 * Converts the marker note between its struct and JSON. ReadMarker loads the bytes and hands them
 * to ParseMarker, turning its errors into an empty result, and MarkerJson writes the same member
 * names that the parser demands, so both must change together.
 */
#include "archive/MoverMarker.h"

#include "archive/FileBytes.h"
#include "archive/JsonFields.h"

namespace velmaro::archive {
namespace {

using json::Value;

std::string TextOrEmpty(const Value& object, std::string_view name) {
    const Value& value = JsonFields::Required(object, name);
    // A missing member still throws; JSON null becomes an empty text, which MarkerJson would write
    // back as an empty string.
    return value.IsNull() ? std::string() : JsonFields::RequireKind(value, Value::Kind::String, name).AsString();
}

MoverMarker ParseMarker(std::string_view bytes) {
    Value root = json::Parse(bytes);
    JsonFields::RequireKind(root, Value::Kind::Object, "$");
    return MoverMarker{JsonFields::Date(JsonFields::Required(root, "verified_at"), "verified_at"),
                       TextOrEmpty(root, "archive_id"), TextOrEmpty(root, "tarif_sha"),
                       JsonFields::Int32(JsonFields::Required(root, "files"), "files"),
                       JsonFields::Int64(JsonFields::Required(root, "bytes"), "bytes")};
}

}  // namespace

std::string Mover::MarkerJson(const MoverMarker& marker) {
    Value root;
    root.Add("verified_at", marker.VerifiedAt.ToRoundTrip());
    root.Add("archive_id", marker.ArchiveId);
    root.Add("tarif_sha", marker.TarifSha);
    root.Add("files", marker.Files);
    root.Add("bytes", marker.Bytes);
    json::WriteOptions options = JsonFields::Indented(json::Escaping::AsciiStrict);
    // Replaces the CRLF that Indented sets.
    options.LineEnd = "\n";
    return json::Write(root, options);
}

std::optional<MoverMarker> Mover::ReadMarker(const std::filesystem::path& jobFolder) {
    try {
        auto bytes = FileBytes::ReadIfExists(jobFolder / MarkerFileName);
        return bytes ? std::optional<MoverMarker>(ParseMarker(*bytes)) : std::nullopt;
    } catch (const AccessDeniedError&) {
        // Has to be caught ahead of Error, or a marker that may not be read would look like an
        // absent one.
        throw;
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace velmaro::archive
