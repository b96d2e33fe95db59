/*
 * Each versus-screen entry point here does nothing but pass its own name to StandIn_Note.
 */
#include "pc/netgame.h"

#include "runtime/standin.h"

void NetMenu_CreateVersusScreen() { StandIn_Note("NetMenu_CreateVersusScreen"); }
void NetMenu_UpdateVersusScreen() { StandIn_Note("NetMenu_UpdateVersusScreen"); }
void NetMenu_DeleteVersusScreen() { StandIn_Note("NetMenu_DeleteVersusScreen"); }
