#pragma once

#include <memory>
#include <string>

#include "platform/NativeLibrary.h"

namespace velmaro::import {

// A system codec library loaded the first time a file needs it, so that a
// process that never meets such a file (most imports are JPEG) never maps it
// and the libraries it depends on. Its functions are called through pointers
// typed from its own header.
class CodecLibrary {
public:
    // Loads fileName (the library's soname) through the system's search. A
    // library that cannot be loaded raises NotSupportedError
    // "<format> desteği yok: <fileName> yerel kütüphanesi bulunamadı".
    CodecLibrary(std::string format, std::string fileName);

    // Points function at the export of that name; an export the library lacks
    // raises the same NotSupportedError.
    template <typename Fn>
    void Bind(const char* name, Fn& function) const {
        function = reinterpret_cast<Fn>(Symbol(name));
    }

private:
    void* Symbol(const char* name) const;
    [[noreturn]] void Missing() const;

    std::string format_;
    std::string fileName_;
    std::unique_ptr<platform::NativeLibrary> library_;
};

}  // namespace velmaro::import
