// The in-game menus as the frame drawing runs them: pausing and the pause
// menu, the sound levels, the quit shortcut, the end of a run with its high
// score, statistics and end-of-run menu, the yes/no prompts, the level goals
// and the new-level screen, with golden frames of the result screens.
#include "game/competition.h"
#include "game/front.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/front/mmu.h"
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
#include "support/medalfiles.h"
#include "support/menu_env.h"
#include "support/pngdump.h"
#include "support/surface_pixels.h"
#include "support/twod_env.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/spritetext.h"

namespace {

// A level of the test's own: ten goals worth 100 x (goal + 1).
const char* const kGoalNames[10] = {"GOAL A", "GOAL B", "GOAL C", "GOAL D", "GOAL E",
                                    "GOAL F", "GOAL G", "GOAL H", "GOAL I", "GOAL J"};
// The goal value of 1 << 30 is far above any score the tests give, so no goal is met by accident.
// The prizes run from 100 to 1000, and the fields left at zero make this no contest level until a
// test sets Competition.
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

// Runs the in-game menus on two levels of its own and reads the results off the drawn quads.
// Front, pause, career and contest state are globals, so a test with several cases has to put back
// what the case before has changed.
class Front : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // Texts takes each quad it recognises as one letter, so the extra glyphs of a drop shadow
        // would be read as letters too.
        Mess_Font().mDropShadow = 0;
        // The icon animation has its frame count in the word just before the first frame. The
        // pointer handed out therefore goes to element 1, and element 0 holds the 2.
        buttons_[0] = 2;
        const SSpriteFrame frames[2] = {{0, 0, 16, 16, 0}, {2, 1, 16, 16, 0}};
        std::memcpy(&buttons_[1], frames, sizeof frames);
        ButtonIconAnim = &buttons_[1];
        levels_[0] = TestLevel("TESTLAND");
        levels_[1] = TestLevel("PARKLAND");
        // The table points into the fixture, so a test can alter a level by writing to levels_
        // without setting the table again.
        gLevelTable.pLevels = levels_;
        GGame = GAME_CAREER;
        GLevel = 0;
        Vblanks.store(1000);
        BuildGlyphMap();
        Front_InitMenus();
    }
    void TearDown() override
    {
        MenuTest::TearDown();
        // A test may end with the pause menu still up; it is released here so that the next test
        // starts with none.
        delete FrontMenuPaused;
        FrontMenuPaused = nullptr;
    }

    // One frame of the menus as the frame drawing runs them, two ticks on.
    static void Frame()
    {
        // Clears the draw list first, so that Texts sees this frame only. The clock moves on after
        // the drawing, so the first frame of a run still sees the starting tick and n frames span
        // 2 x (n - 1) ticks.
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
        // The frame with the direction let go makes the next Step count as a new hold. A Step
        // therefore costs two frames, which matters where a screen counts frames.
        Frame();
    }

    // The texts drawn this frame, read back from the glyph quads in the order
    // they were drawn: a new text wherever a glyph does not follow on from the
    // last one on its line. Letters read back in upper case, blanks vanish.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        const POLY_FT4* last = nullptr;
        const std::vector<P_TAG*> records = overlay();
        // The list has the newest record first, so it is walked from the back to get the order of
        // drawing.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            const auto* q = reinterpret_cast<const POLY_FT4*>(*it);
            const auto found = glyphs_.find(Key(q));
            // placeholder
            if (found == glyphs_.end())
                continue;
            // A glyph carries on the text if it is on the same line, starts no further left than
            // the last one's end, and leaves a gap under three times that one's width. After a
            // glyph from x 100 to 110, the next may start anywhere from 110 to 139.
            const bool follows = last != nullptr && q->y0 == last->y0 && q->x0 >= last->x1 &&
                                 q->x0 - last->x1 < (last->x1 - last->x0) * 3;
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
        // Turns the wanted text into what the quads can give back: a character without a glyph
        // drops out and one that shares a glyph takes the first character's form, so "go back"
        // becomes "GOBACK".
        std::string out;
        for (char c : text)
            if (const auto found = canonical_.find(c); found != canonical_.end())
                out += found->second;
        return out;
    }
    bool Drew(const std::string& text) const
    {
        // The whole text has to match, not a part of it: "Trick" is not found in a longer line
        // that contains it.
        const std::string want = Read(text);
        for (const std::string& t : Texts())
            if (t == want)
                return true;
        return false;
    }

    uint32_t buttons_[5] = {};
    SLevelInfo levels_[3] = {};

    // A glyph by its texture place.
    static uint64_t Key(const POLY_FT4* q)
    {
        // Packs texture, palette and the corner in the texture into one number. Size and position
        // stay out of it, so a glyph is recognised at any scale, but not with a palette other than
        // the one it was mapped with.
        return uint64_t(q->texture) << 32 | uint64_t(q->clut) << 16 | uint64_t(q->u0) << 8 | q->v0;
    }
    void BuildGlyphMap()
    {
        Mess_SetScale(256);
        Mess_SetJustify(1);
        // The printable characters without the blank. One that draws no quad gets no entry, which
        // is why Read leaves it out.
        for (int c = 33; c < 127; c++) {
            Db_FlipClear();
            const char text[2] = {char(c), 0};
            Mess_DrawString(100, 100, text);
            const std::vector<P_TAG*> q = overlay();
            if (q.empty())
                continue;
            const auto* p = reinterpret_cast<const POLY_FT4*>(q.front());
            const uint64_t key = Key(p);
            // The first character to use a glyph names it. Capitals come before small letters in
            // the character codes, so where both share a glyph, 'a' is read back as 'A'.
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
    // Four entries have three gaps of 22 between them: 240 - 66 leaves 174, half of that is 87,
    // and 13 more puts the top at 100.
    EXPECT_EQ(FrontMenuPaused->mTop, (240 - 22 * 3) / 2 + 13);
    ASSERT_FALSE(sounds_.played.empty());
    EXPECT_EQ(sounds_.played.front(), (std::pair<int, int>{2, 4096}));
    EXPECT_EQ(sounds_.paused, 1) << "the sounds pause with the game";
    EXPECT_EQ(sounds_.resumed, 0);
    // Paused by pad 1: pad 2's player is held.
    EXPECT_EQ(GPadHoldRequest[0], 0);
    EXPECT_EQ(GPadHoldRequest[1], 1);
    Frame();
    EXPECT_TRUE(Drew("Continue"));
    EXPECT_TRUE(Drew("go back")) << "both prompts while the readout is off";

    // Cleared so that the list below holds only what resuming plays.
    sounds_.played.clear();
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 0);
    EXPECT_EQ(GPaused.load(), 0);
    EXPECT_EQ(InGameFrontEndOn, 0);
    EXPECT_EQ(FrontMenuPaused, nullptr);
    EXPECT_EQ(GPadHoldRequest[1], 0);
    EXPECT_EQ(sounds_.played, (std::vector<std::pair<int, int>>{{5, 8192}}));
    EXPECT_EQ(sounds_.resumed, 1) << "and go on with it";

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
    // Resumes, since Start has to find the game running to open the next menu.
    Tap(&SControl::Triangle);
    // A career run on a contest level is a heat: the retry restarts the contest.
    GGame = GAME_CAREER;
    levels_[0].Competition = 1;
    Tap(&SControl::Start);
    EXPECT_EQ(Shown(FrontMenuPaused),
              (std::vector<std::string>{"Continue", "Restart Competition", "Sound Levels", "End Run"}));
}

