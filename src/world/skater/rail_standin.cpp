/*
 * Each rail call defined here passes its own name to StandIn_Note and ignores its arguments;
 * Rail_SetSwitch does nothing at all.
 */
#include "world/skater/rail.h"

#include "runtime/standin.h"

// No rails exist yet.
void Rail_Build() { StandIn_Note("Rail_Build"); }

void Rail_Cleanup() { StandIn_Note("Rail_Cleanup"); }

void Rail_DeleteAll() { StandIn_Note("Rail_DeleteAll"); }

void Rail_Activate(uint16_t) { StandIn_Note("Rail_Activate"); }

void Rail_Deactivate(uint16_t) { StandIn_Note("Rail_Deactivate"); }

void Rail_SetSwitch(int) {}
