// The skater editor: the personal page's values, the appearance page's sets
// and colours, the stats page's back-out, single-page mode, the name entry
// and what closing the editor leaves behind.
#include "game/custom/creedit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/pre.h"
#include "game/career.h"
#include "game/custom/createui.h"
#include "game/custom/customskater.h"
#include "game/front/frontend2.h"
#include "game/front/frontloop.h"
#include "game/front/menu.h"
#include "game/front/namecontrol.h"
#include "game/player.h"
#include "pc/pad.h"
#include "render/pal.h"
#include "support/bmpfile.h"
#include "support/createfiles.h"
#include "support/fntfile.h"
#include "support/front_env.h"
#include "support/logfile.h"
#include "support/pngdump.h"
#include "support/prefile.h"
#include "world/spool.h"

using namespace fixture;

namespace {

// Holds at most one editor at a time, together with the texture sets it works with, over a data
// folder written afresh for each test. Tests press buttons through Press, let background files
// arrive through Passes, and check the custom record, the skater on screen or the frame.
class SkaterEditorTest : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        StartTestLog();
        Spool_Init();
        WriteCreateData(dir_.path() / "data", TexturedCreateSkater(), TexturedCretex());
        WriteTexturedPictures(dir_.path() / "data");
        FontManager::Init();
        // Only the files are written here; Open loads the fonts, as the editor's entry would.
        for (const char* font : {"r7font1.fnt", "r7skata2.fnt", "r7font2.fnt", "r7menu1.fnt"})
            writeData(font, MenuFont());
        writeData("r7bgd4.bmp", TwoColourPicture(64, 32, 0x202040, 0x202040));
        Career_New();
        CustomSkater_SetDefaults();
        gCustomSkater.info[0].textureSetId[0] = 0; // the head with a cap
    }
    void TearDown() override
    {
        // The screen and the texture sets go before the spooler is cleared and the base class
        // takes its managers down. Tests that have already called Close get here with null
        // pointers, on which delete does nothing.
        Close();
        Spool_ClearAll();
        FrontManagersTest::TearDown();
    }
    // What the editor's entry does around the screen: its fonts and the
    // texture sets.
    SkaterEditorScreen& Open(int page, int single = 0)
    {
        for (const char* font : {"r7font1.fnt", "r7skata2.fnt", "r7font2.fnt", "r7menu1.fnt"})
            FontManager::LoadFont(font);
        // Open overwrites this pointer and screen_ without freeing them, so a test that opens a
        // second editor has to call Close in between.
        gCustomSkater.textureSets = new CreateTextureSetDatabase;
        screen_ = new SkaterEditorScreen(page, single);
        return *screen_;
    }
    void Close()
    {
        // Takes things down in the reverse order of Open, the screen before the texture sets, and
        // nulls both pointers so that a second call does nothing.
        delete screen_;
        screen_ = nullptr;
        delete gCustomSkater.textureSets;
        gCustomSkater.textureSets = nullptr;
    }
    static SCustomSkaterRecord* Record() { return Career_GetCustomRecord(0); }
    // One pass of the screen with a button of pad 1 pressed.
    static int Press(SkaterEditorScreen& s, SButton SControl::*button)
    {
        (Pad[0].*button).Triggered = 1;
        // Input comes first, and update() runs only while the answer is 0, meaning the editor
        // stays open. The pad is cleared afterwards so that the press does not count again in the
        // next pass.
        const int r = s.HandleInput();
        if (r == 0)
            s.update();
        Pad_ClearAll();
        return r;
    }
    // Runs the screen without input. Files requested in the background are taken in over such
    // passes, and the tests use 60 of them as ample time.
    static void Passes(SkaterEditorScreen& s, int n)
    {
        for (int i = 0; i < n; i++)
            s.update();
    }

    static void Dump(const std::string& name)
    {
        // Frames are written only when the variable names a folder; an ordinary run leaves no
        // pictures behind.
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/" + name + ".png");
    }

    // Owned by the fixture and freed in Close; the reference that Open returns is valid only until
    // then.
    SkaterEditorScreen* screen_ = nullptr;
};

