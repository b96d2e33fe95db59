// The in-game menus as the frame drawing runs them: pausing and the pause
// menu, the sound levels, the quit shortcut, the end of a run with its high
// score, statistics and end-of-run menu, the yes/no prompts, the level goals
// and the new-level screen, with golden frames of the result screens.
#include "game/front.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/redbook.h"
#include "base/sfx.h"
#include "game/career.h"
#include "game/cheat.h"
#include "game/front/frontend2.h"
#include "game/front/levelsel.h"
#include "game/frontmenu.h"
#include "game/hud.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "pc/pad.h"
#include "render/font.h"
#include "render/message.h"
#include "runtime/globals.h"
#include "runtime/standin.h"
#include "support/fntfile.h"
#include "support/logfile.h"
#include "support/twod_env.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/spritetext.h"

namespace {

struct Sounds : SFXSink {
    int PlayX(int id, short volume, int) override
    {
        played.push_back({id, volume});
        return -1;
    }
    std::vector<std::pair<int, int>> played;
};

// A level of the test's own: ten goals worth 100 x (goal + 1).
const char* const kGoalNames[10] = {"GOAL A", "GOAL B", "GOAL C", "GOAL D", "GOAL E",
                                    "GOAL F", "GOAL G", "GOAL H", "GOAL I", "GOAL J"};
SLevelInfo TestLevel(const char* name)
{
    SLevelInfo l{};
    l.Name = name;
    l.Country = "NOWHERE";
    l.FileName = "";
    for (int i = 0; i < 10; i++) {
        l.Goals[i].Type = 0;
        l.Goals[i].Value = 1 << 30;
        l.Goals[i].Cash = 100 * (i + 1);
        l.Goals[i].Name = kGoalNames[i];
    }
    return l;
}

class Front : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        FontManager::Init();
        fixture::FntLayout font = fixture::SimpleFont(96, 8, 6, std::vector<int>(96, 6));
        font.palette = {0, 0x7FFF};
        writeData("ingame1.fnt", fixture::Fnt(font));
        Mess_LoadFont("ingame1.fnt", 2, 2);
        Mess_Font().mDropShadow = 0;
        SFX_SetSinkForTest(&sounds_);
        StandIn_SetRecorder(&calls_);
        buttons_[0] = 2;
        const SSpriteFrame frames[2] = {{0, 0, 16, 16, 0}, {2, 1, 16, 16, 0}};
        std::memcpy(&buttons_[1], frames, sizeof frames);
        ButtonIconAnim = &buttons_[1];
        for (SControl& p : Pad)
            p.TerminalType = CTRL_STANDARD;
        levels_[0] = TestLevel("TESTLAND");
        levels_[1] = TestLevel("PARKLAND");
        gLevelTable.pLevels = levels_;
        GGame = GAME_CAREER;
        GLevel = 0;
        Vblanks.store(1000);
        BuildGlyphMap();
        Front_InitMenus();
    }
    void TearDown() override
    {
        Front_FreeMenus();
        delete FrontMenuPaused;
        FrontMenuPaused = nullptr;
        while (MechList)
            delete MechList;
        GSkater[0] = GSkater[1] = nullptr;
        StandIn_SetRecorder(nullptr);
        SFX_SetSinkForTest(nullptr);
        Mess_UnloadFont();
        TwoDTest::TearDown();
    }

    // One frame of the menus as the frame drawing runs them, two ticks on.
    static void Frame()
    {
        Db_FlipClear();
        Front_Update();
        Front_Draw();
        Vblanks.store(Vblanks.load() + 2);
    }
    static void Frames(int n)
    {
        for (int i = 0; i < n; i++)
            Frame();
    }
    // A press of a button of a pad, taken by the next frame.
    static void Press(SButton SControl::*button, int pad = 0) { (Pad[pad].*button).Triggered = 1; }
    // A press and a frame.
    static void Tap(SButton SControl::*button, int pad = 0)
    {
        Press(button, pad);
        Frame();
    }
    // A frame with a direction held, then one let go (the menus move on the
    // first frame of a hold).
    static void Step(SButton SControl::*direction)
    {
        (Pad[0].*direction).IsDown = 1;
        Frame();
        (Pad[0].*direction).IsDown = 0;
        Frame();
    }
    static std::vector<std::string> Shown(FrontMenu* m)
    {
        std::vector<std::string> out;
        for (int i = 0; i < m->mCount; i++)
            if (m->mEntries[i].shown)
                out.push_back(m->mEntries[i].text);
        return out;
    }
    static CPelko* NewSkater()
    {
        SWorldServices services;
        services.skaterInfo = [](int, SPelkoSkaterInfo*) { return true; };
        World_InstallServices(services);
        auto* s = new CPelko;
        GSkater[0] = s;
        return s;
    }
    int count(const std::string& call) const { return int(std::count(calls_.begin(), calls_.end(), call)); }

    // The texts drawn this frame, read back from the glyph quads in the order
    // they were drawn: a new text wherever a glyph does not follow on from the
    // last one on its line. Letters read back in upper case, blanks vanish.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        const POLY_FT4* last = nullptr;
        const std::vector<P_TAG*> records = overlay();
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            const auto* q = reinterpret_cast<const POLY_FT4*>(*it);
            const auto found = glyphs_.find(Key(q));
            if (found == glyphs_.end())
                continue;
            const bool follows =
                last != nullptr && q->y0 == last->y0 && q->x0 >= last->x1 && q->x0 - last->x1 < (last->x1 - last->x0) * 2;
            if (!follows)
                out.emplace_back();
            out.back() += found->second;
            last = q;
        }
        return out;
    }
    // A text as Texts reads it back.
    std::string Read(const std::string& text) const
    {
        std::string out;
        for (char c : text)
            if (const auto found = canonical_.find(c); found != canonical_.end())
                out += found->second;
        return out;
    }
    bool Drew(const std::string& text) const
    {
        const std::string want = Read(text);
        for (const std::string& t : Texts())
            if (t == want)
                return true;
        return false;
    }

    Sounds sounds_;
    std::vector<std::string> calls_;
    uint32_t buttons_[5] = {};
    SLevelInfo levels_[3] = {};

    // A glyph by its texture place.
    static uint64_t Key(const POLY_FT4* q)
    {
        return uint64_t(q->texture) << 32 | uint64_t(q->clut) << 16 | uint64_t(q->u0) << 8 | q->v0;
    }
    void BuildGlyphMap()
    {
        Mess_SetScale(256);
        Mess_SetJustify(1);
        for (int c = 33; c < 127; c++) {
            Db_FlipClear();
            const char text[2] = {char(c), 0};
            Mess_DrawString(100, 100, text);
            const std::vector<P_TAG*> q = overlay();
            if (q.empty())
                continue;
            const auto* p = reinterpret_cast<const POLY_FT4*>(q.front());
            const uint64_t key = Key(p);
            if (!glyphs_.count(key))
                glyphs_[key] = char(c);
            canonical_[char(c)] = glyphs_[key];
        }
        Db_FlipClear();
    }
    std::map<uint64_t, char> glyphs_;
    std::map<char, char> canonical_;
};

