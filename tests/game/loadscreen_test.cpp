// The loading screen: the picture and hint lines per game type (golden frames
// of TAG and of a demo), the bar's span, and the wait for cross: a cross still
// held counts only once let go, the first frame of play sees no press, Escape
// is triangle (an abort) while the screen waits and start afterwards.
#include "game/loadscreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "runtime/standin.h"
#include "game/main.h"
#include "game/front/frontend2.h"
#include "game/front/netmenu.h"
#include "game/player.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/netgame.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/d3dtimer.h"
#include "pc/pcinput.h"
#include "platform/display.h"
#include "platform/headless/headless_backend.h"
#include "platform/input_events.h"
#include "platform/platform.h"
#include "render/db.h"
#include "render/font.h"
#include "render/pal.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/gameheap.h"
#include "support/headless_display.h"
#include "support/logfile.h"
#include "support/netpeer.h"
#include "support/pngdump.h"
#include "support/reset.h"
#include "support/surface_pixels.h"
#include "support/tempdir.h"
#include "support/waits.h"
#include "base/services.h"

namespace {

using plat::Key;

// RGB565 of the fixture's picture colours as the device shows them.
constexpr uint16_t kBlack = 0;

// Key changes delivered when the given number of frames has been shown.
class KeyScript : public plat::HeadlessBackend {
public:
    struct Event {
        uint32_t flip;
        Key key;
        bool down;
    };
    KeyScript() { plat::InstallBackend(*this); }
    ~KeyScript() override { plat::UninstallBackend(); }
    KeyScript(const KeyScript&) = delete;
    KeyScript& operator=(const KeyScript&) = delete;
    void add(uint32_t flip, Key key, bool down) { events_.push_back({flip, key, down}); }
    // Called with the number of frames shown, each time the window is drained.
    std::function<void(uint32_t)> onPump;
    void PumpEvents() override
    {
        HeadlessBackend::PumpEvents();
        if (onPump)
            onPump(plat::FlipCount());
        while (next_ < events_.size() && events_[next_].flip <= plat::FlipCount()) {
            plat::InputEvent e;
            e.kind = plat::InputEvent::Kind::Key;
            e.key = events_[next_].key;
            e.down = events_[next_].down;
            plat::DeliverInputEvent(e);
            next_++;
        }
    }

private:
    std::vector<Event> events_;
    size_t next_ = 0;
};

class LoadScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartHeadlessDisplay(640, 480, false);
        D3DPOLY_Startup();
        D3DTEX_Init();
        Db_Init(0, 0);
        Pal_Init();
        InitDirectInput(nullptr, nullptr);
        Pad_InitAtStart();
        FileIO_Init();
        FontManager::Init();
        StandIn_SetRecorder(&calls_);
        StartTestLog();
        // Glyphs of palette colour 1 (white).
        fixture::FntLayout font = fixture::SimpleFont(75, 8, 6);
        font.palette = {0, 0x7FFF};
        dir_.write("data/r7font1.fnt", fixture::Fnt(font));
        dir_.write("data/r7pressx.bmp", fixture::TwoColourPicture(64, 16, 0x000000FF, 0x00FFFFFF));
    }
    void TearDown() override
    {
        StandIn_SetRecorder(nullptr);
        D3DTEX_ClearTextureList();
        Db_FreeBuffers();
        StopHeadlessDisplay();
        Pal_Cleanup();
    }
    static uint16_t shown(int x, int y) { return SurfacePixel(lpPrimaryBuffer, x, y); }
    static uint32_t frameHash() { return SurfaceHash(lpPrimaryBuffer, 640, 480); }
    static void dump(const std::string& name)
    {
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/" + name + ".png");
    }
    std::string log() const { return dir_.read("ZKPCERR.LOG"); }
    // Taps cross so the screen shown ends its wait and frees its pictures.
    void finish()
    {
        keys_.add(plat::FlipCount(), plat::KEY_Space, true);
        keys_.add(plat::FlipCount() + 1, plat::KEY_Space, false);
        LoadScreen_WaitForButton();
    }

    TempDir dir_;
    ResetScope reset_;
    KeyScript keys_;
    GameHeapScope heap_{dir_};
    std::vector<std::string> calls_;
};

