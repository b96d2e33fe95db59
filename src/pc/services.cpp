/*
 * Holds the one service table that the PC layer calls through, with the defaults that fill it
 * until the game installs its own. Installing copies the whole table over the old one, so earlier
 * entries are not merged in.
 */
#include "pc/services.h"

#include "pc/netgame.h"
#include "platform/reset.h"

namespace pc_default {
int GameMain() { return 0; }
void ReleaseGameBlock() {}
unsigned GameBlockBytes() { return 0; }
void ScreenGrab() {}
void ModelPathStartup() {}
bool FillState(NetStateMsg*) { return false; }
int ApplyState(const NetStateMsg&, const char**) { return 0; }
bool LocalScore(int32_t*, int32_t*) { return false; }
void ApplyScore(int32_t, int32_t) {}
int LevelTime() { return 0; }
void ReadOptions(NetOptions* out)
{
    *out = NetOptions{};
    out->levelCount = 1;
}
void ApplyOptions(const NetOptions&, bool) {}
} // namespace pc_default

namespace {
SPcServices gServices;
} // namespace

void Pc_InstallServices(const SPcServices& services) { gServices = services; }
// The reference is to the live table, so a later install shows through it.
const SPcServices& PcServices() { return gServices; }
void PcServices_ResetForTest() { gServices = SPcServices{}; }
CORVEL_RESET("pc services", 670, PcServices_ResetForTest)
