/*
 * Carries a frame from scene start through clearing to the flip, and takes the display objects
 * down at the end. In software mode D3D_LockScreen hands out the back buffer's memory and records
 * it in gState; D3D_ClearScene then fills that memory directly, and D3D_EndSceneAndFlip unlocks it
 * before flipping. With Direct3D the same calls go to the device's scene and clear functions.
 * Scene and flip results pass through checkFrameResult, which survives a lost surface, while
 * shut-down has its own failure path.
 */
#include "pc/d3dscreen.h"

#include <cstdio>
#include <string>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dinit.h"
#include "pc/d3dtex.h"
#include "pc/d3dpoly.h"
#include "pc/dxerror.h"
#include "runtime/pathmap.h"
#include "pc/soundlib.h"
#include "platform/raster.h"
#include "platform/reset.h"

namespace {

// Set by D3D_LockScreen, so that the frame's end unlocks only what was locked;
// the frame clear of software mode writes through the same lock.
struct State {
    bool screenLocked = false;
    char* lockedBits = nullptr;
    int32_t lockedPitch = 0;
};
State gState;

// A failure inside the shut-down is reported and ends the process without a
// second shut-down.
[[noreturn]] void failInShutDown(long code, const char* file, int line)
{
    displayD3DError(code, file, line);
    Sys_Fatal(int(code), D3DFailureReason(code).c_str(), nullptr);
}

// A lost surface is restored and the frame goes on; anything else is fatal.
void checkFrameResult(plat::Result r, const char* file, int line)
{
    if (r == plat::OK)
        return;
    if (r == plat::DDERR_SURFACELOST) {
        D3D_RestoreSurfaces();
        return;
    }
    D3D_FailAndExit(r, file, line);
}

} // namespace

void D3D_BeginScene()
{
    if (!SoftwareRenderer && lpDirect3DDevice7 != nullptr)
        checkFrameResult(lpDirect3DDevice7->BeginScene(), __FILE__, __LINE__);
    if (!d3dtex_debug)
        D3DPOLY_StartScene();
}

void D3D_EndSceneAndFlip()
{
    D3DPOLY_EndScene();
    if (SoftwareRenderer) {
        // The lock has to end before the flip below. The flag also covers frames in which
        // D3D_LockScreen was not called, where there is nothing to unlock.
        if (gState.screenLocked && lpBackBuffer != nullptr) {
            gState.screenLocked = false;
            gState.lockedBits = nullptr;
            D3D_CHECK(lpBackBuffer->Unlock());
        }
    } else if (lpDirect3DDevice7 != nullptr) {
        checkFrameResult(lpDirect3DDevice7->EndScene(), __FILE__, __LINE__);
    }
    if (lpPrimaryBuffer != nullptr)
        checkFrameResult(lpPrimaryBuffer->Flip(), __FILE__, __LINE__);
}

void D3D_ClearScene(int a, int r, int g, int b)
{
    if (lpDirect3DDevice7 == nullptr)
        return;
    // Packs the four values into one word: a 255, r 1, g 2, b 3 gives 0xFF010203.
    uint32_t colour = uint32_t(a) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
    // A surface locked for the software rasteriser cannot be cleared by the
    // device: fill the locked memory itself.
    if (SoftwareRenderer && gState.screenLocked && lpBackBuffer != nullptr) {
        plat::RasterTarget target;
        target.color = reinterpret_cast<uint16_t*>(gState.lockedBits);
        target.colorPitch = gState.lockedPitch;
        target.width = lpBackBuffer->Width();
        target.height = lpBackBuffer->Height();
        target.viewport = plat::Viewport{0, 0, uint32_t(target.width), uint32_t(target.height), 0.0f, 1.0f};
        plat::Raster_Clear(target, nullptr, 0, plat::RASTER_CLEAR_TARGET, colour, 0.0f);
        return;
    }
    uint32_t flags = plat::CLEAR_TARGET;
    // Asking for a depth clear makes sense only when a depth buffer is attached, so the flag is
    // added after checking for one.
    if (!SoftwareRenderer && lpDirect3DDevice7->DepthBuffer() != nullptr)
        flags |= plat::CLEAR_ZBUFFER;
    D3D_CHECK(lpDirect3DDevice7->Clear(0, nullptr, flags, colour, 0.0f, 0));
}

