/*
 * Converts an archive's identity to indented JSON and back. Writing keeps a missing Id as null,
 * and Parse reads that null back as no Id, so the value survives the round trip. Any Error raised
 * while parsing becomes an empty result.
 */
#include "archive/ArchiveIdentity.h"

#include "archive/JsonFields.h"

namespace velmaro::archive {
namespace {

using Kind = json::Value::Kind;

// A text member where null stands for the empty text.
std::optional<std::string> TextOrNull(const json::Value& value, std::string_view name) {
    // Null is told apart from a wrong kind: null gives nothing, while a number, for example, is
    // left to RequireKind to refuse.
    if (value.IsNull()) {
        return std::nullopt;
    }
    return JsonFields::RequireKind(value, Kind::String, name).AsString();
}

}  // namespace

std::string ArchiveIdentityFormat::ToJsonBytes(const ArchiveIdentity& identity) {
    json::Value root;
    root.Add("schema", "velmaro.arsiv");
    root.Add("id", identity.Id ? json::Value(*identity.Id) : json::Value(nullptr));
    root.Add("studio", identity.Studio);
    root.Add("created", identity.Created.ToRoundTrip());
    root.Add("created_by", identity.CreatedBy);
    return json::Write(root, JsonFields::Indented(json::Escaping::AsciiStrict));
}

std::optional<ArchiveIdentity> ArchiveIdentityFormat::Parse(std::string_view bytes) {
    try {
        json::Value root = json::Parse(bytes);
        JsonFields::RequireKind(root, Kind::Object, "$");
        ArchiveIdentity identity;
        // The members id, studio and created have to be present, though id and studio may be null;
        // a null studio becomes the empty text.
        identity.Id = TextOrNull(JsonFields::Required(root, "id"), "id");
        identity.Studio = TextOrNull(JsonFields::Required(root, "studio"), "studio").value_or("");
        identity.Created = JsonFields::Date(JsonFields::Required(root, "created"), "created");
        // Looked up with Find, not Required, so an identity without this member is still readable
        // and keeps an empty CreatedBy.
        if (const json::Value* createdBy = root.Find("created_by")) {
            identity.CreatedBy = TextOrNull(*createdBy, "created_by").value_or("");
        }
        return identity;
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace velmaro::archive
