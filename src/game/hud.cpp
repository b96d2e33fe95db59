/*
 * Draws the in-level display over the world: scores, combo value, clock, stance icons, falling
 * messages and debug readouts. Panel_Init loads the fonts and sprites and Panel_Uninit gives them
 * back, so the drawing belongs between the two. Panel_Display walks the skaters of MechList and
 * runs the drawing steps, some of which also do the game's work, such as checking score goals and
 * timing the clock's beeps. Panel_ReadEvents feeds in picked-up letters and goal objects. The line
 * and rectangle routines take a primitive record, fill it and link it to the ordering table, and
 * return null when there is no room.
 */
#include "game/hud.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/mem.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "game/career.h"
#include "game/front.h"
#include "game/game.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/replay.h"
#include "game/tag.h"
#include "game/tricktips.h"
#include "pc/netgame.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/image.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/prim.h"
#include "world/census.h"
#include "world/events.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "world/skater/skatersounds.h"
#include "world/spool.h"
#include "world/spritetext.h"
#include "world/skater/netskater.h"

SHudState gHud;
int32_t& DebugReadout = gHud.DebugReadout;

namespace {

struct State {
    Sprite2* switchSprite = nullptr;       // riding switch
    Sprite2* nollieSprite = nullptr;       // nollie stance
    Sprite2* nollieSwitchSprite = nullptr; // nollie stance, switch
    Sprite2* highSprite = nullptr;         // too high to land
    const uint32_t* debugFont = nullptr;
    int letterCountdown = 0;
    int letterX = 532;
    uint32_t lastValue = 0; // the combo value shown last, shown again while a bail drips
    // The clock beeps when the time falls below this; the time runs in sixtieths of a second, so
    // 600 is ten seconds.
    int nextBeep = 600;
    // The goal-count message's text lives while the message shows.
    char goalText[96] = {};
    // The low-memory readout's text lives until the sprite text is drawn.
    char lowMemoryText[32] = {};
};
State gState;

constexpr const char* kTimeFont = "time.fnt";
constexpr const char* kScoreFont = "score.fnt";
constexpr const char* kTricksFont = "r7tricks.fnt";
constexpr const char* kMessageFont = "ingame1.fnt";

constexpr const char* kFallingTexts[4] = {"Out of bounds!", "Nice one!", "You suck!", "Don't do drugs!"};
constexpr const char* kLetterTexts[5] = {"S", "K", "A", "T", "E"};

// Goal counts and steals: a message that grows in, stands a second and a half
// and leaves upward.
const SMessageProg kGoalMessage[] = {
    {10, 0, 0, 64, 256, 128, 128, 128, 128, 128, 128, 2, 2, 256, 160, 256, 160, 0, 0, 1},
    {90, 0, 0, 256, 256, 128, 128, 128, 128, 128, 128, 2, 2, 256, 160, 256, 160, 0, 0, 1},
    {15, 0, 0, 256, 64, 128, 128, 128, 64, 64, 64, 2, 2, 256, 160, 256, 120, 0, 0, 0},
};
// Null when MechList is empty. The cast, like the one in Panel_Display's walk, holds only while
// every body on the list is a CPelko.
CPelko* FirstSkater() { return static_cast<CPelko*>(MechList); }

// The skater's replay mode (2: playing back); the head of MechList has the first state.
int ReplayMode(CPelko* skater)
{
    if (skater == nullptr)
        return 0;
    return int(ReplayStates[static_cast<CBody*>(skater) == MechList ? 0 : 1].VMode);
}

bool ComboDisplayOn() { return WorldServices().comboDisplayOn(); }

bool ContestLevel() { return Level_IsContest(GLevel); }

// The texts are shown while the first skater's replay is not playing back.
bool TextsDrawn() { return ReplayMode(FirstSkater()) != 2; }

// The slot owns the sprite until FreeSprite. A slot already filled asserts and keeps its sprite,
// as overwriting the pointer would lose it.
Sprite2* MakeSprite(Sprite2*& slot, const char* name)
{
    ASSERT_HERE(slot == nullptr, "Sprite should be empty");
    if (slot != nullptr)
        return slot;
    slot = new Sprite2(const_cast<char*>(name), 1, 64, 64);
    slot->removeFromMemory();
    return slot;
}

void FreeSprite(Sprite2*& slot)
{
    ASSERT_HERE(slot != nullptr, "Sprite does not exist");
    delete slot;
    slot = nullptr;
}

void DrawSprite(Sprite2* sprite, int x, int y)
{
    ASSERT_HERE(sprite != nullptr, "No sprite");
    if (sprite != nullptr)
        sprite->draw(x, y, 0);
}

// ---- Drawing steps ----

void DrawStanceIcon(CPelko* skater, int x, int y)
{
    const bool riding = Panel_RidingSwitch(skater);
    if (skater->mNollie)
        DrawSprite(riding ? gState.nollieSwitchSprite : gState.nollieSprite, x, y);
    else if (riding)
        DrawSprite(gState.switchSprite, x, y);
}

void DrawHeightIcon(CPelko* skater, int x, int y)
{
    if (skater->mPhysicsState == PHYSICS_IN_AIR &&
        (skater->mFallDistance + skater->mGroundHeight) >> 12 > skater->mLandFactor)
        DrawSprite(gState.highSprite, x, y);
}

// Besides drawing, runs the count of the landed total and checks the career's score goals; both
// stand before the return for hidden texts, so they go on while a replay plays back. HORSE shows
// no score or special bar: it resets the special values on each draw and shows the letters.
void DrawScore(CPelko* skater, int x, int y)
{
    CPanelData& panel = skater->mPanel;
    if (GGame == GAME_HORSE) {
        skater->mSpecial = 0;
        skater->mSpecialCharge = -1;
        Horse_DisplayWords(GHorseLetters);
        return;
    }
    const bool texts = TextsDrawn();
    if (texts) {
        // A charge of -1 hides both bars. mSpecial fills 120 units at 750 and the charge at 3000,
        // so 1500 of charge gives a width of 60.
        if (skater->mSpecialCharge != -1) {
            if (skater->mSpecial != 0) {
                const int f = (GFrameCount % 40) * 6;
                Panel_DrawGouraudRect(x - 1, y + 10, skater->mSpecial * 120 / 750, 3, f, f, 50, f, f, 50, 0);
            } else if (skater->mSpecialCharge != 0) {
                Panel_DrawGouraudRect(x - 1, y + 10, skater->mSpecialCharge * 120 / 3000, 3, 0, 150, 0, 0, 150, 50, 0);
            }
        }
        Draw2DOrder = 1;
        int r = 255, g = 255, b = 255;
        if (GGame == GAME_GRAFFITI) {
            r = skater->mPadNumber == 1 ? 128 : 80;
            g = 80;
            b = skater->mPadNumber == 1 ? 80 : 128;
        }
        // The plate and bar sprites are shared by the skaters, so the colour is set on each call;
        // otherwise the tint of the skater drawn before would stay.
        for (Sprite2* s : {PanelSprites.ScorePlate, PanelSprites.SpecialBar}) {
            if (s == nullptr)
                continue;
            s->mShaded = 1;
            s->mR = uint8_t(r), s->mG = uint8_t(g), s->mB = uint8_t(b);
        }
        DrawSprite(PanelSprites.ScorePlate, x, y - 20);
        DrawSprite(PanelSprites.SpecialBar, x - 4, y);
    }
    panel.CountLandedTotal();
    if (GGame == GAME_CAREER && !ContestLevel())
        Career_CheckScoreGoals();
    if (!texts)
        return;
    char text[32];
    Font& font = panel.mScoreFont;
    font.mScale = 4096;
    if (GGame == GAME_GRAFFITI) {
        Panel_SetTeamColour(font, skater);
        std::snprintf(text, sizeof text, "%ld", long(skater->mGraffiti));
    } else if (panel.mScore >= 10000000u) {
        font.setRGB((GFrameCount % 20) * 12, 100, 100);
        Panel_ScoreText(panel.mScore, text);
    } else {
        font.setRGB(128, 128, 128);
        Panel_ScoreText(panel.mScore, text);
    }
    font.print(x + 125, y - 4, text, 0);
}

// The value comes from the open combo or, once landed, from mLandedTotal; the asserts hold that
// the two are not set together. During a bail with neither, the last value is shown again.
void DrawLandedTotal(CPelko* skater, int x, int y)
{
    if (!ComboDisplayOn())
        return;
    CPanelData& panel = skater->mPanel;
    uint32_t value = 0;
    int m = 0;
    if (panel.mNumTricks > 0) {
        ASSERT_HERE(panel.mLandedFlash == 0, "Flashing whilst something on stack");
        // The factor counts halves: 1000 points at factor 3 leave 1500 in lastValue below. At 2 or
        // less no multiplier is printed.
        m = Panel_ComboFactor(panel.mNumTricks);
        value = uint32_t(panel.TotalTrickStore());
    }
    if (panel.mLandedTotal > 0) {
        ASSERT_HERE(value == 0, "Points on stack, and in mLandedTotal");
        value = panel.mLandedTotal;
    }
    const bool showLast = panel.mBailFlag != 0 || panel.mpCurrentEffect == &panel.mBailEffect;
    if (value != 0 || showLast) {
        const bool texts = TextsDrawn();
        char text[32];
        std::snprintf(text, sizeof text, "%ld", long(value != 0 ? value : gState.lastValue));
        Font& font = panel.mTrickFont;
        Panel_SetTeamColour(font, skater);
        font.mHAlign = m > 2 ? 2 : 1;
        if (texts) {
            panel.mBailEffect.Bind(&font);
            font.mScale = 4096;
            font.print(x, y, text, 0);
            panel.mBailEffect.Unbind(&font);
        }
        if (panel.mLandedFlash > 0)
            panel.mLandedFlash -= 1;
        if (m > 2 && texts) {
            Panel_MultiplierText(m, text);
            font.mHAlign = 0;
            panel.mBailEffect.Bind(&font);
            font.mScale = 4096;
            font.print(x, y, text, 0);
            panel.mBailEffect.Unbind(&font);
        }
        if (value != 0)
            gState.lastValue = value * uint32_t(m) / 2;
    }
    if (panel.mNumTricks > 0) {
        // The text is rebuilt once for each rise in half turns, as the shown count follows. In
        // PHYSICS_ON_INVISIBLE the first half turn is passed over and the second brings the
        // update.
        const int turns = skater->mHalfTurns;
        if (turns > panel.mShownHalfTurns && (skater->mPhysicsState != PHYSICS_ON_INVISIBLE || turns > 1)) {
            panel.RefreshTrickText();
            panel.mShownHalfTurns = turns;
        }
    }
}

void DrawTimer(CPelko* skater, int x, int y)
{
    if (GGame == GAME_PRACTICE || (GGame == GAME_HORSE && skater->mEndTime == 0) || ReplayMode(skater) == 2)
        return;
    const long t = LiveForever ? skater->mEndTime : NETGAME_GetLevelTime();
    // Sixty ticks a second: 4500 is one minute and 900 ticks, shown as 1:15. A time below zero
    // shows 0:00.
    long minutes = t / 3600, seconds = (t % 3600) / 60;
    if (t < 0)
        minutes = seconds = 0;
    Font& font = skater->mPanel.mTimeFont;
    font.setRGB(128, 48, 48);
    font.mScale = 4096;
    if (GGame == GAME_TAG && Tag_ClockDimmed(skater)) {
        font.setRGB(64, 64, 64);
        font.mScale = 3072;
    }
    bool shown = true;
    if (GGame == GAME_HORSE) {
        // Below four seconds HORSE blinks on a 30-frame cycle; the other games blink below ten
        // seconds on a 60-frame one.
        if (minutes == 0 && seconds <= 3)
            shown = GFrameCount % 30 >= 15;
    } else {
        if (minutes == 0 && seconds < 10)
            shown = GFrameCount % 60 >= 30;
        // Only pad 0's clock beeps, so a second skater's clock does not move nextBeep along as
        // well.
        if (skater->mPadNumber == 0) {
            if (t > 0 && t < 600) {
                if (t < gState.nextBeep) {
                    SFX_PlayX(kSfxClockBeep, 0x2000, 0);
                    // Each beep brings the next limit down by a tenth, but at least 10, so the
                    // beeps come faster: 600, 540, 486, 438. Outside the last ten seconds the
                    // limit goes back to 600.
                    const int less = gState.nextBeep / 10 > 10 ? gState.nextBeep / 10 : 10;
                    gState.nextBeep -= less;
                }
            } else {
                gState.nextBeep = 600;
            }
        }
    }
    if (!shown)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", minutes, seconds);
    font.print(x, y, text, 0);
}

void DrawMessage(CPelko* skater, int x, int y)
{
    CPanelData& panel = skater->mPanel;
    // While paused or frozen the effect is not stepped, so the message goes on where it stopped.
    if (panel.mMessage == 0 || GFrozen.load() != 0 || GPaused.load() != 0)
        return;
    short dx = 0, dy = 0;
    Panel_GetViewportOffset(panel.mPlayerNum, &dx, &dy);
    const int index = panel.mMessage >= 1 && panel.mMessage <= 4 ? panel.mMessage - 1 : 0;
    panel.mMessageEffect.Update();
    Font& font = panel.mTrickFont;
    font.mHAlign = 1;
    font.setRGB(128, 128, 128);
    panel.mMessageEffect.Bind(&font);
    font.mScale = 4096;
    font.print(x + dx, y + dy, kFallingTexts[index], 0);
    panel.mMessageEffect.Unbind(&font);
    if (panel.mMessageEffect.IsDone())
        panel.mMessage = 0;
}

void DrawLetters()
{
    CPelko* first = FirstSkater();
    if (first == nullptr || first->mNextItem != nullptr)
        return;
    if (gState.letterCountdown <= 0)
        return;
    // After a pick-up the countdown starts at 40 and the letters slide in from x 532 by 4 a draw,
    // stopping at 480. From 10 down they leave again: x is 482 at 10 and 518 at 1.
    if (gState.letterCountdown > 10) {
        if (gState.letterX > 482)
            gState.letterX -= 4;
    } else {
        gState.letterX = 522 - 4 * gState.letterCountdown;
    }
    gState.letterCountdown -= 1;
    Mess_SetJustify(1);
    Mess_SetScale(255);
    Mess_SetRGB((GFrameCount % 20) * 12, 100, 100);
    for (int i = 0; i < 5; i++)
        if (first->mPanel.mLetters[i])
            Mess_DrawString(gState.letterX, 80 + 25 * i, kLetterTexts[i]);
}

void DrawReplayHint()
{
    if (!Replay_ShowButtonHint())
        return;
    Mess_SetJustify(0);
    Mess_SetScale(188);
    Mess_SetRGB(128, 128, 128);
    Mess_DrawString(256, SCREENHEIGHT - 30, "X to exit   Square to pause");
    Mess_DrawString(256, SCREENHEIGHT - 20, "Circle to frame adv");
}

// Primitive buffer space for one record; null when it would pass the end.
template <typename T>
T* TakePrim()
{
    // Without a buffer or its ordering table nothing could be linked; callers take null as nothing
    // to draw and return null themselves.
    if (pDoubleBuffer == nullptr || pDoubleBuffer->OT == nullptr)
        return nullptr;
    auto* p = static_cast<T*>(Prim_TakeRecord(sizeof(T)));
    if (p != nullptr)
        std::memset(p, 0, sizeof *p);
    return p;
}

bool LinkAt(void* record, int otIndex)
{
    // Entries outside the table would write past it.
    if (otIndex < 0 || otIndex >= Db_GetOTSize())
        return false;
    return addPrim(&pDoubleBuffer->OT[otIndex], record);
}

// Corners of a screen rectangle in the display's scale, in front of
// everything, linked at its ordering-table entry.
template <typename T>
void PlaceRect(T* p, int x, int y, int w, int h, int otIndex)
{
    // Corners run top left, top right, bottom left, bottom right; the colours of
    // Panel_DrawGouraudRect count on this order.
    p->x0 = Draw_ScaleX(x), p->y0 = Draw_ScaleY(y);
    p->x1 = Draw_ScaleX(x + w), p->y1 = Draw_ScaleY(y);
    p->x2 = Draw_ScaleX(x), p->y2 = Draw_ScaleY(y + h);
    p->x3 = Draw_ScaleX(x + w), p->y3 = Draw_ScaleY(y + h);
    p->depth = -1.0f;
    LinkAt(p, otIndex);
}

} // namespace

