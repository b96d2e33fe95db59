// Which skater each player has chosen.
#pragma once

#include <cstdint>

// The skater id of the player (1 selects player 2, any other value player 1).
// Also prepares the player's tables, among them the animation lists.
int Get_Selected_Skater(int p);

// The player's animation lists the skater loader keeps: the default list,
// ended by -1, then the extra list, ended by -1.
constexpr int kSkaterAnimListSize = 364;
extern int16_t SkaterAnimList[kSkaterAnimListSize];

constexpr int kSkaterCount = 14;

// The selected skater id (0 to 13) of player 1 (argument 0) or player 2 (argument 1).
int Player_GetSkater(int player);

// For each skater id, its sponsors' logo files: a null-terminated list of 8.3
// names, a stem, a type digit '1' to '4' and ".bmp".
extern const char* const* SkaterLogoLists[kSkaterCount];
