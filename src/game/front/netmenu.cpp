/*
 * Runs the network menu as a state machine advanced once per drawn pass, and paints the versus
 * picture. NetMenu_Main() stores the mode, builds the screen and hands it to FrontLoop_RunA();
 * from then on draw() calls step(), which pumps the network, reads pads and keyboard, acts on the
 * current state and chooses the panel whose menu is drawn. isDone() turns the two closing states
 * into the result. Chosen options, address position and last key live in gNetMenu and outlast the
 * screen, while name, address and session flags are shared through gNetGame. The mode has to be
 * stored before the screen is built, as the constructor derives the first state from it.
 */
#include "game/front/netmenu.h"

#include <cstdio>
#include <cstring>

#include "game/front/frontend2.h"
#include "game/front/frontloop.h"
#include "game/leveltable.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/prim.h"

SNetMenuState gNetMenu;

namespace {

// Works by plain assignment: the screen and versus pointers become null and nothing is deleted
// through them.
void ResetNetMenu() { gNetMenu = {}; }

constexpr const char* kMainFont = "mainf.fnt";
constexpr const char* kPromptFont = "r7font2.fnt";

// The position in this list is what gameOptions[0] holds: 0 is HOST, the value step() compares
// with to set the host and join flags.
constexpr const char* kGameChoices[] = {"HOST", "JOIN", ""};
constexpr const char* kConnectionChoices[] = {"TCP/IP", ""};

// The row number ties three arrays together: rows[r], options[r] and items[r] belong to one
// another in updateRows(). The typed row has to stay at index 1 in both tables, because step()
// asks gameItems[1] and connectionItems[1] whether to take typed keys.
constexpr SNetMenuRow kGameRows[2] = {
    {NetRowKind::Choice, "NETWORK GAME SELECT ", kGameChoices},
    {NetRowKind::PlayerName, "NAME", nullptr},
};
constexpr SNetMenuRow kConnectionRows[2] = {
    {NetRowKind::Choice, "CONNECTION TYPE SELECT ", kConnectionChoices},
    {NetRowKind::Address, "ADDRESS", nullptr},
};
constexpr int kValueColumnX = 260;

// Panels, each a left and a right half.
enum { kPanelGame, kPanelHost, kPanelAddress, kPanelSessions, kPanelCount };
struct SPanel {
    const char* left;
    const char* right;
    int y;
};
// Same order as the enum above, whose values index this table and, doubled, the screen's panel
// halves.
constexpr SPanel kPanels[kPanelCount] = {
    {"QMR\\netwina.bmp", "QMR\\netwinb.bmp", 40},
    {"QMR\\nehwina.bmp", "QMR\\nehwinb.bmp", 44},
    {"QMR\\nejwin1a.bmp", "QMR\\nejwin1b.bmp", 44},
    {"QMR\\nejwin2a.bmp", "QMR\\nejwin2b.bmp", 100},
};

// Counts the texts before the end mark, so the game choices give 2. A list needs at least one
// text, since updateRows() takes a remainder by this count.
int OptionCount(const char* const* options)
{
    int n = 0;
    while (options[n][0] != '\0')
        n++;
    return n;
}

// A text shown in a menu column: what a column holds of it.
void ShowInColumn(ColumnTextMenuItem* item, const char* text)
{
    // The buffer starts zeroed and the copy stops one byte short of its size, so the text is
    // terminated however long the source is.
    char shown[kMenuTextBytes] = {};
    const size_t n = strnlen(text, sizeof shown - 1);
    std::memcpy(shown, text, n);
    item->setColumn(shown, 1, kValueColumnX, nullptr);
}

} // namespace
CORVEL_RESET("netmenu", 631, ResetNetMenu)