using PadButton = SButton SControl::*;

} // namespace

// ---- pausing -----------------------------------------------------------------------

TEST_F(Front, StartPausesWithTheMenuAndContinueResumes)
{
    Tap(&SControl::Start);
    EXPECT_EQ(FrontState, 1);
    EXPECT_EQ(GPaused.load(), 1);
    EXPECT_EQ(InGameFrontEndOn, 1);
    ASSERT_NE(FrontMenuPaused, nullptr);
    EXPECT_EQ(Shown(FrontMenuPaused), (std::vector<std::string>{"Continue", "Retry", "Sound Levels", "End Run"}));
    EXPECT_EQ(FrontMenuPaused->mTop, (240 - 22 * 3) / 2 + 13);
    ASSERT_FALSE(sounds_.played.empty());
    EXPECT_EQ(sounds_.played.front(), (std::pair<int, int>{2, 4096}));
    // Paused by pad 1: pad 2's player is held.
    EXPECT_EQ(GPadHoldRequest[0], 0);
    EXPECT_EQ(GPadHoldRequest[1], 1);
    Frame();
    EXPECT_TRUE(Drew("Continue"));
    EXPECT_TRUE(Drew("go back")) << "both prompts while the readout is off";

    sounds_.played.clear();
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 0);
    EXPECT_EQ(GPaused.load(), 0);
    EXPECT_EQ(InGameFrontEndOn, 0);
    EXPECT_EQ(FrontMenuPaused, nullptr);
    EXPECT_EQ(GPadHoldRequest[1], 0);
    EXPECT_EQ(sounds_.played, (std::vector<std::pair<int, int>>{{5, 8192}}));

    // In a network game the retry and the sound levels are hidden; in HORSE
    // the last entry ends the game.
    gNetGame.inSession = true;
    Tap(&SControl::Start);
    EXPECT_EQ(Shown(FrontMenuPaused), (std::vector<std::string>{"Continue", "End Run"}));
    Tap(&SControl::Triangle);
    EXPECT_EQ(FrontState, 0) << "back resumes";
    gNetGame.inSession = false;
    GGame = GAME_HORSE;
    Tap(&SControl::Start);
    EXPECT_EQ(Shown(FrontMenuPaused), (std::vector<std::string>{"Continue", "Retry", "Sound Levels", "End Game"}));
    EXPECT_EQ(GPadHoldRequest[1], 0) << "nobody is held in HORSE";
}

