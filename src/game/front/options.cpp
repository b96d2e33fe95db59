/*
 * Runs the options screen: three menus of its own (main, high scores, movies) and four sub-screens
 * made on demand for the sound levels, the gap checklist, the high scores and the cinematics.
 * Options_Main() loops over input(), update() and draw() until input() answers something other
 * than 0. The input methods only write requestedState; update() then makes it the current state,
 * clears the triggers and runs that state's menu or sub-screen. Sound levels are written to the
 * career settings and the save as they are set, the trick tips choice once the loop has ended.
 * Fonts have to be loaded before the screen is built and outlast it.
 */
#include "game/front/options.h"

#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "base/redbook.h"
#include "base/sfx.h"
#include "game/career.h"
#include "game/front/frontend2.h"
#include "game/front/frontloop.h"
#include "game/front/videowin.h"
#include "game/gamefmv.h"
#include "game/leveltable.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/pad.h"
#include "pc/pclibgpu.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/prim.h"
#include "world/spooler.h"

SOptionsState gOptions;
// Both names are references into gOptions, so a reset of that object clears the requests too.
bool& Options_ControlRequest = gOptions.Options_ControlRequest;
bool& Options_VideoRequest = gOptions.Options_VideoRequest;

namespace {

// The screen lies in the game heap and goes with it.
void ResetOptions() { gOptions = {}; }

constexpr const char* kMenuFont = "mainf.fnt";
constexpr const char* kPromptFont = "r7font2.fnt";
constexpr const char* kTricksFont = "r7tricks.fnt";
// These are positions in the kTips texts of the options screen, where 0 is the label in front of
// the value.
constexpr int kTipsOn = 1, kTipsOff = 2;
constexpr int kGapScoreX = 360;
constexpr int kAlignRight = 2; // a font's horizontal alignment

// A menu's frame: drawn, moved by the d-pad, updated.
void RunMenu(BasicMenu* menu)
{
    // Drawing comes before the input, so a move made in this pass is seen in the next.
    menu->draw();
    menu->input(Menu_GetPadDirection(0));
    menu->update();
}

// A sub-screen's way out: cross on "back" (id -1) answers 1 (with a second
// accept sound when asked), triangle 2.
int AcceptBackOrBackOut(BasicMenu* menu, bool secondSound)
{
    SControl& pad = Pad[0];
    if (FrontLoop_Take(pad.Cross)) {
        FrontLoop_Sound(kMenuSoundAccept);
        // Cross on another item has only its sound; triangle is still looked at afterwards.
        if (menu->getHighlighted() == -1) {
            if (secondSound)
                FrontLoop_Sound(kMenuSoundAccept);
            return 1;
        }
    }
    if (FrontLoop_Take(pad.Triangle)) {
        FrontLoop_Sound(kMenuSoundBack);
        return 2;
    }
    return 0;
}

// The menu look of the options screens: one font, all scales 3072 unless
// the normal one differs.
void SetLook(TextMenuProperties& p, const Font* font, int normalScale)
{
    // Without a font the properties keep the one they have, and only colour and scales are set.
    if (font != nullptr)
        p.font = *font;
    p.font.setRGB(128, 128, 128);
    p.font.mScale = 3072;
    // A smaller normal scale makes the highlighted line stand out by size: the gap checklist uses
    // 2048 against 3072 here.
    p.highlightedScale = 3072;
    p.normalScale = normalScale;
}

// Hands the item back so that it can be wrapped around a new item inside an array's initialiser.
MenuItem* Unselectable(MenuItem* item)
{
    item->selectable = false;
    return item;
}

// Stops at the first empty slot, so the items have to be packed from the front. Null when the id
// is not there.
MenuItem* FindItem(MenuItem* const* items, int id)
{
    for (int i = 0; i < kMenuSlots && items[i] != nullptr; i++)
        if (items[i]->id == id)
            return items[i];
    return nullptr;
}

// Left lowers the viewed level, else right raises it, within the career's
// levels.
void StepLevel(int& level)
{
    SControl& pad = Pad[0];
    if (FrontLoop_Take(pad.Left))
        level--;
    else if (FrontLoop_Take(pad.Right))
        level++;
    // The ends do not wrap: left at level 0 gives -1 and then 0 again. The limits apply without a
    // press too, so a starting level outside the career's range is brought inside on the viewer's
    // first draw.
    if (level < 0)
        level = 0;
    if (level > kCareerLevels - 1)
        level = kCareerLevels - 1;
}

// A level without an entry or a name gives an empty text, so callers can print the result
// unchecked.
const char* LevelName(int level)
{
    const SLevelInfo* info = Level_Info(level);
    return info != nullptr && info->Name != nullptr ? info->Name : "";
}

void PumpSpool()
{
    if (pSpoolManager != nullptr)
        pSpoolManager->Update();
}

void ResetSpool()
{
    if (pSpoolManager != nullptr)
        pSpoolManager->Reset();
}

// The level's preview window of a viewer, at (282, -7) without its frame; its
// pictures are queued on a fresh front-end spool.
VideoWindow* NewPreview(int level)
{
    // The order matters: reset the spool, let the window queue its pictures while it is built,
    // then start.
    ResetSpool();
    auto* preview = new VideoWindow(level, false, 282, -7, 282, -7);
    if (pSpoolManager != nullptr)
        pSpoolManager->Start();
    return preview;
}

// Deleting null does nothing, so a caller may pass an array's full size as long as unused slots
// are null. Cleared slots make a second call harmless.
void DeleteItems(MenuItem** items, int count)
{
    for (int i = 0; i < count; i++) {
        delete items[i];
        items[i] = nullptr;
    }
}

} // namespace
CORVEL_RESET("options", 629, ResetOptions)

