// Keeps the layering: every layer below the run.
#include "base/failure.h"
#include "bbs/record.h"
#include "console/console.h"
#include "keys/words.h"
#include "platform/files.h"
#include "run/run.h"