TEST_F(SkaterEditorTest, TheThreePagesListTheirRowsInOrder)
{
    SkaterEditorScreen& s = Open(CREATE_EDITPERSONALINFO);
    // On the stats page the ids 0 to 9 are the stats themselves. The pages have 10, 12 and 11
    // rows, and one screen goes through all of them, so a row left over from the page before would
    // show up in the list.
    const std::vector<std::vector<int>> pages = {
        {kEditName, kEditHometown, kEditAge, kEditStyle, kEditBlankRow, kEditStance, kEditBlankRow, kEditWeight,
         kEditMusic, kEditContinue},
        {kEditSkin, kEditHead, kEditCapColour, kEditTorso, kEditLogo, kEditShirtColour, kEditSleeveColour, kEditLegs,
         kEditPantsColour, kEditShins, kEditShoes, kEditContinue},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, kEditContinue},
    };
    for (int page = 0; page < 3; page++) {
        s.SetPage(page);
        std::vector<int> ids;
        for (int i = 0; i < s.mItemCount; i++)
            ids.push_back(s.mpItems[i]->id);
        EXPECT_EQ(ids, pages[size_t(page)]) << page;
    }
    // Coming back to a page builds its rows again, so the unselectable ones must be marked once
    // more.
    s.SetPage(CREATE_EDITPERSONALINFO);
    EXPECT_FALSE(s.Item(kEditMusic)->selectable);
    EXPECT_FALSE(s.Item(kEditBlankRow)->selectable);
    EXPECT_EQ(s.mpTitle->mX, -256) << "the title slides in again";
}

TEST_F(SkaterEditorTest, WeightStepsByFiveBetween70And145AndShowsInPounds)
{
    struct Case {
        int from;
        SButton SControl::*button;
        int to;
    };
    // The first two cases stand at the limits, where a step of five is refused instead of wrapping
    // as style and stance do.
    const Case cases[] = {{145, &SControl::Right, 145},
                          {70, &SControl::Left, 70},
                          {100, &SControl::Right, 105},
                          {100, &SControl::Left, 95}};
    SkaterEditorScreen& s = Open(CREATE_EDITPERSONALINFO);
    s.mpMenu->setHighlighted(kEditWeight);
    for (const Case& c : cases) {
        Record()->Weight = uint8_t(c.from);
        Press(s, c.button);
        EXPECT_EQ(Record()->Weight, c.to) << c.from;
    }
    // The expected pounds grow with the square of the weight: 180 at 100, and 180 * 1.45 * 1.45 =
    // 378.45 at 145, shown as 378. At 70 it is 88.2, shown as 88.
    EXPECT_EQ(SkaterEditor_Pounds(100), 180);
    EXPECT_EQ(SkaterEditor_Pounds(145), 378);
    EXPECT_EQ(SkaterEditor_Pounds(70), 88);
}

TEST_F(SkaterEditorTest, StyleAndStanceWrapMusicNamesItsGenre)
{
    struct Case {
        int id;
        int from;
        SButton SControl::*button;
        int to;
    };
    // Style has the three values 0 to 2 and stance the two values 0 and 1, so a step past either
    // end comes out at the other.
    const Case cases[] = {{kEditStyle, 2, &SControl::Right, 0},
                          {kEditStyle, 0, &SControl::Left, 2},
                          {kEditStyle, 1, &SControl::Right, 2},
                          {kEditStance, 1, &SControl::Right, 0},
                          {kEditStance, 0, &SControl::Left, 1}};
    SkaterEditorScreen& s = Open(CREATE_EDITPERSONALINFO);
    for (const Case& c : cases) {
        s.mpMenu->setHighlighted(c.id);
        // Refers to the field that the highlighted row edits, so the same lines can set the start
        // value and read the result for both rows.
        int8_t& field = c.id == kEditStyle ? Record()->Style : Record()->Stance;
        field = int8_t(c.from);
        Press(s, c.button);
        EXPECT_EQ(field, c.to) << c.id << " from " << c.from;
        EXPECT_EQ(s.mpMenu->getHighlighted(), c.id) << "left and right are the row's, not the menu's";
    }
    // The labels do not run out with the genres: 3 and 4 both read "Top 40".
    const std::vector<std::string> labels = {"Punk", "Rap", "Pop", "Top 40", "Top 40"};
    for (int music = 0; music < 5; music++)
        EXPECT_EQ(SkaterEditor_MusicLabel(music), labels[size_t(music)]);
}

