#include "game/front/playsel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/competition.h"
#include "game/front/frontend2.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/player.h"
#include "platform/display.h"
#include "render/db.h"
#include "render/font.h"
#include "runtime/globals.h"
#include "support/bmpfile.h"
#include "support/endtoend.h"
#include "support/fntfile.h"
#include "support/front_env.h"
#include "support/logfile.h"
#include "support/pngdump.h"
#include "support/psxfile.h"
#include "support/reset.h"
#include "world/decomp.h"
#include "world/objects/ob.h"
#include "world/spool.h"
#include "world/spooler.h"

namespace {

// The built-in table with some skaters made unselectable.
struct SwappedTable {
    explicit SwappedTable(std::vector<int> closed)
    {
        for (int i = 0; i < kNumSkaters; i++)
            table[i] = SkaterTable[i];
        for (int id : closed)
            table[id].Selectable = 0;
        Player_SetSkaterTableForTest(table);
    }
    ~SwappedTable() { Player_SetSkaterTableForTest(nullptr); }
    SSkaterInfo table[kNumSkaters];
};

class PlaySelRules : public ::testing::Test {
protected:
    ResetScope reset;
};

TEST_F(PlaySelRules, SteppingSkipsUnselectableSkatersAndNeverLandsOnTheCustomOne)
{
    SwappedTable swapped({0, 3, 4, 12});
    struct Case {
        int from, step, to;
    };
    const Case cases[] = {
        {11, 1, 1},  // past 12 (closed) and 13 and 0 (closed): the lowest selectable
        {1, -1, 11}, // back the other way round
        {2, 1, 5},   // two closed in a row
        {5, -1, 2},  //
        {13, 1, 0},  // the custom skater leaves with one step, whatever is there
        {13, -1, 12},
    };
    for (const Case& c : cases) {
        PlayerSkater[0] = c.from;
        SkaterScreenElement::CycleSkater(c.step);
        EXPECT_EQ(Player_GetSkater(0), c.to) << c.from << " by " << c.step;
    }
    // Once off the custom skater, stepping never comes back to it.
    PlayerSkater[0] = 13;
    SkaterScreenElement::CycleSkater(-1);
    for (int i = 0; i < 30; i++) {
        SkaterScreenElement::CycleSkater(1);
        EXPECT_NE(Player_GetSkater(0), kCustomSkaterId);
        EXPECT_NE(Player_SkaterInfo(Player_GetSkater(0)).Selectable, 0);
    }
}

TEST_F(PlaySelRules, NothingSelectableEndsWhereItBegan)
{
    std::vector<int> all;
    for (int i = 0; i < kNumSkaters; i++)
        all.push_back(i);
    SwappedTable swapped(all);
    PlayerSkater[0] = 4;
    SkaterScreenElement::CycleSkater(1);
    EXPECT_GE(Player_GetSkater(0), 0);
    EXPECT_LT(Player_GetSkater(0), kNumSkaters);
}

TEST_F(PlaySelRules, ArrowsBlinkTwentyPassesOnAndStayHiddenUnderTheMenu)
{
    for (int blink = 0; blink < 40; blink++) {
        EXPECT_EQ(SkaterScreenElement::ArrowsShownAt(blink, false), blink >= 1 && blink <= 20) << blink;
        EXPECT_FALSE(SkaterScreenElement::ArrowsShownAt(blink, true)) << blink;
    }
}

TEST_F(PlaySelRules, GameTypesThatChooseForSeveralPlayers)
{
    struct Case {
        int type;
        bool multi;
        int count;
    };
    const Case cases[] = {{GAME_CAREER, false, 8}, {GAME_PRACTICE, false, 8}, {GAME_SINGLE, false, 8},
                          {GAME_TRICK, true, 2},   {GAME_HORSE, true, 2},     {GAME_GRAFFITI, true, 2},
                          {GAME_TAG, true, 2},     {GAME_CONTEST, true, 8},   {GAME_SKATE, true, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlaySel_IsMulti(c.type), c.multi) << c.type;
        if (c.multi) {
            EXPECT_EQ(PlaySel_ChooserCount(c.type), c.count) << c.type;
        }
    }
}

class PlaySelElements : public FrontScreenTest {};

TEST_F(PlaySelElements, BiographyScrollsOnlyWhenItRunsPastTheWindow)
{
    // Final y = 20 + 10 per entry: 80 (six lines) neither shows the marker nor
    // scrolls (the last line at 70); 90 does both.
    struct Case {
        int lines;
        bool marker;
        bool scrolls;
    };
    const Case cases[] = {{6, false, false}, {7, true, true}, {8, true, true}, {2, false, false}};
    std::vector<std::string> texts;
    for (int i = 0; i < 20; i++)
        texts.push_back("line " + std::to_string(i));
    for (const Case& c : cases) {
        std::vector<const char*> bio;
        for (int i = 0; i < c.lines; i++)
            bio.push_back(texts[size_t(i)].c_str());
        bio.push_back(nullptr);
        SwappedTable swapped({});
        swapped.table[0].Biography = bio.data();
        PlayerSkater[0] = 0;
        Font font;
        BioWindow window(&font, 65, 127, 65, 127);
        window.update();
        EXPECT_EQ(window.mLineCount, c.lines);
        EXPECT_EQ(window.mScrollRange, 20 + 10 * c.lines - 87) << c.lines;
        EXPECT_EQ(window.mpMarker->mHidden == 0, c.marker) << c.lines;
        const int top = window.mpLines[0]->mHomeY;
        window.ScrollDown();
        EXPECT_EQ(window.mpLines[0]->mHomeY != top, c.scrolls) << c.lines;
        window.ScrollUp();
        EXPECT_EQ(window.mpLines[0]->mHomeY, top);
        window.ScrollUp();
        EXPECT_EQ(window.mpLines[0]->mHomeY, top) << "never above its first position";
    }
}

TEST_F(PlaySelElements, BiographyKeepsSixteenLinesAndBlankEntriesOnlyAdvance)
{
    std::vector<std::string> texts;
    std::vector<const char*> bio;
    for (int i = 0; i < 20; i++)
        texts.push_back("line " + std::to_string(i));
    bio.push_back(texts[0].c_str());
    bio.push_back("");
    for (int i = 1; i < 20; i++)
        bio.push_back(texts[size_t(i)].c_str());
    bio.push_back(nullptr);
    SwappedTable swapped({});
    swapped.table[2].Biography = bio.data();
    PlayerSkater[0] = 2;
    Font font;
    StartTestLog();
    BioWindow window(&font, 65, 127, 65, 127);
    window.update();
    EXPECT_EQ(window.mLineCount, kBioMaxLines);
    EXPECT_EQ(window.mpLines[1]->mHomeY, 40) << "the blank entry took a line's room";
    EXPECT_NE(TestLog().find("Too many lines of text"), std::string::npos);
}

TEST_F(PlaySelElements, OnlyContinueCanBeHighlightedInTheSkaterMenu)
{
    for (int type : {GAME_CAREER, GAME_SINGLE}) {
        Font font;
        SkaterMenuElement menu(&font, type, 65, 127);
        EXPECT_EQ(menu.mpMenu->itemCount, type == GAME_CAREER ? 5 : 4);
        for (int i = 0; i < menu.mpMenu->itemCount; i++)
            EXPECT_EQ(menu.mpItems[i]->selectable, menu.mpItems[i]->id == 1) << menu.mpItems[i]->id;
        menu.mpMenu->setHighlighted(1);
        for (int direction : {3, 2, 3, 3})
            menu.mpMenu->input(direction);
        EXPECT_EQ(menu.mpMenu->getHighlighted(), 1);
    }
}

class PlaySelRun : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        SpoolManager_Create();
    }
    void TearDown() override
    {
        SpoolManager_Delete();
        FrontScreenTest::TearDown();
    }
    // Records 0..7 hold skaters 5..12 with style flags.
    void FillRecords()
    {
        for (int i = 0; i < kPlayerSelectRecords; i++) {
            PlayerSelectRecords[i][0] = 5 + i;
            PlayerSelectRecords[i][2] = i % 2;
        }
    }
};

