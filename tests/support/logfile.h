// The log file as the tests see it.
#pragma once

#include <string>

// Starts a fresh log in the current folder (call after making a TempDir).
void StartTestLog();
// Everything logged since, without the header.
std::string TestLog();
