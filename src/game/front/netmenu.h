// The network menu of the front end and the versus picture of a network
// game's loading screen.
//
// The menu runs twice: in choice mode the player picks host or join and types
// a name; in connect mode the host starts a TCP/IP session, or the joining
// player types the host's address, waits for the session list and picks one;
// both then agree on the options with the peer.
#pragma once

#include <cstdint>
#include <functional>

#include "game/front/menu.h"
#include "render/font.h"
#include "render/screenelement.h"

class D3DSprite;
class Sprite2;
class SpriteScreenElement;

// States of the menu.
enum : int {
    NETMENU_CHOOSE = 1,
    NETMENU_CONNECTION = 2,
    NETMENU_FAILED = 3, // hosting, joining or the options handshake failed
    NETMENU_LOOKING = 4,
    NETMENU_HOST = 5,
    NETMENU_STARTLOOKING = 6,
    NETMENU_OPTIONS = 7,
    NETMENU_OPTIONS2 = 8,
    NETMENU_CONNECTED = 9,
    NETMENU_DONE = 10,
    NETMENU_BACK = 11,
};

// Typed texts (player name, host address) hold at most this many characters.
constexpr int kNetMenuTextMax = 40;
constexpr int kNetMenuSessions = 4;
// Vertical blanks between looks for sessions: while none is listed, and once
// some are.
constexpr unsigned kNetMenuLookEmpty = 60;
constexpr unsigned kNetMenuLookFound = 300;

// Kinds of the rows of the game-select and connection menus.
enum class NetRowKind { Choice, PlayerName, Address };

struct SNetMenuRow {
    NetRowKind kind;
    const char* label;
    const char* const* options; // a choice's texts, ended by ""
};

// What the menu keeps between runs.
struct SNetMenuState {
    int mode = 0;
    // The current options of the rows of the game-select and the connection
    // menus.
    int gameOptions[2] = {};
    int connectionOptions[2] = {};
    // The key taken on the previous pass: holding a key types it once.
    int lastKey = 0;
    // Where the next character of the address goes.
    int addressPosition = 0;
    class NetMenuScreen* screen = nullptr;
    class VersusScreen* versus = nullptr;
};
extern SNetMenuState gNetMenu;

class NetMenuScreen : public ScreenElementList {
public:
    NetMenuScreen();
    ~NetMenuScreen() override;
    NetMenuScreen(const NetMenuScreen&) = delete;
    NetMenuScreen& operator=(const NetMenuScreen&) = delete;

    void update() override;
    using ScreenElementList::draw;
    // The state step and the drawing.
    void draw();
    bool isDone(int* result);
    void InitEndProcess(int) {}
    int EndProcess() { return finishing ? 1 : 0; }

    void step();
    // Logs the state when it differs from the last one noted.
    void noteState();
    void refreshSessions();
    void setStatus(const char* text);

    int state = NETMENU_CHOOSE;
    int previousState = 0;
    char status[64] = {};
    bool finishing = false;
    D3DSprite* background = nullptr;
    // Game select, host, join address and session list: left and right halves.
    SpriteScreenElement* panels[8] = {};
    Sprite2* leftArrow = nullptr;
    Sprite2* rightArrow = nullptr;
    Font statusFont;
    Font promptFont;
    TextMenuProperties properties;
    ScreenElementLayoutEditor* layoutEditor = nullptr;
    ListMenu* gameMenu = nullptr;
    ListMenu* connectionMenu = nullptr;
    ListMenu* sessionMenu = nullptr;
    ColumnTextMenuItem* gameItems[2] = {};
    ColumnTextMenuItem* connectionItems[2] = {};
    TextMenuItem* sessionItems[kNetMenuSessions] = {};
    // The menu of the panel shown, drawn every pass.
    BasicMenu* shownMenu = nullptr;
    int sessionCount = 0;
    unsigned refreshTime = 0;
    // The key of this pass (0: none, or the same as the last pass's).
    int key = 0;
    // A name or address row takes the keys that type (set for the next pass).
    bool typing = false;

private:
    void showPanel(int which);
    void updateRows(const SNetMenuRow* rows, int* options, ColumnTextMenuItem* const* items, int direction, bool force);
    bool accepted();
};

// Runs the menu: mode 2 connects, any other chooses. 1 when the menu
// completed, -1 when backed out.
int NetMenu_Main(int mode);

// One typed key applied to a text of `bytes` bytes: backspace removes the
// last character, another printable character is added while the text holds
// fewer than kNetMenuTextMax; `length` is where the next one goes.
void NetMenu_TypeKey(char* text, int bytes, int* length, char c);

// Puts the session names `nameOf(0)`, `nameOf(1)` ... (until a null) into
// the session items, cut to what an item holds; the others show "X" and are
// unselectable. Returns how many were put.
int NetMenu_FillSessions(TextMenuItem* const (&items)[kNetMenuSessions], const std::function<const char*(int)>& nameOf);

// The versus picture: both players' faces and names and the level's name.
class VersusScreen : public ScreenElementList {
public:
    VersusScreen();
    ~VersusScreen() override;
    VersusScreen(const VersusScreen&) = delete;
    VersusScreen& operator=(const VersusScreen&) = delete;

    // The texts as shown: "level, country" and the two display names, each
    // cut to its buffer.
    void setTexts(const char* levelName, const char* country, const char* name1, const char* name2);
    // The texts from the chosen level and skaters, then printed with the
    // elements.
    void drawVersus();

    Font font;
    char levelLine[64] = {};
    char names[2][32] = {};
};

// The loading screen's calls while a network game waits; each acts only
// while a session is held.
void NetMenu_CreateVersusScreen();
void NetMenu_UpdateVersusScreen();
void NetMenu_DeleteVersusScreen();
