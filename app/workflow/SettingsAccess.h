#pragma once

#include "app/services/AppServices.h"
#include "app/viewmodels/SettingsViewModel.h"

namespace velmaro::app::workflow {

// The settings window's sources over the service container: its settings,
// packages and specifications, the job mover beside the program, the LAN
// service and the software updates.
vm::SettingsSources SettingsSourcesOf(AppServices& services);

}  // namespace velmaro::app::workflow
