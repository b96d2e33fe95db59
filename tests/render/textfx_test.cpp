// Text effects: the falling letters' drop, floor and letter counter, the
// trick name's scale machine and bail colour, binding rules, and an effect
// working through a font's print with the blood sprite.
#include "render/textfx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/utils.h"
#include "runtime/globals.h"
#include "render/font.h"
#include "render/image.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/twod_env.h"

namespace {

// Each test gets a freshly built font with its drop shadow off, so a print adds only the records
// the effect and the glyph need, and a fixed random seed, so the delays chosen by Start repeat
// from run to run.
class TextEffects : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        FontManager::Init();
        const fixture::Bytes bytes = fixture::Fnt(fixture::SimpleFont(40, 8, 6, std::vector<int>(40, 8)));
        font_ = FontManager::AddFont(bytes.data(), bytes.size(), "fx.fnt");
        font_->mDropShadow = 0;
        Utils_SeedRandom(1);
    }
    // Effects are locals of the test bodies and are gone by now. The font's pointer is cleared
    // before the unload so that a test stopped halfway leaves nothing dangling. The globals return
    // to one player and not paused, because later tests read them.
    void TearDown() override
    {
        font_->setEffect(nullptr);
        FontManager::UnloadFont("fx.fnt");
        // Only one test loads the sprite, so the free depends on it being there.
        if (BloodSprite != nullptr)
            TextEffect_FreeBloodSprite();
        GNumberOfPlayers = 1;
        GPaused = 0;
        TwoDTest::TearDown();
    }
    Font* font_ = nullptr;
};

// The division is applied to the scaled difference, not to a weighted sum: (3008 - 4096) * 2 / 5 =
// -435, and 4096 - 435 = 3661. Weighting both ends first would give 3660.
TEST(TextEffectLerp, Values)
{
    EXPECT_EQ(TextEffect_Lerp(4096, 3008, 2, 5), 3661);
    EXPECT_EQ(TextEffect_Lerp(960, 4096, 5, 5), 4096);
    EXPECT_EQ(TextEffect_Lerp(960, 4096, 0, 5), 960);
    EXPECT_EQ(TextEffect_Lerp(128, 50, 3, 10), 105); // toward zero
}

TEST_F(TextEffects, FallingLetterDropsAndStopsAtTheFloor)
{
    FallingTextEffect fx;
    fx.Start();
    EXPECT_EQ(fx.mFloorY, 270);
    // Positions are in 1/4096 pixel, hence the shifts by 12. A negative delay is the number of
    // frames fallen: at -10 a blood letter drops 2 * 10 = 20 pixels and a plain one 10 * 10 = 100.
    // In the last row 250 + 20 is exactly 270, and reaching the floor already counts as landed.
    struct Case {
        int blood, delay, y;
        int expectedY, falling;
    };
    const Case cases[] = {
        {1, -10, 50, 70, 1},   // blood: 2 pixels a frame
        {0, -10, 50, 150, 1},  // otherwise t squared
        {1, 3, 50, 50, 1},     // not started: in place, still busy
        {0, -10, 200, 270, 0}, // would pass the floor: on it, landed
        {1, -10, 250, 270, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blood << " " << c.delay << " " << c.y);
        fx.mBlood = c.blood;
        fx.mDrops[0].mDelay = int16_t(c.delay);
        // The counter picks the drop record and moves on with each letter, so it goes back to 0
        // for the record filled in above. The falling flag is cleared too, since the call raises
        // it for a letter still busy.
        fx.mLetter = 0;
        fx.mFalling = 0;
        int x = 7 << 12, y = c.y << 12;
        fx.AdjustPosition(&x, &y);
        EXPECT_EQ(x, 7 << 12);
        EXPECT_EQ(y, c.expectedY << 12);
        EXPECT_EQ(fx.mFalling, c.falling);
        EXPECT_EQ(fx.mLetter, 1);
    }
    // The letter counter wraps at 32 drop records.
    fx.mBlood = 1;
    // Letter 32 uses record 0 again, whose delay of -5 gives a drop of 2 * 5 = 10 pixels.
    fx.mLetter = 32;
    fx.mDrops[0].mDelay = -5;
    int x = 0, y = 0;
    fx.AdjustPosition(&x, &y);
    EXPECT_EQ(y, 10 << 12);
    // With no letter falling the effect reports itself done, and asking also switches it off.
    fx.mFalling = 0;
    EXPECT_EQ(fx.IsDone(), 1);
    EXPECT_EQ(fx.mEnabled, 0);
}

