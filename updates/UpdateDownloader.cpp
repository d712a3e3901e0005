#include "updates/UpdateDownloader.h"

#include "updates/Digest.h"
#include "updates/PartFile.h"
#include "updates/UpdateChecker.h"
#include "updates/Url.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace velmaro::updates {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferSize = 65536;

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

std::string SizeMismatch(std::int64_t actual, std::int64_t expected) {
    return "boyut uyuşmuyor (" + std::to_string(actual) + " \u2260 " + std::to_string(expected) + ")";
}

bool IsFileNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// The SHA-256 of the file in lower-case hex, or nothing after an input/output error.
std::optional<std::string> HashFile(const fs::path& path, std::stop_token stop) {
    const ReadOnlyFile file(path);
    if (file.Fd() < 0) {
        if (errno == EACCES || errno == EPERM) {
            throw IoError("dosya okunamıyor (erişim reddedildi): " + path.string());
        }
        return std::nullopt;
    }
    Digest hash = Digest::Sha256();
    std::array<std::uint8_t, kBufferSize> buffer{};
    for (;;) {
        if (stop.stop_requested()) {
            throw OperationCancelledError();
        }
        const ssize_t count = ::read(file.Fd(), buffer.data(), buffer.size());
        if (count == 0) {
            return hash.FinalHex();
        }
        if (count < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (count > 0) {
            hash.Update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)));
        }
    }
}

void CreateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw IoError("klasör oluşturulamadı: " + folder.string() + ": " + error.message());
    }
}

}  // namespace

UpdateDownloader::UpdateDownloader(std::shared_ptr<const HttpClient> client, std::string userAgent)
    : client_(client ? std::move(client) : SharedClient()), userAgent_(std::move(userAgent)) {}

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
    if (file.Size < 1 || !UpdateChecker::IsSha256Hex(file.Sha256)) {
        throw UpdateDownloadException("manifestte boyut/SHA-256 yok");
    }
    const std::string name = FileName(file.Url);
    CreateFolder(folder);
    const fs::path target = folder / name;
    if (std::error_code missing; fs::exists(target, missing)) {
        if (VerifyAsync(target, file.Size, file.Sha256, stop)) {
            return target;
        }
        TryDelete(target);
    }
    fs::path part = target;
    part += ".part";
    TryDelete(part);
    try {
        Transfer(file, part, progress, stop);
        fs::rename(part, target);
        return target;
    } catch (const UpdateDownloadException&) {
        TryDelete(part);
        throw;
    } catch (const OperationCancelledError&) {
        TryDelete(part);
        throw;
    } catch (const HttpTimeoutError&) {
        TryDelete(part);
        throw;
    } catch (const std::exception& error) {
        TryDelete(part);
        throw UpdateDownloadException(error.what(), std::current_exception());
    }
}

void UpdateDownloader::Transfer(const UpdateFile& file, const fs::path& part, const Progress& progress,
                                std::stop_token stop) const {
    std::optional<PartFile> out;
    Digest hash = Digest::Sha256();
    std::int64_t total = 0;
    const auto onHead = [&](const HttpHead& head) {
        if (head.Status < 200 || head.Status > 299) {
            throw UpdateDownloadException("HTTP " + std::to_string(head.Status));
        }
        if (head.ContentLength && *head.ContentLength != file.Size) {
            throw UpdateDownloadException(SizeMismatch(*head.ContentLength, file.Size));
        }
        out.emplace(part);
    };
    const auto onChunk = [&](std::span<const std::uint8_t> chunk) {
        total += static_cast<std::int64_t>(chunk.size());
        if (total > file.Size) {
            throw UpdateDownloadException("dosya beklenenden büyük");
        }
        hash.Update(chunk);
        out->Write(chunk);
        if (progress) {
            progress(static_cast<double>(total) / static_cast<double>(file.Size));
        }
    };
    client_->Stream(file.Url, {"User-Agent: " + userAgent_}, onHead, onChunk, stop);
    out->SyncAndClose();
    if (total != file.Size) {
        throw UpdateDownloadException(SizeMismatch(total, file.Size));
    }
    if (hash.FinalHex() != LowerAscii(file.Sha256)) {
        throw UpdateDownloadException("SHA-256 uyuşmuyor");
    }
}

bool UpdateDownloader::VerifyAsync(const fs::path& path, std::int64_t expectedSize, std::string_view expectedSha256,
                                   std::stop_token stop) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    const auto size = fs::file_size(path, error);
    if (error || static_cast<std::int64_t>(size) != expectedSize) {
        return false;
    }
    const auto digest = HashFile(path, stop);
    return digest && *digest == LowerAscii(expectedSha256);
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
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(path, error))) {
        fs::remove(path, error);
    }
}

}  // namespace velmaro::updates
