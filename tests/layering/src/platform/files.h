// Keeps the layering: the platform builds on base, and so does the cell
// grid it shows.
#include "base/cell_grid.h"
#include "base/failure.h"
