// Observation hook of the level loop: with CORVEL_GAME_TRACE=FILE in the
// environment, every level-loop pass appends after its flip one line of
// decimal numbers separated by single spaces:
//   FRAME CLOCK TIMESCALE, then per skater STATE BAIL X Y Z SCORE
// FRAME the frames flipped so far, CLOCK the game clock, then the physics
// state, the bail flag, the position in whole units and the panel's score of
// each skater in GSkater. Without the variable nothing is written.
#pragma once

void GameTrace_Pass();

// Tests: closes the trace; the next pass looks at the environment again.
void GameTrace_ResetForTest();
