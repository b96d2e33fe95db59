/*
 * Answers the drawing library's calls without drawing: most ignore their arguments and return 0,
 * nothing, or the pointer they were given. The exceptions compute something, namely the two packet
 * makers, which fill the caller's packet, and the palette uploads, which derive an id from the
 * position.
 */
#include "pc/pclibgpu.h"

DISPENV* PSXSTUB_SetDisplayEnv(DISPENV* env) { return env; }
DRAWENV* PSXSTUB_SetDrawEnv(DRAWENV* env) { return env; }
DISPENV* PSXSTUB_InitDisplayEnv(DISPENV* env, int, int, int, int) { return env; }
DRAWENV* PSXSTUB_InitDrawEnv(DRAWENV* env, int, int, int, int) { return env; }
int PSXSTUB_ClearRect(RECT16*, int, int, int) { return 0; }
int DrawSync(int) { return 0; }
int PSXSTUB_ReadRect(RECT16*, void*) { return 0; }
int PSXSTUB_MoveRect(RECT16*, int, int) { return 0; }
int PSXSTUB_UploadRect(RECT16*, const void*) { return 0; }
P_TAG* PSXSTUB_ClearOrderingTable(P_TAG* table, int) { return table; }
int PSXSTUB_SetDrawDoneCallback(void (*)()) { return 0; }
int PSXSTUB_ResetGraphics(int) { return 0; }
int PSXSTUB_SetGraphicsDebug(int) { return 0; }
void PSXSTUB_DrawOrderingTable(P_TAG*) {}
void PSXSTUB_DrawPrimitive(void*) {}

void PSXSTUB_MakeDrawArea(DR_AREA* packet, const RECT16* rect)
{
    if (!packet || !rect)
        return;
    Prim_SetCommandWord(packet, 0xE3000000u);
    packet->x = rect->x;
    packet->y = rect->y;
    packet->w = rect->w;
    packet->h = rect->h;
}

int PSXSTUB_ClearRect2(RECT16*, int, int, int) { return 0; }
void PSXSTUB_SetDisplayMask(int) {}
int PSXSTUB_DebugTextOpen(int, int, int, int, int, int) { return 0; }
void PSXSTUB_DebugTextLoad(int, int) {}
int PSXSTUB_DebugTextPrint(const char*, ...) { return 0; }
int PSXSTUB_DebugTextFlush(int) { return 0; }

namespace {

// The upload call keeps nothing, so the id is the whole result. The low four bits of x are
// dropped, which makes x count in steps of 16: x = 320, y = 480 gives 480 << 6 = 30720 plus 320 >>
// 4 = 20, so 30740.
uint16_t uploadClut(const uint16_t* colours, int width, int x, int y)
{
    RECT16 rect{int16_t(x), int16_t(y), int16_t(width), 1};
    PSXSTUB_UploadRect(&rect, colours);
    return uint16_t((unsigned(y) << 6) | ((unsigned(x) >> 4) & 63u));
}

} // namespace

uint16_t PSXSTUB_UploadClut256(const uint16_t* colours, int x, int y) { return uploadClut(colours, 256, x, y); }
uint16_t PSXSTUB_UploadClut16(const uint16_t* colours, int x, int y) { return uploadClut(colours, 16, x, y); }
// The texture window has no counterpart here; the page bits (semi-transparency
// in bits 5 and 6) are what the renderer reads back.
void PSXSTUB_MakeDrawMode(DR_MODE* packet, int dither, int drawToDisplay, int page, const RECT16*)
{
    if (packet == nullptr)
        return;
    // The mask clears bits 9 and 10 of page, so dither and drawToDisplay alone decide them: page
    // 0x25 with dither on gives 0x225 in the low bits.
    uint32_t word = uint32_t(PRIM_CODE_DR_TPAGE) << 24 | (uint32_t(page) & 0x9FFu);
    if (dither)
        word |= 0x200u;
    if (drawToDisplay)
        word |= 0x400u;
    Prim_SetCommandWord(packet, word);
    packet->texture = 0;
}
