// The options menu: its items and their outcomes, the trick-tips switch, the
// cinematics list, the sound levels and the viewers of gaps and high scores.
#include "game/front/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/redbook.h"
#include "base/sfx.h"
#include "game/career.h"
#include "game/front/frontend2.h"
#include "game/front/videowin.h"
#include "game/gamefmv.h"
#include "game/leveltable.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/soundlib.h"
#include "platform/audio.h"
#include "render/db.h"
#include "render/font.h"
#include "runtime/globals.h"
#include "support/bmpfile.h"
#include "support/front_env.h"
#include "support/fntfile.h"
#include "support/pngdump.h"
#include "support/sound_env.h"
#include "support/wav_writer.h"

namespace {

// Fixture for this suite, with two ways of driving the menu. run() goes through Options_DoOptions
// with keys tapped at chosen flips, while openScreen() and pass() let a test set Pad triggers by
// hand and look at the screen's members between steps. SetUp writes the fonts and pictures into
// the test's data first, because both ways load them.
class OptionsMenu : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        // The three names get the same font contents, so text measures the same whichever of them
        // a screen uses.
        for (const char* f : {"mainf.fnt", "r7font2.fnt", "r7tricks.fnt"})
            writeData(f, fixture::MenuFont());
        // The two colours differ so that a test can tell the left half of the background from the
        // right, and so see that the picture was drawn.
        writeData("r7bgd4.bmp", fixture::TwoColourPicture(512, 240, 0x00203040, 0x00402030));
        // One flat colour that is in neither half of the background, so a single sampled pixel
        // shows whether the icon is there.
        for (const char* p : {"r7arrow1.bmp", "r7arrow2.bmp", "r7prmpt1.bmp", "r7prmpt2.bmp", "r7prmpt5.bmp"})
            writeData(p, fixture::TwoColourPicture(16, 16, 0x00FFFFFF, 0x00FFFFFF));
        writeData("r7dots.bmp", fixture::TwoColourPicture(120, 6, 0x00F08000, 0x00F08000));
        // The viewers' preview pictures.
        for (const char* p : {"r7rend01.bmp", "levna.bmp"})
            writeData(p, fixture::TwoColourPicture(64, 48, 0x00E02020, 0x0020E020));
    }
    // The screen as Options_Main builds it, without its loop.
    OptionsScreen* openScreen()
    {
        for (const char* f : {"mainf.fnt", "r7font2.fnt", "r7tricks.fnt"})
            FontManager::LoadFont(f);
        // The caller owns the screen and deletes it at the end of the test.
        return new OptionsScreen;
    }
    // Runs the options menu through keys tapped at the given flips.
    int run(const std::vector<std::pair<uint32_t, plat::Key>>& taps)
    {
        // The taps are queued before the menu starts, because the call below only returns once the
        // menu is left. The list therefore has to end with a key that leaves it.
        for (const auto& [flip, key] : taps)
            keys_.tap(flip, key);
        // No case expects 12345, so a run that ended without storing a result would fail its
        // comparison.
        unsigned out = 12345;
        Options_DoOptions(nullptr, &out);
        // The result is stored unsigned; the cast turns an all-ones value back into the -1 that
        // triangle is expected to give.
        return int(out);
    }
    // One pass of the screen as its loop runs it: input, then update.
    static int pass(OptionsScreen& s)
    {
        // A non-zero answer means the screen is done, so that pass ends without an update.
        const int answer = s.input();
        if (answer == 0)
            s.update();
        return answer;
    }
};

