#include "rawbridge/VelmaroRaw.h"

#include "fixtures/DngWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmaro::testing {
namespace {

const std::filesystem::path Cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";

struct HandleCloser {
    void operator()(vmr_handle_s* handle) const { vmr_close(handle); }
};
using Handle = std::unique_ptr<vmr_handle_s, HandleCloser>;

Handle OpenOrFail(const std::filesystem::path& path) {
    int err = 12345;
    Handle handle(vmr_open_utf8(path.c_str(), &err));
    EXPECT_NE(handle, nullptr) << path;
    EXPECT_EQ(err, 0);
    return handle;
}

vmr_params Params(int halfSize, int bits = 16, float bright = 1.0f) {
    return vmr_params{halfSize, 1, bits, 1, 1, 0, bright, -1};
}

struct Output {
    int code = 99;
    std::vector<uint8_t> bytes;
    int width = 0, height = 0, colors = 0, bits = 0;
};

Output Process(vmr_handle handle, const vmr_params& params) {
    Output out;
    uint8_t* data = nullptr;
    out.code = vmr_process(handle, &params, &data, &out.width, &out.height, &out.colors, &out.bits);
    if (out.code == 0) {
        size_t size = static_cast<size_t>(out.width) * out.height * out.colors * (out.bits / 8);
        out.bytes.assign(data, data + size);
    }
    return out;
}

class RawBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    std::filesystem::path Write(const std::string& name, const DngOptions& options) {
        std::filesystem::path path = dir_ / name;
        WriteBytes(path, MakeDng(options));
        return path;
    }
    TempDir dir_;
};

extern "C" size_t VmrLayoutSeenByC(int record);

TEST(RawBridgeHeaderTest, CAndCxxSeeTheSameRecords) {
    EXPECT_EQ(VmrLayoutSeenByC(0), sizeof(vmr_info));
    EXPECT_EQ(VmrLayoutSeenByC(1), offsetof(vmr_info, model));
    EXPECT_EQ(VmrLayoutSeenByC(2), sizeof(vmr_params));
    EXPECT_EQ(VmrLayoutSeenByC(3), sizeof(ThumbItem));
}

TEST_F(RawBridgeTest, ReportsItsInterfaceVersionAndLibRawTexts) {
    EXPECT_EQ(vmr_abi(), 2);
    EXPECT_EQ(std::string(vmr_libraw_version()).rfind("0.20", 0), 0u) << vmr_libraw_version();
    EXPECT_STREQ(vmr_strerror(-100009), "Input/output error");
    EXPECT_STREQ(vmr_strerror(0), "No error");
}

TEST_F(RawBridgeTest, FailedOpensReturnNoHandleAndLibRawsCode) {
    std::filesystem::path garbage = dir_ / "garbage.cr2";
    WriteBytes(garbage, std::vector<uint8_t>(5000, 0x5A));
    std::vector<uint8_t> dng = MakeDng(DngOptions{});
    std::filesystem::path truncated = dir_ / "truncated.dng";
    WriteBytes(truncated, std::vector<uint8_t>(dng.begin(), dng.begin() + 3000));

    struct Case {
        std::filesystem::path path;
        int expected;
    } cases[] = {
        {dir_ / "missing.dng", -100009},
        {garbage, -2},
        {truncated, -2},
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(vmr_open_utf8(c.path.c_str(), &err), nullptr) << c.path;
        EXPECT_EQ(err, c.expected) << c.path;
    }
    int err = 0;
    std::vector<uint8_t> bytes(5000, 0x5A);
    EXPECT_EQ(vmr_open_buffer(bytes.data(), bytes.size(), &err), nullptr);
    EXPECT_EQ(err, -2);
    vmr_close(nullptr);
}

