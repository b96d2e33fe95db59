// The state of a running level, named in one place: what replays, network
// play and the park editor will save, send or rebuild, and what the digest
// below covers. It is
// - the game-wide run values: game type, players, level, end code, the game
//   clock and frame scale, the frame count, end of run, pause and freeze, the
//   HORSE player, and both vertical-blank counters;
// - the two random generators;
// - every body of the object lists (skaters, script objects and cars,
//   environment, pick-ups, background, cameras, suspended bodies): the item,
//   body and hierarchical-model parts of each, and the skaters whole, with
//   the score panel's run totals and open combo.
// Pointers are left out (they differ from run to run), and so are what only
// draws: fonts, text effects, dust and blood bits, shadows.
#pragma once

#include <cstdint>

uint64_t GameState_Digest();
