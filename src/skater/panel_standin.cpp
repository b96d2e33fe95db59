#include "skater/panel.h"

// The panel arrives with the skater; until then nothing is counted.
void Panel_CountGoalObject() {}
