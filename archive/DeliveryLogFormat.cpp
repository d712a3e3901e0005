/*
 * Converts a delivery log between its JSON bytes and a list of entries. ParseEntry and ToJson must
 * stay in step: Append parses the log and writes it out anew, so a member that either of them
 * leaves out is lost with the next append. Parse accepts or rejects the log as a whole; one entry
 * that is not an object, or one unreadable date, makes it return nothing.
 */
#include "archive/DeliveryLogFormat.h"

#include "archive/JsonFields.h"

namespace velmaro::archive {
namespace {

using json::Value;

// A date member: absent or not a text gives nothing; a text that does not
// parse makes the whole log unreadable.
std::optional<DateTimeOffset> OptionalDate(const Value& entry, std::string_view name) {
    auto text = JsonFields::Str(entry, name);
    if (!text) {
        return std::nullopt;
    }
    auto date = DateTimeOffset::Parse(*text);
    // Dropping the date silently would let the next append write the log back without it; the
    // exception makes Append move the file aside instead.
    if (!date) {
        throw InvalidDataError("tarih okunamadı: " + std::string(name));
    }
    return date;
}

DeliveryEntry ParseEntry(const Value& entry) {
    JsonFields::RequireKind(entry, Value::Kind::Object, "entries");
    DeliveryEntry result;
    // A missing time is no error: it becomes tick 0, the start of year 1, and is written back as
    // that date.
    result.Ts = OptionalDate(entry, "ts").value_or(DateTimeOffset{});
    result.Kind = JsonFields::Str(entry, "kind").value_or("");
    result.Detail = JsonFields::Str(entry, "detail").value_or("");
    // This assignment replaces the member's own default in DeliveryEntry, so the two literals have
    // to agree.
    result.Status = JsonFields::Str(entry, "status").value_or("tamam");
    result.Quality = JsonFields::Str(entry, "quality");
    result.RecipientMasked = JsonFields::Str(entry, "recipient");
    result.ConsentAt = OptionalDate(entry, "consent_at");
    result.ExpiresAt = OptionalDate(entry, "expires_at");
    result.DeliveryId = JsonFields::Str(entry, "delivery_id");
    return result;
}

Value ToJson(const DeliveryEntry& entry) {
    Value object;
    object.Add("ts", entry.Ts.ToRoundTrip());
    object.Add("kind", entry.Kind);
    object.Add("detail", entry.Detail);
    object.Add("status", entry.Status);
    // Empty optional members are left out, and an absent member reads as empty again, so they
    // survive the round trip.
    if (entry.Quality) {
        object.Add("quality", *entry.Quality);
    }
    if (entry.RecipientMasked) {
        object.Add("recipient", *entry.RecipientMasked);
    }
    if (entry.ConsentAt) {
        object.Add("consent_at", entry.ConsentAt->ToRoundTrip());
    }
    if (entry.ExpiresAt) {
        object.Add("expires_at", entry.ExpiresAt->ToRoundTrip());
    }
    if (entry.DeliveryId) {
        object.Add("delivery_id", *entry.DeliveryId);
    }
    return object;
}

}  // namespace

std::string DeliveryLogFormat::ToJsonBytes(const std::vector<DeliveryEntry>& entries) {
    json::Array list;
    for (const DeliveryEntry& entry : entries) {
        list.push_back(ToJson(entry));
    }
    Value root;
    root.Add("schema", "velmaro.gonderim");
    root.Add("schema_version", 1);
    root.Add("entries", std::move(list));
    return json::Write(root, JsonFields::Indented(json::Escaping::Minimal));
}

std::optional<std::vector<DeliveryEntry>> DeliveryLogFormat::Parse(std::string_view bytes) {
    try {
        Value root = json::Parse(bytes);
        JsonFields::RequireKind(root, Value::Kind::Object, "$");
        std::vector<DeliveryEntry> entries;
        const Value& list =
            JsonFields::RequireKind(JsonFields::Required(root, "entries"), Value::Kind::Array, "entries");
        for (const Value& entry : list.AsArray()) {
            entries.push_back(ParseEntry(entry));
        }
        return entries;
    } catch (const Error&) {
        // Exceptions outside Error, such as std::bad_alloc, are not taken for a damaged log and
        // pass through to the caller.
        return std::nullopt;
    }
}

}  // namespace velmaro::archive
