#include "game/replaymenu.h"

#include "runtime/standin.h"

// The replay menus arrive with the in-game menus' state machine; until then a
// finished replay opens no menu and no level moves its skaters for a replay.
void Front_SwitchOnVideoScreen() { StandIn_Note("Front_SwitchOnVideoScreen"); }

void Front_ReplayRestart() { StandIn_Note("Front_ReplayRestart"); }
