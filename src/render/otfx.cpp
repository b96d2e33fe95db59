/*
 * Recolours the primitives of the first 3D ordering table in place, once a frame. The start
 * functions only set up state; OTFX_FlashFrame and OTFX_DarkenFrame walk the table, change each
 * primitive's first colour and count their effect down. The two effects keep separate state, so
 * both can run in the same frame.
 */
#include "render/otfx.h"

#include "render/db.h"
#include "runtime/prim.h"
#include "platform/reset.h"

namespace {

struct FlashState {
    uint8_t shift = 0;
    uint16_t counter = 0;
    uint8_t r = 0, g = 0, b = 0;
};

struct DarkenState {
    uint8_t active = 0;
    uint8_t level = 0;
};

struct State {
    FlashState flash;
    DarkenState darken;
};
State gState;

// Every primitive (code byte not 0) from the far end of the first 3D table
// along the links; the table entries themselves are passed over.
template <class F>
void forEachPrimitive(F colour)
{
    if (!pDoubleBuffer || !pDoubleBuffer->OT3D)
        return;
    for (P_TAG* p = nextPrim(&pDoubleBuffer->OT3D[4095]); p != nullptr; p = nextPrim(p))
        if (p->code != 0)
            colour(p);
}

// Blends from c towards t by counter / 2^shift. With shift 3, c 100 and t 200, counter 8 gives
// 200, counter 4 gives 150 and counter 1 gives 112.
uint8_t flashChannel(uint8_t c, uint8_t t)
{
    return uint8_t(int(c) + ((int(t) - int(c)) * int(gState.flash.counter) >> gState.flash.shift));
}

} // namespace

void OTFX_StartFlash(int n, int r, int g, int b)
{
    gState.flash.shift = uint8_t(n);
    // The counter is 16 bits wide: a shift of 16 or more leaves it 0 (no flash).
    gState.flash.counter = gState.flash.shift < 16 ? uint16_t(1u << gState.flash.shift) : 0;
    gState.flash.r = uint8_t(r);
    gState.flash.g = uint8_t(g);
    gState.flash.b = uint8_t(b);
}

void OTFX_StartDarken()
{
    // A second start while darkening runs is ignored, so the level doesn't jump back to 128.
    if (gState.darken.active)
        return;
    gState.darken.active = 1;
    gState.darken.level = 128;
}

void OTFX_FlashFrame()
{
    if (gState.flash.counter == 0)
        return;
    forEachPrimitive([](P_TAG* p) {
        p->r0 = flashChannel(p->r0, gState.flash.r);
        p->g0 = flashChannel(p->g0, gState.flash.g);
        p->b0 = flashChannel(p->b0, gState.flash.b);
    });
    --gState.flash.counter;
}

void OTFX_DarkenFrame()
{
    if (!gState.darken.active)
        return;
    // Reached one frame after level 8 was drawn: this last pass still multiplies by 0 and paints
    // black, and later frames are left unchanged.
    if (gState.darken.level < 8) {
        gState.darken.level = 0;
        gState.darken.active = 0;
    }
    const int level = gState.darken.level;
    forEachPrimitive([level](P_TAG* p) {
        p->r0 = uint8_t(p->r0 * level >> 7);
        p->g0 = uint8_t(p->g0 * level >> 7);
        p->b0 = uint8_t(p->b0 * level >> 7);
    });
    if (gState.darken.level != 0)
        gState.darken.level = uint8_t(gState.darken.level - 8);
}

int OTFX_DarkenLevel() { return gState.darken.level; }
int OTFX_DarkenActive() { return gState.darken.active; }
int OTFX_FlashCounter() { return gState.flash.counter; }

void OTFX_ResetForTest() { gState = {}; }
CORVEL_RESET("otfx", 330, OTFX_ResetForTest)