TEST_F(OptionsMenu, EachWayOutGivesItsResultAndRequest)
{
    // Three of the four ways out give 0, so the two request flags are what tells them apart.
    // Return with no move before it asks for the video controls, which makes that the entry
    // highlighted on opening; one down reaches the player controls.
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, plat::Key>> taps;
        int out;
        bool control, video;
    };
    const Case cases[] = {
        {"triangle", {{2, plat::KEY_V}}, -1, false, false},
        {"back to main (up wraps to it)", {{2, plat::KEY_Up}, {5, plat::KEY_Return}}, 0, false, false},
        {"Player controls", {{2, plat::KEY_Down}, {5, plat::KEY_Return}}, 0, true, false},
        {"Video controls", {{2, plat::KEY_Return}}, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The requests are globals that outlive a run. Without this, the control request from the
        // third case would still be set in the fourth, which expects it to be false.
        Options_ControlRequest = Options_VideoRequest = false;
        EXPECT_EQ(run(c.taps), c.out);
        EXPECT_EQ(Options_ControlRequest, c.control);
        EXPECT_EQ(Options_VideoRequest, c.video);
    }
}

TEST_F(OptionsMenu, TheCardAndCreditEntriesAreNeverHighlighted)
{
    OptionsScreen* s = openScreen();
    struct Case {
        ListMenu* menu;
        std::vector<int> never;
    };
    for (const Case& c :
         {Case{s->mainMenu, {OPTION_MEMORYCARD}}, Case{s->moviesMenu, {OPTION_GAMECREDITS, OPTION_MUSICCREDITS}}}) {
        // Both directions are walked, since passing over an entry on the way down does not prove
        // it is passed over on the way up.
        for (const int direction : {2, 3}) {
            std::vector<int> seen;
            for (int i = 0; i < 20; i++) {
                c.menu->input(direction);
                // The highlight is noted after each single move, so an entry landed on even once
                // is found by the count below.
                seen.push_back(c.menu->getHighlighted());
            }
            for (const int id : c.never)
                EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << id;
        }
    }
    delete s;
}

TEST_F(OptionsMenu, TheTrickTipsItemShowsTheSettingAndLeavingStoresIt)
{
    struct Case {
        int stored;
        bool right; // right pressed on the switch
        int after;
    };
    // The four cases pair each stored value with and without a press. A stored 1 with right
    // pressed ends as 0, and a stored 0 ends as 1, so right toggles the switch and does not simply
    // turn it on.
    for (const Case& c : {Case{1, false, 1}, Case{0, false, 0}, Case{1, true, 0}, Case{0, true, 1}}) {
        SCOPED_TRACE(testing::Message() << c.stored << (c.right ? " right" : ""));
        CareerSave.TipsOn = c.stored;
        // Five downs: video, player, sound, movies, high scores (the card is
        // passed over), then the switch; leaving with triangle stores what it shows.
        std::vector<std::pair<uint32_t, plat::Key>> taps;
        // The downs fall at flips 2, 5, 8, 11 and 14, so the right at 20 and the triangle at 23
        // come after the highlight has reached the switch.
        for (uint32_t i = 0; i < 5; i++)
            taps.push_back({2 + 3 * i, plat::KEY_Down});
        if (c.right)
            taps.push_back({20, plat::KEY_Right});
        taps.push_back({23, plat::KEY_V});
        EXPECT_EQ(run(taps), -1);
        // The setting lives in two places, the saved copy and the running career's settings, and
        // leaving the menu has to bring both to the same value.
        EXPECT_EQ(CareerSave.TipsOn, c.after);
        EXPECT_EQ(gCareer.Settings.TipsOn, c.after);
    }
}

