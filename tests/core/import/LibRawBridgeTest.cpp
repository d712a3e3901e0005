// The program's side of the bridge: finding and loading the library, and reading
// its records, against stand-in bridges with canned answers.
#include "core/import/LibRaw.h"

#include "base/Errors.h"
#include "core/import/RawTestSupport.h"
#include "fixtures/DngWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace velmaro::testing {
namespace {

using imports::LibRaw;
using imports::LibRawNative;
using namespace std::chrono;

std::filesystem::path ProgramFolder() {
    return platform::NativeLibrary::ProgramFolder();
}

// Resolves the bridge from exactly these folders, in this order, for an instance of the test's
// own. LibRaw::Shared and its process-wide choice stay out of it.
LibRaw Over(const std::vector<std::filesystem::path>& folders) {
    return LibRaw(std::shared_ptr<const LibRawNative>(LibRawNative::Resolve(folders)));
}

TEST(LibRawLoadingTest, CandidateFolders) {
    const std::filesystem::path program = "/opt/velmaro/bin";
    const std::filesystem::path runtimes = program / "runtimes" / "linux-x64" / "native";
    const std::filesystem::path lib = "/opt/velmaro/lib";
    // An explicitly named folder goes ahead of the program's own places, and a relative one is
    // taken from the current directory. Paths compare element by element, so the sibling folder
    // must come out as /opt/velmaro/lib and not as /opt/velmaro/bin/../lib.
    struct Case {
        const char* native;
        std::vector<std::filesystem::path> expected;
    } cases[] = {
        {nullptr, {program, runtimes, lib}},
        {"", {program, runtimes, lib}},
        {"/srv/native", {"/srv/native", program, runtimes, lib}},
        {"native", {std::filesystem::current_path() / "native", program, runtimes, lib}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibRawNative::Candidates(c.native, program), c.expected) << (c.native ? c.native : "(unset)");
    }
}

TEST(LibRawLoadingTest, FirstLoadableCandidateWinsAndAbiMustBeTwo) {
    TempDir dir;
    std::filesystem::create_directories(dir / "broken");
    // Sixty-four equal bytes are not a shared library, so the file is found but the system loader
    // rejects it.
    WriteBytes(dir / "broken" / "libvelmaro_raw.so", std::vector<uint8_t>(64, 0x42));
    // A file that can't be loaded, or a folder that doesn't exist, passes the search on to the
    // next candidate. A library that loads with the wrong ABI ends it: "abi 1" and "abi 3" stay
    // unavailable although a good bridge comes second.
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> folders;
        bool available;
        std::string version;
    } cases[] = {
        {"abi 1", {FakeBridgeFolder(1), BuiltLibraries()}, false, "unavailable"},
        {"abi 3", {FakeBridgeFolder(3), BuiltLibraries()}, false, "unavailable"},
        {"abi 2 first", {FakeBridgeFolder(2), BuiltLibraries()}, true, "fake"},
        {"real first", {BuiltLibraries(), FakeBridgeFolder(2)}, true, "0.20.2-Release"},
        {"broken file skipped", {dir / "broken", dir / "empty", FakeBridgeFolder(2)}, true, "fake"},
        {"native folder first", LibRawNative::Candidates(FakeBridgeFolder(3).c_str(), ProgramFolder()), false,
         "unavailable"},
        // The test program's ../lib holds the bridge built with it.
        {"program's libraries", LibRawNative::Candidates((dir / "broken").c_str(), ProgramFolder()), true,
         "0.20.2-Release"},
    };
    for (const Case& c : cases) {
        LibRaw raw = Over(c.folders);
        EXPECT_EQ(raw.IsAvailable(), c.available) << c.name;
        EXPECT_EQ(raw.Version(), c.version) << c.name;
    }
}

