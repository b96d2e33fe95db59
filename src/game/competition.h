// Judged competitions: heats, judging and the competitors.
#pragma once

int Competition_IsActive();
// Loads the skater of the competitor the contest asked for.
void LoadNewSkater();