const SMessageProg* Hud_GoalMessageProgram() { return kGoalMessage; }

// Counts one picked-up goal object and shows how many of the target are held. Outside a career, or
// without a goal of type 6, nothing is counted.
void Panel_CountGoalObject()
{
    if (GGame != GAME_CAREER)
        return;
    CPelko* first = FirstSkater();
    int target = 0;
    const char* text = nullptr;
    // Through the world's table, where the skater's panel asks it too.
    const int slot = WorldServices().goalSlotOfType(6, &target, &text);
    if (slot < 0 || first == nullptr)
        return;
    CPanelData& panel = first->mPanel;
    panel.mGoalObjects += 1;
    // With a target of 5, the first four show a count such as "4 OF 5"; the fifth sets 99 and
    // awards the goal.
    if (panel.mGoalObjects >= target) {
        panel.mGoalObjects = 99;
        Career_AwardGoalOfType(6);
    } else {
        std::snprintf(gState.goalText, sizeof gState.goalText, "%d OF %d %s", panel.mGoalObjects, target,
                      text ? text : "");
        Mess_New(gState.goalText, kGoalMessage, 0, 0, 0);
    }
}

// ---- Level set-up ----

void Panel_CensusWalk(void (*report)(const SCensusHold& hold, void* context), void* context)
{
    if (!gState.debugFont)
        return;
    SCensusHold h;
    h.holder = "the display's debug font";
    h.at = gState.debugFont;
    // The new address is ignored: the font is dropped and not followed, and Panel_Init looks it up
    // again.
    h.set = [](const SCensusHold&, const void*) { gState.debugFont = nullptr; };
    report(h, context);
}

