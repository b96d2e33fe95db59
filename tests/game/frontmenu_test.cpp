// The in-game menu list: navigation with its repeat, hidden entries, layout,
// look-ups, drawing, and the button prompts with their icons.
#include "game/frontmenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sfx.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "render/font.h"
#include "render/message.h"
#include "runtime/globals.h"
#include "support/fntfile.h"
#include "support/logfile.h"
#include "support/twod_env.h"
#include "world/spritetext.h"

namespace {

using fixture::Fnt;
using fixture::FntLayout;
using fixture::SimpleFont;

constexpr int kSelected = 256;
constexpr int kUnselected = 128;

struct MenuSoundLog : SFXSink {
    int PlayX(int id, short volume, int) override
    {
        played.push_back({id, volume});
        return -1;
    }
    std::vector<std::pair<int, int>> played;
};

class Menus : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        FontManager::Init();
        FntLayout font = SimpleFont(96, 8, 6, std::vector<int>(96, 6));
        font.palette = {0, 0x7FFF};
        writeData("ingame1.fnt", Fnt(font));
        Mess_LoadFont("ingame1.fnt", 2, 2);
        Mess_Font().mDropShadow = 0;
        SFX_SetSinkForTest(&sounds_);
        // The button icons as a level's sequence holds them: the frame count,
        // then the cross and the triangle, each 16 texels square.
        buttons_[0] = 2;
        const SSpriteFrame frames[2] = {{0, 0, 16, 16, 0}, {2, 1, 16, 16, 0}};
        std::memcpy(&buttons_[1], frames, sizeof frames);
        ButtonIconAnim = &buttons_[1];
    }
    void TearDown() override
    {
        SFX_SetSinkForTest(nullptr);
        Mess_UnloadFont();
        TwoDTest::TearDown();
    }
    // A menu of the given texts, every one shown, the first selected.
    static FrontMenu Make(std::initializer_list<const char*> texts, int pitch = 22)
    {
        FrontMenu m(256, 60, 0, kSelected, kUnselected, pitch);
        for (const char* t : texts)
            m.Add(t);
        return m;
    }
    static void Hold(bool up, bool down)
    {
        Pad[0].Up.IsDown = up;
        Pad[0].Down.IsDown = down;
    }
    // The glyph quads linked into the overlay, in the order they were drawn.
    static std::vector<POLY_FT4*> Quads()
    {
        std::vector<POLY_FT4*> out;
        for (P_TAG* p : overlay())
            out.insert(out.begin(), reinterpret_cast<POLY_FT4*>(p));
        return out;
    }

    MenuSoundLog sounds_;
    uint32_t buttons_[5] = {};
};

} // namespace

