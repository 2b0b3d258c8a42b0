// Breaks the layering: the platform uses the console model.
#include "console/console.h"
