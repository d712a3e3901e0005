/*
 * Checks that a master image takes over the alpha buffer it is given and refuses one whose length
 * does not match the colour size.
 */
#include <gtest/gtest.h>

#include "base/Errors.h"
#include "core/imaging/MasterImage.h"

namespace velmaro::imaging {
namespace {

TEST(MasterImageTest, KeepsColourAndAlphaOfTheSameSize) {
    Plane alpha(6, 0.5f);
    // Noted before the move, since an equal address afterwards shows that the buffer was not
    // copied.
    const float* data = alpha.data();
    const MasterImage master(Rgb(3, 2), std::move(alpha));
    EXPECT_EQ(master.Alpha.data(), data);
    EXPECT_EQ(master.Rgb.Width, 3);
    for (size_t length : {5u, 7u, 0u}) {
        // Caught by hand so that the message can be checked too. The lengths are one short, one
        // over and empty, against the six needed.
        try {
            MasterImage(Rgb(3, 2), Plane(length));
            ADD_FAILURE() << length;
        } catch (const ArgumentError& e) {
            EXPECT_STREQ(e.what(), "alpha size");
        }
    }
}

}  // namespace
}  // namespace velmaro::imaging
