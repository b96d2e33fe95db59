#include "render/otfx.h"

#include "render/db.h"
#include "runtime/prim.h"

namespace {

struct FlashState {
    uint8_t shift;
    uint16_t counter;
    uint8_t r, g, b;
};

struct DarkenState {
    uint8_t active;
    uint8_t level;
};

FlashState gFlash;
DarkenState gDarken;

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

uint8_t flashChannel(uint8_t c, uint8_t t)
{
    return uint8_t(int(c) + ((int(t) - int(c)) * int(gFlash.counter) >> gFlash.shift));
}

} // namespace

void OTFX_StartFlash(int n, int r, int g, int b)
{
    gFlash.shift = uint8_t(n);
    // The counter is 16 bits wide: a shift of 16 or more leaves it 0 (no flash).
    gFlash.counter = gFlash.shift < 16 ? uint16_t(1u << gFlash.shift) : 0;
    gFlash.r = uint8_t(r);
    gFlash.g = uint8_t(g);
    gFlash.b = uint8_t(b);
}

void OTFX_StartDarken()
{
    if (gDarken.active)
        return;
    gDarken.active = 1;
    gDarken.level = 128;
}

void OTFX_FlashFrame()
{
    if (gFlash.counter == 0)
        return;
    forEachPrimitive([](P_TAG* p) {
        p->r0 = flashChannel(p->r0, gFlash.r);
        p->g0 = flashChannel(p->g0, gFlash.g);
        p->b0 = flashChannel(p->b0, gFlash.b);
    });
    --gFlash.counter;
}

void OTFX_DarkenFrame()
{
    if (!gDarken.active)
        return;
    if (gDarken.level < 8) {
        gDarken.level = 0;
        gDarken.active = 0;
    }
    const int level = gDarken.level;
    forEachPrimitive([level](P_TAG* p) {
        p->r0 = uint8_t(p->r0 * level >> 7);
        p->g0 = uint8_t(p->g0 * level >> 7);
        p->b0 = uint8_t(p->b0 * level >> 7);
    });
    if (gDarken.level != 0)
        gDarken.level = uint8_t(gDarken.level - 8);
}

int OTFX_DarkenLevel() { return gDarken.level; }
int OTFX_DarkenActive() { return gDarken.active; }
int OTFX_FlashCounter() { return gFlash.counter; }

void OTFX_ResetForTest()
{
    gFlash = FlashState{};
    gDarken = DarkenState{};
}
