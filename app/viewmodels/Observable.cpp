#include "app/viewmodels/Observable.h"

// Holds the meta-object that moc generates for the header.