TEST_F(OptionsMenu, AStateChangeClearsThePadTriggers)
{
    OptionsScreen* s = openScreen();
    // "high scores": down five times in the main menu (the card is passed over).
    s->mainMenu->setHighlighted(OPTION_HIGHSCORES);
    // Cross and down are set for the same pass. Cross opens the high-scores menu; a down that
    // survived the change would then move that menu's highlight off the entry it opens on.
    Pad[0].Cross.Triggered = 1;
    Pad[0].Down.Triggered = 1;
    ASSERT_EQ(pass(*s), 0);
    EXPECT_EQ(s->state, OPTIONS_HIGHSCORES);
    EXPECT_EQ(s->highScoresMenu->getHighlighted(), OPTION_HIGHSCOREVIEW) << "the down went with the change";
    // Each way into a sub-screen and back out of it.
    struct Case {
        int menuState;
        ListMenu* menu;
        int item;
        int subState;
    };
    const Case cases[] = {{OPTIONS_HIGHSCORES, s->highScoresMenu, OPTION_HIGHSCOREVIEW, OPTIONS_HIGHSCOREVIEW},
                          {OPTIONS_HIGHSCORES, s->highScoresMenu, OPTION_GAPCHECKLIST, OPTIONS_GAPCHECKLIST}};
    for (const Case& c : cases) {
        // The same menu serves both cases, so the highlight is placed by id each time and does not
        // depend on where the last case left it.
        c.menu->setHighlighted(c.item);
        Pad[0].Cross.Triggered = 1;
        pass(*s);
        EXPECT_EQ(s->state, c.subState);
        // Triangle inside a sub-screen goes back one level, to the menu it was opened from, and
        // not out of the options altogether.
        Pad[0].Triangle.Triggered = 1;
        pass(*s);
        EXPECT_EQ(s->state, c.menuState);
        // Both viewer pointers are checked in each case: going back must leave neither set,
        // whichever viewer was opened.
        EXPECT_EQ(s->gapChecklist, nullptr);
        EXPECT_EQ(s->highScores, nullptr);
    }
    delete s;
}

TEST_F(OptionsMenu, TheCinematicsListHoldsTheTitledMoviesThenBack)
{
    Font font;
    CinematicsScreen list(&font);
    std::vector<std::string> titles;
    // The expected list is built from the table itself. Entries with no title are left out, so an
    // item's id is its place among the titled movies and not its index in the table.
    for (int i = 0; i < kNumGameFMVs; i++)
        if (GameFMVTable[i].Title != nullptr)
            titles.push_back(GameFMVTable[i].Title);
    // The loop below indexes both lists up to 15, so the sizes are asserted and not merely
    // expected. Sixteen titles and "back" make seventeen items.
    ASSERT_EQ(titles.size(), 16u);
    ASSERT_EQ(list.itemCount, 17);
    for (int i = 0; i < 16; i++) {
        const auto* item = static_cast<TextMenuItem*>(list.items[i]);
        EXPECT_EQ(item->id, i);
        // Item text is cut to 31 characters, so a longer title is compared by its first 31.
        EXPECT_EQ(std::string(item->text), titles[size_t(i)].substr(0, 31));
    }
    EXPECT_EQ(list.items[16]->id, -1);
    EXPECT_STREQ(static_cast<TextMenuItem*>(list.items[16])->text, "back");
    // Accepting a movie does nothing; accepting "back" answers 1, triangle 2.
    Pad[0].Cross.Triggered = 1;
    EXPECT_EQ(list.input(), 0);
    // setHighlighted takes an item's id, not its position; "back" has id -1 although it stands at
    // index 16.
    list.menu->setHighlighted(-1);
    Pad[0].Cross.Triggered = 1;
    EXPECT_EQ(list.input(), 1);
    Pad[0].Triangle.Triggered = 1;
    EXPECT_EQ(list.input(), 2);
}

