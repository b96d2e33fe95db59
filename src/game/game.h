// Level load: the loading screen, the level's files, the skaters and the panel.
#pragma once

#include <cstdint>

class Sprite2;

// The panel's sprites, loaded with the level and deleted by the hard cleanup.
struct SPanelSprites {
    Sprite2* ScorePlate; // "scorep.bmp"
    Sprite2* Special;    // "special.bmp"
    Sprite2* SpecialBar; // "spec_bar.bmp"
    Sprite2* Paused;     // "paused.bmp"
};

// The level load's state as at program start. Other modules read it under
// the names below, which are its fields.
struct SGameState {
    // Region of each player's loaded skater model (-1 none).
    int32_t GSkaterRegion[2] = {-1, -1};
    // Regions of the shared item and effect files (-1 none).
    int32_t GItemsRegion = -1;
    int32_t GBitsRegion = -1;
    SPanelSprites PanelSprites = {};
};
extern SGameState gGame;

extern int32_t (&GSkaterRegion)[2];
extern int32_t& GItemsRegion;
extern int32_t& GBitsRegion;
extern SPanelSprites& PanelSprites;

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