TEST(LibRawLoadingTest, ProcessFacadeFindsTheBridgeBesideTheProgram) {
    // The shared instance may take its folder from this variable, and the version expected below
    // would then not apply.
    if (std::getenv("VELMARO_NATIVE") != nullptr) {
        GTEST_SKIP() << "VELMARO_NATIVE chooses another bridge";
    }
    EXPECT_TRUE(LibRaw::Shared().IsAvailable());
    EXPECT_EQ(LibRaw::Shared().Version(), "0.20.2-Release");
    // Both calls must return the same object, so references to it can be kept and compared.
    EXPECT_EQ(&LibRaw::Shared(), &LibRaw::Shared());
}

TEST(LibRawLoadingTest, WithoutBridgeNothingIsDecoded) {
    // A null bridge is a legal state: availability and version can still be asked for, and only
    // reading or decoding throws.
    LibRaw none(nullptr);
    EXPECT_FALSE(none.IsAvailable());
    EXPECT_EQ(none.Version(), "unavailable");
    EXPECT_THROW(none.ReadInfo("/tmp/a.dng"), NotSupportedError);
    EXPECT_THROW(none.Decode("/tmp/a.dng"), NotSupportedError);
}

// Gives each test a facade over the fake bridge with ABI 2, whose answers depend on the file name.
// The zone is fixed to UTC, so a camera timestamp and the expected sys_seconds are the same number
// on every machine.
class FakeBridgeTest : public ::testing::Test {
protected:
    FakeBridgeTest() : raw_(Over({FakeBridgeFolder(2)})), tz_("UTC") {}
    LibRaw raw_;
    ScopedTimeZone tz_;
};

TEST_F(FakeBridgeTest, InfoRecordFields) {
    struct Case {
        // Zero and negative timestamps both mean that no capture time is known, and 1 is the
        // smallest that counts.
        const char* file;
        std::optional<sys_seconds> taken;
    } cases[] = {
        {"ts0.raw", std::nullopt},
        {"tsneg.raw", std::nullopt},
        {"ts1.raw", sys_seconds{1s}},
        {"other.raw", sys_seconds{1000000000s}},
    };
    for (const Case& c : cases) {
        imports::RawInfo info = raw_.ReadInfo(std::filesystem::path("/cards/") / c.file);
        EXPECT_EQ(info.Taken, c.taken) << c.file;
        EXPECT_EQ(info.Make, std::string(63, 'M'));
        EXPECT_EQ(info.Model, "");
        EXPECT_EQ(info.RawWidth, 64);
        EXPECT_EQ(info.Width, 60);
        EXPECT_EQ(info.CameraWb, (std::array<float, 4>{2, 0, 0, 0}));
    }
}