TEST_F(Front, APauseHoldsTheSkatersButtonsUntilAfterIt)
{
    CPelko* skater = NewSkater();
    // A value easy to recognise: both block times must take over the clock as it stood at the
    // pause.
    GClock = 777;
    Tap(&SControl::Start);
    EXPECT_EQ(skater->mJumpBlockTime, 777);
    EXPECT_EQ(skater->mGrindBlockTime, 777);
}

TEST_F(Front, TheDemoCaptionBlinks)
{
    FrontFont = Mess_Font();
    for (const int players : {1, 2}) {
        SCOPED_TRACE(players);
        GNumberOfPlayers = players;
        gFront.DemoCountdown = 48;
        std::vector<int> shown;
        // Two rounds of 48 calls. Calls 0 to 34 show the caption and 35 to 46 do not. Call 47
        // reloads the countdown and shows it, so the second round's 35 calls run from 48 to 82 and
        // call 83 is blank again.
        for (int call = 0; call < 96; call++) {
            Db_FlipClear();
            Front_PrintDemoMode();
            int captions = 0;
            // With two players the caption is drawn twice, so the count must equal the number of
            // players, not just be above zero.
            for (const std::string& t : Texts())
                captions += t == Read("demo mode") ? 1 : 0;
            shown.push_back(captions);
        }
        // 35 calls shown, 12 not, then again from the reload.
        EXPECT_EQ(std::count(shown.begin(), shown.begin() + 35, players), 35);
        EXPECT_EQ(std::count(shown.begin() + 35, shown.begin() + 47, 0), 12);
        EXPECT_EQ(shown[47], players);
        EXPECT_EQ(shown[48 + 34], players);
        EXPECT_EQ(shown[48 + 35], 0);
    }
}

