#include "support/corvel_process.h"

#include <cstdlib>
#include <sys/wait.h>

#include "support/logfile.h"

CorvelRun RunCorvel(const TempDir& dir, const std::string& script, const std::string& args, const std::string& env)
{
    dir.write("events.txt", script);
    const std::string cmd = "CORVEL_PLATFORM=headless CORVEL_EVENTS=events.txt " + env + " '" +
                            std::string(CORVEL_EXE) + "' " + args + " 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    CorvelRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.log = ReadTestLog(dir.path());
    r.errors = dir.read("stderr.txt");
    return r;
}