TEST_F(LoadScreenTest, EachGameTypeShowsItsPictureAndBar)
{
    struct Case {
        const char* name;
        int game;
        int level;
        uint8_t demo;
        uint8_t park;
        const char* picture; // null: none asked for
        bool checklist;
        int seconds;
    };
    const Case cases[] = {
        {"free skate", GAME_PRACTICE, 0, 0, 0, "load_fre.bmp", false, 13},
        {"single session", GAME_SINGLE, 0, 0, 0, "load_sin.bmp", false, 13},
        {"trick attack", GAME_TRICK, 0, 0, 0, "load_tri.bmp", false, 13},
        {"HORSE", GAME_HORSE, 0, 0, 0, "load_hor.bmp", false, 13},
        {"graffiti", GAME_GRAFFITI, 0, 0, 0, "loadingg.bmp", false, 13},
        {"tag", GAME_TAG, 0, 0, 0, "load_tag.bmp", false, 13},
        {"contest", GAME_CONTEST, 0, 0, 0, "load_con.bmp", false, 13},
        {"skate shows none", GAME_SKATE, 0, 0, 0, nullptr, false, 13},
        {"hoops shows none", GAME_HOOPS, 0, 0, 0, nullptr, false, 13},
        {"a demo", GAME_SINGLE, 0, 1, 0, "loadingt.bmp", false, 12},
        {"career on the contest level 0", GAME_CAREER, 0, 0, 0, nullptr, false, 13},
        {"career on a plain level", GAME_CAREER, 2, 0, 0, "r7bgd6.bmp", true, 13},
        {"career in a generated park", GAME_CAREER, 1, 0, 1, "r7bgd6.bmp", true, 17},
    };
    const char* const pictures[] = {"load_fre.bmp", "load_sin.bmp", "load_tri.bmp", "load_hor.bmp", "loadingg.bmp",
                                    "load_tag.bmp", "load_con.bmp", "loadingt.bmp", "r7bgd7.bmp",   "r7bgd6.bmp"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartTestLog();
        calls_.clear();
        GGame = c.game;
        GLevel = c.level;
        DemoMode = c.demo;
        PlayingEditedPark = c.park;
        Vblanks.store(500);
        const uint32_t flips = plat::FlipCount();
        LoadScreen_Show();
        // The pictures are missing: the one asked for is named in the log.
        for (const char* p : pictures) {
            const bool asked = c.picture != nullptr && std::string(p) == c.picture;
            EXPECT_EQ(log().find(std::string("picture ") + p + " not found") != std::string::npos, asked) << p;
        }
        // The career's checklist asks for its tick.
        EXPECT_EQ(log().find("r7_scrib.bmp") != std::string::npos, c.checklist);
        EXPECT_EQ(plat::FlipCount() - flips, 2u) << "both display buffers get the picture";
        const SLoadScreenBar& bar = LoadScreenBar;
        EXPECT_EQ(bar.Active, 1);
        // Started after the screen was drawn, whose frames moved the clock on.
        EXPECT_EQ(bar.Start, Vblanks.load());
        EXPECT_GE(bar.Start, 500u);
        EXPECT_EQ(bar.Total, c.seconds * 60);
        EXPECT_EQ((std::vector<int>{bar.X, bar.Y, bar.Width, bar.Height}), (std::vector<int>{156, 210, 200, 3}));
        finish();
        EXPECT_EQ(bar.Active, 0);
    }
}

TEST_F(LoadScreenTest, TheBarRunsOverItsTimeAndStopsOrWaitsOnAnAbort)
{
    Vblanks.store(100);
    LoadScreen_StartBar(13, 210, 200, 3);
    struct Step {
        uint32_t vblanks;
        int elapsed;
    };
    for (const Step s : {Step{100, 0}, Step{490, 390}, Step{880, 780}, Step{5000, 780}}) {
        Vblanks.store(s.vblanks);
        LoadScreen_UpdateBar();
        EXPECT_EQ(LoadScreenBar.Elapsed, s.elapsed) << s.vblanks;
    }
    // Stopped, or with the load aborted, the bar holds still.
    Vblanks.store(200);
    GLoadAborted = 1;
    LoadScreen_UpdateBar();
    EXPECT_EQ(LoadScreenBar.Elapsed, 780);
    GLoadAborted = 0;
    LoadScreen_StopBar();
    LoadScreen_UpdateBar();
    EXPECT_EQ(LoadScreenBar.Elapsed, 780);
    // The file channel steps the bar through its hook as a file loads.
    SBaseServices services;
    services.updateLoadingBar = LoadScreen_UpdateBar;
    Base_InstallServices(services);
    LoadScreen_StartBar(1, 210, 200, 3);
    Vblanks.store(230);
    dir_.write("data/some.bin", std::string(64, 'x'));
    Mem_Delete(FileIO_OpenLoad("some.bin", 1));
    EXPECT_EQ(LoadScreenBar.Elapsed, 30);
    Base_InstallServices({});
}

