#include "runtime/sysexit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
SysExitHook gExitHook;
}

void Sys_Exit(int code)
{
    if (gExitHook)
        gExitHook(code);
    std::fflush(nullptr);
    std::exit(code);
}

SysExitHook Sys_SetExitHook(SysExitHook hook) { return std::exchange(gExitHook, std::move(hook)); }

void Sys_ResetForTest() { gExitHook = nullptr; }