// ---- the cinematics list ----------------------------------------------------------

CinematicsScreen::CinematicsScreen(Font* menuFont) : ScreenElementList(0, 0, 0, 0)
{
    SetLook(properties, menuFont, 3072);
    menu = new ScrollingMenu(0, 50, 512, SCREENHEIGHT - 100, 1, 3, 6, 1);
    // An entry without a file name ends the table early; one without a title is skipped. Ids
    // therefore number the listed items, not the table's rows: with titles in rows 0 and 2 only,
    // the ids are 0 and 1.
    for (int i = 0; i < kNumGameFMVs && GameFMVTable[i].FileName != nullptr; i++) {
        if (GameFMVTable[i].Title == nullptr)
            continue;
        // The limit covers the movies alone. "back" is added after them, so items needs one slot
        // more than kOptionsListMax.
        if (itemCount == kOptionsListMax) {
            ASSERT_HERE(false, "Too many movies");
            break;
        }
        items[itemCount] = new TextMenuItem(itemCount, GameFMVTable[i].Title, &properties);
        menu->addItem(items[itemCount]);
        itemCount++;
    }
    // Id -1 is what AcceptBackOrBackOut() looks for, and the movies' ids from 0 up cannot collide
    // with it.
    items[itemCount] = new TextMenuItem(-1, "back", &properties);
    menu->addItem(items[itemCount]);
    itemCount++;
    menu->arrange();
}

CinematicsScreen::~CinematicsScreen()
{
    DeleteItems(items, itemCount);
    delete menu;
}

void CinematicsScreen::update() { ScreenElementList::update(); }

void CinematicsScreen::draw(int x, int y)
{
    RunMenu(menu);
    ScreenElementList::draw(x, y);
}

// Choosing a movie plays nothing.
int CinematicsScreen::input() { return AcceptBackOrBackOut(menu, false); }

// ---- the sound levels ----------------------------------------------------------------

SoundLevelsScreen::SoundLevelsScreen(Font* menuFont) : ScreenElementList(0, 0, 0, 0)
{
    SetLook(properties, menuFont, 3072);
    menu = new ListMenu(0, 50, 512, SCREENHEIGHT - 50, 1, 1, 30);
    // Ids 0 and 1 are what update() tests to decide which level left and right change.
    items[0] = new TextMenuItem(0, "sound level", &properties);
    items[1] = new TextMenuItem(1, "music level", &properties);
    items[2] = new TextMenuItem(-1, "back", &properties);
    for (MenuItem* item : items)
        menu->addItem(item);
    menu->arrange();
    dots = new Sprite2(const_cast<char*>("r7dots.bmp"), 1, 64, 64);
    effectsBar = new LightBar(0, dots, 0, kSoundLevelMax);
    musicBar = new LightBar(1, dots, 0, kSoundLevelMax);
    effectsBar->setRange(0, gCareer.Settings.SfxLevel);
    musicBar->setRange(0, gCareer.Settings.MusicLevel);
    // The front-end music falls silent while the levels are set.
    FrontEnd2_MusicTarget = 0;
    // This zero is also what the destructor passes to FrontEnd2_StartMusic(), unless the volume
    // was changed meanwhile.
    FrontEnd2_MusicVolume = 0;
    if (FrontEnd2_MusicHandle != kNoMusic) {
        SFX_Stop(FrontEnd2_MusicHandle);
        // Forgetting the handle keeps a stopped sound from being stopped again.
        FrontEnd2_MusicHandle = kNoMusic;
    }
    Redbook_PlayRandom();
}