void NetMenu_TypeKey(char* text, int bytes, int* length, char c)
{
    // The tighter of two bounds: a 32-byte buffer allows 31 characters, a 64-byte one stops at the
    // 40 of kNetMenuTextMax.
    const int limit = bytes - 1 < kNetMenuTextMax ? bytes - 1 : kNetMenuTextMax;
    // A length from outside is brought into 0..limit before it is used as an index: -1 becomes 0,
    // and 50 with a limit of 40 becomes 40.
    int n = *length < 0 ? 0 : *length > limit ? limit : *length;
    if (c == 8) {
        if (n > 0)
            n--;
    } else if (c >= 32 && c < 127 && n < limit) {
        // Control characters (Return, Escape, Tab) are the menu's keys, not
        // part of a name or an address.
        text[n++] = c;
    }
    // Written even when the key was ignored, so the text always ends at the position handed back.
    text[n] = '\0';
    *length = n;
}

int NetMenu_FillSessions(TextMenuItem* const (&items)[kNetMenuSessions], const std::function<const char*(int)>& nameOf)
{
    // All items are reset first, or a session that has gone since the last look would stay
    // selectable.
    for (TextMenuItem* item : items) {
        item->selectable = false;
        item->setText("X");
    }
    int count = 0;
    // The menu shows four sessions; any further ones are not listed.
    for (const char* name; count < kNetMenuSessions && (name = nameOf(count)) != nullptr; count++) {
        char cut[kMenuTextBytes];
        std::snprintf(cut, sizeof cut, "%s", name);
        items[count]->setText(cut);
        items[count]->selectable = true;
    }
    // Session i sits in item i, whose id is also i; step() relies on that when it passes the
    // highlighted id to NETGAME_JoinSession().
    return count;
}

// ---- NetMenuScreen ----

NetMenuScreen::NetMenuScreen() : ScreenElementList(0, 0, 0, 0)
{
    // When the picture does not load, background stays null and draw() does without it.
    if (char* image = FrontLoop_LoadPicture("QMR\\ntbk.bmp"))
        background = new D3DSprite(image, false, false);
    for (int p = 0; p < kPanelCount; p++) {
        // Panel p takes slots 2p and 2p+1. Its halves are 255 apart in both pairs of x (100 and
        // 355, -500 and -245), so they fit together at either place.
        const SPanel& panel = kPanels[p];
        panels[2 * p] = new SpriteScreenElement(panel.left, 100, panel.y, -500, panel.y, 0, 0);
        panels[2 * p + 1] = new SpriteScreenElement(panel.right, 355, panel.y, -245, panel.y, 0, 0);
    }
    for (SpriteScreenElement* e : panels) {
        e->mHidden = 1;
        addItem(e);
    }
    leftArrow = new Sprite2(const_cast<char*>("r7arrow6.bmp"), 1, 64, 64);
    rightArrow = new Sprite2(const_cast<char*>("r7arrow7.bmp"), 1, 64, 64);

    statusFont = FrontLoop_CopyOfFont(kMainFont);
    statusFont.setRGB(64, 64, 255);
    statusFont.mScale = 2048;
    statusFont.mHAlign = 1;
    promptFont = FrontLoop_CopyOfFont(kPromptFont);
    promptFont.setRGB(128, 128, 128);
    promptFont.mScale = 4096;
    if (const Font* f = FontManager::GetFont(kMainFont))
        properties.font = *f;
    properties.highlightedColour[0] = 255;
    properties.highlightedColour[1] = 96;
    properties.highlightedColour[2] = 32;
    properties.normalColour[0] = 32;
    properties.normalColour[1] = 96;
    properties.normalColour[2] = 255;
    properties.highlightedScale = 2048;
    properties.normalScale = 2048;

    layoutEditor = new ScreenElementLayoutEditor(this);
    addItem(new PromptScreenElement("r7prmpt4.bmp", "select", &promptFont, 159, 220, 159, SCREENHEIGHT + 20));
    addItem(new PromptScreenElement("r7prmpt1.bmp", "accept", &promptFont, 272, 220, 272, SCREENHEIGHT + 20));

    gameMenu = new ListMenu(116, 56, 500, 80, 0, 0, 3);
    connectionMenu = new ListMenu(116, 60, 500, 80, 0, 0, 3);
    sessionMenu = new ListMenu(116, 116, 496, 100, 0, 0, 3);
    for (int r = 0; r < 2; r++) {
        gameItems[r] = new ColumnTextMenuItem(r, kGameRows[r].label, &properties, 2, leftArrow, rightArrow);
        gameMenu->addItem(gameItems[r]);
        connectionItems[r] = new ColumnTextMenuItem(r, kConnectionRows[r].label, &properties, 2, leftArrow, rightArrow);
        connectionMenu->addItem(connectionItems[r]);
    }
    for (int i = 0; i < kNetMenuSessions; i++) {
        sessionItems[i] = new TextMenuItem(i, "x", &properties);
        sessionItems[i]->selectable = false;
        sessionMenu->addItem(sessionItems[i]);
    }
    gameMenu->arrange();
    connectionMenu->arrange();
    sessionMenu->arrange();
    // The value columns show what the rows hold from the start.
    updateRows(kGameRows, gNetMenu.gameOptions, gameItems, -1, true);
    // Direction -1 steps no choice and key is still 0, so these calls only fill the columns; force
    // reaches the rows without the highlight too.
    updateRows(kConnectionRows, gNetMenu.connectionOptions, connectionItems, -1, true);

    // Connect mode starts past the host-or-join question and depends on gNetGame.host as the
    // choosing run left it.
    if (gNetMenu.mode == 2) {
        state = NETMENU_CONNECTION;
        // The joining machine's skater is player 2 on both machines.
        if (!gNetGame.host)
            Player_SetSkater(Player_GetSkater(0), 1);
    } else {
        state = NETMENU_CHOOSE;
        GGame = GAME_TRICK;
    }
    // The connection dialog never opens from here.
    gNetGame.skipDialog = true;
    refreshSessions();
}

