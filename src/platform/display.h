// The display: the devices and modes the game enumerates, and surfaces.
// Surfaces are plain memory, the same on every backend; a flip of the primary
// surface swaps it with its back buffer and hands the new front to the backend.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/device3d_types.h"
#include "platform/raster_queue.h"
#include "platform/refcounted.h"
#include "platform/result.h"

namespace plat {

class Direct3D;

struct Guid {
    uint8_t bytes[16];
};

struct DisplayDeviceInfo {
    Guid id{}; // all zero for the primary display driver
    std::string description;
};

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 16;
};

// Pixel-format flags.
enum : uint32_t {
    PF_ALPHAPIXELS = 0x00000001,
    PF_RGB = 0x00000040,
    PF_ZBUFFER = 0x00000400,
    PF_STENCILBUFFER = 0x00004000,
};

// A pixel format as masks. For depth formats zMask is the depth bits and
// stencilMask the stencil bits; the colour masks are 0.
struct PixelFormatDesc {
    uint32_t flags = 0;
    uint32_t bitCount = 0;
    uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    uint32_t zMask = 0, stencilMask = 0;
};

// The masks of one of our surface formats.
PixelFormatDesc DescribeFormat(PixelFormat format);
// The surface format with exactly these masks (and flags); false when none.
bool FormatFromDesc(const PixelFormatDesc& desc, PixelFormat* out);
int BytesPerPixel(PixelFormat format);

struct Rect {
    int32_t left, top, right, bottom;
};

enum class SurfaceKind : uint8_t { Primary, BackBuffer, Offscreen, Texture, ZBuffer };

// Creation request for a non-primary surface.
struct SurfaceDesc {
    SurfaceKind kind = SurfaceKind::Offscreen;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGB565;
    bool systemMemory = false; // recorded only; all surfaces are plain memory
};

// A reference-counted block of pixels. Attached surfaces (the back buffer of a
// primary, the z-buffer of a back buffer) live as long as the surface they are
// attached to.
class Surface {
public:
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    uint32_t AddRef();
    // Drops one reference and returns the count left; at 0 the surface and the
    // chain attached to it are freed.
    uint32_t Release();
    uint32_t RefCount() const { return refs_; }

    SurfaceKind Kind() const { return kind_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelFormat Format() const { return format_; }
    PixelFormatDesc GetPixelFormat() const { return DescribeFormat(format_); }
    bool SystemMemory() const { return systemMemory_; }

    // Locks the whole surface (rect null) or a rectangle; `bits` points at its
    // first pixel and `pitch` is the byte distance between rows.
    Result Lock(const Rect* rect, void** bits, int32_t* pitch);
    Result Unlock();
    bool Locked() const { return locked_; }

    // Colour fill of the whole surface or a rectangle (clipped to the surface);
    // depth surfaces take the raw depth value.
    Result Fill(uint32_t value, const Rect* rect = nullptr);
    // Copies a rectangle of `source` (whole when null) onto a rectangle of this
    // surface (whole when null), stretching by nearest pixel. Same format only.
    Result Blt(const Rect* destRect, Surface* source, const Rect* sourceRect);

    // Primary surface only: swaps front and back buffer and presents the new front.
    Result Flip();

    // The back buffer of a primary, or the z-buffer attached to a back buffer;
    // nullptr when none. No reference is added: it lives with this surface.
    Surface* AttachedBackBuffer() const { return back_; }
    Surface* AttachedZBuffer() const { return zbuffer_; }
    // Attaches a z-buffer (adds a reference to it); one at most.
    Result AttachZBuffer(Surface* zbuffer);

    bool IsLost() const { return lost_; }
    // Gives a lost surface its memory back (the contents are undefined: zero).
    Result Restore();

    // Direct pixel access for the rasteriser and the presenter (no lock).
    // Waits for the 3D device's queued draws first.
    uint8_t* Pixels()
    {
        FinishQueuedDraws();
        return memory_.data();
    }
    const uint8_t* Pixels() const
    {
        FinishQueuedDraws();
        return memory_.data();
    }
    // The memory the 3D device queues its draws into: does not wait for them.
    uint8_t* DrawMemory() { return memory_.data(); }
    int32_t Pitch() const { return pitch_; }

    // Internal: made by Display.
    Surface(SurfaceKind kind, int width, int height, PixelFormat format, bool systemMemory);
    ~Surface();

private:
    friend class Display;
    friend void LoseAllSurfaces();
    friend Result RestoreAllSurfacesInternal();

    SurfaceKind kind_;
    int width_;
    int height_;
    PixelFormat format_;
    bool systemMemory_;
    int32_t pitch_;
    std::vector<uint8_t> memory_;
    uint32_t refs_ = 1;
    bool locked_ = false;
    bool lost_ = false;
    Surface* back_ = nullptr;    // primary: its back buffer (owned)
    Surface* zbuffer_ = nullptr; // back buffer: attached z-buffer (one reference)
};

enum : uint32_t {
    COOP_NORMAL = 0x08,
    COOP_FULLSCREEN = 0x01,
    COOP_EXCLUSIVE = 0x10,
    COOP_ALLOWMODEX = 0x40,
};

// The display object (one per process at a time).
class Display : public RefCounted {
public:
    // Creates the display for the device with that identifier (null or all
    // zero: the primary display driver).
    static Result Create(const Guid* id, Display** out);

