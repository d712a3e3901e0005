#pragma once

#include <memory>
#include <string>

#include "platform/NativeLibrary.h"

namespace velmaro::platform {

// A system library that one feature needs (a codec, the hash functions), loaded
// the first time the feature is used, so that a process that never uses it
// never maps it and the libraries it depends on. Its functions are called
// through pointers typed from its own header.
class FeatureLibrary {
public:
    // Loads fileName (the library's soname) through the system's search. A
    // library that cannot be loaded raises NotSupportedError
    // "<feature> desteği yok: <fileName> yerel kütüphanesi bulunamadı".
    FeatureLibrary(std::string feature, std::string fileName);

    // Points function at the export of that name; an export the library lacks
    // raises the same NotSupportedError.
    template <typename Fn>
    void Bind(const char* name, Fn& function) const {
        function = reinterpret_cast<Fn>(Symbol(name));
    }

private:
    void* Symbol(const char* name) const;
    [[noreturn]] void Missing() const;

    std::string feature_;
    std::string fileName_;
    std::unique_ptr<NativeLibrary> library_;
};

}  // namespace velmaro::platform