SoundLevelsScreen::~SoundLevelsScreen()
{
    // The bars were built with the dots sprite, so they go before it. The CD music is stopped
    // before the front-end music starts, and the two do not play over each other.
    delete effectsBar;
    delete musicBar;
    DeleteItems(items, 3);
    delete menu;
    delete dots;
    Redbook_Stop();
    // Back from silence: the shell's music step fades it in.
    FrontEnd2_StartMusic(FrontEnd2_MusicVolume);
}

int SoundLevelsScreen::input() { return AcceptBackOrBackOut(menu, true); }

void SoundLevelsScreen::update()
{
    const int highlighted = menu->getHighlighted();
    // The CD music plays only while its level is being set.
    Redbook_Pause(highlighted == 1 ? 0 : 1);
    // The work is done on copies, and both levels are written back below in every pass, changed or
    // not.
    int sfx = gCareer.Settings.SfxLevel;
    int music = gCareer.Settings.MusicLevel;
    if (highlighted == 0 || highlighted == 1) {
        // The reference selects the level the highlight is on, so stepping and limiting are
        // written once for both.
        int& level = highlighted == 0 ? sfx : music;
        SControl& pad = Pad[0];
        int step = 0;
        if (FrontLoop_Take(pad.Left))
            step = -1;
        else if (FrontLoop_Take(pad.Right))
            step = 1;
        level += step;
        // Each press on the effects row is heard, also at the ends of the range where the limits
        // undo the step. The music row has the CD music to judge by.
        if (step != 0 && highlighted == 0)
            FrontLoop_Sound(kMenuSoundAccept);
        if (level < 0)
            level = 0;
        if (level > kSoundLevelMax)
            level = kSoundLevelMax;
    }
    // The running settings and the save are set together, so they cannot disagree after this pass.
    CareerSave.SfxLevel = gCareer.Settings.SfxLevel = sfx;
    CareerSave.MusicLevel = gCareer.Settings.MusicLevel = music;
    effectsBar->setRange(0, sfx);
    musicBar->setRange(0, music);
    // Levels are small steps and the volumes their multiples; level 0 gives volume 0.
    SfxVolume = sfx * kSfxVolumePerLevel;
    MusicVolume = music * kMusicVolumePerLevel;
    Redbook_UpdateFade();
    Redbook_Update();
    ScreenElementList::update();
}

void SoundLevelsScreen::draw(int x, int y)
{
    // The highlight moves here, after this pass's update(), so the CD music is paused or resumed
    // one pass later.
    RunMenu(menu);
    effectsBar->draw(196, 98);
    musicBar->draw(196, 140);
    ScreenElementList::draw(x, y);
}

// ---- the gap checklist ----------------------------------------------------------------

GapChecklistScreen::GapChecklistScreen(Font* menuFont) : ScreenElementList(0, 0, 0, 0), selectedLevel(GLevel)
{
    SetLook(properties, menuFont, 2048);
    // The placeholder texts stand until buildList() puts in the level's name and the count.
    levelName = new SlidingTextElement("TEMP", menuFont, true, 149, 33, 149, 33);
    countLine = new SlidingTextElement("TEMP", menuFont, true, 149, 47, 149, 47);
    addItem(levelName);
    addItem(countLine);
    preview = NewPreview(selectedLevel);
    addItem(preview);
}

GapChecklistScreen::~GapChecklistScreen()
{
    // Only the list and its items are freed here; the two texts and the preview were handed to
    // addItem().
    freeList();
    ResetSpool();
}

// Leaves a count of 0 and a null list, so it can run before the first list exists and again in the
// destructor.
void GapChecklistScreen::freeList()
{
    for (int i = 0; i < itemCount; i++) {
        delete items[i];
        items[i] = nullptr;
    }
    itemCount = 0;
    delete list;
    list = nullptr;
}

