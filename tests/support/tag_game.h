// A two-player TAG game on level 0 chosen as the menus would leave it: each
// player's skater, both left standing (no control option pushes them), and
// the game's hooks into the world installed (TAG's tag test among them).
#pragma once

#include "game/career.h"
#include "game/init.h"
#include "game/player.h"
#include "runtime/globals.h"

namespace fixture {

inline void ChooseTagGame(int firstSkater, int secondSkater)
{
    GLevel = 0;
    GGame = GAME_TAG;
    GNumberOfPlayers = 2;
    Player_SetSkater(firstSkater, 0);
    Player_SetSkater(secondSkater, 1);
    CareerSave.ControlOption[0] = CareerSave.ControlOption[1] = 0;
    Init_InstallServices();
}

} // namespace fixture
