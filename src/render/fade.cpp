#include "render/fade.h"

#include "render/db.h"
#include "runtime/prim.h"

namespace {

// Channels and steps in 8.16 fixed point (255 = 0xFF0000).
struct FadeState {
    int32_t red, green, blue;
    int32_t redStep, greenStep, blueStep;
    uint8_t priority;
    int layer;
    int flashFrames;
    int fading;
    int fadeFrames;
};

FadeState gFade;

constexpr int32_t kFull = 0xFF0000;

} // namespace

void Fade_Flash(int r, int g, int b, int frames, int priority, int layer)
{
    if (uint8_t(priority) < gFade.priority || frames == 0)
        return;
    gFade.red = int32_t(uint32_t(r & 0xFF) << 16);
    gFade.green = int32_t(uint32_t(g & 0xFF) << 16);
    gFade.blue = int32_t(uint32_t(b & 0xFF) << 16);
    gFade.flashFrames = frames;
    gFade.redStep = int32_t(uint32_t(gFade.red) / uint32_t(frames));
    gFade.greenStep = int32_t(uint32_t(gFade.green) / uint32_t(frames));
    gFade.blueStep = int32_t(uint32_t(gFade.blue) / uint32_t(frames));
    gFade.priority = uint8_t(priority);
    gFade.layer = layer;
}

void Fade_ToBlack(int frames, int layer)
{
    // Callers pass 16 or 32; a zero would divide by zero, so it fades in one.
    if (frames < 1)
        frames = 1;
    gFade.fading = 1;
    gFade.fadeFrames = frames;
    gFade.priority = 255;
    gFade.red = gFade.green = gFade.blue = 0;
    gFade.redStep = kFull / frames;
    gFade.layer = layer;
}

void Fade_Update()
{
    if (gFade.fading) {
        if (gFade.fadeFrames > 0) {
            if (--gFade.fadeFrames == 0) {
                gFade.red = gFade.green = gFade.blue = kFull;
            } else {
                gFade.red += gFade.redStep;
                gFade.green += gFade.redStep;
                gFade.blue += gFade.redStep;
            }
        }
    } else if (gFade.flashFrames > 0) {
        if (--gFade.flashFrames == 0) {
            gFade.priority = 0;
        } else {
            gFade.red -= gFade.redStep;
            gFade.green -= gFade.greenStep;
            gFade.blue -= gFade.blueStep;
        }
    }
}

void Fade_Draw()
{
    if (!gFade.fading && gFade.flashFrames == 0)
        return;
    if (!pDoubleBuffer || !pDoubleBuffer->OT)
        return;
    // The layer comes from level scripts: an entry outside the table draws nothing.
    if (gFade.layer < 0 || gFade.layer >= Db_GetOTSize())
        return;
    // Both records or neither: a polygon without its mode packet would draw wrong.
    auto* block = static_cast<char*>(Prim_TakeRecord(sizeof(POLY_F4) + sizeof(DR_MODE)));
    if (!block)
        return;
    auto* poly = reinterpret_cast<POLY_F4*>(block);
    auto* mode = reinterpret_cast<DR_MODE*>(block + sizeof(POLY_F4));
    setPolyF4(poly);
    setSemiTrans(poly, true);
    setRGB0(poly, uint8_t(gFade.red >> 16), uint8_t(gFade.green >> 16), uint8_t(gFade.blue >> 16));
    poly->x0 = Draw_ScaleX(0), poly->y0 = Draw_ScaleY(0);
    poly->x1 = Draw_ScaleX(512), poly->y1 = Draw_ScaleY(0);
    poly->x2 = Draw_ScaleX(0), poly->y2 = Draw_ScaleY(SCREENHEIGHT);
    poly->x3 = Draw_ScaleX(512), poly->y3 = Draw_ScaleY(SCREENHEIGHT);
    poly->depth = -1.0f;
    P_TAG* entry = &pDoubleBuffer->OT[gFade.layer];
    addPrim(entry, poly);

    // Screen minus the colour while fading, screen plus it for a flash.
    Prim_SetCommandWord(mode, gFade.fading ? 0xE1000640u : 0xE1000620u);
    mode->depth = -1.0f;
    mode->texture = 0;
    // Linked after the polygon, so drawn first: it sets the polygon's mode.
    addPrim(entry, mode);
}

int Fade_IsDone() { return gFade.fadeFrames == 0 ? 1 : 0; }

void Fade_Clear()
{
    gFade.flashFrames = 0;
    gFade.fadeFrames = 0;
    gFade.fading = 0;
    gFade.priority = 0;
}

void Fade_GetColour(int32_t* r, int32_t* g, int32_t* b)
{
    *r = gFade.red;
    *g = gFade.green;
    *b = gFade.blue;
}

void Fade_ResetForTest() { gFade = FadeState{}; }