void GapChecklistScreen::buildList()
{
    freeList();
    list = new ScrollingMenu(60, 50, 512, SCREENHEIGHT - 100, 0, 3, 6, 1);
    const int savedLevel = GLevel;
    // Career_IsGapInLevel() is given only the gap, so the viewed level is passed through GLevel.
    // It has to be put back after the loop, and a return added in between would leave the game on
    // the wrong level.
    GLevel = selectedLevel;
    ASSERT_HERE(!PlayingEditedPark, "Gap checklist does not work with create-a-park");
    int landed = 0;
    bool full = false;
    // The table ends at Id -1; a null table gives an empty list.
    for (const SGapInfo* gap = pGapTable; gap != nullptr && gap->Id != -1; gap++) {
        if (!Career_IsGapInLevel(gap))
            continue;
        if (itemCount == kOptionsListMax) {
            // The rest of the table is still walked, but the message comes once. Gaps beyond the
            // limit are neither listed nor counted.
            if (!full)
                ASSERT_HERE(false, "Too many gaps to display");
            full = true;
            continue;
        }
        // A gap that no skater has landed keeps "?" for both name and score.
        char name[kMenuTextBytes] = "?";
        char score[kMenuTextBytes] = "?";
        if (Career_AnySkaterHasGap(gap)) {
            // Names longer than a menu text are cut.
            std::snprintf(name, sizeof name, "%s", gap->Name != nullptr ? gap->Name : "");
            std::snprintf(score, sizeof score, "%d", int(gap->Score));
            landed++;
        }
        // All lines share id 0, as the list is only for reading and nothing asks which line is
        // highlighted.
        auto* item = new ColumnTextMenuItem(0, name, &properties, 2, nullptr, nullptr);
        item->setColumn(score, 1, kGapScoreX, &properties);
        items[itemCount++] = item;
        list->addItem(item);
    }
    GLevel = savedLevel;
    list->arrange();
    char text[48];
    std::snprintf(text, sizeof text, "%s", LevelName(selectedLevel));
    levelName->setString(text);
    // itemCount was set to 0 by freeList(), so it is the number of lines just made: 12 landed gaps
    // in a list of 30 read "12 of 30 gaps".
    std::snprintf(text, sizeof text, "%d of %d gaps", landed, itemCount);
    countLine->setString(text);
    preview->setLevel(selectedLevel);
    // Marks the list as current, so update() builds again only after the level has been stepped.
    shownLevel = selectedLevel;
}

void GapChecklistScreen::update()
{
    PumpSpool();
    if (selectedLevel != shownLevel)
        buildList();
    ScreenElementList::update();
}

void GapChecklistScreen::draw(int x, int y)
{
    // The step is taken while drawing, so the new level's list appears with the next update().
    StepLevel(selectedLevel);
    // No list exists until the first buildList().
    if (list != nullptr) {
        RunMenu(list);
    }
    DrawSync(0);
    ScreenElementList::draw(x, y);
}

// ---- the high-score viewer ------------------------------------------------------------

HighScoreScreen::HighScoreScreen(Font* menuFont) : ScreenElementList(0, 0, 0, 0), selectedLevel(GLevel)
{
    // Each column gets its own copy of the font, so the scores can be aligned differently without
    // touching the other two or the caller's font.
    for (Font* f : {&initialsFont, &nameFont, &scoreFont}) {
        if (menuFont != nullptr)
            *f = *menuFont;
        f->mScale = 3072;
    }
    // The scores end at their column's x, lined up by their last digit: begun
    // there, a score in a font of wide digits runs off the screen's right
    // edge, 64 units further.
    scoreFont.mHAlign = kAlignRight;
    for (int r = 0; r < kHighScoreRows; r++) {
        // Rows are 18 apart from y 76: row 2 lies at 112.
        const int y = 76 + 18 * r;
        initials[r] = new TextScreenElement("TEST INITIALS", &initialsFont, 128, y, 128, y);
        names[r] = new TextScreenElement("TEST NAME", &nameFont, 256, y, 256, y);
        scores[r] = new TextScreenElement("TEST SCORE", &scoreFont, 384, y, 384, y);
        addItem(initials[r]);
        addItem(names[r]);
        addItem(scores[r]);
    }
    levelName = new SlidingTextElement("TEMP", menuFont, true, 149, 38, 149, 38);
    addItem(levelName);
    addItem(new TextScreenElement("HIGH SCORES", menuFont, 149, 52, 149, 52));
    preview = NewPreview(selectedLevel);
    addItem(preview);
}

// The rows, titles and preview were handed to addItem(), which leaves only the spool to be reset.
HighScoreScreen::~HighScoreScreen() { ResetSpool(); }

