#include "render/fade.h"

#include "render/db.h"
#include "runtime/prim.h"
#include "platform/reset.h"

namespace {

// The running effect; channels and steps in 8.16 fixed point (255 = 0xFF0000).
struct State {
    int32_t red = 0, green = 0, blue = 0;
    int32_t redStep = 0, greenStep = 0, blueStep = 0;
    uint8_t priority = 0;
    int layer = 0;
    int flashFrames = 0;
    int fading = 0;
    int fadeFrames = 0;
};
State gState;

constexpr int32_t kFull = 0xFF0000;

} // namespace

void Fade_Flash(int r, int g, int b, int frames, int priority, int layer)
{
    if (uint8_t(priority) < gState.priority || frames == 0)
        return;
    gState.red = int32_t(uint32_t(r & 0xFF) << 16);
    gState.green = int32_t(uint32_t(g & 0xFF) << 16);
    gState.blue = int32_t(uint32_t(b & 0xFF) << 16);
    gState.flashFrames = frames;
    gState.redStep = int32_t(uint32_t(gState.red) / uint32_t(frames));
    gState.greenStep = int32_t(uint32_t(gState.green) / uint32_t(frames));
    gState.blueStep = int32_t(uint32_t(gState.blue) / uint32_t(frames));
    gState.priority = uint8_t(priority);
    gState.layer = layer;
}

void Fade_ToBlack(int frames, int layer)
{
    // Callers pass 16 or 32; a zero would divide by zero, so it fades in one.
    if (frames < 1)
        frames = 1;
    gState.fading = 1;
    gState.fadeFrames = frames;
    gState.priority = 255;
    gState.red = gState.green = gState.blue = 0;
    gState.redStep = kFull / frames;
    gState.layer = layer;
}

void Fade_Update()
{
    if (gState.fading) {
        if (gState.fadeFrames > 0) {
            if (--gState.fadeFrames == 0) {
                gState.red = gState.green = gState.blue = kFull;
            } else {
                gState.red += gState.redStep;
                gState.green += gState.redStep;
                gState.blue += gState.redStep;
            }
        }
    } else if (gState.flashFrames > 0) {
        if (--gState.flashFrames == 0) {
            gState.priority = 0;
        } else {
            gState.red -= gState.redStep;
            gState.green -= gState.greenStep;
            gState.blue -= gState.blueStep;
        }
    }
}

void Fade_Draw()
{
    if (!gState.fading && gState.flashFrames == 0)
        return;
    if (!pDoubleBuffer || !pDoubleBuffer->OT)
        return;
    // The layer comes from level scripts: an entry outside the table draws nothing.
    if (gState.layer < 0 || gState.layer >= Db_GetOTSize())
        return;
    // Both records or neither: a polygon without its mode packet would draw wrong.
    auto* block = static_cast<char*>(Prim_TakeRecord(sizeof(POLY_F4) + sizeof(DR_MODE)));
    if (!block)
        return;
    auto* poly = reinterpret_cast<POLY_F4*>(block);
    auto* mode = reinterpret_cast<DR_MODE*>(block + sizeof(POLY_F4));
    setPolyF4(poly);
    setSemiTrans(poly, true);
    setRGB0(poly, uint8_t(gState.red >> 16), uint8_t(gState.green >> 16), uint8_t(gState.blue >> 16));
    poly->x0 = Draw_ScaleX(0), poly->y0 = Draw_ScaleY(0);
    poly->x1 = Draw_ScaleX(512), poly->y1 = Draw_ScaleY(0);
    poly->x2 = Draw_ScaleX(0), poly->y2 = Draw_ScaleY(SCREENHEIGHT);
    poly->x3 = Draw_ScaleX(512), poly->y3 = Draw_ScaleY(SCREENHEIGHT);
    poly->depth = -1.0f;
    P_TAG* entry = &pDoubleBuffer->OT[gState.layer];
    addPrim(entry, poly);

    // Screen minus the colour while fading, screen plus it for a flash.
    Prim_SetCommandWord(mode, gState.fading ? 0xE1000640u : 0xE1000620u);
    mode->depth = -1.0f;
    mode->texture = 0;
    // Linked after the polygon, so drawn first: it sets the polygon's mode.
    addPrim(entry, mode);
}

int Fade_IsDone() { return gState.fadeFrames == 0 ? 1 : 0; }

void Fade_Clear()
{
    gState.flashFrames = 0;
    gState.fadeFrames = 0;
    gState.fading = 0;
    gState.priority = 0;
}

void Fade_GetColour(int32_t* r, int32_t* g, int32_t* b)
{
    *r = gState.red;
    *g = gState.green;
    *b = gState.blue;
}

void Fade_ResetForTest() { gState = {}; }
CORVEL_RESET("fade", 340, Fade_ResetForTest)
