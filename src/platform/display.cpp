/*
 * Emulates a DirectDraw-style display in ordinary memory, so drawing code can run without video
 * hardware and tests can inspect or upset it. Surfaces keep their pixels in a byte buffer and
 * register themselves in one shared state, which also holds the advertised configuration, the
 * failure codes to inject and the counters. The usual path is to create a display, set a mode from
 * the configured list, create the primary surface with its back buffer, draw, and flip, which
 * hands the finished frame to the backend. Draws may still be queued elsewhere, so operations that
 * touch pixels or destroy surfaces drain that queue first.
 */
#include "platform/display.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/device3d.h"
#include "platform/platform.h"
#include "platform/reset.h"

namespace plat {

namespace {

struct State {
    DisplayConfig config = DefaultDisplayConfig();
    // Indexed by DisplayCall. An entry is not used up when a call reports it: that call keeps
    // failing until the entry is set to OK or cleared.
    Result failures[size_t(DisplayCall::Count)] = {};
    // Pointers without a reference: the Surface constructor inserts itself and the destructor
    // erases itself, so an entry never outlives its surface.
    std::set<Surface*> liveSurfaces;
    int liveObjects = 0;
    uint32_t flipCount = 0;
};
State gState;

// The alpha flag follows from the mask: a zero `a`, as for RGB565, leaves PF_RGB alone, while
// ARGB1555's 0x8000 adds PF_ALPHAPIXELS.
PixelFormatDesc colourFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    PixelFormatDesc d;
    d.flags = uint32_t(PF_RGB) | (a ? uint32_t(PF_ALPHAPIXELS) : 0u);
    d.bitCount = bits;
    d.rMask = r;
    d.gMask = g;
    d.bMask = b;
    d.aMask = a;
    return d;
}

PixelFormatDesc depthFormat(uint32_t bits, uint32_t zMask)
{
    PixelFormatDesc d;
    d.flags = PF_ZBUFFER;
    d.bitCount = bits;
    d.zMask = zMask;
    return d;
}

bool isDepth(PixelFormat f)
{
    return f == PixelFormat::Depth16 || f == PixelFormat::Depth24 || f == PixelFormat::Depth32;
}

// Clips `r` (or the whole surface when null) to the surface; false when empty.
bool clipRect(const Rect* r, int width, int height, Rect* out)
{
    Rect c = r ? *r : Rect{0, 0, width, height};
    c.left = std::max(c.left, 0);
    c.top = std::max(c.top, 0);
    c.right = std::min(c.right, int32_t(width));
    c.bottom = std::min(c.bottom, int32_t(height));
    // A rectangle wholly outside comes out of the clamping inverted and is caught here: left 700,
    // right 800 on a 640-wide surface becomes 700..640. `out` is left unwritten in that case.
    if (c.left >= c.right || c.top >= c.bottom)
        return false;
    *out = c;
    return true;
}

} // namespace

PixelFormatDesc DescribeFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGB565: return colourFormat(16, 0xF800, 0x07E0, 0x001F, 0);
    case PixelFormat::ARGB1555: return colourFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
    case PixelFormat::ARGB4444: return colourFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    case PixelFormat::Depth16: return depthFormat(16, 0xFFFF);
    case PixelFormat::Depth24: return depthFormat(24, 0xFFFFFF);
    case PixelFormat::Depth32: return depthFormat(32, 0xFFFFFFFF);
    }
    return {};
}

// Inverts DescribeFormat by building each known description and comparing it, so a format added
// there must also join this list. The masks have to match exactly, since the three colour formats
// share a bit count of 16. `out` is untouched when nothing matches.
bool FormatFromDesc(const PixelFormatDesc& desc, PixelFormat* out)
{
    for (PixelFormat f : {PixelFormat::RGB565, PixelFormat::ARGB1555, PixelFormat::ARGB4444, PixelFormat::Depth16,
                          PixelFormat::Depth24, PixelFormat::Depth32}) {
        PixelFormatDesc d = DescribeFormat(f);
        if (d.flags == desc.flags && d.bitCount == desc.bitCount && d.rMask == desc.rMask && d.gMask == desc.gMask &&
            d.bMask == desc.bMask && d.aMask == desc.aMask && d.zMask == desc.zMask) {
            *out = f;
            return true;
        }
    }
    return false;
}

// Storage size, not bit depth: Depth24 is described as 24 bits but occupies 4 bytes per pixel. The
// default covers the 16-bit formats, so a new wider format needs its own case.
int BytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Depth24:
    case PixelFormat::Depth32: return 4;
    default: return 2;
    }
}

