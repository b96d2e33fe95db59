/*
 * Checks the program's outer shell: command line, file opening, options file, message pump, window
 * procedure, leak report and the check for game data. Messages are either posted to a queue that
 * WinYield drains into the window procedure, or handed to WINMAIN_WindowProc directly. A real exit
 * would end the test process, so tests that reach one set ThrowExitCalled as the exit hook and
 * expect ExitCalled. Much of the state is global: switches, display pointers, services, viewer
 * flags and the queue. A test therefore has to put back what it changed, through ResetScope or by
 * hand.
 */
#include "pc/winmain.h"

#include <gtest/gtest.h>

#include "support/dialogscreen.h"
#include "support/exit_trap.h"
#include "support/headless_display.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "runtime/globals.h"
#include "pc/netgame.h"
#include "pc/d3dscreen.h"
#include "pc/pchost.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "world/d3dmodel.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "pc/services.h"

namespace {

// One command line and the values the globals must hold after it is parsed. The rows are filled by
// position, so a new field needs its column in every row.
struct CommandLineCase {
    const char* line;
    int players, autoTest, autoLevel, liveForever, software, dump, width, height;
    bool network;
};

TEST(CommandLine, SwitchesFillTheGlobals)
{
    // Some rows depend on order. -I counts only once an automatic test is on, so "-I -A1" leaves
    // LiveForever 0 and "-A1 -I" sets it. -L3 turns that test on by itself. -NH gives two players,
    // which a later -P1 takes back to one. Player counts are held to 1 or 2: -P0 gives 1 and -P5
    // gives 2. A height without a width, as in -R,600, is dropped.
    const CommandLineCase cases[] = {
        // line               players auto level live sw dump width height net
        {"", 1, 0, 0, 0, 0, 0, 0, 0, false},
        {"-R800,600 -S", 1, 0, 0, 0, 1, 0, 800, 600, false},
        {"-r800,600 -s", 1, 0, 0, 0, 1, 0, 800, 600, false},
        {"-R800", 1, 0, 0, 0, 0, 0, 800, 0, false},
        {"-R,600", 1, 0, 0, 0, 0, 0, 0, 0, false},
        {"-P0", 1, 0, 0, 0, 0, 0, 0, 0, false},
        {"-P5", 2, 0, 0, 0, 0, 0, 0, 0, false},
        {"-P", 1, 0, 0, 0, 0, 0, 0, 0, false},
        {"-p2", 2, 0, 0, 0, 0, 0, 0, 0, false},
        {"-I -A1", 1, 1, 0, 0, 0, 0, 0, 0, false},
        {"-A1 -I", 1, 1, 0, 1, 0, 0, 0, 0, false},
        {"-L3 -I", 1, 1, 3, 1, 0, 0, 0, 0, false},
        {"-NH", 2, 1, 0, 0, 0, 0, 0, 0, true},
        {"-NH -P1", 1, 1, 0, 0, 0, 0, 0, 0, true},
        {"-D", 1, 0, 0, 0, 0, 1, 0, 0, false},
        // A minus sign inside a word or an argument still starts a switch.
        {"data-Set", 1, 0, 0, 0, 1, 0, 0, 0, false},
        {"-A7-S", 1, 7, 0, 0, 1, 0, 0, 0, false},
        {"- S -5 -", 1, 0, 0, 0, 0, 0, 0, 0, false},
        // Numbers beyond the int range saturate instead of overflowing.
        {"-A99999999999", 1, INT_MAX, 0, 0, 0, 0, 0, 0, false},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Each row starts from reset globals, so a switch set by one row can't show up in the
        // next.
        ResetAllForTest();
        WINMAIN_ParseCommandLine(c.line);
        EXPECT_EQ(gCmdSwitch.numPlayers, c.players);
        EXPECT_EQ(GAutoTest, c.autoTest);
        EXPECT_EQ(GAutoLevel, c.autoLevel);
        EXPECT_EQ(LiveForever, c.liveForever);
        EXPECT_EQ(SoftwareRenderer, c.software);
        EXPECT_EQ(DumpTextures, c.dump);
        EXPECT_EQ(ScreenWidth, c.width);
        EXPECT_EQ(ScreenHeight, c.height);
        EXPECT_EQ(gNetGame.enabled, c.network);
    }
    ResetAllForTest();
}

TEST(CommandLine, NetworkLettersStopAtWhiteSpace)
{
    ResetScope reset;
    // Letters after N are read up to the space: h and Q count, in either case, and J does not.
    WINMAIN_ParseCommandLine("-NhQ J");
    EXPECT_TRUE(gNetGame.host);
    EXPECT_TRUE(gNetGame.quiet);
    EXPECT_FALSE(gNetGame.join);
}

TEST(WinMainOpenFile, BuildsThePathInTheWorkingFolderAndRefusesLongOnes)
{
    TempDir dir;
    ResetScope reset;
    ASSERT_EQ(PCinit(), 0);
    dir.write("sub/a.txt", "hello");
    // The backslash has to be turned into a slash, since the file was written as sub/a.txt. A null
    // folder means the working folder.
    FILE* f = WINMAIN_OpenFile(nullptr, "sub\\a.txt", "r", 100);
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 5, f), 5u);
    EXPECT_STREQ(buf, "hello");
    std::fclose(f);
    EXPECT_EQ(WINMAIN_OpenFile(nullptr, "missing.txt", "r", -1), nullptr);

    // folder + '/' + name must fit 255 characters: one more is refused, and
    // never opens a shortened name that happens to exist.
    std::string folder = dir.path().string();
    // One character goes to the slash: a folder path of 20 characters leaves 234 for the name, and
    // 20 + 1 + 234 = 255.
    std::string fits(255 - folder.size() - 1, 'n');
    std::string tooLong = fits + "x";
    dir.write(fits, "");
    FILE* ok = WINMAIN_OpenFile(folder.c_str(), fits.c_str(), "r", -1);
    EXPECT_NE(ok, nullptr);
    if (ok)
        std::fclose(ok);
    // Mode "w" would create a file, so the check after this also shows that nothing was made under
    // the long name.
    EXPECT_EQ(WINMAIN_OpenFile(folder.c_str(), tooLong.c_str(), "w", -1), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / tooLong));
}

