#include "game/competition.h"

// Contests arrive with their own module and the level table; until then no
// level holds contest values and the intro draws nothing.
void Competition::Reset() {}
void Competition_DrawGetReady() {}
void Competition_StartHeatIntro() {}
bool Competition_IntroView(CVector*, CSVector*) { return false; }
