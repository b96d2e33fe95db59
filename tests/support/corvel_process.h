// Runs the real program headless in a test's temporary folder.
#pragma once

#include <string>

#include "support/bmpfile.h"
#include "support/tempdir.h"

struct CorvelRun {
    int exitCode = -1;
    std::string log;    // ZKPCERR.LOG afterwards
    std::string errors; // what the program wrote to standard error
};

// Writes `script` as the event script, runs the built program with `args` and
// the extra environment assignments in `env` (e.g. "CORVEL_PAD_TRACE=pads.txt"),
// and waits for it to end.
CorvelRun RunCorvel(const TempDir& dir, const std::string& script, const std::string& args = "",
                    const std::string& env = "");

// Screenshot `n` of a run in `dir` (SCR0000n.bmp); with CORVEL_FRAME_DUMP set
// to a folder outside the checkout it is copied there under `name` to look at.
fixture::Bmp24Read Screenshot(const TempDir& dir, const std::string& name, int n = 0);