TEST_F(SkaterEditorTest, TheRecordsAgeFollowsTheNumberItemAtOnce)
{
    SkaterEditorScreen& s = Open(CREATE_EDITPERSONALINFO);
    s.mpMenu->setHighlighted(kEditAge);
    const int age = Record()->Age;
    Press(s, &SControl::Right);
    EXPECT_EQ(Record()->Age, age + 1);
    // The first press undoes the step to the right and the second goes one below the starting age,
    // so both directions are seen in the record.
    Press(s, &SControl::Left);
    Press(s, &SControl::Left);
    EXPECT_EQ(Record()->Age, age - 1);
}

TEST_F(SkaterEditorTest, TheNameIsTypedOnTheNameEntryOfFifteenCharacters)
{
    struct Case {
        int id;
        const char* title;
    };
    for (const Case& c : {Case{kEditName, "Enter your name:"}, Case{kEditHometown, "Enter your hometown:"}}) {
        SkaterEditorScreen& s = Open(CREATE_EDITPERSONALINFO);
        s.mpMenu->setHighlighted(c.id);
        // Cross on these rows opens the name entry and answers 0, where on "continue" it would
        // move on.
        EXPECT_EQ(Press(s, &SControl::Cross), 0);
        ASSERT_NE(s.mpNameEntry, nullptr);
        // The limit of 16 counts the terminating zero, which leaves fifteen characters to type.
        EXPECT_EQ(s.mpNameEntry->limit, 16);
        EXPECT_STREQ(s.mpNameEntry->title, c.title);
        // Triangle belongs to the entry while it is open: the editor stays.
        s.mpNameEntry->setName("TONY");
        // Cross on the end cell accepts the text: the entry closes, and the name goes to the
        // record field of the row that opened it.
        s.mpNameEntry->grid->setHighlighted(kNameCellEnd);
        EXPECT_EQ(Press(s, &SControl::Cross), 0);
        EXPECT_EQ(s.mpNameEntry, nullptr);
        if (c.id == kEditName) {
            EXPECT_STREQ(Record()->Name, "TONY");
            EXPECT_STREQ(s.mpName->mpText, "TONY");
        } else {
            EXPECT_STREQ(Record()->Hometown, "TONY");
        }
        Close();
    }
}

TEST_F(SkaterEditorTest, TriangleInTheNameEntryClosesItUnchangedAndKeepsTheEditor)
{
    SkaterEditorScreen& s = Open(CREATE_EDITPERSONALINFO);
    // Copied into a string, because a pointer into the record would change along with it and the
    // comparison below would prove nothing.
    const std::string name = Record()->Name;
    s.mpMenu->setHighlighted(kEditName);
    Press(s, &SControl::Cross);
    ASSERT_NE(s.mpNameEntry, nullptr);
    // Changes the text in the entry alone; the record would get it only on accepting.
    s.mpNameEntry->setName("NOBODY");
    EXPECT_EQ(Press(s, &SControl::Triangle), 0);
    EXPECT_EQ(s.mpNameEntry, nullptr);
    EXPECT_EQ(Record()->Name, name);
    EXPECT_EQ(Press(s, &SControl::Triangle), 2) << "now it backs out of the editor";
}

TEST_F(SkaterEditorTest, ChangingTheLegsAppliesTheShoesAgain)
{
    SkaterEditorScreen& s = Open(CREATE_EDITAPPEARANCE);
    // The skater's own files have to arrive first, otherwise the names and flags noted below would
    // not be those of the dressed skater.
    Passes(s, 60);
    const int longPants = s.mpSkater->longPants;
    const std::string shoes = s.mpSkater->textureName[8];
    s.mpMenu->setHighlighted(kEditLegs);
    Press(s, &SControl::Right);
    Passes(s, 60);
    EXPECT_NE(s.mpSkater->longPants, longPants);
    EXPECT_NE(std::string(s.mpSkater->textureName[8]), shoes) << "the shoes' file follows the legs";
}