// Has to be paired with Panel_Uninit: a second call without it meets filled sprite slots. The
// letter countdown, last combo value and beep limit start afresh here, so they do not carry over
// from the level before.
void Panel_Init()
{
    if (GAutoTest)
        Main_ShowInfo();
    gState.debugFont = Spool_FindSequencerAnim("Font");
    Spool_KeepForLevel(gState.debugFont);
    DEBUG_printf("Panel_Init()\n");
    FontManager::LoadFont(kTimeFont);
    FontManager::LoadFont(kScoreFont);
    FontManager::LoadFont(kTricksFont);
    Mess_LoadFont(kMessageFont, 2, 2);
    MakeSprite(gState.switchSprite, "r7switch.bmp");
    MakeSprite(gState.nollieSprite, "r7icon8.bmp");
    MakeSprite(gState.nollieSwitchSprite, "r7icon9.bmp");
    MakeSprite(gState.highSprite, "r7icon10.bmp");
    TextEffect_LoadBloodSprite();
    gState.letterCountdown = 0;
    gState.letterX = 532;
    gState.lastValue = 0;
    gState.nextBeep = 600;
    // Set last, when the fonts are there; Panel_Uninit takes it back before it unloads them.
    Panel_FontsLoaded(true);
}

void Panel_Uninit()
{
    DEBUG_printf("Panel_Uninit()\n");
    Panel_FontsLoaded(false);
    FontManager::UnloadFont(kTimeFont);
    FontManager::UnloadFont(kScoreFont);
    FontManager::UnloadFont(kTricksFont);
    // Mess_UnloadFont takes no name, so the message font is made the current one first.
    Mess_SetCurrentFont(kMessageFont);
    Mess_UnloadFont();
    FreeSprite(gState.switchSprite);
    FreeSprite(gState.nollieSprite);
    FreeSprite(gState.nollieSwitchSprite);
    FreeSprite(gState.highSprite);
    TextEffect_FreeBloodSprite();
}

