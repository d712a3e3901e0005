#pragma once

// The log lives among the desktop layer's common helpers (app/common), below the
// styles and controls; this header keeps the service layer's include working.
#include "app/common/Log.h"
