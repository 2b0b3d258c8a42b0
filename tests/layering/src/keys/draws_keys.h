// Breaks the layering: the key logic draws on the console.
#include <string>

#include "bbs/record.h"
#include "console/console.h"
