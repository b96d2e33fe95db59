// Display devices: the display object, the flipping primary surface, the 3D
// device on its back buffer with its z-buffer, and the texture limits.
#pragma once

#include <cstdint>

#include "pc/wintypes.h"
#include "platform/device3d.h"
#include "platform/display.h"

// One row of the video settings that the video-settings screen edits.
struct VideoSetting {
    int32_t value; // index of the current choice
    const char* caption;
    const char* const* choices; // null while the screen has not filled them
    int32_t choiceCount;
};

// Row 0 the rendering driver ("Hardware", "Software"), row 1 the screen
// resolution ("WIDTHxHEIGHT" texts), row 2 the replacement textures (choice 0
// turns them on); the screen owns the captions and choices of the other rows.
constexpr int kVideoSettingCount = 7;
extern const char* const kVideoDriverChoices[2];
extern const char* const kVideoResolutionChoices[5];

// The display's state as at program start. Other modules read it under the
// names below, which are its fields.
struct SD3DInitState {
    plat::Display* lpDirectDraw7 = nullptr;
    plat::Surface* lpPrimaryBuffer = nullptr;
    plat::Surface* lpBackBuffer = nullptr;
    plat::Surface* lpZBuffer = nullptr;
    plat::Direct3D* lpDirect3D7 = nullptr;
    plat::Device3D* lpDirect3DDevice7 = nullptr;

    // The display mode in pixels; 0 means not given (640 by 480 is used).
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    // Draw with the software rasteriser into the locked back buffer.
    uint8_t SoftwareRenderer = 0;

    int TexFormatPowerOf2 = 0;
    int TexFormatSquare = 0;
    int32_t TexFormatMaxWidth = 0;
    int32_t TexFormatMaxHeight = 0;

    VideoSetting VideoSettings[kVideoSettingCount] = {
        {0, "RENDERING DRIVER ", kVideoDriverChoices, 2},
        {0, "SCREEN RESOLUTION ", kVideoResolutionChoices, 5},
        {0, nullptr, nullptr, 0},
        {0, nullptr, nullptr, 0},
        {0, nullptr, nullptr, 0},
        {0, nullptr, nullptr, 0},
        {0, nullptr, nullptr, 0},
    };
};
extern SD3DInitState gD3DInit;

extern plat::Display*& lpDirectDraw7;
extern plat::Surface*& lpPrimaryBuffer;
extern plat::Surface*& lpBackBuffer;
extern plat::Surface*& lpZBuffer;
extern plat::Direct3D*& lpDirect3D7;
extern plat::Device3D*& lpDirect3DDevice7;
extern int32_t& ScreenWidth;
extern int32_t& ScreenHeight;
extern uint8_t& SoftwareRenderer;
extern int& TexFormatPowerOf2;
extern int& TexFormatSquare;
extern int32_t& TexFormatMaxWidth;
extern int32_t& TexFormatMaxHeight;
extern VideoSetting (&VideoSettings)[kVideoSettingCount];

void InitDirectDraw7(HWND window);
void Direct3D_Init(bool wantZBuffer);
void Direct3D_DumpDeviceDesc(const plat::Device3DDesc& desc);

// Applies the table: switches to the software rasteriser, changes the display
// mode and sets the replacement-texture flag as the rows say.
void WINMAIN_SetVideoConfig();
// Sets rows 0 to 5 to their first choice; nothing is read from disk.
void WINMAIN_LoadVideoConfig();
// Video settings are not stored.
void WINMAIN_SaveVideoConfig();

// Reports a failed display call, shuts the display down and ends the process
// with the code (only its low 8 bits survive as a Linux exit status).
[[noreturn]] void D3D_FailAndExit(long code, const char* file, int line);

#define D3D_CHECK(call)                                           \
    do {                                                          \
        plat::Result d3dCheckResult_ = (call);                    \
        if (d3dCheckResult_ != plat::OK)                          \
            D3D_FailAndExit(d3dCheckResult_, __FILE__, __LINE__); \
    } while (0)

// Tests: the screen globals and the video settings table as at program start.
// Display objects still up are released, without the shut-down's checks.
void D3DINIT_ResetForTest();
