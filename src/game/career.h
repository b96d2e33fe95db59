// Career progress: settings, goals, gaps, money and stats.
#pragma once

void Career_InitSettings();
void Career_New();
