#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/JobState.h"
#include "base/DateTimeOffset.h"
#include "base/Json.h"
#include "platform/FileOps.h"

namespace velmaro::archive {

struct JobEvent {
    DateTimeOffset Ts;
    std::string State;
    std::string Detail;

    bool operator==(const JobEvent&) const = default;
};

struct PackageItem {
    std::string Spec;  // photo specification id
    std::int32_t Count = 0;

    bool operator==(const PackageItem&) const = default;
};

struct JobPackage {
    std::string Id;
    std::string Name;
    std::string Paper;
    std::int32_t Copies = 0;
    std::vector<PackageItem> Items;

    bool operator==(const JobPackage&) const = default;
};

struct JobFrame {
    std::string File;
    std::string SourceSha256;
    std::optional<std::string> RecipeFile = std::nullopt;

    bool operator==(const JobFrame&) const = default;
};

struct JobOutput {
    std::string File;
    std::string Kind;
    std::optional<std::string> Spec = std::nullopt;
    std::string Sha256;

    bool operator==(const JobOutput&) const = default;
};

// The job's own record "tarif.json" in its job folder, with the side file
// "tarif.json.sha256" that carries its hash. The index is rebuilt from these.
class JobTarif {
public:
    static constexpr const char* FileName = "tarif.json";
    static constexpr const char* ShaFileName = "tarif.json.sha256";
    static constexpr const char* Schema = "velmaro.is-tarif";

    enum class Integrity {
        Ok = 0,           // side file matches
        ShaMissing = 1,   // no side file
        ShaMismatch = 2,  // side file present but different
    };

    struct Loaded;

    // A new record: state "taslak", created and updated now.
    JobTarif();

    std::string JobNo;
    std::optional<std::string> ParentJobNo = std::nullopt;
    DateTimeOffset Created;
    DateTimeOffset Updated;
    std::string State = JobState::Draft;
    std::optional<std::string> Compliance = std::nullopt;
    std::vector<std::string> OldJobNos;
    std::optional<std::string> Customer = std::nullopt;
    std::optional<std::string> Phone = std::nullopt;
    std::optional<JobPackage> Package = std::nullopt;
    std::vector<JobFrame> Frames;
    std::vector<JobOutput> Outputs;
    std::vector<JobEvent> History;

    bool operator==(const JobTarif&) const = default;

    // Sets the state, stamps Updated and appends the event with that same time.
    void AddEvent(std::string state, std::string detail);

    // The exact bytes of "tarif.json".
    std::string ToJsonBytes() const;

    // Reads a record. Every fault is an exception of the Error hierarchy and
    // no partial record is returned: malformed JSON, a wrong schema, a null
    // or unparseable date or a count out of range are InvalidDataError, a
    // missing required member NotFoundError, a member of the wrong JSON kind
    // InvalidOperationError. Job numbers that are not job numbers (they
    // become folder names) are InvalidDataError.
    static JobTarif Parse(std::string_view bytes);

    // The member's text, or nothing when it is missing or not a JSON string.
    static std::optional<std::string> Str(const json::Value& object, std::string_view name);

    // InvalidDataError when a job number of the record (its own, the parent's
    // or a former one) is not one that could name a folder.
    static void CheckNumbers(const JobTarif& record);
    // Writes the record and then its side file, each verified; returns the hash.
    // A record that CheckNumbers refuses is not written.
    static std::string Save(const JobTarif& record, const std::filesystem::path& folder,
                            platform::FileOps& ops = platform::SystemFileOps());

    // Reads the record of a job folder with its hash and the side-file check;
    // a mismatch does not stop the load. FileNotFoundError without a record.
    static Loaded Load(const std::filesystem::path& folder);
};

struct JobTarif::Loaded {
    JobTarif Record;
    std::string Hash;  // of the file's bytes
    Integrity Check = Integrity::Ok;
};

}  // namespace velmaro::archive
