/*
 * Runs the level select from loading its fonts to returning the choice. LevelSel_Main builds a
 * LevelSelectScreen and hands it to FrontLoop_RunUntilDone, and isDone supplies the accepted level
 * or -1. A left or right press goes through changeLevel, which moves the shared cursor
 * LevelSel_CurrentLevel and passes the new level to the title, globe, video and goal elements; the
 * title and the globe then move towards it in their own updates. The constructor resets the spool
 * manager before it builds the elements and starts it after them, and the title panel's update
 * pumps it. The cursor outlives the screen, so the next visit opens on the same level.
 */
#include "game/front/levelsel.h"

#include <algorithm>
#include <cstring>

#include "base/sfx.h"
#include "game/front/frontend2.h"
#include "game/front/frontloop.h"
#include "game/front/goalwin.h"
#include "game/front/videowin.h"
#include "game/leveltable.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/d3dinit.h"
#include "pc/pad.h"
#include "pc/pclibgpu.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "runtime/prim.h"
#include "world/m3d.h"
#include "world/objects/camera.h"
#include "world/spool.h"
#include "world/spooler.h"

SLevelSelState gLevelSel;
int& LevelSel_CurrentLevel = gLevelSel.LevelSel_CurrentLevel;

namespace {

void ResetLevelSel() { gLevelSel = {}; }

constexpr int kSoundAccept = 145, kSoundBack = 147, kSoundLevel = 234;
constexpr const char* kFontNames[] = {"mainf.fnt", "r7font2.fnt", "r7font1.fnt", "ingame1.fnt"};

// Callers can read the fields without a null test: a level without a record yields an empty static
// one, whose names Text then turns into a blank.
const SLevelInfo& Level(int level)
{
    static const SLevelInfo kNone{};
    const SLevelInfo* info = Level_Info(level);
    return info != nullptr ? *info : kNone;
}

// Null and empty strings both become one blank, so the text elements receive a string with at
// least one character.
const char* Text(const char* s) { return s != nullptr && s[0] != 0 ? s : " "; }

// Design-space x (512 wide) and y (240 high) in screen pixels.
uint16_t PixelX(int x) { return uint16_t(std::max(x * ScreenWidth / 512, 0)); }
// The clamp comes before the cast because a negative value would wrap to a huge uint16_t edge. On
// a screen 480 high, y 120 gives 120 * 480 / 240 = 240.
uint16_t PixelY(int y) { return uint16_t(std::max(y * ScreenHeight / 240, 0)); }

// Copies at most size - 1 characters; true when the text fitted.
bool CopyName(char* dst, size_t size, const char* src, size_t length)
{
    // The test is strict to leave room for the terminator: with a size of 20, 19 characters fit,
    // while 20 are cut to 19 and reported as not fitting.
    const bool fits = length < size;
    const size_t n = fits ? length : size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return fits;
}

} // namespace

CORVEL_RESET("levelsel", 627, ResetLevelSel)

// ---------------------------------------------------------------------------
// The versus panel.

VersusPanel::VersusPanel(int player, int homeX, int homeY, int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY), mFont(FrontLoop_CopyOfLoadedFont("r7font1.fnt", 2, 2, 3584))
{
    const SSkaterInfo& skater = Player_SkaterInfo(Player_GetSkater(player != 0 ? 1 : 0));
    const char* full = skater.DisplayName != nullptr ? skater.DisplayName : "";
    // The name is split at its first blank only, so "One Two Three" gives "One" and "Two Three".
    // Without a blank the whole name is the first name and the last name stays empty.
    const char* blank = std::strchr(full, ' ');
    const size_t firstLength = blank != nullptr ? size_t(blank - full) : std::strlen(full);
    const char* last = blank != nullptr ? blank + 1 : "";
    // A name part too long for its buffer is cut to fit.
    const bool firstFits = CopyName(mFirstName, sizeof mFirstName, full, firstLength);
    const bool lastFits = CopyName(mLastName, sizeof mLastName, last, std::strlen(last));
    ASSERT_HERE(firstFits && lastFits, "overload");

    if (player != 0)
        addItem(new SpriteScreenElement("r7versus.bmp", -76, -45, -76, -45, 0, 0));
    mpFace = new SpriteScreenElement(skater.FaceBitmap, 0, -32, 0, -32, 0, 0);
    addItem(mpFace);
    mpLastName = new TextScreenElement(Text(mLastName), &mFont, -2, 14, -2, -30);
    addItem(mpLastName);
    mpFirstName = new TextScreenElement(Text(mFirstName), &mFont, -2, 4, -2, -20);
    addItem(mpFirstName);
}

