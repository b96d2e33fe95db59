/*
 * Brings up the display and the 3D device and rebuilds them when the video settings change.
 * InitDirectDraw7 comes first: it sets the screen mode and makes the flipping surfaces, and
 * Direct3D_Init then creates the device that draws into the back buffer. WINMAIN_SetVideoConfig
 * shuts the device down, replaces the surfaces if the size changed, and runs Direct3D_Init again.
 * They share their state through gD3DInit, and a missing device or back buffer ends in
 * D3D_FailAndExit.
 */
#include "pc/d3dinit.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/dxerror.h"
#include "platform/reset.h"

const char* const kVideoDriverChoices[2] = {"Hardware", "Software"};
const char* const kVideoResolutionChoices[5] = {"1024x768", "800x600", "640x480", "512x384", "320x240"};

// The globals below are references into this struct, so writing through either name changes the
// same value, and D3DINIT_ResetForTest can clear them all with one assignment.
SD3DInitState gD3DInit;

plat::Display*& lpDirectDraw7 = gD3DInit.lpDirectDraw7;
plat::Surface*& lpPrimaryBuffer = gD3DInit.lpPrimaryBuffer;
plat::Surface*& lpBackBuffer = gD3DInit.lpBackBuffer;
plat::Surface*& lpZBuffer = gD3DInit.lpZBuffer;
plat::Direct3D*& lpDirect3D7 = gD3DInit.lpDirect3D7;
plat::Device3D*& lpDirect3DDevice7 = gD3DInit.lpDirect3DDevice7;
int32_t& ScreenWidth = gD3DInit.ScreenWidth;
int32_t& ScreenHeight = gD3DInit.ScreenHeight;
uint8_t& SoftwareRenderer = gD3DInit.SoftwareRenderer;
int& TexFormatPowerOf2 = gD3DInit.TexFormatPowerOf2;
int& TexFormatSquare = gD3DInit.TexFormatSquare;
int32_t& TexFormatMaxWidth = gD3DInit.TexFormatMaxWidth;
int32_t& TexFormatMaxHeight = gD3DInit.TexFormatMaxHeight;
VideoSetting (&VideoSettings)[kVideoSettingCount] = gD3DInit.VideoSettings;

namespace {
constexpr size_t kMaxDevices = 8;
constexpr size_t kMaxModes = 64;

// The primary flipping surface of the current mode and its back buffer.
void createFlippingSurfaces()
{
    D3D_CHECK(lpDirectDraw7->CreatePrimarySurface(1, &lpPrimaryBuffer));
    // The back buffer belongs to the primary surface's chain and goes when the primary is
    // released, so lpBackBuffer is set to null here and there but not released by itself.
    lpBackBuffer = lpPrimaryBuffer->AttachedBackBuffer();
    if (lpBackBuffer == nullptr)
        D3D_FailAndExit(plat::DDERR_SURFACENOTATTACHED, __FILE__, __LINE__);
}

// Reads "WIDTHxHEIGHT"; false when the text is not of that form.
bool parseResolution(const char* text, int32_t* width, int32_t* height)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    // strtol stops at the first character that is not part of the number, so "800x600" gives 800
    // and leaves end at the 'x'.
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x')
        return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    // The second number must run to the end of the text, and each side must be 1 to 4096. The
    // outputs are written only after all checks, so a failed parse leaves the caller's size as it
    // was.
    if (end == rest || *end != '\0' || w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}
} // namespace

// Callers count on this not returning: after an empty device list InitDirectDraw7 would go on to
// devices.back(). The shut-down therefore has to come before Sys_Fatal, the last call made.
void D3D_FailAndExit(long code, const char* file, int line)
{
    displayD3DError(code, file, line);
    D3D_ShutDown(true);
    Sys_Fatal(int(code), D3DFailureReason(code).c_str(), nullptr);
}

