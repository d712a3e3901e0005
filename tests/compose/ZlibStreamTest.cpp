#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/imaging/Par.h"
#include "core/master/ZlibStream.h"

namespace velmaro::master {
namespace {

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t expected) {
    std::vector<uint8_t> out(expected + 1);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, stream.data(), stream.size()), Z_OK);
    out.resize(size);
    return out;
}

// Noise with repeats both near (inside a piece) and across piece borders, so
// that a piece compressed without the input before it would differ.
std::vector<uint8_t> Sample(size_t size) {
    std::mt19937 random(7);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) {
        data[i] = i >= 3000 && random() % 4 != 0 ? data[i - 3000] : static_cast<uint8_t>(random() % 16);
    }
    return data;
}

class ZlibStreamTest : public ::testing::Test {
protected:
    void TearDown() override { imaging::Par::SetThreads(1); }
};

TEST_F(ZlibStreamTest, PiecesJoinIntoOneStreamWithTheSameBytesOnAnyWorkerCount) {
    struct Case {
        size_t Size;
        size_t PieceBytes;
    };
    for (const Case c :
         {Case{0, 1024}, Case{1, 1024}, Case{1024, 1024}, Case{1025, 1024}, Case{100000, 4096}, Case{5000, 1},
          Case{300000, ZlibStream::DefaultPieceBytes}, Case{2000000, ZlibStream::DefaultPieceBytes}}) {
        SCOPED_TRACE(::testing::Message() << c.Size << " bytes in pieces of " << c.PieceBytes);
        const std::vector<uint8_t> data = Sample(c.Size);
        imaging::Par::SetThreads(1);
        const std::vector<uint8_t> one = ZlibStream::Compress(data, 3, c.PieceBytes);
        imaging::Par::SetThreads(5);
        const std::vector<uint8_t> five = ZlibStream::Compress(data, 3, c.PieceBytes);
        EXPECT_EQ(one, five);
        EXPECT_EQ(Inflate(one, data.size()), data);
        // The header zlib writes itself for level 3.
        ASSERT_GE(one.size(), 2u);
        EXPECT_EQ(one[0], 0x78);
        EXPECT_EQ(one[1], 0x5E);
    }
}

TEST_F(ZlibStreamTest, EachPieceSeesTheInputBeforeIt) {
    // Two equal halves: with the first half as history the second costs almost nothing.
    std::vector<uint8_t> data = Sample(16384);
    data.insert(data.end(), data.begin(), data.end());
    const size_t whole = ZlibStream::Compress(data, 3, data.size()).size();
    const size_t halves = ZlibStream::Compress(data, 3, data.size() / 2).size();
    EXPECT_LT(halves, whole + 64);
}

}  // namespace
}  // namespace velmaro::master
