/*
 * Fills the settings window's source record from the service container; Settings and Packages go
 * in as pointers, so the container must outlive the record.
 */
#include "app/workflow/SettingsAccess.h"

#include <QCoreApplication>

#include "app/services/UpdateService.h"

namespace velmaro::app::workflow {

vm::SettingsSources SettingsSourcesOf(AppServices& services) {
    vm::SettingsSources sources;
    sources.Settings = &services.Settings;
    sources.Packages = &services.Packages;
    sources.Specs = services.Specs;
    sources.MoverProgram = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                           std::string(AppServices::MoverProgram);
    // Asked at each call rather than copied once, so the window gets the mover's status of that
    // moment.
    sources.LiveMover = [&services] { return services.MoverStatus(); };
    sources.Lan = services.Lan();
    sources.LanText = services.LanText();
    sources.Updates = &UpdateService::Current();
    return sources;
}

}  // namespace velmaro::app::workflow