void InitDirectDraw7(HWND window)
{
    std::vector<plat::DisplayDeviceInfo> devices;
    D3D_CHECK(plat::EnumerateDisplayDevices([&](const plat::DisplayDeviceInfo& d) {
        devices.push_back(d);
        DEBUG_printf("Got DD Device: %s\n", d.description.c_str());
        return devices.size() < kMaxDevices;
    }));
    if (devices.empty())
        D3D_FailAndExit(plat::DDERR_NODIRECTDRAWHW, __FILE__, __LINE__);
    // The last device reported wins: with three, the one at index 2.
    const plat::DisplayDeviceInfo chosen = devices.back();
    DEBUG_printf("DD Device: %s\n", chosen.description.c_str());

    D3D_CHECK(plat::Display::Create(&chosen.id, &lpDirectDraw7));

    // Without a window there is nothing to own the screen.
    plat::Result coop =
        window != nullptr
            ? lpDirectDraw7->SetCooperativeLevel(plat::COOP_EXCLUSIVE | plat::COOP_FULLSCREEN | plat::COOP_ALLOWMODEX)
            : plat::DDERR_NOHWND;
    // Exclusive mode already being set is as good as success; any other failure, including having
    // no window, stops here.
    if (coop != plat::OK && coop != plat::DDERR_EXCLUSIVEMODEALREADYSET)
        D3D_FailAndExit(coop, __FILE__, __LINE__);

    // The modes are only counted and logged. The list does not limit the choice; SetDisplayMode
    // below is what accepts or refuses the size.
    size_t modes = 0;
    D3D_CHECK(lpDirectDraw7->EnumDisplayModes([&](const plat::DisplayMode& m) {
        if (m.bitsPerPixel == 16 && m.width <= 1024 && m.height <= 768) {
            DEBUG_printf("Got Video Mode: %ix%ix%ibpp\n", m.width, m.height, m.bitsPerPixel);
            ++modes;
        }
        return modes < kMaxModes;
    }));

    if (ScreenWidth == 0 && ScreenHeight == 0) {
        ScreenWidth = 640;
        ScreenHeight = 480;
    }
    DEBUG_printf("Video Mode %ix%ix%ibpp\r\n", ScreenWidth, ScreenHeight, 16);
    D3D_CHECK(lpDirectDraw7->SetDisplayMode(ScreenWidth, ScreenHeight, 16));

    createFlippingSurfaces();

    D3D_CHECK(lpPrimaryBuffer->Fill(0));
    D3D_CHECK(lpBackBuffer->Fill(0));
}

void Direct3D_DumpDeviceDesc(const plat::Device3DDesc& d)
{
    DEBUG_printf("\r\n\r\n");
    DEBUG_printf("Dumping D3DDEVICEDESC7\r\n");
    DEBUG_printf("----------------------\r\n");
    DEBUG_printf("dwDeviceRenderBitDepth  : %li\r\n", long(d.renderBitDepth));
    DEBUG_printf("dwDeviceZBufferBitDepth : %li\r\n", long(d.zBufferBitDepth));
    DEBUG_printf("dwMinTextureWidth       : %li\r\n", long(d.minTextureWidth));
    DEBUG_printf("dwMinTextureHeight      : %li\r\n", long(d.minTextureHeight));
    DEBUG_printf("dwMaxTextureWidth       : %li\r\n", long(d.maxTextureWidth));
    DEBUG_printf("dwMaxTextureHeight      : %li\r\n", long(d.maxTextureHeight));
    DEBUG_printf("dwMaxTextureRepeat      : %li\r\n", long(d.maxTextureRepeat));
    DEBUG_printf("dwMaxTextureAspectRatio : %li\r\n", long(d.maxTextureAspectRatio));
    DEBUG_printf("\tDumping dpcTriCaps\r\n");
    DEBUG_printf("\t------------------\r\n");
    DEBUG_printf("\tdwTextureCaps                               : %li\r\n", long(d.textureCaps));
    DEBUG_printf("\tdwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY  : %li\r\n",
                 long(d.textureCaps & plat::TEXCAPS_SQUAREONLY));
    DEBUG_printf("\tdwTextureCaps & D3DPTEXTURECAPS_POW2        : %li\r\n", long(d.textureCaps & plat::TEXCAPS_POW2));
    DEBUG_printf("\r\n");
}

