#include "app/viewmodels/ZoomState.h"

// Holds the meta-object that moc generates for the header.
