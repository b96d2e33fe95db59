// The skater's score panel: only what the script objects use so far.
#pragma once

// Career games: one more object for the level's goal of type 6.
void Panel_CountGoalObject();
