// The replay menus of the in-game menus: the one after a replay loaded from a
// file or a demo (state 16), whose "Exit" leaves the level, and the one of a
// running contest (state 26), which goes back to the heat menu; both watch the
// replay again from the level start, whole or by its highlights. And the
// level's replay restart.
#pragma once

// Opens the replay menu: the contest's while a contest runs (not over) and no
// replay was loaded, else the loaded replay's.
void Front_SwitchOnVideoScreen();
// Puts the skaters at the level's "Replay Restart" point, keeping the current
// restart point: only on the contest level with index 5.
void Front_ReplayRestart();
// The step of states 16 and 26 with this frame's menu presses, and their drawing.
void Front_UpdateReplayMenus(int select, int back);
void Front_DrawReplayMenus();