void HighScoreScreen::update()
{
    PumpSpool();
    if (selectedLevel != shownLevel) {
        // Even rows slide in from the right, odd ones from the left.
        for (int r = 0; r < kHighScoreRows; r++) {
            const bool even = r % 2 == 0;
            const struct {
                TextScreenElement* line;
                int from;
                int to;
            } slides[3] = {{initials[r], even ? 544 : -288, 96},
                           {names[r], even ? 576 : -192, 192},
                           {scores[r], even ? 832 : -64, 448}};
            for (const auto& s : slides) {
                // mX moves the text to its start at once, and mHomeX is where it comes to rest:
                // row 0's score goes from 832 to 448, row 1's from -64 to 448.
                s.line->mX = s.from;
                s.line->mHomeX = s.to;
            }
        }
        char text[48];
        std::snprintf(text, sizeof text, "%s", LevelName(selectedLevel));
        levelName->setString(text);
        preview->setLevel(selectedLevel);
        shownLevel = selectedLevel;
    }
    // Straight from the table every frame: a change shows at once.
    const bool known = shownLevel >= 0 && shownLevel < kHighScoreTables;
    for (int r = 0; r < kHighScoreRows; r++) {
        char text[32] = {};
        // The level is limited by the number of career levels, the tables by their own count; this
        // test keeps the index below within the tables.
        if (known) {
            const SHighScore& e = CareerSave.HighScores[shownLevel][r];
            // The precision stops the read after three characters, so the stored initials need no
            // terminator.
            std::snprintf(text, sizeof text, "%.3s", e.Name);
            initials[r]->setString(text);
            const char* skater = Player_SkaterInfo(Career_HighScoreSkater(shownLevel, r)).DisplayName;
            const char* full = skater != nullptr ? skater : "";
            const char* blank = std::strchr(full, ' ');
            // Only the part before the first blank is shown: "First Last" gives "First". Without a
            // blank, up to 31 characters are taken, which is what text holds beside its
            // terminator.
            std::snprintf(text, sizeof text, "%.*s", int(blank != nullptr ? blank - full : 31), full);
            names[r]->setString(text);
            std::snprintf(text, sizeof text, "%d", int(e.Score));
            scores[r]->setString(text);
        }
    }
    ScreenElementList::update();
}

void HighScoreScreen::draw(int x, int y)
{
    StepLevel(selectedLevel);
    ScreenElementList::draw(x, y);
}

// ---- the options screen ---------------------------------------------------------------

