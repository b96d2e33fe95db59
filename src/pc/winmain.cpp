/*
 * Takes the program from window creation to its exit code. WinMain parses the switches, settles
 * the options file, starts the display, sound and input layers, then hands control to the game
 * until it returns. WinYield drains the message queue into WINMAIN_WindowProc, and a quit message
 * travels back as its return value. A close request takes a different way out: the window
 * procedure tears everything down itself and exits the process. Both ends shut the display down
 * before counting leaks, so that only what outlives the shutdown is reported.
 */
#include "pc/winmain.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "runtime/matrix.h"
#include "runtime/globals.h"
#include "pc/netgame.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/d3dtimer.h"
#include "runtime/pathmap.h"
#include "pc/pchost.h"
#include "pc/pcinput.h"
#include "pc/d3dpoly.h"
#include "pc/services.h"
#include "pc/soundlib.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/reset.h"

SWinMainState gWinMain;

// These references bind to fields of gWinMain, so a write under either name is seen under both,
// and assigning a whole new value to gWinMain resets them too.
CmdSwitchStruct& gCmdSwitch = gWinMain.cmdSwitch;
uint8_t& DumpTextures = gWinMain.DumpTextures;
uint8_t& GameIsDead = gWinMain.GameIsDead;
HWND& gMainWindow = gWinMain.mainWindow;
const char gOptionsFileName[] = "Zk2Opt.cfg";

