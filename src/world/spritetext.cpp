/*
 * Collects a frame's strings and numbers in a fixed queue and turns them into one textured quad
 * per glyph at drawing time. The print calls fill slots in gState through queue(); Font_Display
 * walks them up to the end mark, projects the world strings and hands the visible ones to
 * drawString. A slot keeps only a pointer to its text, so the text has to outlive Font_Display.
 * Font_Init has to find the glyphs before anything can be drawn, and drawn strings stay queued
 * until Font_Reset empties the queue and the number buffer.
 */
#include "world/spritetext.h"

#include <cstring>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/gte.h"
#include "runtime/vector.h"
#include "render/db.h"
#include "runtime/prim.h"
#include "render/m3ddefs.h"
#include "world/census.h"
#include "world/spool.h"
#include "render/texture.h"

namespace {

struct SStringSlot {
    uint32_t end; // 1 marks the end of the queue
    uint16_t x, y;
    const char* text;
    uint32_t colour; // 0x2C, blue, green, red from the top byte down
    uint8_t world;
    uint8_t big;
    CVector position;
};

struct State {
    SStringSlot queue[kSpriteTextSlots];
    int cursor = 0;
    // The queued numbers' text, which their slots point into.
    char numbers[kSpriteTextNumberChars] = {};
    // Next free character of numbers. Those below it may belong to queued slots, so Font_Reset
    // rewinds it together with the queue.
    int numberPos = 0;
    // The sequencer's font animations (in the spool's region).
    const SSpriteFrame* smallFont = nullptr;
    uint32_t smallFontFrames = 0;
    const SSpriteFrame* bigFont = nullptr;
};
State gState;

// 'A'..'Z' and 'a'..'z' 0..25, '.' 26, ',' 27, '?' 28, '!' 29, '-' and '_' 30,
// '0'..'9' 31..40; -1 blank.
int frameOf(char c)
{
    // The top bit is dropped before the lookup, so 0xC1 reads as 'A' (0x41) and a signed char
    // cannot give a negative value here.
    const int k = c & 0x7F;
    if (k >= 'A' && k <= 'Z')
        return k - 'A';
    if (k >= 'a' && k <= 'z')
        return k - 'a';
    if (k >= '0' && k <= '9')
        return 31 + (k - '0');
    switch (k) {
    case '.': return 26;
    case ',': return 27;
    case '?': return 28;
    case '!': return 29;
    case '-':
    case '_': return 30;
    default: return -1;
    }
}

void queue(int x, int y, const CVector* position, const char* text, int r, int g, int b, bool big)
{
    ASSERT_HERE(gState.cursor < kSpriteTextSlots - 1, "Run out of string buffers");
    // One slot is held back for the end mark, so 99 of the 100 can hold strings. A further string,
    // or a null text, leaves the queue as it was.
    if (gState.cursor >= kSpriteTextSlots - 1 || text == nullptr)
        return;
    SStringSlot& s = gState.queue[gState.cursor];
    s.end = 0;
    s.x = uint16_t(x);
    s.y = uint16_t(y);
    s.text = text;
    s.colour = 0x2C000000u | uint32_t(b & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(r & 255);
    s.world = position != nullptr ? 1 : 0;
    s.big = big ? 1 : 0;
    s.position = position != nullptr ? *position : CVector();
    ++gState.cursor;
    // The mark moves on with each string, so the queue is properly ended after every call; the
    // next string clears it when it takes this slot.
    gState.queue[gState.cursor].end = 1;
}

// Draws one string from (x, y); false when the primitive buffer is full.
bool drawString(const SStringSlot& s, int x, int y, bool world, int z)
{
    int entry = 0;
    float depth = -1.0f;
    if (world) {
        // Depth in steps of 4 picks the table entry: z = 1000 gives 250. The mask keeps the index
        // within 0..4095, and for entry 0 the division below uses 4 instead of 0.
        entry = (z >> 2) & 0xFFF;
        const float nearDistance = pCurrentViewport ? float(pCurrentViewport->Near) : 0.0f;
        depth = nearDistance / float(4 * (entry > 0 ? entry : 1));
    }
    for (const char* p = s.text; *p; ++p) {
        const int index = frameOf(*p);
        // A frame the level's alphabet lacks is a blank.
        if (index < 0 || uint32_t(index) >= gState.smallFontFrames) {
            x += 5;
            continue;
        }
        const SSpriteFrame& f = gState.smallFont[index];
        Texture* t = Texture_FromRef(f.texture);
        if (t == nullptr) {
            x += 5;
            continue;
        }
        if (f.width < 4)
            x += 1;
        auto* q = static_cast<POLY_FT4*>(Prim_TakeRecord(sizeof(POLY_FT4)));
        // Glyphs already linked stay in the table; the false makes Font_Display give up the
        // remaining strings as well.
        if (q == nullptr)
            return false;
        std::memset(q, 0, sizeof *q);
        Prim_SetCommandWord(q, s.colour);
        Prim_SetTextureCorners(q, *t);
        Prim_SetTexture(q, t);
        int w = int(t->u1) - int(t->u0);
        int h = int(t->v2) - int(t->v0);
        // Big text is the small alphabet enlarged by 220/128: a width of 8 becomes 1760 >> 7 = 13.
        if (s.big) {
            w = w * 220 >> 7;
            h = h * 220 >> 7;
            --q->u1, --q->u3, --q->v2, --q->v3;
        }
        // Both characters share frame 30, so only this drop of 2 or 5 units tells a dash from an
        // underscore.
        const int o = *p == '-' ? 2 : *p == '_' ? 5 : 0;
        q->x0 = Draw_ScaleX(x), q->y0 = Draw_ScaleY(y + o);
        q->x1 = Draw_ScaleX(x + w), q->y1 = Draw_ScaleY(y + o);
        q->x2 = Draw_ScaleX(x), q->y2 = Draw_ScaleY(y + o + h);
        q->x3 = Draw_ScaleX(x + w), q->y3 = Draw_ScaleY(y + o + h);
        q->depth = depth;
        if (world)
            addPrim(&pDoubleBuffer->OT3D[entry], q);
        else
            addPrim(&pDoubleBuffer->OT[0], q);
        // Three units part the glyphs, so a width of 8 moves on by 11. A glyph drawn less than 4
        // wide gets one unit more.
        x += w + 3 + (w < 4 ? 1 : 0);
    }
    return true;
}

} // namespace

void Font_Init()
{
    gState.smallFont = reinterpret_cast<const SSpriteFrame*>(Spool_FindSequencerAnim("Fontsmll"));
    gState.smallFontFrames = 0;
    if (gState.smallFont != nullptr) {
        uint32_t count;
        // The frame count sits in the four bytes ahead of the first frame; memcpy reads it without
        // any demand on alignment.
        std::memcpy(&count, reinterpret_cast<const char*>(gState.smallFont) - 4, 4);
        gState.smallFontFrames = count;
    }
    gState.bigFont = reinterpret_cast<const SSpriteFrame*>(Spool_FindSequencerAnim("Font"));
    // The glyphs are read from their file until the level ends.
    Spool_KeepForLevel(gState.smallFont);
    Spool_KeepForLevel(gState.bigFont);
}

void Font_CensusWalk(void (*report)(const SCensusHold& hold, void* context), void* context)
{
    if (gState.smallFont) {
        SCensusHold h;
        h.holder = "the small sprite font";
        h.at = gState.smallFont;
        // Pointer and count are cleared together, so the count never vouches for frames that are
        // gone.
        h.set = [](const SCensusHold&, const void*) {
            gState.smallFont = nullptr;
            gState.smallFontFrames = 0;
        };
        report(h, context);
    }
    if (gState.bigFont) {
        SCensusHold h;
        h.holder = "the big sprite font";
        h.at = gState.bigFont;
        h.set = [](const SCensusHold&, const void*) { gState.bigFont = nullptr; };
        h.index = 1;
        report(h, context);
    }
}

// Text pointers from Font_NumberToString are stale after this, since the next number is written
// from character 0 again.
void Font_Reset()
{
    gState.cursor = 0;
    gState.queue[0].end = 1;
    gState.numberPos = 0;
}

void Font_Print(int x, int y, const char* text, int r, int g, int b, bool big)
{
    queue(x, y, nullptr, text, r, g, b, big);
}

void Font_PrintNumber(int x, int y, int number, int r, int g, int b, bool big)
{
    if (const char* s = Font_NumberToString(number))
        Font_Print(x, y, s, r, g, b, big);
}

void Font_Print3D(const CVector* position, const char* text, int r, int g, int b, bool big)
{
    // queue() takes a null position to mean screen text, so without this test the string would be
    // drawn at (0, 0).
    if (position != nullptr)
        queue(0, 0, position, text, r, g, b, big);
}

void Font_PrintNumber3D(const CVector* position, int number, int r, int g, int b, bool big)
{
    if (const char* s = Font_NumberToString(number))
        Font_Print3D(position, s, r, g, b, big);
}

char* Font_NumberToString(int n)
{
    char* start = &gState.numbers[gState.numberPos];
    const int begin = gState.numberPos;
    auto put = [&](char c) {
        ASSERT_HERE(gState.numberPos < kSpriteTextNumberChars, "Number string buffer overflow");
        if (gState.numberPos >= kSpriteTextNumberChars)
            return false;
        gState.numbers[gState.numberPos++] = c;
        return true;
    };
    // Unsigned, so the most negative number has a magnitude too.
    uint32_t v = uint32_t(n);
    bool ok = true;
    if (n < 0) {
        ok = put('-');
        v = 0u - v;
    }
    bool started = false;
    for (uint32_t divisor = 1000000000u; ok && divisor != 0; divisor /= 10) {
        const uint32_t digit = v / divisor;
        v %= divisor;
        // Leading zeros are skipped, but the last divisor always prints its digit, so 0 gives one
        // '0'. The number -305 takes five characters with its terminator.
        if (digit != 0 || started || divisor == 1) {
            started = true;
            ok = put(char('0' + digit));
        }
    }
    if (ok)
        ok = put('\0');
    if (!ok) {
        // A number cut short is not shown; its characters are given back.
        gState.numberPos = begin;
        return nullptr;
    }
    return start;
}

int Font_QueuedCount() { return gState.cursor; }

void Font_SetGlyphsForTest(const SSpriteFrame* frames, uint32_t count)
{
    gState.smallFont = frames;
    gState.smallFontFrames = frames != nullptr ? count : 0;
}

void Font_Display()
{
    ASSERT_HERE(gState.smallFont != nullptr, "Called Font_Display before font loaded");
    if (gState.smallFont == nullptr || pDoubleBuffer == nullptr || pDoubleBuffer->OT == nullptr)
        return;
    const SCamera* cam = pCurrentCamera;
    if (cam != nullptr) {
        gte_SetRotMatrix(&cam->ProjViewMatrix);
        // The translation is zero because the camera's position is subtracted from each string's
        // position below, before the rotation.
        const VECTOR zero{0, 0, 0, 0};
        gte_SetTransVector(&zero);
    }
    for (int i = 0; i < kSpriteTextSlots && gState.queue[i].end != 1; ++i) {
        const SStringSlot& s = gState.queue[i];
        int x = s.x, y = s.y, z = 0;
        if (s.world) {
            if (cam == nullptr || pCurrentViewport == nullptr)
                continue;
            // Positions carry 12 fraction bits while the camera is in whole units: a vx of 409600
            // counts as 100.
            const CVector rel((s.position.vx >> 12) - cam->PosX, (s.position.vy >> 12) - cam->PosY,
                              (s.position.vz >> 12) - cam->PosZ);
            gte_ldv0(&rel);
            gte_rtps();
            uint32_t sxy = 0;
            gte_stsxy(&sxy);
            z = _gte_reg_sz3;
            if (z < pCurrentViewport->Near || z > pCurrentViewport->Far)
                continue;
            // The projected point arrives packed, x in the low half and y in the high half, both
            // signed so that points off the left or top edge stay negative.
            x = int16_t(sxy & 0xFFFF);
            y = int16_t(sxy >> 16);
        }
        if (!drawString(s, x, y, s.world != 0, z))
            return;
    }
}

void SpriteText_ResetForTest() { gState = {}; }
CORVEL_RESET("spritetext", 425, SpriteText_ResetForTest)