TEST_F(OptionsMenu, GoldenFramesOfTheMenuAndTheSoundLevels)
{
    struct Case {
        const char* name;
        bool soundLevels;
        uint32_t hash;
    };
    const Case cases[] = {{"options_menu", false, 0x797d98d1u}, {"options_sound_levels", true, 0xed0518a5u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With levels running from 0 to 12, these fill one bar and half fill the other, which the
        // pixel checks further down rely on.
        gCareer.Settings.SfxLevel = 12;
        gCareer.Settings.MusicLevel = 6;
        OptionsScreen* s = openScreen();
        if (c.soundLevels) {
            // Only the input runs here, to open the sound levels; the updates come with the forty
            // frames below.
            s->mainMenu->setHighlighted(OPTION_SOUNDLEVELS);
            Pad[0].Cross.Triggered = 1;
            s->input();
        }
        for (int i = 0; i < 40; i++) {
            Db_FlipClear();
            s->update();
            s->draw(0, 0);
        }
        showFrame();
        // With the variable set, the frame is also written as a PNG named after the case, for
        // looking at when the hash no longer matches.
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/" + c.name + ".png");
        // Screen pixels are design x 1.25, y 2.
        const uint16_t left = shown(20, 20), right = shown(620, 20);
        EXPECT_NE(left, right) << "the background's halves";
        EXPECT_NE(shown(166, 450), left) << "the select prompt's icon";
        if (c.soundLevels) {
            // The effects bar lit to its end, the music bar lit to its middle.
            EXPECT_NE(shown(287, 200), left);
            EXPECT_EQ(shown(287, 200), shown(375, 200));
            EXPECT_NE(shown(287, 285), shown(375, 285));
            // The lit part of the music bar has the same colour as the effects bar, which also
            // shows that the sample at 375 differs because it is unlit.
            EXPECT_EQ(shown(287, 285), shown(287, 200));
        } else {
            EXPECT_NE(shown(265, 135), left) << "the left arrow beside the highlighted entry";
        }
        // The hash covers what the samples above do not. A failure prints the new value in hex,
        // the form the table holds it in.
        EXPECT_EQ(frameHash(), c.hash) << std::hex << frameHash();
        delete s;
    }
}

// ---- the sound levels -----------------------------------------------------------------

class SoundLevels : public OptionsMenu {};

TEST_F(SoundLevels, LeftAndRightStepTheHighlightedLevelWithinZeroToTwelve)
{
    struct Case {
        const char* what;
        int line; // highlighted id
        bool right;
        int sfx, music; // before
        int sfxAfter, musicAfter;
        std::vector<int> sounds;
    };
    const Case cases[] = {
        {"effects up", 0, true, 5, 6, 6, 6, {145}},
        {"effects down", 0, false, 5, 6, 4, 6, {145}},
        {"effects right at 12", 0, true, 12, 6, 12, 6, {145}},
        {"effects left at 0", 0, false, 0, 6, 0, 6, {145}},
        {"music up: silent", 1, true, 5, 6, 5, 7, {}},
        {"music right at 12", 1, true, 5, 12, 5, 12, {}},
        {"music left at 0", 1, false, 5, 0, 5, 0, {}},
        {"back: nothing", -1, true, 5, 6, 5, 6, {}},
        {"back left: nothing", -1, false, 5, 6, 5, 6, {}},
    };
    Font font;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gCareer.Settings.SfxLevel = c.sfx;
        gCareer.Settings.MusicLevel = c.music;
        // Each case builds a new screen after setting the levels, so no bar or highlight carries
        // over from the case before.
        SoundLevelsScreen screen(&font);
        screen.menu->setHighlighted(c.line);
        sounds_.played.clear();
        (c.right ? Pad[0].Right : Pad[0].Left).Triggered = 1;
        // The CD music plays on "music level" alone: start from the other way.
        RedbookPaused = c.line == 1 ? 1 : 0;
        screen.update();
        EXPECT_EQ(RedbookPaused, c.line == 1 ? 0 : 1);
        EXPECT_EQ(soundIds(), c.sounds) << "played at once, in the update";
        EXPECT_EQ(gCareer.Settings.SfxLevel, c.sfxAfter);
        EXPECT_EQ(gCareer.Settings.MusicLevel, c.musicAfter);
        EXPECT_EQ(CareerSave.SfxLevel, c.sfxAfter) << "the saved copy";
        EXPECT_EQ(CareerSave.MusicLevel, c.musicAfter);
        // One effects step is worth 1365 and one music step 21. In the first case 5 becomes 6,
        // giving an effects volume of 8190 and, with music at 6, a music volume of 126.
        EXPECT_EQ(SfxVolume, c.sfxAfter * 1365);
        EXPECT_EQ(MusicVolume, c.musicAfter * 21);
        // The bars must follow in the same update as the settings and the volumes.
        EXPECT_EQ(screen.effectsBar->value, c.sfxAfter);
        EXPECT_EQ(screen.musicBar->value, c.musicAfter);
    }
}