TEST_F(Menus, HeldButtonsMoveOnceThenRepeatAndScalesFollow)
{
    struct Case {
        const char* name;
        bool up, down;
        int pad;
        std::vector<int> moveFrames;
        int endSelection;
    };
    const Case cases[] = {
        {"down", false, true, 0, {0, 16, 20, 24}, 0},
        {"up on pad 2", true, false, 1, {0, 16, 20, 24}, 0},
        // Up first, then down: each frame's moves undo each other.
        {"both", true, true, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontMenu m = Make({"Continue", "Retry", "Sound Levels", "End Run"});
        sounds_.played.clear();
        Pad_ClearAll();
        m.Update(); // nothing held: the count starts from nothing
        Pad[c.pad].Up.IsDown = c.up;
        Pad[c.pad].Down.IsDown = c.down;
        std::vector<int> moves;
        // Frames of two vertical blanks.
        for (int frame = 0; frame < 26; frame++) {
            const int before = m.mSelection;
            m.Update();
            if (m.mSelection != before)
                moves.push_back(frame);
            Vblanks.fetch_add(2);
        }
        EXPECT_EQ(moves, c.moveFrames);
        EXPECT_EQ(m.mSelection, c.endSelection);
        const size_t expectedSounds = c.up && c.down ? 8 : 4;
        ASSERT_EQ(sounds_.played.size(), expectedSounds);
        EXPECT_EQ(sounds_.played[0], (std::pair<int, int>{6, 8192}));
    }

    // The scales: the left entry shrinks and the new one grows by 40 a frame.
    FrontMenu m = Make({"a", "b", "c"});
    Pad_ClearAll();
    m.Update(); // the repeat count is shared: let go first
    Hold(false, true);
    const int16_t Scale0[] = {216, 176, 136, 128, 128};
    const int16_t Scale1[] = {168, 208, 248, 256, 256};
    for (int frame = 0; frame < 5; frame++) {
        m.Update();
        Hold(false, false);
        EXPECT_EQ(m.mEntries[0].currentScale, Scale0[frame]) << frame;
        EXPECT_EQ(m.mEntries[1].currentScale, Scale1[frame]) << frame;
    }
    EXPECT_EQ(m.mSelection, 1);
    // Select is at once.
    m.Select(2);
    EXPECT_EQ(m.mEntries[2].currentScale, kSelected);
    EXPECT_EQ(m.mEntries[1].currentScale, kUnselected);
    EXPECT_STREQ(m.GetCurrentText(), "c");
}

// The pause menu runs in the level loop, which runs as fast as the display
// flips: taps of 60 to 300 ms move the highlight once however many passes see
// them, and a hold repeats after 16 frames of two vertical blanks.
TEST_F(Menus, HeldButtonRepeatIsTimedNotCountedInPasses)
{
    struct Case {
        const char* name;
        int passesPerVblank;
        int heldVblanks;
        size_t moves;
    };
    const Case cases[] = {
        {"a 60 ms tap at 300 passes a second", 5, 4, 1},    {"a 150 ms tap at 300 passes a second", 5, 9, 1},
        {"a 300 ms tap at 300 passes a second", 5, 18, 1},  {"a 300 ms tap at 73 passes a second", 1, 18, 1},
        {"a 600 ms hold at 300 passes a second", 5, 36, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontMenu m = Make({"Continue", "Retry", "Sound Levels", "End Run"});
        Pad_ClearAll();
        m.Update();
        sounds_.played.clear();
        Hold(false, true);
        for (int vblank = 0; vblank < c.heldVblanks; vblank++) {
            for (int pass = 0; pass < c.passesPerVblank; pass++)
                m.Update();
            Vblanks.fetch_add(1);
        }
        EXPECT_EQ(sounds_.played.size(), c.moves) << "one move sound a move";
        EXPECT_EQ(m.mSelection, c.moves % 4);
    }
}

TEST_F(Menus, HiddenEntriesAreSkipped)
{
    struct Case {
        const char* name;
        int selected;
        std::vector<const char*> hidden;
        int next;
    };
    const Case cases[] = {
        {"the next one", 1, {"b"}, 2},
        {"past a run of hidden ones", 1, {"b", "c"}, 3},
        {"round from the last", 3, {"d"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontMenu m = Make({"a", "b", "c", "d"});
        m.Select(c.selected);
        for (const char* h : c.hidden)
            m.Disable(h);
        m.Update();
        EXPECT_EQ(m.mSelection, c.next);
        EXPECT_EQ(m.mEntries[c.selected].currentScale, kUnselected);
        EXPECT_EQ(m.mEntries[c.next].targetScale, kSelected);
        EXPECT_EQ(m.mEntries[c.next].currentScale, kUnselected + 40) << "grows from the unselected scale";
    }

    // Moving steps over hidden entries both ways.
    FrontMenu m = Make({"a", "b", "c", "d"});
    m.Disable("b");
    m.Disable("d");
    Hold(false, true);
    m.Update();
    EXPECT_EQ(m.mSelection, 2);
    Pad_ClearAll();
    m.Update();
    Hold(true, false);
    m.Update();
    EXPECT_EQ(m.mSelection, 0);
    Pad_ClearAll();
    m.Update();
    Hold(true, false);
    m.Update();
    EXPECT_EQ(m.mSelection, 2) << "up from the first wraps to the last shown";
    EXPECT_FALSE(m.IsShown("D"));
    m.Enable("d");
    EXPECT_TRUE(m.IsShown("D"));

    // With nothing shown the update ends, and navigation too.
    FrontMenu none = Make({"Retry", "Quit"});
    none.Select(1);
    none.Disable("Retry");
    none.Disable("Quit");
    Pad_ClearAll();
    none.Update();
    Hold(false, true);
    none.Update();
    EXPECT_LT(none.mSelection, 2);
    FrontMenu empty(256, 60, 0, kSelected, kUnselected, 22);
    empty.Update();
    EXPECT_EQ(empty.mSelection, 0);
}

TEST_F(Menus, CentringFindingAndTheEntryLimit)
{
    struct Case {
        int entries, hidden, pitch, top;
    };
    const Case cases[] = {{1, 0, 22, 120}, {9, 0, 22, 32}, {4, 1, 20, 100}, {2, 0, 21, 109}};
    const char* const texts[9] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        FrontMenu m(256, 0, 0, kSelected, kUnselected, c.pitch);
        for (int i = 0; i < c.entries; i++)
            m.Add(texts[i]);
        for (int i = 0; i < c.hidden; i++)
            m.Disable(texts[i]);
        m.Centre();
        EXPECT_EQ(m.mTop, c.top);
    }

    FrontMenu m = Make({"no", "yes"});
    EXPECT_EQ(m.Find("YES"), 1);
    EXPECT_TRUE(m.IsCurrent("NO"));
    EXPECT_FALSE(m.IsCurrent("yes"));
    EXPECT_EQ(TestLog().find("Entry not found"), std::string::npos);
    EXPECT_EQ(m.Find("maybe"), 0);
    EXPECT_EQ(m.Find("ye"), 0) << "whole texts only";
    EXPECT_NE(TestLog().find("Entry not found"), std::string::npos);

    FrontMenu full(256, 0, 0, kSelected, kUnselected, 10);
    for (int i = 0; i < kFrontMenuEntries; i++)
        full.Add("x");
    EXPECT_EQ(TestLog().find("Too many entries added to menu"), std::string::npos);
    full.Add("sixteenth");
    EXPECT_EQ(full.mCount, kFrontMenuEntries);
    EXPECT_NE(TestLog().find("Too many entries added to menu"), std::string::npos);
    EXPECT_EQ(full.Find("sixteenth"), 0);

    // A selection outside the entries stays inside them.
    full.Select(200);
    EXPECT_EQ(full.mSelection, 0);
}

TEST_F(Menus, DrawingShowsShownEntriesInTheirColoursAndPlaces)
{
    FrontMenu m(100, 50, 1, kUnselected, kUnselected, 30);
    for (const char* t : {"AB", "CD", "EF", "GH"})
        m.Add(t);
    m.Disable("CD");
    m.Select(2);
    m.mEntries[3].currentScale = 0; // shrunk away: not drawn, but it keeps its room
    m.mEntries[2].currentScale = kUnselected;
    m.Draw();
    const std::vector<POLY_FT4*> q = Quads();
    ASSERT_EQ(q.size(), 4u);
    // "AB" grey on the first line; "EF" gold on the next (the hidden "CD" takes no room).
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ((std::vector<int>{q[i]->tag.r0, q[i]->tag.g0, q[i]->tag.b0}), (std::vector<int>{122, 122, 122}));
        EXPECT_EQ((std::vector<int>{q[i + 2]->tag.r0, q[i + 2]->tag.g0, q[i + 2]->tag.b0}),
                  (std::vector<int>{182, 132, 36}));
    }
    EXPECT_EQ(q[0]->x0, Draw_ScaleX(100)) << "left-justified at x";
    EXPECT_EQ(q[2]->y0 - q[0]->y0, Draw_ScaleY(30));
}

TEST_F(Menus, PromptsDrawTheirIconAndWord)
{
    struct Case {
        const char* name;
        void (*draw)();
        int iconX, iconY, iconW, glyphs, justifyAfter;
    };
    // Icons are 16 texels wide, 25 design units; the triangle's frame sits at (2, 1).
    const Case cases[] = {
        {"select", Front_DrawSelectPrompt, 320, 211, 25, 6, 1},
        {"back", Front_DrawBackPrompt, 64 + 3, 212, 25, 6, 1},
        {"button", [] { Front_DrawButtonPrompt("Continue"); }, 192, 219, 25, 8, 0},
        {"menu", Front_DrawMenuPrompts, 320, 211, 25, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db_FlipClear();
        Mess_SetJustify(2);
        c.draw();
        const std::vector<POLY_FT4*> q = Quads();
        const int icons = c.glyphs == 12 ? 2 : 1;
        ASSERT_EQ(q.size(), size_t(c.glyphs + icons));
        const POLY_FT4* icon = nullptr;
        for (const POLY_FT4* p : q)
            if (p->x0 == Draw_ScaleX(c.iconX) && p->y0 == Draw_ScaleY(c.iconY))
                icon = p;
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->x3, Draw_ScaleX(c.iconX + c.iconW));
        EXPECT_EQ(icon->y3, Draw_ScaleY(c.iconY + 16));
        EXPECT_EQ(Mess_Font().mHAlign, c.justifyAfter) << "0 left, 1 centred";
        // The words in the prompts' colour.
        EXPECT_EQ((std::vector<int>{q[0]->tag.r0, q[0]->tag.g0, q[0]->tag.b0}), (std::vector<int>{150, 100, 25}));
    }

    // A primitive buffer with room for the word alone: the word, no icon.
    Db_FlipClear();
    char* const end = PolyBufferEnd;
    PolyBufferEnd = PolyBufferNext + 6 * sizeof(POLY_FT4);
    Front_DrawSelectPrompt();
    PolyBufferEnd = end;
    EXPECT_EQ(Quads().size(), 6u);

    // No sequence: reported, and the word still drawn.
    Db_FlipClear();
    ButtonIconAnim = nullptr;
    Front_DrawBackPrompt();
    EXPECT_EQ(Quads().size(), 6u);
    EXPECT_NE(TestLog().find("no buttons"), std::string::npos);
}
