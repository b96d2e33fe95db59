// Stand-in bodies note their calls here so that tests can follow the order in
// which the game calls modules that are not built yet. Nothing is kept unless
// a test has set a recorder.
#pragma once

#include <string>
#include <vector>

void StandIn_Note(const char* name);

// Tests: every later note is appended to `calls` (null stops recording).
void StandIn_SetRecorder(std::vector<std::string>* calls);

// Tests: no recorder, as at program start.
void StandIn_ResetForTest();