// The TAG screen: its picture at the top left and seven hint lines centred on
// x 256 at y 60 + 20 x line (design space; the screen doubles y and scales x
// by 1.25).
TEST_F(LoadScreenTest, GoldenFrameOfTheTagScreen)
{
    dir_.write("data/load_tag.bmp", fixture::TwoColourPicture(64, 32, 0x00FF0000, 0x0000FF00));
    GGame = GAME_TAG;
    LoadScreen_Show();
    dump("loadscreen_tag");
    // The picture: red then green over 80 x 64 screen pixels.
    EXPECT_NE(shown(10, 10), kBlack);
    EXPECT_NE(shown(70, 10), kBlack);
    EXPECT_NE(shown(10, 10), shown(70, 10));
    EXPECT_EQ(shown(100, 10), kBlack);
    EXPECT_EQ(shown(10, 80), kBlack);
    // Each hint line leaves glyph pixels on its row around the centre line and
    // nothing between the rows.
    for (int line = 0; line < 7; line++) {
        SCOPED_TRACE(line);
        const int y = (60 + 20 * line) * 2;
        int lit = 0;
        for (int x = 160; x < 480; x++)
            for (int dy = -16; dy < 16; dy++)
                lit += shown(x, y + dy) != kBlack ? 1 : 0;
        EXPECT_GT(lit, 100);
        int gap = 0;
        for (int x = 160; x < 480; x++)
            gap += shown(x, y + 22) != kBlack ? 1 : 0;
        EXPECT_EQ(gap, 0);
    }
    EXPECT_EQ(frameHash(), 0x4ef08645u) << std::hex << frameHash();
    finish();
}