TEST_F(SkaterEditorTest, AColourChangeIsOnTheSkaterAtOnceATextureOnceItsFileArrived)
{
    SkaterEditorScreen& s = Open(CREATE_EDITAPPEARANCE);
    Passes(s, 60);
    ASSERT_NE(s.mpSkater->palette[6], nullptr);
    // Reads the whole palette of 256 entries but compares only the first 16.
    const auto colours = [&s] {
        std::vector<uint16_t> c(256);
        Pal_CopyToMemory(s.mpSkater->palette[6], c.data());
        c.resize(16);
        return c;
    };
    const std::vector<uint16_t> red = colours();
    s.mpMenu->setHighlighted(kEditPantsColour);
    // Steps from entry 0 to entry 1. Press runs a single update, so whatever has changed by the
    // next checks was done without waiting for a file.
    Press(s, &SControl::Right);
    EXPECT_EQ(s.ColourItem(kEditPantsColour)->GetIndex(), 1);
    // Entry 1 is white (0, 0, 255), within the recolouring's bounds.
    EXPECT_EQ(s.mpSkater->colour[6].saturation, 16);
    // White's saturation of 0 has been raised to 16 and its value of 255 lowered to 172, the
    // bounds meant above.
    EXPECT_EQ(s.mpSkater->colour[6].value, 172);
    EXPECT_NE(colours(), red) << "the pants' palette is recoloured in the same pass";
    // The shirt's entry carries over to the sleeve.
    s.mpMenu->setHighlighted(kEditShirtColour);
    // Left from entry 0 wraps to the last colour. The sleeve row was never touched, yet it has to
    // show the same index.
    Press(s, &SControl::Left);
    EXPECT_EQ(s.ColourItem(kEditShirtColour)->GetIndex(), kEditorColours - 1);
    EXPECT_EQ(s.ColourItem(kEditSleeveColour)->GetIndex(), kEditorColours - 1);
    // The torso family's other member: its shirt arrives in the background.
    s.mpMenu->setHighlighted(kEditLogo);
    ASSERT_TRUE(s.Item(kEditLogo)->selectable);
    // A copy, since the skater's own name buffer is rewritten when the new texture is taken in.
    const std::string before = s.mpSkater->textureName[2];
    Press(s, &SControl::Right);
    EXPECT_EQ(std::string(s.mpSkater->textureName[2]), before) << "not arrived yet";
    Passes(s, 60);
    EXPECT_NE(std::string(s.mpSkater->textureName[2]), before);
}

// The appearance page in whole passes: the pants turned white in the pass of
// the press, the other shirt shown only once its file has come in.
// The frames were looked at (CORVEL_FRAME_DUMP) before the hashes were fixed.
TEST_F(SkaterEditorTest, GoldenFramesOfTheAppearancePageFollowColourAndTextureChanges)
{
    writeData("r7crskw1.bmp", TwoColourPicture(96, 16, 0xC08020, 0xC08020));
    writeData("r7arrow6.bmp", TwoColourPicture(4, 8, 0xFFFFFF, 0xFFFFFF));
    writeData("r7arrow7.bmp", TwoColourPicture(4, 8, 0xFFFFFF, 0xFFFFFF));
    // The torso family's second shirt in red, so its arrival shows.
    BmpLayout redShirt;
    redShirt.width = redShirt.height = 4;
    redShirt.bitsPerPixel = 8;
    // Every palette entry is the same red, so the shirt comes out red whatever index its pixels
    // use.
    redShirt.palette.assign(256, 0xF80000);
    redShirt.pixels.assign(16, 1);
    writeData("skatedit/shirtbb0.bmp", Bmp(redShirt));
    SkaterEditorScreen& s = Open(CREATE_EDITAPPEARANCE);
    // Unlike Press, this goes through the whole front-end pass, from the tick to the end of the
    // frame, and draws, because the hashes and pixels are taken from the finished picture.
    const auto pass = [&s](SButton SControl::*button) {
        FrontLoop_Tick();
        FrontLoop_StartPass();
        if (button != nullptr)
            (Pad[0].*button).Triggered = 1;
        EXPECT_EQ(s.HandleInput(), 0);
        s.update();
        s.draw(0, 0);
        FrontLoop_EndPass();
    };
    s.mpMenu->setHighlighted(kEditPantsColour);
    for (int i = 0; i < 60; i++)
        pass(nullptr);
    Dump("skatereditor_appearance");
    // Noted before the press, so the next comparison shows that one pass is enough to change the
    // picture.
    const uint32_t dressed = frameHash();
    pass(&SControl::Right);
    Dump("skatereditor_white_pants");
    EXPECT_NE(frameHash(), dressed);
    EXPECT_EQ(frameHash(), 0x17005db1u) << std::hex << frameHash();
    // The pixels have 16 bits with red in the top five and green in the middle six, so red goes up
    // to 31 and green up to 63. The wide bounds leave room for shading.
    const auto red = [](uint16_t p) { return (p >> 11) > 8 && ((p >> 5) & 63) < 8; };
    const auto green = [](uint16_t p) { return (p >> 11) < 4 && ((p >> 5) & 63) > 30; };
    // The pants (thighs) turned from their blue towards white.
    EXPECT_GT((shown(482, 255) >> 11), 8) << std::hex << shown(482, 255);
    // The logo row steps the torso to its family's other member; the chest
    // is watched from the whole-body view of "continue".
    s.mpMenu->setHighlighted(kEditContinue);
    pass(nullptr);
    Dump("skatereditor_green_shirt");
    EXPECT_TRUE(green(shown(480, 288))) << std::hex << shown(480, 288);
    s.mpMenu->setHighlighted(kEditLogo);
    // Requests the other shirt. Only one more pass follows before the check, so the chest must
    // still be green then; the 60 passes after that bring the file in.
    pass(&SControl::Right);
    s.mpMenu->setHighlighted(kEditContinue);
    pass(nullptr);
    Dump("skatereditor_shirt_pending");
    EXPECT_TRUE(green(shown(480, 288))) << "the red shirt's file has not come in yet";
    for (int i = 0; i < 60; i++)
        pass(nullptr);
    Dump("skatereditor_shirt_arrived");
    EXPECT_TRUE(red(shown(480, 288))) << std::hex << shown(480, 288);
    EXPECT_EQ(frameHash(), 0x418b67feu) << std::hex << frameHash();
}

