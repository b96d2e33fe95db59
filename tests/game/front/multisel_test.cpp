// The multiplayer mode select: its entries, and what accept, back and the
// other buttons leave in the shared game type, with their sounds and the
// skater select's archive.
#include "game/front/multisel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pre.h"
#include "game/front/frontend2.h"
#include "game/front/frontloop.h"
#include "runtime/globals.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/front_env.h"
#include "support/prefile.h"

namespace {

// The fixture writes the data files for the mode select: two fonts, a plain background picture and
// the player.pre archive. One test builds the screen directly and inspects its menu. The others
// queue their key taps first and then run the screen, since the running call comes back only with
// a result.
class MultiSel : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        FontManager::Init();
        writeData("mainf.fnt", fixture::MenuFont());
        writeData("r7font2.fnt", fixture::MenuFont());
        writeData("r7bgd4.bmp", fixture::TwoColourPicture(64, 32, 0x202040, 0x202040));
        // The filler bytes are no real picture: the tests ask only whether the archive is loaded,
        // never what is in it.
        writeData("player.pre", fixture::PreArchive({{"face.bmp", std::string(4096, 'x')}}));
    }
};

TEST_F(MultiSel, ListsTheFiveModesUnderTwoHeadingsWithOnlyTrickAttackSelectable)
{
    FontManager::LoadFont("mainf.fnt");
    FontManager::LoadFont("r7font2.fnt");
    {
        // The inner block destroys the screen before the two fonts are unloaded below.
        MultiSelScreen screen;
        struct Entry {
            std::string text;
            int id;
            bool selectable;
        };
        const std::vector<Entry> expected = {
            {"splitscreen modes", -1, false}, {"trick attack", GAME_TRICK, true}, {"graffiti", GAME_GRAFFITI, false},
            {"tag", GAME_TAG, false},         {"multiplayer modes", -1, false},   {"contest", GAME_CONTEST, false},
            {"horse", GAME_HORSE, false},
        };
        // This has to stop the test on a mismatch, because the loop indexes the menu's items by
        // the expected count.
        ASSERT_EQ(screen.menu->itemCount, int(expected.size()));
        for (size_t i = 0; i < expected.size(); i++) {
            // The cast is unchecked, so headings as well as modes must be TextMenuItem objects.
            auto* item = static_cast<TextMenuItem*>(screen.menu->items[i]);
            EXPECT_EQ(item->text, expected[i].text);
            EXPECT_EQ(item->id, expected[i].id) << i;
            EXPECT_EQ(item->selectable, expected[i].selectable) << i;
        }
        // The menu opens on the one mode that can be chosen.
        EXPECT_EQ(screen.getSelection(), GAME_TRICK);
        // The first heading takes index 0, so trick attack sits at index 1.
        EXPECT_EQ(screen.menu->current, 1);
        // Headings are drawn in their own highlighted colour.
        EXPECT_EQ(screen.headingStyle->highlightedColour[0], 64);
        EXPECT_EQ(screen.modeStyle->normalScale, 3072);
    }
    FontManager::UnloadFont("mainf.fnt");
    FontManager::UnloadFont("r7font2.fnt");
}

TEST_F(MultiSel, AcceptBackAndTheOtherButtonsSetTheGameTypeAndTheResult)
{
    struct Case {
        const char* name;
        std::vector<plat::Key> keys; // tapped two frames apart, one frame when `together`
        bool together;
        int result;
        int gameType;
        std::vector<int> sounds;
        bool preloaded;
    };
    // Back replaces the preset graffiti with practice. Down still plays its sound 144, yet the
    // accept that follows gives trick attack. When cross and triangle arrive together, cross wins
    // and only its sound is heard.
    const std::vector<Case> cases = {
        {"accept on entry", {plat::KEY_Return}, false, 0, GAME_TRICK, {145}, true},
        {"back", {plat::KEY_V}, false, -1, GAME_PRACTICE, {147}, false},
        {"down cannot move the highlight", {plat::KEY_Down, plat::KEY_Return}, false, 0, GAME_TRICK, {144, 145}, true},
        {"cross and triangle together", {plat::KEY_Return, plat::KEY_V}, true, 0, GAME_TRICK, {145}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sounds_.played.clear();
        // A fresh manager forgets the archive loaded by the accepting case, which would otherwise
        // make the back case see player.pre as loaded.
        PRE_DeleteManager();
        PRE_CreateManager();
        // Whatever the shell handed over is replaced.
        FrontEnd2_MultiGameType = GAME_GRAFFITI;
        for (size_t i = 0; i < c.keys.size(); i++)
            keys_.tap(c.together ? 3 : 3 + 4 * uint32_t(i), c.keys[i]);
        EXPECT_EQ(MultiSel_Main(), c.result);
        EXPECT_EQ(FrontEnd2_MultiGameType, c.gameType);
        EXPECT_EQ(soundIds(), c.sounds);
        // Only an accepted mode loads the skater select's archive.
        EXPECT_EQ(gPREManager->IsLoaded("player.pre"), c.preloaded);
        // Let every key go before the next case.
        for (int i = 0; i < 3; i++) {
            FrontLoop_Tick();
            Pad_Update();
            showFrame();
        }
    }
}

TEST_F(MultiSel, TheShellGoesOnToTheSkaterSelectOrBackToTheMainMenu)
{
    struct Case {
        plat::Key key;
        int next;
    };
    for (const Case c : {Case{plat::KEY_Return, FRONT_PLAYSEL}, Case{plat::KEY_V, FRONT_MAINMENU}}) {
        // Single differs from both expected outcomes, so a game type left untouched would fail the
        // check below.
        FrontEnd2_GameType = GAME_SINGLE;
        keys_.tap(3, c.key);
        const int result = FrontEnd2_RunScreen(FRONT_MULTISEL);
        // The screen's result picks the next one: accept leads to the skater select, back to the
        // main menu.
        EXPECT_EQ(FrontEnd2_NextScreen(FRONT_MULTISEL, result), c.next);
        EXPECT_EQ(FrontEnd2_GameType, c.key == plat::KEY_Return ? GAME_TRICK : GAME_PRACTICE);
        // As above, the key is let go so that the first round's Return cannot reach the second
        // round.
        for (int i = 0; i < 3; i++) {
            FrontLoop_Tick();
            Pad_Update();
            showFrame();
        }
    }
}

} // namespace
