/*
 * Downloads one release installer into a folder and checks installers on disk against an expected
 * size and SHA-256. DownloadAsync refuses a bad address or manifest entry before it touches the
 * disk, returns a target that already verifies, and otherwise has Transfer fill a part file that
 * then replaces the target. Transfer counts and hashes the bytes as they arrive, so a fresh
 * download is not read back. File access for the download goes through the FileOps given to the
 * constructor, while the static methods use the system one.
 */
#include "updates/UpdateDownloader.h"

#include "base/AsciiText.h"
#include "platform/Digest.h"
#include "updates/UpdateChecker.h"
#include "updates/Url.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace velmaro::updates {

namespace {

namespace fs = std::filesystem;
using platform::FileHandle;
using platform::FileOps;

constexpr std::size_t kBufferSize = 65536;

std::string SizeMismatch(std::int64_t actual, std::int64_t expected) {
    return "boyut uyuşmuyor (" + std::to_string(actual) + " \u2260 " + std::to_string(expected) + ")";
}

// Written out as ASCII ranges, so the locale has no say. Neither "/" nor "\" nor "%" passes, which
// keeps a name to a single path component.
bool IsFileNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// A file handle that is closed on every path; Close() reports the closing error.
class OpenFile {
public:
    OpenFile(FileOps& files, FileHandle handle) : files_(files), handle_(handle) {}
    ~OpenFile() {
        if (open_) {
            try {
                files_.Close(handle_);
            } catch (const std::exception&) {  // the failure that got us here matters more
            }
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    FileHandle Handle() const { return handle_; }
    void Close() {
        // Cleared before the call: if closing throws, the destructor must not close the same
        // handle a second time.
        open_ = false;
        files_.Close(handle_);
    }

private:
    FileOps& files_;
    FileHandle handle_;
    bool open_ = true;
};

void TryDeleteWith(FileOps& files, const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a directory is removed as a link, while a
    // real directory is left alone.
    if (fs::is_directory(fs::symlink_status(path, error))) {
        return;
    }
    try {
        files.Remove(path);
    } catch (const IoError&) {  // a file that stays is no error here
    }
}

// The SHA-256 of the file in lower-case hex, or nothing after an input/output error.
std::optional<std::string> HashFile(FileOps& files, const fs::path& path, std::stop_token stop) {
    std::optional<OpenFile> file;
    try {
        file.emplace(files, files.OpenRead(path));
    } catch (const AccessDeniedError&) {
        // An exception thrown in one handler is not caught by the next one, so this leaves the
        // function instead of turning into nullopt.
        throw IoError("dosya okunamıyor (erişim reddedildi): " + path.string());
    } catch (const IoError&) {
        return std::nullopt;
    }
    platform::Digest hash = platform::Digest::Sha256();
    std::array<std::byte, kBufferSize> buffer{};
    try {
        for (std::size_t count; (count = files.Read(file->Handle(), buffer)) > 0;) {
            // Polled once per block of at most 64 KiB, so a stop request does not wait for the
            // rest of a large file.
            if (stop.stop_requested()) {
                throw OperationCancelledError();
            }
            hash.Update(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), count));
        }
    } catch (const IoError&) {
        return std::nullopt;
    }
    return hash.FinalHex();
}

// The manifest's digest may be written in either case.
bool DigestMatches(const std::string& actual, std::string_view expected) {
    return actual == ascii::ToLower(expected);
}

bool VerifyWith(FileOps& files, const fs::path& path, std::int64_t expectedSize, std::string_view expectedSha256,
                std::stop_token stop) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    const auto size = fs::file_size(path, error);
    // The size comes first because it is cheap: a truncated file is turned down without reading
    // and hashing its contents.
    if (error || static_cast<std::int64_t>(size) != expectedSize) {
        return false;
    }
    const auto digest = HashFile(files, path, stop);
    return digest && DigestMatches(*digest, expectedSha256);
}

}  // namespace

// The file layer is kept as a reference, so it must outlive the downloader.
UpdateDownloader::UpdateDownloader(std::shared_ptr<const HttpClient> client, std::string userAgent, FileOps& files)
    : client_(client ? std::move(client) : SharedClient()), userAgent_(std::move(userAgent)), files_(files) {}

std::shared_ptr<const HttpClient> UpdateDownloader::SharedClient() {
    // A body that stalls (under 1 KiB/s for a minute) ends the download instead of
    // holding the update gate for the whole 30-minute limit.
    static const auto client = std::make_shared<const HttpClient>(HttpClientOptions{
        .Timeout = std::chrono::minutes(30), .LowSpeedBytesPerSecond = 1024, .LowSpeedTime = std::chrono::seconds(60)});
    return client;
}