DisplayConfig DefaultDisplayConfig()
{
    DisplayConfig c;
    c.displayDevices.push_back({Guid{}, "Primary display driver"});
    for (auto [w, h] : {std::pair{320, 240}, {512, 384}, {640, 480}, {800, 600}, {1024, 768}})
        c.modes.push_back({w, h, 16});

    Device3DDesc rgb;
    rgb.kind = DeviceKind::Rgb;
    rgb.description = "RGB software device";
    rgb.zBufferBitDepth = 16;
    rgb.maxTextureWidth = rgb.maxTextureHeight = 2048;
    rgb.maxTextureRepeat = 2048;
    rgb.maxTextureAspectRatio = 2048;
    rgb.textureCaps = TEXCAPS_PERSPECTIVE | TEXCAPS_POW2 | TEXCAPS_ALPHA;
    // Starts as a copy of the software device, so the z-buffer depth and texture capabilities stay
    // the same and only the kind, description and texture limits differ.
    Device3DDesc hal = rgb;
    hal.kind = DeviceKind::Hal;
    hal.description = "Hardware device";
    hal.maxTextureWidth = hal.maxTextureHeight = 1024;
    hal.maxTextureRepeat = 1024;
    hal.maxTextureAspectRatio = 1024;
    c.devices3D = {rgb, hal};

    c.zBufferFormats = {DescribeFormat(PixelFormat::Depth16), DescribeFormat(PixelFormat::Depth24),
                        DescribeFormat(PixelFormat::Depth32)};
    c.textureFormats = {DescribeFormat(PixelFormat::RGB565), DescribeFormat(PixelFormat::ARGB1555),
                        DescribeFormat(PixelFormat::ARGB4444)};
    return c;
}

void SetDisplayConfig(const DisplayConfig& c) { gState.config = c; }
const DisplayConfig& GetDisplayConfig() { return gState.config; }

void FailDisplayCall(DisplayCall call, Result code) { gState.failures[size_t(call)] = code; }
void ClearDisplayFailures() { std::fill(std::begin(gState.failures), std::end(gState.failures), OK); }
Result InjectedFailure(DisplayCall call) { return gState.failures[size_t(call)]; }

// Queued draws are finished first so that they land before the surfaces are marked. The pixels are
// left alone here; Lock, Fill, Blt and Flip refuse a lost surface until Restore clears both its
// memory and the flag.
void LoseAllSurfaces()
{
    FinishQueuedDraws();
    for (Surface* s : gState.liveSurfaces)
        s->lost_ = true;
}

Result RestoreAllSurfacesInternal()
{
    // Has to come before the loop: finishing draws can drop the last reference to a surface, which
    // would erase it from the set while it is being walked.
    FinishQueuedDraws();
    // Checked once up front, so an injected failure leaves all the surfaces as they were rather
    // than restoring some of them.
    if (Result r = InjectedFailure(DisplayCall::Restore); r != OK)
        return r;
    for (Surface* s : gState.liveSurfaces)
        if (s->lost_)
            s->Restore();
    return OK;
}

int LiveSurfaceCount() { return int(gState.liveSurfaces.size()); }
int LiveDisplayObjectCount() { return gState.liveObjects; }
uint32_t FlipCount() { return gState.flipCount; }

void detail::CountLiveObject(int delta) { gState.liveObjects += delta; }

void Display_ResetForTest()
{
    // Surfaces still alive here were left by their owners, which have all let
    // go by now; the queued draws hold the last references to some.
    FinishQueuedDraws();
    // The set is moved out because each destructor erases from gState.liveSurfaces, which would
    // invalidate the loop's iterator. Deleting directly instead of calling Release also keeps a
    // primary from freeing its back buffer, which has its own entry here and would be deleted
    // twice.
    const std::set<Surface*> left = std::move(gState.liveSurfaces);
    for (Surface* s : left)
        delete s;
    gState = {};
}
CORVEL_RESET("display", 40, Display_ResetForTest)

// ---- Surface ----

Surface::Surface(SurfaceKind kind, int width, int height, PixelFormat format, bool systemMemory)
    : kind_(kind), width_(width), height_(height), format_(format), systemMemory_(systemMemory)
{
    // Rows are padded to 4 bytes, so callers must honour the pitch.
    pitch_ = int32_t((width * BytesPerPixel(format) + 3) & ~3);
    // The size uses the padded pitch: a 3 x 2 RGB565 surface has 6-byte rows, padded to 8, and so
    // takes 16 bytes, all starting at zero.
    memory_.assign(size_t(pitch_) * size_t(height), 0);
    gState.liveSurfaces.insert(this);
}

