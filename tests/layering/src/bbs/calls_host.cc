// Breaks the layering: an OS header outside the platform layer.
#include <unistd.h>

#include "platform/files.h"
