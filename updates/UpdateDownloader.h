#pragma once

#include "base/Errors.h"
#include "platform/FileOps.h"
#include "platform/HeldProgram.h"
#include "updates/HttpClient.h"
#include "updates/UpdateManifest.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmaro::updates {

// A refused or failed installer download; Inner() is the failure it wraps, if any.
class UpdateDownloadException : public IoError {
public:
    explicit UpdateDownloadException(const std::string& message, std::exception_ptr inner = nullptr)
        : IoError(message), inner_(std::move(inner)) {}

    std::exception_ptr Inner() const { return inner_; }

private:
    std::exception_ptr inner_;
};

// Fetches a release installer through a ".part" file while counting and hashing
// it, and moves it into place only when size and SHA-256 match the signed manifest.
class UpdateDownloader {
public:
    using Progress = std::function<void(double)>;

    // Nothing means the shared download client (30-minute limit, stall detection).
    // `files` is the file layer the download writes through.
    explicit UpdateDownloader(std::shared_ptr<const HttpClient> client = nullptr, std::string userAgent = "Velmaro",
                              platform::FileOps& files = platform::SystemFileOps());

    // The verified file in `folder`. Runs on the calling thread. Failures are
    // UpdateDownloadException; a stop request (OperationCancelledError) and the
    // client's time-out (HttpTimeoutError) pass unchanged. No ".part" file outlives a failure.
    std::filesystem::path DownloadAsync(const UpdateFile& file, const std::filesystem::path& folder,
                                        const Progress& progress = {}, std::stop_token stop = {}) const;

    // Size first, then the digest (either case). Input/output errors give false;
    // a file that may not be read throws IoError.
    static bool VerifyAsync(const std::filesystem::path& path, std::int64_t expectedSize,
                            std::string_view expectedSha256, std::stop_token stop = {});
    // The same check over a held copy of the installer, whose bytes no longer
    // change; its read errors raise IoError.
    static bool Verify(const platform::HeldProgram& program, std::int64_t expectedSize,
                       std::string_view expectedSha256);
    // The last path segment of the address, restricted to [A-Za-z0-9._-] and not
    // starting with "."; throws UpdateDownloadException "geçersiz dosya adı".
    static std::string FileName(std::string_view url);
    // Deletes every file directly in `folder` except `keep`.
    static void Cleanup(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& keep = {});
    // Deletes a file, ignoring every error.
    static void TryDelete(const std::filesystem::path& path);

    static std::shared_ptr<const HttpClient> SharedClient();

private:
    void Transfer(const UpdateFile& file, const std::filesystem::path& part, const Progress& progress,
                  std::stop_token stop) const;

    std::shared_ptr<const HttpClient> client_;
    std::string userAgent_;
    platform::FileOps& files_;
};

}  // namespace velmaro::updates