TEST_F(SoundLevels, TheTopLevelsGiveTheFullVolumesAndLeavingEitherWayKeepsThem)
{
    struct Case {
        const char* what;
        bool backItem; // accept on "back", else triangle
        int answer;
        // Accepting "back" and pressing triangle sound different, but both lists end with the
        // music effect, which starts again as the screen closes.
        std::vector<int> sounds;
    };
    for (const Case& c :
         {Case{"back", true, 1, {145, 145, kSfxMusicEffect}}, Case{"triangle", false, 2, {147, kSfxMusicEffect}}}) {
        SCOPED_TRACE(c.what);
        OptionsScreen* s = openScreen();
        // Both levels start one step below the top, so a single right on each line reaches 12.
        gCareer.Settings.SfxLevel = 11;
        gCareer.Settings.MusicLevel = 11;
        s->mainMenu->setHighlighted(OPTION_SOUNDLEVELS);
        Pad[0].Cross.Triggered = 1;
        ASSERT_EQ(pass(*s), 0);
        ASSERT_EQ(s->state, OPTIONS_SOUNDLEVELS);
        ASSERT_NE(s->soundLevels, nullptr);
        for (const int line : {0, 1}) {
            s->soundLevels->menu->setHighlighted(line);
            Pad[0].Right.Triggered = 1;
            pass(*s);
        }
        // Twelve steps of 1365 and of 21: these are the highest volumes the screen can set.
        EXPECT_EQ(SfxVolume, 16380);
        EXPECT_EQ(MusicVolume, 252);
        // Cleared so that the sounds of opening the screen and stepping the levels are not counted
        // with those of leaving it.
        sounds_.played.clear();
        if (c.backItem) {
            s->soundLevels->menu->setHighlighted(-1);
            Pad[0].Cross.Triggered = 1;
        } else {
            Pad[0].Triangle.Triggered = 1;
        }
        // Leaving the sound levels closes only that screen. The options menu goes on, so the pass
        // still answers 0.
        EXPECT_EQ(pass(*s), 0);
        EXPECT_EQ(soundIds(), c.sounds);
        EXPECT_EQ(s->soundLevels, nullptr);
        EXPECT_EQ(s->state, OPTIONS_MAIN);
        EXPECT_EQ(gCareer.Settings.SfxLevel, 12);
        EXPECT_EQ(gCareer.Settings.MusicLevel, 12);
        // Checked again after the screen is gone, because closing it restarts the music and must
        // not change the volumes on the way.
        EXPECT_EQ(SfxVolume, 16380);
        EXPECT_EQ(MusicVolume, 252);
        delete s;
    }
}

