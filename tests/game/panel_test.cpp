// The score panel: what combos are worth, the counting of landed points into
// the score, the texts it builds, the countdown beeps, the 2D routines, and
// frames of the panel drawn over a fixture picture, probed and hashed.
#include "game/hud.h"
#include "world/skater/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "render/image.h"
#include "render/message.h"
#include "world/spritetext.h"
#include "world/skater/pelko.h"
#include "support/logfile.h"
#include "support/panelfiles.h"
#include "support/pngdump.h"
#include "support/twod_env.h"
#include "support/world_events.h"
#include "world/objects/camera.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "runtime/standin.h"
#include "game/career.h"
#include "game/game.h"
#include "game/leveltable.h"

namespace {

struct Trick {
    const char* name;
    int points;
    int kind;
};

// Names for the long stacks; the history hashes names by their letters, so
// each differs in one letter.
const char* const kNames[20] = {"TRICKA", "TRICKB", "TRICKC", "TRICKD", "TRICKE", "TRICKF", "TRICKG",
                                "TRICKH", "TRICKI", "TRICKJ", "TRICKK", "TRICKL", "TRICKM", "TRICKN",
                                "TRICKO", "TRICKP", "TRICKQ", "TRICKR", "TRICKS", "TRICKT"};

std::vector<Trick> Different(int n)
{
    std::vector<Trick> out;
    for (int i = 0; i < n; i++)
        out.push_back({kNames[i], 100, 0});
    return out;
}

class Panel : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        FontManager::Init();
        fixture::WritePanelFiles(dir_.path() / "data");
        writeData("scorep.bmp", fixture::HalvesPicture(64, 16, 0xFF0000, 0x00FF00));
        writeData("spec_bar.bmp", fixture::HalvesPicture(128, 8, 0x0000FF, 0xFFFFFF));
        plate_ = new Sprite2(const_cast<char*>("scorep.bmp"), 1, 64, 64);
        bar_ = new Sprite2(const_cast<char*>("spec_bar.bmp"), 1, 64, 64);
        PanelSprites.ScorePlate = plate_;
        PanelSprites.SpecialBar = bar_;
        SWorldServices services;
        services.skaterInfo = [](int, SPelkoSkaterInfo* out) {
            out->Stance = 1; // not flipped: regular stance
            return true;
        };
        World_InstallServices(services);
        GGame = GAME_SINGLE;
        Panel_Init();
        skater = new CPelko;
        GSkater[0] = skater;
    }
    void TearDown() override
    {
        while (MechList)
            delete MechList;
        GSkater[0] = nullptr;
        Panel_Uninit();
        PanelSprites.ScorePlate = PanelSprites.SpecialBar = nullptr;
        delete plate_;
        delete bar_;
        TwoDTest::TearDown();
    }

    // One combo from the skater's own calls: opened, stacked, landed with the
    // given half turns and landing quality; the value it banked.
    uint32_t land(const std::vector<Trick>& tricks, int halfTurns = 0, bool clean = false, bool sketchy = false)
    {
        skater->StartCombo();
        skater->mCleanLanding = clean;
        skater->mSketchyLanding = sketchy;
        for (const Trick& t : tricks)
            skater->ScoreTrick(t.name, t.points, t.kind, -1);
        skater->mHalfTurns = halfTurns;
        skater->LandCombo();
        return skater->mPanel.mLastCombo;
    }
    int historyCount(const char* name, int flag)
    {
        const int slot = skater->FindInHistory(name, flag);
        return slot < 0 ? 0 : skater->mHistory[slot].count;
    }

    Sprite2* plate_ = nullptr;
    Sprite2* bar_ = nullptr;
    CPelko* skater = nullptr;
};

