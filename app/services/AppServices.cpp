#include "app/services/AppServices.h"

#include "base/Errors.h"

namespace velmaro::app {
namespace {

std::unique_ptr<AppServices>& Instance() {
    static std::unique_ptr<AppServices> instance;
    return instance;
}

AppSettings SettingsFor(const AppArgs& args) {
    AppSettings settings = AppSettings::Load();
    if (args.Archive) settings.ArchiveRoot = *args.Archive;
    return settings;
}

}  // namespace

AppServices::AppServices(AppArgs args)
    : Specs(std::make_shared<const SpecDb>(SpecDb::LoadEmbedded())),
      Args(std::move(args)),
      Settings(SettingsFor(Args)),
      Packages(PackageCatalog::Load(Specs)) {}

AppServices& AppServices::Current() {
    if (!Instance()) throw InvalidOperationError("hizmetler henüz kurulmadı");
    return *Instance();
}

void AppServices::SetCurrent(std::unique_ptr<AppServices> services) {
    if (Instance()) throw InvalidOperationError("hizmetler zaten kuruldu");
    Instance() = std::move(services);
}

}  // namespace velmaro::app
