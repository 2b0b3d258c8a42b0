// Breaks the layering: the console draws for the run.
#include "run/run.h"
