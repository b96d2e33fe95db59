// Stand-in bodies note their calls here so that tests can follow the order in
// which the game calls modules that are not built yet. Nothing is kept unless
// a test has set a recorder.
#pragma once

#include <string>
#include <vector>

// `arg` is the call's main argument where a test may need it (the script a
// trick starts with, the skater a script runs for), else null.
void StandIn_Note(const char* name, const void* arg = nullptr);

// Tests: every later note is appended to `calls` (null stops recording).
void StandIn_SetRecorder(std::vector<std::string>* calls);

// Tests: every later note also reaches `observer` with its argument, so a
// test can read what the game handed to a module not built yet, or stand in
// for what that module will do (null stops it).
using StandInObserver = void (*)(const char* name, const void* arg);
void StandIn_SetObserver(StandInObserver observer);

// Tests: no recorder, no observer, as at program start.
void StandIn_ResetForTest();
