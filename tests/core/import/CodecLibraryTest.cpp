#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/Errors.h"
#include "core/import/CodecLibrary.h"

namespace velmaro::import {
namespace {

// A codec library missing from the system, or one without a function the codec
// needs, is the same refusal: the format is not supported on this machine.
TEST(CodecLibraryTest, AMissingLibraryOrExportIsNotSupportedWithTheLibrarysName) {
    const std::string missing = "TIFF desteği yok: libvelmaro-no-such-codec.so.6 yerel kütüphanesi bulunamadı";
    try {
        CodecLibrary("TIFF", "libvelmaro-no-such-codec.so.6");
        ADD_FAILURE() << "loaded a library that does not exist";
    } catch (const NotSupportedError& e) {
        EXPECT_EQ(e.what(), missing);
    }

    const CodecLibrary c("WebP", "libc.so.6");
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
}  // namespace velmaro::import