// Every visit gives back the font slots it took: the manager has eight.
TEST_F(PlaySelRun, EveryVisitGivesBackItsFontSlots)
{
    for (const char* name : {"r7font1.fnt", "r7font2.fnt", "r7bio.fnt"})
        writeData(name, fixture::Fnt(fixture::SimpleFont(75)));
    FontManager::Init();
    StartTestLog();
    for (int visit = 0; visit < 4; visit++)
        delete new PlaySelScreen(GAME_SINGLE);
    // Three slots a visit kept would run out on the third.
    EXPECT_EQ(TestLog().find("out of font slots"), std::string::npos);
}

TEST_F(PlaySelRun, SelectOnTheFirstPassOfAMultiPlayerTypeAcceptsAndKeepsTheRecords)
{
    FillRecords();
    int before[kPlayerSelectRecords][3];
    std::memcpy(before, PlayerSelectRecords, sizeof before);
    keys_.tap(0, plat::KEY_O);
    EXPECT_EQ(PlaySel_Main(GAME_HORSE), 0);
    EXPECT_EQ(std::memcmp(before, PlayerSelectRecords, sizeof before), 0);
    EXPECT_EQ(soundIds(), (std::vector<int>{145}));
    // On leaving, the contest's competitors are the eight records' skaters.
    for (int i = 0; i < kNumCompetitors; i++)
        EXPECT_EQ(ContestSkaters[i], 5 + i) << i;
}