void Panel_Update()
{
    if (!DebugReadout)
        return;
    if (CurrentRestart != 0xFFFF)
        if (const char* name = Trig_GetRestartName(CurrentRestart))
            Font_Print(23, 195, name, 128, 128, 128, false);
    CPelko* first = FirstSkater();
    if (first != nullptr) {
        Font_PrintNumber(23, 205, first->mPos.vx >> 12, 128, 128, 128, false);
        Font_PrintNumber(90, 205, first->mPos.vy >> 12, 128, 128, 128, false);
        Font_PrintNumber(152, 205, first->mPos.vz >> 12, 128, 128, 128, false);
    }
    // Last frame's share of the primitive area.
    const int area = Db_PolyBufferSize();
    // The 64-bit product keeps the percentage from overflowing: 30 million bytes times 100 no
    // longer fits 32 bits.
    Font_PrintNumber(24, 217, area > 0 ? int(int64_t(PolyBufferBytesUsed) * 100 / area) : 0, 128, 128, 128, false);
    Font_PrintNumber(49, 217, Mem_GetFree(1) / 1024, 128, 128, 128, false);
    Font_PrintNumber(85, 217, GFrameCount, 128, 128, 128, false);
    Font_Print(124, 215, __DATE__, 128, 128, 128, false);
    Font_Print(124, 222, __TIME__, 128, 128, 128, false);
    if (LowMemory) {
        std::snprintf(gState.lowMemoryText, sizeof gState.lowMemoryText, "low mem %d", Mem_GetFree(1) / 1024);
        Font_Print(307, 190, gState.lowMemoryText, 128, 128, 128, false);
    }
}

