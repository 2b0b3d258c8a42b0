// Keeps the layering by itself (the platform may include OS headers), but
// whoever outside the platform includes it reaches one.
#include <termios.h>

#include "platform/files.h"
