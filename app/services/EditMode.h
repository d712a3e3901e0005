#pragma once

// The edit canvas's pointer mode lives among the desktop layer's common helpers (app/common), below the
// styles and controls; this header keeps the service layer's include working.
#include "app/common/EditMode.h"
