#include "pc/services.h"

#include "platform/reset.h"

namespace pc_default {
int GameMain() { return 0; }
void ReleaseGameBlock() {}
unsigned GameBlockBytes() { return 0; }
void ScreenGrab() {}
void ModelPathStartup() {}
} // namespace pc_default

namespace {
SPcServices gServices;
} // namespace

void Pc_InstallServices(const SPcServices& services) { gServices = services; }
const SPcServices& PcServices() { return gServices; }
void PcServices_ResetForTest() { gServices = SPcServices{}; }
CORVEL_RESET("pc services", 670, PcServices_ResetForTest)