VersusPanel::~VersusPanel() = default;

// ---------------------------------------------------------------------------
// The globe.

GlobeElement::GlobeElement(int homeX, int homeY, int startX, int startY) : ScreenElement(homeX, homeY, startX, startY)
{
    // The region number is kept for the element's lifetime: BindFile takes it below, draw tests it
    // and the destructor clears the region.
    mRegion = Spool_PSX("globe", 0, 0, 1);
    SpoolSync();
    ASSERT_HERE(mRegion >= 0, "No globe");
    mViewport.Right = PixelX(342);
    mViewport.Bottom = PixelY(120);
    mViewport.Left = PixelX(171);
    mViewport.Top = PixelY(0);
    mViewport.Near = 10;
    mViewport.Far = 30000;
    mViewport.Projection = 3413;

    mGlobe.mFlags = 0;
    // Positions carry 12 fraction bits, so this is -80 whole units; layout moves the globe in the
    // same scale.
    mGlobe.mPos = CVector(0, 0, -80 << 12);
    mGlobe.mAngles.Zero();
    // After a failed load mRegion is negative and would become a large index in the uint8_t cast,
    // so region 0 stands in. The model is still not drawn then, because draw tests mRegion itself.
    mGlobe.BindFile(uint8_t(mRegion >= 0 ? mRegion : 0), 0);
    mGlobe.mFrame = 0;
    mGlobe.mTintIndex = 0;
    mGlobe.mAnim = 0;
    mGlobe.mNextItem = nullptr;
    mGlobe.mRGB = 0xFF00;

    // The globe uses the global PlayerCamera[0] rather than a camera of its own; draw renders with
    // whatever this entry holds at that time.
    SCamera& camera = PlayerCamera[0];
    ZKSTUB_IdentityMatrix(&camera.CameraMatrix);
    VECTOR t{0, 0, -300, 0};
    TransMatrix(&camera.CameraMatrix, &t);
    // The renderer places models relative to the camera's position.
    camera.PosX = t.vx;
    camera.PosY = t.vy;
    camera.PosZ = t.vz;
    M3d_SetFog(10, 6000, 2048);
    M3d_Init();

    mpCrossHair = new Sprite2(const_cast<char*>("r7crossh.bmp"), 1, 0, 0);
    mpCrossHair->removeFromMemory();
    mpCrossHair->mXAlign = 1;
    mpCrossHair->mYAlign = 1;

    const SLevelInfo& shown = Level(LevelSel_CurrentLevel);
    // Current and target values start equal, so the globe opens on the shown level without
    // turning.
    mAngle = mTargetAngle = shown.GlobeSpin;
    mCrossHairOffset = mTargetCrossHairOffset = shown.CrossHairOffset;
}

GlobeElement::~GlobeElement()
{
    if (mRegion >= 0) {
        ClearRegion(mRegion, 1, 0);
        PSXRegions[mRegion].Name[0] = 0;
    }
    delete mpCrossHair;
}

// Moves only the targets; update eases the angle and the cross-hair there over the following
// frames. A call in mid-turn simply redirects the movement from where it is.
void GlobeElement::setLevel(int level)
{
    const SLevelInfo& info = Level(level);
    mTargetAngle = info.GlobeSpin;
    mTargetCrossHairOffset = info.CrossHairOffset;
}

