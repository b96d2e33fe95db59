/*
 * Each effect-bit call here notes its own name through StandIn_Note and does nothing else.
 */
#include "objects/bit.h"

#include "base/standin.h"

// No effects exist yet.
void Bit_UpdateAll() { StandIn_Note("Bit_UpdateAll"); }
void Bit_DeleteDead() { StandIn_Note("Bit_DeleteDead"); }
void Bit_KillAll() { StandIn_Note("Bit_KillAll"); }
void Bit_DisplayAll() { StandIn_Note("Bit_DisplayAll"); }
