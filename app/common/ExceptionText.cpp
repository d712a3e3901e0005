/*
 * Builds log text for the exception being handled from three runtime sources in turn: the type
 * name, the what() message and up to 64 stack frames, the first two of which need a call from
 * inside a catch block.
 */
#include "app/common/ExceptionText.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <memory>
#include <typeinfo>

namespace velmaro::app {
namespace {

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    return status == 0 && readable ? readable.get() : name;
}

}  // namespace

std::string CurrentExceptionText() {
    std::string text;
    if (const std::type_info* type = abi::__cxa_current_exception_type()) text = Demangled(type->name());
    try {
        // Rethrowing into a local handler reaches what() without knowing the type; an exception
        // not derived from std::exception adds no message.
        if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::exception& error) {
        text += ": " + std::string(error.what());
    } catch (...) {
    }
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // The pointers and their strings share one malloc'd block, so a single free releases them all.
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    for (int i = 0; symbols && i < count; ++i)
        text += std::string("\n   at ") + symbols.get()[i];
    return text;
}

}  // namespace velmaro::app