TEST_F(Front, TwoPlayersResultsByGame)
{
    CPelko* a = NewSkater();
    auto* b = new CPelko;
    GSkater[1] = b;
    GNumberOfPlayers = 2;
    struct Case {
        const char* name;
        int game;
        int graffitiA, graffitiB, scoreA, scoreB;
        std::vector<std::string> texts;
    };
    // Graffiti is decided by the tags alone, with the scores left at 0; the single session is
    // decided by the scores, with the tags left at 0.
    const Case cases[] = {
        {"graffiti tie", GAME_GRAFFITI, 4, 4, 0, 0, {"GAME OVER", "TIE", "TAGS", "STEALS", "LOSSES"}},
        {"graffiti, player two", GAME_GRAFFITI, 2, 5, 0, 0, {"PLAYER TWO WINS"}},
        {"graffiti, player one", GAME_GRAFFITI, 5, 2, 0, 0, {"PLAYER ONE WINS"}},
        {"scores, player one", GAME_SINGLE, 0, 0, 900, 300, {"PLAYER ONE 900", "PLAYER TWO 300", "PLAYER ONE WINS"}},
        {"scores, a draw", GAME_SINGLE, 0, 0, 400, 400, {"DRAW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGame = c.game;
        a->mGraffiti = c.graffitiA;
        b->mGraffiti = c.graffitiB;
        a->mPanel.mScore = uint32_t(c.scoreA);
        b->mPanel.mScore = uint32_t(c.scoreB);
        // Back to play first: entered from state 13, the end of a run does nothing more, and the
        // case would see the screen of the one before.
        Front_SetState(0);
        Front_SwitchOnEndRun();
        ASSERT_EQ(FrontState, 13);
        Frame();
        for (const std::string& t : c.texts)
            EXPECT_TRUE(Drew(t)) << t;
    }
    GGame = GAME_TAG;
    Front_SetState(0);
    calls_.clear();
    Front_SwitchOnEndRun();
    Frame();
    EXPECT_TRUE(Drew("PLAYER ONE WINS")) << "the TAG results, equal end times";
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
        // Both flags are written in each case, so the second case tests the end of the run with
        // the demo flag off again.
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
    // A terminal type of 0 stands for no pad in the port. The notice is state 4, and the game
    // stays paused under it until the type changes back.
    Pad[1].TerminalType = 0;
    Frame();
    EXPECT_EQ(FrontState, 4);
    EXPECT_EQ(GPaused.load(), 1);
    Frames(3);
    EXPECT_EQ(FrontState, 4);
    Pad[1].TerminalType = CTRL_STANDARD;
    Frame();
    // The returned pad leads to the pause menu, not straight back into play, so the players resume
    // when they are ready.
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
    // The menu left over is reported and a new one takes its place. The old pointer in first is
    // not to be used after this.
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
        // The pause flag follows the state, since every state in the list but 0 is one with the
        // game stopped.
        GPaused = state != 0 ? 1 : 0;
        EndCode = ENDCODE_NONE;
        Pad[1].Select.IsDown = Pad[1].Start.IsDown = 1;
        // 60 frames of two ticks: 120 ticks, not yet more.
        for (int i = 0; i <= 60; i++)
            Frame();
        EXPECT_EQ(EndCode, ENDCODE_NONE);
        // The 61 frames before span exactly 120 ticks, which is not yet over the limit; this one
        // comes at 122.
        Frame();
        EXPECT_EQ(EndCode, ENDCODE_PLAYERQUIT);
        EXPECT_EQ(FrontState, 0);
        EXPECT_EQ(GPaused.load(), 0);
        // Letting go starts the count again.
        Pad[1].Select.IsDown = 0;
        Frame();
        Pad[1].Select.IsDown = 1;
        EndCode = ENDCODE_NONE;
        // Only 30 frames of holding. Had the earlier count gone on, the level would be left again
        // at once.
        Frames(30);
        EXPECT_EQ(EndCode, ENDCODE_NONE);
        // Both buttons go up for a frame, so that the next state starts with no count running.
        Pad[1].Select.IsDown = Pad[1].Start.IsDown = 0;
        Frame();
    }
}

TEST_F(Front, ThePauseMenusEntriesRetryEndTheRunAndOpenTheSoundLevels)
{
    // Retry: the pass ends for a restart, the contest starts again; no sound.
    gCompetition.StandAlone = 1;
    gCompetition.CurrentHeat = 2;
    Tap(&SControl::Start);
    // One step down from "Continue" is "Retry".
    Step(&SControl::Down);
    sounds_.played.clear();
    Tap(&SControl::Cross);
    EXPECT_EQ(EndCode, ENDCODE_TWEAKJUMP);
    EXPECT_EQ(FrontState, 0);
    EXPECT_EQ(gCompetition.CurrentHeat, 0) << "the contest starts again";
    gCompetition.StandAlone = 0;
    EXPECT_TRUE(sounds_.played.empty());
    EXPECT_EQ(GHorseClearInput2, 1) << "the HORSE state is reset";

    // End Run: the run's end counts down from 1, so it ends at the next frame.
    EndCode = ENDCODE_NONE;
    Tap(&SControl::Start);
    // Three steps down reach "End Run", the fourth entry.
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
    // The save holds working levels from 0 to 12, the menu shows 0 to 10, rounded down: 12 gives
    // 130 / 12 = 10 and 6 gives 70 / 12 = 5. The menus are made anew after the levels are set, so
    // that their texts start from these.
    CareerSave.SfxLevel = 12;
    CareerSave.MusicLevel = 6;
    Front_InitMenus();
    // Where the music stands when the sound menu opens, which is what leaving the menu has to
    // restore.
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
    // Two more presses than the ten steps down to 0, so the stop at the lower end is tried as
    // well.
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
    // One step down from the displayed 5 is 4, and that stores the working level 4: (4 + 1) x 10 /
    // 12 is 4 again.
    Tap(&SControl::Left);
    EXPECT_EQ(CareerSave.MusicLevel, 4);
    EXPECT_EQ(MusicVolume, 4 * 21);

    // Leaving puts the music back where it was when the menu opened.
    SongSector = 900;
    // Only the position goes back, from 900 to 300; the volume keeps the level chosen in the menu.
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
    // The sequence gives its buttons as numbers, which index this list. The order here has to be
    // that of the cheat table's numbering, or other buttons would be pressed.
    SButton* const order[NUM_CHEAT_BUTTONS] = {&p.Up,       &p.Right,  &p.Down,  &p.Left,
                                               &p.Triangle, &p.Circle, &p.Cross, &p.Square};
    for (int i = 0; i < s.length; i++) {
        // One button to a frame, with L1 held all the while. The menu gets none of these presses,
        // or the cross among them would resume the game.
        order[s.buttons[i]]->Triggered = 1;
        Frame();
    }
    EXPECT_EQ(DebugReadout, 1);
    EXPECT_EQ(FrontState, 1) << "the cross of the sequence did not select";
    EXPECT_EQ(gFront.FrontMenuWobble[0], 32 - 2 * 0) << "the menu shakes";
    Frame();
    // The shake starts at 32 and loses 2 with every frame drawn.
    EXPECT_EQ(gFront.FrontMenuWobble[0], 30);
    // L1 let go: the hash is void and the menu has the buttons again.
    Pad[0].L1.IsDown = 0;
    // Letting go of L1 needs a frame to take effect before the menu answers a press again.
    Frame();
    EXPECT_EQ(CheatHash, 0u);
    EXPECT_FALSE(Drew("go back")) << "only the select prompt with the readout on";
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 0);
}

// ---- the end of a run --------------------------------------------------------------

TEST_F(Front, TheEndOfARunOpensTheFirstResultScreenOfItsGame)
{
    struct Case {
        const char* name;
        int players, game, goals;
        bool newLevel;
        int state;
        bool levelSound;
    };
    // The first match decides. Goals done in a career run by one player come before a new level,
    // so the first case opens 11 although a level is new as well; with two players the same goals
    // lead to the statistics at 13.
    const Case cases[] = {
        {"goals this run", 1, GAME_CAREER, 1, true, 11, true},
        {"goals, two players", 2, GAME_CAREER, 1, false, 13, false},
        {"a new career level", 1, GAME_CAREER, 0, true, 49, false},
        {"a new level outside a career", 1, GAME_SINGLE, 0, true, 13, false},
        {"free skating", 1, GAME_PRACTICE, 0, false, 14, false},
        {"single session", 1, GAME_SINGLE, 0, false, 13, false},
        {"career, nothing new", 1, GAME_CAREER, 0, false, 13, false},
    };
    CPelko* skater = NewSkater();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Front_SetState(0);
        GPaused = 0;
        GEndOfRun = 1;
        GNumberOfPlayers = c.players;
        GGame = c.game;
        skater->mCareerGoals = c.goals;
        // The end of the run compares this with the highest level open now. A different value
        // reads as a level opened during the run, an equal one as nothing new.
        gCareer.HighestOpenAtStart = Career_GetHighestOpenLevel() + (c.newLevel ? 1 : 0);
        sounds_.played.clear();
        Front_SwitchOnEndRun();
        EXPECT_EQ(FrontState, c.state);
        EXPECT_EQ(GEndOfRun, 0);
        EXPECT_EQ(GPaused.load(), 1);
        EXPECT_EQ(FrontStateFrames, 0);
        EXPECT_EQ(std::count(sounds_.played.begin(), sounds_.played.end(), std::pair<int, int>{19, 8192}),
                  c.levelSound ? 1 : 0);
        // The new level offers "yes"; every other screen starts on "no".
        EXPECT_STREQ(FrontMenuYesNo->GetCurrentText(), c.state == 49 ? "yes" : "no");
        // The labels begin off the screen on both sides, as the design is 512 wide, and slide in
        // from there.
        EXPECT_EQ(gFront.SlideLeft[0], -220);
        EXPECT_EQ(gFront.SlideRight[7], 522);
    }
    // Already on the goals or the statistics: the entry does nothing more.
    for (const int state : {11, 13}) {
        Front_SetState(state);
        GEndOfRun = 1;
        GGame = GAME_PRACTICE;
        Front_SwitchOnEndRun();
        EXPECT_EQ(FrontState, state);
        EXPECT_EQ(GEndOfRun, 0);
    }
}

