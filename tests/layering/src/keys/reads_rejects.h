// Breaks the layering: the key logic reads the BBS files.
#include "bbs/reject_list.h"
