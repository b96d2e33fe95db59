// The career select: its list, what each action does to the career and the
// screen's result, and a career loaded from the card, which closes the screen
// at once once the loaded block has passed the career checks.
#include "game/front/carsel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/pre.h"
#include "game/career.h"
#include "game/front/frontloop.h"
#include "game/front/mmu.h"
#include "pc/pad.h"
#include "support/bmpfile.h"
#include "support/fakecard.h"
#include "support/fntfile.h"
#include "support/front_env.h"
#include "support/prefile.h"

namespace {

using fixture::CardFileName;
using fixture::FakeCard;

// Adds up CareerTotal over the career skaters and passes over those without a progress record.
// After CareerSave has been zeroed the sum is 0, so a nonzero sum shows that something filled the
// records in.
int CareerTotals()
{
    int sum = 0;
    for (int i = 0; i < kCareerSkaters; i++)
        if (const SCharacterProgress* p = Career_GetSkaterProgress(i))
            sum += p->CareerTotal;
    return sum;
}

// Writes the fonts and pictures that the career select loads, and a small player.pre. The entry in
// that archive is 4096 bytes of filler, which is enough because the tests only ask whether the
// archive is loaded.
class CareerSelect : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        FontManager::Init();
        writeData("mainf.fnt", fixture::MenuFont());
        writeData("r7font2.fnt", fixture::MenuFont());
        writeData("r7tricks.fnt", fixture::MenuFont());
        writeData("r7bgd4.bmp", fixture::TwoColourPicture(64, 32, 0x202040, 0x202040));
        writeData("player.pre", fixture::PreArchive({{"face.bmp", std::string(4096, 'x')}}));
    }
    // One pass of the screen as its loop runs it, without the pads read.
    static int pass(CareerSelectScreen& s)
    {
        // The answer is taken before update() and draw() run, so whatever those two change can
        // show up only in the answer of the next pass.
        const int answer = s.HandleMenu();
        s.update();
        s.draw(0, 0);
        return answer;
    }
};

TEST_F(CareerSelect, ListsTheFiveActionsInOneScale)
{
    // This test builds the screen itself, so it loads the fonts by hand. The inner block makes
    // sure the screen is destroyed before they are unloaded.
    FontManager::LoadFont("mainf.fnt");
    FontManager::LoadFont("r7font2.fnt");
    {
        CareerSelectScreen screen;
        struct Item {
            std::string text;
            int id;
        };
        // The ids do not follow the rows: the top row has id 3 and the second row id 0. Code that
        // acts on a choice must therefore go by the id and not by the position.
        const std::vector<Item> expected = {
            {"continue career", 3}, {"new career", 0}, {"load career", 1}, {"save career", 2}, {"randomize career", 4},
        };
        // An ASSERT, because the loop below indexes the items by the expected count and must not
        // run past a shorter list.
        ASSERT_EQ(screen.menu->itemCount, int(expected.size()));
        for (size_t i = 0; i < expected.size(); i++) {
            auto* item = static_cast<TextMenuItem*>(screen.menu->items[i]);
            EXPECT_EQ(item->text, expected[i].text);
            EXPECT_EQ(item->id, expected[i].id);
            EXPECT_TRUE(item->selectable);
        }
        EXPECT_EQ(screen.menu->getHighlighted(), CAREERSEL_CONTINUE);
        // The highlight shows only in the colour.
        EXPECT_EQ(screen.properties->highlightedScale, 3072);
        EXPECT_EQ(screen.properties->normalScale, 3072);
        EXPECT_EQ(screen.properties->font.mScale, 3072);
        EXPECT_EQ(screen.cardMode, CareerSelectScreen::kCardNone);
    }
    FontManager::UnloadFont("mainf.fnt");
    FontManager::UnloadFont("r7font2.fnt");
}