// For each skater the bail and trick effects are stepped first, before the steps below use them.
// The combo value comes before the trick text, so a text rebuilt for a new half turn shows in the
// same draw.
void Panel_Display()
{
    DrawReplayHint();
    Tag_StartSequence();
    for (CBody* body = MechList; body != nullptr; body = static_cast<CBody*>(body->mNextItem)) {
        auto* skater = static_cast<CPelko*>(body);
        CPanelData& panel = skater->mPanel;
        panel.mBailEffect.Update();
        panel.mTrickEffect.Update();
        DrawMessage(skater, 256, 90);
        DrawLetters();
        if (GPaused.load() != 0) {
            // A pause ends the display after the first skater's letters. Holding the countdown at
            // 30 keeps them on screen and leaves them 30 more draws after the pause.
            gState.letterCountdown = 30;
            return;
        }
        ASSERT_HERE(panel.mPlayerNum <= 1, "bad mPlayerNum");
        const int mode = panel.mPlayerNum;
        if (mode == 8 || mode == 9) {
            ASSERT_HERE(false, "Obsolete viewport mode");
            continue;
        }
        if (mode > 1)
            continue; // split views are not laid out
        TrickTips_Display();
        DrawStanceIcon(skater, 430, 30);
        DrawHeightIcon(skater, 200, 80);
        DrawLandedTotal(skater, 256, 224);
        if (TextsDrawn() && ComboDisplayOn())
            panel.DrawTrickText(256, 205);
        if (NETGAME_IsRemoteSkater(skater))
            DrawScore(skater, 358, 45);
        else
            DrawScore(skater, 25, 45);
        DrawTimer(skater, 256, 48);
    }
}

