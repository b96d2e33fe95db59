#include "render/message.h"

#include <cstring>

#include "runtime/debug.h"
#include "base/mem.h"
#include "pc/d3dtimer.h"
#include "render/font.h"

Message* pMessageList = nullptr;

namespace {

Font gMessFont;
char gMessFontName[32];
bool gMessFontLoaded = false;
int gLastScale = 0;
int gSortMode = 0;

int interpolate(int start, int end, int frame, int duration)
{
    // A zero-length step has reached its end values.
    if (duration == 0)
        return end;
    return start + (end - start) * frame / duration;
}

void unlink(Message* m)
{
    if (m->pPrev != nullptr)
        m->pPrev->pNext = m->pNext;
    else if (pMessageList == m)
        pMessageList = m->pNext;
    if (m->pNext != nullptr)
        m->pNext->pPrev = m->pPrev;
    m->pNext = m->pPrev = nullptr;
}

} // namespace

Font& Mess_Font() { return gMessFont; }

void Mess_LoadFont(const char* name, int a, int b)
{
    ASSERT_HERE(!gMessFontLoaded, "Only 1 mess font is allowed.  Use the new fonttools code.");
    if (Font* f = FontManager::LoadFont(name))
        gMessFont = *f;
    std::memset(gMessFontName, 0, sizeof gMessFontName);
    if (name != nullptr)
        std::strncpy(gMessFontName, name, sizeof gMessFontName - 1);
    gMessFont.mVAlign = 2;
    gMessFont.mSpacing = a;
    gMessFont.mR = a;
    gMessFont.mShadowDX = b;
    gMessFont.mShadowDY = b;
    gMessFontLoaded = true;
}

void Mess_UnloadFont()
{
    ASSERT_HERE(gMessFontLoaded, "No mess font exists");
    if (!gMessFontLoaded)
        return;
    FontManager::UnloadFont(gMessFontName);
    // The copy's glyphs went with the managed font.
    gMessFont.mpGlyphs = nullptr;
    gMessFont.mNumGlyphs = 0;
    gMessFont.mClut = -1;
    gMessFontLoaded = false;
}

void Mess_SetJustify(int j)
{
    switch (j) {
    case 0: gMessFont.mHAlign = 1; break;
    case 1: gMessFont.mHAlign = 0; break;
    case 2: gMessFont.mHAlign = 2; break;
    default: break;
    }
}

void Mess_SetScale(int s) { gMessFont.mScale = s << 4; }

int Mess_GetScale() { return gMessFont.mScale / 16; }

void Mess_SetRGB(int r, int g, int b) { gMessFont.setRGB(r & 255, g & 255, b & 255); }

void Mess_DrawString(int x, int y, const char* text) { gMessFont.print(x, y, text, 0); }

void Mess_Print(int x, int y, const char* text, int) { gMessFont.print(x, y, text, 0); }

Message* Mess_New(const char* text, const SMessageProg* prog, int stacked, int x, int y)
{
    auto* m = static_cast<Message*>(Mem_NewAligned(sizeof(Message), 0, 1));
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
        Message* next = m->pNext;
        const SMessageProg* s = m->pProg;
        if (s == nullptr) {
            m = next;
            continue;
        }
        if (m->frame < s->duration) {
            ++m->frame;
            ++m->totalFrames;
        } else if (s->link == 0) {
            Mess_Delete(m);
        } else if (s->link != 127) {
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
        gLastScale = interpolate(s->startScale, s->endScale, f, d);
        Mess_SetScale(gLastScale);
        Mess_SetRGB(interpolate(s->startR, s->endR, f, d), interpolate(s->startG, s->endG, f, d),
                    interpolate(s->startB, s->endB, f, d));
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
    gSortMode = mode;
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

int Mess_GetWidth(const char* text) { return gMessFont.getWidth(text); }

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
    mA6 = 6 * (2 * mP0 - 2 * mP1 + mT0 + mT1);
    mB2 = 2 * (3 * mP1 - 3 * mP0 - 2 * mT0 - mT1);
}

int CHermite::Step()
{
    if (mCount < mFrames) {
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