// Frees what the screen holds by its own pointers. Panels and prompts were handed to addItem() and
// are not deleted here.
NetMenuScreen::~NetMenuScreen()
{
    delete layoutEditor;
    delete background;
    for (ColumnTextMenuItem* item : gameItems)
        delete item;
    for (ColumnTextMenuItem* item : connectionItems)
        delete item;
    for (TextMenuItem* item : sessionItems)
        delete item;
    delete gameMenu;
    delete connectionMenu;
    delete sessionMenu;
    delete leftArrow;
    delete rightArrow;
    FontManager::UnloadFont(kMainFont);
    FontManager::UnloadFont(kPromptFont);
}

// Only layout and element movement happen here; the states advance in draw().
void NetMenuScreen::update()
{
    layoutEditor->layout(&statusFont);
    ScreenElementList::update();
}

// previousState starts at 0, which is no state's value, so the very first state is logged as well.
void NetMenuScreen::noteState()
{
    if (state != previousState)
        DEBUG_printf("NetMenu state = %d\n", state);
    previousState = state;
}

// Only DONE and BACK end the menu; in other states the result is left untouched. A failed
// connection therefore stays on screen with its status text until triangle turns it into BACK.
bool NetMenuScreen::isDone(int* result)
{
    // The closing pass draws nothing: the final state is noted here.
    noteState();
    if (state == NETMENU_DONE) {
        *result = 1;
        Menu_PlaySound(kMenuSoundAccept);
    } else if (state == NETMENU_BACK) {
        *result = -1;
        Menu_PlaySound(kMenuSoundRefused);
    } else {
        return false;
    }
    finishing = true;
    return true;
}

void NetMenuScreen::setStatus(const char* text) { std::snprintf(status, sizeof status, "%s", text); }

void NetMenuScreen::showPanel(int which)
{
    // The session list shows over the join-address panel; the others alone.
    if (which != kPanelSessions)
        for (SpriteScreenElement* e : panels)
            e->mHidden = 1;
    // The session list, panel 3, uncovers panels[6] and panels[7].
    panels[2 * which]->mHidden = 0;
    panels[2 * which + 1]->mHidden = 0;
    // The host and address panels share the connection menu.
    shownMenu = which == kPanelGame       ? static_cast<BasicMenu*>(gameMenu)
                : which == kPanelSessions ? static_cast<BasicMenu*>(sessionMenu)
                                          : static_cast<BasicMenu*>(connectionMenu);
}