void GlobeElement::update()
{
    // The easing comes after this line, so the model shows each new angle one update later.
    mGlobe.mAngles.vy = int16_t(mAngle);
    int d = mTargetAngle - mAngle;
    // The short way round.
    if (d > 2048) {
        // A turn is 4096 units. From angle 100 to target 4000, d is 3900, so the target becomes
        // -96 and d becomes -196; the step is -49 and the angle goes to 51 instead of climbing
        // nearly a full turn.
        mTargetAngle -= 4096;
        d -= 4096;
    } else if (d < -2048) {
        mTargetAngle += 4096;
        d += 4096;
    }
    // Differences of 1 to 3 shifted right by two give 0, so without this snap the globe would stop
    // just short of its target.
    if (d >= -3 && d <= 3)
        mAngle = mTargetAngle;
    else
        mAngle += d >> 2;
    // Angle and target shift by the same full turn, which brings the angle back into range without
    // changing the distance left: -20 and -96 become 4076 and 4000.
    if (mAngle < 0) {
        mAngle += 4096;
        mTargetAngle += 4096;
    } else if (mAngle >= 4096) {
        mAngle -= 4096;
        mTargetAngle -= 4096;
    }
    // The cross-hair eases in the same way but needs no wrapping, since its offset is a straight
    // distance on the screen.
    const int e = mTargetCrossHairOffset - mCrossHairOffset;
    if (e >= -3 && e <= 3)
        mCrossHairOffset = mTargetCrossHairOffset;
    else
        mCrossHairOffset += e >> 2;
    ScreenElement::update();
}

void GlobeElement::draw(int x, int y)
{
    const int cx = getX() + x, cy = getY() + y;
    // The viewport is rebuilt on each draw so that it follows the element. Around a centre of 367,
    // 70 it spans 302 to 432 across and 30 to 110 down, in design units.
    mViewport.Left = PixelX(cx - 65);
    mViewport.Right = PixelX(cx + 65);
    mViewport.Top = PixelY(cy - 40);
    mViewport.Bottom = PixelY(cy + 40);
    if (mRegion >= 0 && PSXRegions[mRegion].pFile != nullptr) {
        M3d_RenderSetup(&PlayerCamera[0], &mViewport, pDoubleBuffer != nullptr ? pDoubleBuffer->OT3D : nullptr);
        M3d_Render(&mGlobe);
        M3d_RenderCleanup();
    }
    // The cross-hair does not depend on the model: it is drawn even when the globe's region is
    // unavailable.
    if (mpCrossHair != nullptr)
        mpCrossHair->draw(cx, cy + mCrossHairOffset, 0);
}

// Holding Circle moves the globe in height and depth; holding Square shifts the cross-hair with up
// and down and turns the globe with left and right. Changes go to the live element and are
// printed, not stored in the level table.
void GlobeElement::layout(Font* font)
{
    SControl& pad = Pad[0];
    auto step = [](SButton& b) {
        if (!b.IsDown)
            return false;
        // Using up the press makes it count once here and hides it from ScreenElement::layout,
        // which runs last.
        b.IsDown = 0;
        return true;
    };
    if (pad.Circle.IsDown) {
        const int dy = step(pad.Up) ? -20 : step(pad.Down) ? 20 : 0;
        const int dz = step(pad.Left) ? -20 : step(pad.Right) ? 20 : 0;
        if (dy != 0 || dz != 0) {
            mGlobe.mPos.vy += dy << 12;
            mGlobe.mPos.vz += dz << 12;
            DEBUG_printf("Globe at vy,vz = %d,%d\n", mGlobe.mPos.vy >> 12, mGlobe.mPos.vz >> 12);
        }
    }
    if (pad.Square.IsDown) {
        const int dOffset = step(pad.Up) ? -1 : step(pad.Down) ? 1 : 0;
        if (dOffset != 0) {
            mTargetCrossHairOffset += dOffset;
            DEBUG_printf("cursor at 0,%d\n", mTargetCrossHairOffset);
        }
        const int dAngle = step(pad.Right) ? 6 : step(pad.Left) ? -6 : 0;
        if (dAngle != 0) {
            // The mask wraps both ways: 2 - 6 = -4 becomes 4092, and update then takes the short
            // way there.
            mTargetAngle = (mTargetAngle + dAngle) & 4095;
            DEBUG_printf("Angle is %d\n", mTargetAngle);
        }
    }
    // Editing must not change the level.
    pad.Left.Triggered = 0;
    pad.Right.Triggered = 0;
    ScreenElement::layout(font);
}

// ---------------------------------------------------------------------------
// The title panel.