OptionsScreen::OptionsScreen() : ScreenElementList(0, 0, 0, 0)
{
    if (char* image = FrontLoop_LoadPicture("r7bgd4.bmp"))
        background = new D3DSprite(image, false, false);
    // Told once as the screen opens; its drawing goes without.
    ASSERT_HERE(background != nullptr, "No background");
    // These copies are taken from fonts already loaded, which Options_Main() sees to before it
    // creates the screen.
    menuFont = FrontLoop_CopyOfLoadedFont(kMenuFont, 0, 0, 3072);
    promptFont = FrontLoop_CopyOfLoadedFont(kPromptFont, 0, 3, 4096);
    SetLook(properties, &menuFont, 3072);
    leftArrow = new Sprite2(const_cast<char*>("r7arrow2.bmp"), 1, 64, 64);
    rightArrow = new Sprite2(const_cast<char*>("r7arrow1.bmp"), 1, 64, 64);

    // Static, so the texts live on after the constructor for the item that was given them.
    static constexpr const char* kTips[3] = {"trick tips:", "on", "off"};
    TextMenuProperties* p = &properties;
    // The ids given here are what mainInput() switches on, so a new item needs a case there or it
    // ends in the assertion.
    MenuItem* const main[] = {new TextMenuItem(OPTION_VIDEOCONTROLS, "Video controls", p),
                              new TextMenuItem(OPTION_PLAYERCONTROLS, "Player controls", p),
                              new TextMenuItem(OPTION_SOUNDLEVELS, "sound levels", p),
                              new TextMenuItem(OPTION_MOVIES, "movies", p),
                              Unselectable(new TextMenuItem(OPTION_MEMORYCARD, "memory card", p)),
                              new TextMenuItem(OPTION_HIGHSCORES, "high scores", p),
                              new OptionMenuItem(OPTION_TRICKTIPS, p, kTips, 3, kTipsOn),
                              new TextMenuItem(OPTION_BACK, "back to main", p)};
    MenuItem* const movies[] = {new TextMenuItem(OPTION_CINEMATICS, "cinematics", p),
                                Unselectable(new TextMenuItem(OPTION_GAMECREDITS, "game credits", p)),
                                Unselectable(new TextMenuItem(OPTION_MUSICCREDITS, "music credits", p)),
                                new TextMenuItem(OPTION_PERSONMOVIE, "Ines Varga movie", p),
                                new TextMenuItem(OPTION_BACK, "back", p)};
    MenuItem* const highScores[] = {new TextMenuItem(OPTION_HIGHSCOREVIEW, "high scores", p),
                                    new TextMenuItem(OPTION_GAPCHECKLIST, "gap checklist", p),
                                    new TextMenuItem(OPTION_BACK, "back", p)};
    mainMenu = new ListMenu(0, 65, 512, 160, 1, 0, 3);
    moviesMenu = new ListMenu(0, 90, 512, 120, 1, 0, 3);
    highScoresMenu = new ListMenu(0, 100, 512, 120, 1, 0, 3);
    const struct {
        ListMenu* menu;
        MenuItem* const* from;
        int count;
        // The counts have to match the arrays above: 8, 5 and 3 items.
        MenuItem** to;
    } menus[3] = {{mainMenu, main, 8, mainItems},
                  {moviesMenu, movies, 5, movieItems},
                  {highScoresMenu, highScores, 3, highScoreItems}};
    for (const auto& m : menus) {
        for (int i = 0; i < m.count; i++) {
            // The pointer goes both to the menu and to the member array; the destructor deletes
            // the items through the array.
            m.to[i] = m.from[i];
            m.menu->addItem(m.from[i]);
        }
        m.menu->setArrows(leftArrow, rightArrow, 5);
        m.menu->arrange();
    }

    static constexpr struct {
        const char* bitmap;
        const char* text;
        int x;
    } kPrompts[3] = {{"r7prmpt5.bmp", "select", 122}, {"r7prmpt1.bmp", "accept", 217}, {"r7prmpt2.bmp", "back", 323}};
    for (const auto& pr : kPrompts)
        addItem(new PromptScreenElement(pr.bitmap, pr.text, &promptFont, pr.x, 220, pr.x, SCREENHEIGHT + 20));
}

OptionsScreen::~OptionsScreen()
{
    // Sub-screens go first, as they were built with a pointer to menuFont, a member of this
    // screen. If the sound levels are still open, deleting them also brings the front-end music
    // back.
    delete gapChecklist;
    delete highScores;
    delete cinematics;
    delete soundLevels;
    delete mainMenu;
    delete moviesMenu;
    delete highScoresMenu;
    for (MenuItem** items : {mainItems, movieItems, highScoreItems})
        DeleteItems(items, kMenuSlots);
    delete leftArrow;
    delete rightArrow;
    ASSERT_HERE(background != nullptr, "No background");
    delete background;
}

// Null for the states that show a sub-screen; update() runs a menu only in the three that have
// one.
ListMenu* OptionsScreen::stateMenu() const
{
    switch (state) {
    case OPTIONS_MAIN: return mainMenu;
    case OPTIONS_HIGHSCORES: return highScoresMenu;
    case OPTIONS_MOVIES: return moviesMenu;
    default: return nullptr;
    }
}

// Answers 0 to stay, 1 to leave by cross and 2 to leave by triangle. Nothing here touches state
// itself.
int OptionsScreen::mainInput()
{
    SControl& pad = Pad[0];
    // The press is looked at but not taken, so the menu can still act on it in update().
    if (pad.Up.Triggered || pad.Down.Triggered)
        FrontLoop_Sound(kMenuSoundMove);
    if (FrontLoop_Take(pad.Cross)) {
        FrontLoop_Sound(kMenuSoundAccept);
        switch (mainMenu->getHighlighted()) {
        // Three items answer 1; the request flags tell the video and control screens from a plain
        // return.
        case OPTION_VIDEOCONTROLS: Options_VideoRequest = true; return 1;
        case OPTION_PLAYERCONTROLS: Options_ControlRequest = true; return 1;
        case OPTION_BACK: return 1;
        case OPTION_SOUNDLEVELS:
            // One sound-levels screen at a time: a second would be lost.
            ASSERT_HERE(soundLevels == nullptr, "Possible memory leak");
            // Building the screen silences the front-end music straight away; its state takes over
            // in the update() of the same pass.
            if (soundLevels == nullptr)
                soundLevels = new SoundLevelsScreen(&menuFont);
            requestedState = OPTIONS_SOUNDLEVELS;
            break;
        case OPTION_MOVIES: requestedState = OPTIONS_MOVIES; break;
        case OPTION_MEMORYCARD:
        case OPTION_HIGHSCORES: requestedState = OPTIONS_HIGHSCORES; break;
        case 0:
        case 2:
        // Cross does nothing on the tips line; its value is read when the options close.
        case OPTION_TRICKTIPS: break;
        default: ASSERT_HERE(false, "Unrecognized menu option"); break;
        }
    }
    if (FrontLoop_Take(pad.Triangle)) {
        FrontLoop_Sound(kMenuSoundBack);
        return 2;
    }
    return 0;
}