fs::path UpdateDownloader::DownloadAsync(const UpdateFile& file, const fs::path& folder, const Progress& progress,
                                         std::stop_token stop) const {
    if (!UpdateChecker::IsAllowedUrl(file.Url)) {
        throw UpdateDownloadException("izin verilmeyen adres: " + file.Url);
    }
    // A size or digest missing from the manifest arrives here as 0 or empty text and is refused.
    // The lower bound of 1 also keeps the progress division in Transfer away from zero.
    if (file.Size < 1 || !UpdateChecker::IsSha256Hex(file.Sha256)) {
        throw UpdateDownloadException("manifestte boyut/SHA-256 yok");
    }
    const std::string name = FileName(file.Url);
    files_.CreateFolders(folder);
    const fs::path target = folder / name;
    if (std::error_code missing; fs::exists(target, missing)) {
        // A hit ends here without a request and without a progress call. A file that fails the
        // check is deleted and fetched anew.
        if (VerifyWith(files_, target, file.Size, file.Sha256, stop)) {
            return target;
        }
        TryDeleteWith(files_, target);
    }
    fs::path part = target;
    part += ".part";
    // Downloads do not resume, so a part file left by an earlier run is dropped first.
    TryDeleteWith(files_, part);
    try {
        Transfer(file, part, progress, stop);
        // Reached only after Transfer has matched size and digest and closed the file, so the
        // final name never receives a partial download from here.
        files_.Replace(part, target);
        return target;
    } catch (const UpdateDownloadException&) {
        // This type is itself a std::exception, so its handler has to precede the general one,
        // which would wrap it a second time.
        TryDeleteWith(files_, part);
        throw;
    } catch (const OperationCancelledError&) {
        TryDeleteWith(files_, part);
        throw;
    } catch (const HttpTimeoutError&) {
        TryDeleteWith(files_, part);
        throw;
    } catch (const std::exception& error) {
        TryDeleteWith(files_, part);
        // current_exception must be taken while the handler is active; it keeps the original
        // failure available through Inner().
        throw UpdateDownloadException(error.what(), std::current_exception());
    }
}

void UpdateDownloader::Transfer(const UpdateFile& file, const fs::path& part, const Progress& progress,
                                std::stop_token stop) const {
    // Lives outside the callbacks because onHead opens it and onChunk writes to it. Unwinding
    // closes it before DownloadAsync deletes the part file.
    std::optional<OpenFile> out;
    platform::Digest hash = platform::Digest::Sha256();
    std::int64_t total = 0;
    const auto onHead = [&](const HttpHead& head) {
        if (head.Status < 200 || head.Status > 299) {
            throw UpdateDownloadException("HTTP " + std::to_string(head.Status));
        }
        if (head.ContentLength && *head.ContentLength != file.Size) {
            throw UpdateDownloadException(SizeMismatch(*head.ContentLength, file.Size));
        }
        // Created only once status and announced length are accepted, so a 404 answer leaves no
        // file behind.
        out.emplace(files_, files_.CreateNew(part));
    };
    const auto onChunk = [&](std::span<const std::uint8_t> chunk) {
        total += static_cast<std::int64_t>(chunk.size());
        // Tested before writing, so nothing past the expected size reaches the disk. With a size
        // of 1000 and 600 bytes written, a chunk of 500 makes 1100 and throws.
        if (total > file.Size) {
            throw UpdateDownloadException("dosya beklenenden büyük");
        }
        hash.Update(chunk);
        files_.Write(out->Handle(), std::as_bytes(chunk));
        if (progress) {
            progress(static_cast<double>(total) / static_cast<double>(file.Size));
        }
    };
    client_->Stream(file.Url, {"User-Agent: " + userAgent_}, onHead, onChunk, stop);
    // The data is synced before the caller moves the file to its final name. Closing explicitly
    // lets a closing error fail the download, where the destructor would swallow it.
    files_.Sync(out->Handle());
    out->Close();
    // Catches a body that ended early when no Content-Length was there to compare in onHead.
    if (total != file.Size) {
        throw UpdateDownloadException(SizeMismatch(total, file.Size));
    }
    if (hash.FinalHex() != ascii::ToLower(file.Sha256)) {
        throw UpdateDownloadException("SHA-256 uyuşmuyor");
    }
}

bool UpdateDownloader::VerifyAsync(const fs::path& path, std::int64_t expectedSize, std::string_view expectedSha256,
                                   std::stop_token stop) {
    return VerifyWith(platform::SystemFileOps(), path, expectedSize, expectedSha256, stop);
}

bool UpdateDownloader::Verify(const platform::HeldProgram& program, std::int64_t expectedSize,
                              std::string_view expectedSha256) {
    // The size comparison short-circuits, so the digest is requested only when the sizes agree.
    return program.Size() == expectedSize && DigestMatches(program.Sha256Hex(), expectedSha256);
}

std::string UpdateDownloader::FileName(std::string_view url) {
    const auto parsed = Url::Parse(url);
    const std::string name = parsed ? parsed->Path.substr(parsed->Path.rfind('/') + 1) : std::string();
    if (name.empty() || name.front() == '.' || !std::all_of(name.begin(), name.end(), IsFileNameCharacter)) {
        throw UpdateDownloadException("geçersiz dosya adı");
    }
    return name;
}

void UpdateDownloader::Cleanup(const fs::path& folder, const std::optional<fs::path>& keep) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return;
    }
    // Both sides are made absolute and normalised so that spelling does not matter: "d/./a.run"
    // keeps the entry "d/a.run". The comparison is textual and resolves no links.
    const std::string kept = keep ? fs::absolute(*keep, error).lexically_normal().string() : std::string();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error)) {
            continue;
        }
        if (keep && fs::absolute(entry.path(), error).lexically_normal().string() == kept) {
            continue;
        }
        TryDelete(entry.path());
    }
}

void UpdateDownloader::TryDelete(const fs::path& path) {
    TryDeleteWith(platform::SystemFileOps(), path);
}

}  // namespace velmaro::updates
