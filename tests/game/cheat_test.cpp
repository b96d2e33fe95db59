// Cheat entry: the hash fold, which press of a frame counts, the sequences
// and what each cheat does, and the debug readout the first cheat shows.
#include "game/cheat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/front.h"
#include "game/hud.h"
#include "game/main.h"
#include "game/player.h"
#include "pc/pad.h"
#include "render/db.h"
#include "runtime/globals.h"
#include "support/psxfile.h"
#include "support/trigfile.h"
#include "support/sprite_glyphs.h"
#include "support/twod_env.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "world/spritetext.h"

namespace {

// Pad 1's buttons by the sequences' names.
SButton& Button(ECheatButton b)
{
    SControl& p = Pad[0];
    SButton* const order[NUM_CHEAT_BUTTONS] = {&p.Up,       &p.Right,  &p.Down,  &p.Left,
                                               &p.Triangle, &p.Circle, &p.Cross, &p.Square};
    return *order[b];
}

class Cheats : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        Spool_Init();
    }
    void TearDown() override
    {
        while (MechList)
            delete MechList;
        Trig_UnloadFile();
        Spool_ClearAll();
        Spool_FreeSequencerList();
        TwoDTest::TearDown();
    }
    // One frame of the pause menu (its state entered, both pads present): with
    // L1 up the sequence is void; with it held the frame's presses go to the
    // cheats, and all presses are cleared after. 1 when the menu shakes: a
    // cheat was applied.
    static int Frame(std::initializer_list<SButton*> pressed, bool l1 = true)
    {
        if (FrontState != 1) {
            Front_SetState(1);
            GPaused = 1;
            Pad[0].TerminalType = Pad[1].TerminalType = CTRL_STANDARD;
        }
        for (SButton* b : pressed)
            b->Triggered = 1;
        Pad[0].L1.IsDown = l1 ? 1 : 0;
        gFront.FrontMenuWobble[0] = 0;
        Front_Update();
        EXPECT_EQ(FrontState, 1);
        for (const SControl& p : Pad)
            EXPECT_EQ(p.Cross.Triggered + p.Up.Triggered + p.Square.Triggered, 0) << "presses cleared";
        return gFront.FrontMenuWobble[0] == 32 ? 1 : 0;
    }
    // Enters a cheat's sequence; the frames on which a cheat was applied.
    static std::vector<int> Enter(int cheat)
    {
        std::vector<int> applied;
        const SCheatSequence& s = kCheatSequences[cheat];
        for (int i = 0; i < s.length; i++)
            if (Frame({&Button(s.buttons[i])}))
                applied.push_back(i);
        return applied;
    }
    static int LastPress(int cheat) { return kCheatSequences[cheat].length - 1; }
};

} // namespace

TEST_F(Cheats, TheFoldWorksOnUnsigned32Bits)
{
    // Exclusive or, rotate left by one (bit 31 to bit 0), multiply modulo 2^32.
    const uint64_t M = kCheatMultiplier;
    struct Case {
        uint32_t hash, key;
        uint32_t folded;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0x80000000u, 0, uint32_t(M)},
        {0, 0x80000000u, uint32_t(M)},
        {1, 0, uint32_t(2 * M)},
        {0xFFFFFFFFu, 0, uint32_t((0xFFFFFFFFull * M) & 0xFFFFFFFFull)},
        {0xF0F0F0F0u, 0x0F0F0F0Fu, uint32_t((0xFFFFFFFFull * M) & 0xFFFFFFFFull)},
        {0xC0000001u, 0, uint32_t((0x80000003ull * M) & 0xFFFFFFFFull)},
    };
    for (const Case& c : cases) {
        CheatHash = c.hash;
        Cheat_FoldInput(c.key);
        EXPECT_EQ(CheatHash, c.folded) << std::hex << c.hash << " " << c.key;
    }
    EXPECT_EQ(kCheatMultiplier & 1, 1u) << "odd";
}

TEST_F(Cheats, EachValueIsItsSequencesHash)
{
    for (int cheat = 0; cheat < NUM_CHEATS; cheat++) {
        CheatHash = 0;
        const SCheatSequence& s = kCheatSequences[cheat];
        for (int i = 0; i < s.length; i++)
            Cheat_FoldInput(kCheatButtonKeys[s.buttons[i]]);
        EXPECT_EQ(CheatHash, kCheatValues[cheat]) << cheat;
        for (int other = 0; other < cheat; other++)
            EXPECT_NE(kCheatValues[cheat], kCheatValues[other]);
    }
    for (int a = 0; a < NUM_CHEAT_BUTTONS; a++)
        for (int b = 0; b < a; b++)
            EXPECT_NE(kCheatButtonKeys[a], kCheatButtonKeys[b]);
}