// Answers 0 throughout, since leaving this menu leads back to the main one and does not end the
// options.
int OptionsScreen::highScoresInput()
{
    SControl& pad = Pad[0];
    if (pad.Up.Triggered || pad.Down.Triggered)
        FrontLoop_Sound(kMenuSoundMove);
    if (FrontLoop_Take(pad.Cross)) {
        FrontLoop_Sound(kMenuSoundAccept);
        switch (const int id = highScoresMenu->getHighlighted()) {
        case OPTION_HIGHSCOREVIEW:
            // An earlier viewer is freed before its pointer is overwritten; a new one starts at
            // the current GLevel.
            delete highScores;
            highScores = new HighScoreScreen(&menuFont);
            requestedState = OPTIONS_HIGHSCOREVIEW;
            break;
        case OPTION_GAPCHECKLIST:
            delete gapChecklist;
            gapChecklist = new GapChecklistScreen(&menuFont);
            requestedState = OPTIONS_GAPCHECKLIST;
            break;
        case OPTION_BACK: requestedState = OPTIONS_MAIN; break;
        default: ASSERT_HERE(false, "Unrecognized menu option %d", id); break;
        }
    }
    if (FrontLoop_Take(pad.Triangle)) {
        FrontLoop_Sound(kMenuSoundBack);
        requestedState = OPTIONS_MAIN;
    }
    return 0;
}

// Like the high-scores menu it never ends the options: "back" and triangle only request the main
// menu.
int OptionsScreen::moviesInput()
{
    SControl& pad = Pad[0];
    if (pad.Up.Triggered || pad.Down.Triggered)
        FrontLoop_Sound(kMenuSoundMove);
    if (FrontLoop_Take(pad.Cross)) {
        FrontLoop_Sound(kMenuSoundAccept);
        switch (moviesMenu->getHighlighted()) {
        case OPTION_CINEMATICS:
            delete cinematics;
            cinematics = new CinematicsScreen(&menuFont);
            requestedState = OPTIONS_CINEMATICS;
            break;
        case OPTION_GAMECREDITS:
        case OPTION_MUSICCREDITS:
        case OPTION_PERSONMOVIE: break;
        case OPTION_BACK: requestedState = OPTIONS_MAIN; break;
        default: ASSERT_HERE(false, "Unrecognized menu option"); break;
        }
    }
    if (FrontLoop_Take(pad.Triangle)) {
        FrontLoop_Sound(kMenuSoundBack);
        requestedState = OPTIONS_MAIN;
    }
    return 0;
}

// Serves both level viewers, and the state tells which one to free. Left and right are handled by
// the viewers in their own draw().
int OptionsScreen::viewerInput()
{
    if (!FrontLoop_Take(Pad[0].Triangle))
        return 0;
    FrontLoop_Sound(kMenuSoundBack);
    if (state == OPTIONS_GAPCHECKLIST) {
        ASSERT_HERE(gapChecklist != nullptr, "Nothing to delete");
        delete gapChecklist;
        gapChecklist = nullptr;
    } else {
        ASSERT_HERE(highScores != nullptr, "Nothing to delete");
        delete highScores;
        highScores = nullptr;
    }
    // The viewer is already gone, but update() switches the state before it looks for a
    // sub-screen, so the null pointer is not used in this pass.
    requestedState = OPTIONS_HIGHSCORES;
    return 0;
}

