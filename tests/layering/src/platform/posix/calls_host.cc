// Keeps the layering: the host's headers in the platform layer.
#include <fcntl.h>
#include <unistd.h>

#include "base/failure.h"
#include "base/screen.h"
#include "platform/files.h"