namespace {

constexpr const char* kCaption = "Corvel";
// As for a file a load cannot do without.
constexpr int kNoDataExitCode = 1;
constexpr const char* kWhatDataHolds =
    "The game reads its data from the folder it runs in: levels, models, fonts and pictures\n"
    "under data/, sounds under audio/, replacement textures under NEWTEX/.\n"
    "None of it comes with the game: run it in the folder that holds yours.";
constexpr size_t kPathBuffer = 256;
constexpr long kDefaultFileBuffer = 32768;

// The cast matters: isspace is undefined for negative values, which a plain char holds for bytes
// above 127 where char is signed.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as printf-style scanning reads it: blanks, a sign, digits.
// Values beyond the int range saturate. False when there are no digits.
bool scanInt(const char*& p, int* out)
{
    // Works on a copy, so the caller's pointer moves only on success; after a failure it still
    // points at the text that did not parse.
    const char* q = p;
    while (isSpace(*q))
        ++q;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (!isDigit(*q))
        return false;
    long long v = 0;
    // Accumulation stops once the value passes INT_MAX, which keeps the long long from
    // overflowing, while the remaining digits are still skipped. For 99999999999, v stops at
    // 9999999999 after ten digits, the eleventh is consumed, and the result is INT_MAX.
    for (; isDigit(*q); ++q)
        if (v <= INT_MAX)
            v = v * 10 + (*q - '0');
    if (negative)
        v = -v;
    *out = int(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
    p = q;
    return true;
}

// The switch's argument read as a leading number; 0 without digits.
int leadingNumber(const char* p)
{
    int v = 0;
    return scanInt(p, &v) ? v : 0;
}

// "%d,%d": a missing second number leaves the height as it was.
void scanResolution(const char* p)
{
    // "640,480" sets both sizes. "640" sets only the width, and ",480" sets neither, because the
    // first number must parse before the comma is looked at.
    int w = 0, h = 0;
    if (!scanInt(p, &w))
        return;
    ScreenWidth = w;
    if (*p != ',')
        return;
    ++p;
    if (scanInt(p, &h))
        ScreenHeight = h;
}

} // namespace

// The player count and GAutoTest return to their defaults even for a null command line; the other
// switch targets keep their values unless a switch sets them.
void WINMAIN_ParseCommandLine(const char* commandLine)
{
    gCmdSwitch.numPlayers = 1;
    GAutoTest = 0;
    if (commandLine == nullptr)
        return;
    // Every minus sign followed by a letter is a switch, even inside a word or
    // an argument; the scan moves on by one character at a time.
    for (const char* p = commandLine; *p != '\0'; ++p) {
        // The text "my-demo" therefore counts as -D. A minus before a digit is not a switch, so
        // the sign in "-P-1" belongs only to the argument of -P.
        if (p[0] != '-' || !std::isalpha(static_cast<unsigned char>(p[1])))
            continue;
        const char* arg = p + 2;
        switch (std::toupper(static_cast<unsigned char>(p[1]))) {
        // A bare -A reads as 0 and so turns the automatic test off, even after an earlier -L or -N
        // turned it on.
        case 'A': GAutoTest = leadingNumber(arg); break;
        case 'D': DumpTextures = 1; break;
        case 'I':
            // Order counts: "-A1 -I" sets LiveForever, while "-I -A1" does not, since GAutoTest is
            // still 0 when -I is met.
            if (GAutoTest != 0)
                LiveForever = 1;
            break;
        case 'L':
            GAutoLevel = leadingNumber(arg);
            GAutoTest = 1;
            break;
        case 'N':
            // Gets the text from the minus sign on, not just the argument. The scan then continues
            // through that same text, so a minus and letter inside it act as switches here as
            // well.
            NETGAME_ParseOptions(p);
            GAutoTest = 1;
            break;
        case 'P': {
            int n = leadingNumber(arg);
            // Clamped to 1 or 2: -P0 and a bare -P give 1, -P5 gives 2.
            gCmdSwitch.numPlayers = n < 1 ? 1 : n > 2 ? 2 : n;
            break;
        }
        case 'R': scanResolution(arg); break;
        case 'S': SoftwareRenderer = 1; break;
        default: break;
        }
    }
}

// The caller owns the returned file and must close it. A null name or mode gives null before any
// path is built.
FILE* WINMAIN_OpenFile(const char* folder, const char* name, const char* mode, long bufferSize)
{
    if (name == nullptr || mode == nullptr)
        return nullptr;
    if (folder == nullptr)
        folder = CurrentPath;
    char path[kPathBuffer];
    // An unrecorded working folder means the current folder, never the root.
    int n = folder[0] != '\0' ? std::snprintf(path, sizeof path, "%s/%s", folder, name)
                              : std::snprintf(path, sizeof path, "%s", name);
    // A path that does not fit is refused, never cut into another name.
    if (n < 0 || size_t(n) >= sizeof path)
        return nullptr;
    FILE* f = PC_OpenFile(path, mode);
    if (f == nullptr)
        return nullptr;
    // Buffering has to be set before the first read or write on the stream; the null pointer
    // leaves allocating the buffer to the C library.
    std::setvbuf(f, nullptr, _IOFBF, size_t(bufferSize < 0 ? kDefaultFileBuffer : bufferSize));
    return f;
}

void WINMAIN_SaveOptions()
{
    // Mode "w" creates the file or empties an existing one, so settings not yet loaded are lost
    // when this runs.
    FILE* f = WINMAIN_OpenFile(nullptr, gOptionsFileName, "w", -1);
    if (f == nullptr)
        return;
    PCINPUT_SaveConfig(f);
    std::fclose(f);
}

void WINMAIN_LoadOptions()
{
    // A missing file leaves the current settings alone, and so does an empty one, because fgets
    // then returns null.
    FILE* f = WINMAIN_OpenFile(nullptr, gOptionsFileName, "r", -1);
    if (f == nullptr)
        return;
    char header[255];
    // The section header; the input module reads what follows.
    if (std::fgets(header, sizeof header, f) != nullptr)
        PCINPUT_LoadConfig(f);
    std::fclose(f);
}

void WINMAIN_ScreenDimensions(long* width, long* height)
{
    if (width)
        *width = ScreenWidth;
    if (height)
        *height = ScreenHeight;
}

void WINMAIN_CheckGameData()
{
    std::error_code error;
    // The error_code overload reports failure instead of throwing, so a folder that cannot be
    // examined counts as absent.
    if (std::filesystem::is_directory(PC_MapPath("data"), error) || !plat::GetBackend().DialogsOnScreen())
        return;
    DEBUG_printf("No game data in %s: no data folder\r\n", CurrentPath);
    const std::string reason = std::string("no game data was found in ") + CurrentPath;
    Sys_Fatal(kNoDataExitCode, reason.c_str(), nullptr, kWhatDataHolds);
}

namespace {

// The debug keys of the texture and polygon viewers, while one is switched on.
// True when the key was theirs.
bool viewerKey(int key)
{
    const bool tex = d3dtex_debug != 0;
    const bool poly = d3dpoly_debug != 0;
    // With both viewers off no key is claimed, and the window procedure applies its own meanings.
    // With both on, one key press drives both.
    if (!tex && !poly)
        return false;
    switch (key) {
    case plat::KEY_F12:
        // Claiming F12 here also keeps the window procedure from treating it as a request to
        // close.
        if (tex)
            D3DTEX_DbgShow();
        if (poly)
            D3DPOLY_DbgOff();
        return true;
    case plat::KEY_PageDown:
    case plat::KEY_PageUp: {
        const bool next = key == plat::KEY_PageDown;
        if (tex)
            D3DTEX_DbgImg(next ? D3DTEX_DBGIMG_NEXT : D3DTEX_DBGIMG_PRIOR);
        if (poly)
            D3DPOLY_DbgPoly(next ? D3DPOLY_DBGPOLY_NEXT : D3DPOLY_DBGPOLY_PRIOR);
        return true;
    }
    case plat::KEY_KPPlus:
    case plat::KEY_KPMinus: {
        const bool in = key == plat::KEY_KPPlus;
        if (tex)
            D3DTEX_DbgZoom(in ? D3DTEX_DBGZOOM_IN : D3DTEX_DBGZOOM_OUT);
        if (poly)
            D3DPOLY_DbgZoom(in ? D3DPOLY_DBGZOOM_IN : D3DPOLY_DBGZOOM_OUT);
        return true;
    }
    case plat::KEY_Left:
    case plat::KEY_Right: {
        // Rotation exists only for polygons, and the arrow gives just the direction. The axis
        // comes from X, Y or Z being held: X and Y together rotate about both, and with none held
        // the key is left unclaimed.
        if (!poly)
            return false;
        const int direction = key == plat::KEY_Right ? D3DPOLY_DBGROT_IN : D3DPOLY_DBGROT_OUT;
        const struct {
            plat::Key key;
            int axis;
        } axes[] = {{plat::KEY_X, D3DPOLY_DBGROT_AXIS_X},
                    {plat::KEY_Y, D3DPOLY_DBGROT_AXIS_Y},
                    {plat::KEY_Z, D3DPOLY_DBGROT_AXIS_Z}};
        bool used = false;
        for (const auto& a : axes)
            if (plat::KeyIsDown(a.key)) {
                D3DPOLY_DbgRot(a.axis, direction);
                used = true;
            }
        return used;
    }
    default: return false;
    }
}
} // namespace

int WINMAIN_ReportLeaks()
{
    const unsigned block = PcServices().gameBlockBytes();
    const int surfaces = plat::LiveSurfaceCount();
    const int objects = plat::LiveDisplayObjectCount();
    // Counts kinds, not items: a 4096-byte block, no surfaces and three display objects give 2.
    const int kinds = (block != 0) + (surfaces != 0) + (objects != 0);
    if (kinds == 0) {
        DEBUG_printf("No memory leaks detected.\r\n");
        return 0;
    }
    DEBUG_printf("Detected memory leaks!\r\n");
    if (block != 0)
        DEBUG_printf("  game memory block: %u bytes\r\n", block);
    if (surfaces != 0)
        DEBUG_printf("  display surfaces: %d\r\n", surfaces);
    if (objects != 0)
        DEBUG_printf("  display objects: %d\r\n", objects);
    DEBUG_printf("Object dump complete.\r\n");
    return kinds;
}

long WINMAIN_WindowProc(const plat::Message& message)
{
    switch (message.kind) {
    case plat::MessageKind::ActivateApp:
        if (message.param != 0)
            D3D_RestoreSurfaces();
        return 0;
    case plat::MessageKind::Close:
        // The game block is released before the report so that it is not counted as a leak.
        // Destroy is then delivered by a direct call, without waiting for the queue.
        NETGAME_Shutdown();
        D3D_ShutDown(true);
        PcServices().releaseGameBlock();
        WINMAIN_ReportLeaks();
        plat::DestroyMainWindow(gMainWindow);
        WINMAIN_WindowProc({plat::MessageKind::Destroy, 0});
        // No frame loop runs again.
        Sys_Exit(0);
    case plat::MessageKind::Destroy: plat::PostQuitMessage(0); return 0;
    case plat::MessageKind::KeyDown:
        if (viewerKey(message.param))
            return 0;
        if (message.param == plat::KEY_F12)
            plat::PostMessage({plat::MessageKind::Close, 0});
        else if (message.param == plat::KEY_KP0)
            D3D_ScreenShot();
        return 0;
    case plat::MessageKind::Quit: return 0;
    }
    return 0;
}

long WinYield()
{
    plat::Message m;
    while (plat::PeekMessage(&m)) {
        // Messages queued behind the quit stay unread. The window procedure posts quit code 0,
        // which differs from kWinYieldContinue, so callers can tell the two results apart.
        if (m.kind == plat::MessageKind::Quit)
            return m.param;
        WINMAIN_WindowProc(m);
    }
    return kWinYieldContinue;
}

int WinMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int)
{
    // The window class needs no registration here; the window is the backend's.
    gMainWindow = plat::CreateMainWindow(kCaption);

    WINMAIN_ParseCommandLine(commandLine);
    PCinit();
    DEBUG_Terminal("corvel: data folder %s, log %s\n", CurrentPath, DEBUG_LogPath().c_str());
    WINMAIN_CheckGameData();
    // Loading comes before saving: the other order would overwrite the player's file with the
    // current settings. Saving straight afterwards creates the file when there was none.
    WINMAIN_LoadOptions();
    WINMAIN_SaveOptions();
    D3DTIMER_Init();
    NETGAME_Init(instance);
    plat::ShowCursor(false);

    InitDirectDraw7(gMainWindow);
    Direct3D_Init(true);
    DEBUG_printf("DirectX and Direct3D Are Up\r\n");

    SOUNDLIB_Init(gMainWindow);
    InitDirectInput(gMainWindow, instance);
    D3DPOLY_Startup();
    D3DTEX_Init();

    // Handles what queued up during start-up; a quit found here ends the run before the game
    // starts, with the quit code as exit code.
    long early = WinYield();
    if (early != kWinYieldContinue) {
        D3D_ShutDown(true);
        return int(early);
    }

    ZKSTUB_SetupResolution();
    DEBUG_printf("Running ZKMain\r\n");
    GameIsDead = 0;
    PCINPUT_SetEscapeMode(1);
    PcServices().gameMain();

    GameIsDead = 1;
    NETGAME_Shutdown();
    D3D_ShutDown(true);
    WINMAIN_ReportLeaks();
    return 0;
}

// Drops the window handle without destroying the window. Switch targets that are not fields of
// gWinMain, such as GAutoTest, are not touched here.
void WINMAIN_ResetForTest() { gWinMain = {}; }
CORVEL_RESET("winmain", 200, WINMAIN_ResetForTest)