// Applies one pass's direction and key to both rows. A choice rewrites its column only when
// stepped or forced, a typed row whenever it is highlighted or forced.
void NetMenuScreen::updateRows(const SNetMenuRow* rows, int* options, ColumnTextMenuItem* const* items, int direction,
                               bool force)
{
    for (int r = 0; r < 2; r++) {
        const SNetMenuRow& row = rows[r];
        ColumnTextMenuItem* item = items[r];
        switch (row.kind) {
        case NetRowKind::Choice: {
            bool stepped = false;
            if (item->highlighted && (direction == 0 || direction == 1)) {
                const int n = OptionCount(row.options);
                // Adding n before the second remainder keeps the index from going negative: from
                // HOST (0) of 2, direction 0 gives (-1 % 2 + 2) % 2 = 1, which is JOIN. With a
                // single option the result is 0 again.
                options[r] = ((options[r] + (direction == 0 ? -1 : 1)) % n + n) % n;
                stepped = true;
            }
            if (force || stepped)
                ShowInColumn(item, row.options[options[r]]);
            break;
        }
        case NetRowKind::PlayerName: {
            if (!item->highlighted && !force)
                break;
            char* name = gNetGame.playerName;
            if (item->highlighted && key != 0) {
                // The length is measured anew for each key, so typing in the name works at its
                // end; the address keeps its position in gNetMenu instead.
                int length = int(strnlen(name, sizeof gNetGame.playerName - 1));
                NetMenu_TypeKey(name, int(sizeof gNetGame.playerName), &length, PCINPUT_KeyToAscii(key));
            }
            ShowInColumn(item, name);
            break;
        }
        case NetRowKind::Address: {
            if (!item->highlighted && !force)
                break;
            char* address = gNetGame.hostAddress;
            // The position stays within the text, whatever changed it meanwhile.
            const int length = int(strnlen(address, sizeof gNetGame.hostAddress - 1));
            // Position 12 with an address of 9 characters becomes 9; a character put at 12 would
            // lie behind the terminator. A position short of the end is kept, and the next key
            // cuts the text there.
            if (gNetMenu.addressPosition > length)
                gNetMenu.addressPosition = length;
            if (item->highlighted && key != 0)
                NetMenu_TypeKey(address, int(sizeof gNetGame.hostAddress), &gNetMenu.addressPosition,
                                PCINPUT_KeyToAscii(key));
            ShowInColumn(item, address);
            break;
        }
        }
    }
}

// Cross counts on either pad, start on the first only. All three are cleared on success, so one
// press cannot also be accepted by the state that follows.
bool NetMenuScreen::accepted()
{
    SControl& a = Pad[0];
    SControl& b = Pad[1];
    if (!a.Cross.Triggered && !b.Cross.Triggered && !a.Start.Triggered)
        return false;
    a.Cross.Triggered = b.Cross.Triggered = a.Start.Triggered = 0;
    return true;
}

// Looks once and refills the list. Whenever something is listed, the highlight returns to the
// first session.
void NetMenuScreen::refreshSessions()
{
    NETGAME_EnumSessions();
    sessionCount = NetMenu_FillSessions(sessionItems, NETGAME_GetSessionName);
    if (sessionCount > 0)
        sessionMenu->setHighlighted(0);
}

