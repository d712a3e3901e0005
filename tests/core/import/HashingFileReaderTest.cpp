/*
 * Checks that HashingFileReader hands out a file's bytes unchanged while it builds their SHA-256
 * on a separate thread. The tests write random bytes to a temporary file, read it whole or in
 * part, and compare the digest with one computed from the same bytes in memory. Because the pieces
 * pass through a bounded queue, they also cover pieces above its limit, a reader destroyed early
 * and reads that follow the digest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "TestImages.h"
#include "base/Errors.h"
#include "core/import/HashingFileReader.h"
#include "platform/Digest.h"
#include "support/TempDir.h"

namespace velmaro::imports {
namespace {

// The same seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    std::generate(bytes.begin(), bytes.end(), [&random] { return static_cast<uint8_t>(random()); });
    return bytes;
}

// Pieces larger than the hash's queue make the reader wait for the hash thread;
// tiny ones hand it many small pieces.
TEST(HashingFileReaderTest, TheDigestCoversEveryByteInTheOrderRead) {
    struct Case {
        const char* Name;
        size_t FileSize;
        size_t PieceSize;
    };
    // The sizes are no multiples of the pieces, so the last read is a short one: 100003 bytes in
    // pieces of 7 leave 1 byte, and 3 * QueueLimit + 5 in pieces of QueueLimit + 1 leave 2.
    const Case cases[] = {
        {"empty", 0, 65536},
        {"tiny pieces", 100003, 7},
        {"decoder-sized pieces", 9'000'001, 65536},
        {"pieces above the queue's limit", 3 * HashingFileReader::QueueLimit + 5, HashingFileReader::QueueLimit + 1},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> content = RandomBytes(c.FileSize, static_cast<unsigned>(c.FileSize));
        testing::WriteFile(dir / "file", content);
        HashingFileReader reader(dir / "file");
        std::vector<uint8_t> piece(c.PieceSize);
        std::vector<uint8_t> seen;
        // Read returns 0 at the end of the file, for the empty file on the first call. A short
        // read leaves old bytes in the tail of piece, so only the first count bytes are taken.
        while (const size_t count = reader.Read(piece)) {
            seen.insert(seen.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
        }
        EXPECT_TRUE(seen == content);
        EXPECT_EQ(reader.Size(), static_cast<int64_t>(c.FileSize));
        EXPECT_EQ(reader.Sha256Hex(), platform::Digest::Sha256Hex(content));
        EXPECT_EQ(reader.Sha256Hex(), platform::Digest::Sha256Hex(content));  // asked again
    }
}

TEST(HashingFileReaderTest, FinishTakesWhatTheDecoderLeft) {
    testing::TempDir dir;
    const std::vector<uint8_t> content = RandomBytes(5'000'000, 1);
    testing::WriteFile(dir / "file", content);
    HashingFileReader reader(dir / "file");
    std::vector<uint8_t> head(1000);
    ASSERT_EQ(reader.Read(head), head.size());
    // Finish reads the remaining 4'999'000 bytes itself, so the size and the digest cover the
    // whole file although the caller saw only its head.
    ASSERT_TRUE(reader.Finish());
    EXPECT_EQ(reader.Size(), static_cast<int64_t>(content.size()));
    EXPECT_EQ(reader.Sha256Hex(), platform::Digest::Sha256Hex(content));
}

// A decode that fails leaves its reader without asking for the digest; a caller
// that reads on after taking the digest must not wait for a hash that has ended.
TEST(HashingFileReaderTest, NeitherAnAbandonedReaderNorReadingAfterTheDigestHangs) {
    testing::TempDir dir;
    const std::vector<uint8_t> content = RandomBytes(3 * HashingFileReader::QueueLimit, 2);
    testing::WriteFile(dir / "file", content);
    {
        // The scope ends without Finish or Sha256Hex, so the destructor alone has to end the hash
        // thread.
        HashingFileReader abandoned(dir / "file");
        std::vector<uint8_t> piece(HashingFileReader::QueueLimit + 1);
        EXPECT_EQ(abandoned.Read(piece), piece.size());
    }
    HashingFileReader reader(dir / "file");
    std::vector<uint8_t> head(10);
    ASSERT_EQ(reader.Read(head), head.size());
    // Taking the digest here closes it over the 10 bytes read so far. Finish can still read the
    // rest, and Size then counts the whole file.
    EXPECT_EQ(reader.Sha256Hex(), platform::Digest::Sha256Hex(std::span(content).first(10)));
    EXPECT_TRUE(reader.Finish());
    EXPECT_EQ(reader.Size(), static_cast<int64_t>(content.size()));
}

TEST(HashingFileReaderTest, OnlyARegularReadableFileOpens) {
    testing::TempDir dir;
    EXPECT_THROW(HashingFileReader(dir / "missing"), IoError);
    // On Linux a directory can be opened for reading, so a successful open is not enough to accept
    // a path.
    EXPECT_THROW(HashingFileReader(dir.Path()), IoError);
}

}  // namespace
}  // namespace velmaro::imports
