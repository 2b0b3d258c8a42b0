// Keeps the layering: the key logic builds on base alone.
#include <string>

#include "base/failure.h"