// One pass of the state machine. HOST, STARTLOOKING, OPTIONS and CONNECTED wait for no button and
// move on by themselves, one state a pass; the others wait for the player.
void NetMenuScreen::step()
{
    NETGAME_Update();
    const int direction = Menu_GetPadDirection(0);
    // One key a pass; a key held since the last pass types nothing more.
    // Only a row that took the keys when this pass's pads were read types:
    // the key that moves onto it moves and types nothing.
    const int down = PCINPUT_FirstKeyDown(0);
    key = typing && down != gNetMenu.lastKey ? down : 0;
    // Stored also while nothing types, so a key still held when typing begins counts as old.
    gNetMenu.lastKey = down;

    // Triangle on either pad leaves from whatever state the menu is in. BACK has no case below, so
    // nothing else is started in this pass.
    if (Pad[0].Triangle.Triggered || Pad[1].Triangle.Triggered) {
        Pad[0].Triangle.Triggered = Pad[1].Triangle.Triggered = 0;
        state = NETMENU_BACK;
    }
    noteState();

    switch (state) {
    case NETMENU_CHOOSE:
        showPanel(kPanelGame);
        gameMenu->input(direction);
        updateRows(kGameRows, gNetMenu.gameOptions, gameItems, direction, false);
        if (accepted()) {
            const bool host = gNetMenu.gameOptions[0] == 0;
            gNetGame.host = host;
            gNetGame.join = !host;
            state = NETMENU_DONE;
        }
        break;
    case NETMENU_CONNECTION:
        showPanel(gNetGame.host ? kPanelHost : kPanelAddress);
        connectionMenu->input(direction);
        updateRows(kConnectionRows, gNetMenu.connectionOptions, connectionItems, direction, false);
        if (accepted()) {
            if (gNetGame.host) {
                state = NETMENU_HOST;
            } else {
                // Time 0 has already passed, so the first LOOKING pass looks at once.
                refreshTime = 0;
                state = NETMENU_STARTLOOKING;
            }
        }
        break;
    case NETMENU_HOST:
        gNetGame.enabled = true;
        NETGAME_Connect();
        // A session that could not be made is not reported as connected.
        if (gNetGame.inSession) {
            setStatus("Hosting...");
            state = NETMENU_OPTIONS;
        } else {
            setStatus("Hosting failed");
            state = NETMENU_FAILED;
        }
        break;
    case NETMENU_STARTLOOKING:
        showPanel(kPanelSessions);
        gNetGame.enabled = true;
        NETGAME_Connect();
        setStatus("Looking...");
        state = NETMENU_LOOKING;
        break;
    case NETMENU_LOOKING:
        showPanel(kPanelSessions);
        if (Vblanks.load() >= refreshTime) {
            refreshSessions();
            // The clock is read again after the look, so the wait starts when the look ends: an
            // empty one ending at 1000 is repeated at 1060, one that found sessions at 1300.
            refreshTime = Vblanks.load() + (sessionCount > 0 ? kNetMenuLookFound : kNetMenuLookEmpty);
        }
        if (sessionCount > 0)
            sessionMenu->input(direction);
        // accepted() is asked first so that a press on an empty list is used up and does not join
        // the first session that appears later.
        if (accepted() && sessionCount > 0) {
            if (NETGAME_JoinSession(sessionMenu->getHighlighted(), gNetGame.playerName) && gNetGame.inSession) {
                setStatus("Joining...");
                state = NETMENU_OPTIONS;
            } else {
                setStatus("Joining failed");
                state = NETMENU_FAILED;
            }
        }
        break;
    // The hosting and joining paths meet here. Whether the exchange worked is read from inSession
    // after the call.
    case NETMENU_OPTIONS:
    case NETMENU_OPTIONS2:
        setStatus("Sending options...");
        NETGAME_SyncOptions();
        if (gNetGame.inSession) {
            state = NETMENU_CONNECTED;
        } else {
            setStatus("Connection lost");
            state = NETMENU_FAILED;
        }
        break;
    case NETMENU_CONNECTED:
        setStatus("Connected");
        state = NETMENU_DONE;
        break;
    default: break;
    }
    // A highlighted name or address row takes the keys that type from the
    // next pass on: a letter types and presses no button.
    typing = (state == NETMENU_CHOOSE && gameItems[1]->highlighted) ||
             (state == NETMENU_CONNECTION && connectionItems[1]->highlighted);
    // Based on the state and highlight this pass ended with, so leaving either menu also gives the
    // keys back to the buttons.
    PCINPUT_SetTextEntry(typing);
}

void NetMenuScreen::draw()
{
    // Comes first because step() sets shownMenu, which is null until a panel has been chosen.
    step();
    if (shownMenu != nullptr) {
        shownMenu->update();
        shownMenu->draw();
    }
    statusFont.print(256, 200, status, 0);
    ScreenElementList::draw(0, 0);
    if (background != nullptr && pDoubleBuffer != nullptr)
        background->Draw(pDoubleBuffer->OT, 0, 0);
}