TEST(Options, SaveCreatesTheFileAndLoadReadsAnExistingOne)
{
    TempDir dir;
    ResetScope reset;
    ASSERT_EQ(PCinit(), 0);
    WINMAIN_LoadOptions(); // missing: nothing happens
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Zk2Opt.cfg"));
    WINMAIN_SaveOptions();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Zk2Opt.cfg"));
    dir.write("Zk2Opt.cfg", std::string(400, 'h') + "\nJoyPad=1,3,2,0,4,6,6,7,9,8\n\n");
    WINMAIN_LoadOptions(); // an over-long first line is read in pieces, never overrun
}

TEST(MessagePump, QuitStopsTheDrainAndKeepsTheRestQueued)
{
    ResetScope reset;
    // 117 is the answer for a queue drained without a quit message; the other values below are the
    // codes of the quits that stopped the drain.
    EXPECT_EQ(WinYield(), 117);
    plat::PostMessage({plat::MessageKind::KeyDown, plat::KEY_A});
    plat::PostQuitMessage(5);
    plat::PostQuitMessage(6);
    // The key in front of the quits is taken first. The drain then stops at the first quit, so
    // code 6 waits for the next call.
    EXPECT_EQ(WinYield(), 5);
    EXPECT_EQ(WinYield(), 6);
    EXPECT_EQ(WinYield(), 117);
}