TEST_F(PlaySelRun, ScreenOpensWithItsMenuWhenTheSavedFlagSaysSoAndRefusesUnselectableSkaters)
{
    SwappedTable swapped({6});
    PlayerSkater[0] = 5;
    PlayerSelectCursor[1] = 1;
    {
        PlaySelScreen screen(GAME_SINGLE);
        EXPECT_EQ(screen.mState, 1);
        // Triangle in the menu goes back to choosing, silently.
        Pad[0].Triangle.Triggered = 1;
        EXPECT_EQ(screen.HandleInput(), 0);
        EXPECT_EQ(screen.mState, 0);
    }
    PlayerSelectCursor[1] = 0;
    PlaySelScreen screen(GAME_SINGLE);
    EXPECT_EQ(screen.mState, 0);
    // Skater 6 is current only through the table swap: cross is refused.
    PlayerSkater[0] = 6;
    Pad[0].Cross.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 0);
    EXPECT_EQ(screen.mState, 0);
    EXPECT_EQ(soundIds(), (std::vector<int>{146}));
    // Backing out with it current leaves player 1 on skater 0.
    Pad[0].Triangle.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 2);
    EXPECT_EQ(Player_GetSkater(0), 0);
}

TEST_F(PlaySelRun, ContinueStoresTheChoiceAndGoesToTheLevelSelect)
{
    PlayerSkater[0] = 3;
    FrontEnd2_Screen = 1;
    PlaySelScreen screen(GAME_SINGLE);
    Pad[0].Right.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 0);
    EXPECT_EQ(Player_GetSkater(0), 4);
    Pad[0].Cross.Triggered = 1;
    EXPECT_EQ(screen.HandleInput(), 0);
    EXPECT_EQ(screen.mState, 1);
    screen.mpMenu->mSelected = 1; // what the menu's draw reports for cross on "continue"
    EXPECT_EQ(screen.HandleInput(), 1);
    EXPECT_EQ(PlayerSelectRecords[0][0], 4);
    EXPECT_EQ(FrontEnd2_Screen, 2);
    EXPECT_EQ(soundIds(), (std::vector<int>{144, 145}));
}

TEST_F(PlaySelRun, MultiPlayerContinueFillsTheCursorsRecordAndBothPlayers)
{
    FillRecords();
    PlayerSelectCursor[0] = 0;
    PlaySelScreen screen(GAME_TRICK);
    EXPECT_EQ(Player_GetSkater(0), 5) << "player 1 starts on the record at the cursor";
    screen.mState = 1;
    screen.mpMenu->mSelected = 1;
    EXPECT_EQ(screen.HandleInput(), 1);
    EXPECT_EQ(PlayerSelectCursor[0], 1) << "the chooser count less one";
    EXPECT_EQ(Player_GetSkater(0), 5);
    EXPECT_EQ(Player_GetSkater(1), 6);
    EXPECT_EQ(screen.mpChoose->mHomeX, 512);
}