TEST_F(Cheats, OnlyTheFirstPressInOrderCounts)
{
    SControl& p = Pad[0];
    struct Case {
        const char* name;
        std::vector<SButton*> pressed;
        int taken; // -1: the hash stays
    };
    const Case cases[] = {
        {"cross and up: up", {&p.Cross, &p.Up}, CHEAT_UP},
        {"square and circle: circle", {&p.Square, &p.Circle}, CHEAT_CIRCLE},
        {"left and triangle: left", {&p.Triangle, &p.Left}, CHEAT_LEFT},
        {"right and down: right", {&p.Down, &p.Right}, CHEAT_RIGHT},
        {"square alone", {&p.Square}, CHEAT_SQUARE},
        {"shoulders, select and start", {&p.L1, &p.L2, &p.R1, &p.R2, &p.Select, &p.Start}, -1},
        {"nothing", {}, -1},
        {"pad 2's up", {&Pad[1].Up}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheatHash = 0x1234u;
        uint32_t expected = 0x1234u;
        if (c.taken >= 0) {
            expected = Cheat_Fold(expected, kCheatButtonKeys[c.taken]);
        }
        for (SButton* b : c.pressed)
            b->Triggered = 1;
        EXPECT_EQ(Cheat_CheckInput(), 0);
        EXPECT_EQ(CheatHash, expected);
        Pad_ClearAll();
    }
}

TEST_F(Cheats, SequencesFireOnTheirLastPressAndAReleaseVoidsThem)
{
    for (int cheat = 0; cheat < NUM_CHEATS; cheat++) {
        SCOPED_TRACE(cheat);
        CheatHash = 0;
        EXPECT_EQ(Enter(cheat), std::vector<int>{LastPress(cheat)});
        CheatHash = 0;
    }
    DebugReadout = 0;

    // L1 let go for one frame halfway: the rest of the sequence does nothing.
    const SCheatSequence& s = kCheatSequences[CHEAT_READOUT];
    int applied = 0;
    for (int i = 0; i < s.length; i++) {
        if (i == 3)
            applied += Frame({}, false);
        applied += Frame({&Button(s.buttons[i])});
    }
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(DebugReadout, 0);
    // A press of another button halfway spoils it too.
    CheatHash = 0;
    for (int i = 0; i < s.length; i++) {
        if (i == 2)
            applied += Frame({&Pad[0].Cross});
        applied += Frame({&Button(s.buttons[i])});
    }
    EXPECT_EQ(applied, 0);
    // While L1 stays down, pressing it again does not restart the sequence:
    // held without presses, the hash keeps its place.
    CheatHash = 0;
    for (int i = 0; i < s.length; i++) {
        applied += Frame({});
        applied += Frame({&Button(s.buttons[i])});
    }
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(DebugReadout, 1);
}

TEST_F(Cheats, WhatEachCheatDoes)
{
    // The readout toggles: entered again, it goes off.
    for (int expected : {1, 0, 1}) {
        CheatHash = 0;
        Enter(CHEAT_READOUT);
        EXPECT_EQ(DebugReadout, expected);
    }

    // Money: 2000 to the career total and the cash of player 1's skater only.
    Player_SetSkater(5, -1);
    SCharacterProgress* mine = Career_GetProgress(5, Player_GetCustomSlot(-1));
    SCharacterProgress* other = Career_GetProgress(4, Player_GetCustomSlot(-1));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    mine->CareerTotal = 100;
    mine->Cash = 50;
    other->Cash = 7;
    CheatHash = 0;
    Enter(CHEAT_MONEY);
    EXPECT_EQ(mine->CareerTotal, 2100);
    EXPECT_EQ(mine->Cash, 2050);
    EXPECT_EQ(other->Cash, 7);
    // Near the largest count it stops there rather than turning negative.
    mine->Cash = INT32_MAX - 10;
    CheatHash = 0;
    Enter(CHEAT_MONEY);
    EXPECT_EQ(mine->Cash, INT32_MAX);
    EXPECT_EQ(mine->CareerTotal, 4100);

    // No skater: the model cheats do nothing.
    CheatHash = 0;
    EXPECT_EQ(Enter(CHEAT_NARROW), std::vector<int>{LastPress(CHEAT_NARROW)});

    // The first skater's model narrower, then wider, across (x and z) by part
    // 0's full weight; its height stays.
    fixture::PsxFile f;
    for (int j = 0; j < MAX_RENDER_ITEMS; j++) {
        fixture::PsxModel m;
        m.verts = {{100, 7, -50, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        m.normals = {{0, -4096, 0, 0}};
        m.faces = {fixture::Quad(0, 1, 2, 3)};
        f.models.push_back(m);
    }
    f.items.push_back({0, 0, 0, 0, 0});
    writeData("skater.psx", fixture::BuildPsx(f).bytes);
    const int region = Spool_PSX("skater", 0, 0, 1);
    SpoolSync();
    ASSERT_GE(region, 0);
    SWorldServices services;
    services.skaterInfo = [](int, SPelkoSkaterInfo*) { return true; };
    World_InstallServices(services);
    auto* skater = new CPelko;
    skater->mRegion = uint8_t(region);
    for (int i = 0; i < MAX_RENDER_ITEMS; i++)
        skater->mAnimOrder[i] = uint8_t(i);
    const SVertex* v = Model_Verts(Spool_Model(region, 0));
    struct Step {
        int cheat, x, z;
    };
    for (const Step& s : {Step{CHEAT_NARROW, 60, -30}, Step{CHEAT_WIDE, 90, -45}}) {
        CheatHash = 0;
        Enter(s.cheat);
        EXPECT_EQ(v[0].x, s.x) << s.cheat;
        EXPECT_EQ(v[0].y, 7);
        EXPECT_EQ(v[0].z, s.z) << s.cheat;
    }
}

// The readout the first cheat shows, read back from the sprite text it draws:
// a glyph set whose palette numbers are the glyphs' indexes.
class Readout : public Cheats {
protected:
    void SetUp() override
    {
        Cheats::SetUp();
        glyphs_.start();
    }
    void TearDown() override
    {
        glyphs_.stop();
        Cheats::TearDown();
    }
    static char Glyph(int index)
    {
        if (index < 26)
            return char('A' + index);
        if (index >= 31 && index <= 40)
            return char('0' + index - 31);
        return '?';
    }
    // The text drawn from design (x, y): glyphs 9 units apart (6 wide, 3 between).
    static std::string TextAt(int x, int y)
    {
        std::vector<const POLY_FT4*> q;
        for (P_TAG* p : overlay())
            q.insert(q.begin(), reinterpret_cast<const POLY_FT4*>(p));
        for (size_t i = 0; i < q.size(); i++) {
            if (q[i]->x0 != Draw_ScaleX(x) || q[i]->y0 != Draw_ScaleY(y))
                continue;
            std::string text;
            for (size_t k = i;
                 k < q.size() && q[k]->y0 == Draw_ScaleY(y) && q[k]->x0 == Draw_ScaleX(x + 9 * int(k - i)); k++)
                text += Glyph(q[k]->clut);
            return text;
        }
        return "";
    }

    // One frame of the readout: queued by the panel's update, then drawn.
    static void Show()
    {
        Db_FlipClear();
        Font_Reset();
        Panel_Update();
        Font_Display();
    }

    SpriteGlyphs glyphs_;
};

TEST_F(Readout, TheFirstCheatShowsTheRestartPointUsageAndCounter)
{
    fixture::TrigFile file;
    file.addRestart("ACK");
    writeData("level.trg", file.bytes());
    Trig_LoadFile("level");
    CurrentRestart = 0;
    GFrameCount = 4321;
    PolyBufferBytesUsed = Db_PolyBufferSize() / 4;

    Show();
    EXPECT_EQ(TextAt(24, 217), "") << "off until the cheat";

    Enter(CHEAT_READOUT);
    Show();
    EXPECT_EQ(TextAt(23, 195), "ACK");
    EXPECT_EQ(TextAt(24, 217), "25");
    EXPECT_EQ(TextAt(85, 217), "4321");
    EXPECT_FALSE(TextAt(49, 217).empty()) << "the free memory";

    // No restart point set: no name.
    CurrentRestart = 0xFFFF;
    Show();
    EXPECT_EQ(TextAt(23, 195), "");
    EXPECT_EQ(TextAt(85, 217), "4321");
}