int OptionsScreen::input()
{
    switch (state) {
    case OPTIONS_MAIN: return mainInput();
    case OPTIONS_HIGHSCORES: return highScoresInput();
    case OPTIONS_MOVIES: return moviesInput();
    case OPTIONS_GAPCHECKLIST:
    case OPTIONS_HIGHSCOREVIEW: return viewerInput();
    case OPTIONS_CINEMATICS:
        // Both ways out, 1 by "back" and 2 by triangle, close the list alike. The answer stays 0,
        // as only the main menu ends the options.
        if (cinematics != nullptr && cinematics->input() != 0) {
            delete cinematics;
            cinematics = nullptr;
            requestedState = OPTIONS_MOVIES;
        }
        return 0;
    case OPTIONS_SOUNDLEVELS:
        if (soundLevels != nullptr && soundLevels->input() != 0) {
            // The destructor stops the CD music and starts the front-end music again.
            delete soundLevels;
            soundLevels = nullptr;
            requestedState = OPTIONS_MAIN;
        }
        return 0;
    default: return 0;
    }
}

void OptionsScreen::update()
{
    if (requestedState != state) {
        state = requestedState;
        // The press that changed the state is not seen again by the new one.
        FrontLoop_ClearTriggers();
    }
    // Stays null for the states with a menu, which RunMenu() draws and moves on the spot.
    ScreenElement* sub = nullptr;
    switch (state) {
    case OPTIONS_MAIN:
    case OPTIONS_HIGHSCORES:
    case OPTIONS_MOVIES: {
        RunMenu(stateMenu());
        break;
    }
    case OPTIONS_GAPCHECKLIST: sub = gapChecklist; break;
    case OPTIONS_HIGHSCOREVIEW: sub = highScores; break;
    case OPTIONS_CINEMATICS: sub = cinematics; break;
    case OPTIONS_SOUNDLEVELS: sub = soundLevels; break;
    default: ASSERT_HERE(false, "Unrecognized state %d", state); break;
    }
    if (sub != nullptr) {
        // Updating before drawing lets a viewer build its list or rows for a new level before they
        // are shown.
        sub->update();
        sub->draw(getX(), getY());
    }
    ScreenElementList::update();
}

void OptionsScreen::draw(int x, int y)
{
    // Menus and sub-screens were already drawn by update(); this adds the prompts and the
    // background.
    ScreenElementList::draw(x, y);
    if (background != nullptr && pDoubleBuffer != nullptr)
        background->Draw(pDoubleBuffer->OT, 0, 0);
}

void Options_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, Options_RelocatableModuleClear, Options_DoOptions);
}

void Options_RelocatableModuleClear() {}

void Options_DoOptions(const unsigned*, unsigned* out)
{
    const int result = Options_Main();
    // A result of -1 goes out as the unsigned value with all bits set, which reads as -1 again
    // when taken as an int.
    if (out != nullptr)
        *out = unsigned(result);
}

int Options_Main()
{
    const int32_t sky = FrontLoop_Begin();
    // Has to come before the screen is built, since its constructor copies two of these fonts.
    for (const char* name : {kMenuFont, kPromptFont, kTricksFont})
        FontManager::LoadFont(name);
    auto* screen = new OptionsScreen;
    gOptions.screen = screen;
    // The item belongs to the screen, so the pointer is good only until the screen is deleted; the
    // tips value is saved before that.
    MenuItem* tips = FindItem(screen->mainItems, OPTION_TRICKTIPS);
    if (tips != nullptr)
        tips->setValue(CareerSave.TipsOn != 0 ? kTipsOn : kTipsOff);
    // The press that opened the options would otherwise act on the main menu's first item.
    FrontLoop_ClearTriggers();
    int answer = 0;
    for (;;) {
        FrontLoop_Tick();
        FrontLoop_StartPass();
        // The pass that ends the screen is neither updated nor drawn.
        answer = screen->input();
        if (answer != 0)
            break;
        screen->update();
        screen->draw(0, 0);
        FrontLoop_EndPass();
    }
    FrontLoop_End(sky);
    ASSERT_HERE(tips != nullptr, "No trick tips item");
    if (tips != nullptr) {
        DEBUG_printf("Internal state = %d\n", tips->value);
        // Any value other than kTipsOn counts as off, and the setting and the save are written
        // together.
        CareerSave.TipsOn = gCareer.Settings.TipsOn = tips->value == kTipsOn ? 1 : 0;
    }
    gOptions.screen = nullptr;
    delete screen;
    for (const char* name : {kMenuFont, kPromptFont, kTricksFont})
        FontManager::UnloadFont(name);
    // Comes after the screen and fonts are released, or what they still hold would count as
    // leaked.
    SuperMem_CheckForLeaks();
    // Triangle on the main menu gives -1. "back" and the two requests give 0, and the caller tells
    // them apart by the request flags.
    return answer == 2 ? -1 : 0;
}