// What the calls in fn write to the process's standard error.
template <typename Fn>
std::string StandardErrorOf(const std::filesystem::path& capture, Fn&& fn) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(capture);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// LibRaw's reports of damaged image data reach the caller as a failed decode
// (and no longer go to standard error): a DNG whose strip lies past the end of the
// file, and one whose strip starts inside it but runs past its end, declared with
// its true length or with one that fits; and a cut camera file.
TEST_F(RawBridgeTest, DamagedImageDataFailsTheDecode) {
    std::vector<std::vector<uint8_t>> files;
    DngOptions missing;
    missing.RawStripOffset = 1 << 20;
    files.push_back(MakeDng(missing));
    std::vector<uint8_t> intact = MakeDng(DngOptions{});
    DngOptions runsOut;
    runsOut.RawStripOffset = static_cast<uint32_t>(intact.size()) - 1000;  // the strip starts near the end
    files.push_back(MakeDng(runsOut));
    runsOut.RawStripBytes = 100;  // and claims to be short enough to fit: only reading it shows the damage
    files.push_back(MakeDng(runsOut));
    if (std::filesystem::exists(Cr2)) {
        std::vector<uint8_t> cr2 = ReadBytes(Cr2);
        cr2.resize(6'000'000);
        files.push_back(cr2);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        int err = 1;
        Handle handle(vmr_open_buffer(files[i].data(), files[i].size(), &err));
        ASSERT_NE(handle, nullptr) << i;
        Output out;
        const std::string printed =
            StandardErrorOf(dir_ / "stderr.txt", [&] { out = Process(handle.get(), Params(1)); });
        EXPECT_EQ(out.code, VMR_ERR_DATA) << i;
        EXPECT_EQ(printed, "") << i;
        EXPECT_EQ(Process(handle.get(), Params(0)).code, VMR_ERR_DATA) << "a second decode of " << i;
    }
    EXPECT_STREQ(vmr_strerror(VMR_ERR_DATA), "Corrupted data or unexpected EOF");
}

// Strips and tiles each declare where they are: a raw image in pieces decodes
// (strips like the image in one strip), and fails when a piece (the last here)
// would end beyond the end of the file, instead of decoding the missing bytes as
// black or grey.
TEST_F(RawBridgeTest, StripsAndTilesBeyondTheEndOfTheFileFailTheDecode) {
    const Output whole = Process(OpenOrFail(Write("whole.dng", DngOptions{})).get(), Params(0));
    ASSERT_EQ(whole.code, 0);
    struct Case {
        const char* name;
        bool tiles;
        std::optional<uint32_t> lastBytes;
        int expected;
    } cases[] = {
        {"strips", false, std::nullopt, 0},
        {"tiles", true, std::nullopt, 0},
        {"last strip too long", false, 29'000'000, VMR_ERR_DATA},
        {"last tile too long", true, 29'000'000, VMR_ERR_DATA},
    };
    for (const Case& c : cases) {
        DngOptions options;
        options.RawPieces = 4;
        options.Lossy = c.tiles;
        options.Previews = !c.tiles;
        options.LastPieceBytes = c.lastBytes;
        std::vector<uint8_t> bytes = MakeDng(options);
        int err = 1;
        Handle handle(vmr_open_buffer(bytes.data(), bytes.size(), &err));
        ASSERT_NE(handle, nullptr) << c.name;
        const Output out = Process(handle.get(), Params(0));
        EXPECT_EQ(out.code, c.expected) << c.name;
        if (c.expected == 0 && !c.tiles) {
            EXPECT_EQ(out.bytes, whole.bytes) << c.name;
        }
    }
    // Tile byte counts declared in a number that the file cannot hold.
    DngOptions tiles;
    tiles.Lossy = true;
    tiles.Previews = false;
    tiles.RawPieces = 4;
    std::vector<uint8_t> bytes = MakeDng(tiles);
    const uint8_t counts[] = {0x45, 0x01, 4, 0, 4, 0, 0, 0};  // TileByteCounts, LONG, four of them
    const auto entry = std::search(bytes.begin(), bytes.end(), std::begin(counts), std::end(counts));
    ASSERT_NE(entry, bytes.end());
    std::fill(entry + 4, entry + 8, 0xFF);
    int err = 1;
    Handle handle(vmr_open_buffer(bytes.data(), bytes.size(), &err));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Process(handle.get(), Params(0)).code, VMR_ERR_DATA);
}

