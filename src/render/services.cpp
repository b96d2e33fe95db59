/*
 * Keeps one copy of the service table. Installing overwrites that copy, so a reference from
 * RenderServices stays valid and shows the newly installed entries.
 */
#include "render/services.h"

#include "platform/reset.h"

namespace render_default {
int LevelExtraPolyBytes() { return 0; }
void SetPixelAspect(int, int) {}
} // namespace render_default

namespace {
SRenderServices gServices;
} // namespace

void Render_InstallServices(const SRenderServices& services) { gServices = services; }
const SRenderServices& RenderServices() { return gServices; }
void RenderServices_ResetForTest() { gServices = SRenderServices{}; }
CORVEL_RESET("render services", 690, RenderServices_ResetForTest)
