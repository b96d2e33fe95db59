#include "world/skater/trickdb.h"

#include "runtime/standin.h"

// No run-time key tables yet: the skaters keep the file's own tables.
void Trick_BuildTables() { StandIn_Note("Trick_BuildTables"); }
