// Texts that reach the network screens from outside: session names as a
// peer's discovery answers bring them into the session menu, and skater and
// level names (with a level and skaters as a peer's options may set them)
// into the versus picture. Every text ends within its buffer as the first
// characters of what came, the others show "X", and nothing else of the items
// or the screen is written.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "game/front/frontend2.h"
#include "game/front/netmenu.h"
#include "game/player.h"
#include "pc/netgame.h"
#include "render/db.h"
#include "render/font.h"
#include "render/pal.h"
#include "support.h"

namespace {

// What a session item holds of a name: up to its first NUL, at most 31.
std::string Held(const std::string& name, size_t room)
{
    const std::string c = name.substr(0, name.find('\0'));
    return c.substr(0, room - 1);
}

struct ItemShape {
    int id, x, y, width, height;
    TextMenuProperties* properties;
    bool operator==(const ItemShape&) const = default;
};

ItemShape Shape(const TextMenuItem& i) { return {i.id, i.x, i.y, i.width, i.height, i.properties}; }

void CheckText(const char* buffer, size_t bytes, const std::string& expected, const char* what)
{
    const size_t n = strnlen(buffer, bytes);
    FUZZ_CHECK(n < bytes, "%s has no terminator", what);
    FUZZ_CHECK(std::string(buffer, n) == expected, "%s holds \"%s\"", what, buffer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static bool done = false;
    if (done)
        return 0;
    done = true;
    fuzz::StartTwoD();
    Pal_Init();
    FontManager::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    static bool ready = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)ready;
    if (size > 200000)
        return 0;
    fuzz::Reader in(data, size);

    // The session menu: up to seven names as the listing gives them.
    std::vector<std::string> names(in.u8() & 7);
    for (std::string& n : names)
        n = in.sized();
    TextMenuItem* items[kNetMenuSessions] = {};
    ItemShape before[kNetMenuSessions];
    for (int i = 0; i < kNetMenuSessions; i++) {
        items[i] = new TextMenuItem(i, "x", nullptr);
        items[i]->setPosition(116, 116 + 20 * i);
        before[i] = Shape(*items[i]);
    }
    const int count = NetMenu_FillSessions(
        items, [&](int i) { return size_t(i) < names.size() ? names[size_t(i)].c_str() : nullptr; });
    const int expected = int(names.size()) < kNetMenuSessions ? int(names.size()) : kNetMenuSessions;
    FUZZ_CHECK(count == expected, "%d sessions put, %d expected", count, expected);
    for (int i = 0; i < kNetMenuSessions; i++) {
        const bool named = i < count;
        CheckText(items[i]->text, sizeof items[i]->text, named ? Held(names[size_t(i)], kMenuTextBytes) : "X",
                  "a session item");
        FUZZ_CHECK(items[i]->selectable == named, "item %d selectable %d", i, int(items[i]->selectable));
        FUZZ_CHECK(Shape(*items[i]) == before[i], "item %d changed beyond its text", i);
        delete items[i];
    }

    // The versus picture: names as given, then from the tables with the level
    // and skaters of a peer's options.
    const std::string level = in.sized(), country = in.sized(), name1 = in.sized(), name2 = in.sized();
    FrontEnd2_Level = int8_t(in.u8());
    const int skater1 = in.u8() % kNumSkaters, skater2 = in.u8() % kNumSkaters;
    static SSkaterInfo table[kNumSkaters];
    for (int i = 0; i < kNumSkaters; i++)
        table[i] = SkaterTable[i];
    table[skater1].DisplayName = name1.c_str();
    table[skater2].DisplayName = name2.c_str();
    Player_SetSkaterTableForTest(table);
    Player_SetSkater(skater1, 0);
    Player_SetSkater(skater2, 1);

    gNetGame.inSession = true;
    NetMenu_CreateVersusScreen();
    VersusScreen* screen = gNetMenu.versus;
    FUZZ_CHECK(screen != nullptr, "no versus screen in a session");
    const Font font = screen->font;
    const int elements = screen->mNumItems;
    screen->setTexts(level.c_str(), country.c_str(), name1.c_str(), name2.c_str());
    CheckText(screen->levelLine, sizeof screen->levelLine,
              Held(Held(level, 1u << 20) + ", " + Held(country, 1u << 20), sizeof screen->levelLine), "the level line");
    CheckText(screen->names[0], sizeof screen->names[0], Held(name1, sizeof screen->names[0]), "player 1's name");
    CheckText(screen->names[1], sizeof screen->names[1], Held(name2, sizeof screen->names[1]), "player 2's name");
    Db_FlipClear();
    screen->drawVersus();
    const std::string shown1 = Held(skater1 == skater2 ? name2 : name1, sizeof screen->names[0]);
    CheckText(screen->names[0], sizeof screen->names[0], shown1, "player 1's table name");
    CheckText(screen->names[1], sizeof screen->names[1], Held(name2, sizeof screen->names[1]), "player 2's table name");
    const Font& now = screen->font;
    FUZZ_CHECK(now.mHAlign == font.mHAlign && now.mVAlign == font.mVAlign && now.mScale == font.mScale &&
                   now.mR == font.mR && now.mG == font.mG && now.mB == font.mB && now.mNumGlyphs == font.mNumGlyphs,
               "the font's look was written");
    FUZZ_CHECK(screen->mNumItems == elements, "the elements changed");
    NetMenu_DeleteVersusScreen();
    FUZZ_CHECK(gNetMenu.versus == nullptr, "the versus screen stayed");
    gNetGame.inSession = false;
    Player_SetSkaterTableForTest(nullptr);
    return 0;
}