TEST_F(CareerSelect, EachActionSetsTheCareerAndTheResult)
{
    struct Case {
        const char* name;
        std::vector<plat::Key> keys; // tapped four frames apart
        int result;
        std::vector<int> sounds;
        bool preloaded; // the skater select's archive
        bool newCareer; // the block started afresh
        bool randomized;
    };
    const plat::Key down = plat::KEY_Down, cross = plat::KEY_Return, back = plat::KEY_V;
    // In the sound lists 144 goes with each step down, 145 with accepting and 147 with backing
    // out. Randomize is four steps below continue, hence its four 144s.
    const std::vector<Case> cases = {
        {"continue", {cross}, 0, {145}, true, false, false},
        {"new career", {down, cross}, 0, {144, 145}, true, true, false},
        {"back", {back}, -1, {147}, false, false, false},
        // Randomizing keeps the screen open: only the back out ends it.
        {"randomize", {down, down, down, down, cross, back}, -1, {144, 144, 144, 144, 145, 147}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sounds_.played.clear();
        // A fresh archive manager for each case, as player.pre loaded by one case would otherwise
        // still count as loaded in the next.
        PRE_DeleteManager();
        PRE_CreateManager();
        // Zeroed so that both Magic and the career totals start at 0. A new career then shows in
        // Magic, and randomizing shows in the totals while Magic stays 0.
        CareerSave = {};
        // The taps fall on frames 3, 7, 11 and so on; the six keys of the randomize case end on
        // frame 23.
        for (size_t i = 0; i < c.keys.size(); i++)
            keys_.tap(3 + 4 * uint32_t(i), c.keys[i]);
        // Starts at 99, which no case expects, so a result that was never written fails the test.
        // The cast back to int below turns the unsigned value into the -1 of backing out.
        unsigned out = 99;
        CareerSelect_DoCareerSelect(nullptr, &out);
        EXPECT_EQ(int(out), c.result);
        EXPECT_EQ(soundIds(), c.sounds);
        EXPECT_EQ(gPREManager->IsLoaded("player.pre"), c.preloaded);
        EXPECT_EQ(CareerSave.Magic, c.newCareer ? kCareerMagic : 0);
        EXPECT_EQ(CareerTotals() != 0, c.randomized);
        for (int i = 0; i < 3; i++) {
            FrontLoop_Tick();
            Pad_Update();
            showFrame();
        }
    }
}

TEST_F(CareerSelect, ACareerFromTheCardClosesTheScreenAtOnceOnceItPassesTheChecks)
{
    struct Case {
        const char* name;
        bool usable; // the block passes the career checks
    };
    for (const Case c : {Case{"usable", true}, Case{"bad magic", false}}) {
        SCOPED_TRACE(c.name);
        FontManager::LoadFont("mainf.fnt");
        FontManager::LoadFont("r7font2.fnt");
        PRE_DeleteManager();
        PRE_CreateManager();
        // Magic and ChosenSkater[0] start at 0, so the failing case can tell that nothing of the
        // refused block was copied in.
        CareerSave = {};
        // Declared outside the inner block so that the card outlives the screen that reads from
        // it.
        FakeCard card;
        std::vector<uint8_t> block = fixture::CardCareerBlock();
        // One flipped bit in the first byte is enough for the career checks to refuse the block;
        // the rest stays as in the usable case.
        if (!c.usable)
            block[0] ^= 1;
        card.addFile(CardFileName('G', "AA"), 1, "CAREER", "MINE", block);
        {
            CareerSelectScreen screen;
            screen.menu->setHighlighted(CAREERSEL_LOAD);
            // The press is put straight into the pad, since pass() does not read the pads.
            Pad[0].Cross.Triggered = 1;
            ASSERT_EQ(pass(screen), 0);
            ASSERT_EQ(screen.cardMode, CareerSelectScreen::kCardLoading);
            ASSERT_NE(MMU_CurrentScreen(), nullptr);
            // Waits for the scan of the card to finish. The limit of ten passes keeps a scan that
            // never ends from hanging the test, and the assertion after the loop then reports it.
            for (int i = 0; i < 10 && MMU_CurrentScreen()->scanning == 1; i++)
                ASSERT_EQ(pass(screen), 0);
            ASSERT_EQ(MMU_CurrentScreen()->displayState, 0);
            // Cross on the first file loads it.
            Pad[0].Cross.Triggered = 1;
            int answer = 0;
            // Stops at the first nonzero answer. The refused block never gives one, so that case
            // runs all eight passes, which leaves time for the failure to be shown.
            for (int i = 0; i < 8 && answer == 0; i++)
                answer = pass(screen);
            if (c.usable) {
                EXPECT_EQ(answer, 1);
                EXPECT_EQ(MMU_CurrentScreen(), nullptr);
                EXPECT_EQ(screen.cardMode, CareerSelectScreen::kCardNone);
                EXPECT_TRUE(screen.loadedFromCard);
                EXPECT_EQ(CareerSave.Magic, kCareerMagic);
                // The 3 comes from the block on the card, so it shows that the loaded data reached
                // CareerSave and not just its magic.
                EXPECT_EQ(CareerSave.ChosenSkater[0], 3);
                // No preload: the screen closes in the same pass.
                screen.InitEndProcess(answer);
                EXPECT_EQ(screen.EndProcess(), 1);
                EXPECT_FALSE(gPREManager->IsLoaded("player.pre"));
                EXPECT_EQ(screen.preloader.loading, 0);
            } else {
                // The card screen shows the failure and the career stays.
                EXPECT_EQ(answer, 0);
                ASSERT_NE(MMU_CurrentScreen(), nullptr);
                EXPECT_EQ(std::string(MMU_CurrentScreen()->banner->mpText), "Loading failed");
                EXPECT_EQ(CareerSave.Magic, 0);
                EXPECT_EQ(CareerSave.ChosenSkater[0], 0);
                EXPECT_FALSE(screen.loadedFromCard);
                // With no ending begun, EndProcess() answers 0 and the screen stays open.
                EXPECT_EQ(screen.EndProcess(), 0);
            }
        }
        // A card screen left open goes with the career select.
        EXPECT_EQ(MMU_CurrentScreen(), nullptr);
        FontManager::UnloadFont("mainf.fnt");
        FontManager::UnloadFont("r7font2.fnt");
    }
}

TEST_F(CareerSelect, BackingOutOfTheCardScreensReturnsToTheList)
{
    FontManager::LoadFont("mainf.fnt");
    FontManager::LoadFont("r7font2.fnt");
    for (int id : {CAREERSEL_LOAD, CAREERSEL_SAVE}) {
        SCOPED_TRACE(id);
        FakeCard card;
        CareerSelectScreen screen;
        screen.menu->setHighlighted(id);
        Pad[0].Cross.Triggered = 1;
        ASSERT_EQ(pass(screen), 0);
        // The card mode is 1 while loading and 2 while saving.
        EXPECT_EQ(screen.cardMode, id == CAREERSEL_LOAD ? 1 : 2);
        for (int i = 0; i < 10 && MMU_CurrentScreen()->scanning == 1; i++)
            ASSERT_EQ(pass(screen), 0);
        Pad[0].Triangle.Triggered = 1;
        int answer = 0;
        // The answers are combined with |=, so a nonzero answer in any of the passes is still seen
        // after the loop.
        for (int i = 0; i < 4 && screen.cardMode != CareerSelectScreen::kCardNone; i++)
            answer |= pass(screen);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(screen.cardMode, CareerSelectScreen::kCardNone);
        EXPECT_EQ(MMU_CurrentScreen(), nullptr);
        EXPECT_FALSE(screen.loadedFromCard);
        // The press went to the card screen, not to the list.
        EXPECT_EQ(Pad[0].Triangle.Triggered, 0);
        // One more pass with no new press: had the triangle been left pending, the list would take
        // it as backing out.
        EXPECT_EQ(pass(screen), 0);
    }
    FontManager::UnloadFont("mainf.fnt");
    FontManager::UnloadFont("r7font2.fnt");
}

} // namespace
