// The player screen elements: the money counter's count and its texts, the
// medal panel's amounts and medal icons (with a golden frame), the button
// prompt's layout and checks, and the sliding text's two speeds.
#include "game/player_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/player.h"
#include "render/font.h"
#include "render/image.h"
#include "support/fntfile.h"
#include "support/logfile.h"
#include "support/medalfiles.h"
#include "support/panelfiles.h"
#include "support/pngdump.h"
#include "support/twod_env.h"

namespace {

// Fixture with one registered font and the medal panel's picture files in the test's data folder.
// The font is unloaded before the base class tears down.
class PlayerUi : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        FontManager::Init();
        const fixture::Bytes b = fixture::Fnt(fixture::SimpleFont(49, 8, 6, std::vector<int>(49, 8)));
        font = FontManager::AddFont(b.data(), b.size(), "ui.fnt");
        // Without a drop shadow a visible character adds one overlay entry, which the count in the
        // fixed-width drawing test relies on.
        font->mDropShadow = 0;
        fixture::WriteMedalPanelFiles(dir_.path() / "data");
    }
    void TearDown() override
    {
        FontManager::UnloadFont("ui.fnt");
        TwoDTest::TearDown();
    }
    static std::string text(const MoneyElement& m) { return m.mpText->mpText; }
    // The career record of the first player's skater and custom slot. It returns a reference, so a
    // test's writes reach the record that a panel reads.
    static SCharacterProgress& progress()
    {
        return *Career_GetProgress(Get_Selected_Skater(-1), Player_GetCustomSlot(-1));
    }

    Font* font = nullptr;
};