// On the mixer's output: the music is silenced while the levels are set, and
// once the screen has closed it starts from silence and rises step by step;
// its level follows the music volume.
TEST_F(SoundLevels, AfterTheScreenTheMusicStartsSilentAndFadesInOnTheMixersOutput)
{
    // The sound library in place of the sink, with the music a loop of a
    // constant 10000.
    SFX_SetSinkForTest(nullptr);
    // The mix rate equals the file's rate below, so the constant wave needs no resampling. One
    // mixed sample is then a direct reading of how loud the music is.
    plat::SetMixRate(44100);
    SOUNDLIB_Init(nullptr);
    SfxVolume = 16380;
    MusicVolume = 252;
    wavw::Format f;
    f.rate = 44100;
    dir_.write("audio/music.wav", wavw::Wav(f, wavw::Pcm16Repeat(10000, 4000)));
    const int slot = SOUNDLIB_LoadWav((dir_.path() / "audio" / "music.wav").string().c_str());
    ASSERT_EQ(slot, 0);
    // The front end plays its music by this effect number, so the number is pointed at the slot
    // just loaded.
    SoundEffectMap[kSfxMusicEffect] = slot;
    // The wave is 4000 samples, under a tenth of a second at 44100, so it has to repeat to serve
    // as music.
    SoundSlots[slot].state |= SOUNDSLOT_LOOPS;
    FrontEnd2_StartMusic(16384);
    // The reference for the rest of the test: at the top volumes the mixer passes the wave through
    // unchanged.
    ASSERT_EQ(SoundEnv::mixLeft(1).at(0), 10000) << "full before";

    gCareer.Settings.SfxLevel = 12;
    gCareer.Settings.MusicLevel = 12;
    Font font;
    {
        // The block sets the screen's lifetime. Building it stops the music, and its destruction
        // at the closing brace starts the music again, so the checks after the block see the
        // restart.
        SoundLevelsScreen screen(&font);
        EXPECT_EQ(SoundEnv::mixLeft(1).at(0), 0) << "silenced";
        EXPECT_EQ(FrontEnd2_MusicHandle, kNoMusic);
    }
    EXPECT_EQ(FrontEnd2_MusicHandle, slot);
    // The target is already the full level while the output is still near zero; the loop update
    // closes the gap.
    EXPECT_EQ(FrontEnd2_MusicTarget, 16384);
    int level = SoundEnv::mixLeft(1).at(0);
    // At most one hundredth of the full 10000, which leaves room for a first small step of the
    // fade.
    EXPECT_LE(level, 100) << "starts silent";
    for (int step = 0; step < 121; step++) {
        FrontEnd2_UpdateMusicLoop();
        const int now = SoundEnv::mixLeft(1).at(0);
        // The level may stay the same from one step to the next but must not drop, and after 121
        // steps it has to be back at full.
        ASSERT_GE(now, level);
        level = now;
    }
    EXPECT_EQ(level, 10000) << "full at music level 12";

    // A lower music level plays it lower; effects follow the effects level.
    MusicVolume = 6 * 21;
    SFX_SetVolume(slot, 16384, 16384);
    const int half = SoundEnv::mixLeft(1).at(0);
    // Only the range is checked, so the test does not fix how loudness follows the level between
    // silence and full.
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 10000);
    MusicVolume = 0;
    SFX_SetVolume(slot, 16384, 16384);
    EXPECT_EQ(SoundEnv::mixLeft(1).at(0), 0) << "music level 0 is silent";
    SOUNDLIB_Shutdown();
}

// ---- the viewers ------------------------------------------------------------------------

class Viewers : public OptionsMenu {
protected:
    // Returns a string, so that comparisons are made on the text and not on the pointers.
    static std::string column(const ColumnTextMenuItem* item, int c) { return item->columnText[c]; }
};

