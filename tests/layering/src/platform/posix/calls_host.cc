// Keeps the layering: the host's headers in the platform layer.
#include <fcntl.h>
#include <unistd.h>

#include "base/cell_grid.h"
#include "base/failure.h"
#include "platform/files.h"
