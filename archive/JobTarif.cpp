/*
 * Writes a job's record as JSON, reads it back with checks, and keeps a hash file beside it.
 * Saving runs CheckNumbers, then ToJsonBytes, then writes the record and after it the side file.
 * Loading reads the bytes once, hashes them, compares that with the side file and passes the same
 * bytes to Parse. The ToJson and Parse helpers mirror each other member by member, so a changed
 * name or a newly required member has to be matched on both sides. Job numbers go through
 * CheckedJobNo in both directions.
 */
#include "archive/JobTarif.h"

#include "archive/AtomicFile.h"
#include "archive/FileBytes.h"
#include "archive/JobNumber.h"
#include "archive/JobState.h"
#include "archive/JsonFields.h"
#include "base/AsciiText.h"
#include "platform/Digest.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;
using json::Value;
using Kind = json::Value::Kind;

Value ToJson(const JobPackage& package) {
    Value items = json::Array{};
    for (const PackageItem& item : package.Items) {
        Value entry;
        entry.Add("spec", item.Spec);
        entry.Add("count", item.Count);
        items.AsArray().push_back(std::move(entry));
    }
    Value object;
    object.Add("id", package.Id);
    object.Add("name", package.Name);
    object.Add("paper", package.Paper);
    object.Add("copies", package.Copies);
    object.Add("items", std::move(items));
    return object;
}

// Keeps the list's order and turns an empty list into an empty array, which Parse needs because
// frames, outputs and history must be present.
template <typename T, typename Convert>
Value ArrayOf(const std::vector<T>& list, Convert convert) {
    json::Array array;
    for (const T& item : list) {
        array.push_back(convert(item));
    }
    return array;
}

Value ToJson(const JobFrame& frame) {
    Value object;
    object.Add("file", frame.File);
    object.Add("source_sha256", frame.SourceSha256);
    // Left out when there is none, not written as an empty text; ParseFrames reads the missing
    // member back as nullopt.
    if (frame.RecipeFile) {
        object.Add("recipe", *frame.RecipeFile);
    }
    return object;
}

Value ToJson(const JobOutput& output) {
    Value object;
    object.Add("file", output.File);
    object.Add("kind", output.Kind);
    if (output.Spec) {
        object.Add("spec", *output.Spec);
    }
    object.Add("sha256", output.Sha256);
    return object;
}

Value ToJson(const JobEvent& event) {
    Value object;
    object.Add("ts", event.Ts.ToRoundTrip());
    object.Add("state", event.State);
    object.Add("detail", event.Detail);
    return object;
}

// Job numbers of a record become folder names: only real ones are accepted.
std::string CheckedJobNo(std::string text) {
    // Empty text passes because a new record has no number yet and must still be able to be saved
    // and read.
    if (!text.empty() && !JobNumber::IsFolderName(text)) {
        throw InvalidDataError("tarif iş numarası geçersiz: " + text);
    }
    return text;
}

// Returns a reference into the parsed document, so the object must outlive the loop that walks the
// array.
const json::Array& RequiredArray(const Value& object, std::string_view name) {
    return JsonFields::RequireKind(JsonFields::Required(object, name), Kind::Array, name).AsArray();
}

// Elements have no name of their own, so the array's name is passed on for the error.
const Value& ObjectElement(const Value& element, std::string_view name) {
    return JsonFields::RequireKind(element, Kind::Object, name);
}

// A missing text member reads as empty, but copies and each item's count are required: a missing
// number must not pass as 0.
JobPackage ParsePackage(const Value& object) {
    JobPackage package;
    package.Id = JsonFields::Str(object, "id").value_or("");
    package.Name = JsonFields::Str(object, "name").value_or("");
    package.Paper = JsonFields::Str(object, "paper").value_or("");
    package.Copies = JsonFields::Int32(JsonFields::Required(object, "copies"), "copies");
    for (const Value& element : RequiredArray(object, "items")) {
        const Value& item = ObjectElement(element, "items");
        package.Items.push_back(PackageItem{JsonFields::Str(item, "spec").value_or(""),
                                            JsonFields::Int32(JsonFields::Required(item, "count"), "count")});
    }
    return package;
}

std::vector<JobFrame> ParseFrames(const Value& root) {
    std::vector<JobFrame> frames;
    for (const Value& element : RequiredArray(root, "frames")) {
        const Value& frame = ObjectElement(element, "frames");
        frames.push_back(JobFrame{JsonFields::Str(frame, "file").value_or(""),
                                  JsonFields::Str(frame, "source_sha256").value_or(""),
                                  JsonFields::Str(frame, "recipe")});
    }
    return frames;
}

