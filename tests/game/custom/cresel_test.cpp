// The custom skater select: what each entry leaves in the custom records, the
// answer of the screen, and the card screen it opens for a load.
#include "game/custom/cresel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/custom/customskater.h"
#include "game/front/frontloop.h"
#include "game/front/menu.h"
#include "game/front/mmu.h"
#include "pc/pad.h"
#include "support/bmpfile.h"
#include "support/fakecard.h"
#include "support/fntfile.h"
#include "support/front_env.h"
#include "support/logfile.h"

namespace {

using fixture::CardEvent;
using fixture::CardFileName;
using fixture::FakeCard;

// Each test starts from a new career whose two custom records are then overwritten, so a record
// that an entry left alone can be told from one it filled. Press and Pass drive a screen the test
// made itself, while the test of SkaterSelect_Main plans key taps and lets that function run its
// own loop.
class CustomSelectTest : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        StartTestLog();
        FontManager::Init();
        for (const char* font : {"mainf.fnt", "r7font2.fnt", "r7tricks.fnt"})
            writeData(font, fixture::MenuFont());
        writeData("r7bgd4.bmp", fixture::TwoColourPicture(64, 32, 0x202040, 0x202040));
        Career_New();
        Scribble();
    }
    void TearDown() override
    {
        // A card screen still up at the end of a test is freed first, while the front end's
        // managers it was made with still exist.
        if (MMU_CurrentScreen() != nullptr)
            MMU_FreeIngameScreen(2);
        FrontManagersTest::TearDown();
    }
    // Both custom records set to values no default or random skater has.
    static void Scribble()
    {
        for (int slot = 0; slot < 2; slot++) {
            SCustomSkaterRecord* r = Career_GetCustomRecord(slot);
            std::strcpy(r->Name, "scribble");
            r->Age = 99;
            r->Weight = 3;
        }
    }
    // The raw bytes of slot 0 followed by those of slot 1, so one comparison covers all fields of
    // both records.
    static std::vector<uint8_t> Records()
    {
        std::vector<uint8_t> out;
        for (int slot = 0; slot < 2; slot++) {
            const auto* p = reinterpret_cast<const uint8_t*>(Career_GetCustomRecord(slot));
            out.insert(out.end(), p, p + sizeof(SCustomSkaterRecord));
        }
        return out;
    }
    // Loads the fonts the screen's entry would and makes the screen.
    struct Loaded {
        Loaded()
        {
            for (const char* font : {"mainf.fnt", "r7font2.fnt", "r7tricks.fnt"})
                FontManager::LoadFont(font);
        }
        // Declared ahead of the screen in each test, so it is destroyed after it and the fonts
        // outlast the menu that uses them.
        ~Loaded()
        {
            for (const char* font : {"mainf.fnt", "r7font2.fnt", "r7tricks.fnt"})
                FontManager::UnloadFont(font);
        }
    };
    // Sets just the Triggered edge of one button on pad 0 and runs a single HandleInput, without
    // update or draw. Clearing the pad afterwards keeps the press from counting again in the next
    // pass.
    static int Press(CustomSkaterSelectScreen& screen, SButton SControl::*button)
    {
        (Pad[0].*button).Triggered = 1;
        const int r = screen.HandleInput();
        Pad_ClearAll();
        return r;
    }
    static int Pass(CustomSkaterSelectScreen& screen)
    {
        const int r = screen.HandleInput();
        screen.update();
        screen.draw(0, 0);
        return r;
    }
};

TEST_F(CustomSelectTest, TheFourEntriesInOrder)
{
    Loaded fonts;
    CustomSkaterSelectScreen screen;
    const std::vector<std::string> labels = {"new skater", "edit current", "load skater", "random skater"};
    // Asserted because the loop below reads four entries of mpItems.
    ASSERT_EQ(screen.mpMenu->itemCount, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(screen.mpItems[i]->id, i);
        EXPECT_EQ(screen.mpItems[i]->text, labels[size_t(i)]);
    }
    EXPECT_EQ(screen.mMode, CustomSkaterSelectScreen::kMenuMode);
}

