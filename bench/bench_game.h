// The game's display and systems as start-up brings them up, headless, for the
// benchmarks that run game passes (front-end screens, the level loop).
#pragma once

#include "game/init.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "platform/display.h"
#include "platform/window.h"

namespace bench {

// The display, the 3D device, the textures, the input and the game systems
// started as the shell starts them, at `width` by `height`.
inline void StartGame(int width, int height)
{
    plat::Display_ResetForTest();
    ScreenWidth = width;
    ScreenHeight = height;
    InitDirectDraw7(plat::CreateMainWindow("Corvel"));
    Direct3D_Init(true);
    D3DPOLY_Startup();
    D3DTEX_Init();
    InitDirectInput(nullptr, nullptr);
    Pad_ResetForTest();
    Init_Startup();
    Init_Reset(0, 16);
}

// Everything `StartGame` brought up let go, the game block released; the
// display itself is reset by the caller once it has forgotten what it held.
inline void StopGame()
{
    Init_Reset(0, 16);
    D3DTEX_ClearTextureList();
    D3D_ShutDown(true);
    Init_ReleaseGameBlock();
}

} // namespace bench
