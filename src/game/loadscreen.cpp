#include "game/loadscreen.h"

#include <cstddef>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "game/career.h"
#include "game/game.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/front/netmenu.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "pc/pcinput.h"
#include "pc/pclibgpu.h"
#include "pc/winmain.h"
#include "render/db.h"
#include "render/font.h"
#include "render/image.h"
#include "runtime/prim.h"
#include "platform/reset.h"

SLoadScreenState gLoadScreen;
SLoadScreenBar& LoadScreenBar = gLoadScreen.LoadScreenBar;

const char* const LoadScreenTagLines[] = {"One Player is 'it', the other", "runs away. Tag your opponent",
                                          "by slamming into him.",         "if 'it', bust tricks to cripple",
                                          "a 10 second battle decides",    "who is 'it', if you are 'it'",
                                          "and time runs out, you lose",   ""};

namespace {

constexpr const char* kFontName = "r7font1.fnt";
constexpr int kBarY = 210, kBarWidth = 200, kBarHeight = 3;

struct State {
    // The picture and the cross prompt while the screen shows (in the game heap).
    D3DSprite* picture = nullptr;
    Sprite2* pressX = nullptr;
};
State gState;

struct SGameScreen {
    int game;
    const char* picture;
    const char* line; // the one hint line
};
const SGameScreen kGameScreens[] = {
    {GAME_PRACTICE, "load_fre.bmp", "Free Skate"}, {GAME_SINGLE, "load_sin.bmp", "Single Session"},
    {GAME_TRICK, "load_tri.bmp", "Trick Attack"},  {GAME_HORSE, "load_hor.bmp", "HORSE"},
    {GAME_GRAFFITI, "loadingg.bmp", "Graffiti"},   {GAME_CONTEST, "load_con.bmp", "Contest"},
};

// Loads a picture file into a memory block for a background sprite; null
// (logged) when it is missing.
char* LoadPictureFile(const char* name)
{
    const int size = FileIO_Open(name);
    if (size <= 0) {
        DEBUG_printf("Loading screen picture %s not found\n", name);
        return nullptr;
    }
    char* block = static_cast<char*>(Mem_New(unsigned(size), 1, 0, nullptr));
    if (block == nullptr) {
        FileIO_Close();
        DEBUG_printf("No room for loading screen picture %s\n", name);
        return nullptr;
    }
    FileIO_Load(block);
    FileIO_Sync();
    return block;
}

// What every pass of the screen's loops does before drawing: the window
// messages and the clocks.
void Tick()
{
    WinYield();
    SimVblank();
    D3DTIMER_CalcSystemSpeed();
}

void DrawPicture()
{
    if (gState.picture != nullptr && pDoubleBuffer != nullptr)
        gState.picture->Draw(pDoubleBuffer->OT, 0, 0);
}

void ShowFrame()
{
    D3D_BeginScene();
    Db_DisplayDraw();
    D3D_EndSceneAndFlip();
}

// One frame of the waiting screen: the "press X" sprite and the picture.
void DrawWaitingFrame()
{
    Db_FlipClear();
    CalcPolyBufferEnd();
    if (gNetGame.enabled)
        NetMenu_UpdateVersusScreen();
    if (gState.pressX != nullptr) {
        gState.pressX->mXAlign = 1;
        gState.pressX->draw(256, 213, 0);
    }
    DrawPicture();
    ShowFrame();
    LoadScreen_CopyBar();
    Db_Swap();
}

void FillBar(int width, int r, int g, int b)
{
    const SLoadScreenBar& bar = LoadScreenBar;
    RECT16 rect{int16_t(bar.X), int16_t(bar.Y), int16_t(width), int16_t(bar.Height)};
    PSXSTUB_ClearRect(&rect, r, g, b);
}

} // namespace

void LoadScreen_Show()
{
    if (DemoMode) {
        LoadScreen_Draw("loadingt.bmp", nullptr);
        LoadScreen_StartBar(12, kBarY, kBarWidth, kBarHeight);
        return;
    }
    const bool contestLevel = Level_IsContest(GLevel);
    if (GGame == GAME_CAREER && !contestLevel) {
        Career_ChecklistScreen();
        LoadScreen_StartBar(PlayingEditedPark ? 17 : 13, kBarY, kBarWidth, kBarHeight);
        return;
    }
    const char* picture = nullptr;
    const char* const* lines = nullptr;
    const char* oneLine[2] = {nullptr, ""};
    if (GGame == GAME_CAREER) {
        switch (GLevel) {
        case 2: picture = "r7bgd7.bmp"; break;
        case 5: picture = "r7bgd8.bmp"; break;
        case 7: picture = "r7bgd9.bmp"; break;
        default: break;
        }
    } else if (GGame == GAME_TAG) {
        picture = "load_tag.bmp";
        lines = LoadScreenTagLines;
    } else {
        for (const SGameScreen& s : kGameScreens) {
            if (s.game == GGame) {
                picture = s.picture;
                oneLine[0] = s.line;
                lines = oneLine;
            }
        }
    }
    LoadScreen_Draw(picture, lines);
    LoadScreen_StartBar(13, kBarY, kBarWidth, kBarHeight);
}