LevelTitlePanel::LevelTitlePanel(int homeX, int homeY, int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY), mFonts{FrontLoop_CopyOfLoadedFont("r7font1.fnt", 2, 3, 4096),
                                                              FrontLoop_CopyOfLoadedFont("r7font1.fnt", 0, 3, 4096)}
{
    const SLevelInfo& shown = Level(LevelSel_CurrentLevel);
    mpLine1 = new SlidingTextElement(Text(shown.Name), &mFonts[0], true, kLine1Away, 0, kLine1Away, 0);
    addItem(mpLine1);
    mpLine2 = new SlidingTextElement(Text(shown.Country), &mFonts[1], false, kLine2Away, 0, kLine2Away, 0);
    addItem(mpLine2);
    mHomeXAtStart = homeX;
    // Both lines are created at their away positions, so this slide-out has no distance to cover.
    // It leads on to the swap, which places the panel and brings the lines in.
    setLevel(LevelSel_CurrentLevel);
}

LevelTitlePanel::~LevelTitlePanel() = default;

// Only the pending level and the lines' homes change here; the texts wait for the swap. Calls
// during a slide overwrite the pending level, so the last one wins.
void LevelTitlePanel::setLevel(int level)
{
    mPendingLevel = level;
    mPhase = kSlidingOut;
    mpLine1->mHomeX = kLine1Away;
    mpLine2->mHomeX = kLine2Away;
}