TEST_F(Viewers, TheGapChecklistShowsLandedGapsAndQuestionMarksForTheRest)
{
    const std::string longName(40, 'G');
    // Of the four gaps, the one numbered 5001 is not listed for this level. The row with -1 ends
    // the table, so a table without it would be read past its end.
    std::vector<SGapInfo> table = {
        {1, 0, 3001, 150, longName.c_str()}, {1, 0, 3002, 250, "SECOND GAP"}, {1, 0, 5001, 90, "ELSEWHERE"},
        {1, 0, 3003, 500, "THIRD GAP"},      {0, 0, -1, 0, nullptr},
    };
    // The global points into this local vector, so the vector has to outlive the screens built
    // below.
    pGapTable = table.data();
    GLevel = 0;
    struct Case {
        const char* what;
        // Bits count only the level's own gaps. 0b101 sets bits 0 and 2, which are 3001 and 3003:
        // THIRD GAP is the fourth table row but the third of the level, since 5001 takes no bit.
        uint32_t landedBits; // by position among the level's gaps
        std::vector<std::pair<std::string, std::string>> rows;
        const char* count;
    };
    const Case cases[] = {
        {"nobody landed any", 0, {{"?", "?"}, {"?", "?"}, {"?", "?"}}, "0 of 3 gaps"},
        {"first and third", 0b101, {{longName.substr(0, 31), "150"}, {"?", "?"}, {"THIRD GAP", "500"}}, "2 of 3 gaps"},
    };
    Font font;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only one skater's record gets the bits, and each case overwrites them, so the second
        // starts from nothing left by the first.
        CareerSave.Pros[3].GapsLanded[0] = c.landedBits;
        GapChecklistScreen screen(&font);
        screen.update();
        // Asserted because the loop below indexes the items by the expected number of rows.
        ASSERT_EQ(screen.itemCount, int(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); i++) {
            EXPECT_EQ(column(screen.items[i], 0), c.rows[i].first) << i;
            EXPECT_EQ(column(screen.items[i], 1), c.rows[i].second) << i;
        }
        EXPECT_STREQ(screen.countLine->mpText, c.count);
        EXPECT_STREQ(screen.levelName->mpText, LevelTable[0].Name);
        ASSERT_NE(screen.preview, nullptr);
        EXPECT_EQ(screen.preview->mRequestedLevel, 0) << "the preview asked for the level";
        // Left and right: one career level, nothing changes.
        for (SButton* b : {&Pad[0].Left, &Pad[0].Right}) {
            b->Triggered = 1;
            screen.draw(0, 0);
            screen.update();
            EXPECT_EQ(screen.selectedLevel, 0);
            EXPECT_EQ(screen.shownLevel, 0);
            EXPECT_EQ(screen.itemCount, int(c.rows.size()));
        }
    }
}

TEST_F(Viewers, MoreThanNinetySixGapsAreReportedAndNotListed)
{
    // One hundred rows, four over the limit. They share one number, and each still counts as a gap
    // of its own.
    std::vector<SGapInfo> table(100, SGapInfo{1, 0, 3010, 100, "GAP"});
    table.push_back({0, 0, -1, 0, nullptr});
    pGapTable = table.data();
    GLevel = 0;
    Font font;
    GapChecklistScreen screen(&font);
    screen.update();
    EXPECT_EQ(screen.itemCount, kOptionsListMax);
    EXPECT_NE(log().find("Too many gaps to display"), std::string::npos);
    // The count line gives the capped 96, not the 100 in the table.
    EXPECT_STREQ(screen.countLine->mpText, "0 of 96 gaps");
}

TEST_F(Viewers, TheHighScoreRowsAreEightAndFollowTheTableAtOnce)
{
    GLevel = 0;
    const char* const initials[kHighScoreRows] = {"ABC", "DEF", "GHI", "JKL", "MNO", "PQR", "STU", "VWX"};
    for (int r = 0; r < kHighScoreRows; r++) {
        SHighScore& e = CareerSave.HighScores[0][r];
        // Four bytes: three initials and their terminator.
        std::memcpy(e.Name, initials[r], 4);
        e.Skater = int8_t(r);
        // Scores fall by 100 a row, from 10000 to 9300, so a row showing another row's entry would
        // be noticed.
        e.Score = 10000 - r * 100;
    }
    Font font;
    HighScoreScreen screen(&font);
    screen.update();
    for (int r = 0; r < kHighScoreRows; r++) {
        SCOPED_TRACE(r);
        EXPECT_STREQ(screen.initials[r]->mpText, initials[r]);
        const std::string full = Player_SkaterInfo(r).DisplayName;
        // A name with no blank is expected whole: find then gives npos, and substr takes
        // everything.
        EXPECT_EQ(std::string(screen.names[r]->mpText), full.substr(0, full.find(' '))) << "up to the first blank";
        EXPECT_EQ(std::string(screen.scores[r]->mpText), std::to_string(10000 - r * 100));
        // Even rows come in from the right, odd ones from the left.
        EXPECT_EQ(screen.initials[r]->mHomeX, 96);
        EXPECT_EQ(screen.scores[r]->mHomeX, 448);
        // After one update the rows are still on their way, so their current x shows the side they
        // come from: row 0 is right of its home at 448, row 1 is not.
        EXPECT_EQ(screen.scores[r]->mX > 448, r % 2 == 0);
    }
    // A changed table shows on the next update.
    CareerSave.HighScores[0][3].Score = 77;
    std::memcpy(CareerSave.HighScores[0][3].Name, "ZZZ", 4);
    screen.update();
    EXPECT_STREQ(screen.scores[3]->mpText, "77");
    EXPECT_STREQ(screen.initials[3]->mpText, "ZZZ");
    for (SButton* b : {&Pad[0].Left, &Pad[0].Right}) {
        b->Triggered = 1;
        screen.draw(0, 0);
        screen.update();
        EXPECT_EQ(screen.shownLevel, 0);
    }
}

} // namespace

