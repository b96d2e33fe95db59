/*
 * Animates a printed string by moving, tinting and scaling its letters as a font draws them. Start
 * arms an effect, Update counts frames, and Bind hooks it to the font and sets that frame's scale;
 * the per-glyph methods then read those counters until Unbind. IsDone also switches a finished
 * effect off by clearing mEnabled. Failed checks only log, so the early returns beside them are
 * what keeps a null pointer from being used.
 */
#include "render/textfx.h"

#include "runtime/debug.h"
#include "base/utils.h"
#include "runtime/globals.h"
#include "render/db.h"
#include "render/font.h"
#include "render/image.h"
#include "runtime/prim.h"
#include "platform/reset.h"

STextFxState gTextFx;

RotateSprite*& BloodSprite = gTextFx.BloodSprite;

namespace {

bool gameHeld() { return GPaused.load() != 0 || GFrozen.load() != 0; }

} // namespace

// Integer blend giving a at t = 0 and b at t = n, each step rounded toward a: from 960 to 4096,
// step 2 of 5 is 960 + 6272 / 5 = 2214. With n = 0 it answers b, which avoids a division by zero.
int TextEffect_Lerp(int a, int b, int t, int n)
{
    ASSERT_HERE(t >= 0 && t <= n, "Scale out of range");
    if (n == 0)
        return b;
    return a + ((b - a) * t) / n;
}

// ---- TextEffect ----

void TextEffect::Bind(Font* font)
{
    if (!mEnabled)
        return;
    ASSERT_HERE(font != nullptr, "No font to bind");
    if (font == nullptr)
        return;
    ASSERT_HERE(font->getEffect() == nullptr, "Font has already been bound to another text effect");
    font->setEffect(this);
}

void TextEffect::Unbind(Font* font)
{
    if (!mEnabled || font == nullptr)
        return;
    ASSERT_HERE(font->getEffect() == this, "Text effect not allowed to unbind");
    font->setEffect(nullptr);
}

void TextEffect::AdjustPosition(int* x, int* y)
{
    if (mEnabled)
        ASSERT_HERE(x != nullptr && y != nullptr, "No pointer to return variable");
}

void TextEffect::AdjustColour(unsigned char* r, unsigned char* g, unsigned char* b)
{
    if (mEnabled)
        ASSERT_HERE(r != nullptr && g != nullptr && b != nullptr, "No pointer to return variable");
}

void TextEffect::AfterGlyph(int, int, int, int) {}

// ---- FallingTextEffect ----

void FallingTextEffect::Start()
{
    mEnabled = 1;
    for (SDrop& d : mDrops) {
        d.mDelay = int16_t(Utils_Random(30) + 15);
        d.mXOffset = int16_t(Utils_Random(48));
        d.mYOffset = 0;
        // The mask wraps a negative tilt into 12 bits: -28 becomes 4068.
        d.mAngle = int16_t((Utils_Random(256) - 128) & 0xFFF);
    }
    mFloorY = SCREENHEIGHT + 30;
    // Drawn afresh at each start, so a SetBlood call counts only when made after this one.
    mBlood = Utils_Random(2) == 0 ? 1 : 0;
    mAge = 0;
}

void FallingTextEffect::Update()
{
    if (!mEnabled || gameHeld())
        return;
    for (SDrop& d : mDrops)
        --d.mDelay;
    ++mAge;
}

void FallingTextEffect::Bind(Font* font)
{
    TextEffect::Bind(font);
    if (!mEnabled)
        return;
    ASSERT_HERE(font != nullptr, "No font to bind");
    if (font != nullptr)
        font->mScale = mScale;
    // Both counters describe one printing of the string, so they restart at each bind; a given
    // letter then meets the same drop every frame.
    mFalling = 0;
    mLetter = 0;
}

void FallingTextEffect::AdjustPosition(int* x, int* y)
{
    ASSERT_HERE(mEnabled != 0, "Text effect not enabled");
    ASSERT_HERE(x != nullptr && y != nullptr, "No pointer to return variable");
    if (!mEnabled || y == nullptr)
        return;
    const SDrop& drop = mDrops[mLetter & 31];
    if (drop.mDelay >= 0) {
        ++mFalling;
    } else {
        const int t = -drop.mDelay;
        // Bleeding letters slide 2 units a frame, the others speed up with the square of time:
        // after 10 frames 20 units against 100, shifted to 20.12.
        const int d = (mBlood ? 2 * t : t * t) << 12;
        // A letter that would reach the floor is pinned there and no longer counted. The floor
        // lies 30 units past the screen height, so the letter ends out of view.
        if (*y + d < (mFloorY << 12)) {
            *y += d;
            ++mFalling;
        } else {
            *y = mFloorY << 12;
        }
    }
    ++mLetter;
}

void FallingTextEffect::AdjustColour(unsigned char* r, unsigned char* g, unsigned char* b)
{
    ASSERT_HERE(mEnabled != 0, "Text effect not enabled");
    ASSERT_HERE(r != nullptr && g != nullptr && b != nullptr, "No pointer to return variable");
    if (!mEnabled || r == nullptr || g == nullptr || b == nullptr)
        return;
    *r = 255;
    *g = 50;
    *b = 50;
}