// Entering on the custom skater: its menu offers "appearance"; one step
// leaves it, and no step comes back to it or its entry.
TEST_F(PlaySelRun, EnteringOnTheCustomSkaterShowsAppearanceUntilTheFirstStep)
{
    PlayerSkater[0] = kCustomSkaterId;
    PlaySelScreen screen(GAME_SINGLE);
    ASSERT_EQ(Player_GetSkater(0), kCustomSkaterId);
    // The menu's second entry as the menu shows it (opened, as cross opens it).
    auto second = [&] {
        screen.mState = 1;
        Db_FlipClear();
        screen.drawScreen();
        screen.mState = 0;
        return std::string(static_cast<TextMenuItem*>(screen.mpMenu->mpItems[1])->text);
    };
    EXPECT_EQ(second(), "appearance");
    for (int i = 0; i < 2 * kNumSkaters; i++) {
        (i % 3 == 0 ? Pad[0].Left : Pad[0].Right).Triggered = 1;
        EXPECT_EQ(screen.HandleInput(), 0);
        EXPECT_NE(Player_GetSkater(0), kCustomSkaterId) << "step " << i;
        EXPECT_EQ(second().rfind("style ", 0), 0u) << "step " << i;
    }
}

// The screen ends on a pass that reads its input and is not drawn. A key that
// goes down at flip N reaches the pad at the end of that pass (the pads are
// read after the input step), so the pass after it ends the screen: N + 1
// passes drawn, none for the last.
TEST_F(PlaySelRun, ThePassThatEndsTheScreenIsNotDrawn)
{
    struct Case {
        int type;
        uint32_t flip;
        plat::Key key;
        int answer;
    };
    const Case cases[] = {
        {GAME_HORSE, 0, plat::KEY_O, 0},        // select on the first pass accepts
        {GAME_HORSE, 3, plat::KEY_O, 0},        //
        {GAME_SINGLE, 4, plat::KEY_Escape, -1}, // backing out
    };
    for (const Case& c : cases) {
        keys_.tap(c.flip, c.key);
        const uint32_t before = plat::FlipCount();
        EXPECT_EQ(PlaySel_Main(c.type), c.answer) << c.type;
        EXPECT_EQ(plat::FlipCount() - before, c.flip + 1) << c.type;
    }
}

// The screen on the end-to-end folder's menu files, its 3D preview loaded,
// each pass as the front-end loop runs it.
class PlaySelFrames : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        WriteEndToEndFolder(dir_.path());
        // The window layout's frame around the small preview, its middle
        // see-through (magenta) where the preview shows.
        fixture::BmpLayout window;
        window.width = 144;
        window.height = 132;
        window.palette = {0x00404040, 0x00FF00FF};
        for (int y = 0; y < window.height; y++)
            for (int x = 0; x < window.width; x++)
                window.pixels.push_back(x >= 6 && x < 137 && y >= 15 && y < 127 ? 1u : 0u);
        writeData("r7win1.bmp", fixture::Bmp(window));
        for (int i = 0; i < kPlayerSelectRecords; i++)
            PlayerSelectRecords[i][0] = i % 2;
    }
    static void pass(PlaySelScreen& screen)
    {
        Db_FlipClear();
        CalcPolyBufferEnd();
        screen.update();
        screen.drawScreen();
        showFrame();
    }
    static void dump(const std::string& name)
    {
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/" + name + ".png");
    }
};

// The window layout (a multi-player type: the small preview in its window,
// the choose-player label) and the large-preview layout (a single game).
TEST_F(PlaySelFrames, GoldenFramesOfBothLayouts)
{
    struct Case {
        int type;
        const char* name;
        bool window;
        uint32_t hash;
    };
    const Case cases[] = {{GAME_TRICK, "skater_select_window", true, 0x59304eabu},
                          {GAME_SINGLE, "skater_select_large", false, 0xf31dbf21u}};
    for (const Case& c : cases) {
        PlayerSkater[0] = 1;
        PlayerSelectCursor[0] = 0;
        // Owned here, so that a failed assertion frees it before the
        // fixture's teardown drops the heap it lives on.
        auto screen = std::make_unique<PlaySelScreen>(c.type);
        // A fixed count of passes, so that the arrows' blink and the
        // animation's frame do not hang on when the model arrived; by then
        // every element has slid home.
        for (int i = 0; i < 60; i++)
            pass(*screen);
        ASSERT_TRUE(screen->mpChooser->mSpool.IsModelReady(0)) << c.name;
        dump(c.name);
        // The model drawn into the preview's viewport, in the window's
        // opening in the window layout.
        const SViewport& v = screen->mpChooser->mViewport;
        const uint16_t back = shown(v.Left + 1, v.Top + 1);
        int model = 0;
        for (int y = v.Top; y < v.Bottom; y++)
            for (int x = v.Left; x < v.Right; x++)
                model += shown(x, y) != back ? 1 : 0;
        EXPECT_GT(model, 500) << c.name;
        EXPECT_EQ(screen->mpChooser->mpWindow != nullptr, c.window) << c.name;
        if (c.window) {
            EXPECT_EQ(shown(v.Left - 3, v.Top - 3), 0x4208) << "the window's frame";
        }
        EXPECT_EQ(frameHash(), c.hash) << c.name << " " << std::hex << frameHash();
    }
}

