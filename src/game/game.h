// Level load: the loading screen, the level's files, the skaters and the panel.
#pragma once

#include <cstdint>

class Sprite2;

// Region of each player's loaded skater model (-1 none).
extern int32_t GSkaterRegion[2];
// Regions of the shared item and effect files (-1 none).
extern int32_t GItemsRegion;
extern int32_t GBitsRegion;

// The panel's sprites, loaded with the level and deleted by the hard cleanup.
struct SPanelSprites {
    Sprite2* ScorePlate; // "scorep.bmp"
    Sprite2* Special;    // "special.bmp"
    Sprite2* SpecialBar; // "spec_bar.bmp"
    Sprite2* Paused;     // "paused.bmp"
};
extern SPanelSprites PanelSprites;

// Loads everything the level of GLevel needs, once per launch.
void Game_LoadLevel();
void Game_LoadSkaterModel(int player, int twoPlayerModels, int animRegion);
// The effects sound bank's file name for the players and skater chosen.
const char* Game_ChooseSoundBank();
// Reads the pads; triangle pressed on the first pad sets GLoadAborted.
int Game_LoadAborted();
// Loads the four panel sprites (logging "Loading some sprites\n").
void Game_LoadPanelSprites();
// Deletes the panel sprites when they are loaded.
void Game_DeletePanelSprites();

// Tests: nothing loaded.
void Game_ResetForTest();