TEST_F(TextEffects, FallingUpdateCountsDownUnlessTheGameIsHeld)
{
    FallingTextEffect fx;
    fx.Start();
    // The delay is random within 15 to 44, so the test compares with the value it started from.
    const int before = fx.mDrops[3].mDelay;
    EXPECT_GE(before, 15);
    EXPECT_LE(before, 44);
    fx.Update();
    EXPECT_EQ(fx.mDrops[3].mDelay, before - 1);
    EXPECT_EQ(fx.mAge, 1);
    GPaused = 1;
    fx.Update();
    EXPECT_EQ(fx.mDrops[3].mDelay, before - 1);
    GPaused = 0;
}

TEST_F(TextEffects, BindingRules)
{
    FallingTextEffect a, b;
    a.Bind(font_); // disabled: nothing at all
    EXPECT_EQ(font_->getEffect(), nullptr);
    a.Start();
    font_->mScale = 4096;
    a.Bind(font_);
    EXPECT_EQ(font_->getEffect(), &a);
    EXPECT_EQ(font_->mScale, 0); // scale never set
    b.Start();
    // Binding over another effect logs a complaint but still takes the font. Unbinding is
    // stricter: only the effect that holds the font may let go, so a is refused and b succeeds.
    b.Bind(font_);
    EXPECT_EQ(font_->getEffect(), &b);
    EXPECT_NE(log().find("Font has already been bound to another text effect"), std::string::npos);
    a.Unbind(font_);
    EXPECT_NE(log().find("Text effect not allowed to unbind"), std::string::npos);
    b.Unbind(font_);
    EXPECT_EQ(font_->getEffect(), nullptr);
}

TEST_F(TextEffects, TrickTextScalesByPlayers)
{
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        GNumberOfPlayers = players;
        TrickTextEffect fx;
        fx.Start();
        std::vector<int> scales;
        // Bind copies the current scale into the font, Unbind releases it and Update moves to the
        // next frame, so entry n is the scale drawn on frame n.
        for (int frame = 0; frame < 60; ++frame) {
            fx.Bind(font_);
            scales.push_back(font_->mScale);
            fx.Unbind(font_);
            fx.Update();
        }
        // One player sees the name grow from 960 to 4096 and settle at 3008. With two players the
        // peak equals the resting size of 2368, so there is no overshoot. By frame 20 both are at
        // rest, and by frame 59 the name has shrunk to nothing.
        const int rest = players == 1 ? 3008 : 2368;
        const int peak = players == 1 ? 4096 : 2368;
        EXPECT_EQ(scales[0], 960);
        EXPECT_EQ(*std::max_element(scales.begin(), scales.end()), peak);
        EXPECT_EQ(scales[20], rest);
        EXPECT_EQ(scales.back(), 0);
        EXPECT_EQ(fx.mState, 7);
    }
}

