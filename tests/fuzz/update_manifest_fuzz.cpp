// The update manifest (the payload of an "update" envelope): it reads or fails with
// ReadError, and what reads, written with the same member names, reads the same.

#include "fuzz/FuzzTarget.h"
#include "updates/UpdateJson.h"
#include "updates/UpdateManifest.h"

namespace velmaro::fuzz {
namespace {

using updates::UpdateManifest;

json::Value ToJson(const updates::UpdateFile& file) {
    json::Value object(json::Object{});
    object.Add("platform", file.Platform);
    object.Add("url", file.Url);
    object.Add("size", file.Size);
    object.Add("sha256", file.Sha256);
    return object;
}

// Calls the UpdateFile overload for each entry of Files. A member left out here, or spelled
// otherwise than FromJson expects, would be lost on the second reading and break the equality
// check in TestOne.
json::Value ToJson(const UpdateManifest& manifest) {
    json::Value object(json::Object{});
    object.Add("channel", manifest.Channel);
    object.Add("version", manifest.Version);
    object.Add("published_at", manifest.PublishedAt);
    object.Add("iat", manifest.Iat);
    object.Add("notes_tr", manifest.NotesTr);
    object.Add("notes_en", manifest.NotesEn);
    // The array is added even when Files is empty, so a manifest read without files is written
    // with "files":[] and has to compare equal to that form.
    json::Array files;
    for (const auto& file : manifest.Files)
        files.push_back(ToJson(file));
    object.Add("files", std::move(files));
    return object;
}

}  // namespace

std::vector<Seed> Seeds() {
    return {
        {"release", Bytes(R"({"channel":"stable","version":"1.4.0","published_at":1714650000,"iat":1714650000,)"
                          R"("notes_tr":"D\u00fczeltmeler","notes_en":"Fixes","files":[{"platform":"linux-x64",)"
                          R"("url":"https://indir.velmaro.com.tr/v.tar.gz","size":1048576,"sha256":"00ff"},null]})")},
        {"null-files", Bytes(R"({"version":"2.0.0-rc.1","files":null,"extra":[1,{"a":2}]})")},
    };
}

void TestOne(Input input) {
    // Stays outside NoThrow because arbitrary input may fail to read. Once a manifest exists,
    // writing it and reading it again has no excuse to fail.
    const UpdateManifest manifest = UpdateManifest::FromJson(updates::UpdateJson::Parse(Text(input)));
    NoThrow([&] {
        const std::string written = json::Write(ToJson(manifest));
        // Compares manifests and not text, since unknown members such as "extra" in the second
        // seed are not written back.
        FUZZ_CHECK(UpdateManifest::FromJson(updates::UpdateJson::Parse(written)) == manifest);
    });
}

}  // namespace velmaro::fuzz