TEST_F(SkaterEditorTest, BackingOutOfTheStatsPageWithBoughtPointsRestoresStatsAndCash)
{
    PlayerSkater[0] = kCustomSkaterId;
    // Looks up the record through PlayerSkater[0], so the custom skater has to be chosen first.
    SCharacterProgress* progress = StatsPanel_Progress();
    ASSERT_NE(progress, nullptr);
    progress->Cash = 5000;
    int8_t stats[10];
    std::memcpy(stats, progress->Stats, sizeof stats);
    SkaterEditorScreen& s = Open(CREATE_EDITSTATS);
    Press(s, &SControl::Right);
    Press(s, &SControl::Right);
    // Makes sure that the two presses really bought something; without this the comparisons at the
    // end would hold even if nothing were restored.
    ASSERT_LT(progress->Cash, 5000);
    // Triangle answers 0 because it only goes back a page, and the purchases are undone on the
    // way.
    EXPECT_EQ(Press(s, &SControl::Triangle), 0);
    EXPECT_EQ(s.mPage, CREATE_EDITAPPEARANCE);
    EXPECT_EQ(progress->Cash, 5000);
    EXPECT_EQ(std::memcmp(stats, progress->Stats, sizeof stats), 0);
}

TEST_F(SkaterEditorTest, PagesRunForwardsWithContinueAndSinglePageModeEndsAtTheFirst)
{
    struct Case {
        int page;
        int single;
        SButton SControl::*button;
        int answer;
        int pageAfter;
    };
    // An answer of 0 keeps the editor open, 1 accepts and 2 backs out. In single-page mode the
    // page still moves on or back as usual, but the same press also ends the editor, so the first
    // single case answers 1 with the appearance page already set.
    const Case cases[] = {
        {CREATE_EDITPERSONALINFO, 0, &SControl::Cross, 0, CREATE_EDITAPPEARANCE},
        {CREATE_EDITAPPEARANCE, 0, &SControl::Cross, 0, CREATE_EDITSTATS},
        {CREATE_EDITSTATS, 0, &SControl::Cross, 1, CREATE_EDITSTATS},
        {CREATE_EDITPERSONALINFO, 1, &SControl::Cross, 1, CREATE_EDITAPPEARANCE},
        {CREATE_EDITAPPEARANCE, 1, &SControl::Cross, 1, CREATE_EDITSTATS},
        {CREATE_EDITAPPEARANCE, 0, &SControl::Triangle, 0, CREATE_EDITPERSONALINFO},
        {CREATE_EDITAPPEARANCE, 1, &SControl::Triangle, 2, CREATE_EDITPERSONALINFO},
        {CREATE_EDITPERSONALINFO, 0, &SControl::Triangle, 2, CREATE_EDITPERSONALINFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + (c.single ? " single" : ""));
        // Set again for each case, as accepting the stats page clears it.
        Record()->NewSkater = 1;
        SkaterEditorScreen& s = Open(c.page, c.single);
        s.mpMenu->setHighlighted(kEditContinue);
        EXPECT_EQ(Press(s, c.button), c.answer);
        EXPECT_EQ(s.mPage, c.pageAfter);
        if (c.page == CREATE_EDITSTATS) {
            EXPECT_EQ(Record()->NewSkater, 0) << "accepting the stats ends the new skater";
        }
        Close();
    }
}