Surface::~Surface() { gState.liveSurfaces.erase(this); }

uint32_t Surface::AddRef() { return ++refs_; }

uint32_t Surface::Release()
{
    if (refs_ == 0)
        return 0;
    if (--refs_ > 0)
        return refs_;
    // A queued draw may still reach this surface's chain through the primary.
    FinishQueuedDraws();
    // Gives back the reference AttachZBuffer took; the z-buffer lives on if someone else still
    // holds one.
    if (zbuffer_) {
        zbuffer_->Release();
        zbuffer_ = nullptr;
    }
    if (back_) {
        // The back buffer belongs to the primary's chain whatever its count.
        back_->refs_ = 1;
        // With the count forced to 1 this call deletes the back buffer, so no pointer to it may be
        // used after the primary's last Release.
        back_->Release();
        back_ = nullptr;
    }
    // No member may be touched after this, which is why a literal 0 is returned.
    delete this;
    return 0;
}

// Gives direct access to the pixels, one lock at a time for the whole surface, even when the
// rectangles would not overlap. Queued draws are finished first so the caller sees their results.
// The pitch returned is that of the full surface, and `bits` points at the rectangle's top-left
// pixel: for a pitch of 1280 in RGB565, left 10 and top 2 give offset 2 * 1280 + 10 * 2 = 2580.
Result Surface::Lock(const Rect* rect, void** bits, int32_t* pitch)
{
    FinishQueuedDraws();
    if (Result r = InjectedFailure(DisplayCall::Lock); r != OK)
        return r;
    if (bits == nullptr || pitch == nullptr)
        return DDERR_INVALIDPARAMS;
    if (lost_)
        return DDERR_SURFACELOST;
    if (locked_)
        return DDERR_SURFACEBUSY;
    Rect c{0, 0, width_, height_};
    if (rect) {
        // Unlike Fill, which clips, a rectangle that is empty or reaches outside the surface is
        // rejected.
        if (rect->left < 0 || rect->top < 0 || rect->right > width_ || rect->bottom > height_ ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return DDERR_INVALIDRECT;
        c = *rect;
    }
    locked_ = true;
    *bits = memory_.data() + size_t(c.top) * size_t(pitch_) + size_t(c.left) * size_t(BytesPerPixel(format_));
    *pitch = pitch_;
    return OK;
}

// The lost flag is not tested, so a surface that was lost while locked can still be unlocked.
Result Surface::Unlock()
{
    if (Result r = InjectedFailure(DisplayCall::Unlock); r != OK)
        return r;
    if (!locked_)
        return DDERR_NOTLOCKED;
    locked_ = false;
    return OK;
}

// `value` is a raw pixel in the surface's own format, not a colour to convert; 2-byte formats keep
// its low 16 bits. The rectangle is clipped, and one with nothing left on the surface counts as
// success.
Result Surface::Fill(uint32_t value, const Rect* rect)
{
    FinishQueuedDraws();
    if (Result r = InjectedFailure(DisplayCall::Fill); r != OK)
        return r;
    if (lost_)
        return DDERR_SURFACELOST;
    Rect c;
    if (!clipRect(rect, width_, height_, &c))
        return OK;
    int bpp = BytesPerPixel(format_);
    for (int y = c.top; y < c.bottom; ++y) {
        uint8_t* row = memory_.data() + size_t(y) * size_t(pitch_);
        if (bpp == 2) {
            // The typed pointer makes left and right count pixels, whereas the row start above is
            // found in bytes through the pitch.
            auto* p = reinterpret_cast<uint16_t*>(row);
            std::fill(p + c.left, p + c.right, uint16_t(value));
        } else {
            auto* p = reinterpret_cast<uint32_t*>(row);
            std::fill(p + c.left, p + c.right, value);
        }
    }
    return OK;
}

// Copies with nearest-pixel scaling when the two rectangles differ in size. Pixels move as raw
// bytes, which is why both surfaces must have the same format. Rectangles are not clipped: an
// empty or overhanging one fails before anything is written.
Result Surface::Blt(const Rect* destRect, Surface* source, const Rect* sourceRect)
{
    FinishQueuedDraws();
    if (source == nullptr)
        return DDERR_INVALIDPARAMS;
    if (lost_ || source->lost_)
        return DDERR_SURFACELOST;
    if (source->format_ != format_)
        return DDERR_INVALIDPIXELFORMAT;
    Rect d = destRect ? *destRect : Rect{0, 0, width_, height_};
    Rect s = sourceRect ? *sourceRect : Rect{0, 0, source->width_, source->height_};
    auto inside = [](const Rect& r, int w, int h) {
        return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
    };
    if (!inside(d, width_, height_) || !inside(s, source->width_, source->height_))
        return DDERR_INVALIDRECT;
    int bpp = BytesPerPixel(format_);
    // 64-bit, so the products in the scaling below cannot overflow.
    int64_t dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    // Same-surface copies go through a copy of the source rows.
    std::vector<uint8_t> copy;
    const uint8_t* src = source->memory_.data();
    if (source == this) {
        // Reading from a snapshot keeps overlapping rectangles from picking up pixels this same
        // copy has already written.
        copy = memory_;
        src = copy.data();
    }
    for (int64_t y = 0; y < dh; ++y) {
        int64_t sy = s.top + y * sh / dh;
        uint8_t* drow = memory_.data() + size_t(d.top + y) * size_t(pitch_);
        const uint8_t* srow = src + size_t(sy) * size_t(source->pitch_);
        for (int64_t x = 0; x < dw; ++x) {
            // Rounds down, so the index stays below s.right: stretching 2 pixels to 4 reads
            // columns 0, 0, 1, 1, and shrinking 4 to 2 reads 0 and 2. Rows are chosen the same
            // way.
            int64_t sx = s.left + x * sw / dw;
            std::memcpy(drow + size_t(d.left + x) * size_t(bpp), srow + size_t(sx) * size_t(bpp), size_t(bpp));
        }
    }
    return OK;
}

Result Surface::Flip()
{
    FinishQueuedDraws();
    if (Result r = InjectedFailure(DisplayCall::Flip); r != OK)
        return r;
    if (kind_ != SurfaceKind::Primary || back_ == nullptr)
        return DDERR_NOTFLIPPABLE;
    if (lost_ || back_->lost_)
        return DDERR_SURFACELOST;
    // The swap below moves the storage itself, so a pointer from Lock would end up pointing into
    // the other surface's pixels.
    if (locked_ || back_->locked_)
        return DDERR_SURFACEBUSY;
    // Exchanges buffers without copying pixels, so the back buffer then holds the previous frame,
    // not a blank one. The pitch stays right because CreatePrimarySurface gives both the same size
    // and format.
    memory_.swap(back_->memory_);
    ++gState.flipCount;
    // Runs after the swap, so the backend gets the frame just drawn. The 16-bit cast relies on the
    // primary being RGB565.
    GetBackend().Present(reinterpret_cast<const uint16_t*>(memory_.data()), width_, height_, pitch_);
    return OK;
}

// Takes its own reference, dropped when this surface is destroyed, so the caller still has to
// release theirs. Sizes must match exactly, and a z-buffer already attached is not replaced.
Result Surface::AttachZBuffer(Surface* zbuffer)
{
    if (Result r = InjectedFailure(DisplayCall::AttachZBuffer); r != OK)
        return r;
    if (zbuffer == nullptr || zbuffer->kind_ != SurfaceKind::ZBuffer)
        return DDERR_INVALIDPARAMS;
    if (zbuffer_ != nullptr)
        return DDERR_SURFACEALREADYATTACHED;
    if (zbuffer->width_ != width_ || zbuffer->height_ != height_)
        return DDERR_INVALIDPARAMS;
    zbuffer->AddRef();
    zbuffer_ = zbuffer;
    return OK;
}

Result Surface::Restore()
{
    FinishQueuedDraws();
    if (Result r = InjectedFailure(DisplayCall::Restore); r != OK)
        return r;
    // Contents do not come back: a lost surface returns zeroed and has to be redrawn. One that was
    // not lost keeps its pixels.
    if (lost_) {
        std::fill(memory_.begin(), memory_.end(), uint8_t(0));
        lost_ = false;
    }
    return OK;
}

// ---- Display ----

Result EnumerateDisplayDevices(const std::function<bool(const DisplayDeviceInfo&)>& callback)
{
    // A callback returning false ends the walk early, which still counts as success. It must not
    // call SetDisplayConfig, which would replace the list being walked.
    for (const DisplayDeviceInfo& d : gState.config.displayDevices)
        if (!callback(d))
            break;
    return OK;
}

Result Display::Create(const Guid* id, Display** out)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Result r = InjectedFailure(DisplayCall::CreateDisplay); r != OK)
        return r;
    bool found = false;
    for (const DisplayDeviceInfo& d : gState.config.displayDevices) {
        static const Guid zero{};
        // A null id stands for the default-constructed Guid, the one the default configuration
        // gives its primary driver.
        const Guid& want = id ? *id : zero;
        if (std::memcmp(d.id.bytes, want.bytes, sizeof want.bytes) == 0)
            found = true;
    }
    if (!found)
        return DDERR_INVALIDDIRECTDRAWGUID;
    *out = new Display();
    detail::CountLiveObject(1);
    return OK;
}

