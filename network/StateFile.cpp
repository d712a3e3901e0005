/*
 * Turns job number rows into the JSON text of the state file and back. Writing maps each row to
 * one object and serialises the array without indentation. Reading parses the text, builds a row
 * from each element with defaults for absent members, and then tests whether the row is possible.
 * A malformed element throws and ends the whole read, while a well-formed but impossible row is
 * only counted, so the other rows survive it.
 */
#include "network/StateFile.h"

#include "base/Json.h"
#include "network/Wire.h"

namespace velmaro::network {

namespace {

json::Value RowObject(const JobNumberRow& row) {
    json::Value object = json::Object{};
    // An empty week is stored as null, which ReadRow takes as absent.
    if (row.Week.empty()) {
        object.Add("Week", nullptr);
    } else {
        object.Add("Week", row.Week);
    }
    object.Add("Seq", row.Seq);
    object.Add("Epoch", row.Epoch);
    // A state without a name is written as its number, so writing does not fail on it; ReadState
    // takes both forms.
    const auto name = StateName(row.State);
    object.Add("State", name ? json::Value(*name) : json::Value(static_cast<std::int32_t>(row.State)));
    object.Add("Owner", row.Owner.ToString());
    object.Add("StampMs", row.StampMs);
    object.Add("LeaseMs", row.LeaseMs);
    object.Add("Temporary", row.Temporary);
    object.Add("OldSeq", row.OldSeq);
    // Written only while owed, so that readers that do not know it see the
    // usual nine members.
    if (row.OwedRenumber) object.Add("OwedRenumber", std::string(*StateName(*row.OwedRenumber)));
    return object;
}

// Accepts a name or a number from 1 to 4. An explicit 0 throws here, unlike an absent "State",
// which only gets the row rejected.
JobState ReadState(const json::Value& value) {
    if (value.IsString()) {
        if (auto state = StateFromName(value.AsString())) return *state;
        throw InvalidDataError("unknown state \"" + value.AsString() + "\"");
    }
    const std::int32_t number = value.AsNumber().ToInt32();
    if (number < 1 || number > 4) throw InvalidDataError("unknown state " + std::to_string(number));
    return static_cast<JobState>(number);
}

JobNumberRow ReadRow(const json::Value& element) {
    if (!element.IsObject()) throw InvalidDataError("a state file element is not an object");
    JobNumberRow row;
    if (const auto* v = element.Find("Week"); v && !v->IsNull()) row.Week = v->AsString();
    if (const auto* v = element.Find("Seq")) row.Seq = v->AsNumber().ToInt32();
    if (const auto* v = element.Find("Epoch")) row.Epoch = v->AsNumber().ToInt32();
    // The zero state marks an absent "State" until IsPossible rejects the row.
    row.State = JobState{};
    if (const auto* v = element.Find("State")) row.State = ReadState(*v);
    if (const auto* v = element.Find("Owner"); v && !v->IsNull()) {
        const auto owner = Guid::Parse(v->AsString());
        if (!owner) throw InvalidDataError("owner is not a GUID");
        row.Owner = *owner;
    }
    if (const auto* v = element.Find("StampMs")) row.StampMs = v->AsNumber().ToInt64();
    if (const auto* v = element.Find("LeaseMs")) row.LeaseMs = v->AsNumber().ToInt64();
    if (const auto* v = element.Find("Temporary")) row.Temporary = v->AsBool();
    // -1 stands for no old sequence and is the lowest value IsPossible lets through.
    row.OldSeq = -1;
    if (const auto* v = element.Find("OldSeq")) row.OldSeq = v->AsNumber().ToInt32();
    if (const auto* v = element.Find("OwedRenumber"); v && !v->IsNull()) row.OwedRenumber = ReadState(*v);
    return row;
}

// A row without a state, or with a week or sequence that no job number has,
// would be written back as a file that cannot be read again.
bool IsPossible(const JobNumberRow& row) {
    // An empty OwedRenumber compares unequal to a state, so rows that owe nothing pass the last
    // test.
    return StateName(row.State).has_value() && Wire::IsWeek(row.Week) && row.Seq >= 0 &&
           row.Seq <= JobNumberRow::MaxSeq && row.OldSeq >= -1 && row.OldSeq <= JobNumberRow::MaxSeq &&
           row.OwedRenumber != JobState::Askida;
}

}  // namespace

std::string StateFile::Write(const std::vector<JobNumberRow>& rows) {
    json::Array array;
    array.reserve(rows.size());
    for (const JobNumberRow& row : rows)
        array.push_back(RowObject(row));
    json::WriteOptions options;
    options.Indented = false;
    options.NameSeparator = ":";
    options.Escape = json::Escaping::Minimal;
    return json::Write(json::Value(std::move(array)), options);
}

StateFile::ReadResult StateFile::Read(std::string_view text) {
    const json::Value document = json::Parse(text);
    ReadResult result;
    // A document that is just null counts as a file with no rows, not as an error.
    if (document.IsNull()) return result;
    if (!document.IsArray()) throw InvalidDataError("the state file is not an array");
    for (const json::Value& element : document.AsArray()) {
        JobNumberRow row = ReadRow(element);
        if (!IsPossible(row)) {
            ++result.Rejected;
            continue;
        }
        result.Rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace velmaro::network
