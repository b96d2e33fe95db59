#include "runtime/sysexit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/reset.h"

namespace {

struct State {
    SysExitHook exitHook;
};
State gState;

} // namespace

void Sys_Exit(int code)
{
    if (gState.exitHook)
        gState.exitHook(code);
    std::fflush(nullptr);
    std::exit(code);
}

SysExitHook Sys_SetExitHook(SysExitHook hook) { return std::exchange(gState.exitHook, std::move(hook)); }

void Sys_ResetForTest() { gState = {}; }
CORVEL_RESET("sysexit", 90, Sys_ResetForTest)
