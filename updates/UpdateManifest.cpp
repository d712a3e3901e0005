/*
 * Builds an UpdateManifest from parsed JSON: FromJson reads the release's own members,
 * FilesFromJson walks the array, and FileFromJson fills one entry. Missing members are not errors
 * at this stage; they stay at their defaults for later checks to judge.
 */
#include "updates/UpdateManifest.h"

#include "updates/UpdateJson.h"

namespace velmaro::updates {

namespace {

// An entry without "size" or "sha256" keeps 0 or empty text, which UpdateDownloader::DownloadAsync
// refuses.
UpdateFile FileFromJson(const json::Value& object) {
    UpdateFile file;
    UpdateJson::ReadText(object, "platform", file.Platform);
    UpdateJson::ReadText(object, "url", file.Url);
    UpdateJson::ReadInt64(object, "size", file.Size);
    UpdateJson::ReadText(object, "sha256", file.Sha256);
    return file;
}

std::vector<UpdateFile> FilesFromJson(const json::Value* files) {
    std::vector<UpdateFile> result;
    if (files == nullptr || files->IsNull()) {
        return result;
    }
    if (!files->IsArray()) {
        throw json::ReadError("\"files\" must be an array", "$.files", files->Position());
    }
    for (const json::Value& entry : files->AsArray()) {
        // Null entries are skipped, so positions in the result can differ from the array: [null,
        // {...}] yields one file at index 0.
        if (const json::Value* object = UpdateJson::ObjectOrNull(entry, "files[]"); object != nullptr) {
            result.push_back(FileFromJson(*object));
        }
    }
    return result;
}

}  // namespace

UpdateManifest UpdateManifest::FromJson(const json::Value& value) {
    const json::Value* object = UpdateJson::ObjectOrNull(value, "manifest");
    UpdateManifest manifest;
    // A JSON null document gives a manifest of defaults, with no files, rather than an error.
    if (object == nullptr) {
        return manifest;
    }
    UpdateJson::ReadText(*object, "channel", manifest.Channel);
    UpdateJson::ReadText(*object, "version", manifest.Version);
    UpdateJson::ReadInt64(*object, "published_at", manifest.PublishedAt);
    UpdateJson::ReadInt64(*object, "iat", manifest.Iat);
    UpdateJson::ReadText(*object, "notes_tr", manifest.NotesTr);
    UpdateJson::ReadText(*object, "notes_en", manifest.NotesEn);
    manifest.Files = FilesFromJson(object->Find("files"));
    return manifest;
}

}  // namespace velmaro::updates
