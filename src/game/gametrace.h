// Observation hook of the level loop: with CORVEL_GAME_TRACE=FILE in the
// environment, every level-loop pass appends after its flip one line of
// decimal numbers separated by single spaces:
//   FRAME CLOCK TIMESCALE, then per skater STATE BAIL X Y Z SCORE
// FRAME the frames flipped so far, CLOCK the game clock, then the physics
// state, the bail flag, the position in whole units and the panel's score of
// each skater in GSkater; in network play one more number, 1 when a state of
// the peer was applied in the pass (the mirrored skater then stands where the
// last one put it), else 0. Without the variable nothing is written. With
// CORVEL_GAME_DIGEST=1 as well, each line ends in " #" and the sixteen hex
// digits of the digest of the running level's state (game/gamestate.h).
#pragma once

void GameTrace_Pass();

// Tests: closes the trace; the next pass looks at the environment again.
void GameTrace_ResetForTest();