TEST(LibRawInfoRecordTest, TimeStampsAreTheZonesReadingOfTheCameraClock) {
    // The latest wall clock a nanosecond capture time holds: 2262-04-11T23:47:16.
    const int64_t latest = 9223372036;
    // The expected time is the timestamp plus the zone's offset. In Istanbul, 1 becomes 1 + 7200 =
    // 7201. Near the limit the offset is three hours, so latest - 10800 lands exactly on the last
    // valid second and one more gives no time. The largest int64 must be refused as well, although
    // adding an offset to it would overflow.
    struct Case {
        const char* zone;
        int64_t timestamp;
        std::optional<sys_seconds> taken;
    } cases[] = {
        {"UTC", 1, sys_seconds{1s}},
        {"Europe/Istanbul", 1, sys_seconds{1s + 2h}},  // the zone's offset in 1970
        {"UTC", latest, sys_seconds{seconds{latest}}},
        {"Europe/Istanbul", latest - 3 * 3600, sys_seconds{seconds{latest}}},
        {"UTC", latest + 1, std::nullopt},
        {"Europe/Istanbul", latest - 3 * 3600 + 1, std::nullopt},
        {"Europe/Istanbul", std::numeric_limits<int64_t>::max(), std::nullopt},
        {"UTC", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // Made anew in each pass, so the zone is in force before ToInfo reads the clock.
        ScopedTimeZone tz(c.zone);
        vmr_info record{};
        record.timestamp = c.timestamp;
        EXPECT_EQ(LibRaw::ToInfo(record, imports::RawClock::LocalZone).Taken, c.taken) << c.zone << " " << c.timestamp;
    }
}

TEST(LibRawInfoRecordTest, CameraSecondsAreTheWallClockInEveryZone) {
    // Zones on, ahead of and behind UTC must all return the timestamp unchanged, so no offset may
    // be applied in this mode.
    for (const char* zone : {"UTC", "Europe/Istanbul", "America/New_York"}) {
        ScopedTimeZone tz(zone);
        vmr_info record{};
        record.timestamp = 1248197966;
        EXPECT_EQ(LibRaw::ToInfo(record, imports::RawClock::CameraSeconds).Taken, sys_seconds{1248197966s}) << zone;
    }
}

TEST_F(FakeBridgeTest, BinningOnlyWhenHalfSizeWasAskedAndNotDelivered) {
    // The bridge delivers full.raw at 60 x 40 even when half size is asked for, so the program has
    // to bin it to 30 x 20. For half.raw it delivers 32 x 20 itself, and binning again would
    // wrongly give 16 x 10.
    struct Case {
        const char* file;
        bool halfSize;
        int width, height;
    } cases[] = {
        {"full.raw", true, 30, 20},
        {"full.raw", false, 60, 40},
        {"half.raw", true, 32, 20},
    };
    for (const Case& c : cases) {
        imports::RawDecodeOptions options;
        options.HalfSize = c.halfSize;
        imports::RawPixels image = raw_.Decode(std::filesystem::path("/cards") / c.file, options).Image;
        EXPECT_EQ(image.Width, c.width) << c.file << " " << c.halfSize;
        EXPECT_EQ(image.Height, c.height) << c.file << " " << c.halfSize;
    }
}

TEST_F(FakeBridgeTest, DecodeFailuresNameTheFile) {
    // The first two messages end in the bare file name, without /cards. The third reports the
    // channel count and bit depth that the bridge delivered in place of a name.
    struct Case {
        const char* file;
        std::string message;
    } cases[] = {
        {"missing.raw", "RAW açılamadı (Input/output error): missing.raw"},
        {"fail.raw", "RAW çözülemedi (LibRaw error -100008): fail.raw"},
        {"grey8.raw", "beklenmeyen RAW çıktısı: 1 kanal, 8 bit"},
    };
    for (const Case& c : cases) {
        try {
            raw_.Decode(std::filesystem::path("/cards") / c.file);
            ADD_FAILURE() << c.file;
        } catch (const InvalidDataError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST_F(FakeBridgeTest, LargestJpegChoosesByLengthThenPixelsThenIndex) {
    // The listed count and the choice are separate: nojpeg.raw lists two previews but none is
    // chosen. With no choice the default preview may still supply bytes, so Chosen can be empty
    // while Bytes is not.
    struct Case {
        const char* file;
        size_t listed;
        std::optional<int> chosen;
        std::optional<uint8_t> bytesOf;  // the entry the bridge was asked for (0xEE: default)
    } cases[] = {
        {"previews10.raw", 8, 2, 2},
        {"pixels.raw", 2, 1, 1},
        {"nojpeg.raw", 2, std::nullopt, std::nullopt},
        {"nojpeg-default.raw", 2, std::nullopt, 0xEE},
        {"plain.raw", 0, std::nullopt, 0xEE},
    };
    for (const Case& c : cases) {
        imports::LargestJpegResult result = raw_.LargestJpeg(std::filesystem::path("/cards") / c.file);
        EXPECT_EQ(result.Previews.size(), c.listed) << c.file;
        EXPECT_EQ(result.Chosen ? std::optional<int>(result.Chosen->Index) : std::nullopt, c.chosen) << c.file;
        // Must stop the test on a mismatch, because the optional is dereferenced just below.
        ASSERT_EQ(result.Bytes.has_value(), c.bytesOf.has_value()) << c.file;
        if (c.bytesOf) {
            // The byte at index 2 identifies the entry that was fetched, so this proves that the
            // bytes belong to the chosen preview: 2 for previews10.raw and 1 for pixels.raw.
            EXPECT_EQ((*result.Bytes)[2], *c.bytesOf) << c.file;
        }
    }
}

}  // namespace
}  // namespace velmaro::testing