std::vector<JobOutput> ParseOutputs(const Value& root) {
    std::vector<JobOutput> outputs;
    for (const Value& element : RequiredArray(root, "outputs")) {
        const Value& output = ObjectElement(element, "outputs");
        // Only spec stays optional here; the other members fall back to empty text when missing.
        outputs.push_back(JobOutput{JsonFields::Str(output, "file").value_or(""),
                                    JsonFields::Str(output, "kind").value_or(""), JsonFields::Str(output, "spec"),
                                    JsonFields::Str(output, "sha256").value_or("")});
    }
    return outputs;
}

std::vector<JobEvent> ParseHistory(const Value& root) {
    std::vector<JobEvent> history;
    for (const Value& element : RequiredArray(root, "history")) {
        const Value& event = ObjectElement(element, "history");
        // The timestamp has no fallback, so one event without a valid ts rejects the whole record.
        history.push_back(JobEvent{JsonFields::Date(JsonFields::Required(event, "ts"), "ts"),
                                   JsonFields::Str(event, "state").value_or(""),
                                   JsonFields::Str(event, "detail").value_or("")});
    }
    return history;
}

std::vector<std::string> ParseOldJobNos(const Value& root) {
    std::vector<std::string> numbers;
    const Value* list = root.Find("old_job_nos");
    // ToJsonBytes leaves this member out when there are no former numbers, so its absence is
    // normal and gives an empty list.
    if (list == nullptr || !list->IsArray()) {
        return numbers;
    }
    for (const Value& element : list->AsArray()) {
        // Nulls and empty texts are skipped, while an element of another kind or an invalid number
        // throws.
        if (element.IsNull()) {
            continue;
        }
        std::string number = CheckedJobNo(JsonFields::RequireKind(element, Kind::String, "old_job_nos").AsString());
        if (!number.empty()) {
            numbers.push_back(std::move(number));
        }
    }
    return numbers;
}

std::optional<std::string> ParseParentJobNo(const Value& root) {
    auto parent = JsonFields::Str(root, "parent_job_no");
    return parent ? std::optional<std::string>(CheckedJobNo(*parent)) : std::nullopt;
}

// The hash in a side file: the text before the first space, trimmed.
std::string_view SideFileHash(std::string_view text) {
    // "ab12  tarif.json" gives "ab12". Without a space, find returns npos and the whole text is
    // kept, so a file holding only the hash works too; Trim then removes its line break.
    return ascii::Trim(text.substr(0, text.find(' ')));
}

}  // namespace

// The clock is read twice, so Created and Updated of a new record can differ slightly.
JobTarif::JobTarif() : Created(DateTimeOffset::Now()), Updated(DateTimeOffset::Now()) {}

void JobTarif::AddEvent(std::string state, std::string detail) {
    DateTimeOffset now = DateTimeOffset::Now();
    // State must be copied before the push_back below moves the parameter away.
    State = state;
    Updated = now;
    History.push_back(JobEvent{now, std::move(state), std::move(detail)});
}

// Optional members without a value are left out instead of written as null. Save hashes exactly
// these bytes, so any change in formatting changes the hash.
std::string JobTarif::ToJsonBytes() const {
    Value root;
    root.Add("schema", Schema);
    root.Add("schema_version", 1);
    root.Add("job_no", JobNo);
    if (ParentJobNo) {
        root.Add("parent_job_no", *ParentJobNo);
    }
    root.Add("created", Created.ToRoundTrip());
    root.Add("updated", Updated.ToRoundTrip());
    root.Add("state", State);
    if (Compliance) {
        root.Add("compliance", *Compliance);
    }
    if (!OldJobNos.empty()) {
        root.Add("old_job_nos", ArrayOf(OldJobNos, [](const std::string& number) { return Value(number); }));
    }
    // Starts as an explicit object so that a job without name or phone still writes one; Parse
    // refuses a customer member of any other kind.
    Value customer = json::Object{};
    if (Customer) {
        customer.Add("name", *Customer);
    }
    // A phone taken without a name is kept too: writing the record again must not drop it.
    if (Phone) {
        customer.Add("phone", *Phone);
    }
    root.Add("customer", std::move(customer));
    if (Package) {
        root.Add("package", ToJson(*Package));
    }
    root.Add("frames", ArrayOf(Frames, [](const JobFrame& frame) { return ToJson(frame); }));
    root.Add("outputs", ArrayOf(Outputs, [](const JobOutput& output) { return ToJson(output); }));
    root.Add("history", ArrayOf(History, [](const JobEvent& event) { return ToJson(event); }));
    return json::Write(root, JsonFields::Indented(json::Escaping::Minimal));
}

