// Judged contests: the contest record, the heat intro captions and the
// per-level contest values the intro camera flies from.
#pragma once

#include <cstdint>

class CVector;
class CSVector;

class Competition {
public:
    // A new contest: heat and competitor back to the first, no heat title.
    static void Reset();
    // Loads the current competitor's skater model with those animations.
    static void LoadCompetitorModel(int animRegion);
    // The contest has run its last heat.
    static bool IsOver();
};

// The heat intro's captions, drawn every frame of the intro shot.
void Competition_DrawGetReady();
// At a heat's intro: resets the contest when no heat has started yet and sets
// the heat title ("%s %s - HEAT %d").
void Competition_StartHeatIntro();
// The current level's contest camera point (20.12) and view angles; false
// when the level has none.
bool Competition_IntroView(CVector* point, CSVector* angles);

int Competition_IsActive();
// Starts the contest again from its first heat when one is active.
void Competition_Init();
// Loads the skater of the competitor the contest asked for.
void LoadNewSkater();