Display::~Display() { detail::CountLiveObject(-1); }

Result Display::SetCooperativeLevel(uint32_t flags)
{
    if (Result r = InjectedFailure(DisplayCall::SetCooperativeLevel); r != OK)
        return r;
    coop_ = flags;
    return OK;
}

Result Display::EnumDisplayModes(const std::function<bool(const DisplayMode&)>& callback)
{
    if (Result r = InjectedFailure(DisplayCall::EnumDisplayModes); r != OK)
        return r;
    for (const DisplayMode& m : gState.config.modes)
        if (!callback(m))
            break;
    return OK;
}

// Accepts only an exact match with a configured mode: with the default list 640 x 480 x 16 works,
// while 640 x 480 x 32 gives DDERR_INVALIDMODE and keeps the previous size. The stored size is
// what CreatePrimarySurface builds from.
Result Display::SetDisplayMode(int width, int height, int bitsPerPixel)
{
    FinishQueuedDraws();
    if (Result r = InjectedFailure(DisplayCall::SetDisplayMode); r != OK)
        return r;
    for (const DisplayMode& m : gState.config.modes) {
        if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel) {
            width_ = width;
            height_ = height;
            // A mode change loses what was on the surfaces of the old mode.
            return OK;
        }
    }
    return DDERR_INVALIDMODE;
}

