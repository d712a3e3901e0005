#pragma once

// The exception text of last-resort handlers lives among the desktop layer's common helpers (app/common), below the
// styles and controls; this header keeps the service layer's include working.
#include "app/common/ExceptionText.h"
