// The replay menus of the in-game menus: what the replay player opens when a
// replay ends, and the level's replay restart.
#pragma once

// Opens the replay menu.
void Front_SwitchOnVideoScreen();
// Puts the skaters at the level's "Replay Restart" point (the contest level
// with index 5 only).
void Front_ReplayRestart();
// The steps and drawings of the replay menus (states 16 and 26).
void Front_UpdateReplayMenus();
void Front_DrawReplayMenus();
