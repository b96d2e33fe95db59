// What the render layer asks of the layers above it, as one table the game
// installs whole at start-up (Init_InstallServices). Each entry starts as its
// default, declared below with what "not built yet" means; the game replaces
// those it answers. No caller tests an entry.
#pragma once

namespace render_default {
int LevelExtraPolyBytes();         // no level: the buffers take their base size
void SetPixelAspect(int w, int h); // no 3D set-up to tell of the screen's shape
} // namespace render_default

struct SRenderServices {
    // Bytes the current level needs beyond the primitive buffers' base size,
    // for the current player count (the level table lives with the game); a
    // negative answer takes no extra.
    int (*levelExtraPolyBytes)() = render_default::LevelExtraPolyBytes;
    // The display's design size, for the 3D set-up's pixel aspect.
    void (*setPixelAspect)(int width, int height) = render_default::SetPixelAspect;
};

void Render_InstallServices(const SRenderServices& services);
const SRenderServices& RenderServices();

// Tests: the defaults again.
void RenderServices_ResetForTest();
