#include "game/competition.h"

#include "runtime/globals.h"
#include "runtime/standin.h"

// Until the runs on a career's contest level are moved over to the contest,
// a contest game (or the stand-alone contest) is the competition and a
// career on a contest level is not.
int Competition_IsActive()
{
    StandIn_Note("Competition_IsActive");
    return gCompetition.StandAlone || GGame == GAME_CONTEST ? 1 : 0;
}
