#include "render/fade.h"

#include "base/standin.h"

// No flash or fade runs yet.
void Fade_Update() { StandIn_Note("Fade_Update"); }

void Fade_Draw() { StandIn_Note("Fade_Draw"); }

void Fade_Clear() { StandIn_Note("Fade_Clear"); }
