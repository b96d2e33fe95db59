// The options menu of the front end: the way to the control and display
// settings (screens of their own that the shell opens after this one), the
// sound levels, the movies list, the high-score viewer, the gap checklist and
// the trick-tips switch. The sub-screens live inside the options screen and
// are run by its state machine, one at a time.
#pragma once

#include "base/reloc.h"
#include "game/front/menu.h"
#include "render/font.h"
#include "render/screenelement.h"

class D3DSprite;
class LightBar;
class ListMenu;
class ScrollingMenu;
class SlidingTextElement;
class Sprite2;
class TextScreenElement;
class VideoWindow;

// The options screen's states.
enum {
    OPTIONS_MAIN = 15,
    OPTIONS_HIGHSCORES = 16,
    OPTIONS_MOVIES = 17,
    OPTIONS_GAPCHECKLIST = 18,
    OPTIONS_HIGHSCOREVIEW = 19,
    OPTIONS_CINEMATICS = 20,
    OPTIONS_SOUNDLEVELS = 21,
};

// Main menu item ids.
enum {
    OPTION_PLAYERCONTROLS = 1,
    OPTION_SOUNDLEVELS = 3,
    OPTION_MOVIES = 4,
    OPTION_MEMORYCARD = 5,
    OPTION_HIGHSCORES = 6,
    OPTION_TRICKTIPS = 7,
    OPTION_CINEMATICS = 8,
    OPTION_GAMECREDITS = 9,
    OPTION_MUSICCREDITS = 10,
    OPTION_PERSONMOVIE = 11,
    OPTION_HIGHSCOREVIEW = 12,
    OPTION_GAPCHECKLIST = 13,
    OPTION_BACK = 14,
    OPTION_VIDEOCONTROLS = 22,
};

// The sound levels run 0..12; the game's volumes are these multiples.
constexpr int kSoundLevelMax = 12;
constexpr int kSfxVolumePerLevel = 1365;
constexpr int kMusicVolumePerLevel = 21;
// At most this many gaps or movies are listed.
constexpr int kOptionsListMax = 96;
constexpr int kHighScoreRows = 8;

// The options screen's requests for the shell: control settings, display
// settings (left set when the screen closes; the shell clears them).
class OptionsScreen;
struct SOptionsState {
    bool Options_ControlRequest = false;
    bool Options_VideoRequest = false;
    // The screen while it runs.
    OptionsScreen* screen = nullptr;
};
extern SOptionsState gOptions;
extern bool& Options_ControlRequest;
extern bool& Options_VideoRequest;

// The list of the titled movies of the movie table; "back" (id -1) last.
class CinematicsScreen : public ScreenElementList {
public:
    explicit CinematicsScreen(Font* menuFont);
    ~CinematicsScreen() override;
    CinematicsScreen(const CinematicsScreen&) = delete;
    CinematicsScreen& operator=(const CinematicsScreen&) = delete;

    void update() override;
    void draw(int x, int y) override;
    // 1 accepted on "back", 2 backed out, else 0.
    int input();

    TextMenuProperties properties;
    ScrollingMenu* menu = nullptr;
    MenuItem* items[kOptionsListMax + 1] = {};
    int itemCount = 0;
};

// The effects and music levels, 0 to 12 each, with a light bar each.
class SoundLevelsScreen : public ScreenElementList {
public:
    explicit SoundLevelsScreen(Font* menuFont);
    ~SoundLevelsScreen() override;
    SoundLevelsScreen(const SoundLevelsScreen&) = delete;
    SoundLevelsScreen& operator=(const SoundLevelsScreen&) = delete;

    void update() override;
    void draw(int x, int y) override;
    // 1 accepted on "back", 2 backed out, else 0.
    int input();

    TextMenuProperties properties;
    ListMenu* menu = nullptr;
    MenuItem* items[3] = {};
    Sprite2* dots = nullptr;
    LightBar* effectsBar = nullptr;
    LightBar* musicBar = nullptr;
};

// The gaps of a level, with the score of each that any skater has landed
// ("?" for the others), and how many of them are landed.
class GapChecklistScreen : public ScreenElementList {
public:
    explicit GapChecklistScreen(Font* menuFont);
    ~GapChecklistScreen() override;
    GapChecklistScreen(const GapChecklistScreen&) = delete;
    GapChecklistScreen& operator=(const GapChecklistScreen&) = delete;

    void update() override;
    void draw(int x, int y) override;

    TextMenuProperties properties;
    int shownLevel = -1;
    int selectedLevel = 0;
    ScrollingMenu* list = nullptr;
    ColumnTextMenuItem* items[kOptionsListMax] = {};
    int itemCount = 0;
    SlidingTextElement* levelName = nullptr;
    SlidingTextElement* countLine = nullptr;
    VideoWindow* preview = nullptr;

private:
    void buildList();
    void freeList();
};

// A level's table of the eight best scores.
class HighScoreScreen : public ScreenElementList {
public:
    explicit HighScoreScreen(Font* menuFont);
    ~HighScoreScreen() override;
    HighScoreScreen(const HighScoreScreen&) = delete;
    HighScoreScreen& operator=(const HighScoreScreen&) = delete;

    void update() override;
    void draw(int x, int y) override;

    Font initialsFont, nameFont, scoreFont;
    TextScreenElement* initials[kHighScoreRows] = {};
    TextScreenElement* names[kHighScoreRows] = {};
    TextScreenElement* scores[kHighScoreRows] = {};
    SlidingTextElement* levelName = nullptr;
    int shownLevel = -1;
    int selectedLevel = 0;
    VideoWindow* preview = nullptr;
};

class OptionsScreen : public ScreenElementList {
public:
    OptionsScreen();
    ~OptionsScreen() override;
    OptionsScreen(const OptionsScreen&) = delete;
    OptionsScreen& operator=(const OptionsScreen&) = delete;

    void update() override;
    void draw(int x, int y) override;
    // The current state's input: 0 go on, 1 the screen ends through an item,
    // 2 backed out of the main menu.
    int input();

    D3DSprite* background = nullptr;
    Font menuFont;
    Font promptFont;
    TextMenuProperties properties;
    Sprite2* leftArrow = nullptr;
    Sprite2* rightArrow = nullptr;
    ListMenu* mainMenu = nullptr;
    ListMenu* moviesMenu = nullptr;
    ListMenu* highScoresMenu = nullptr;
    MenuItem* mainItems[kMenuSlots] = {};
    MenuItem* movieItems[kMenuSlots] = {};
    MenuItem* highScoreItems[kMenuSlots] = {};
    int state = OPTIONS_MAIN;
    int requestedState = OPTIONS_MAIN;
    GapChecklistScreen* gapChecklist = nullptr;
    HighScoreScreen* highScores = nullptr;
    CinematicsScreen* cinematics = nullptr;
    SoundLevelsScreen* soundLevels = nullptr;

private:
    int mainInput();
    int highScoresInput();
    int moviesInput();
    int viewerInput();
    ListMenu* stateMenu() const;
};

void Options_RelocatableModuleInit(reloc_mod* module);
void Options_RelocatableModuleClear();
// Runs the screen; stores 0, or -1 when backed out, in `*out`.
void Options_DoOptions(const unsigned* in, unsigned* out);
// 0 when the screen ended through an item (with a request left for the
// control or display settings when chosen), -1 when backed out.
int Options_Main();
