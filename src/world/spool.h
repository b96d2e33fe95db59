// Spool regions and the level's registered sprite sequences.
#pragma once

// The first frame of the named sequencer animation, newest sequencer first;
// the 32-bit word before it holds the frame count. Null when none matches.
void* Spool_FindSequencerAnim(char* name);