// A lossy DNG's JPEG tile that is damaged but declared with the length it has
// fails the decode, as a damaged JPEG file does, and nothing is printed: a tile
// cut short (the 99 % of a cut file), and one with flipped bytes in its scan.
TEST_F(RawBridgeTest, DamagedLossyTilesFailTheDecode) {
    DngOptions cut;
    cut.Lossy = true;
    cut.Previews = false;
    const std::vector<uint8_t> intact = MakeDng(cut);
    cut.LossyTileCut = 40;
    std::vector<uint8_t> flipped = intact;
    const uint8_t scan[] = {0xFF, 0xDA};
    const auto header = std::search(flipped.begin(), flipped.end(), std::begin(scan), std::end(scan));
    ASSERT_NE(header, flipped.end());
    for (auto byte = header + 40; byte != header + 80; ++byte) {
        *byte = static_cast<uint8_t>(~*byte);
    }
    for (const std::vector<uint8_t>& bytes : {MakeDng(cut), flipped}) {
        int err = 1;
        Handle handle(vmr_open_buffer(bytes.data(), bytes.size(), &err));
        ASSERT_NE(handle, nullptr);
        Output out;
        const std::string printed =
            StandardErrorOf(dir_ / "stderr.txt", [&] { out = Process(handle.get(), Params(0)); });
        EXPECT_EQ(out.code, VMR_ERR_DATA);
        EXPECT_EQ(printed, "");
    }
}

// A lossy DNG (one JPEG tile) decodes; with a broken tile it fails cleanly. LibRaw's lossy loader leaks libjpeg's state
// on that path (see tools/sanitizers/lsan.supp), which must not hide leaks of our own.
TEST_F(RawBridgeTest, LossyDngDecodesAndABrokenTileFails) {
    DngOptions options;
    options.Lossy = true;
    options.Previews = false;
    std::vector<uint8_t> lossy = MakeDng(options);
    {
        int err = 1;
        Handle handle(vmr_open_buffer(lossy.data(), lossy.size(), &err));
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(Process(handle.get(), Params(0)).code, 0);
    }
    // The tile is the only JPEG in the file: a broken length of its scan header
    // stops libjpeg with a fatal error.
    const uint8_t scan[] = {0xFF, 0xDA};
    const auto header = std::search(lossy.begin(), lossy.end(), std::begin(scan), std::end(scan));
    ASSERT_NE(header, lossy.end());
    header[2] = 0, header[3] = 1;
    int err = 1;
    Handle handle(vmr_open_buffer(lossy.data(), lossy.size(), &err));
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(Process(handle.get(), Params(0)).code, 0);
}

// A preview declared to run 2000 bytes past the end of the file (from where the
// file's only stored JPEG starts): LibRaw reads what there is into a buffer of the
// declared length. The bytes the file lacks come back as zeros, never as whatever
// that memory held.
TEST_F(RawBridgeTest, BytesBeyondTheEndOfTheFileReadAsZeros) {
    DngOptions options;
    options.LargePreviewStrip = std::pair{0u, 0u};  // the declared values do not change the file's size
    const std::vector<uint8_t> layout = MakeDng(options);
    const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
    const auto jpeg = static_cast<uint32_t>(std::search(layout.begin(), layout.end(), std::begin(soi), std::end(soi)) -
                                            layout.begin());
    const auto stored = static_cast<uint32_t>(layout.size()) - jpeg;
    options.LargePreviewStrip = std::pair{jpeg, stored + 2000};
    std::vector<uint8_t> bytes = MakeDng(options);
    ASSERT_EQ(bytes.size(), layout.size());
    int err = 1;
    Handle handle(vmr_open_buffer(bytes.data(), bytes.size(), &err));
    ASSERT_NE(handle, nullptr);
    uint8_t* data = nullptr;
    int length = 0;
    ASSERT_EQ(vmr_thumb(handle.get(), &data, &length), 0);
    ASSERT_GE(length, 2000);
    const std::vector<uint8_t> tail(data + length - 2000, data + length);
    EXPECT_EQ(tail, std::vector<uint8_t>(2000, 0));
}

