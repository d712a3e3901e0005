/*
 * Builds small TIFF and DNG images in memory and checks which render tags are read from them.
 * Nearly every case goes through ReadTagsOf, which compares the file reader with the in-memory
 * one. The cases separate three outcomes: a tag that is read, an entry that is skipped while
 * others survive, and a file that yields no result at all. They also fix which directory wins when
 * IFD0 and a sub-IFD hold the same tag.
 */
#include "core/import/DngTags.h"

#include "fixtures/DngWriter.h"
#include "fixtures/TiffWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace velmaro::testing {
namespace {

using imports::DngRenderTags;
using imports::DngTags;

// Pairs of x and y: (0, 0), (0.5, 0.6), (1, 1). It has to match the curve that MakeDng writes by
// default.
const std::vector<float> ProfileCurve = {0, 0, 0.5f, 0.6f, 1, 1};

// The test framework builds a new fixture for each test, so the default name t.dng can be reused
// without meeting another test's file.
class DngTagsTest : public ::testing::Test {
protected:
    // Reads the tags from a file and from the same bytes in memory; both must agree.
    std::optional<DngRenderTags> ReadTagsOf(const std::vector<uint8_t>& bytes, const std::string& name = "t.dng") {
        WriteBytes(dir_ / name, bytes);
        std::optional<DngRenderTags> fromFile = DngTags::Read(dir_ / name);
        // The path is passed along with the bytes because its extension decides whether they are
        // read at all.
        EXPECT_EQ(DngTags::Read(bytes, dir_ / name), fromFile) << name;
        return fromFile;
    }
    // A file whose IFD0 holds just the given entries (and, if any, sub-IFDs with theirs).
    static std::vector<uint8_t> Tiff(const std::function<std::vector<TiffEntry>(TiffWriter&)>& ifd0,
                                     const std::function<std::vector<TiffEntry>(TiffWriter&)>& sub = nullptr,
                                     bool bigEndian = false) {
        TiffWriter tiff(bigEndian);
        std::vector<TiffEntry> entries = ifd0(tiff);
        if (sub) {
            // The sub-IFD has to be written before IFD0, since tag 330 stores the offset that
            // AppendIfd returns for it.
            entries.push_back(tiff.Long(330, {tiff.AppendIfd(sub(tiff))}));
        }
        // IFD0 goes in last, and only then is its offset known for the header.
        tiff.SetFirstIfd(tiff.AppendIfd(entries));
        return tiff.Bytes();
    }
    TempDir dir_;
};

TEST_F(DngTagsTest, ReadsTheFourTagsFromIfd0AndSubIfdInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        DngOptions options;
        options.BigEndian = bigEndian;
        std::optional<DngRenderTags> tags = ReadTagsOf(MakeDng(options));
        ASSERT_TRUE(tags.has_value()) << bigEndian;
        EXPECT_EQ(tags->BaselineExposure, 0.5);
        EXPECT_EQ(tags->BaselineExposureOffset, -0.25);
        EXPECT_EQ(tags->TotalExposure(), 0.25);
        EXPECT_EQ(tags->ToneCurve, ProfileCurve);
        EXPECT_EQ(tags->GainMap, imports::GainTableMap::Parse(GainMapBytes({})));
        // Two empty optionals would also compare equal above, so this makes sure that a map was
        // really parsed.
        EXPECT_TRUE(tags->GainMap.has_value());
    }
}

TEST_F(DngTagsTest, OnlyDngNamesAreRead) {
    std::vector<uint8_t> bytes = MakeDng(DngOptions{});
    struct Case {
        const char* name;
        bool read;
    } cases[] = {{"a.dng", true}, {"B.DNG", true}, {"c.Dng", true}, {"d.tif", false}, {"e.dng.bak", false}};
    // The extension is matched without regard to case, and only the last one counts: e.dng.bak is
    // refused although its bytes are a sound DNG.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadTagsOf(bytes, c.name).has_value(), c.read) << c.name;
    }
    EXPECT_FALSE(DngTags::Read(dir_ / "missing.dng").has_value());
    // A readable DNG with none of the render tags gives the same empty result as a missing file.
    EXPECT_FALSE(ReadTagsOf(MakeDng(DngOptions{}.WithoutRenderTags())).has_value());
}