TEST(WindowProc, F12AndCloseShutTheDisplayDownAndExitWithZero)
{
    TempDir dir;
    ResetScope reset;
    SysExitHook previous = Sys_SetExitHook(ThrowExitCalled);
    for (bool viaF12 : {true, false}) {
        SCOPED_TRACE(viaF12 ? "F12" : "close");
        gMainWindow = plat::CreateMainWindow("Corvel");
        InitDirectDraw7(gMainWindow);
        Direct3D_Init(true);
        // Drops anything queued while the window and display were set up, so the pump sees only
        // the message posted next.
        plat::ClearMessages();
        if (viaF12)
            plat::PostMessage({plat::MessageKind::KeyDown, plat::KEY_F12});
        else
            plat::PostMessage({plat::MessageKind::Close, 0});
        int code = -1;
        try {
            // F12 takes a detour: it posts a Close message, which this same drain then picks up.
            // Both routes therefore end within one call.
            WinYield();
        } catch (const ExitCalled& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(lpDirectDraw7, nullptr);
        EXPECT_EQ(lpDirect3DDevice7, nullptr);
        EXPECT_EQ(plat::LiveSurfaceCount(), 0);
        EXPECT_EQ(plat::LiveDisplayObjectCount(), 0);
    }
    plat::ClearMessages();
    Sys_SetExitHook(previous);
}

TEST(WindowProc, ActivationRestoresLostSurfacesBlack)
{
    TempDir dir;
    ResetScope reset;
    StartHeadlessDisplay(0, 0, false);
    plat::LoseAllSurfaces();
    // ActivateApp with 0 must restore nothing; only the message with 1 brings the surfaces back.
    WINMAIN_WindowProc({plat::MessageKind::ActivateApp, 0});
    EXPECT_TRUE(lpBackBuffer->IsLost());
    WINMAIN_WindowProc({plat::MessageKind::ActivateApp, 1});
    EXPECT_FALSE(lpPrimaryBuffer->IsLost());
    EXPECT_FALSE(lpBackBuffer->IsLost());
    EXPECT_FALSE(lpZBuffer->IsLost());
    StopHeadlessDisplay();
}

} // namespace