TEST_F(LoadScreenTest, GoldenFrameOfTheDemoScreen)
{
    dir_.write("data/loadingt.bmp", fixture::TwoColourPicture(64, 32, 0x000000FF, 0x00FFFF00));
    DemoMode = 1;
    LoadScreen_Show();
    dump("loadscreen_demo");
    EXPECT_NE(shown(10, 10), kBlack);
    EXPECT_NE(shown(70, 10), kBlack);
    // No hint lines.
    for (int y = 100; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4)
            ASSERT_EQ(shown(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(frameHash(), 0x145c3ec5u) << std::hex << frameHash();
    finish();
}

// ---- the wait for cross ------------------------------------------------------------

class WaitTest : public LoadScreenTest {
protected:
    // Shows a screen without a picture (two frames) and waits; the number of
    // frames shown when the wait ended.
    uint32_t showAndWait()
    {
        LoadScreen_Draw(nullptr, nullptr);
        LoadScreen_WaitForButton();
        return plat::FlipCount();
    }
    int count(const std::string& name) const
    {
        int n = 0;
        for (const std::string& c : calls_)
            n += c == name ? 1 : 0;
        return n;
    }
};

TEST_F(WaitTest, ACrossHeldWhenTheScreenComesUpEndsTheWaitOnlyOnceLetGo)
{
    keys_.add(0, plat::KEY_Space, true);
    keys_.add(9, plat::KEY_Space, false);
    // Let go at the 9th frame: the pass that sees it has shown the 10th.
    EXPECT_EQ(showAndWait(), 10u);
    EXPECT_EQ(GLoadAborted, 0);
    // Each frame of the wait for the release ran the network step.
    EXPECT_EQ(int(gNetGame.passCounter), 7);
    EXPECT_EQ(Pad[0].Cross.Triggered, 0);
    EXPECT_EQ(Pad[1].Cross.Triggered, 0);
    // The first frame of play reads the pads and sees no cross press.
    Pad_Update();
    EXPECT_EQ(Pad[0].Cross.Triggered, 0);
    EXPECT_EQ(Pad[0].Cross.IsDown, 0);
}

TEST_F(WaitTest, APressDuringTheWaitEndsItWhenLetGo)
{
    keys_.add(5, plat::KEY_Return, true);
    keys_.add(7, plat::KEY_Return, false);
    EXPECT_EQ(showAndWait(), 8u);
    EXPECT_EQ(GLoadAborted, 0);
    Pad_Update();
    EXPECT_EQ(Pad[0].Cross.Triggered, 0);
}

// From play mode, Escape is triangle while the screen waits (an abort) and
// start once it is over, unless the run is automatic or a demo, where the
// screen leaves the keyboard's mode alone.
void EscapeCase(int32_t autoTest, uint8_t demo, bool aborts, KeyScript& keys, uint32_t (*wait)())
{
    PCINPUT_SetEscapeMode(0);
    GAutoTest = autoTest;
    DemoMode = demo;
    keys.add(4, plat::KEY_Escape, true);
    // Cross ends the waits that Escape does not.
    if (!aborts) {
        keys.add(8, plat::KEY_Space, true);
        keys.add(10, plat::KEY_Space, false);
    }
    EXPECT_EQ(wait(), aborts ? 5u : 11u);
    EXPECT_EQ(GLoadAborted, aborts ? 1 : 0);
    // Play mode: the held Escape reads as start, not triangle.
    Pad_Update();
    EXPECT_EQ(Pad[0].Start.IsDown, 1);
    EXPECT_EQ(Pad[0].Triangle.IsDown, 0);
}

uint32_t ShowAndWait()
{
    LoadScreen_Draw(nullptr, nullptr);
    LoadScreen_WaitForButton();
    return plat::FlipCount();
}

TEST_F(WaitTest, EscapeAbortsTheWaitOfAPlayedLoadAndIsStartAfterwards) { EscapeCase(0, 0, true, keys_, ShowAndWait); }

TEST_F(WaitTest, EscapeStaysStartWhileTheScreenOfAnAutomaticRunWaits) { EscapeCase(1, 0, false, keys_, ShowAndWait); }

TEST_F(WaitTest, EscapeStaysStartWhileTheScreenOfADemoWaits) { EscapeCase(0, 1, false, keys_, ShowAndWait); }

TEST_F(WaitTest, TriangleOnTheFirstPadAbortsTheWait)
{
    keys_.add(3, plat::KEY_V, true);
    EXPECT_EQ(showAndWait(), 4u);
    EXPECT_EQ(GLoadAborted, 1);
}

// ---- the versus picture of a network game --------------------------------------

class VersusTest : public WaitTest {
protected:
    void SetUp() override
    {
        WaitTest::SetUp();
        dir_.write("data/mainf.fnt", fixture::MenuFont());
        dir_.write("data/r7font2.fnt", fixture::MenuFont());
        dir_.write("data/r7versus.bmp", fixture::TwoColourPicture(64, 32, 0xFF0000, 0xFF0000));
        dir_.write("data/face1.bmp", fixture::TwoColourPicture(32, 32, 0x00FF00, 0x00FF00));
        dir_.write("data/face2.bmp", fixture::TwoColourPicture(32, 32, 0x0000FF, 0x0000FF));
        for (int i = 0; i < kNumSkaters; i++)
            table_[i] = SkaterTable[i];
        table_[3].FaceBitmap = "face1.bmp";
        table_[3].DisplayName = "ZEKE TEST";
        table_[5].FaceBitmap = "face2.bmp";
        table_[5].DisplayName = "KIM TEST";
        Player_SetSkaterTableForTest(table_);
        Player_SetSkater(3, 0);
        Player_SetSkater(5, 1);
        FrontEnd2_Level = 0;
        gNetGame.enabled = true;
    }
    // Screen pixels of a design-space point (x by 1.25, y by 2).
    static uint16_t at(int x, int y) { return shown(x * 5 / 4, y * 2); }
    static int litIn(int x0, int y0, int x1, int y1)
    {
        int lit = 0;
        for (int y = y0 * 2; y < y1 * 2; y++)
            for (int x = x0 * 5 / 4; x < x1 * 5 / 4; x++)
                lit += shown(x, y) != kBlack ? 1 : 0;
        return lit;
    }
    // A wait ended by a cross tapped at frame 3, in a session or not; the
    // frames shown, and whether a versus screen was built meanwhile.
    uint32_t tappedWait(bool inSession, bool* built)
    {
        gNetGame.inSession = inSession;
        keys_.add(3, plat::KEY_Space, true);
        keys_.add(4, plat::KEY_Space, false);
        *built = false;
        keys_.onPump = [built](uint32_t) { *built |= gNetMenu.versus != nullptr; };
        return showAndWait();
    }

    SSkaterInfo table_[kNumSkaters];
};

TEST_F(VersusTest, OutsideASessionTheCallsDoNothingAndBuildNothing)
{
    bool built = true;
    tappedWait(false, &built);
    EXPECT_FALSE(built);
    // Nothing drawn, and no network step but the release's own.
    EXPECT_EQ(litIn(0, 0, 512, 200), 0);
    EXPECT_EQ(int(gNetGame.passCounter), 1);
    EXPECT_EQ(log().find("r7versus.bmp"), std::string::npos);
}

TEST_F(VersusTest, GoldenFrameOfBothFacesNamesAndTheLevel)
{
    bool built = false;
    const uint32_t end = tappedWait(true, &built);
    EXPECT_TRUE(built);
    // Deleted with the wait, its fonts with it.
    EXPECT_EQ(gNetMenu.versus, nullptr);
    EXPECT_EQ(log().find("Font mainf.fnt is not loaded"), std::string::npos);
    // The pump ran with every frame of the wait, and once more in the release.
    EXPECT_EQ(int(gNetGame.passCounter), int(end) - 2 + 1);
    dump("loadscreen_versus");
    // The picture at (220, 60), 64 x 32; the faces at (108, 90) and (364, 90).
    EXPECT_EQ(at(230, 70), at(270, 85));
    EXPECT_NE(at(230, 70), kBlack);
    EXPECT_NE(at(115, 100), kBlack);
    EXPECT_NE(at(370, 100), kBlack);
    EXPECT_NE(at(115, 100), at(370, 100));
    EXPECT_NE(at(115, 100), at(230, 70));
    EXPECT_EQ(at(200, 100), kBlack);
    // The names over the faces and the level's line below them.
    EXPECT_GT(litIn(90, 58, 166, 68), 20);
    EXPECT_GT(litIn(346, 58, 422, 68), 20);
    EXPECT_EQ(litIn(180, 58, 210, 68), 0);
    EXPECT_GT(litIn(150, 172, 362, 188), 40);
    EXPECT_EQ(litIn(0, 130, 512, 170), 0);
    EXPECT_EQ(frameHash(), 0xaf0c23c5u) << std::hex << frameHash();
}

TEST_F(VersusTest, ALostSessionStopsThePumpAndThePictureTogether)
{
    // The peer is silent until it leaves: the game's time-out for silence
    // must not come first, however slow the frames before.
    plat::NetSettings settings = LoopbackNetSettings(kHangMs);
    NetEnvironment env{settings};
    NETGAME_ParseOptions("-NH");
    NETGAME_Init(nullptr);
    ASSERT_TRUE(gNetGame.inSession);
    TestPeer peer{settings};
    ASSERT_TRUE(peer.JoinFirst(
        kNetGameApplication, "peer", [] { NETGAME_Update(); }, kHangMs));
    ASSERT_TRUE(WaitFor([] { return gNetGame.pinnedPeer != 0; }, [] { NETGAME_Update(); }, kHangMs));

    // The peer leaves at frame kLeave; cross is pressed kAfter frames after
    // the game has seen it go, however many frames that took (a hung run
    // presses it after the bound, and fails below).
    constexpr uint32_t kLeave = 10, kAfter = 65;
    std::vector<unsigned> passes;
    std::vector<bool> pictured;
    uint32_t lostAt = 0, pressAt = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    keys_.onPump = [&](uint32_t flip) {
        if (flip == kLeave)
            peer.session.Close();
        if (flip >= 3 && (pressAt == 0 || flip < pressAt)) {
            passes.push_back(gNetGame.passCounter);
            pictured.push_back(at(230, 70) != kBlack);
        }
        if (lostAt == 0 && !gNetGame.inSession)
            lostAt = flip;
        if (pressAt == 0 && (lostAt != 0 || std::chrono::steady_clock::now() > giveUp)) {
            pressAt = flip + kAfter;
            keys_.add(pressAt, plat::KEY_Space, true);
            keys_.add(pressAt + 1, plat::KEY_Space, false);
        }
    };
    showAndWait();
    ASSERT_GT(lostAt, kLeave);
    EXPECT_NE(log().find("\" has left"), std::string::npos);
    // Before the loss every frame pumped and showed the picture; from the
    // frame after it neither.
    const size_t lost = lostAt - 3;
    for (size_t i = 1; i + 1 < lost; i++) {
        EXPECT_EQ(passes[i], passes[i - 1] + 1) << i;
        EXPECT_TRUE(pictured[i]) << i;
    }
    for (size_t i = lost + 2; i < passes.size(); i++) {
        EXPECT_EQ(passes[i], passes[lost + 1]) << i;
        EXPECT_FALSE(pictured[i]) << i;
    }
    // The screen built before the loss still goes with the wait.
    EXPECT_EQ(gNetMenu.versus, nullptr);
}

} // namespace
