#include "game/competition.h"

#include "runtime/globals.h"
#include "runtime/standin.h"

// Contests arrive with their own module and the level table; until then no
// level holds contest values and the intro draws nothing.
void Competition::Reset() {}
void Competition::LoadCompetitorModel(int) { StandIn_Note("Competition::LoadCompetitorModel"); }
bool Competition::IsOver() { return false; }
void Competition_DrawGetReady() {}
void Competition_StartHeatIntro() {}
bool Competition_IntroView(CVector*, CSVector*) { return false; }

// Until the competitions exist, a contest game is the competition.
int Competition_IsActive()
{
    StandIn_Note("Competition_IsActive");
    return GGame == GAME_CONTEST ? 1 : 0;
}

void LoadNewSkater() { StandIn_Note("LoadNewSkater"); }

void Competition_Init() { StandIn_Note("Competition_Init"); }
