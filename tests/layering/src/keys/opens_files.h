// Breaks the layering: the key logic reaches the host.
#include "platform/files.h"
