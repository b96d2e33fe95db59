#include "game/competition.h"

#include "base/globals.h"
#include "base/standin.h"

// Until the competitions exist, a contest game is the competition.
int Competition_IsActive()
{
    StandIn_Note("Competition_IsActive");
    return GGame == GAME_CONTEST ? 1 : 0;
}

void LoadNewSkater() { StandIn_Note("LoadNewSkater"); }