TEST_F(RawBridgeTest, WidePathsAreUtf16AndOpenTheSameFile) {
    // "çekim-İ-😀.dng": Turkish letters and a character outside the basic plane.
    std::u16string name = u"\u00E7ekim-\u0130-\U0001F600.dng";
    std::filesystem::path path = dir_ / std::filesystem::path(name);
    WriteBytes(path, MakeDng(DngOptions{}));
    std::u16string wide = std::filesystem::path(path).u16string();

    int err = 1;
    Handle handle(vmr_open_w(wide.c_str(), &err));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(err, 0);
    vmr_info info{};
    vmr_info_get(handle.get(), &info);
    EXPECT_EQ(info.width, 64);

    std::u16string unpaired = (dir_.Path() / "x").u16string();
    unpaired.back() = u'\xD800';
    EXPECT_EQ(vmr_open_w(unpaired.c_str(), &err), nullptr);
    EXPECT_EQ(err, -100009);
}

TEST_F(RawBridgeTest, BufferOpensLikeTheFile) {
    std::vector<uint8_t> bytes = MakeDng(DngOptions{});
    int err = 1;
    Handle handle(vmr_open_buffer(bytes.data(), bytes.size(), &err));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(err, 0);
    Output fromBuffer = Process(handle.get(), Params(1));
    Output fromFile = Process(OpenOrFail(Write("cfa.dng", DngOptions{})).get(), Params(1));
    ASSERT_EQ(fromBuffer.code, 0);
    EXPECT_EQ(fromBuffer.bytes, fromFile.bytes);
}

TEST_F(RawBridgeTest, InfoRecordCarriesTheFilesFacts) {
    DngOptions options;
    options.Orientation = 6;
    Handle handle = OpenOrFail(Write("cfa6.dng", options));
    vmr_info info;
    std::memset(&info, 0xCC, sizeof info);
    EXPECT_EQ(vmr_info_get(handle.get(), &info), 0);

    EXPECT_EQ(info.abi, 2);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.raw_width, 64);
    EXPECT_EQ(info.raw_height, 48);
    EXPECT_EQ(info.flip, 6);
    EXPECT_EQ(info.colors, 3);
    EXPECT_FLOAT_EQ(info.iso, 200);
    EXPECT_FLOAT_EQ(info.shutter, 1.0f / 125);
    EXPECT_FLOAT_EQ(info.aperture, 5.6f);
    EXPECT_FLOAT_EQ(info.focal_len, 50);
    EXPECT_EQ(info.timestamp, 1709301909);  // 2024-03-01 14:05:09 read in UTC
    EXPECT_EQ(info.reserved0, 0);
    EXPECT_EQ(info.reserved1, 0);
    EXPECT_EQ(info.has_thumbnail, 1);
    EXPECT_STREQ(info.make, "Velmaro");
    EXPECT_STREQ(info.model, "Test Camera");
    for (size_t i = std::strlen(info.make); i < sizeof info.make; ++i) {
        ASSERT_EQ(info.make[i], 0) << i;
    }
}

TEST_F(RawBridgeTest, OrientationTagsBecomeLibRawFlipCodes) {
    struct Case {
        int orientation;
        int flip;
    } cases[] = {{1, 0}, {3, 3}, {6, 6}, {8, 5}};
    for (const Case& c : cases) {
        DngOptions options;
        options.Orientation = c.orientation;
        Handle handle = OpenOrFail(Write("o.dng", options));
        vmr_info info{};
        vmr_info_get(handle.get(), &info);
        EXPECT_EQ(info.flip, c.flip) << c.orientation;
    }
}

TEST_F(RawBridgeTest, LongMakerTextIsCutTo63BytesAndTerminated) {
    DngOptions options;
    options.Make = std::string(70, 'M');
    Handle handle = OpenOrFail(Write("long.dng", options));
    vmr_info info{};
    vmr_info_get(handle.get(), &info);
    EXPECT_EQ(std::string(info.make), std::string(63, 'M'));
    EXPECT_EQ(info.make[63], 0);
}

