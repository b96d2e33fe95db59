// The board shop screen of the front end.
#pragma once

// Runs the shop for a game type and player; 1 when a deck was chosen, -1
// when backed out.
int EquipSelect_Main(int gameType, int player);