TEST_F(DngTagsTest, BaselineExposureRationals) {
    struct Case {
        const char* what;
        std::function<TiffEntry(TiffWriter&)> entry;
        std::optional<double> exposure;  // none: the file reads as having no tags
    } cases[] = {
        {"1/3",
         [](TiffWriter& t) {
             return t.SRational(50730, {{1, 3}});
         },
         1.0 / 3},
        {"-7/2",
         [](TiffWriter& t) {
             return t.SRational(50730, {{-7, 2}});
         },
         -3.5},
        {"zero denominator",
         [](TiffWriter& t) {
             return t.SRational(50730, {{1, 0}});
         },
         std::nullopt},
        {"unsigned rational",
         [](TiffWriter& t) {
             // The type must be the signed rational; an unsigned 1/2 is dropped even though its
             // value would be usable.
             return t.Rational(50730, {{1, 2}});
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The entry stands alone in the file, so rejecting it leaves nothing to report and the
        // whole result is empty.
        std::optional<DngRenderTags> tags =
            ReadTagsOf(Tiff([&](TiffWriter& t) { return std::vector<TiffEntry>{c.entry(t)}; }));
        // This has to be an ASSERT, as the optional is dereferenced below.
        ASSERT_EQ(tags.has_value(), c.exposure.has_value()) << c.what;
        if (c.exposure) {
            EXPECT_DOUBLE_EQ(tags->BaselineExposure, *c.exposure) << c.what;
        }
    }
}

TEST_F(DngTagsTest, CurveValidation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A valid curve has at least two points, finite values, x strictly rising and y never falling.
    // Its ends may miss 0 and 1 by 0.001 but not by 0.002.
    struct Case {
        std::vector<float> curve;
        bool valid;
    } cases[] = {
        {{0, 0, 1, 1}, true},
        {{0.001f, 0, 0.5f, 0.5f, 0.999f, 1}, true},
        {{0, 0, 0.5f, 0.5f, 0.5f, 0.6f, 1, 1}, false},  // x not rising
        {{0.002f, 0, 1, 1}, false},
        {{0, 0, 0.998f, 1}, false},
        {{0, 0.5f, 0.5f, 0.4f, 1, 1}, false},  // falling y
        {{0, 0, 0.5f, nan, 1, 1}, false},
        {{0, 0, 0.5f, inf, 1, 1}, false},
        {{nan, 0, 1, 1}, false},
        {{0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DngTags::ValidCurve(c.curve), c.valid) << ::testing::PrintToString(c.curve);
    }
    EXPECT_FALSE(DngTags::ValidCurve(std::nullopt));
}

TEST_F(DngTagsTest, LastCurveWinsEvenWhenInvalid) {
    std::optional<DngRenderTags> tags = ReadTagsOf(Tiff(
        [](TiffWriter& t) {
            return std::vector<TiffEntry>{t.Float(50940, {0, 0, 1, 1})};
        },
        [](TiffWriter& t) {
            // The sub-IFD is taken after IFD0, and its curve starts at 0.002, too far from 0. It
            // still replaces the good one, so validation applies to the last curve found and there
            // is no falling back to an earlier one.
            return std::vector<TiffEntry>{t.Float(50940, {0.002f, 0, 1, 1})};
        }));
    ASSERT_TRUE(tags.has_value());
    EXPECT_FALSE(tags->ToneCurve.has_value());

    std::optional<DngRenderTags> valid = ReadTagsOf(Tiff(
        [](TiffWriter& t) {
            return std::vector<TiffEntry>{t.Float(50940, {0.002f, 0, 1, 1})};
        },
        [](TiffWriter& t) {
            return std::vector<TiffEntry>{t.Float(50940, {0, 0, 1, 1})};
        }));
    // In the opposite order the bad curve in IFD0 does no harm, because it is replaced before it
    // is judged.
    ASSERT_TRUE(valid.has_value());
    EXPECT_EQ(valid->ToneCurve, (std::vector<float>{0, 0, 1, 1}));
}

TEST_F(DngTagsTest, FirstGainMapThatParsesWins) {
    GainMapLayout broken;
    // A map with a single table point does not parse, so the search moves on to the sub-IFD.
    broken.TablePoints = 1;
    GainMapLayout first;
    // The distinct values show which map was kept; the second layout keeps its default table.
    first.Table = {1, 2, 3, 4, 5, 6, 7, 8};
    GainMapLayout second;
    std::optional<DngRenderTags> tags = ReadTagsOf(
        Tiff([&](TiffWriter& t) { return std::vector<TiffEntry>{t.Undefined(52525, GainMapBytes(broken))}; },
             [&](TiffWriter& t) { return std::vector<TiffEntry>{t.Undefined(52525, GainMapBytes(first))}; }));
    ASSERT_TRUE(tags.has_value() && tags->GainMap.has_value());
    EXPECT_EQ(tags->GainMap->Table, first.Table);

    // Here the order works the other way from the curves: once a map has parsed, a later one that
    // is also sound does not replace it.
    std::optional<DngRenderTags> kept = ReadTagsOf(
        Tiff([&](TiffWriter& t) { return std::vector<TiffEntry>{t.Undefined(52525, GainMapBytes(first))}; },
             [&](TiffWriter& t) { return std::vector<TiffEntry>{t.Undefined(52525, GainMapBytes(second))}; }));
    ASSERT_TRUE(kept.has_value() && kept->GainMap.has_value());
    EXPECT_EQ(kept->GainMap->Table, first.Table);
}

TEST_F(DngTagsTest, BrokenStructure) {
    // Tiff appends IFD0 last, so taking bytes off the end damages its entry table and not the
    // values stored before it.
    std::vector<uint8_t> good = Tiff([](TiffWriter& t) {
        return std::vector<TiffEntry>{t.SRational(50730, {{1, 2}}), t.Float(50940, {0, 0, 1, 1})};
    });

    // The entry table cut short: nothing is read.
    std::vector<uint8_t> cut(good.begin(), good.end() - 10);
    EXPECT_FALSE(ReadTagsOf(cut).has_value());

    // The curve's data lies past the end of the file: nothing is read.
    TiffWriter tiff;
    // The short under tag 60000 only reserves a second entry, which is overwritten below.
    uint32_t ifd = tiff.AppendIfd({tiff.SRational(50730, {{1, 2}}), tiff.Short(60000, {0})});
    tiff.SetFirstIfd(ifd);
    std::vector<uint8_t> bytes = tiff.Bytes();
    // Rewrite the second entry as a curve that points far past the end.
    std::vector<uint8_t> entry;
    tiff.Put16(entry, 50940);
    tiff.Put16(entry, 11);
    // Four floats take 16 bytes, more than the four an entry can hold itself, so the next field is
    // read as an offset.
    tiff.Put32(entry, 4);
    tiff.Put32(entry, 100000);
    // The second entry starts after the 2-byte entry count and the first entry of 12 bytes.
    std::copy(entry.begin(), entry.end(), bytes.begin() + ifd + 2 + 12);
    // The sound exposure entry is lost too: data out of bounds discards the whole file, unlike the
    // entries below, which are only skipped.
    EXPECT_FALSE(ReadTagsOf(bytes).has_value());

    // Oversized, wrong-type and unknown-type entries are skipped one by one.
    std::optional<DngRenderTags> skipped = ReadTagsOf(Tiff([](TiffWriter& t) {
        // If the size were computed in 32 bits, this entry would seem to fit in its own four value
        // bytes and pass as a small curve.
        TiffEntry huge{50940, 11, 0x40000001u, {0, 0, 0, 0}};  // count x 4 wraps to 4 in 32 bits
        TiffEntry unknownType{50730, 99, 1, {1, 0, 0, 0}};
        return std::vector<TiffEntry>{huge, unknownType, t.Short(50940, {0, 0, 1, 1}), t.SRational(51109, {{1, 4}})};
    }));
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->BaselineExposureOffset, 0.25);
    // The only exposure entry has an unknown type, so the field stays at its default of 0.
    EXPECT_EQ(skipped->BaselineExposure, 0);
    EXPECT_FALSE(skipped->ToneCurve.has_value());

    // Not a TIFF, or shorter than its header.
    EXPECT_FALSE(ReadTagsOf({'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}).has_value());
    EXPECT_FALSE(ReadTagsOf({'I', 'I', 42}).has_value());
}

}  // namespace
}  // namespace velmaro::testing