namespace {

// The high-score viewer at 640 x 480 in a font of wide digits (15 design units
// at the viewer's scale, as wide as the sample's menu font has them): the scores end
// at their column's x 448 (560 on the screen), lined up by their last digit,
// and nothing reaches the screen's right edge.
TEST_F(Viewers, HighScoresStayOnTheScreenInAFontOfWideDigits)
{
    writeData("mainf.fnt", fixture::Fnt(fixture::SimpleFont(96, 8, 6, std::vector<int>(96, 20))));
    FontManager::LoadFont("mainf.fnt");
    // A copy, so the scale set on the next line stays with this test and leaves the manager's own
    // font alone.
    Font font = *FontManager::GetFont("mainf.fnt");
    // At this scale a glyph 20 wide is drawn 15 wide, three quarters of its size.
    font.mScale = 3072;
    GLevel = 0;
    // From one digit to seven, to try the alignment at both extremes. They are not in order of
    // size, and row r is still expected to show scores[r], so the viewer does not sort.
    const int scores[kHighScoreRows] = {40000, 35000, 9, 1234567, 20000, 15000, 10000, 5000};
    for (int r = 0; r < kHighScoreRows; r++)
        CareerSave.HighScores[0][r].Score = scores[r];
    HighScoreScreen screen(&font);
    // The rows slide in from the sides, so enough frames are run for them to reach their columns
    // before anything is measured.
    for (int i = 0; i < 60; i++) {
        Db_FlipClear();
        screen.update();
        screen.draw(0, 0);
    }
    showFrame();
    const uint16_t background = shown(630, 10);
    for (int r = 0; r < kHighScoreRows; r++) {
        SCOPED_TRACE(scores[r]);
        // The row's glyphs, 6 design units high from y 76 + 18 r.
        const int y = 2 * (76 + 18 * r) + 6;
        int leftmost = 640, rightmost = -1;
        // The scan starts at 400 because the longest score, seven digits, reaches about 157 pixels
        // left of 560, to about 403.
        for (int x = 400; x < 640; x++)
            if (shown(x, y) != background) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        // The -1 stays when no pixel differs from the background, so this stops the row before its
        // edges are compared.
        ASSERT_GE(rightmost, 0) << "the score is drawn";
        EXPECT_LE(rightmost, 560 + 8) << "ends at the column's x (its shadow a little after)";
        EXPECT_GE(rightmost, 560 - 8);
        // 18 design units a digit with the spacing after it: 22.5 pixels.
        const int digits = int(std::to_string(scores[r]).size());
        // Five digits, for example, give 5 * 45 / 2 = 112 in whole numbers, so the leftmost lit
        // pixel should lie near x 448, give or take 4.
        EXPECT_NEAR(560 - leftmost, digits * 45 / 2, 4) << "its digits all left of it";
    }
}

} // namespace
