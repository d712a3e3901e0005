#pragma once

#include <memory>

#include "app/services/AppArgs.h"
#include "app/services/AppSettings.h"
#include "app/services/PackageCatalog.h"
#include "core/specs/SpecDb.h"

namespace velmaro::app {

// The composition root of the main program: one instance per process, built by
// the start-up before any window exists, owning the long-lived services.
class AppServices {
public:
    // Loads, in this order, the compiled-in photo specifications, the settings
    // (with --archive as the archive root of this run only) and the packages.
    explicit AppServices(AppArgs args);

    std::shared_ptr<const SpecDb> Specs;
    AppArgs Args;
    AppSettings Settings;
    PackageCatalog Packages;

    // The one instance, set once by the start-up.
    static AppServices& Current();
    static void SetCurrent(std::unique_ptr<AppServices> services);
};

}  // namespace velmaro::app