void FallingTextEffect::AfterGlyph(int x, int y, int, int newY)
{
    ASSERT_HERE(BloodSprite != nullptr, "No blood sprite");
    if (!mEnabled || !mBlood || BloodSprite == nullptr)
        return;
    const int px = x >> 12, py = y >> 12;
    if (px > 512 || px < -16)
        return;
    // Opens the full area first, since the previous glyph left it at its own narrow box.
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
    BloodSprite->mScale = 8192;
    const SDrop& drop = mDrops[mLetter & 31];
    BloodSprite->draw(px - drop.mXOffset, py - drop.mYOffset, int(drop.mAngle));
    int w = 16, h = (newY - y) >> 12;
    if (px + w > 512)
        w = 512 - px;
    if (py + h > SCREENHEIGHT)
        h = SCREENHEIGHT - py;
    ASSERT_HERE(px + w <= 512, "Clip width is bad");
    ASSERT_HERE(py + h <= SCREENHEIGHT, "Clip height is bad");
    Draw_SetArea(px, py, w, h, false);
}

int FallingTextEffect::IsDone()
{
    // The count is complete only after the whole string has been printed; between Bind and the
    // first letter it is 0 and would end the effect.
    mEnabled = mFalling != 0;
    return mFalling == 0 ? 1 : 0;
}

void FallingTextEffect::FadeBlood()
{
    if (!mEnabled || !mBlood)
        return;
    ASSERT_HERE(BloodSprite != nullptr, "No blood sprite");
    if (BloodSprite == nullptr)
        return;
    BloodSprite->mSemiTrans = 1;
    BloodSprite->mBlendMode = 1;
    int v = 96;
    if (mAge > 50) {
        // Joins the steady 96 without a jump (246 - 3 * 50 = 96) and reaches 0 at age 82.
        v = 246 - 3 * mAge;
        if (v < 0)
            v = 0;
    }
    BloodSprite->mR = BloodSprite->mG = BloodSprite->mB = uint8_t(v);
}

// ---- TrickTextEffect ----

void TrickTextEffect::Start()
{
    mEnabled = 1;
    mTime = 0;
    mState = 1;
}

void TrickTextEffect::Update()
{
    if (mEnabled && !gameHeld())
        ++mTime;
}

void TrickTextEffect::Bind(Font* font)
{
    TextEffect::Bind(font);
    if (!mEnabled || font == nullptr)
        return;
    const int rest = GNumberOfPlayers <= 1 ? 3008 : 2368;
    // With two players peak equals rest, so state 2 is a five-frame hold instead of a shrink from
    // 4096 to 3008.
    const int peak = GNumberOfPlayers == 1 ? 4096 : rest;
    // A step past its end (a frame counted while not printed) counts as its end.
    auto lerp = [this](int a, int b, int n) { return TextEffect_Lerp(a, b, mTime < n ? mTime : n, n); };
    auto leave = [this](int n, int next) {
        if (mTime >= n) {
            mState = next;
            mTime = 0;
        }
    };
    // The scale is worked out before leave clears mTime, so the last frame of a state shows its
    // end value. States 1 to 4 run on into 7; 5 is entered through Bail and leads to 6.
    switch (mState) {
    case 0: ASSERT_HERE(false, "Should not be null trick state"); break;
    case 1: font->mScale = lerp(960, peak, 5), leave(5, 2); break;
    case 2: font->mScale = lerp(peak, rest, 5), leave(5, 3); break;
    case 3: font->mScale = rest, leave(30, 4); break;
    case 4: font->mScale = lerp(rest, 0, 10), leave(10, 7); break;
    case 5: font->mScale = lerp(mBailScale, rest, 10), leave(10, 6); break;
    case 7: font->mScale = 0; break;
    default: break;
    }
    mScale = font->mScale;
}

void TrickTextEffect::Bail()
{
    // mScale was stored by the last Bind, so the bail starts from the size last used.
    mBailScale = mScale;
    mState = 5;
    mTime = 0;
}

void TrickTextEffect::AdjustColour(unsigned char* r, unsigned char* g, unsigned char* b)
{
    ASSERT_HERE(mEnabled != 0, "Text effect not enabled");
    ASSERT_HERE(r != nullptr && g != nullptr && b != nullptr, "No pointer to return variable");
    if (!mEnabled || r == nullptr || g == nullptr || b == nullptr)
        return;
    if (mState != 5 && mState != 6)
        return;
    // Entering state 6 put mTime back to 0; pinning it at 10 keeps the full red from falling back
    // to 128.
    if (mState == 6)
        mTime = 10;
    const int t = mTime < 10 ? mTime : 10;
    const int red = TextEffect_Lerp(128, 255, t, 10), other = TextEffect_Lerp(128, 50, t, 10);
    ASSERT_HERE(red >= 0 && red <= 255 && other >= 0 && other <= 255, "Invalid RGB");
    *r = uint8_t(red);
    *g = *b = uint8_t(other);
}

int TrickTextEffect::IsDone()
{
    if (mState == 6)
        mEnabled = 0;
    return mEnabled ? 0 : 1;
}

void TextEffect_LoadBloodSprite()
{
    ASSERT_HERE(BloodSprite == nullptr, "Sprite should be empty");
    if (BloodSprite != nullptr)
        return;
    BloodSprite = new RotateSprite(const_cast<char*>("r7blood.bmp"), 1, 32, 32);
    BloodSprite->removeFromMemory();
    BloodSprite->mShaded = 1;
}

void TextEffect_FreeBloodSprite()
{
    ASSERT_HERE(BloodSprite != nullptr, "Sprite does not exist");
    delete BloodSprite;
    BloodSprite = nullptr;
}

void TextEffect_ResetForTest() { gTextFx = {}; }
CORVEL_RESET("textfx", 365, TextEffect_ResetForTest)