int NetMenu_Main(int mode)
{
    DEBUG_printf("Start NetMenu\n");
    gNetMenu.mode = mode;
    const int32_t sky = FrontLoop_Begin();
    FrontLoop_FreeUnusedTextures();
    auto* screen = new NetMenuScreen;
    gNetMenu.screen = screen;
    // The press that opened the menu must not be taken for an answer to it.
    FrontLoop_ClearTriggers();
    const int result = FrontLoop_RunA(*screen, [] { return false; });
    PCINPUT_SetTextEntry(false);
    FrontLoop_End(sky);
    gNetMenu.screen = nullptr;
    delete screen;
    DEBUG_printf("Exit NetMenu\n");
    return result;
}

// ---- VersusScreen ----

VersusScreen::VersusScreen() : ScreenElementList(0, 0, 0, 0)
{
    font = FrontLoop_CopyOfFont(kMainFont);
    font.setRGB(64, 64, 255);
    font.mScale = 2048;
    font.mHAlign = 1;
    FontManager::LoadFont(kPromptFont);
    addItem(new SpriteScreenElement("r7versus.bmp", 220, 60, -1, -1, 0, 0));
    addItem(new SpriteScreenElement(Player_SkaterInfo(Player_GetSkater(0)).FaceBitmap, 108, 90, -1, -1, 0, 0));
    addItem(new SpriteScreenElement(Player_SkaterInfo(Player_GetSkater(1)).FaceBitmap, 364, 90, -1, -1, 0, 0));
}

VersusScreen::~VersusScreen()
{
    FontManager::UnloadFont(kMainFont);
    FontManager::UnloadFont(kPromptFont);
}

// Null texts are turned into empty ones before they reach snprintf; a null country gives the
// level's name followed by ", ".
void VersusScreen::setTexts(const char* levelName, const char* country, const char* name1, const char* name2)
{
    const auto text = [](const char* s) { return s != nullptr ? s : ""; };
    std::snprintf(levelLine, sizeof levelLine, "%s, %s", text(levelName), text(country));
    std::snprintf(names[0], sizeof names[0], "%s", text(name1));
    std::snprintf(names[1], sizeof names[1], "%s", text(name2));
}

void VersusScreen::drawVersus()
{
    // A level outside the table (from a peer's options) has no name to show.
    const bool known = FrontEnd2_Level >= 0 && FrontEnd2_Level < kNumLevels;
    const SLevelInfo* level = known ? &LevelTable[FrontEnd2_Level] : nullptr;
    setTexts(level != nullptr ? level->Name : "", level != nullptr ? level->Country : "",
             Player_SkaterInfo(Player_GetSkater(0)).DisplayName, Player_SkaterInfo(Player_GetSkater(1)).DisplayName);
    // With both level texts empty the line would still hold the ", ", so it is printed only for a
    // known level.
    if (level != nullptr)
        font.print(256, 180, levelLine, 0);
    font.print(128, 60, names[0], 0);
    font.print(384, 60, names[1], 0);
    ScreenElementList::draw(0, 0);
}

void NetMenu_CreateVersusScreen()
{
    if (!gNetGame.inSession)
        return;
    // A picture left from an earlier call is freed first. The faces are fixed by the skaters set
    // at this moment, while the names are read again at each draw.
    delete gNetMenu.versus;
    gNetMenu.versus = new VersusScreen;
}

void NetMenu_UpdateVersusScreen()
{
    if (!gNetGame.inSession)
        return;
    NETGAME_Update();
    // The pump may have lost the session: then nothing more is drawn.
    if (gNetGame.inSession && gNetMenu.versus != nullptr)
        gNetMenu.versus->drawVersus();
}

void NetMenu_DeleteVersusScreen()
{
    // Also after the session was lost meanwhile: the screen holds two fonts.
    if (gNetMenu.versus == nullptr)
        return;
    delete gNetMenu.versus;
    gNetMenu.versus = nullptr;
}
