/*
 * Runs the built program through a shell, waits for it, and gathers its exit code, log and error
 * output; Screenshot then reads a picture that the run left in the same folder.
 */
#include "support/corvel_process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "support/logfile.h"

CorvelRun RunCorvel(const TempDir& dir, const std::string& script, const std::string& args, const std::string& env)
{
    dir.write("events.txt", script);
    // The event script and stderr.txt are relative names, so the shell's working directory has to
    // be `dir`. `env` and `args` are pasted in unquoted and the shell splits them.
    const std::string cmd = "CORVEL_PLATFORM=headless CORVEL_EVENTS=events.txt " + env + " '" +
                            std::string(CORVEL_EXE) + "' " + args + " 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    CorvelRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.log = ReadTestLog(dir.path());
    r.errors = dir.read("stderr.txt");
    return r;
}

fixture::Bmp24Read Screenshot(const TempDir& dir, const std::string& name, int n)
{
    char file[16];
    std::snprintf(file, sizeof file, "SCR%05d.bmp", n);
    const std::filesystem::path shot = dir.path() / file;
    // The copy is skipped when the picture does not exist, since copy_file would throw.
    if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"); folder && std::filesystem::exists(shot))
        std::filesystem::copy_file(shot, std::filesystem::path(folder) / (name + ".bmp"),
                                   std::filesystem::copy_options::overwrite_existing);
    return fixture::ReadBmp24(dir.read(file));
}