void D3D_LockScreen(char** surface, int* width, int* height, int* pitch)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(SoftwareRenderer != 0, "D3D_LockScreen outside software mode");
    void* bits = nullptr;
    int32_t rowPitch = 0;
    D3D_CHECK(lpBackBuffer->Lock(nullptr, &bits, &rowPitch));
    gState.screenLocked = true;
    gState.lockedBits = static_cast<char*>(bits);
    gState.lockedPitch = rowPitch;
    *surface = static_cast<char*>(bits);
    *width = lpBackBuffer->Width();
    *height = lpBackBuffer->Height();
    *pitch = rowPitch;
}

void D3D_ClearBuffers()
{
    if (lpDirectDraw7 == nullptr)
        return;
    if (lpPrimaryBuffer)
        D3D_CHECK(lpPrimaryBuffer->Fill(0));
    if (lpBackBuffer)
        D3D_CHECK(lpBackBuffer->Fill(0));
}

void D3D_RestoreSurfaces()
{
    if (lpDirectDraw7 == nullptr)
        return;
    // Restoring gives the surfaces their memory back but not their pixels, so both screen buffers
    // are blackened afterwards.
    D3D_CHECK(lpDirectDraw7->RestoreAllSurfaces());
    if (lpPrimaryBuffer)
        D3D_CHECK(lpPrimaryBuffer->Fill(0));
    if (lpBackBuffer)
        D3D_CHECK(lpBackBuffer->Fill(0));
}

void D3D_ScreenShot()
{
    char name[kCurrentPathSize + 32];
    // Tries numbers upward until a name cannot be opened for reading; name then still holds that
    // free one. With SCR00000.bmp and SCR00001.bmp present, the shot goes to SCR00002.bmp.
    for (int n = 0;; ++n) {
        std::snprintf(name, sizeof name, "%s/SCR%05i.bmp", CurrentPath, n);
        FILE* f = PC_OpenFile(name, "rb");
        if (f == nullptr)
            break;
        std::fclose(f);
    }
    DEBUG_printf("SCREENSHOT %s\n", name);
    D3DTEX_SaveSurfaceAsBMP(name, lpPrimaryBuffer, ScreenWidth, ScreenHeight);
}

void D3D_ShutDown(bool all)
{
    // Textures go before the device, because releasing one may need the device to drop its stage 0
    // binding. With all false, the textures, the surfaces and lpDirectDraw7 stay, and just the
    // device and lpDirect3D7 are released.
    if (all) {
        D3DPOLY_ShutDown();
        D3DTEX_ShutDown();
        SOUNDLIB_Shutdown();
    }
    if (lpDirect3DDevice7 != nullptr) {
        uint32_t left = lpDirect3DDevice7->Release();
        lpDirect3DDevice7 = nullptr;
        if (left != 0)
            failInShutDown(long(left), __FILE__, __LINE__);
    }
    gState.screenLocked = false;
    gState.lockedBits = nullptr;
    if (lpPrimaryBuffer && !lpPrimaryBuffer->IsLost())
        lpPrimaryBuffer->Fill(0);
    if (lpBackBuffer && !lpBackBuffer->IsLost())
        lpBackBuffer->Fill(0);
    if (all && lpPrimaryBuffer != nullptr) {
        uint32_t left = lpPrimaryBuffer->Release();
        lpPrimaryBuffer = nullptr;
        // The back and depth buffer pointers are dropped together with the primary surface,
        // without a Release of their own.
        lpBackBuffer = nullptr;
        lpZBuffer = nullptr;
        if (left != 0)
            failInShutDown(long(left), __FILE__, __LINE__);
    }
    if (lpDirect3D7 != nullptr) {
        uint32_t left = lpDirect3D7->Release();
        lpDirect3D7 = nullptr;
        if (left != 0)
            displayD3DError(long(left), __FILE__, __LINE__);
    }
    if (all && lpDirectDraw7 != nullptr) {
        uint32_t left = lpDirectDraw7->Release();
        lpDirectDraw7 = nullptr;
        if (left != 0)
            failInShutDown(long(left), __FILE__, __LINE__);
    }
}

int D3D_CountBits(unsigned mask)
{
    int n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit: 0x7C00 takes 5
    // passes.
    for (; mask != 0; mask &= mask - 1)
        ++n;
    return n;
}

int D3D_CountLeadingZeroBits(unsigned mask)
{
    // Without this test the loop below would never end for 0.
    if (mask == 0)
        return 0;
    int n = 0;
    // Counts the zero bits below the lowest set bit, which is the shift of a colour mask: 0x7C00
    // gives 10.
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++n;
    }
    return n;
}

void D3DSCREEN_ResetForTest() { gState = {}; }
CORVEL_RESET("d3dscreen", 150, D3DSCREEN_ResetForTest)
