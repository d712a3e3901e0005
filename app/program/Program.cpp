// The entry point of the main program: culture, command line, log, last-resort
// error hooks, the service container, then the road the command line asks for.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <memory>

#include <QString>
#include <QThreadPool>
#include <QtGlobal>

#include "app/common/ExceptionText.h"
#include "app/common/Log.h"
#include "app/services/AppArgs.h"
#include "app/services/AppServices.h"
#include "app/services/PackageReport.h"
#include "app/styles/App.h"
#include "app/viewmodels/AutoRun.h"
#include "app/viewmodels/MainViewModel.h"
#include "app/viewmodels/UiDispatch.h"
#include "app/views/MainWindow.h"
#include "app/workflow/ArchiveAccess.h"
#include "app/workflow/CardLink.h"
#include "app/workflow/SettingsAccess.h"
#include "app/workflow/StatusLinks.h"
#include "app/workflow/WorkflowServices.h"
#include "core/pipeline/Processor.h"
#include "platform/Environment.h"

namespace velmaro::app {
namespace {

constexpr int UsageExitCode = 2;
constexpr int StartFailedExitCode = 1;

constexpr const char* Usage =
    "Kullanım: Velmaro [--check-packages] [--headless] [--auto] [--exit] [--folder <klasör>] [--watch <klasör>]\n"
    "                  [--archive <klasör>] [--log <dosya>] [--shots <klasör>] [--theme light|dark]\n"
    "                  [--output print|pdf|jpeg|tiff] [--package <id>] [--extra-shots] [--size <G>x<Y>]\n"
    "                  [--think <ms>] [--maximized] [--edit-demo] [--no-lan] [--no-update] [-h|--help]\n";

constexpr const char* Options = "\nBelge fotoğrafı stüdyosunun üretim programı. Seçenekler:\n"
                                "  --folder <klasör>       pencere açılınca bu klasörü kart gibi aç\n"
                                "  --watch <klasör>        sıcak klasör (ayarlardakinin yerine)\n"
                                "  --archive <klasör>      yalnız bu çalıştırma için arşiv kökü\n"
                                "  --log <dosya>           günlük dosyası (verilmezse günlük tutulmaz)\n"
                                "  --shots <klasör>        senaryolu çalıştırmanın ekran görüntüleri\n"
                                "  --theme light|dark      tema (ayardakinin yerine; başka değerde sistemin teması)\n"
                                "  --output print|pdf|jpeg|tiff  senaryolu çalıştırmanın çıktısı (varsayılan pdf)\n"
                                "  --package <kimlik>      senaryolu çalıştırmanın paketi\n"
                                "  --extra-shots           senaryodan sonra ek pencere görüntüleri\n"
                                "  --size <G>x<Y>          pencere boyutu (varsayılan 1366x768)\n"
                                "  --think <ms>            senaryo başlamadan önce bekleme\n"
                                "  --auto                  bütün iş akışını senaryoyla yürüt\n"
                                "  --exit                  senaryo bitince pencereyi kapat\n"
                                "  --check-packages        paketlerin yerleşim raporunu yaz ve çık\n"
                                "  --maximized             pencereyi ekranı kaplayarak aç\n"
                                "  --headless              pencereyi ekransız çalıştır\n"
                                "  --edit-demo             senaryoya elle düzenleme bölümünü kat\n"
                                "  --no-lan                iş numarasını ağdan alma\n"
                                "  --no-update             güncellemeyi arka planda denetleme\n"
                                "  -h, --help              bu yardımı yaz ve çık\n"
                                "\nOrtam: VELMARO_HOME veri klasörü, VELMARO_MODELS model klasörü.\n";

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

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

vm::WorkflowOptions WorkflowOptionsOf(const AppArgs& args) {
    vm::WorkflowOptions options;
    options.Auto = args.Auto;
    options.Think = args.Think;
    options.Shots = args.Shots.has_value();
    options.Package = args.Package;
    options.EditDemo = args.EditDemo;
    options.Output = args.Output;
    return options;
}

ui::MainWindowOptions WindowOptionsOf(const AppArgs& args) {
    ui::MainWindowOptions options;
    options.Width = args.Width;
    options.Height = args.Height;
    options.Maximized = args.Maximized;
    options.Headless = args.Headless;
    options.Exit = args.Exit;
    options.Shots = args.Shots;
    options.ExtraShots = args.ExtraShots.has_value();
    return options;
}

// The off-screen platform has no window manager to pass size hints to and says
// so for every window shown; that line tells an operator nothing.
QtMessageHandler passOn = nullptr;
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    if (passOn) {
        passOn(type, context, message);
    } else {
        std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << '\n';
    }
}

// The main window, on the desktop or (with --headless) on the off-screen
// platform, until it closes. A scripted run decides the exit code: 0 when it
// made its output.
int RunWindow(int argc, char** argv, AppServices& services) {
    const AppArgs& args = services.Args;
    if (args.Headless) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        passOn = qInstallMessageHandler(QuietOffscreen);
    } else if (!HasDisplay()) {
        std::cerr << "Velmaro: ekran bulunamadı; pencere olmadan çalıştırmak için --headless verin\n";
        return StartFailedExitCode;
    }
    ui::App app(argc, argv);
    app.Initialize(ui::ThemeTextOf(args.Theme, services.Settings.Theme), true);
    workflow::WorkflowServices ports(services);
    auto flow = std::make_unique<vm::MainViewModel>(ports, WorkflowOptionsOf(args));
    vm::AutoRun* script = args.Auto ? new vm::AutoRun(*flow) : nullptr;  // owned by the view-model
    auto links =
        std::make_unique<workflow::StatusLinks>(services, *flow, !args.Headless && !args.Auto && !args.NoUpdate);
    // The printer of a print that went through is the one offered next time.
    QObject::connect(flow.get(), &vm::MainViewModel::PrinterRemembered, flow.get(),
                     [&services](const QString& printer) {
                         services.Settings.Printer = printer.toStdString();
                         services.Settings.SaveAutomatic();
                     });
    // Cards and --folder wait for the start-up work (the archive with its card
    // boundary); the window only starts that work when it opens.
    auto window = std::make_unique<ui::MainWindow>(flow.get(), WindowOptionsOf(args));
    window->SetArchivePort(std::make_shared<workflow::ArchiveAccess>(services));
    window->SetSettingsSources(workflow::SettingsSourcesOf(services));
    std::unique_ptr<workflow::CardLink> cards;
    QObject::connect(flow.get(), &vm::MainViewModel::Started, flow.get(), [&] {
        vm::Ui::Guard([&] {
            if (cards) return;
            cards = std::make_unique<workflow::CardLink>(*flow, args.Watch ? args.Watch : services.Settings.HotFolder);
            if (args.Folder) flow->OpenFolder(QString::fromStdString(*args.Folder));
        });
    });
    window->show();
    const int loop = app.exec();
    const int exitCode = script ? (script->Ended() ? script->ExitCode() : StartFailedExitCode) : loop;