void LoadScreen_Draw(const char* picture, const char* const* lines)
{
    Font* loaded = FontManager::LoadFont(kFontName);
    Font font;
    if (loaded != nullptr)
        font = *loaded;
    font.mScale = 4096;
    font.mHAlign = 1;

    LoadScreen_TakePictures(picture);
    LoadScreen_DrawTwice([&](int) {
        if (loaded != nullptr && lines != nullptr)
            for (int i = 0; lines[i] != nullptr && lines[i][0] != '\0'; i++)
                font.print(256, 60 + 20 * i, lines[i], 0);
    });
    if (loaded != nullptr)
        FontManager::UnloadFont(kFontName);
}

Sprite2* LoadScreen_TakePictures(const char* picture)
{
    // A picture left by an earlier screen goes first.
    LoadScreen_Free();
    if (picture != nullptr) {
        if (char* image = LoadPictureFile(picture))
            gState.picture = new D3DSprite(image, false, false);
    }
    gState.pressX = new Sprite2(const_cast<char*>("r7pressx.bmp"), 1, 64, 64);
    return gState.pressX;
}

void LoadScreen_DrawTwice(const std::function<void(int pass)>& draw)
{
    // Twice, so that both display buffers hold the picture.
    for (int pass = 0; pass < 2; pass++) {
        Tick();
        Db_FlipClear();
        CalcPolyBufferEnd();
        draw(pass);
        DrawPicture();
        DrawSync(0);
        ShowFrame();
    }
}

void LoadScreen_StartBar(int seconds, int y, int width, int height)
{
    SLoadScreenBar& bar = LoadScreenBar;
    bar.Active = 1;
    bar.Elapsed = 0;
    bar.Start = Vblanks.load();
    bar.Total = seconds * 60;
    bar.X = 256 - width / 2;
    bar.Y = y;
    bar.Width = width;
    bar.Height = height;
    FillBar(width, 0, 0, 0);
}

void LoadScreen_StopBar() { LoadScreenBar.Active = 0; }

void LoadScreen_UpdateBar()
{
    SLoadScreenBar& bar = LoadScreenBar;
    if (GLoadAborted || !bar.Active)
        return;
    bar.Elapsed = int32_t(Vblanks.load() - bar.Start);
    if (bar.Elapsed > bar.Total)
        bar.Elapsed = bar.Total;
    // The fills go to the console's video memory, which nothing shows here.
    if (bar.Total != 0 && bar.Elapsed < bar.Total)
        FillBar(int(int64_t(bar.Width) * bar.Elapsed / bar.Total), 150, 0, 0);
    else
        FillBar(bar.Width, 0, 0, 255);
}

void LoadScreen_CopyBar()
{
    SLoadScreenBar& bar = LoadScreenBar;
    if (bar.Width <= 0 || bar.Height <= 0)
        return;
    RECT16 from{int16_t(bar.X), int16_t(bar.Y + 256), int16_t(bar.Width), int16_t(bar.Height)};
    RECT16 to{int16_t(bar.X), int16_t(bar.Y), int16_t(bar.Width), int16_t(bar.Height)};
    uint16_t row[kBarWidth * kBarHeight] = {};
    if (bar.Width * bar.Height > int(std::size(row)))
        return;
    PSXSTUB_ReadRect(&from, row);
    PSXSTUB_UploadRect(&to, row);
}

void LoadScreen_WaitForButton()
{
    LoadScreen_StopBar();
    if (PlayingEditedPark)
        Db_Init(0, 0);
    if (!DemoMode && !GAutoTest)
        PCINPUT_SetEscapeMode(1);
    if (gNetGame.enabled)
        NetMenu_CreateVersusScreen();

    for (;;) {
        Tick();
        DrawWaitingFrame();
        Pad[0].Cross.Triggered = 0;
        if (Game_LoadAborted())
            break;
        Pad_Update();
        if (Pad[0].Cross.IsDown || Pad[1].Cross.IsDown) {
            // A cross still held counts once it is let go on both pads. The
            // screen keeps showing meanwhile, so the window and a script
            // counted in frames reach it.
            while (Pad[0].Cross.IsDown || Pad[1].Cross.IsDown) {
                Tick();
                DrawWaitingFrame();
                Pad_Update();
                NETGAME_Update();
            }
            Pad[0].Cross.Triggered = 0;
            Pad[1].Cross.Triggered = 0;
            break;
        }
    }

    LoadScreen_Free();
    // Also when the session was lost during the wait, which turned network
    // play off: the versus picture built before still goes.
    NetMenu_DeleteVersusScreen();
    PCINPUT_SetEscapeMode(0);
}

void LoadScreen_Free()
{
    delete gState.pressX;
    gState.pressX = nullptr;
    delete gState.picture;
    gState.picture = nullptr;
}

// The picture and the prompt lie in the game heap and go with it.
void LoadScreen_ResetForTest()
{
    gLoadScreen = {};
    gState = {};
}
CORVEL_RESET("loadscreen", 620, LoadScreen_ResetForTest)
