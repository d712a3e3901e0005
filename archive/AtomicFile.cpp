/*
 * Writes files so that the target name shows either the old content or the complete new one. The
 * writing methods lead to WriteChecked, which fills a temporary file through a buffering Stream,
 * syncs it, optionally runs a check on it and only then renames it over the target. The verified
 * variants supply a check that reads the temporary file back and compares SHA-256 values. Copying,
 * hashing and read-back share StreamFile, and CleanTemps collects temporary files that an
 * interrupted write left behind.
 */
#include "archive/AtomicFile.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include "archive/FileErrors.h"
#include "base/Errors.h"
#include "platform/Digest.h"
#include "platform/RandomId.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;

constexpr const char* VerifyFailed = "geri okuma doğrulaması başarısız: ";
constexpr const char* WriteFailed = "dosya yazılamadı: ";

std::span<const std::byte> AsBytes(std::string_view bytes) {
    return std::as_bytes(std::span<const char>(bytes.data(), bytes.size()));
}

fs::path TempPathFor(const fs::path& absoluteTarget) {
    // The temporary file lies beside its target, which keeps the rename within one folder; the
    // random digits keep parallel writers of the same target apart.
    return fs::path(absoluteTarget.string() + "." + platform::RandomId::GuidDigits().substr(0, 8) +
                    std::string(AtomicFile::TempSuffix));
}

}  // namespace

