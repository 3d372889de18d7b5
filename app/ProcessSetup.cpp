/*
 * Fixes glibc's mmap threshold at 1 MiB, which also stops its automatic adjustment.
 */
#include "app/ProcessSetup.h"

#include <malloc.h>

void ReturnLargeBlocksToTheSystem() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }
