/*
 * Keeps a linked list of timed messages and prints them with one shared font. Mess_New puts a
 * message at the head, Mess_Update moves it through its step program, and Mess_Display
 * interpolates the current step's values and writes them into the font just before each print.
 * Justification, scale and colour therefore stay in the font afterwards, for whoever prints next.
 * At the end stands CHermite, a separate fixed-point curve stepper.
 */
#include "render/message.h"

#include <cstring>

#include "runtime/debug.h"
#include "base/mem.h"
#include "pc/d3dtimer.h"
#include "render/font.h"
#include "platform/reset.h"

SMessageState gMessage;

Message*& pMessageList = gMessage.pMessageList;

namespace {

// What only this file reads.
struct State {
    Font messFont;
    char messFontName[32] = {};
    bool messFontLoaded = false;
    int lastScale = 0;
    int sortMode = 0;
};
State gState;

// Integer division drops the fraction: from 0 to 100 at frame 3 of 4 gives 300 / 4 = 75.
int interpolate(int start, int end, int frame, int duration)
{
    // A zero-length step has reached its end values.
    if (duration == 0)
        return end;
    return start + (end - start) * frame / duration;
}

void unlink(Message* m)
{
    // The head has no predecessor, so the list pointer itself must move on. The comparison with
    // the head keeps a message outside the list from replacing it.
    if (m->pPrev != nullptr)
        m->pPrev->pNext = m->pNext;
    else if (pMessageList == m)
        pMessageList = m->pNext;
    if (m->pNext != nullptr)
        m->pNext->pPrev = m->pPrev;
    m->pNext = m->pPrev = nullptr;
}

} // namespace

Font& Mess_Font() { return gState.messFont; }

void Mess_LoadFont(const char* name, int a, int b)
{
    ASSERT_HERE(!gState.messFontLoaded, "Only 1 mess font is allowed.  Use the new fonttools code.");
    if (Font* f = FontManager::LoadFont(name))
        gState.messFont = *f;
    std::memset(gState.messFontName, 0, sizeof gState.messFontName);
    // Copying at most 31 characters into the cleared buffer keeps the terminator. The name is kept
    // because Mess_UnloadFont releases the managed font by it.
    if (name != nullptr)
        std::strncpy(gState.messFontName, name, sizeof gState.messFontName - 1);
    gState.messFont.mVAlign = 2;
    gState.messFont.mSpacing = a;
    gState.messFont.mR = a;
    gState.messFont.mShadowDX = b;
    gState.messFont.mShadowDY = b;
    gState.messFontLoaded = true;
}

void Mess_UnloadFont()
{
    ASSERT_HERE(gState.messFontLoaded, "No mess font exists");
    if (!gState.messFontLoaded)
        return;
    FontManager::UnloadFont(gState.messFontName);
    // The copy's glyphs went with the managed font.
    gState.messFont.mpGlyphs = nullptr;
    gState.messFont.mNumGlyphs = 0;
    gState.messFont.mClut = -1;
    gState.messFontLoaded = false;
}

void Mess_SetJustify(int j)
{
    // Programs and the font number alignments differently: 0 and 1 change places. Any other value
    // leaves the alignment as it was.
    switch (j) {
    case 0: gState.messFont.mHAlign = 1; break;
    case 1: gState.messFont.mHAlign = 0; break;
    case 2: gState.messFont.mHAlign = 2; break;
    default: break;
    }
}

// Message scales have 256 as 1.0 and the font has 4096, hence the factor of 16.
void Mess_SetScale(int s) { gState.messFont.mScale = s << 4; }

int Mess_GetScale() { return gState.messFont.mScale / 16; }

void Mess_SetRGB(int r, int g, int b) { gState.messFont.setRGB(r & 255, g & 255, b & 255); }

void Mess_DrawString(int x, int y, const char* text) { gState.messFont.print(x, y, text, 0); }

void Mess_Print(int x, int y, const char* text, int) { gState.messFont.print(x, y, text, 0); }

Message* Mess_New(const char* text, const SMessageProg* prog, int stacked, int x, int y)
{
    auto* m = static_cast<Message*>(Mem_NewAligned(sizeof(Message), 0, 1));
    // Clearing the block starts the frame counters at 0 and leaves pPrev null, as the new head
    // needs.
    std::memset(m, 0, sizeof *m);
    m->pText = text;
    m->pProg = prog;
    m->stacked = uint8_t(stacked);
    m->xOffset = int16_t(x);
    m->yOffset = int16_t(y);
    m->pNext = pMessageList;
    if (pMessageList != nullptr)
        pMessageList->pPrev = m;
    pMessageList = m;
    return m;
}

void Mess_Delete(Message* m)
{
    ASSERT_HERE(m != nullptr, "Tried to delete a NULL pMessage");
    if (m == nullptr)
        return;
    unlink(m);
    Mem_DeleteAligned(m);
}