TEST_F(RawBridgeTest, RealCanonCr2Info) {
    if (!std::filesystem::exists(Cr2)) {
        GTEST_SKIP() << "rawtran-doc is not installed";
    }
    Handle handle = OpenOrFail(Cr2);
    vmr_info info{};
    vmr_info_get(handle.get(), &info);
    EXPECT_STREQ(info.make, "Canon");
    EXPECT_STREQ(info.model, "EOS 30D");
    EXPECT_EQ(info.width, 3522);
    EXPECT_EQ(info.height, 2348);
    EXPECT_EQ(info.raw_width, 3596);
    EXPECT_EQ(info.raw_height, 2360);
    EXPECT_EQ(info.flip, 0);
    EXPECT_FLOAT_EQ(info.iso, 640);
    EXPECT_FLOAT_EQ(info.shutter, 0.0025f);
    EXPECT_FLOAT_EQ(info.aperture, 22);
    EXPECT_FLOAT_EQ(info.focal_len, 22);
    EXPECT_EQ(info.timestamp, 1248181400);  // 2009-07-21 13:03:20 read in UTC
    const float wb[4] = {2226, 1024, 1485, 1024};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(info.cam_mul[i], wb[i]) << i;
    }
}

TEST_F(RawBridgeTest, DecodeSizesFollowHalfSizeAndOrientation) {
    DngOptions linear;
    linear.Linear = true;
    DngOptions turned;
    turned.Orientation = 6;
    struct Case {
        const char* name;
        DngOptions options;
        int halfSize;
        int width, height;
    } cases[] = {
        {"cfa.dng", DngOptions{}, 0, 64, 48}, {"cfa.dng", DngOptions{}, 1, 32, 24},
        {"lin.dng", linear, 0, 64, 48},       {"lin.dng", linear, 1, 64, 48},  // LibRaw ignores half size for LinearRaw
        {"cfa6.dng", turned, 1, 24, 32},
    };
    for (const Case& c : cases) {
        Handle handle = OpenOrFail(Write(c.name, c.options));
        Output out = Process(handle.get(), Params(c.halfSize));
        ASSERT_EQ(out.code, 0) << c.name;
        EXPECT_EQ(out.width, c.width) << c.name << " half " << c.halfSize;
        EXPECT_EQ(out.height, c.height) << c.name << " half " << c.halfSize;
        EXPECT_EQ(out.colors, 3);
    }
}

TEST_F(RawBridgeTest, SampleWidthFollowsBitsAndZeroBrightnessMeansOne) {
    std::filesystem::path path = Write("cfa.dng", DngOptions{});
    struct Case {
        int bits;
        float bright;
        int expectedBits;
    } cases[] = {{8, 1.0f, 8}, {16, 1.0f, 16}, {12, 1.0f, 16}, {0, 1.0f, 16}};
    Handle handle = OpenOrFail(path);
    for (const Case& c : cases) {
        Output out = Process(handle.get(), Params(0, c.bits, c.bright));  // repeated on one handle
        ASSERT_EQ(out.code, 0);
        EXPECT_EQ(out.bits, c.expectedBits) << c.bits;
        EXPECT_EQ(out.bytes.size(), 64u * 48 * 3 * (c.expectedBits / 8));
    }

    Output reference = Process(OpenOrFail(path).get(), Params(0, 16, 1.0f));
    for (float bright : {0.0f, -2.0f, std::nanf("")}) {
        Output out = Process(OpenOrFail(path).get(), Params(0, 16, bright));
        EXPECT_EQ(out.bytes, reference.bytes) << bright;
    }
    Output brighter = Process(OpenOrFail(path).get(), Params(0, 16, 2.0f));
    EXPECT_NE(brighter.bytes, reference.bytes);
}

// A handle keeps the memory of its last picture for the next decode: each
// decode on one handle, larger or smaller than the one before, equals the same
// decode on a fresh handle.
TEST_F(RawBridgeTest, RepeatedDecodesOnOneHandleEqualFreshOnes) {
    const std::filesystem::path path = Write("cfa.dng", DngOptions{});
    const vmr_params sequence[] = {Params(0, 16), Params(0, 8), Params(1, 16), Params(0, 16, 2.0f), Params(1, 8)};
    Handle handle = OpenOrFail(path);
    for (const vmr_params& params : sequence) {
        const Output repeated = Process(handle.get(), params);
        const Output fresh = Process(OpenOrFail(path).get(), params);
        ASSERT_EQ(repeated.code, 0);
        EXPECT_EQ(repeated.width, fresh.width);
        EXPECT_EQ(repeated.height, fresh.height);
        EXPECT_EQ(repeated.bits, fresh.bits);
        EXPECT_EQ(repeated.bytes, fresh.bytes) << "half " << params.half_size << ", bits " << params.bits;
    }
}

