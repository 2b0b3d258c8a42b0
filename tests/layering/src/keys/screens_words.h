// Breaks the layering through a header of its own layer: the key logic
// reaches the host's files by way of the reject list's reader.
#include "keys/reads_rejects.h"