void LevelTitlePanel::update()
{
    // The whole screen's background loads advance here, once a frame.
    if (pSpoolManager != nullptr)
        pSpoolManager->Update();
    // The lines move before the phase is examined, so the test below sees this frame's positions.
    ScreenElementList::update();
    switch (mPhase) {
    case kSwap: {
        mShownLevel = mPendingLevel;
        mpLine1->mHomeX = -(kGap / 2);
        mpLine2->mHomeX = kGap / 2;
        const SLevelInfo& shown = Level(mShownLevel);
        // The new name must be set before width() is read below, because the panel's position is
        // derived from it. Setting mX along with mHomeX makes the panel jump there at once while
        // its lines are away.
        mpLine1->setString(Text(shown.Name));
        mpLine2->setString(Text(shown.Country));
        // Line 1 begins at the panel's first home, line 2 one gap after it.
        mHomeX = mX = mpLine1->width() + mHomeXAtStart + kGap / 2;
        mPhase = kIdle;
        break;
    }
    case kSlidingOut: {
        const auto home = [](const ScreenElement* e) { return e->mX == e->mHomeX && e->mY == e->mHomeY; };
        // Both lines must have arrived, or a text would change while its line is still sliding.
        if (home(mpLine1) && home(mpLine2))
            mPhase = kSwap;
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------
// The screen.

LevelSelectScreen::LevelSelectScreen()
    : ScreenElementList(0, 0, 0, 0), mFont(FrontLoop_CopyOfLoadedFont("r7font2.fnt", 0, 3, 4096))
{
    if (pSpoolManager != nullptr)
        pSpoolManager->Reset();
    if (char* image = FrontLoop_LoadPicture("r7bgd3.bmp"))
        mpBackground = new D3DSprite(image, false, true);
    const int below = SCREENHEIGHT + 20;
    addItem(new PromptScreenElement("r7prmpt4.bmp", "select", &mFont, 115, 220, 115, below));
    addItem(new PromptScreenElement("r7prmpt1.bmp", "accept", &mFont, 228, 220, 228, below));
    addItem(new PromptScreenElement("r7prmpt2.bmp", "back", &mFont, 333, 220, 333, below));
    const bool career = FrontEnd2_GameType == GAME_CAREER;
    if (career) {
        mpMedals = new MedalPanel(&mFont, 244, 133, 512, 133);
        addItem(mpMedals);
    }
    const int versusY = career ? 119 : 180;
    mpVersus = new VersusPanel(0, 427, versusY, 640, versusY);
    addItem(mpVersus);
    mpGlobe = new GlobeElement(367, 70, 367, 70);
    addItem(mpGlobe);
    mpTitle = new LevelTitlePanel(56, 35, 56, 35);
    addItem(mpTitle);
    mpVideo = new VideoWindow(LevelSel_CurrentLevel, true, 61, 126, -128, 126);
    addItem(mpVideo);
    mpGoals = new GoalWindow(LevelSel_CurrentLevel, 65, 46, 65, 46);
    mpGoals->mGameType = FrontEnd2_GameType;
    addItem(mpGoals);
    mpLayoutEditor = new ScreenElementLayoutEditor(this);
    if (pSpoolManager != nullptr)
        pSpoolManager->Start();
}

LevelSelectScreen::~LevelSelectScreen()
{
    // These two were never passed to addItem, so the screen deletes them itself; the elements in
    // the list are not deleted here.
    delete mpBackground;
    delete mpLayoutEditor;
}

void LevelSelectScreen::update()
{
    // The editor runs before the triggers are read, so that GlobeElement::layout can clear left
    // and right and keep an edit from also changing the level.
    mpLayoutEditor->layout(&mFont);
    // Both in one frame: left first.
    for (SButton* b : {&Pad[0].Left, &Pad[0].Right}) {
        if (!b->Triggered)
            continue;
        FrontLoop_Sound(kSoundLevel);
        b->Triggered = 0;
        changeLevel(b == &Pad[0].Left ? -1 : 1);
    }
    ScreenElementList::update();
}

// Stepping past either end wraps: 1 + 1 = 2 becomes 0, and 0 - 1 becomes 1. With two levels both
// directions reach the same one, so the goal window is also given the direction, which its
// animation needs.
void LevelSelectScreen::changeLevel(int step)
{
    LevelSel_CurrentLevel += step;
    if (LevelSel_CurrentLevel >= kLevelSelLevels)
        LevelSel_CurrentLevel = 0;
    else if (LevelSel_CurrentLevel < 0)
        LevelSel_CurrentLevel = kLevelSelLevels - 1;
    const int level = LevelSel_CurrentLevel;
    mpTitle->setLevel(level);
    mpGlobe->setLevel(level);
    mpVideo->setLevel(level);
    mpGoals->setLevel(level, step < 0);
}

// `*out` is written only when the result is true. Accepting is tested first, so with Cross and
// Triangle in the same frame the level is accepted and Triangle's trigger stays set.
bool LevelSelectScreen::isDone(int* out)
{
    SControl& pad = Pad[0];
    if (pad.Cross.Triggered || pad.Start.Triggered) {
        pad.Cross.Triggered = 0;
        pad.Start.Triggered = 0;
        FrontLoop_Sound(kSoundAccept);
        *out = LevelSel_CurrentLevel;
        return true;
    }
    if (pad.Triangle.Triggered) {
        FrontLoop_Sound(kSoundBack);
        pad.Triangle.Triggered = 0;
        *out = -1;
        return true;
    }
    return false;
}

void LevelSelectScreen::drawScreen()
{
    ScreenElementList::draw(0, 0);
    if (mpBackground != nullptr && pDoubleBuffer != nullptr)
        mpBackground->Draw(pDoubleBuffer->OT, 0, 0);
}

// ---------------------------------------------------------------------------
// The module.

int LevelSel_Main()
{
    const int32_t sky = FrontLoop_Begin();
    FrontLoop_FreeUnusedTextures();
    RECT16 cleared{512, 0, 512, 256};
    PSXSTUB_ClearRect(&cleared, 128, 0, 0);
    // The fonts must be loaded before the screen is built, because its constructors copy them with
    // FrontLoop_CopyOfLoadedFont.
    for (const char* name : kFontNames)
        FontManager::LoadFont(name);
    auto* screen = new LevelSelectScreen;
    // Presses left from the previous screen would otherwise be taken by the first isDone.
    FrontLoop_ClearTriggers();
    const int result = FrontLoop_RunUntilDone(*screen);
    for (const char* name : kFontNames)
        FontManager::UnloadFont(name);
    FrontLoop_End(sky);
    delete screen;
    return result;
}

void LevelSel_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, LevelSel_RelocatableModuleClear, LevelSel_DoLevelSel);
}

// There is nothing to release: LevelSel_Main unloads the fonts and deletes the screen before it
// returns.
void LevelSel_RelocatableModuleClear() {}

void LevelSel_DoLevelSel(const unsigned*, unsigned* out)
{
    const int result = LevelSel_Main();
    // Backing out's -1 arrives as the largest unsigned value, so the reader has to convert it back
    // to int.
    if (out != nullptr)
        *out = unsigned(result);
}