TEST_F(CustomSelectTest, EachEntryLeavesTheRecordsAsItSaysAndTheScreenAnswers)
{
    // The default bytes are taken once as the reference. Every case scribbles again before it
    // runs, so no case depends on the one before.
    CustomSkater_SetDefaults();
    const std::vector<uint8_t> defaults = Records();
    struct Case {
        const char* name;
        int downs;
        bool back;
        int result;
        const char* recordsAre; // "defaults", "kept", "random"
        // Sound ids in the order played: a 144 for each step down, then 145 for a choice or 147
        // for going back.
        std::vector<int> sounds;
    };
    // Entry 2, the load, is left out because it opens the card screen; the two tests after this
    // one cover it.
    const std::vector<Case> cases = {
        {"new skater", 0, false, 0, "defaults", {145}},
        {"edit current", 1, false, 0, "kept", {144, 145}},
        {"random skater", 3, false, 0, "random", {144, 144, 144, 145}},
        {"back", 0, true, -1, "kept", {147}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scribble();
        const std::vector<uint8_t> scribbled = Records();
        sounds_.played.clear();
        // Taps are planned by frame, four apart: the random skater gets Down at 3, 7 and 11 and
        // Return at 15.
        uint32_t frame = 3;
        for (int i = 0; i < c.downs; i++, frame += 4)
            keys_.tap(frame, plat::KEY_Down);
        keys_.tap(frame, c.back ? plat::KEY_V : plat::KEY_Return);
        EXPECT_EQ(SkaterSelect_Main(), c.result);
        const std::string what = c.recordsAre;
        if (what == "defaults")
            EXPECT_EQ(Records(), defaults) << "both records, not only the current one";
        else if (what == "kept")
            EXPECT_EQ(Records(), scribbled);
        else
            for (int slot = 0; slot < 2; slot++) {
                // Random content has no reference bytes, so three fields are held against limits
                // the scribble breaks: 99 is not below 56, and 3 is not 70 or more.
                const SCustomSkaterRecord* r = Career_GetCustomRecord(slot);
                EXPECT_NE(std::string(r->Name), "scribble") << slot;
                EXPECT_LT(r->Age, 56) << slot;
                EXPECT_GE(r->Weight, 70) << slot;
            }
        EXPECT_EQ(soundIds(), c.sounds);
        for (int i = 0; i < 3; i++) {
            FrontLoop_Tick();
            Pad_Update();
            showFrame();
        }
    }
}

TEST_F(CustomSelectTest, BackOnTheCardScreenReturnsToTheMenuWithNothingChanged)
{
    Loaded fonts;
    FakeCard card;
    CustomSkaterSelectScreen screen;
    // Entry 2 is "load skater"; the highlight is set directly instead of pressing Down twice.
    screen.mpMenu->setHighlighted(2);
    const std::vector<uint8_t> before = Records();
    EXPECT_EQ(Press(screen, &SControl::Cross), 0);
    ASSERT_EQ(screen.mMode, CustomSkaterSelectScreen::kLoadMode);
    ASSERT_NE(MMU_CurrentScreen(), nullptr);
    // The scan takes a number of passes. The limit of 10 keeps a scan that does not end from
    // hanging the test.
    for (int i = 0; i < 10 && MMU_CurrentScreen()->scanning == 1; i++)
        ASSERT_EQ(Pass(screen), 0);
    // Triangle belongs to the card screen: the select stays open.
    EXPECT_EQ(Press(screen, &SControl::Triangle), 0);
    EXPECT_EQ(screen.mMode, CustomSkaterSelectScreen::kMenuMode);
    EXPECT_EQ(MMU_CurrentScreen(), nullptr);
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(screen.mpMenu->getHighlighted(), 2) << "the menu as it was left";
    // The menu has its buttons back.
    EXPECT_EQ(Press(screen, &SControl::Triangle), 2);
}

TEST_F(CustomSelectTest, ACareerLoadedFromTheCardEndsTheScreenAtOnce)
{
    Loaded fonts;
    FakeCard card;
    card.event = CardEvent::New;
    // The career file is put on the card before the screen opens, so the scan finds it.
    card.addFile(CardFileName('G', "AA"), 1, "CAREER", "MINE", fixture::CardCareerBlock());
    CustomSkaterSelectScreen screen;
    screen.mpMenu->setHighlighted(2);
    EXPECT_EQ(Press(screen, &SControl::Cross), 0);
    for (int i = 0; i < 10 && MMU_CurrentScreen()->scanning == 1; i++)
        ASSERT_EQ(Pass(screen), 0);
    ASSERT_EQ(MMU_CurrentScreen()->displayState, 0);
    // The load may answer at the press or some passes later, so the first answer other than 0
    // within eight more passes is kept.
    int answer = Press(screen, &SControl::Cross);
    for (int i = 0; i < 8 && answer == 0; i++)
        answer = Pass(screen);
    EXPECT_EQ(answer, 1) << "1 ends the loop with 0";
    EXPECT_EQ(MMU_CurrentScreen(), nullptr);
    EXPECT_EQ(screen.mMode, CustomSkaterSelectScreen::kMenuMode);
    // The career block now holds the card's career, custom records included.
    EXPECT_NE(std::string(Career_GetCustomRecord(0)->Name), "scribble");
}

} // namespace
