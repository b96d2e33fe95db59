/*
 * Answers every lookup made through a writable char pointer with null.
 */
#include "world/spool.h"

void* Spool_FindSequencerAnim(char*) { return nullptr; }
