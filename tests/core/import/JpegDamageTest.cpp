#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestImages.h"
#include "base/Errors.h"
#include "core/import/EmbeddedJpeg.h"
#include "core/import/Importer.h"
#include "support/TempDir.h"

// Cut and byte-flipped copies of JPEGs: a photo that could not be fully decoded
// must never import as a good one, while warnings that change no pixel pass.
namespace velmaro::imports {
namespace {

using testing::Bytes;

const std::filesystem::path DebianPhoto = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// Smooth shading with fine texture, so that the compressed data is long and every
// part of it carries pixels.
imaging::Bitmap Textured(int32_t w, int32_t h) {
    imaging::Bitmap bitmap{w, h, Bytes(static_cast<size_t>(w) * h * 4)};
    uint32_t noise = 12345;
    for (size_t i = 0; i < bitmap.Pixels.size(); i += 4) {
        const auto x = static_cast<int32_t>(i / 4 % static_cast<size_t>(w)), y = static_cast<int32_t>(i / 4 / w);
        noise = noise * 1103515245u + 12345u;
        const auto grain = static_cast<int32_t>((noise >> 16) % 40);
        bitmap.Pixels[i] = static_cast<uint8_t>((x * 255 / w + grain) % 256);
        bitmap.Pixels[i + 1] = static_cast<uint8_t>((y * 255 / h + grain) % 256);
        bitmap.Pixels[i + 2] = static_cast<uint8_t>((x + y + grain) % 256);
        bitmap.Pixels[i + 3] = 255;
    }
    return bitmap;
}

// Where the compressed pixels start: after the start-of-scan segment.
size_t ScanDataStart(const Bytes& jpeg) {
    for (size_t i = 2; i + 3 < jpeg.size();) {
        const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == 0xDA) {
            return i + 2 + length;
        }
        i += 2 + length;
    }
    return jpeg.size();
}

Bytes Cut(const Bytes& jpeg, size_t keep) {
    return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(keep));
}

// Twenty bytes of the compressed pixels inverted, spread over the scan.
Bytes Flipped(const Bytes& jpeg) {
    Bytes damaged = jpeg;
    const size_t start = ScanDataStart(jpeg), end = jpeg.size() - 2;
    for (size_t k = 0; k < 20; ++k) {
        uint8_t& byte = damaged[start + (end - start) * (2 * k + 1) / 40];
        byte = byte == 0xFF || byte == 0x00 ? byte : static_cast<uint8_t>(~byte);
    }
    return damaged;
}

// Junk between two header segments (after the JFIF one): libjpeg warns and skips
// it, no pixel changes.
Bytes JunkBeforeAHeaderMarker(const Bytes& jpeg) {
    Bytes damaged = jpeg;
    const size_t afterJfif = 4 + (static_cast<size_t>(jpeg[4]) << 8 | jpeg[5]);
    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(afterJfif), {0x12, 0x34, 0x56});
    return damaged;
}

// An unknown JFIF revision only draws a warning.
Bytes FutureJfifRevision(const Bytes& jpeg) {
    Bytes changed = jpeg;
    EXPECT_EQ(changed[3], 0xE0);
    changed[11] = 9;  // major version after "JFIF\0"
    return changed;
}

void ExpectRefused(const std::filesystem::path& path) {
    try {
        Importer::Load(path);
        ADD_FAILURE() << path.filename() << " imported";
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(std::string(e.what()), "çözülemedi: " + path.filename().string());
    }
}

TEST(JpegDamageTest, CutOrCorruptCopiesFailAndHarmlessWarningsPass) {
    testing::TempDir dir;
    const Bytes jpeg = testing::EncodeJpeg(Textured(320, 240), {}, 90);
    const struct {
        const char* name;
        Bytes bytes;
    } refused[] = {
        {"half.jpg", Cut(jpeg, jpeg.size() / 2)},
        {"last-rows.jpg", Cut(jpeg, jpeg.size() - 300)},
        {"no-end-marker.jpg", Cut(jpeg, jpeg.size() - 2)},
        {"flipped.jpg", Flipped(jpeg)},
    };
    for (const auto& c : refused) {
        testing::WriteFile(dir / c.name, c.bytes);
        ExpectRefused(dir / c.name);
    }

    testing::WriteFile(dir / "intact.jpg", jpeg);
    const ImportResult intact = Importer::Load(dir / "intact.jpg");
    for (const auto& [name, bytes] :
         {std::pair{"junk.jpg", JunkBeforeAHeaderMarker(jpeg)}, std::pair{"jfif9.jpg", FutureJfifRevision(jpeg)},
          std::pair{"trailing.jpg", [&] {
                        Bytes b = jpeg;
                        b.insert(b.end(), 100, 0x00);
                        return b;
                    }()}}) {
        testing::WriteFile(dir / name, bytes);
        const ImportResult loaded = Importer::Load(dir / name);
        EXPECT_EQ(*loaded.Image.Rgba8(), *intact.Image.Rgba8()) << name;
    }
}

TEST(JpegDamageTest, PreviewsMayBeCutShortButNeverCorrupt) {
    const Bytes jpeg = testing::EncodeJpeg(Textured(320, 240), {}, 90);
    const auto cut = EmbeddedJpeg::Decode(Cut(jpeg, jpeg.size() - 300), 0, 0.5, 1600);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->Image.Width(), 160);  // decoded at half size, as a preview large enough to score
    EXPECT_FALSE(EmbeddedJpeg::Decode(Flipped(jpeg), 0, 0.5, 1600).has_value());
    EXPECT_TRUE(EmbeddedJpeg::Decode(jpeg, 0, 0.5, 1600).has_value());
}

TEST(JpegDamageTest, CutAndFlippedCopiesOfARealPhotoFail) {
    if (!std::filesystem::exists(DebianPhoto)) {
        GTEST_SKIP() << "python3-matplotlib's sample photo is not installed";
    }
    testing::TempDir dir;
    const Bytes photo = testing::ReadFile(DebianPhoto);
    testing::WriteFile(dir / "grace.jpg", photo);
    EXPECT_NO_THROW(Importer::Load(dir / "grace.jpg"));
    testing::WriteFile(dir / "grace-half.jpg", Cut(photo, photo.size() / 2));
    ExpectRefused(dir / "grace-half.jpg");
    testing::WriteFile(dir / "grace-flipped.jpg", Flipped(photo));
    ExpectRefused(dir / "grace-flipped.jpg");
}

}  // namespace
}  // namespace velmaro::imports
