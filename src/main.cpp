// Process entry: chooses the platform backend and hands the joined command
// line to the game's shell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/init.h"
#include "pc/winmain.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

int main(int argc, char** argv)
{
    const char* platform = std::getenv("CORVEL_PLATFORM");
    std::string error;
    std::unique_ptr<plat::Backend> backend;
    if (platform != nullptr && std::strcmp(platform, "headless") == 0) {
        backend = plat::CreateHeadlessBackend(std::getenv("CORVEL_EVENTS"), &error);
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
    return code;
}