// Needs lpDirectDraw7 and lpBackBuffer from InitDirectDraw7. It stores new interfaces in
// lpDirect3D7 and lpDirect3DDevice7 without releasing old ones, so on a rebuild D3D_ShutDown has
// to run first. wantZBuffer counts only for hardware rendering.
void Direct3D_Init(bool wantZBuffer)
{
    D3D_CHECK(lpDirectDraw7->QueryDirect3D(&lpDirect3D7));

    std::vector<plat::Device3DDesc> devices;
    D3D_CHECK(lpDirect3D7->EnumDevices([&](const plat::Device3DDesc& d) {
        devices.push_back(d);
        DEBUG_printf("Got D3D Device: %s\n", d.description.c_str());
        return devices.size() < kMaxDevices;
    }));

    // The lowest index of each kind, walking from the last record to the first.
    int tnl = -1, hal = -1, rgb = -1;
    for (int i = int(devices.size()) - 1; i >= 0; --i) {
        switch (devices[size_t(i)].kind) {
        case plat::DeviceKind::TnLHal: tnl = i; break;
        case plat::DeviceKind::Hal: hal = i; break;
        case plat::DeviceKind::Rgb: rgb = i; break;
        }
    }
    // With tnl 0, hal 1 and rgb 2, hardware rendering first picks 0 and the step below turns that
    // into 1, while software rendering picks 2.
    int chosen;
    if (SoftwareRenderer)
        chosen = rgb;
    else
        chosen = tnl >= 0 ? tnl : hal >= 0 ? hal : rgb;
    // Hardware rendering always runs on the plain hardware device.
    if (chosen >= 0 && chosen == tnl)
        chosen = hal;
    if (chosen < 0)
        D3D_FailAndExit(plat::D3DERR_INVALID_DEVICE, __FILE__, __LINE__);
    const plat::Device3DDesc desc = devices[size_t(chosen)];
    DEBUG_printf("D3D Device: %s\n", desc.description.c_str());

    if (wantZBuffer && !SoftwareRenderer) {
        std::vector<plat::PixelFormatDesc> formats;
        D3D_CHECK(lpDirect3D7->EnumZBufferFormats(desc.kind, [&](const plat::PixelFormatDesc& f) {
            // Formats with a stencil part are skipped.
            if (f.flags == plat::PF_ZBUFFER) {
                formats.push_back(f);
                DEBUG_printf("Got ZBuffer: %i\n", int(f.bitCount));
            }
            return formats.size() < kMaxDevices;
        }));
        if (formats.empty())
            D3D_FailAndExit(plat::DDERR_NOZBUFFERHW, __FILE__, __LINE__);
        // A 16-bit format is looked for from the end of the list, else the last format is taken:
        // depths 16, 24, 32 pick index 0, while 24, 32 pick index 1.
        int pick = -1;
        for (int i = int(formats.size()) - 1; i >= 0 && pick < 0; --i)
            if (formats[size_t(i)].bitCount == 16)
                pick = i;
        if (pick < 0) {
            pick = int(formats.size()) - 1;
            DEBUG_printf("No 16-bit ZBuffer found. Using %i-bit ZBuffer\r\n", int(formats[size_t(pick)].bitCount));
        }
        const plat::PixelFormatDesc& zf = formats[size_t(pick)];
        DEBUG_printf("ZBuffer: %i\n", int(zf.bitCount));

        plat::SurfaceDesc sd;
        sd.kind = plat::SurfaceKind::ZBuffer;
        sd.width = ScreenWidth;
        sd.height = ScreenHeight;
        // Hardware rendering can still have fallen back to the Rgb device, and then the z-buffer
        // goes in system memory.
        sd.systemMemory = desc.kind == plat::DeviceKind::Rgb;
        if (!plat::FormatFromDesc(zf, &sd.format))
            D3D_FailAndExit(plat::DDERR_INVALIDPIXELFORMAT, __FILE__, __LINE__);
        D3D_CHECK(lpDirectDraw7->CreateSurface(sd, &lpZBuffer));
        D3D_CHECK(lpBackBuffer->AttachZBuffer(lpZBuffer));
        // The back buffer's chain keeps the z-buffer from here on.
        lpZBuffer->Release();
    }

    Direct3D_DumpDeviceDesc(desc);

    // The software renderer uses fixed texture limits; otherwise they are the chosen device's own.
    if (SoftwareRenderer) {
        TexFormatPowerOf2 = 1;
        TexFormatSquare = 0;
        TexFormatMaxWidth = 256;
        TexFormatMaxHeight = 256;
    } else {
        TexFormatPowerOf2 = (desc.textureCaps & plat::TEXCAPS_POW2) != 0;
        TexFormatSquare = (desc.textureCaps & plat::TEXCAPS_SQUAREONLY) != 0;
        TexFormatMaxWidth = int32_t(desc.maxTextureWidth);
        TexFormatMaxHeight = int32_t(desc.maxTextureHeight);
    }

    // The z-buffer is attached before this call because Direct3D 7 takes the depth buffer from the
    // render target as the device is created.
    D3D_CHECK(lpDirect3D7->CreateDevice(desc.kind, lpBackBuffer, &lpDirect3DDevice7));

    plat::Viewport vp{0, 0, uint32_t(ScreenWidth), uint32_t(ScreenHeight), 0.0f, 1.0f};
    D3D_CHECK(lpDirect3DDevice7->SetViewport(vp));

    using plat::RenderState;
    using plat::TextureStageState;
    // Render and texture stage states belong to the device, so every rebuild has to set them
    // again. Culling is off, so triangles show whichever way they wind.
    D3D_CHECK(lpDirect3DDevice7->SetRenderState(RenderState::CullMode, plat::CULL_NONE));
    D3D_CHECK(lpDirect3DDevice7->SetRenderState(RenderState::ColorKeyEnable, 0));
    D3D_CHECK(lpDirect3DDevice7->SetRenderState(RenderState::AlphaBlendEnable, 0));
    D3D_CHECK(lpDirect3DDevice7->SetRenderState(RenderState::ZEnable, 0));

    D3D_CHECK(lpDirect3DDevice7->SetTextureStageState(0, TextureStageState::ColorArg1, plat::TA_TEXTURE));
    D3D_CHECK(lpDirect3DDevice7->SetTextureStageState(0, TextureStageState::ColorArg2, plat::TA_DIFFUSE));
    D3D_CHECK(lpDirect3DDevice7->SetTextureStageState(0, TextureStageState::AlphaArg1, plat::TA_TEXTURE));
    D3D_CHECK(lpDirect3DDevice7->SetTextureStageState(0, TextureStageState::AlphaArg2, plat::TA_DIFFUSE));
    D3D_CHECK(lpDirect3DDevice7->SetTextureStageState(0, TextureStageState::AddressMode, plat::TADDRESS_WRAP));
    D3D_CHECK(lpDirect3DDevice7->SetTextureStageState(0, TextureStageState::MagFilter, plat::TFILTER_LINEAR));
    D3D_CHECK(lpDirect3DDevice7->SetTextureStageState(0, TextureStageState::MinFilter, plat::TFILTER_LINEAR));
}