TEST_F(TextEffects, BailReturnsToRestWhileTurningRed)
{
    TrickTextEffect fx;
    fx.Start();
    // Three frames leave the name partway through its opening moves, so the bail has to start from
    // an in-between scale, which it keeps in mBailScale.
    for (int i = 0; i < 3; ++i) {
        fx.Bind(font_);
        fx.Unbind(font_);
        fx.Update();
    }
    const int at = fx.mScale;
    fx.Bail();
    EXPECT_EQ(fx.mBailScale, at);
    unsigned char r = 128, g = 128, b = 128;
    // The colour change begins from the caller's own colour, so red is still 128 on the frame of
    // the bail. Ten frames later the same variables have reached 255, 50, 50.
    fx.AdjustColour(&r, &g, &b);
    EXPECT_EQ(r, 128);
    for (int i = 0; i < 10; ++i) {
        fx.Bind(font_);
        fx.Unbind(font_);
        fx.Update();
    }
    fx.Bind(font_);
    EXPECT_EQ(font_->mScale, 3008);
    fx.Unbind(font_);
    EXPECT_EQ(fx.mState, 6);
    fx.AdjustColour(&r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 50);
    EXPECT_EQ(b, 50);
    EXPECT_EQ(fx.IsDone(), 1);
}

TEST_F(TextEffects, FallingBloodThroughAFontPrint)
{
    fixture::BmpLayout blood;
    blood.width = blood.height = 8;
    blood.palette = {0, 0xFF0000};
    blood.pixels.assign(64, 1);
    writeData("r7blood.bmp", fixture::Bmp(blood));
    TextEffect_LoadBloodSprite();
    ASSERT_NE(BloodSprite, nullptr);
    EXPECT_EQ(BloodSprite->mShaded, 1);

    FallingTextEffect fx;
    fx.Start();
    fx.SetBlood(1);
    fx.SetScale(4096);
    // Giving all letters the same record replaces the random delays. At -10 a blood letter has
    // dropped 20 pixels, from 50 to 70.
    for (SDrop& d : fx.mDrops)
        d = SDrop{-10, 4, 0, 0};
    fx.Bind(font_);
    font_->print(100, 50, "A", 0);
    fx.Unbind(font_);

    // Newest first: the clip area, the sprite, the full-screen area, the glyph.
    auto records = overlay();
    ASSERT_EQ(records.size(), 4u);
    // The clip is 20 high, the distance fallen, so the sprite shows only along the letter's path.
    // In list order the 512-wide area follows the sprite and lifts the clip before the glyph.
    auto* clip = reinterpret_cast<DR_AREA*>(records[0]);
    EXPECT_EQ(getcode(clip), PRIM_CODE_DRAWAREA);
    EXPECT_EQ(clip->x, 100);
    EXPECT_EQ(clip->y, 50);
    EXPECT_EQ(clip->w, 16);
    EXPECT_EQ(clip->h, 20);
    // The two low bits of the code choose blending and raw texturing, so they are masked off to
    // leave the textured four-point polygon.
    EXPECT_EQ(getcode(records[1]) & ~3, 0x2C);
    EXPECT_EQ(reinterpret_cast<DR_AREA*>(records[2])->w, 512);
    auto* glyph = reinterpret_cast<POLY_FT4*>(records[3]);
    EXPECT_EQ(glyph->y0, Draw_ScaleY(70)); // 20 lower
    EXPECT_EQ(glyph->tag.r0, 255);
    EXPECT_EQ(glyph->tag.g0, 50);

    struct Fade {
        int age, value;
    };
    // The brightness holds at 96 up to age 50. The next value fits a loss of 3 a frame, 96 - 10 *
    // 3 = 66 at age 60, and by age 90 it stops at 0 instead of going negative.
    for (const Fade& f : {Fade{0, 96}, Fade{50, 96}, Fade{60, 66}, Fade{90, 0}}) {
        fx.mAge = f.age;
        fx.FadeBlood();
        EXPECT_EQ(BloodSprite->mR, f.value) << f.age;
    }
    EXPECT_EQ(BloodSprite->mSemiTrans, 1);
}

TEST_F(TextEffects, FallingWithoutBloodSpriteReportsIt)
{
    FallingTextEffect fx;
    fx.Start();
    fx.SetBlood(1);
    fx.SetScale(4096);
    fx.Bind(font_);
    // The print must get through without a sprite and leave a message in the log.
    font_->print(0, 0, "A", 0);
    fx.Unbind(font_);
    EXPECT_NE(log().find("No blood sprite"), std::string::npos);
}

} // namespace