// ---- 2D routines ----

LINE_F2* Panel_DrawLine(int x0, int y0, int x1, int y1, uint32_t colour)
{
    auto* p = TakePrim<LINE_F2>();
    if (p == nullptr)
        return nullptr;
    Prim_SetCommandWord(p, 0x40000000u | (colour & 0x00FFFFFFu));
    p->x0 = Draw_ScaleX(x0), p->y0 = Draw_ScaleY(y0);
    p->x1 = Draw_ScaleX(x1), p->y1 = Draw_ScaleY(y1);
    p->depth = -1.0f;
    LinkAt(p, 0);
    return p;
}

// Returns the record so the caller can still change it, or null when there is no room. With an
// otIndex outside the table the record is still returned, but it is not linked and so not drawn.
POLY_F4* Panel_DrawFlatRect(int x, int y, int w, int h, int r, int g, int b, int otIndex)
{
    auto* p = TakePrim<POLY_F4>();
    if (p == nullptr)
        return nullptr;
    setPolyF4(p);
    setRGB0(p, uint8_t(r), uint8_t(g), uint8_t(b));
    PlaceRect(p, x, y, w, h, otIndex);
    return p;
}

namespace {

// Row numbers have gaps at 4 and 7, so the code steps through this table and not through the
// numbers.
constexpr int kCameraKeyRows[] = {0, 1, 2, 3, 5, 6, 8, 9, 10};

bool IsCameraKeyRow(int row)
{
    for (int r : kCameraKeyRows)
        if (r == row)
            return true;
    return false;
}

// The default case reads vz, so a row outside the table must not come here; Panel_ShowCameraKeys
// passes only the table's rows. The offsets are shown in whole units.
int CameraKeyValue(const CamPos& key, int row)
{
    switch (row) {
    case 0: return key.mStick.x;
    case 1: return key.mStick.y;
    case 2: return key.mStick.z;
    case 3: return key.mStick.w;
    case 5: return key.mStickLength;
    case 6: return key.mOriented;
    case 8: return key.mStickOffset.vx >> 12;
    case 9: return key.mStickOffset.vy >> 12;
    default: return key.mStickOffset.vz >> 12;
    }
}

} // namespace

