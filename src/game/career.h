// Career progress: settings, goals, gaps, money and stats.
#pragma once

#include <cstdint>

// The career save block; each player's chosen board (0..7) is a byte at 2162.
constexpr int kCareerSaveBytes = 2952;
constexpr int kCareerChosenBoardOffset = 2162;
extern uint8_t CareerSaveBlock[kCareerSaveBytes];

void Career_InitSettings();
void Career_New();
// The goal checklist of the current level, drawn as a career level's loading screen.
void Career_ChecklistScreen();
// True when the running level has a goal of that type and it is done.
bool Career_GoalOfTypeDone(int type);