void AtomicFile::Stream::Write(std::string_view bytes) {
    // Waiting bytes go out before a piece that would overfill the buffer. A piece of at least the
    // buffer's size always overfills a buffer that is not empty, so the direct write below cannot
    // overtake earlier bytes.
    if (buffer_.size() + bytes.size() > WriteBufferSize) {
        Flush();
    }
    if (bytes.size() >= WriteBufferSize) {
        WriteNow(bytes);
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void AtomicFile::Stream::Flush() {
    if (!buffer_.empty()) {
        WriteNow(std::string_view(buffer_.data(), buffer_.size()));
        // Reached only when the write succeeded; clearing also makes a second Flush do nothing.
        buffer_.clear();
    }
}

void AtomicFile::Stream::WriteNow(std::string_view bytes) {
    try {
        ops_.Write(file_, AsBytes(bytes));
    } catch (const IoError& error) {
        ThrowFileError(error, WriteFailed + target_.string());
    }
}

bool AtomicFile::IsTempName(const fs::path& path) {
    std::string name = path.filename().string();
    // The name must be longer than the suffix, so a file called exactly like the suffix is not
    // taken for a temporary one.
    return name.size() > TempSuffix.size() &&
           name.compare(name.size() - TempSuffix.size(), TempSuffix.size(), TempSuffix) == 0;
}

void AtomicFile::Replace(const fs::path& temp, const fs::path& target, platform::FileOps& ops) {
    fs::path absoluteTarget = fs::absolute(target);
    try {
        ops.Replace(temp, absoluteTarget);
    } catch (const IoError& error) {
        // Raises a plain IoError that keeps the original code and also shows its number in the
        // message.
        throw IoError("rename başarısız (" + std::to_string(error.Code().value()) + "): " + absoluteTarget.string(),
                      error.Code());
    }
}

void AtomicFile::WriteChecked(const fs::path& target, const Writer& writer, const TempCheck& check,
                              platform::FileOps& ops) {
    fs::path absoluteTarget = fs::absolute(target);
    try {
        ops.CreateFolders(absoluteTarget.parent_path());
    } catch (const IoError& error) {
        ThrowFileError(error, "klasör oluşturulamadı: " + absoluteTarget.parent_path().string());
    }
    fs::path temp = TempPathFor(absoluteTarget);
    platform::FileHandle file = -1;
    // Kept apart from the larger block below, because until the file has been created there is
    // nothing to close or remove.
    try {
        file = ops.CreateNew(temp);
    } catch (const IoError& error) {
        ThrowFileError(error, "geçici dosya oluşturulamadı: " + temp.string());
    }
    try {
        Stream stream(ops, file, absoluteTarget);
        writer(stream);  // failed writes of the stream carry their context already
        // Pushes out the last partly filled buffer; without it the end of the content would be
        // missing from the synced file.
        stream.Flush();
        try {
            // Syncing precedes the rename, so that the target name does not come to point at bytes
            // that are still only in memory. Dropping the cache follows the sync and prepares the
            // read-back of the check.
            ops.Sync(file);
            ops.DropCache(file);
        } catch (const IoError& error) {
            ThrowFileError(error, WriteFailed + absoluteTarget.string());
        }
        // Runs while the old target is still in place, so a failed check throws away only the
        // temporary file.
        if (check) {
            check(temp);
        }
        Replace(temp, absoluteTarget, ops);
    } catch (...) {
        // Both clean-up steps swallow their own IoError so that the rethrow below reports the
        // failure that started it.
        try {
            ops.Close(file);
        } catch (const IoError&) {
        }
        try {
            ops.Remove(temp);
        } catch (const IoError&) {
        }
        throw;
    }
    // Closed only after the rename: until then the open file's lock tells a
    // clean-up in another process that the temporary file is in use. Its bytes
    // were flushed (and read back) before the rename, so a late close error
    // says nothing about them and the new target stands.
    try {
        ops.Close(file);
    } catch (const IoError&) {
    }
}

void AtomicFile::Write(const fs::path& target, const Writer& writer, platform::FileOps& ops) {
    WriteChecked(target, writer, nullptr, ops);
}

void AtomicFile::WriteAllBytes(const fs::path& target, std::string_view bytes, platform::FileOps& ops) {
    std::string copy(bytes);
    Write(
        target, [&copy](Stream& stream) { stream.Write(copy); }, ops);
}

void AtomicFile::WriteAllText(const fs::path& target, std::string_view text, platform::FileOps& ops) {
    WriteAllBytes(target, text, ops);
}

std::string AtomicFile::WriteVerified(const fs::path& target, std::string_view bytes, platform::FileOps& ops) {
    std::string copy(bytes);
    // The hash comes from the same private copy that the writer sends out, so the read-back is
    // compared with exactly the bytes that were meant to be written.
    std::string hash = platform::Digest::Sha256Hex(copy);
    WriteChecked(
        target, [&copy](Stream& stream) { stream.Write(copy); }, ReadBackCheck(target, hash, ops), ops);
    return hash;
}

// Hands the file to the sink piece by piece. The chunk is reused for the next read, so a sink must
// copy whatever it wants to keep after it returns.
void AtomicFile::StreamFile(const fs::path& source, platform::FileOps& ops,
                            const std::function<void(std::string_view)>& sink) {
    platform::FileHandle file = ops.OpenRead(source);
    try {
        // Not zero-filled: every file operation streams through one, and the
        // bytes are always overwritten by the read before they are used.
        auto chunk = std::make_unique_for_overwrite<std::byte[]>(ReadChunkSize);
        for (;;) {
            std::size_t got = ops.Read(file, std::span<std::byte>(chunk.get(), ReadChunkSize));
            if (got == 0) {
                break;
            }
            sink(std::string_view(reinterpret_cast<const char*>(chunk.get()), got));
        }
    } catch (...) {
        try {
            // A close failure is ignored here in favour of the first error, whereas on the normal
            // path below it is raised.
            ops.Close(file);
        } catch (const IoError&) {
        }
        throw;
    }
    ops.Close(file);
}

AtomicFile::Writer AtomicFile::CopyWriter(const fs::path& source, std::string& hash, platform::FileOps& ops) {
    return [&source, &hash, &ops](Stream& stream) {
        platform::Digest sha = platform::Digest::Sha256();
        // Tells the two sides of the copy apart, since both fail with IoError. It is true only
        // during stream.Write: a failed read finds it false and is reported as the source's error,
        // a full target disk finds it true and passes unchanged.
        bool writing = false;
        try {
            StreamFile(source, ops, [&](std::string_view chunk) {
                sha.Update(chunk);
                writing = true;
                stream.Write(chunk);
                writing = false;
            });
        } catch (const IoError& error) {
            if (writing) {
                throw;  // the target's failure (a full disk), already named by the stream
            }
            ThrowFileError(error, "kaynak okunamadı: " + source.string());
        }
        // Set only after the whole source has been read, and always before the check, because
        // WriteChecked runs the writer first.
        hash = sha.FinalHex();
    };
}

AtomicFile::TempCheck AtomicFile::ReadBackCheck(const fs::path& target, const std::string& hash,
                                                platform::FileOps& ops) {
    // Holds references, so target, hash and ops must outlive the check. For hash this is
    // essential: CopyVerified builds the check while the text is still empty, and CopyWriter fills
    // it before the comparison.
    return [&target, &hash, &ops](const fs::path& temp) {
        // The temporary file is synced and its cached pages dropped, so this
        // read comes from the disk.
        if (Sha256File(temp, ops) != hash) {
            throw IoError(VerifyFailed + target.string());
        }
    };
}

std::string AtomicFile::Copy(const fs::path& source, const fs::path& target, platform::FileOps& ops) {
    std::string hash;
    WriteChecked(target, CopyWriter(source, hash, ops), nullptr, ops);
    return hash;
}

std::string AtomicFile::CopyVerified(const fs::path& source, const fs::path& target, platform::FileOps& ops) {
    std::string hash;
    WriteChecked(target, CopyWriter(source, hash, ops), ReadBackCheck(target, hash, ops), ops);
    return hash;
}

std::string AtomicFile::Sha256File(const fs::path& path, platform::FileOps& ops) {
    platform::Digest sha = platform::Digest::Sha256();
    try {
        StreamFile(path, ops, [&sha](std::string_view chunk) { sha.Update(chunk); });
    } catch (const IoError& error) {
        ThrowFileError(error, "dosya okunamadı: " + path.string());
    }
    return sha.FinalHex();
}

std::optional<std::string> AtomicFile::Sha256FileOrNull(const fs::path& path, platform::FileOps& ops) {
    try {
        // Access denied is passed on, so a file that exists but may not be read is not mistaken
        // for one without a hash; other IoErrors give nothing. The narrower handler has to come
        // first.
        return Sha256File(path, ops);
    } catch (const AccessDeniedError&) {
        throw;
    } catch (const IoError&) {
        return std::nullopt;
    }
}

int AtomicFile::CleanTemps(const fs::path& folder, platform::FileOps& ops) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return 0;
    }
    int removed = 0;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // An error while walking ends the search, and the count so far is returned.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        if (!it->is_regular_file(statusError) || !IsTempName(it->path())) {
            continue;
        }
        try {
            // Leaves a file that a running write still holds open, which is why WriteChecked
            // closes its handle only after the rename. Only files really removed are counted.
            if (ops.RemoveIfUnused(it->path())) {
                ++removed;
            }
        } catch (const IoError&) {
            // Not deletable now: it is left for a later clean-up.
        }
    }
    return removed;
}

}  // namespace velmaro::archive