TEST_F(Front, ARunScoreTakesItsPlaceInTheHighScoresAndIsNamed)
{
    SHighScore* table = CareerSave.HighScores[0];
    // Fills the table with AAA at 800 down to HHH at 100 in steps of 100, so a row's name tells
    // where it came from after rows have moved.
    const auto fill = [&] {
        for (int i = 0; i < kHighScoreEntries; i++) {
            table[i] = {};
            table[i].Name[0] = table[i].Name[1] = table[i].Name[2] = char('A' + i);
            table[i].Score = 800 - 100 * i;
        }
    };
    std::memcpy(CareerSave.HighScoreName, "ZED", 4);
    CPelko* skater = NewSkater();
    skater->mSkater = 3;
    GGame = GAME_SINGLE;

    // Below every entry: the table stays, and the statistics go on to the menu.
    fill();
    skater->mPanel.mScore = 50;
    Front_SwitchOnEndRun();
    EXPECT_EQ(FrontHighScoreEntry, -1);
    EXPECT_EQ(table[7].Score, 100);
    // Gets past the frames in which the statistics do not take a press.
    Frames(11);
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 14);

    // Equal to the fifth: the new fifth; the old fifth to seventh move down,
    // the eighth drops out.
    fill();
    Front_SetState(0);
    skater->mPanel.mScore = 400;
    Front_SwitchOnEndRun();
    ASSERT_EQ(FrontHighScoreEntry, 4);
    EXPECT_STREQ(table[4].Name, "ZED");
    EXPECT_EQ(table[4].Skater, 3);
    EXPECT_EQ(table[4].Score, 400);
    EXPECT_STREQ(table[5].Name, "EEE");
    EXPECT_EQ((std::vector<int>{table[5].Score, table[6].Score, table[7].Score}), (std::vector<int>{400, 300, 200}));
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 13) << "the statistics wait 10 frames";
    Frames(10);
    Tap(&SControl::Cross);
    // State 46 is the high-score table with the new entry being named; it comes up only because
    // the run earned a place.
    ASSERT_EQ(FrontState, 46);

    // The letter: up from Z is a blank, then A; down from A a blank, then Z.
    std::string seen;
    for (PadButton b : {&SControl::Up, &SControl::Up, &SControl::Down, &SControl::Down}) {
        // Each Step changes the letter once, on the first frame of the hold. The four steps give
        // blank, A, blank and Z, so the name is back at ZED afterwards.
        Step(b);
        seen += table[4].Name[0];
    }
    EXPECT_EQ(seen, " A Z");
    EXPECT_EQ(gFront.FrontPulse, 16 - 2 * kHighScoreEntries) << "each row drawn runs the pulse down";
    // The cursor wraps both ways.
    std::vector<int> cursor;
    // The name has three letters, so the third Right wraps from 2 to 0 and the Left from 0 to 2.
    for (PadButton b : {&SControl::Right, &SControl::Right, &SControl::Right, &SControl::Left}) {
        Tap(b);
        cursor.push_back(FrontHighScoreCursor);
    }
    EXPECT_EQ(cursor, (std::vector<int>{1, 2, 0, 2}));
    // The cursor is on the last letter, so one step down turns D into C and ZED into ZEC.
    Step(&SControl::Down);
    sounds_.played.clear();
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 14);
    EXPECT_EQ(FrontHighScoreEntry, -1);
    EXPECT_STREQ(CareerSave.HighScoreName, "ZEC") << "the name becomes the next entry's default";
    EXPECT_STREQ(gCareer.Settings.HighScoreName, "ZEC");
    EXPECT_EQ(sounds_.played.front(), (std::pair<int, int>{18, 8192}));

    // A level the save block keeps no table for: no entry, and nothing
    // written past the two tables.
    fill();
    Front_SetState(0);
    GLevel = kHighScoreTables;
    // A copy of the whole save block: the comparison below would show a write anywhere in it, not
    // just in the tables.
    const SCareerSave before = CareerSave;
    Front_SwitchOnEndRun();
    EXPECT_EQ(FrontHighScoreEntry, -1);
    EXPECT_EQ(std::memcmp(&before, &CareerSave, sizeof before), 0);
    // The screen also has to be drawn once for a level without a table, before the level is set
    // back.
    Frame();
    GLevel = 0;

    // A career run on a contest level keeps no high score.
    fill();
    Front_SetState(0);
    GGame = GAME_CAREER;
    levels_[0].Competition = 1;
    Front_SwitchOnEndRun();
    EXPECT_EQ(FrontHighScoreEntry, -1);
    EXPECT_EQ(table[4].Score, 400);
}

TEST_F(Front, TheStatisticsNameTheBestCombo)
{
    CPelko* skater = NewSkater();
    GGame = GAME_SINGLE;
    struct Case {
        int tricks, points;
        const char* line;
    };
    for (const Case c : {Case{1, 500, "Best Combo - 1 Trick - 500 Points"},
                         Case{3, 900, "Best Combo - 3 Tricks - 900 Points"}, Case{0, 0, "None"}}) {
        SCOPED_TRACE(c.line);
        Front_SetState(0);
        skater->mPanel.mBestComboTricks = uint16_t(c.tricks);
        skater->mPanel.mBestCombo = uint32_t(c.points);
        std::memset(skater->mPanel.mBestComboText, 0, sizeof skater->mPanel.mBestComboText);
        std::strcpy(skater->mPanel.mBestComboText[0], "KICKFLIP");
        Front_SwitchOnEndRun();
        Frame();
        EXPECT_FALSE(Drew(c.line)) << "not before the labels have slid in";
        // Ten more frames bring the labels to their places; the combo line is drawn only then.
        Frames(10);
        EXPECT_TRUE(Drew(c.line));
        // The trick's name is in the buffer in every case, so with 0 points it is the points that
        // keep it off the screen.
        EXPECT_EQ(Drew("KICKFLIP"), c.points != 0);
        EXPECT_TRUE(Drew("Statistics"));
    }
}