Result Display::CreatePrimarySurface(int backBufferCount, Surface** out)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Result r = InjectedFailure(DisplayCall::CreatePrimarySurface); r != OK)
        return r;
    // The primary takes its size from the mode, so SetDisplayMode has to succeed first.
    if (width_ == 0 || height_ == 0)
        return DDERR_NOEXCLUSIVEMODE;
    if (backBufferCount != 1)
        return DDERR_INVALIDPARAMS;
    // Searches the shared set, so the limit of one primary holds across all Display objects, not
    // per object.
    for (Surface* s : gState.liveSurfaces)
        if (s->kind_ == SurfaceKind::Primary)
            return DDERR_PRIMARYSURFACEALREADYEXISTS;
    auto* primary = new Surface(SurfaceKind::Primary, width_, height_, PixelFormat::RGB565, false);
    // The caller receives only the primary, which owns this buffer and frees it in its own last
    // Release.
    primary->back_ = new Surface(SurfaceKind::BackBuffer, width_, height_, PixelFormat::RGB565, false);
    *out = primary;
    return OK;
}

Result Display::CreateSurface(const SurfaceDesc& desc, Surface** out)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Result r = InjectedFailure(DisplayCall::CreateSurface); r != OK)
        return r;
    // These two kinds come only from CreatePrimarySurface, which links them into a chain.
    if (desc.kind == SurfaceKind::Primary || desc.kind == SurfaceKind::BackBuffer)
        return DDERR_INVALIDCAPS;
    // The upper bound also limits memory: 4096 x 4096 at 4 bytes per pixel is 64 MiB.
    if (desc.width <= 0 || desc.height <= 0 || desc.width > 4096 || desc.height > 4096)
        return DDERR_INVALIDPARAMS;
    // Compares two yes/no answers, so it rejects both mismatches: a z-buffer in a colour format
    // and any other kind in a depth format.
    if ((desc.kind == SurfaceKind::ZBuffer) != isDepth(desc.format))
        return DDERR_INVALIDPIXELFORMAT;
    *out = new Surface(desc.kind, desc.width, desc.height, desc.format, desc.systemMemory);
    return OK;
}

Result Display::RestoreAllSurfaces() { return RestoreAllSurfacesInternal(); }

Result Display::QueryDirect3D(Direct3D** out)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Result r = InjectedFailure(DisplayCall::QueryDirect3D); r != OK)
        return r;
    *out = new Direct3D();
    return OK;
}

} // namespace plat