TEST_F(RawBridgeTest, LinearRawGreyStaysNeutralAndPatchesKeepTheirColour) {
    DngOptions options;
    options.Linear = true;
    Handle handle = OpenOrFail(Write("lin.dng", options));
    Output out = Process(handle.get(), Params(0));
    ASSERT_EQ(out.code, 0);
    auto sample = [&](int x, int y, int c) {
        uint16_t v;
        std::memcpy(&v, &out.bytes[((static_cast<size_t>(y) * out.width + x) * 3 + c) * 2], 2);
        return static_cast<int>(v);
    };
    int grey = sample(10, 20, 1);
    EXPECT_GT(grey, 0);
    EXPECT_NEAR(sample(10, 20, 0), grey, grey / 50);
    EXPECT_NEAR(sample(10, 20, 2), grey, grey / 50);
    EXPECT_GT(sample(50, 10, 0), 2 * sample(50, 10, 2));  // red patch
    EXPECT_GT(sample(50, 40, 2), 2 * sample(50, 40, 0));  // blue patch
}

TEST_F(RawBridgeTest, PreviewListHoldsTheDefaultJpegAndExtractionRepeats) {
    Handle handle = OpenOrFail(Write("cfa.dng", DngOptions{}));
    ThumbItem untouched[2];
    std::memset(untouched, 0x77, sizeof untouched);
    EXPECT_EQ(vmr_thumbs(handle.get(), untouched, 0), 1);
    EXPECT_EQ(untouched[0].format, 0x77777777);

    ThumbItem items[8]{};
    ASSERT_EQ(vmr_thumbs(handle.get(), items, 8), 1);
    EXPECT_EQ(items[0].format, 4);
    EXPECT_EQ(items[0].width, 48);
    EXPECT_EQ(items[0].height, 36);
    EXPECT_GT(items[0].length, 0u);

    // Each call extracts again from the one unpacked preview of the handle.
    for (int index : {0, -1, 0}) {
        uint8_t* data = nullptr;
        int length = 0;
        ASSERT_EQ(vmr_thumb_ex(handle.get(), index, &data, &length), 0) << index;
        ASSERT_GT(length, 2);
        EXPECT_EQ(data[0], 0xFF);
        EXPECT_EQ(data[1], 0xD8);
    }
    uint8_t* data = nullptr;
    int length = 0;
    EXPECT_EQ(vmr_thumb(handle.get(), &data, &length), 0);
    EXPECT_EQ(vmr_thumb_ex(handle.get(), 1, &data, &length), -3);
}

TEST_F(RawBridgeTest, FileWithoutPreviewListsNothing) {
    DngOptions options;
    options.Previews = false;
    Handle handle = OpenOrFail(Write("bare.dng", options));
    vmr_info info{};
    vmr_info_get(handle.get(), &info);
    EXPECT_EQ(info.has_thumbnail, 0);
    ThumbItem items[8]{};
    EXPECT_EQ(vmr_thumbs(handle.get(), items, 8), 0);
    uint8_t* data = nullptr;
    int length = 0;
    EXPECT_EQ(vmr_thumb_ex(handle.get(), -1, &data, &length), -5);
    EXPECT_EQ(data, nullptr);
}

TEST_F(RawBridgeTest, HandlesDecodeOnTwoThreadsAtOnce) {
    std::filesystem::path path = Write("cfa.dng", DngOptions{});
    Output expected = Process(OpenOrFail(path).get(), Params(0));
    Output results[2];
    std::thread workers[2];
    for (int i = 0; i < 2; ++i) {
        workers[i] = std::thread([&, i] {
            int err = 0;
            Handle handle(vmr_open_utf8(path.c_str(), &err));
            if (handle) {
                results[i] = Process(handle.get(), Params(0));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const Output& result : results) {
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.bytes, expected.bytes);
    }
}

}  // namespace
}  // namespace velmaro::testing