// The preview keeps its object while skaters of other part counts are
// installed under it: every pose it draws after a switch is the one a new
// object would build for the skater now installed.
TEST_F(PlaySelFrames, KeptPreviewObjectPosesTheSkaterInstalledUnderIt)
{
    constexpr int kAnimParts = 5;
    std::vector<std::pair<std::string, std::string>> names;
    for (int p = 0; p < kAnimParts; p++)
        names.emplace_back("p" + std::to_string(p), "x");
    // Two compressed animations of four frames, every part moving its own way.
    fixture::PsxFile anims;
    std::vector<fixture::PackedAnim> packed(2);
    for (fixture::PackedAnim& a : packed) {
        a.frames = 4;
        for (int p = 0; p < kAnimParts; p++)
            for (int c = 0; c < 6; c++) {
                std::vector<int16_t> values;
                for (int f = 0; f < a.frames; f++)
                    values.push_back(int16_t(c < 3 ? 64 * p + 16 * f : 100 * p + 10 * f + c));
                a.channels.push_back(fixture::EncodeChannel(values, 0, 1));
            }
    }
    anims.chunks.push_back(fixture::PackedAnimChunk(packed));
    anims.chunks.push_back(fixture::HierChunk(std::vector<std::uint16_t>(kAnimParts, 0)));
    writeData("anims_fe.psx", fixture::BuildPsx(anims).bytes);
    writeData("anims_fe.psh", fixture::PshFile("anims_fe", names));
    // Skater 0 has three parts, skater 1 five: one item per part.
    for (int skater : {0, 1}) {
        const int parts = skater == 0 ? 3 : 5;
        fixture::PsxFile model;
        for (int p = 0; p < parts; p++) {
            model.models.push_back(fixture::FlatModel());
            model.items.push_back({0, 0, 0, 0, std::uint16_t(p)});
        }
        model.chunks.push_back(fixture::RgbsChunk({0x00202080}));
        const std::string name = Player_SkaterModelName(skater, 0);
        writeData(name + ".psx", fixture::BuildPsx(model).bytes);
        writeData(name + ".psh", fixture::PshFile(name, std::vector<std::pair<std::string, std::string>>(
                                                            names.begin(), names.begin() + parts)));
    }
    PlayerSkater[0] = 0;
    PlayerSelectCursor[0] = 0;
    // Owned here, as the object below, so that a failed assertion frees both
    // (the object first) before the fixture's teardown drops their heap.
    auto screen = std::make_unique<PlaySelScreen>(GAME_SINGLE);
    for (int i = 0; i < 60; i++)
        pass(*screen);
    ASSERT_TRUE(screen->mpChooser->mSpool.IsModelReady(0));
    ASSERT_TRUE(screen->mpChooser->mSpool.IsModelReady(1));
    CSuper* kept = screen->mpChooser->mpModel;
    for (int skater : {1, 0, 1, 0}) {
        Player_SetSkater(skater, 0);
        screen->mpChooser->refresh();
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(testing::Message() << "skater " << skater << " pass " << i);
            pass(*screen);
            const int parts = Spool_ItemCount(kept->mRegion);
            ASSERT_EQ(parts, skater == 0 ? 3 : 5);
            auto fresh = std::make_unique<CSuper>();
            fresh->mRegion = kept->mRegion;
            fresh->mAnim = kept->mAnim;
            fresh->mFrame = kept->mFrame;
            const SMatrix* want = Decomp_GetAnimTransform(fresh.get());
            const SMatrix* got = Decomp_GetAnimTransform(kept);
            ASSERT_NE(want, nullptr);
            ASSERT_NE(got, nullptr);
            for (int p = 0; p < parts; p++)
                EXPECT_EQ(std::memcmp(&want[p], &got[p], sizeof(SMatrix)), 0) << "part " << p;
        }
    }
}

} // namespace