// Steps by place in the table and wraps: 3 gives 5 and 10 gives 0. An unknown row asserts and
// gives 0.
int Panel_NextCameraKeyRow(int row)
{
    const int n = int(std::size(kCameraKeyRows));
    for (int i = 0; i < n; i++)
        if (kCameraKeyRows[i] == row)
            return kCameraKeyRows[(i + 1) % n];
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(false, "bogus tweakrow!");
    return kCameraKeyRows[0];
}

// Two columns, one for each camera key, each over a 100 by 128 rectangle; the value at row and col
// is lit yellow. A row or column out of range asserts and draws nothing.
void Panel_ShowCameraKeys(const CCamera& camera, int row, int col)
{
    if (!IsCameraKeyRow(row)) {
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "bogus tweakrow!");
        return;
    }
    if (col < 0) {
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "bogus tweakcol!");
        return;
    }
    if (col > 1) {
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "bad tweakcol!!!!");
        return;
    }
    static const char* const kTitles[2] = {"Pos A", "Pos B"};
    for (int k = 0; k < 2; k++) {
        const int x = 40 + k * 120;
        for (int i = 0; i < int(std::size(kCameraKeyRows)); i++) {
            const int r = kCameraKeyRows[i];
            const bool lit = k == col && r == row;
            const int grey = lit ? 255 : 128;
            Font_PrintNumber(x + 8, 52 + i * 12, CameraKeyValue(camera.mCamPos[k], r), grey, grey, lit ? 0 : 128,
                             false);
        }
        Font_Print(x + 8, 36, kTitles[k], 128, 128, 128, false);
        // Drawn after the text, at the head of the same entry: behind it.
        Panel_DrawFlatRect(x, 32, 100, 20 + int(std::size(kCameraKeyRows)) * 12, 0, 0, 64, 0);
    }
}

// The right-hand colour comes before the left-hand one in the arguments. Corners 0 and 2 take the
// left, 1 and 3 the right.
POLY_G4* Panel_DrawGouraudRect(int x, int y, int w, int h, int rightR, int rightG, int rightB, int leftR, int leftG,
                               int leftB, int otIndex)
{
    auto* p = TakePrim<POLY_G4>();
    if (p == nullptr)
        return nullptr;
    setPolyG4(p);
    setRGB0(p, uint8_t(leftR), uint8_t(leftG), uint8_t(leftB));
    p->r1 = uint8_t(rightR), p->g1 = uint8_t(rightG), p->b1 = uint8_t(rightB);
    p->r2 = uint8_t(leftR), p->g2 = uint8_t(leftG), p->b2 = uint8_t(leftB);
    p->r3 = uint8_t(rightR), p->g3 = uint8_t(rightG), p->b3 = uint8_t(rightB);
    PlaceRect(p, x, y, w, h, otIndex);
    return p;
}

// Gives a quad that is neither placed nor linked: Panel_PlaceSpritePoly sets its corners, and
// adding it to an ordering table is left to the caller. When the frame has no texture the quad is
// still returned.
POLY_FT4* Panel_AllocSpritePoly(const SSpriteFrame* frame)
{
    ASSERT_HERE(frame != nullptr, "NULL pFrame");
    if (frame == nullptr)
        return nullptr;
    auto* p = TakePrim<POLY_FT4>();
    if (p == nullptr)
        return nullptr;
    setPolyFT4(p);
    setRGB0(p, 128, 128, 128);
    if (Texture* t = Texture_FromRef(frame->texture)) {
        Prim_SetTextureCorners(p, *t);
        Prim_SetTexture(p, t);
    }
    p->depth = -1.0f;
    return p;
}