TEST_F(PlayerUi, TheMoneyCounterHalvesTheDistanceEachFrame)
{
    auto* m = new MoneyElement(1000, font, 10, 20);
    EXPECT_EQ(text(*m), "$     0"); // whatever the amount, 0 before the first frame
    struct Case {
        int to;
        std::vector<int> shown;
    };
    // Each frame shows the midpoint of count and target, rounded down: 875 towards 1000 gives 937,
    // 125 towards 0 gives 62. Rising from 999 the midpoint would stay 999, so the last step is
    // forced to 1. The repeated final values check that the count then rests.
    const Case cases[] = {
        {1000, {500, 750, 875, 937, 968, 984, 992, 996, 998, 999, 1000, 1000}},
        {0, {500, 250, 125, 62, 31, 15, 7, 3, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        m->SetValue(c.to);
        for (int want : c.shown) {
            m->update();
            EXPECT_EQ(m->mShown, want);
            char expected[16];
            // The number is padded to six columns, so the text keeps its width while the count
            // grows.
            std::snprintf(expected, sizeof expected, "$%6d", want);
            EXPECT_EQ(text(*m), expected);
        }
    }
    delete m;
}

TEST_F(PlayerUi, TheMoneyCounterStopsAt999999AndShowsDashesBelowZero)
{
    auto* m = new MoneyElement(0, font, 0, 0);
    m->SetValue(5000000);
    EXPECT_EQ(m->mTarget, MoneyElement::kMaxShown);
    // Halving a distance of 999999 takes about 20 frames, so 40 are ample.
    for (int i = 0; i < 40; i++)
        m->update();
    EXPECT_EQ(m->mShown, 999999);
    EXPECT_EQ(text(*m), "$999999");
    m->SetValue(-1);
    m->update();
    // The dashes appear after the first update already, so they do not wait for the count to fall
    // from 999999 to -1.
    EXPECT_EQ(text(*m), "$   ---");
    for (int i = 0; i < 40; i++)
        m->update();
    EXPECT_EQ(m->mShown, -1);
    EXPECT_EQ(text(*m), "$   ---");
    delete m;
}

TEST_F(PlayerUi, TheMoneyCounterDrawsWithFixedWidthDigitsAndPutsTheFlagBack)
{
    // Both starting values are tried, since a draw that merely cleared or set the flag at its end
    // would pass with one of them.
    for (int before : {0, 1}) {
        SCOPED_TRACE(before);
        Db_FlipClear();
        font->mFixedPitch = before;
        auto* m = new MoneyElement(7, font, 0, 0);
        // One frame takes the count from 0 halfway to 7, rounded down to 3, hence the single digit
        // counted below.
        m->update();
        m->draw(0, 0);
        EXPECT_EQ(font->mFixedPitch, before);
        EXPECT_EQ(overlay().size(), 2u); // "$" and "3"; the spaces draw nothing
        delete m;
    }
    // The last pass leaves the flag at 1, so it is cleared on the shared font.
    font->mFixedPitch = 0;
}

TEST_F(PlayerUi, TheMedalPanelCountsToTheCurrentSkatersTotalAndCash)
{
    progress().CareerTotal = 4000;
    progress().Cash = 1500;
    auto* panel = new MedalPanel(font, 0, 0, -1, -1);
    // 4000 needs 12 halvings and 1500 needs 11, so both counters are at rest after 20 frames.
    for (int i = 0; i < 20; i++)
        panel->update();
    EXPECT_EQ(panel->mpTotal->mShown, 4000);
    EXPECT_EQ(panel->mpCash->mShown, 1500);
    // A purchase on the same screen: the counter moves at the next frame.
    progress().Cash = 1000;
    panel->update();
    // Halfway from 1500 to the new 1000: the panel reads the record again at each update instead
    // of keeping the amount from its construction.
    EXPECT_EQ(panel->mpCash->mShown, 1250);
    EXPECT_EQ(panel->mpTotal->mHomeX, 166);
    EXPECT_EQ(panel->mpCash->mHomeY, 26);
    delete panel;
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();
}

// The panel at home (100, 50): its window on the screen x 125 to 325 (white
// up to 225), y 100 to 180; the medal icon at design (158, 83): x 197 to 217
// (its left colour up to 207), y 166 to 198.
class MedalFrames : public PlayerUi {
protected:
    // Renders one frame for the pixel checks. It also updates the panel, so each call moves the
    // counters one step further.
    void draw(MedalPanel* panel)
    {
        Db_FlipClear();
        panel->update();
        panel->draw(0, 0);
        showFrame();
    }
    // A picture's 0xRRGGBB as the screen shows it: five bits a channel, green
    // widened to six.
    static uint16_t Rgb565(uint32_t rgb)
    {
        // Green is cut to five bits and its top bit is repeated below: 0x80 becomes 16, then 33,
        // so 0xFF8000 gives 0xFC20.
        const uint32_t g = rgb >> 11 & 0x1F;
        return uint16_t((rgb >> 19 & 0x1F) << 11 | (g << 1 | g >> 4) << 5 | (rgb >> 3 & 0x1F));
    }
};

TEST_F(MedalFrames, OneIconPerContestLevelTheBestMedalOnly)
{
    struct Case {
        const char* what;
        int goalBits;
        int icon; // -1 none
    };
    // Bits 5, 6 and 7 stand for gold, silver and bronze, and the lowest set one of them wins. The
    // other goal bits must not bring up an icon. The icon value also indexes the fixture's colour
    // table.
    const Case cases[] = {
        {"gold and bronze", 1 << 5 | 1 << 7, MedalPanel::kGold},
        {"silver", 1 << 6, MedalPanel::kSilver},
        {"silver and bronze", 1 << 6 | 1 << 7, MedalPanel::kSilver},
        {"bronze", 1 << 7, MedalPanel::kBronze},
        {"goals but no medal", 0x1F | 1 << 8, -1},
        {"nothing", 0, -1},
    };
    // One panel serves all cases, so its icon has to follow the goal bits from frame to frame.
    auto* panel = new MedalPanel(font, 100, 50, -1, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        progress().Goals[0] = int16_t(c.goalBits);
        draw(panel);
        const uint16_t window = 0xFFFF; // under the icon: the window's left half
        EXPECT_EQ(shown(200, 170), c.icon < 0 ? window : Rgb565(fixture::kMedalIconColours[c.icon][0]));
        EXPECT_EQ(shown(214, 170), c.icon < 0 ? window : Rgb565(fixture::kMedalIconColours[c.icon][1]));
        // Row 190 lies below the window, which ends at 180, so without an icon the screen is black
        // there.
        EXPECT_EQ(shown(200, 190), c.icon < 0 ? 0 : Rgb565(fixture::kMedalIconColours[c.icon][0]));
    }
    delete panel;
}

TEST_F(MedalFrames, GoldenFrameOfTheMedalPanel)
{
    progress().CareerTotal = 123456;
    progress().Cash = 7890;
    progress().Goals[0] = 1 << 5 | 1 << 7;
    auto* panel = new MedalPanel(font, 100, 50, 60, 50);
    // This panel starts at x 60, away from its home at 100. The 30 frames let it slide home and
    // let the total finish its 17 halvings.
    for (int i = 0; i < 30; i++)
        panel->update();
    draw(panel);
    // Writes the frame as a picture when the variable names a folder; the checks below run either
    // way.
    if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
        DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/medal_panel.png");
    struct Probe {
        int x, y;
        uint16_t colour;
    };
    const uint16_t blue = Rgb565(0x000080), yellow = Rgb565(0xFFFF00), orange = Rgb565(0xFF8000);
    // The window, white then blue, and around it; the gold icon only, below
    // the window; "$123456" and "$  7890" right of it.
    const Probe probes[] = {
        {130, 110, 0xFFFF}, {220, 110, 0xFFFF}, {240, 110, blue},   {320, 175, blue},   {122, 110, 0},
        {330, 110, 0},      {200, 98, 0},       {200, 190, yellow}, {214, 190, orange}, {220, 190, 0},
        {340, 134, 0xA514}, {340, 158, 0xA514}, {358, 158, 0},      {376, 158, 0xA514},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shown(p.x, p.y), p.colour) << p.x << "," << p.y;
    // The probes show which part went wrong, while the hash also covers pixels that no probe
    // reads. A failure prints the new hash in hex.
    EXPECT_EQ(frameHash(), 0xdab60ff5u) << std::hex << frameHash();
    delete panel;
}

TEST_F(PlayerUi, AMedalPanelReportsMissingPartsAndItsIconsGoWithIt)
{
    auto* panel = new MedalPanel(nullptr, 0, 0, -1, -1);
    EXPECT_NE(TestLog().find("No font"), std::string::npos);
    // The panel deletes its icons itself, so the pointer must be nulled after this delete or the
    // icon would be freed twice. The panel's destructor then reports the empty place.
    delete panel->mpMedals[1];
    panel->mpMedals[1] = nullptr;
    delete panel;
    EXPECT_NE(TestLog().find("No medal icon to delete"), std::string::npos);
}

TEST_F(PlayerUi, APromptPutsItsLabelRightOfThePictureAndDropsItIntoPlace)
{
    writeData("r7pressx.bmp", fixture::HalvesPicture(32, 16, 0xFF0000, 0x00FF00));
    auto* prompt = new PromptScreenElement("r7pressx.bmp", "GO", font, 10, 20, -1, -1);
    ASSERT_NE(prompt->mpLabel, nullptr);
    // Label positions are relative to the prompt, not the screen: 36 is the picture's width of 32
    // plus a gap of 4, without the prompt's own x of 10.
    EXPECT_EQ(prompt->mpLabel->mHomeX, 36);
    EXPECT_EQ(prompt->mpLabel->getX(), 36);
    EXPECT_EQ(prompt->mpLabel->mHomeY, 6);
    EXPECT_EQ(prompt->mpLabel->getY(), 0);
    const int label = prompt->mpLabel->width();
    EXPECT_GT(label, 0);
    EXPECT_EQ(prompt->width(), label + 36);
    std::vector<int> ys;
    for (int i = 0; i < 6; i++) {
        prompt->update();
        ys.push_back(prompt->mpLabel->getY());
    }
    // The label drops one pixel a frame from 0 to its home at 6, while its x stays put.
    EXPECT_EQ(ys, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(prompt->mpLabel->getX(), 36);
    // New text is measured again, so both the label's and the prompt's widths follow it.
    prompt->SetText("GOGO");
    EXPECT_EQ(prompt->mpLabel->width(), 2 * label);
    EXPECT_EQ(prompt->width(), 2 * label + 36);
    delete prompt;
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();
}

TEST_F(PlayerUi, APromptMissingAPartReportsTheFirstAndStaysEmpty)
{
    writeData("r7pressx.bmp", fixture::HalvesPicture(32, 16, 0xFF0000, 0x00FF00));
    struct Case {
        const char* bitmap;
        const char* text;
        bool font;
        const char* message;
    };
    // The order of checks is file name pointer, empty name, text pointer, empty text, font. The
    // first row lacks several parts and the third lacks text and font, yet a single message is
    // expected for each.
    const Case cases[] = {
        {nullptr, nullptr, false, "No filename pointer"},
        {"", "GO", true, "No filename"},
        {"r7pressx.bmp", nullptr, false, "No string pointer"},
        {"r7pressx.bmp", "", true, "No string"},
        {"r7pressx.bmp", "GO", false, "No font"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        StartTestLog();
        auto* prompt = new PromptScreenElement(c.bitmap, c.text, c.font ? font : nullptr, 0, 0, -1, -1);
        // The log is copied before width() is called, so the count of one ASSERT covers
        // construction alone.
        const std::string log = TestLog();
        EXPECT_EQ(Occurrences(log, "ASSERT"), 1) << log;
        EXPECT_NE(log.find(std::string("\t") + c.message + "\n"), std::string::npos) << log;
        EXPECT_EQ(prompt->mNumItems, 0);
        EXPECT_EQ(prompt->width(), 0);
        EXPECT_NE(TestLog().find("No sprite element"), std::string::npos);
        Db_FlipClear();
        // An empty prompt must survive both calls and add nothing to the overlay.
        prompt->update();
        prompt->draw(0, 0);
        EXPECT_TRUE(overlay().empty());
        delete prompt;
    }
}

TEST_F(PlayerUi, ASlidingTextClosesHalfOrAQuarterOfTheDistanceAFrame)
{
    struct Case {
        const char* what;
        bool fast;
        int from; // start minus home
        std::vector<int> moved;
    };
    // Steps round towards the smaller coordinate: with 25 left, a fast text moves 12 when its
    // coordinate rises but 13 when it falls, hence 87 against 88. A step that would round to 0
    // becomes 1, so the normal speed ends in single pixels.
    const Case cases[] = {
        {"fast from the left", true, -100, {50, 75, 87, 93, 96, 98, 99, 100}},
        {"fast from the right", true, 100, {50, 75, 88, 94, 97, 99, 100}},
        {"normal from the left", false, -100, {25, 43, 57, 67, 75, 81, 85, 88, 91, 93, 94, 95, 96, 97, 98, 99, 100}},
    };
    for (const Case& c : cases) {
        for (bool vertical : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (vertical ? " vertical" : ""));
            const int hx = 200, hy = 100;
            // The start differs from home on the tested axis alone; from -100 with home x 200
            // starts at 100.
            const int sx = vertical ? hx : hx + c.from;
            const int sy = vertical ? hy + c.from : hy;
            auto* t = new SlidingTextElement("HI", font, c.fast, hx, hy, sx, sy);
            // Two updates are used up by the delay, and the text must still be at its start after
            // them.
            t->mDelay = 2;
            t->update();
            t->update();
            EXPECT_EQ(vertical ? t->getY() : t->getX(), vertical ? sy : sx) << "the delay";
            std::vector<int> moved;
            // The cap of 30 ends the loop if the text never arrives; the longest list has 17
            // entries. Since the lists hold 100 once, mArrived must be set in the same update that
            // reaches home.
            while (!t->mArrived && moved.size() < 30) {
                t->update();
                moved.push_back(std::abs(vertical ? t->getY() - sy : t->getX() - sx));
            }
            EXPECT_EQ(moved, c.moved);
            delete t;
        }
    }
}

} // namespace
