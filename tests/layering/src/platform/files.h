// Keeps the layering: the platform builds on base, and so does the cell
// screen it shows.
#include "base/failure.h"
#include "base/screen.h"