namespace {

// The size the leak report is told for the game block. heldBlock reports it and releaseBlock sets
// it to 0, so a test can see whether the release came before the report.
unsigned gBlockBytes = 0;
unsigned heldBlock() { return gBlockBytes; }
void releaseBlock() { gBlockBytes = 0; }
// Sets only the two game block services. The tests take them out again with
// Pc_InstallServices({}), since both work on the counter above.
void installGameBlock()
{
    SPcServices services;
    services.releaseGameBlock = releaseBlock;
    services.gameBlockBytes = heldBlock;
    Pc_InstallServices(services);
}

TEST(LeakReport, NamesWhatIsStillHeldOrThatNothingIs)
{
    TempDir dir;
    ResetScope reset;
    StartTestLog();
    installGameBlock();

    gBlockBytes = 0;
    EXPECT_EQ(WINMAIN_ReportLeaks(), 0);
    EXPECT_NE(TestLog().find("No memory leaks detected.\r\n"), std::string::npos);

    gBlockBytes = 4u << 20;
    StartHeadlessDisplay(0, 0, false);
    StartTestLog();
    // 3 counts kinds, not items: the memory block, the display surfaces and the display objects
    // add one each, however many surfaces there are. 4u << 20 is the 4194304 bytes in the log.
    EXPECT_EQ(WINMAIN_ReportLeaks(), 3);
    const std::string log = TestLog();
    EXPECT_NE(log.find("Detected memory leaks!\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  game memory block: 4194304 bytes\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  display surfaces: "), std::string::npos) << log;
    EXPECT_NE(log.find("  display objects: "), std::string::npos) << log;
    StopHeadlessDisplay();
    Pc_InstallServices({});
}

TEST(LeakReport, ACloseRequestReportsAfterGivingEverythingBack)
{
    TempDir dir;
    ResetScope reset;
    StartTestLog();
    SysExitHook previous = Sys_SetExitHook(ThrowExitCalled);
    installGameBlock();
    gBlockBytes = 4u << 20;
    gMainWindow = plat::CreateMainWindow("Corvel");
    InitDirectDraw7(gMainWindow);
    Direct3D_Init(true);
    plat::ClearMessages();
    // When Close arrives the block stands at 4194304 bytes and the display is up. The report can
    // find nothing only if both were released before it ran.
    plat::PostMessage({plat::MessageKind::Close, 0});
    EXPECT_THROW(WinYield(), ExitCalled);
    const std::string log = TestLog();
    EXPECT_NE(log.find("No memory leaks detected.\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Detected memory leaks!"), std::string::npos) << log;
    plat::ClearMessages();
    Pc_InstallServices({});
    Sys_SetExitHook(previous);
}

TEST(WindowProc, ViewerKeysGoToASwitchedOnViewerAndF12SwitchesItOff)
{
    TempDir dir;
    StartTestLog();
    plat::ClearMessages();
    SysExitHook previous = Sys_SetExitHook(ThrowExitCalled);

    d3dtex_debug = 1;
    d3dtex_zoom = 1.0f;
    // Each plus adds 1.0 and each minus takes 1.0 off: from 1 to 3 after two presses, then back to
    // 2.
    WINMAIN_WindowProc({plat::MessageKind::KeyDown, plat::KEY_KPPlus});
    WINMAIN_WindowProc({plat::MessageKind::KeyDown, plat::KEY_KPPlus});
    EXPECT_EQ(d3dtex_zoom, 3.0f);
    WINMAIN_WindowProc({plat::MessageKind::KeyDown, plat::KEY_KPMinus});
    EXPECT_EQ(d3dtex_zoom, 2.0f);
    WINMAIN_WindowProc({plat::MessageKind::KeyDown, plat::KEY_F12});
    EXPECT_EQ(d3dtex_debug, 0);
    // F12 closes by posting a message, so an empty queue shows that the viewer used the key up.
    plat::Message m;
    EXPECT_FALSE(plat::PeekMessage(&m)) << "F12 closed instead of switching the viewer off";

    // The polygon viewer takes F12 too.
    d3dpoly_debug = 1;
    WINMAIN_WindowProc({plat::MessageKind::KeyDown, plat::KEY_F12});
    EXPECT_FALSE(plat::PeekMessage(&m));
    d3dpoly_debug = 0;

    // With both off, the keys are the window's own again.
    WINMAIN_WindowProc({plat::MessageKind::KeyDown, plat::KEY_KPPlus});
    EXPECT_EQ(d3dtex_zoom, 2.0f);
    WINMAIN_WindowProc({plat::MessageKind::KeyDown, plat::KEY_F12});
    ASSERT_TRUE(plat::PeekMessage(&m));
    EXPECT_EQ(m.kind, plat::MessageKind::Close);
    plat::ClearMessages();
    d3dtex_zoom = 1.0f;
    Sys_SetExitHook(previous);
}

// A player at the window who started the game in a folder without data/ is
// told so and what the folder must hold; OK ends the program as a missing
// file would. A folder with data/, or no one at a window, goes on.
TEST(GameData, WithoutADataFolderThePlayerAtTheWindowIsToldWhatItMustHold)
{
    struct Case {
        bool dataFolder;
        bool screen;
        int exitCode; // -1: start-up goes on
    };
    for (const Case& c : {Case{false, true, 1}, Case{true, true, -1}, Case{false, false, -1}}) {
        SCOPED_TRACE(std::string(c.dataFolder ? "data/" : "no data/") + (c.screen ? ", window" : ", headless"));
        TempDir dir;
        ResetScope reset;
        unsetenv("CORVEL_DIALOGS");
        // Made in capitals although the messages say data/: the lookup has to accept the name in
        // either case.
        if (c.dataFolder)
            std::filesystem::create_directory(dir.path() / "DATA");
        std::optional<ScreenDialogBackend> screen;
        if (c.screen) {
            screen.emplace();
            // The Return press is set up in advance to answer the dialog, because the check below
            // does not come back until the dialog is closed.
            screen->key(2, plat::KEY_Return);
        }
        PCinit();
        Sys_SetExitHook(ThrowExitCalled);
        int code = -1;
        ::testing::internal::CaptureStderr();
        try {
            WINMAIN_CheckGameData();
        } catch (const ExitCalled& e) {
            code = e.code;
        }
        const std::string terminal = ::testing::internal::GetCapturedStderr();
        Sys_SetExitHook({});
        EXPECT_EQ(code, c.exitCode);
        // When start-up goes on, nothing may be drawn or printed. Without a screen there is no
        // frame to read either, so the text checks below are skipped.
        if (c.exitCode < 0) {
            EXPECT_EQ(screen ? screen->presents : 0, 0);
            EXPECT_EQ(terminal, "");
            continue;
        }
        const std::string folder = dir.path().string();
        EXPECT_TRUE(
            FrameHoldsText(screen->frame, 640, 480, "The game stopped: no game data was found in " + folder + "."));
        EXPECT_TRUE(FrameHoldsText(screen->frame, 640, 480,
                                   "under data/, sounds under audio/, replacement textures under NEWTEX/."));
        EXPECT_NE(terminal.find("corvel: the game stopped: no game data was found in " + folder + " (exit code 1"),
                  std::string::npos)
            << terminal;
        EXPECT_NE(TestLog().find("No game data in " + folder + ": no data folder\r\n"), std::string::npos) << TestLog();
    }
}

} // namespace
