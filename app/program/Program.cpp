// The entry point of the main program: culture, command line, log, last-resort
// error hooks, the service container, then the road the command line asks for.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <iostream>
#include <locale>
#include <memory>
#include <typeinfo>

#include "app/services/AppArgs.h"
#include "app/services/AppServices.h"
#include "app/services/Log.h"
#include "app/services/PackageReport.h"
#include "platform/Environment.h"

namespace velmaro::app {
namespace {

constexpr int UsageExitCode = 2;
constexpr int StartFailedExitCode = 1;

constexpr const char* Usage =
    "Kullanım: Velmaro [--check-packages] [--headless] [--auto] [--exit] [--folder <klasör>] [--watch <klasör>]\n"
    "                  [--archive <klasör>] [--log <dosya>] [--shots <klasör>] [--theme light|dark]\n"
    "                  [--output print|pdf|jpeg|tiff] [--package <id>] [--extra-shots] [--size <G>x<Y>]\n"
    "                  [--think <ms>] [--maximized] [--edit-demo] [--no-lan] [--no-update]\n";

// Number and date texts that name no culture are culture-neutral everywhere.
void UseInvariantCulture() {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
}

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    return status == 0 && readable ? readable.get() : name;
}

// Type, message and stack of the exception in flight, as far as they can be known.
std::string CurrentExceptionText() {
    std::string text;
    if (const std::type_info* type = abi::__cxa_current_exception_type()) text = Demangled(type->name());
    try {
        if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::exception& error) {
        text += ": " + std::string(error.what());
    } catch (...) {
    }
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    for (int i = 0; symbols && i < count; ++i)
        text += std::string("\n   at ") + symbols.get()[i];
    return text;
}

// Whatever escapes every handler is logged before the process ends.
void InstallLastResortHook() {
    std::set_terminate([] {
        Log::Write("YAKALANMAMIŞ HATA: " + CurrentExceptionText());
        std::abort();
    });
}

void WarnOperator(const std::optional<std::string>& problem) {
    if (problem) std::cerr << "UYARI: " << *problem << "\n";
}

int CheckPackages(const AppServices& services) {
    for (const std::string& line : PackageReport::Lines(services.Packages))
        std::cout << line << "\n";
    std::cout.flush();
    AppServices::Shutdown();  // the processor and printer tasks end before the process does
    return 0;
}

int Main(int argc, char** argv) {
    UseInvariantCulture();
    AppArgs args;
    try {
        args = AppArgs::Parse(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "Velmaro: " << error.what() << "\n" << Usage;
        return UsageExitCode;
    }
    try {
        Log::Open(args.Log ? std::optional<std::filesystem::path>(*args.Log) : std::nullopt);
    } catch (const Error& error) {
        std::cerr << "Velmaro: " << error.what() << "\n";
        return StartFailedExitCode;
    }
    Log::Write(std::string("Velmaro ") + VELMARO_VERSION + " başlıyor; aot=True; " + platform::OperatingSystemText());
    InstallLastResortHook();

    AppServices::SetCurrent(std::make_unique<AppServices>(args));
    const AppServices& services = AppServices::Current();
    WarnOperator(services.Settings.LoadProblem);
    WarnOperator(services.Packages.LoadProblem());

    if (args.CheckPackages) return CheckPackages(services);
    std::cerr << "Velmaro: bu derlemede pencere arayüzü yok; yalnızca --check-packages çalışır\n";
    AppServices::Shutdown();
    return StartFailedExitCode;
}

}  // namespace
}  // namespace velmaro::app

int main(int argc, char** argv) {
    return velmaro::app::Main(argc, argv);
}