TEST_F(Front, StartDoesNothingInADemoOrTheEndOfARun)
{
    struct Case {
        const char* name;
        uint8_t demo;
        int endOfRun;
    };
    for (const Case c : {Case{"demo", 1, 0}, Case{"end of the run", 0, 1}}) {
        SCOPED_TRACE(c.name);
        DemoMode = c.demo;
        GEndOfRun = c.endOfRun;
        Tap(&SControl::Start);
        EXPECT_EQ(FrontState, 0);
        EXPECT_EQ(GPaused.load(), 0);
        EXPECT_EQ(FrontMenuPaused, nullptr);
    }
}

TEST_F(Front, APulledOutSecondPadPausesAtTheNoticeUntilItIsBack)
{
    GNumberOfPlayers = 2;
    Pad[1].TerminalType = 0;
    Frame();
    EXPECT_EQ(FrontState, 4);
    EXPECT_EQ(GPaused.load(), 1);
    Frames(3);
    EXPECT_EQ(FrontState, 4);
    Pad[1].TerminalType = CTRL_STANDARD;
    Frame();
    EXPECT_EQ(FrontState, 1);
    // Pulled out again while the menu is up: the notice again.
    Pad[1].TerminalType = 0;
    Frame();
    EXPECT_EQ(FrontState, 4);
    // With one player the second pad is not needed.
    GNumberOfPlayers = 1;
    Frame();
    EXPECT_EQ(FrontState, 1);
}

TEST_F(Front, AnotherPauseWithAMenuLeftReplacesIt)
{
    Tap(&SControl::Start);
    FrontMenu* first = FrontMenuPaused;
    ASSERT_NE(first, nullptr);
    // Play resumed without the menu being let go (the state set from outside).
    Front_SetState(0);
    GPaused = 0;
    Tap(&SControl::Start);
    EXPECT_NE(log().find("Already got a paused menu?"), std::string::npos);
    ASSERT_NE(FrontMenuPaused, nullptr);
    EXPECT_EQ(FrontState, 1);
}

TEST_F(Front, SelectAndStartHeldOverTwoSecondsLeaveTheLevelFromAnyState)
{
    for (const int state : {0, 1, 3, 14, 47}) {
        SCOPED_TRACE(state);
        Front_SetState(state);
        FrontStateFrames = 20;
        GPaused = state != 0 ? 1 : 0;
        EndCode = ENDCODE_NONE;
        Pad[1].Select.IsDown = Pad[1].Start.IsDown = 1;
        // 60 frames of two ticks: 120 ticks, not yet more.
        for (int i = 0; i <= 60; i++)
            Frame();
        EXPECT_EQ(EndCode, ENDCODE_NONE);
        Frame();
        EXPECT_EQ(EndCode, ENDCODE_PLAYERQUIT);
        EXPECT_EQ(FrontState, 0);
        EXPECT_EQ(GPaused.load(), 0);
        // Letting go starts the count again.
        Pad[1].Select.IsDown = 0;
        Frame();
        Pad[1].Select.IsDown = 1;
        EndCode = ENDCODE_NONE;
        Frames(30);
        EXPECT_EQ(EndCode, ENDCODE_NONE);
        Pad[1].Select.IsDown = Pad[1].Start.IsDown = 0;
        Frame();
    }
}

