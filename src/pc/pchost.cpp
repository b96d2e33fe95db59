#include "pc/pchost.h"

#include <cstring>
#include <unistd.h>

#include "base/debug.h"

char CurrentPath[kCurrentPathSize];

int PCinit()
{
    char cwd[4096];
    // A folder name longer than CurrentPath is refused, never cut into another name.
    if (getcwd(cwd, sizeof cwd) == nullptr || std::strlen(cwd) >= sizeof CurrentPath) {
        CurrentPath[0] = '\0';
        DEBUG_printf("EXE RAN FROM: (path too long)\r\n");
        return -1;
    }
    std::memcpy(CurrentPath, cwd, std::strlen(cwd) + 1);
    DEBUG_printf("EXE RAN FROM: %s\r\n", CurrentPath);
    return 0;
}