    // Down in order: no new card events or status posts, the window, the
    // workflow (which stops its job and import workers), then every worker of
    // the pool has ended before the services it uses go.
    cards.reset();
    links.reset();
    window.reset();
    flow.reset();
    QThreadPool::globalInstance()->waitForDone();
    return exitCode;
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
    if (args.Help) {
        std::cout << Usage << Options;
        return 0;
    }
    try {
        Log::Open(args.Log ? std::optional<std::filesystem::path>(*args.Log) : std::nullopt);
    } catch (const Error& error) {
        std::cerr << "Velmaro: " << error.what() << "\n";
        return StartFailedExitCode;
    }
    Log::Write(std::string("Velmaro ") + VELMARO_VERSION + " başlıyor; aot=True; " + platform::OperatingSystemText());
    for (const std::string& ignored : args.Ignored)
        Log::Write(ignored);
    InstallLastResortHook();

    AppServices::SetCurrent(std::make_unique<AppServices>(args));
    const AppServices& services = AppServices::Current();
    WarnOperator(services.Settings.LoadProblem);
    WarnOperator(services.Packages.LoadProblem());

    if (args.CheckPackages) return CheckPackages(services);
    const int exitCode = RunWindow(argc, argv, AppServices::Current());
    AppServices::Shutdown();
    return exitCode;
}

}  // namespace
}  // namespace velmaro::app

int main(int argc, char** argv) {
    velmaro::pipeline::Processor::ShareOneHeapAcrossThreads();
    return velmaro::app::Main(argc, argv);
}