void WINMAIN_SetVideoConfig()
{
    bool rebuild = false;
    bool resized = false;

    // There is no way back to hardware rendering until the next start.
    if (VideoSettings[0].value == 1) {
        D3D_ShutDown(false);
        SoftwareRenderer = 1;
        rebuild = true;
    }

    // The screen keeps the index within its list; anything else keeps the mode.
    const VideoSetting& res = VideoSettings[1];
    // The bounds test comes first so that choices is not indexed with a bad value; parsed is then
    // false and the current size is kept.
    const bool known = res.choices != nullptr && res.value >= 0 && res.value < res.choiceCount;
    int32_t width = ScreenWidth, height = ScreenHeight;
    const bool parsed = known && parseResolution(res.choices[res.value], &width, &height);
    ASSERT_HERE(parsed, "Unknown screen resolution choice %i", int(res.value));

    // A choice of "800x600" against a current 640x480 gets in here; the same size does not, and
    // the surfaces are kept. The device goes first because it draws into the back buffer about to
    // be replaced.
    if (parsed && (width != ScreenWidth || height != ScreenHeight)) {
        D3D_ShutDown(false);
        ScreenWidth = width;
        ScreenHeight = height;
        DEBUG_printf("Video Mode %ix%ix%ibpp\r\n", ScreenWidth, ScreenHeight, 16);
        D3D_CHECK(lpDirectDraw7->SetDisplayMode(ScreenWidth, ScreenHeight, 16));
        // The back buffer and its z-buffer go with the primary surface.
        lpPrimaryBuffer->Release();
        lpPrimaryBuffer = nullptr;
        lpBackBuffer = nullptr;
        lpZBuffer = nullptr;
        createFlippingSurfaces();
        D3D_ClearBuffers();
        rebuild = true;
        resized = true;
    }

    TexHighRes = VideoSettings[2].value == 0 ? 1 : 0;

    // After a resize the new back buffer has no z-buffer, so one is asked for. A switch to
    // software alone passes false, and software rendering makes none either way.
    if (rebuild)
        Direct3D_Init(resized);
}

// No stored settings are read: the first six go back to choice 0.
void WINMAIN_LoadVideoConfig()
{
    for (int i = 0; i < 6; ++i)
        VideoSettings[i].value = 0;
}

void WINMAIN_SaveVideoConfig() {}

void D3DINIT_ResetForTest()
{
    // In the shut-down's order; the back buffer and z-buffer go with the primary.
    if (lpDirect3DDevice7 != nullptr)
        lpDirect3DDevice7->Release();
    if (lpPrimaryBuffer != nullptr)
        lpPrimaryBuffer->Release();
    if (lpDirect3D7 != nullptr)
        lpDirect3D7->Release();
    if (lpDirectDraw7 != nullptr)
        lpDirectDraw7->Release();
    // Cleared last, since the names used above are references into this struct and would already
    // read as null.
    gD3DInit = {};
}
CORVEL_RESET("d3dinit", 140, D3DINIT_ResetForTest)
