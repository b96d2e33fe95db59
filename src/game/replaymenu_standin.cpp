#include "game/replaymenu.h"

#include "runtime/standin.h"

// No replay menus yet: a finished replay opens no menu, no level moves its
// skaters for a replay, and the menus' states do nothing and draw nothing.
void Front_SwitchOnVideoScreen() { StandIn_Note("Front_SwitchOnVideoScreen"); }

void Front_ReplayRestart() { StandIn_Note("Front_ReplayRestart"); }

void Front_UpdateReplayMenus() { StandIn_Note("Front_UpdateReplayMenus"); }
void Front_DrawReplayMenus() {}
