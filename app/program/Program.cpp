// The entry point of the main program: culture, command line, log, last-resort
// error hooks, the service container, then the road the command line asks for.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <memory>

#include "app/services/AppArgs.h"
#include "app/services/AppServices.h"
#include "app/services/ExceptionText.h"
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
