#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileOps.h"

namespace velmaro::archive {

// The one way the system writes a persisted file: everything goes into a
// temporary file beside the target ("<target>.<8 hex>.~vl"), is flushed to
// the disk and then renamed over the target, so that a reader or a crash sees
// the old or the new content, never a mix. Every operation takes the file
// operations to use; tests pass ones that fail on purpose.
class AtomicFile {
public:
    static constexpr std::string_view TempSuffix = ".~vl";
    static constexpr std::size_t WriteBufferSize = 64 * 1024;
    static constexpr std::size_t ReadChunkSize = 1024 * 1024;

    // The byte stream that a writer callback fills.
    class Stream {
    public:
        void Write(std::string_view bytes);

    private:
        friend class AtomicFile;
        Stream(platform::FileOps& ops, platform::FileHandle file, std::filesystem::path target)
            : ops_(ops), file_(file), target_(std::move(target)) {}
        void Flush();
        void WriteNow(std::string_view bytes);

        platform::FileOps& ops_;
        platform::FileHandle file_;
        std::filesystem::path target_;
        std::vector<char> buffer_;
    };
    using Writer = std::function<void(Stream&)>;

    // Writes the target through a temporary file. Any failure, the writer's
    // own exceptions included, removes the temporary file, leaves the target
    // as it was and is raised again (file-system failures as IoError).
    static void Write(const std::filesystem::path& target, const Writer& writer,
                      platform::FileOps& ops = platform::SystemFileOps());
    static void WriteAllBytes(const std::filesystem::path& target, std::string_view bytes,
                              platform::FileOps& ops = platform::SystemFileOps());
    // UTF-8 text without byte-order mark.
    static void WriteAllText(const std::filesystem::path& target, std::string_view text,
                             platform::FileOps& ops = platform::SystemFileOps());
    // Writes and reads the flushed temporary file back from the disk before it
    // replaces the target: a mismatch raises IoError "geri okuma doğrulaması
    // başarısız: <target>" and the old target stays. Returns the hash text.
    static std::string WriteVerified(const std::filesystem::path& target, std::string_view bytes,
                                     platform::FileOps& ops = platform::SystemFileOps());
    // Streams the source into the target, hashing it on the way; returns the hash.
    static std::string Copy(const std::filesystem::path& source, const std::filesystem::path& target,
                            platform::FileOps& ops = platform::SystemFileOps());
    // Copy with the same read-back check as WriteVerified.
    static std::string CopyVerified(const std::filesystem::path& source, const std::filesystem::path& target,
                                    platform::FileOps& ops = platform::SystemFileOps());

    // The hash text of an existing file (FileNotFoundError when it is missing).
    static std::string Sha256File(const std::filesystem::path& path,
                                  platform::FileOps& ops = platform::SystemFileOps());
    // Nothing when the file is missing or cannot be read; a permission error
    // is still raised (AccessDeniedError).
    static std::optional<std::string> Sha256FileOrNull(const std::filesystem::path& path,
                                                       platform::FileOps& ops = platform::SystemFileOps());
    // Deletes leftover temporary files below a folder and counts them. Files
    // that a writer still holds open are left alone.
    static int CleanTemps(const std::filesystem::path& folder, platform::FileOps& ops = platform::SystemFileOps());

    // The replacing move; IoError "rename başarısız (<code>): <target>".
    static void Replace(const std::filesystem::path& temp, const std::filesystem::path& target,
                        platform::FileOps& ops = platform::SystemFileOps());

    static bool IsTempName(const std::filesystem::path& path);

private:
    using TempCheck = std::function<void(const std::filesystem::path& temp)>;
    static void WriteChecked(const std::filesystem::path& target, const Writer& writer, const TempCheck& check,
                             platform::FileOps& ops);
    static Writer CopyWriter(const std::filesystem::path& source, std::string& hash, platform::FileOps& ops);
    static TempCheck ReadBackCheck(const std::filesystem::path& target, const std::string& hash,
                                   platform::FileOps& ops);
    static void StreamFile(const std::filesystem::path& source, platform::FileOps& ops,
                           const std::function<void(std::string_view)>& sink);
};

}  // namespace velmaro::archive
