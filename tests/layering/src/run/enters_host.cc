// Breaks the layering: a platform header that brings an OS header with it.
#include "platform/host.h"
