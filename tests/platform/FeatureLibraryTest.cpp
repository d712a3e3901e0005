#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/Errors.h"
#include "platform/FeatureLibrary.h"

namespace velmaro::platform {
namespace {

// A library missing from the system, or one without a function the feature
// needs, is the same refusal: the feature is not supported on this machine.
TEST(FeatureLibraryTest, AMissingLibraryOrExportIsNotSupportedWithTheLibrarysName) {
    const std::string missing = "TIFF desteği yok: libvelmaro-no-such-codec.so.6 yerel kütüphanesi bulunamadı";
    try {
        FeatureLibrary("TIFF", "libvelmaro-no-such-codec.so.6");
        ADD_FAILURE() << "loaded a library that does not exist";
    } catch (const NotSupportedError& e) {
        EXPECT_EQ(e.what(), missing);
    }

    const FeatureLibrary c("WebP", "libc.so.6");
    decltype(&std::strlen) length = nullptr;
    c.Bind("strlen", length);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    try {
        c.Bind("WebPNoSuchFunction", length);
        ADD_FAILURE() << "bound an export that does not exist";
    } catch (const NotSupportedError& e) {
        EXPECT_EQ(std::string(e.what()), "WebP desteği yok: libc.so.6 yerel kütüphanesi bulunamadı");
    }
}

}  // namespace
}  // namespace velmaro::platform