TEST_F(Panel, ComboValues)
{
    struct Case {
        const char* what;
        std::vector<Trick> before; // landed one by one first, each alone
        std::vector<Trick> combo;
        int halfTurns;
        bool clean, sketchy;
        uint32_t value;
    };
    const Trick kick{"KICKFLIP", 100, 0};
    const Trick grind{"50-50", -100, 2};
    const std::vector<Case> cases = {
        {"the same new trick twice", {}, {kick, kick}, 0, false, false, 350},
        {"two different tricks", {}, {kick, {"HEELFLIP", 100, 0}}, 0, false, false, 400},
        {"360 of spin", {}, {kick}, 2, false, false, 200},
        {"360 landed perfect", {}, {kick}, 2, true, false, 300},
        {"360 landed sloppy", {}, {kick}, 2, false, true, 150},
        {"720 of spin", {}, {kick}, 4, false, false, 500},
        {"a sixth repeat is worth 10 percent", {kick, kick, kick, kick, kick}, {kick}, 0, false, false, 10},
        {"a fourth time 25 percent", {kick, kick, kick}, {kick}, 0, false, false, 25},
        {"negative points keep 100 percent", {grind, grind, grind, grind, grind}, {grind}, 0, false, false, 100},
        {"15 tricks multiply by 14.5", {}, Different(15), 0, false, false, 1500 * 29 / 2},
        {"19 tricks by 16.5", {}, Different(19), 0, false, false, 1900 * 33 / 2},
        {"a twentieth changes nothing", {}, Different(20), 0, false, false, 1900 * 33 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        skater->ClearHistory();
        for (const Trick& t : c.before)
            land({t});
        EXPECT_EQ(land(c.combo, c.halfTurns, c.clean, c.sketchy), c.value);
        EXPECT_EQ(skater->mPanel.mNumTricks, 0);
    }
}

TEST_F(Panel, TheStackStopsAtNineteenButTheHistoryCountsOnAndKeepsTheRestAfterABail)
{
    skater->StartCombo();
    for (int i = 0; i < 19; i++)
        skater->ScoreTrick(kNames[i], 100, 2, -1);
    const STrickEntry eighteenth = skater->mPanel.mTrickStack[18];
    skater->ScoreTrick(kNames[19], 100, 2, -1);
    EXPECT_EQ(skater->mPanel.mNumTricks, 19);
    EXPECT_STREQ(skater->mPanel.mTrickStack[18].mpName, eighteenth.mpName);
    EXPECT_EQ(skater->mPanel.mTrickStack[18].mPoints, eighteenth.mPoints);
    EXPECT_EQ(historyCount(kNames[19], 0), 1);
    // Kept as written: the bail takes back the nineteen stacked, not the twentieth.
    skater->DropCombo();
    EXPECT_EQ(historyCount(kNames[0], 0), 0);
    EXPECT_EQ(historyCount(kNames[18], 0), 0);
    EXPECT_EQ(historyCount(kNames[19], 0), 1);
    EXPECT_EQ(skater->mPanel.mNumBails, 1);
}

TEST_F(Panel, FactorsAndTricksOfAGroup)
{
    const int spin[] = {0, 1, 2, 4, 8, 16, 20, 24};
    for (int n = 0; n < 8; n++)
        EXPECT_EQ(Panel_SpinFactor(n), spin[n]) << n;
    const int combo[][2] = {{0, 0}, {1, 2}, {14, 28}, {15, 29}, {19, 33}};
    for (const auto& c : combo)
        EXPECT_EQ(Panel_ComboFactor(c[0]), c[1]) << c[0];

    // A grab, a grind (ends nothing), a manual that ends the group, then a kick:
    // the group of three shares the manual's half turns; only its first shows them.
    CPanelData& p = skater->mPanel;
    skater->StartCombo();
    skater->ScoreTrick("GRAB", 100, 0, -1); // spin 0 when the next is stacked
    skater->ScoreTrick("GRIND", -100, 2, -1);
    skater->mHalfTurns = 3;
    skater->ScoreTrick("MANUAL", 100, 1, -1);
    skater->ScoreTrick("KICK", 100, 0, -1);
    EXPECT_EQ(p.GroupHalfTurns(0), 3);
    EXPECT_EQ(p.GroupHalfTurns(2), 3);
    EXPECT_EQ(p.ShownHalfTurns(0), 3);
    EXPECT_EQ(p.ShownHalfTurns(1), 0);
    EXPECT_EQ(p.ShownHalfTurns(2), 0);
    EXPECT_STREQ(p.mTrickText[0], "540 GRAB + GRIND + MANUAL + 540 KICK");
}

TEST_F(Panel, CountingIntoTheScore)
{
    CPanelData& p = skater->mPanel;
    // 12345: 3 steps of 1000, 84 of 100, 37 of 25, one of 20.
    p.mLandedTotal = 12345;
    p.mLandedFlash = 40;
    std::vector<uint32_t> steps;
    int frames = 0;
    while (p.mScore < 12345 && frames < 400) {
        const uint32_t before = p.mScore;
        Panel_Display();
        frames++;
        if (p.mScore != before)
            steps.push_back(p.mScore - before);
    }
    EXPECT_EQ(frames, 39 + 125);
    ASSERT_EQ(steps.size(), 125u);
    EXPECT_EQ(std::vector<uint32_t>(steps.begin(), steps.begin() + 3), std::vector<uint32_t>(3, 1000));
    EXPECT_EQ(std::vector<uint32_t>(steps.begin() + 3, steps.begin() + 87), std::vector<uint32_t>(84, 100));
    EXPECT_EQ(std::vector<uint32_t>(steps.begin() + 87, steps.begin() + 124), std::vector<uint32_t>(37, 25));
    EXPECT_EQ(steps.back(), 20u);

    struct Case {
        const char* what;
        uint32_t score, landed;
        uint32_t after;
    };
    const Case cases[] = {
        {"above 2500 a step past 100000", 0, 100001, 2500},
        {"at 25 all of it", 0, 25, 25},
        {"a score above 0x70000000 becomes 0", 0x70000000u - 10, 25, 0},
        {"0x70000000 itself stays", 0x70000000u - 25, 25, 0x70000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.mScore = c.score;
        p.mLandedTotal = c.landed;
        p.mLandedFlash = 0;
        p.CountLandedTotal();
        EXPECT_EQ(p.mScore, c.after);
    }
}

TEST_F(Panel, ANewComboBanksATotalStillCounting)
{
    CPanelData& p = skater->mPanel;
    land({{"KICKFLIP", 100, 0}}, 0);
    EXPECT_EQ(p.mLandedTotal, 100u);
    EXPECT_EQ(p.mLandedFlash, 40);
    EXPECT_EQ(p.mTricksLanded, 1);
    skater->StartCombo();
    skater->ScoreTrick("HEELFLIP", 100, 0, -1);
    EXPECT_EQ(p.mScore, 100u);
    EXPECT_EQ(p.mLandedTotal, 0u);
    EXPECT_EQ(p.mLandedFlash, 0);
}

TEST_F(Panel, ABailInFreeSkateLeavesTheHistoryElsewhereItTakesTheTricksBack)
{
    struct Case {
        int game;
        int count;
    };
    for (const Case& c : {Case{GAME_PRACTICE, 1}, Case{GAME_SINGLE, 0}, Case{GAME_CAREER, 0}}) {
        SCOPED_TRACE(c.game);
        GGame = c.game;
        skater->ClearHistory();
        skater->StartCombo();
        skater->ScoreTrick("KICKFLIP", 100, 0, -1);
        skater->DropCombo();
        EXPECT_EQ(historyCount("KICKFLIP", 0), c.count);
        EXPECT_EQ(skater->mPanel.mNumTricks, 0);
    }
    // Free skate: a landed combo shows alone.
    GGame = GAME_PRACTICE;
    skater->mPanel.mScore = 5000;
    land({{"KICKFLIP", 100, 0}});
    EXPECT_EQ(skater->mPanel.mScore, 0u);
}

TEST_F(Panel, TrickLineTexts)
{
    CPanelData& p = skater->mPanel;
    // A perfect 360 opens the line.
    skater->StartCombo();
    skater->mCleanLanding = 1;
    skater->ScoreTrick("KICKFLIP", 100, 0, -1);
    skater->mHalfTurns = 2;
    p.BuildTrickString();
    EXPECT_STREQ(p.mTrickText[0], "~PERFECT] 360 KICKFLIP");
    skater->mCleanLanding = 0;
    skater->mSketchyLanding = 1;
    p.BuildTrickString();
    EXPECT_STREQ(p.mTrickText[0], "|SLOPPY] 360 KICKFLIP");
    skater->DropCombo();

    // Thirty 8-wide letters a name: two never share a line; the sixth line
    // becomes " + ..." on the fifth.
    std::vector<std::string> names;
    for (char c = 'A'; c < 'A' + 6; c++)
        names.emplace_back(30, c);
    skater->mSketchyLanding = 0;
    skater->mHalfTurns = 0;
    skater->StartCombo();
    for (const std::string& n : names)
        skater->ScoreTrick(n.c_str(), 100, 2, -1);
    EXPECT_EQ(std::string(p.mTrickText[0]), names[0]);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(std::string(p.mTrickText[i]), "+ " + names[size_t(i)]);
    EXPECT_EQ(std::string(p.mTrickText[4]), "+ " + names[4] + " + ...");
    skater->DropCombo();

    char text[16];
    struct Multiplier {
        int tricks;
        const char* text;
    };
    for (const Multiplier& m : {Multiplier{15, " x14.5"}, Multiplier{14, " x14"}, Multiplier{2, " x2"},
                                Multiplier{1, ""}, Multiplier{0, ""}}) {
        Panel_MultiplierText(Panel_ComboFactor(m.tricks), text);
        EXPECT_STREQ(text, m.text) << m.tricks;
    }
    Panel_ScoreText(9999999, text);
    EXPECT_STREQ(text, "9999999");
    Panel_ScoreText(10000000, text);
    EXPECT_STREQ(text, "Yowza!");
}

// A name and the line before it reaching 96 characters are reported; a name
// longer than the line is cut there and nothing is written past it.
TEST_F(Panel, TheTrickLineNeverWritesPastItsLines)
{
    struct Case {
        size_t first, second;
        bool reported;
    };
    for (const Case& c : {Case{50, 45, false}, Case{50, 46, true}, Case{90, 30, true}}) {
        SCOPED_TRACE(c.second);
        StartTestLog();
        const std::string a(c.first, 'A'), b(c.second, 'B');
        skater->StartCombo();
        skater->ScoreTrick(a.c_str(), 100, 2, -1);
        skater->ScoreTrick(b.c_str(), 100, 2, -1);
        EXPECT_EQ(TestLog().find("TEMP BUFFER TOO SMALL") != std::string::npos, c.reported);
        skater->DropCombo();
    }
    CPanelData& p = skater->mPanel;
    const std::string huge(300, 'Z');
    skater->StartCombo();
    std::memset(p.mTrickText[1], 'Q', sizeof p.mTrickText[1]);
    skater->ScoreTrick(huge.c_str(), 100, 2, -1);
    EXPECT_EQ(std::string(p.mTrickText[0]), std::string(kPanelLineBytes - 1, 'Z'));
    EXPECT_EQ(p.mTrickText[1][0], '\0');
    skater->ScoreTrick(huge.c_str(), 100, 2, -1);
    EXPECT_EQ(std::string(p.mTrickText[1]), "+ " + std::string(kPanelLineBytes - 3, 'Z'));
    EXPECT_NE(TestLog().find("TEMP BUFFER TOO SMALL"), std::string::npos);
}

TEST_F(Panel, TweaksAndPlayerNumbers)
{
    CPanelData& p = skater->mPanel;
    Panel_TweakTrick(skater, 10);
    EXPECT_NE(TestLog().find("Tweaking trick, but nothing on stack"), std::string::npos);
    skater->StartCombo();
    skater->ScoreTrick("WALL RIDE", 500, 1, -1);
    Panel_TweakTrick(skater, 10);
    Panel_TweakTrick(skater, 10);
    EXPECT_EQ(p.mTrickStack[0].mPoints, 520);
    CPelko* second = new CPelko;
    Panel_SetPlayerNum(1, skater);
    Panel_SetPlayerNum(1, second);
    // The head of the list is player 0, whatever the number asked.
    EXPECT_EQ(skater->mPanel.mPlayerNum, second == MechList ? 1 : 0);
    EXPECT_EQ(second->mPanel.mPlayerNum, second == MechList ? 0 : 1);
    Panel_SetPlayerNum(2, second);
    EXPECT_NE(TestLog().find("player num out of bounds"), std::string::npos);
}

// With 599 ticks left a beep plays; the next comes once the time falls below
// 540, then 486, 438, 395: each a tenth less.
TEST_F(Panel, TheLastTenSecondsBeep)
{
    skater->mEndTime = 1000;
    std::vector<int> beeps;
    for (int t = 650; t >= 390; t--) {
        GClock = skater->mEndTime - t;
        StartTestLog();
        Panel_Display();
        if (TestLog().find("unloaded sound: 22") != std::string::npos)
            beeps.push_back(t);
    }
    EXPECT_EQ(beeps, (std::vector<int>{599, 539, 485, 437, 394}));
}

TEST_F(Panel, ViewportOffsets)
{
    struct Case {
        int mode;
        short dx, dy;
        bool invalid;
    };
    const Case cases[] = {
        {0, 0, 0, false},
        {1, 0, 0, false},
        {2, 128, 0, false},
        {3, -128, 0, false},
        {4, 0, 60, false},
        {5, 0, -60, false},
        {6, 128, 60, false},
        {7, -128, -60, false},
        // Mended: a mode that names no viewport gives no offset.
        {8, 0, 0, true},
        {-1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        StartTestLog();
        short dx = 77, dy = 77;
        Panel_GetViewportOffset(c.mode, &dx, &dy);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
        EXPECT_EQ(TestLog().find("Invalid viewport") != std::string::npos, c.invalid);
    }
    StartTestLog();
    Panel_GetViewportOffset(0, nullptr, nullptr);
    EXPECT_NE(TestLog().find("null pointer to offset x"), std::string::npos);
    EXPECT_NE(TestLog().find("null pointer to offset y"), std::string::npos);
}

TEST_F(Panel, LettersAndGoalObjects)
{
    std::vector<std::string> calls;
    StandIn_SetRecorder(&calls);
    SWorldServices services;
    services.goalSlotOfType = [](int type, int* value, const char** text) {
        *value = 3;
        *text = "CANS";
        return type == 6 ? 4 : -1;
    };
    World_InstallServices(services);
    // The last letter event says whether the word is whole; the career awards it.
    const auto wordWhole = [] {
        const auto letters = WorldEventsOf(EVENT_LETTER);
        return !letters.empty() && letters.back().complete;
    };
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Panel_CollectLetter(i), 0);
    EXPECT_EQ(Panel_CollectLetter(7), 0) << "no such letter";
    EXPECT_FALSE(wordWhole());
    EXPECT_EQ(Panel_CollectLetter(4), 1);
    EXPECT_TRUE(wordWhole());

    // Goal objects count in career games only.
    Panel_CountGoalObject();
    EXPECT_EQ(skater->mPanel.mGoalObjects, 0);
    GGame = GAME_CAREER;
    Panel_CountGoalObject();
    Panel_CountGoalObject();
    EXPECT_EQ(skater->mPanel.mGoalObjects, 2);
    ASSERT_NE(pMessageList, nullptr);
    EXPECT_STREQ(pMessageList->pText, "2 OF 3 CANS");
    StartTestLog();
    Panel_CountGoalObject();
    EXPECT_EQ(skater->mPanel.mGoalObjects, 99);
    // The career is asked for the level's goal of type 6 (the built-in table has none).
    EXPECT_NE(TestLog().find("Giving illegal goal type 6"), std::string::npos);
    StandIn_SetRecorder(nullptr);

    // A graffiti steal names the thief's team.
    skater->mPanel.ShowSteal();
    EXPECT_STREQ(pMessageList->pText, "blue steals!");
    skater->mPadNumber = 1;
    skater->mPanel.ShowSteal();
    EXPECT_STREQ(pMessageList->pText, "red steals!");
    Mess_DeleteAll();
}

} // namespace

namespace {

// The 2D routines: records at the head of their entry, corners scaled from
// the design space (640 by 480 here: x by 1.25, y by 2), no depth test.
TEST_F(Panel, TwoDRoutinesBuildTheirRecords)
{
    POLY_F4* f = Panel_DrawFlatRect(100, 50, 40, 20, 10, 20, 30, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getcode(f), 40);
    EXPECT_EQ((std::vector<int>{f->x0, f->y0, f->x1, f->y1, f->x2, f->y2, f->x3, f->y3}),
              (std::vector<int>{125, 100, 175, 100, 125, 140, 175, 140}));
    EXPECT_EQ((std::vector<int>{f->tag.r0, f->tag.g0, f->tag.b0}), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(f->depth, -1.0f);
    EXPECT_EQ(recordsAt(&pDoubleBuffer->OT[1]).front(), &f->tag);

    POLY_G4* g = Panel_DrawGouraudRect(0, 0, 8, 4, 1, 2, 3, 4, 5, 6, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(getcode(g), 56);
    // Left corners (0 and 2) the left colour, right corners the right one.
    EXPECT_EQ((std::vector<int>{g->tag.r0, g->tag.g0, g->tag.b0, g->r2, g->g2, g->b2}),
              (std::vector<int>{4, 5, 6, 4, 5, 6}));
    EXPECT_EQ((std::vector<int>{g->r1, g->g1, g->b1, g->r3, g->g3, g->b3}), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(overlay().front(), &g->tag);

    LINE_F2* l = Panel_DrawLine(8, 4, 16, 8, 0x00112233);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Prim_CommandWord(l), 0x40112233u);
    EXPECT_EQ((std::vector<int>{l->x0, l->y0, l->x1, l->y1}), (std::vector<int>{10, 8, 20, 16}));

    // The gauge: a marker, the frame and its darker shadow, nine lines.
    const size_t before = overlay().size();
    Panel_DrawVerticalGauge(2000, 4000, 30, 200, 120, 0xFF, 0xFF00);
    const std::vector<P_TAG*> lines = overlay();
    ASSERT_EQ(lines.size(), before + 9);
    const auto* marker = reinterpret_cast<const LINE_F2*>(lines[8]); // newest first: the marker came first
    EXPECT_EQ(Prim_CommandWord(marker) & 0xFFFFFF, 0xFF00u);
    EXPECT_EQ(marker->y0, Draw_ScaleY(135));
    EXPECT_EQ(Prim_CommandWord(lines[0]) & 0xFFFFFF, (0xFFu >> 3) & 0x1F1F1F) << "the shadow, drawn last";

    // A sprite frame's quad: its texture and its corners in design units.
    SSpriteFrame frame{4, 2, 32, 16, 0};
    POLY_FT4* q = Panel_AllocSpritePoly(&frame);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(getcode(q), 0x2C);
    Panel_PlaceSpritePoly(100, 50, q, &frame);
    EXPECT_EQ((std::vector<int>{q->x0, q->y0, q->x3, q->y3}), (std::vector<int>{106, 52, 157, 68}));
    StartTestLog();
    EXPECT_EQ(Panel_AllocSpritePoly(nullptr), nullptr);
    Panel_PlaceSpritePoly(0, 0, nullptr, &frame);
    EXPECT_NE(TestLog().find("NULL pFrame"), std::string::npos);
    EXPECT_NE(TestLog().find("NULL pPol"), std::string::npos);

    // A full primitive buffer adds nothing; an entry outside the table takes nothing.
    char* const at = PolyBufferNext;
    PolyBufferNext = PolyBufferEnd;
    EXPECT_EQ(Panel_DrawFlatRect(0, 0, 1, 1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(Panel_DrawLine(0, 0, 1, 1, 0), nullptr);
    PolyBufferNext = at;
    const size_t overlayBefore = overlay().size();
    Panel_DrawFlatRect(0, 0, 1, 1, 0, 0, 0, Db_GetOTSize());
    Panel_DrawFlatRect(0, 0, 1, 1, 0, 0, 0, -1);
    EXPECT_EQ(overlay().size(), overlayBefore);
}

// The camera's key display: two titled columns over two flat rectangles; a
// row or column outside the display is reported and draws nothing.
TEST_F(Panel, CameraKeyDisplayShowsBothKeysAndRefusesBadRowsAndColumns)
{
    auto* camera = new CCamera(skater, 0);
    camera->mCamPos[1].mStickLength = 321;
    const size_t before = overlay().size();
    const int queued = Font_QueuedCount();
    Panel_ShowCameraKeys(*camera, 5, 1);
    const std::vector<P_TAG*> added = overlay();
    ASSERT_EQ(added.size(), before + 2);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(getcode(added[k]), 40);
        EXPECT_EQ(added[k]->b0, 64);
    }
    // A title and nine rows a key.
    EXPECT_EQ(Font_QueuedCount(), queued + 20);

    const struct {
        int row, col;
        const char* report;
    } refused[] = {
        {4, 0, "bogus tweakrow!"}, {11, 1, "bogus tweakrow!"}, {0, -1, "bogus tweakcol!"}, {0, 2, "bad tweakcol!!!!"}};
    for (const auto& r : refused) {
        StartTestLog();
        Panel_ShowCameraKeys(*camera, r.row, r.col);
        EXPECT_NE(TestLog().find(r.report), std::string::npos) << r.row << ", " << r.col;
        EXPECT_EQ(overlay().size(), before + 2);
        EXPECT_EQ(Font_QueuedCount(), queued + 20);
    }

    std::vector<int> cycle{0};
    for (int i = 0; i < 9; i++)
        cycle.push_back(Panel_NextCameraKeyRow(cycle.back()));
    EXPECT_EQ(cycle, (std::vector<int>{0, 1, 2, 3, 5, 6, 8, 9, 10, 0}));
    delete camera;
}

// The panel over a fixture frame: a flat world quad under it. The score plate
// (64 by 16, red then green) stands at (25, 25): on the screen x 31 to 111,
// red up to 71, y 50 to 82; the special bar (128 by 8, blue then white) at
// (21, 45): x 26 to 186, y 90 to 106.
class PanelFrames : public Panel {
protected:
    void frame(const char* name, uint32_t hash)
    {
        Db_FlipClear();
        auto* world = static_cast<POLY_F4*>(Prim_TakeRecord(sizeof(POLY_F4)));
        ASSERT_NE(world, nullptr);
        std::memset(world, 0, sizeof *world);
        setPolyF4(world);
        setRGB0(world, 40, 70, 100);
        world->x0 = 0, world->y0 = 0, world->x1 = 640, world->y1 = 0;
        world->x2 = 0, world->y2 = 480, world->x3 = 640, world->y3 = 480;
        world->depth = 0.5f;
        addPrim(&pDoubleBuffer->OT3D[100], world);
        Panel_Display();
        showFrame();
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/panel_" + name + ".png");
        const uint16_t world565 = shown(5, 5);
        struct Probe {
            int x, y;
            uint16_t colour;
        };
        const Probe probes[] = {
            {34, 52, 0xF800},   {68, 78, 0xF800},    {74, 52, 0x07E0},   {108, 78, 0x07E0},  // the plate
            {30, 60, world565}, {112, 60, world565}, {60, 49, world565}, {60, 86, world565}, // around it
            {60, 100, 0x001F},  {150, 100, 0xFFFF},                                          // the bar
        };
        for (const Probe& p : probes)
            EXPECT_EQ(shown(p.x, p.y), p.colour) << name << " at " << p.x << "," << p.y;
        EXPECT_EQ(ShownHash(), hash) << name << std::hex << " 0x" << ShownHash();
    }
    static uint32_t ShownHash() { return frameHash(); }
};

TEST_F(PanelFrames, GoldenFramesOfThePanel)
{
    GFrameCount = 0;
    skater->mEndTime = 7230;
    GClock = 0;
    CPanelData& p = skater->mPanel;

    // During a combo: the trick line (zoomed in and standing), value and multiplier.
    skater->StartCombo();
    skater->ScoreTrick("KICKFLIP", 100, 0, -1);
    skater->ScoreTrick("WALL RIDE", 500, 1, -1);
    for (int i = 0; i < 11; i++)
        Panel_Display();
    frame("combo", 0xcefe01a5u);

    // After landing: the flash, then the score counting.
    skater->LandCombo();
    const uint32_t landed = p.mLandedTotal;
    for (int i = 0; i < 45; i++)
        Panel_Display();
    EXPECT_GT(p.mScore, 0u);
    EXPECT_LT(p.mScore, landed);
    frame("counting", 0xcb159025u);

    // The special meter full, pulsing.
    while (p.mLandedTotal > 0)
        Panel_Display();
    skater->mSpecial = 750;
    GFrameCount = 25;
    frame("special", 0xd7c1b6bdu);
    skater->mSpecial = 0;

    // The clock in its last ten seconds, shown in the second half of each second.
    GClock = skater->mEndTime - 9 * 60 - 30;
    GFrameCount = 45;
    frame("clock", 0xe5097085u);

    // The letters column sliding in, and a falling message.
    GClock = 0;
    Panel_CollectLetter(0);
    Panel_CollectLetter(2);
    Panel_ReadEvents();
    p.StartFallingText();
    for (int i = 0; i < 12; i++)
        Panel_Display();
    frame("letters", 0x9cb731c5u);
}

} // namespace

namespace {

// What the panel tells the game, through the world's events: highlights of
// landed and bailed combos, and a trick gap landed with the goal's trick; and
// the score goals it checks each frame of a career game.
struct GameAnswers {
    const char* goalTrick = nullptr;
};
GameAnswers gAnswers;

std::vector<int> LandedTotals()
{
    std::vector<int> out;
    for (const SWorldEvent& e : WorldEventsOf(EVENT_COMBO_LANDED))
        out.push_back(e.landed);
    return out;
}

TEST_F(Panel, HighlightsScoreGoalsAndTrickGaps)
{
    gAnswers = {};
    std::vector<std::string> calls;
    StandIn_SetRecorder(&calls);
    SWorldServices services;
    services.skaterInfo = [](int, SPelkoSkaterInfo* out) {
        out->Stance = 1;
        return true;
    };
    services.gapRecord = [](int gap, STrigGap* out) {
        *out = STrigGap{0, int16_t(gap), 0, "[TRICK GAP]"};
        return true;
    };
    services.goalSlotOfType = [](int type, int* value, const char** text) {
        *value = 0;
        *text = gAnswers.goalTrick;
        return type == 7 && gAnswers.goalTrick != nullptr ? 3 : -1;
    };
    World_InstallServices(services);
    land({{"KICKFLIP", 100, 0}, {"HEELFLIP", 100, 0}});
    EXPECT_EQ(WorldEventsOf(EVENT_COMBO_STARTED).size(), 1u);
    EXPECT_EQ(LandedTotals(), std::vector<int>{400}) << "the landed total";
    skater->StartCombo();
    skater->ScoreTrick("KICKFLIP", 100, 0, -1); // banks the 400 still counting
    skater->DropCombo();
    ASSERT_EQ(WorldEventsOf(EVENT_BAIL).size(), 1u);
    EXPECT_EQ(WorldEventsOf(EVENT_BAIL)[0].value, 75) << "a bail: what was lost (a repeat, 75)";

    // Score goals: each frame of a career game on a level without a contest.
    SLevelInfo levels[kNumLevels] = {LevelTable[0], LevelTable[1], LevelTable[2]};
    levels[0].Goals[0].Value = 0; // reached at once
    Level_SetTableForTest(levels);
    GLevel = 0;
    GGame = GAME_CAREER;
    Panel_Display();
    EXPECT_FALSE(Career_GoalDone(0)) << "a contest level";
    levels[0].Competition = 0;
    GGame = GAME_SINGLE;
    Panel_Display();
    EXPECT_FALSE(Career_GoalDone(0));
    GGame = GAME_CAREER;
    Panel_Display();
    EXPECT_TRUE(Career_GoalDone(0));
    Level_SetTableForTest(nullptr);
    StandIn_SetRecorder(nullptr);

    struct Case {
        const char* what;
        const char* goalTrick;
        const char* trick;
        std::vector<int> counted;
        bool noGoal;
    };
    const Case cases[] = {
        {"the goal's trick inside a name, case ignored", "kickflip", "KICKFLIP TO INDY", {9}, false},
        {"another trick", "kickflip", "HEELFLIP", {}, false},
        {"no goal of the type", nullptr, "KICKFLIP", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartTestLog();
        Events_Clear();
        gAnswers.goalTrick = c.goalTrick;
        skater->StartCombo();
        skater->mPendingTrickGap = 9; // the career remembers a trick gap during the combo
        skater->ScoreTrick(c.trick, 100, 0, -1);
        skater->LandCombo();
        EXPECT_EQ(WorldEventGaps(EVENT_TRICK_GAP), c.counted);
        EXPECT_EQ(skater->mPendingTrickGap, -1) << "cleared in any case";
        EXPECT_EQ(TestLog().find("Trick gap found [TRICK GAP], but no matching goal") != std::string::npos, c.noGoal);
    }
}

// A bailed trick line flashes red, then drips away with the last combo value,
// then is gone; the spin shows live while the skater turns.
TEST_F(Panel, ABailedLineDripsAwayAndTheSpinShowsLive)
{
    CPanelData& p = skater->mPanel;
    skater->StartCombo();
    skater->ScoreTrick("KICKFLIP", 100, 0, -1);
    skater->ScoreTrick("HEELFLIP", 100, 0, -1);
    skater->mHalfTurns = 1;
    Panel_Display();
    EXPECT_EQ(p.mShownHalfTurns, 1);
    EXPECT_STREQ(p.mTrickText[0], "180 KICKFLIP + HEELFLIP") << "the group's first shows its spin";
    // Riding a vert face a single half turn is not shown.
    skater->mPhysicsState = PHYSICS_ON_INVISIBLE;
    skater->mHalfTurns = 2;
    Panel_Display();
    EXPECT_EQ(p.mShownHalfTurns, 2);
    skater->mHalfTurns = 0;
    skater->mPhysicsState = PHYSICS_ON_GROUND;

    skater->DropCombo();
    EXPECT_EQ(p.mBailFlag, 1);
    EXPECT_EQ(p.mpCurrentEffect, &p.mTrickEffect);
    int frames = 0;
    while (p.mpCurrentEffect == &p.mTrickEffect && frames < 100) {
        Panel_Display();
        frames++;
    }
    EXPECT_EQ(p.mpCurrentEffect, &p.mBailEffect);
    EXPECT_EQ(p.mBailFlag, 0);
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 12);
    while (p.mpCurrentEffect == &p.mBailEffect && frames < 1000) {
        Panel_Display();
        frames++;
    }
    EXPECT_EQ(p.mpCurrentEffect, nullptr) << "gone after " << frames << " frames";
    EXPECT_EQ(TestLog().find("Bail flag was not set"), std::string::npos);
}

} // namespace