TEST_F(SkaterEditorTest, TheEntryRunsHeadlessFromTheArchiveAndLeavesTheCustomSkaterChosen)
{
    // The editor's data in its archive only; the pictures stay in the folder.
    std::vector<PreEntry> entries;
    // Each file is copied into the archive list and then removed from the folder, so the editor
    // can find it only in create.pre.
    for (const char* name : {"cretex.bin", "rq7def.psx", "rq7def.psh", "anims_fe.psx", "anims_fe.psh"}) {
        entries.push_back({name, dir_.read("data/" + std::string(name))});
        std::filesystem::remove(dir_.path() / "data" / name);
    }
    writeData("create.pre", PreArchive(entries));
    const CRETEX_ID head = gCustomSkater.info[0].textureSetId[0];
    // With a single page, accepting "continue" ends the editor at once instead of going on to the
    // stats.
    SkaterEditor_SinglePage = 1;
    // Skin one step on, then down to "continue" and accept.
    uint32_t frame = 3;
    // The keys are planned ahead by frame because the entry runs its own loop: Right at frame 3,
    // Down every fourth frame from 7 to 51, Return at 55.
    keys_.tap(frame, plat::KEY_Right);
    for (int i = 0; i < 12; i++)
        keys_.tap(frame += 4, plat::KEY_Down);
    keys_.tap(frame += 4, plat::KEY_Return);
    const unsigned page = CREATE_EDITAPPEARANCE;
    // Starts at a value other than the expected 0, so the entry must really have written its
    // result.
    unsigned result = 77;
    SkaterEditor_DoSkaterEditor(&page, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(PlayerSkater[0], kCustomSkaterId);
    EXPECT_NE(gCustomSkater.info[0].textureSetId[0], head) << "the new head is in slot 0";
    // The entry frees the texture sets and unloads its archive itself. The log check after this
    // shows that nothing asked for the sets once they were gone.
    EXPECT_EQ(gCustomSkater.textureSets, nullptr);
    EXPECT_FALSE(gPREManager->IsLoaded("create.pre"));
    EXPECT_EQ(TestLog().find("Texture set database does not exist"), std::string::npos);
}

// The shell's skater editor state edits the appearance alone: the first
// triangle backs out, and what was changed is kept all the same.
TEST_F(SkaterEditorTest, TheShellsEditorStateEditsTheAppearanceAlone)
{
    writeData("create.pre", PreArchive({{"cretex.bin", dir_.read("data/cretex.bin")}}));
    const CRETEX_ID head = gCustomSkater.info[0].textureSetId[0];
    // Right changes the skin at frame 3, and V is the triangle that backs out at frame 7. The head
    // must differ afterwards although the editor was not left by accepting.
    keys_.tap(3, plat::KEY_Right);
    keys_.tap(7, plat::KEY_V);
    EXPECT_EQ(FrontEnd2_RunScreen(FRONT_SKATEREDITOR), -1);
    EXPECT_EQ(SkaterEditor_SinglePage, 1);
    EXPECT_EQ(PlayerSkater[0], kCustomSkaterId);
    EXPECT_NE(gCustomSkater.info[0].textureSetId[0], head);
    // The two key presses leave exactly two sounds, in this order.
    EXPECT_EQ(soundIds(), (std::vector<int>{144, 147}));
}

TEST_F(SkaterEditorTest, TheTestModulesEntryLogsItsLine)
{
    reloc_mod module{};
    // The init call fills slot 0 of the module's function table; the entry itself is then called
    // directly, with null for both arguments, which it must accept.
    SkaterEditorTest_RelocatableModuleInit(&module);
    ASSERT_NE(module.userFunctions[0], nullptr);
    SkaterEditorTest_DoTest(nullptr, nullptr);
    EXPECT_NE(TestLog().find("Blimey!  Relocatable module actually worked!\n"), std::string::npos);
}

} // namespace