    Result SetCooperativeLevel(uint32_t flags);
    // Calls `callback` for each mode offered; it returns false to stop.
    Result EnumDisplayModes(const std::function<bool(const DisplayMode&)>& callback);
    // Offered modes only; anything else is DDERR_INVALIDMODE.
    Result SetDisplayMode(int width, int height, int bitsPerPixel);
    int ModeWidth() const { return width_; }
    int ModeHeight() const { return height_; }

    // A flipping primary surface of the current mode in RGB565 with one back buffer.
    Result CreatePrimarySurface(int backBufferCount, Surface** out);
    Result CreateSurface(const SurfaceDesc& desc, Surface** out);
    // Restores every lost surface.
    Result RestoreAllSurfaces();

    // The Direct3D object of this display (a new reference).
    Result QueryDirect3D(Direct3D** out);

    ~Display() override;

private:
    Display() = default;
    int width_ = 0;
    int height_ = 0;
    uint32_t coop_ = 0;
};

// Calls `callback` for each display device; it returns false to stop.
Result EnumerateDisplayDevices(const std::function<bool(const DisplayDeviceInfo&)>& callback);

// ---- What the display offers (both backends); tests replace it. ----

enum class DeviceKind : uint8_t { TnLHal, Hal, Rgb };

// Texture capability bits of a 3D device.
enum : uint32_t {
    TEXCAPS_PERSPECTIVE = 0x00000001,
    TEXCAPS_POW2 = 0x00000002,
    TEXCAPS_ALPHA = 0x00000004,
    TEXCAPS_SQUAREONLY = 0x00000020,
};

struct Device3DDesc {
    DeviceKind kind = DeviceKind::Rgb;
    std::string description;
    uint32_t renderBitDepth = 16;
    uint32_t zBufferBitDepth = 0;
    uint32_t minTextureWidth = 1, minTextureHeight = 1;
    uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
    uint32_t maxTextureRepeat = 0;
    uint32_t maxTextureAspectRatio = 0;
    uint32_t textureCaps = 0; // TEXCAPS_* of the triangle capabilities
};

struct DisplayConfig {
    std::vector<DisplayDeviceInfo> displayDevices;
    std::vector<DisplayMode> modes;
    std::vector<Device3DDesc> devices3D;
    std::vector<PixelFormatDesc> zBufferFormats;
    std::vector<PixelFormatDesc> textureFormats;
};

// One display device (primary driver, identifier all zero); the 16-bit modes
// 320x240 to 1024x768; an RGB software device and a hardware device (textures
// up to 1024x1024, powers of two, not square-only); z-buffers of 16, 24 and 32
// bits; textures in ARGB1555, ARGB4444 and RGB565.
DisplayConfig DefaultDisplayConfig();
void SetDisplayConfig(const DisplayConfig& config);
const DisplayConfig& GetDisplayConfig();

// Calls that a test can make fail.
enum class DisplayCall : uint8_t {
    CreateDisplay,
    SetCooperativeLevel,
    EnumDisplayModes,
    SetDisplayMode,
    CreatePrimarySurface,
    CreateSurface,
    QueryDirect3D,
    EnumDevices,
    EnumZBufferFormats,
    CreateDevice,
    AttachZBuffer,
    SetViewport,
    SetRenderState,
    SetTextureStageState,
    BeginScene,
    EndScene,
    Clear,
    Flip,
    Lock,
    Unlock,
    Fill,
    Restore,
    Count
};
// Every later call of that kind returns `code` until failures are cleared.
void FailDisplayCall(DisplayCall call, Result code);
void ClearDisplayFailures();
// The injected failure of a call, or OK.
Result InjectedFailure(DisplayCall call);

// Marks every live surface lost (as a mode switch by another program would).
void LoseAllSurfaces();
// Number of surfaces and display objects alive (tests check clean release).
int LiveSurfaceCount();
int LiveDisplayObjectCount();

// Frames flipped since the process started.
uint32_t FlipCount();

// Tests: default configuration, no failures, flips counted from 0, no live
// objects (surfaces still alive are freed).
void Display_ResetForTest();

namespace detail {
// Display, Direct3D and device objects count themselves here.
void CountLiveObject(int delta);
} // namespace detail

} // namespace plat
