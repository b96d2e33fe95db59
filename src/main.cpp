// Process entry: chooses the platform backend and hands the joined command
// line to the game's shell.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/init.h"
#include "runtime/debug.h"
#include "pc/winmain.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

int main(int argc, char** argv)
{
    const char* platform = std::getenv("CORVEL_PLATFORM");
    std::string error;
    std::unique_ptr<plat::Backend> backend;
    if (platform != nullptr && std::strcmp(platform, "headless") == 0) {
        // A frame time for headless runs that must keep pace with other
        // processes (network play between two of them); at most a second.
        uint32_t frameMicros = 0;
        if (const char* f = std::getenv("CORVEL_FRAME_MICROS"))
            frameMicros = uint32_t(std::min(std::strtoul(f, nullptr, 10), 1000000ul));
        backend = plat::CreateHeadlessBackend(std::getenv("CORVEL_EVENTS"), &error, frameMicros);
        if (!backend) {
            std::fprintf(stderr, "corvel: CORVEL_EVENTS: %s\n", error.c_str());
            return 2;
        }
    } else {
        // Sound and game controllers come from SDL too; headless runs stay silent.
        backend = plat::sdl::CreateSdlBackend(&error);
        if (!backend) {
            std::fprintf(stderr, "corvel: cannot start SDL: %s\n", error.c_str());
            return 2;
        }
    }
    plat::InstallBackend(*backend);

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    Init_InstallServices();
    int code = WinMain(nullptr, nullptr, commandLine.c_str(), 1);
    plat::UninstallBackend();
    DEBUG_ReportFailedChecks();
    return code;
}
