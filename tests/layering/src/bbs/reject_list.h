// Keeps the layering: the BBS files build on the key logic and on the
// platform, neither of which is above the other.
#include "keys/reject_set.h"
#include "platform/files.h"