JobTarif JobTarif::Parse(std::string_view bytes) {
    Value root = json::Parse(bytes);
    JsonFields::RequireKind(root, Kind::Object, "$");
    const Value& schema = JsonFields::Required(root, "schema");
    // The kind is tested first so that a schema that is not a string gets the same error as a
    // wrong name. Records are recognised by this name, so changing the constant would make
    // existing files unreadable.
    if (!schema.IsString() || schema.AsString() != Schema) {
        throw InvalidDataError("tarif şeması tanınmadı");
    }
    JobTarif record;
    record.JobNo = CheckedJobNo(JsonFields::RequiredText(root, "job_no", ""));
    record.ParentJobNo = ParseParentJobNo(root);
    record.Created = JsonFields::Date(JsonFields::Required(root, "created"), "created");
    record.Updated = JsonFields::Date(JsonFields::Required(root, "updated"), "updated");
    record.State = JsonFields::RequiredText(root, "state", JobState::Draft);
    record.Compliance = JsonFields::Str(root, "compliance");
    record.OldJobNos = ParseOldJobNos(root);
    // customer and package may be missing, but when present they must be objects. Frames, outputs
    // and history below have to be there, even if empty.
    if (const Value* customer = root.Find("customer")) {
        JsonFields::RequireKind(*customer, Kind::Object, "customer");
        record.Customer = JsonFields::Str(*customer, "name");
        record.Phone = JsonFields::Str(*customer, "phone");
    }
    if (const Value* package = root.Find("package")) {
        record.Package = ParsePackage(JsonFields::RequireKind(*package, Kind::Object, "package"));
    }
    record.Frames = ParseFrames(root);
    record.Outputs = ParseOutputs(root);
    record.History = ParseHistory(root);
    return record;
}

std::optional<std::string> JobTarif::Str(const json::Value& object, std::string_view name) {
    return JsonFields::Str(object, name);
}

// The returned copies are dropped; only the exception matters. An empty number passes, as it does
// in Parse.
void JobTarif::CheckNumbers(const JobTarif& record) {
    CheckedJobNo(record.JobNo);
    if (record.ParentJobNo) CheckedJobNo(*record.ParentJobNo);
    for (const auto& old : record.OldJobNos)
        CheckedJobNo(old);
}

std::string JobTarif::Save(const JobTarif& record, const fs::path& folder, platform::FileOps& ops) {
    // A record that the reader would refuse is never written: it would drop out
    // of the index at the next rebuild.
    CheckNumbers(record);
    std::string bytes = record.ToJsonBytes();
    // The record goes first: if this write throws, the old side file stays as it was. If the work
    // stops between the two writes, Load still returns the new record, with ShaMismatch or, where
    // there was no side file, ShaMissing.
    std::string hash = AtomicFile::WriteVerified(folder / FileName, bytes, ops);
    // Hash, two spaces, file name and line break, the layout that sha256sum uses. SideFileHash
    // depends on the space after the hash.
    AtomicFile::WriteVerified(folder / ShaFileName, hash + "  " + FileName + "\n", ops);
    return hash;
}

// Hash and record come from a single read, so they describe the same content even if the file is
// replaced meanwhile.
JobTarif::Loaded JobTarif::Load(const fs::path& folder) {
    std::string bytes = FileBytes::Read(folder / FileName);
    std::string hash = platform::Digest::Sha256Hex(bytes);
    // Stays ShaMissing unless a side file is found, so a missing side file is not an error.
    Integrity check = Integrity::ShaMissing;
    if (auto side = FileBytes::ReadIfExists(folder / ShaFileName)) {
        // Case is ignored because upper-case and lower-case hex digits mean the same hash.
        check = ascii::EqualsIgnoringCase(SideFileHash(*side), hash) ? Integrity::Ok : Integrity::ShaMismatch;
    }
    // The integrity result does not replace parsing: a record with a matching hash still throws
    // here if its content is invalid. The hash is moved only now, after the comparison has used
    // it.
    return Loaded{Parse(bytes), std::move(hash), check};
}

}  // namespace velmaro::archive