void Mess_DeleteAll()
{
    while (pMessageList != nullptr)
        Mess_Delete(pMessageList);
}

void Mess_Update()
{
    for (Message* m = pMessageList; m != nullptr;) {
        // The successor is read first because Mess_Delete may free m below.
        Message* next = m->pNext;
        const SMessageProg* s = m->pProg;
        if (s == nullptr) {
            m = next;
            continue;
        }
        // The frame runs up to and including the duration, and the link is followed one update
        // later. With duration 2, two updates raise the frame to 1 and 2 and the third takes the
        // link. Link 127 leaves the frame at the duration, so the end values stay on show.
        if (m->frame < s->duration) {
            ++m->frame;
            ++m->totalFrames;
        } else if (s->link == 0) {
            Mess_Delete(m);
        } else if (s->link != 127) {
            // The link counts from the current step, so a program's steps must lie in one array.
            m->pProg = s + s->link;
            m->frame = 0;
            ++m->totalFrames;
        }
        m = next;
    }
}

void Mess_Display()
{
    int stacked = 0;
    for (const Message* m = pMessageList; m != nullptr; m = m->pNext)
        if (m->stacked)
            ++stacked;
    // Stacked messages sit 32 apart, centred on their own y: three get the offsets 32, 0 and -32.
    // The list starts with the newest, which takes the largest offset.
    int stack = (stacked - 1) * 16;
    for (const Message* m = pMessageList; m != nullptr; m = m->pNext) {
        const SMessageProg* s = m->pProg;
        if (s == nullptr)
            continue;
        const int f = m->frame, d = s->duration;
        if (s->flashPeriod != 0 && (f / s->flashPeriod) % 2 == 0)
            continue;
        ASSERT_HERE(d != 0, "Zero duration in message program");
        Mess_SetJustify(s->justify);
        gState.lastScale = interpolate(s->startScale, s->endScale, f, d);
        Mess_SetScale(gState.lastScale);
        Mess_SetRGB(interpolate(s->startR, s->endR, f, d), interpolate(s->startG, s->endG, f, d),
                    interpolate(s->startB, s->endB, f, d));
        // Replaces the step's colour: red climbs from 0 to 228 in steps of 12 over 20 vblanks,
        // then starts again.
        if (s->rainbow != 0)
            Mess_SetRGB(int(uint32_t(GameVblanks.load()) % 20) * 12, 100, 100);
        const int x = interpolate(s->startX, s->endX, f, d) + m->xOffset;
        int y = interpolate(s->startY, s->endY, f, d) + m->yOffset;
        if (m->stacked) {
            y += stack;
            stack -= 32;
        }
        Mess_Print(x, y, m->pText, interpolate(s->startSpacing, s->endSpacing, f, d));
    }
}

void Mess_SetSortMode(int mode)
{
    ASSERT_HERE(mode == 0 || mode == 1, "Illegal sort value");
    gState.sortMode = mode;
}

void Mess_SetCurrentFont(Font*) { DEBUG_printf("Mess_SetCurrentFont is no longer used.\n"); }

void Mess_SetCurrentFont(const char*) { DEBUG_printf("Mess_SetCurrentFont is no longer used.\n"); }

bool Mess_Exists(const Message* m)
{
    for (const Message* p = pMessageList; p != nullptr; p = p->pNext)
        if (p == m)
            return true;
    return false;
}

int Mess_GetWidth(const char* text) { return gState.messFont.getWidth(text); }

void Mess_ResetForTest()
{
    gMessage = {};
    gState = {};
}
CORVEL_RESET("message", 355, Mess_ResetForTest)

void CHermite::Set(int p0, int p1, int t0, int t1)
{
    mP0 = p0;
    mP1 = p1;
    mT0 = t0;
    mT1 = t1;
}

void CHermite::Start(int n)
{
    mFrames = n;
    mCount = 0;
    // The coefficients are stored multiplied by 6 and 2, and Step divides them back. Set must come
    // before Start, which reads its values.
    mA6 = 6 * (2 * mP0 - 2 * mP1 + mT0 + mT1);
    mB2 = 2 * (3 * mP1 - 3 * mP0 - 2 * mT0 - mT1);
}

int CHermite::Step()
{
    if (mCount < mFrames) {
        // Evaluates the cubic by Horner's scheme, with t in 4096ths and 64-bit products against
        // overflow. From 0 to 40960 with zero tangents, at count 4 of 8, t is 2048 and v goes
        // -81920, 81920, 40960, 20480, which returns 5.
        const int64_t t = int64_t(mCount) * 4096 / mFrames;
        int64_t v = mA6 / 6;
        v = (v * t >> 12) + mB2 / 2;
        v = (v * t >> 12) + mT0;
        v = (v * t >> 12) + mP0;
        mValue = int(v >> 12);
        ++mCount;
    }
    return mValue;
}