TEST_F(Front, ThePauseMenusEntriesRetryEndTheRunAndOpenTheSoundLevels)
{
    // Retry: the pass ends for a restart, the contest starts again; no sound.
    Tap(&SControl::Start);
    Step(&SControl::Down);
    sounds_.played.clear();
    Tap(&SControl::Cross);
    EXPECT_EQ(EndCode, ENDCODE_TWEAKJUMP);
    EXPECT_EQ(FrontState, 0);
    EXPECT_EQ(count("Competition_Init"), 1);
    EXPECT_TRUE(sounds_.played.empty());
    EXPECT_EQ(GHorseClearInput2, 1) << "the HORSE state is reset";

    // End Run: the run's end counts down from 1, so it ends at the next frame.
    EndCode = ENDCODE_NONE;
    Tap(&SControl::Start);
    for (int i = 0; i < 3; i++)
        Step(&SControl::Down);
    Tap(&SControl::Cross);
    EXPECT_EQ(GEndOfRun, 1);
    EXPECT_EQ(GEndRunCountdown, 1);
    EXPECT_EQ(FrontState, 0);
    EXPECT_EQ(EndCode, ENDCODE_NONE);
}

TEST_F(Front, SoundLevelsStopAtTheEndsStoreTheWorkingLevelAndRestoreTheMusic)
{
    CareerSave.SfxLevel = 12;
    CareerSave.MusicLevel = 6;
    Front_InitMenus();
    SongGroup = 1, SongChannel = 2, SongSector = 300;
    Tap(&SControl::Start);
    Step(&SControl::Down);
    Step(&SControl::Down);
    Tap(&SControl::Cross);
    ASSERT_EQ(FrontState, 47);
    // Displayed = (working + 1) x 10 / 12.
    EXPECT_STREQ(FrontMenuSound->mEntries[0].text, "SFX level: 10");
    EXPECT_STREQ(FrontMenuSound->mEntries[1].text, "Music level: 5");

    Tap(&SControl::Right);
    EXPECT_STREQ(FrontMenuSound->mEntries[0].text, "SFX level: 10") << "no further than 10";
    for (int i = 0; i < 12; i++)
        Tap(&SControl::Left);
    EXPECT_STREQ(FrontMenuSound->mEntries[0].text, "SFX level: 0") << "no lower than 0";
    EXPECT_EQ(CareerSave.SfxLevel, 0);
    for (int i = 0; i < 5; i++)
        Tap(&SControl::Right);
    EXPECT_EQ(CareerSave.SfxLevel, 6) << "displayed 5 is working 6";
    EXPECT_EQ(gCareer.Settings.SfxLevel, 6);
    EXPECT_EQ(SfxVolume, 6 * 1365);

    // The music line plays the music at its level; the others pause it.
    EXPECT_EQ(RedbookPaused, 1);
    Step(&SControl::Down);
    EXPECT_EQ(RedbookPaused, 0);
    EXPECT_EQ(MusicVolume, 6 * 21);
    Tap(&SControl::Left);
    EXPECT_EQ(CareerSave.MusicLevel, 4);
    EXPECT_EQ(MusicVolume, 4 * 21);

    // Leaving puts the music back where it was when the menu opened.
    SongSector = 900;
    Tap(&SControl::Triangle);
    EXPECT_EQ(FrontState, 1);
    EXPECT_EQ(SongSector, 300);
    EXPECT_EQ(MusicVolume, 4 * 21);
}

TEST_F(Front, TheCheatEntryHasThePauseMenuWhileL1IsHeld)
{
    Tap(&SControl::Start);
    Pad[0].L1.IsDown = 1;
    const SCheatSequence& s = kCheatSequences[CHEAT_READOUT];
    SControl& p = Pad[0];
    SButton* const order[NUM_CHEAT_BUTTONS] = {&p.Up,       &p.Right,  &p.Down,  &p.Left,
                                               &p.Triangle, &p.Circle, &p.Cross, &p.Square};
    for (int i = 0; i < s.length; i++) {
        order[s.buttons[i]]->Triggered = 1;
        Frame();
    }
    EXPECT_EQ(DebugReadout, 1);
    EXPECT_EQ(FrontState, 1) << "the cross of the sequence did not select";
    EXPECT_EQ(gFront.FrontMenuWobble[0], 32 - 2 * 0) << "the menu shakes";
    Frame();
    EXPECT_EQ(gFront.FrontMenuWobble[0], 30);
    // L1 let go: the hash is void and the menu has the buttons again.
    Pad[0].L1.IsDown = 0;
    Frame();
    EXPECT_EQ(CheatHash, 0u);
    EXPECT_FALSE(Drew("go back")) << "only the select prompt with the readout on";
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 0);
}