TEST_F(Front, TheEndOfRunMenuShowsTheEntriesOfTheGame)
{
    struct Case {
        const char* name;
        int game;
        uint8_t park;
        bool network;
        uint8_t contestLevel;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"career", GAME_CAREER, 0, false, 0, {"Retry", "Level Goals", "Save Career", "Quit"}},
        {"single session", GAME_SINGLE, 0, false, 0, {"Retry", "Quit"}},
        {"single session on a contest level", GAME_SINGLE, 0, false, 1, {"Retry", "Quit"}},
        {"on a park", GAME_SINGLE, 1, false, 0, {"Retry", "Back to Editor"}},
        {"network", GAME_SINGLE, 0, true, 0, {"Quit"}},
        // Every entry would go: "Quit" stays.
        {"network on a park", GAME_SINGLE, 1, true, 0, {"Quit"}},
        // The stand-alone contest, on any level.
        {"contest", GAME_CONTEST, 0, false, 0, {"Restart Competition", "Quit"}},
        {"career on a contest level", GAME_CAREER, 0, false, 1, {"Restart Competition", "Save Career", "Quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGame = c.game;
        gCompetition.StandAlone = c.game == GAME_CONTEST ? 1 : 0;
        levels_[0].Competition = c.contestLevel;
        PlayingEditedPark = c.park;
        gNetGame.inSession = c.network;
        // Making the menus decides which entries are shown, so it has to come after the game, the
        // contest, the park and the network are set.
        Front_InitMenus();
        EXPECT_EQ(Shown(FrontMenuEndRun), c.shown);
        // The menu lands on a shown entry.
        Front_SetState(14);
        // Far enough into the state for the menu to act, so the selection can settle on a shown
        // entry in this frame.
        FrontStateFrames = 11;
        Frame();
        EXPECT_TRUE(FrontMenuEndRun->mEntries[FrontMenuEndRun->mSelection].shown);
    }
}

TEST_F(Front, TheEndOfRunMenusChoices)
{
    struct Case {
        const char* entry;
        int game;
        uint8_t contestLevel;
        int state;
        const char* yesNo; // the answer then selected, or null
    };
    // "Quit" depends on the run: an ordinary career asks first in state 6, with "yes" selected,
    // while a career contest or a single session goes to 17.
    const Case cases[] = {
        {"Quit", GAME_CAREER, 0, 6, "yes"},          {"Quit", GAME_CAREER, 1, 17, nullptr},
        {"Quit", GAME_SINGLE, 0, 17, nullptr},       {"Save Career", GAME_CAREER, 0, 5, "yes"},
        {"Level Goals", GAME_CAREER, 0, 8, nullptr}, {"Retry", GAME_SINGLE, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        GGame = c.game;
        levels_[0].Competition = c.contestLevel;
        Front_InitMenus();
        FrontNextScreen = 0;
        EndCode = ENDCODE_NONE;
        Front_SetState(14);
        FrontStateFrames = 0;
        FrontMenuEndRun->Select(FrontMenuEndRun->Find(c.entry));
        // Ten frames, then a press in the eleventh, which is still ignored. The press in the
        // twelfth is the first to be taken.
        Frames(10);
        Tap(&SControl::Cross);
        EXPECT_EQ(FrontState, 14) << "10 frames before the menu takes a press";
        Tap(&SControl::Cross);
        EXPECT_EQ(FrontState, c.state);
        if (c.yesNo != nullptr) {
            EXPECT_STREQ(FrontMenuYesNo->GetCurrentText(), c.yesNo);
        }
        // "Level Goals" leaves through state 8 and names screen 6 as the next one; the other
        // choices leave it at 0.
        EXPECT_EQ(FrontNextScreen, c.state == 8 ? 6 : 0);
        EXPECT_EQ(EndCode, c.state == 0 ? ENDCODE_TWEAKJUMP : ENDCODE_NONE);
    }
}

TEST_F(Front, TheYesNoPromptsTransitions)
{
    struct Case {
        int state;
        const char* answer; // "yes", "no" or "back"
        int game;
        int next;
        int sound;
    };
    // Back is not the same as "no": in state 12 "no" goes on to 13, while back returns to the
    // goals at 11. In state 17 both lead to the end-of-run menu, or to the heat menu at 25 in the
    // stand-alone contest.
    const Case cases[] = {
        {5, "yes", GAME_CAREER, 18, 5},  {5, "no", GAME_CAREER, 14, 5},     {5, "back", GAME_CAREER, 14, 2},
        {6, "yes", GAME_CAREER, 18, 5},  {6, "no", GAME_CAREER, 8, 2},      {6, "back", GAME_CAREER, 14, 2},
        {7, "yes", GAME_CAREER, 18, 5},  {7, "no", GAME_CAREER, 14, 5},     {7, "back", GAME_CAREER, 11, 2},
        {12, "yes", GAME_CAREER, 18, 5}, {12, "no", GAME_CAREER, 13, 5},    {12, "back", GAME_CAREER, 11, 2},
        {17, "yes", GAME_CAREER, 8, 5},  {17, "no", GAME_CAREER, 14, 2},    {17, "back", GAME_CAREER, 14, 2},
        {17, "no", GAME_CONTEST, 25, 2}, {17, "back", GAME_CONTEST, 25, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + c.answer + " " + std::to_string(c.game));
        GGame = c.game;
        // The contest game is the stand-alone contest.
        gCompetition.StandAlone = c.game == GAME_CONTEST ? 1 : 0;
        Front_SetState(c.state);
        FrontMenuYesNo->Select(FrontMenuYesNo->Find(std::strcmp(c.answer, "yes") == 0 ? "yes" : "no"));
        // Moves the heat menu to another entry, so that finding "Next Heat" selected later shows
        // that the prompt has put it there.
        if (FrontMenuHeat != nullptr)
            FrontMenuHeat->Select(3);
        sounds_.played.clear();
        calls_.clear();
        // Triangle leaves the prompt whatever answer is selected; Cross takes the selected one.
        Tap(std::strcmp(c.answer, "back") == 0 ? &SControl::Triangle : &SControl::Cross);
        EXPECT_EQ(FrontState, c.next);
        ASSERT_FALSE(sounds_.played.empty());
        EXPECT_EQ(sounds_.played.front().first, c.sound);
        if (c.next == 25) {
            EXPECT_STREQ(FrontMenuHeat->GetCurrentText(), "Next Heat");
        }
        if (c.next == 18) {
            // The card screen scans for ever with no card layer; back
            // returns to the prompt.
            ASSERT_NE(MMU_CurrentScreen(), nullptr);
            Frame();
            EXPECT_EQ(FrontState, 18);
            Tap(&SControl::Triangle);
            EXPECT_EQ(FrontState, c.state);
            EXPECT_EQ(MMU_CurrentScreen(), nullptr);
        }
    }
}

// ---- level goals and a new level ---------------------------------------------------

class Goals : public Front {
protected:
    // Sets up a career run in which one goal was just done and opens the goals screen on it. The
    // start tick is kept so that At can place a frame at an exact time.
    void SetUp() override
    {
        Front::SetUp();
        record_ = Career_CurrentProgress();
        ASSERT_NE(record_, nullptr);
        // Goal 3 (worth 400) done in this run, counted in already; goal 1 done before.
        record_->Goals[0] = int16_t(1 << 3 | 1 << 1);
        // The prize of 400 is already part of this total, so the screen has to start its display
        // at 4600 and roll up to 5000.
        record_->CareerTotal = 5000;
        gCareer.RunGoals = 1u << 3;
        // Equal to the level open now, so no new-level screen follows unless a test changes it.
        gCareer.HighestOpenAtStart = Career_GetHighestOpenLevel();
        Front_SetState(11);
        start_ = Vblanks.load();
    }
    // The screen's frame at `elapsed` ticks from its first.
    void At(int elapsed)
    {
        // Sets the clock outright, so a test can skip over the ticks between two frames. Frame, in
        // contrast, always moves it on by two.
        Vblanks.store(start_ + uint32_t(elapsed));
        Db_FlipClear();
        Front_Update();
        Front_Draw();
    }

    SCharacterProgress* record_ = nullptr;
    uint32_t start_ = 0;
};

TEST_F(Goals, TheRunsPrizeRollsIntoTheTotalRowByRow)
{
    At(0);
    EXPECT_TRUE(Drew("TESTLAND LEVEL GOALS"));
    EXPECT_FALSE(Drew("GOAL A")) << "no row yet";
    struct Case {
        int elapsed;
        const char* row3; // null: not shown yet
        const char* total;
        int rows;
    };
    // Row n appears once more than 20 x n ticks have passed, so row 1 is there at 21 but not at
    // 20. Row 3 rolls its 400 over the 120 ticks from 80 on: at 81 it shows 400 / 120, rounded
    // down to 3, and at 140 it shows 200. The total is 4600 plus that amount.
    const Case cases[] = {
        {20, nullptr, "$4600", 1}, {21, nullptr, "$4600", 2}, {61, "$0", "$4600", 4},     {80, "$0", "$4600", 4},
        {81, "$3", "$4603", 5},    {140, "$200", "$4800", 7}, {200, "$400", "$5000", 10}, {320, "$400", "$5000", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        At(c.elapsed);
        int rows = 0;
        for (const char* name : kGoalNames)
            rows += Drew(name) ? 1 : 0;
        EXPECT_EQ(rows, c.rows);
        if (c.row3 != nullptr) {
            EXPECT_TRUE(Drew(c.row3));
        }
        EXPECT_TRUE(Drew(c.total));
        EXPECT_FALSE(Drew("Continue"));
    }
    // Done before: "DONE"; not done: its prize.
    EXPECT_TRUE(Drew("DONE"));
    EXPECT_TRUE(Drew("$100"));
    At(321);
    EXPECT_TRUE(Drew("Continue"));
    EXPECT_EQ(record_->CareerTotal, 5000) << "the screen only shows the total";
}

TEST_F(Goals, CrossShowsEverythingAtOnceThenGoesOnAfterTheGuard)
{
    // Two frames early in the roll, when most of the rows have not appeared, so the press has
    // something to finish.
    At(0);
    At(2);
    Tap(&SControl::Cross);
    Frame();
    EXPECT_TRUE(Drew("Continue"));
    EXPECT_TRUE(Drew("$400"));
    EXPECT_TRUE(Drew("$5000"));
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 11) << "30 frames before a press goes on";
    Frames(30);
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 12);
    EXPECT_STREQ(FrontMenuYesNo->GetCurrentText(), "yes");

    // A level opened in the run: the new-level screen next.
    Front_SetState(11);
    gCareer.HighestOpenAtStart = Career_GetHighestOpenLevel() - 1;
    // Past the 30 frames but only 64 ticks in, so the roll is still going: the first press
    // completes it and the second goes on.
    Frames(32);
    Tap(&SControl::Cross);
    Tap(&SControl::Cross);
    EXPECT_EQ(FrontState, 49);
}

TEST_F(Goals, ALongLevelNameIsReportedAndTheTitleKeptWhole)
{
    levels_[0].Name = "AVERYVERYLONGNAME";
    At(0);
    EXPECT_NE(log().find("Level name too big for goal string"), std::string::npos);
    EXPECT_TRUE(Drew("AVERYVERYLONGNAME LEVEL GOALS"));
    EXPECT_EQ(gFront.GoalsTitle, "AVERYVERYLONGNAME LEVEL GOALS");
}

TEST_F(Goals, YesOnTheNewLevelScreenChoosesTheLevelAndLeaves)
{
    struct Case {
        const char* answer;
        int game;
        int next;
    };
    for (const Case c : {Case{"yes", GAME_CAREER, 8}, Case{"no", GAME_CAREER, 12}, Case{"no", GAME_CONTEST, 7},
                         Case{"back", GAME_CAREER, 11}}) {
        SCOPED_TRACE(std::string(c.answer) + " " + std::to_string(c.game));
        GGame = c.game;
        gCompetition.StandAlone = c.game == GAME_CONTEST ? 1 : 0;
        // Level 7 differs from the level offered, which is 0, so a change can be told from values
        // left alone. Only "yes" sets both to 0 and asks for screen 1 next.
        FrontEnd2_Level = LevelSel_CurrentLevel = 7;
        FrontNextScreen = 0;
        Front_SetState(49);
        start_ = Vblanks.load();
        At(0);
        At(1);
        EXPECT_TRUE(Drew("CONGRATULATIONS"));
        EXPECT_FALSE(Drew("GO THERE NOW?"));
        // For "back" the selection is "no" as well, so the different next state comes from
        // Triangle alone.
        FrontMenuYesNo->Select(FrontMenuYesNo->Find(c.answer[0] == 'y' ? "yes" : "no"));
        if (c.answer[0] != 'b') {
            // Before 80 ticks a press only shows everything.
            Press(&SControl::Cross);
            At(10);
            EXPECT_EQ(FrontState, 49);
            At(12);
            EXPECT_TRUE(Drew("GO THERE NOW?"));
            EXPECT_TRUE(Drew("TESTLAND, NOWHERE"));
            EXPECT_TRUE(Drew("Continue"));
            Press(&SControl::Cross);
        } else {
            Press(&SControl::Triangle);
        }
        // One frame to take the press made above, whichever button it was.
        At(14);
        EXPECT_EQ(FrontState, c.next);
        EXPECT_EQ(FrontEnd2_Level, c.next == 8 ? 0 : 7);
        EXPECT_EQ(LevelSel_CurrentLevel, c.next == 8 ? 0 : 7);
        EXPECT_EQ(FrontNextScreen, c.next == 8 ? 1 : 0);
    }
}

// ---- golden frames -----------------------------------------------------------------

namespace {

// Lit pixels of the shown frame in a screen rectangle.
int Lit(int x0, int y0, int x1, int y1)
{
    // Counts in pixels of the 640 x 480 surface, not in design units. The right and lower edges
    // are left out of the rectangle.
    int lit = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            lit += SurfacePixel(lpPrimaryBuffer, x, y) != 0 ? 1 : 0;
    return lit;
}

void Dump(const std::string& name)
{
    // Writes a picture only when the variable names a folder, so an ordinary run leaves no files
    // behind.
    if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
        DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/" + name + ".png");
}

} // namespace

// The statistics of a single session, the high-score table with the new
// entry being named, and the level goals halfway through the roll of goal
// 3's prize (the screen doubles design y and scales x by 1.25).
TEST_F(Goals, GoldenFramesOfTheResultScreens)
{
    At(0);
    // At 140 ticks the prize of row 3 has rolled to half, and row 7 is one tick short of
    // appearing.
    At(140);
    showFrame();
    Dump("front_goals");
    // The lit counts come before the hash because a changed hash only says that something differs,
    // while these tell which part of the screen is missing.
    EXPECT_GT(Lit(200, 30, 440, 55), 100) << "the title at design y 25";
    EXPECT_GT(Lit(20, 165, 200, 185), 50) << "row 3 at design y 90";
    EXPECT_EQ(Lit(20, 290, 200, 320), 0) << "row 7 (design y 150) not yet";
    EXPECT_EQ(frameHash(), 0x78e87a5u) << std::hex << frameHash();

    CPelko* skater = NewSkater();
    GGame = GAME_SINGLE;
    // Falls between the fourth entry's 500 and the fifth's 400 in the table below, so the new
    // entry goes to row 4.
    skater->mPanel.mScore = 450;
    skater->mPanel.mTricksLanded = 7;
    skater->mPanel.mBestComboTricks = 2;
    skater->mPanel.mBestCombo = 320;
    std::strcpy(skater->mPanel.mBestComboText[0], "KICKFLIP + OLLIE");
    for (int i = 0; i < kHighScoreEntries; i++) {
        SHighScore& e = CareerSave.HighScores[0][i];
        std::memcpy(e.Name, "ABC", 4);
        e.Score = 800 - 100 * i;
    }
    std::memcpy(CareerSave.HighScoreName, "ZED", 4);
    Front_SetState(0);
    Front_SwitchOnEndRun();
    ASSERT_EQ(FrontState, 13);
    // Lets the labels slide in and gets past the frames in which the statistics take no press,
    // which the Tap further down needs.
    Frames(12);
    Frame();
    showFrame();
    Dump("front_statistics");
    EXPECT_GT(Lit(250, 60, 390, 85), 100) << "the title at design y 40";
    EXPECT_GT(Lit(100, 100, 250, 125), 100) << "the first label, slid in to design x 90";
    EXPECT_EQ(frameHash(), 0x81284c15u) << std::hex << frameHash();

    Tap(&SControl::Cross);
    ASSERT_EQ(FrontState, 46);
    Frames(12);
    Frame();
    showFrame();
    Dump("front_high_scores");
    EXPECT_GT(Lit(110, 250, 180, 272), 20) << "the new entry's letters on row 4 (design y 135)";
    EXPECT_EQ(frameHash(), 0x596b88c5u) << std::hex << frameHash();
}

// HORSE's turn results by score, read back from the screen.
TEST_F(Front, HorseTurnResultsSayWhatHappened)
{
    CPelko* skater = NewSkater();
    GGame = GAME_HORSE;
    GNumberOfPlayers = 2;
    // In mode 0 the landed total sets the score to beat, in mode 1 it is compared with the score
    // already set. The letters are those player one has before the turn: with EGG and 2 letters, a
    // total of 100 against 900 brings the third and last one.
    struct Case {
        const char* name;
        const char* word;
        int mode, score, letters;
        uint32_t s;
        std::vector<std::string> texts;
    } const cases[] = {
        {"no score", "HORSE", 0, 0, 0, 0, {"NO SCORE", "SWITCH"}}, // read back as two texts
        {"a score set", "HORSE", 0, 0, 0, 900, {"SCORE SET AT 900"}},
        {"equal", "HORSE", 1, 900, 0, 900, {"GOING FOR 900", "YOU SCORED 900", "PUSH"}},
        {"higher", "HORSE", 1, 900, 0, 1000, {"SWITCH"}},
        {"lower: the next letter", "HORSE", 1, 900, 1, 100, {"You get the letter"}},
        {"the last letter, a vowel first", "EGG", 1, 900, 2, 100, {"YOU ARE AN"}},
        {"the last letter", "HOG", 1, 900, 2, 100, {"YOU ARE A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in full, so that a shorter word such as HOG leaves nothing of HORSE behind its
        // end.
        std::memset(CareerSave.HorseWord, 0, sizeof CareerSave.HorseWord);
        std::strcpy(CareerSave.HorseWord, c.word);
        CareerSave.HorseLength = int(std::strlen(c.word));
        GHorsePlayer = 0;
        GHorseMode = c.mode;
        GHorseScore = c.score;
        GHorseLetters[0] = c.letters;
        GHorseLetters[1] = 0;
        skater->mPanel.mLandedTotal = c.s;
        Front_SetState(0);
        Front_SwitchOnEndRun();
        ASSERT_EQ(FrontState, 13);
        // The letter and game-over lines grow in over a dozen frames.
        for (int i = 0; i < 12; i++) {
            // Only draws, without an update: the lines grow with each drawing while the state and
            // the clock stay as they are.
            Db_FlipClear();
            Front_Draw();
        }
        for (const std::string& t : c.texts)
            EXPECT_TRUE(Drew(t)) << t;
    }
}

// The contest's judges, standings and results with the prize rolling in, and
// HORSE's word entry and a turn result.
TEST_F(Goals, GoldenFramesOfTheContestAndHorseScreens)
{
    CPelko* skater = NewSkater();
    levels_[0].Thresholds[0] = 50000;
    levels_[0].Thresholds[1] = 35000;
    levels_[0].Thresholds[2] = 20000;
    levels_[0].Prizes[0] = 5000;
    levels_[0].Prizes[1] = 1500;
    levels_[0].Prizes[2] = 500;
    gCompetition.StandAlone = 1;
    // The clock is set before the contest is reset, so that each run starts from the same tick and
    // can give the same frame hashes.
    Vblanks.store(100);
    Competition::Reset();
    skater->mPanel.mScore = 30000;
    Front_SetState(19);
    Frames(12);
    Tap(&SControl::Cross);
    ASSERT_EQ(FrontState, 20);
    Frame();
    showFrame();
    Dump("contest_judges");
    EXPECT_GT(Lit(200, 70, 440, 95), 100) << "the title at design y 40";
    EXPECT_GT(Lit(180, 170, 420, 195), 50) << "judge 1 at design y 90";
    EXPECT_GT(Lit(240, 380, 480, 405), 50) << "the heat score at design y 195";
    const uint32_t judges = frameHash();

    Tap(&SControl::Cross);
    ASSERT_EQ(FrontState, 22);
    Tap(&SControl::Cross);
    Frame();
    showFrame();
    Dump("contest_standings");
    EXPECT_GT(Lit(200, 70, 440, 95), 100) << "the title at design y 40";
    EXPECT_GT(Lit(100, 135, 560, 155), 50) << "the first row at design y 70";
    EXPECT_GT(Lit(100, 331, 560, 351), 50) << "the last row at design y 168";
    const uint32_t standings = frameHash();

    // Has to be in the data folder before the results screen is entered; the medals are freed
    // again once its frame is hashed.
    writeData("skmedals.psx", fixture::BuildPsx(fixture::SkMedals()).bytes);
    gCompetition.CurrentHeat = 3;
    gCompetition.Competitors[0].Heat[0] = gCompetition.Competitors[0].Heat[1] = 999;
    // The place is read from the standings' order: the player first.
    for (int i = 0; i < kNumCompetitors; i++)
        gCompetition.Order[i] = uint8_t(i);
    GGame = GAME_CAREER;
    // From here on it is a contest within a career, where the result counts for the skater's
    // progress.
    gCompetition.StandAlone = 0;
    if (SCharacterProgress* p = Career_CurrentProgress())
        p->Goals[0] = 0; // no medal yet: gold pays all three prizes
    Front_SetState(23);
    Frames(20);
    showFrame();
    Dump("contest_results");
    EXPECT_GT(Lit(200, 70, 440, 95), 100) << "\"You win the Gold!\" at design y 40";
    EXPECT_GT(Lit(200, 350, 420, 375), 30) << "the prize's digits at design y 180";
    // Gold pays all three prizes: 5000 + 1500 + 500. This is the full amount, whatever the digits
    // on the screen have rolled to by now.
    EXPECT_EQ(gCompetition.Prize, 7000);
    const uint32_t results = frameHash();
    Competition::FreeMedals();

    GGame = GAME_HORSE;
    GNumberOfPlayers = 2;
    std::strcpy(CareerSave.HorseWord, "HORSE");
    // The length is kept apart from the word, so the two have to be set together.
    CareerSave.HorseLength = 5;
    Front_SetState(43);
    Frames(3);
    showFrame();
    Dump("horse_word_entry");
    EXPECT_GT(Lit(260, 150, 380, 175), 50) << "\"Play to:\" at design y 80";
    EXPECT_GT(Lit(180, 230, 330, 255), 50) << "the letters at design y 120";
    const uint32_t entry = frameHash();

    GHorseMode = 1;
    GHorseScore = 900;
    // Lower than the 900 to beat, so the frame shows player one being given a letter.
    skater->mPanel.mLandedTotal = 100;
    Front_SetState(0);
    Front_SwitchOnEndRun();
    Frames(3);
    showFrame();
    Dump("horse_result");
    EXPECT_GT(Lit(60, 55, 580, 110), 50) << "both words at design y 32 and 48";
    const uint32_t result = frameHash();

    // The five hashes are compared together at the end, so one failure prints them all and a
    // changed screen does not hide the others.
    EXPECT_EQ((std::vector<uint32_t>{judges, standings, results, entry, result}),
              (std::vector<uint32_t>{0xb4a1f645u, 0x25d6abcdu, 0xd4088d89u, 0x4bc72a45u, 0xfbb4c3c5u}))
        << std::hex << judges << " " << standings << " " << results << " " << entry << " " << result;
}