void Panel_PlaceSpritePoly(int x, int y, POLY_FT4* quad, const SSpriteFrame* frame)
{
    ASSERT_HERE(frame != nullptr, "NULL pFrame");
    ASSERT_HERE(quad != nullptr, "NULL pPol");
    if (frame == nullptr || quad == nullptr)
        return;
    // Offsets and widths are stretched from 320 to 512 across while heights stay: a frame 40 wide
    // becomes 64. The corners are not put through Draw_ScaleX here, unlike those of PlaceRect.
    const int x0 = x + frame->xOffset * 512 / 320, y0 = y + frame->yOffset;
    const int w = frame->width * 512 / 320, h = frame->height;
    quad->x0 = int16_t(x0), quad->y0 = int16_t(y0);
    quad->x1 = int16_t(x0 + w), quad->y1 = int16_t(y0);
    quad->x2 = int16_t(x0), quad->y2 = int16_t(y0 + h);
    quad->x3 = int16_t(x0 + w), quad->y3 = int16_t(y0 + h);
}

// The mark runs from y less half to y plus half: value 50 of range 100 with half 40 lies 20 below
// the centre. Range 0 puts it at the centre.
void Panel_DrawVerticalGauge(int value, int range, int half, int x, int y, uint32_t frame, uint32_t mark)
{
    const int m = range != 0 ? y + value * half / range : y;
    // Later lines link at the head of the same entry and so lie behind: the mark is in front of
    // the frame, and the frame in front of its shadow.
    Panel_DrawLine(x, m, x + 6, m, mark);
    // An eighth of each colour channel; the mask removes the bits shifted in from the channel
    // above.
    const uint32_t shadow = (frame >> 3) & 0x1F1F1F;
    for (int s = 0; s <= 1; s++) {
        const uint32_t c = s == 0 ? frame : shadow;
        const int tick = s == 0 ? 6 : 7;
        Panel_DrawLine(x + s, y - half + s, x + s, y + half + s, c);
        Panel_DrawLine(x + s, y - half + s, x + tick, y - half + s, c);
        Panel_DrawLine(x + s, y + s, x + tick, y + s, c);
        Panel_DrawLine(x + s, y + half + s, x + tick, y + half + s, c);
    }
}

void Panel_GetViewportOffset(int mode, short* dx, short* dy)
{
    ASSERT_HERE(dx != nullptr, "null pointer to offset x");
    ASSERT_HERE(dy != nullptr, "null pointer to offset y");
    short x = 0, y = 0;
    // Modes 2 and 3 move sideways, 4 and 5 along y, 6 and 7 both ways, and 0 and 1 not at all.
    switch (mode) {
    case 0:
    case 1: break;
    case 2: x = 128; break;
    case 3: x = -128; break;
    case 4: y = short(SCREENHEIGHT / 2 - 60); break;
    case 5: y = -60; break;
    case 6: x = 128, y = short(SCREENHEIGHT / 2 - 60); break;
    case 7: x = -128, y = -60; break;
    default:
        // The callers draw at what they get: a mode that names no viewport
        // gives no offset rather than whatever they held.
        ASSERT_HERE(false, "Invalid viewport");
        break;
    }
    if (dx != nullptr)
        *dx = x;
    if (dy != nullptr)
        *dy = y;
}

// Every call handles all events of the list, so it has to run once for each list: a second run
// would count the goal objects twice.
void Panel_ReadEvents()
{
    for (int i = 0; i < Events_Count(); i++) {
        const SWorldEvent& e = Events_At(i);
        if (e.type == EVENT_LETTER && e.letter >= 0 && e.letter <= 4) {
            gState.letterCountdown = 40;
            gState.letterX = 532;
        } else if (e.type == EVENT_GOAL_OBJECT) {
            Panel_CountGoalObject();
        }
    }
}

void Hud_ResetForTest()
{
    // The sprites' memory lies in the game heap and goes with it.
    gHud = {};
    // Empty slots are what the next Panel_Init expects.
    gState = {};
    BloodSprite = nullptr;
}
CORVEL_RESET("hud", 515, Hud_ResetForTest)
