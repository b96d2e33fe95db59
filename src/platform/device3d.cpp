/*
 * Keeps the state of a 3D device and turns its clears and draws into work for the raster queue.
 * Direct3D reports what the display configuration offers and creates devices; a Device3D holds the
 * target, viewport, render states and textures. Draw calls are checked here and passed to the
 * backend. RasterDrawPrimitives gathers the target, depth buffer, states and stage 0 texture from
 * the device and queues the draw. Clears of 16-bit surfaces go into the same queue, so they keep
 * their place among the draws. Many calls first ask InjectedFailure for a result and return it,
 * before changing anything, when it is not OK.
 */
#include "platform/device3d.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "platform/raster.h"
#include "platform/raster_queue.h"

namespace plat {

namespace {

// The first entry of that kind wins. Null means that the display offers none, which the callers
// report as D3DERR_INVALID_DEVICE.
const Device3DDesc* findDevice(DeviceKind kind)
{
    for (const Device3DDesc& d : GetDisplayConfig().devices3D)
        if (d.kind == kind)
            return &d;
    return nullptr;
}

// Packs an 8-bit-per-channel colour into the target's layout by dropping low bits: 0xFFFF8040 in
// RGB565 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08. Alpha in ARGB1555 is set from 128 upwards.
// Formats not listed give 0.
uint32_t toTargetColour(PixelFormat format, uint32_t argb)
{
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (format) {
    case PixelFormat::RGB565: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case PixelFormat::ARGB1555: return (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case PixelFormat::ARGB4444: return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    default: return 0;
    }
}

uint32_t toDepthValue(PixelFormat format, float z)
{
    // Double precision is needed because a float cannot hold the 24-bit and 32-bit maxima together
    // with the added half. The clamp keeps the result within the format: 0.5 in Depth16 gives
    // 32768, and anything above 1 gives 65535.
    double c = std::clamp(double(z), 0.0, 1.0);
    switch (format) {
    case PixelFormat::Depth16: return uint32_t(c * 65535.0 + 0.5);
    case PixelFormat::Depth24: return uint32_t(c * 16777215.0 + 0.5);
    case PixelFormat::Depth32: return uint32_t(c * 4294967295.0 + 0.5);
    default: return 0;
    }
}

// A 16-bit surface's fill as Surface::Fill does it, queued with the draws so
// that the workers do it band by band and the caller need not wait for them.
Result queueFill(Surface* surface, uint32_t value, const Rect& r)
{
    // The queue takes 16-bit values only, so other surfaces are filled directly.
    if (BytesPerPixel(surface->Format()) != 2)
        return surface->Fill(value, &r);
    // Both checks run at once, so the caller learns of a failure now although the pixels are
    // written later.
    if (Result res = InjectedFailure(DisplayCall::Fill); res != OK)
        return res;
    if (surface->IsLost())
        return DDERR_SURFACELOST;
    QueueFill(surface, RasterRect{r.left, r.top, r.right, r.bottom}, uint16_t(value));
    return OK;
}

} // namespace

namespace {

// What a draw needs of the device: its target, depth buffer, states and the
// texture of stage 0, read when the draw is queued.
struct DeviceDraw {
    Surface* colour = nullptr;
    Surface* depth = nullptr;
    Surface* texture = nullptr;
    RasterTarget target;
    RasterState state;
    RasterTexture rasterTexture; // of `texture`, when there is one
};

// Fills d from the device's present state. Only a missing or lost target is an error; an unusable
// depth buffer or texture leaves its pointer in d null and the draw goes ahead without it.
Result readDevice(Device3D& device, DeviceDraw& d)
{
    d.colour = device.RenderTarget();
    if (d.colour == nullptr)
        return DDERR_INVALIDPARAMS;
    if (d.colour->IsLost())
        return DDERR_SURFACELOST;
    // The cast to 16-bit pixels rests on CreateDevice accepting RGB565 targets only.
    d.target.color = reinterpret_cast<uint16_t*>(d.colour->DrawMemory());
    d.target.colorPitch = d.colour->Pitch();
    d.target.width = d.colour->Width();
    d.target.height = d.colour->Height();
    d.target.viewport = device.CurrentViewport();
    // The rasteriser keeps 16-bit depth only; a deeper buffer is drawn as if absent.
    Surface* depth = device.DepthBuffer();
    if (depth && depth->Format() == PixelFormat::Depth16 && !depth->IsLost()) {
        d.target.depth = reinterpret_cast<uint16_t*>(depth->DrawMemory());
        d.target.depthPitch = depth->Pitch();
        d.depth = depth;
    }

    d.state = Raster_StateFrom(device.RenderStateValues(), device.TextureStageValues(0));

    Surface* t = device.Texture(0);
    // Only the three 16-bit colour formats are taken as textures; with another format, or a lost
    // surface, the draw is queued untextured.
    if (t && !t->IsLost() &&
        (t->Format() == PixelFormat::RGB565 || t->Format() == PixelFormat::ARGB1555 ||
         t->Format() == PixelFormat::ARGB4444)) {
        d.rasterTexture.pixels = reinterpret_cast<const uint16_t*>(t->DrawMemory());
        d.rasterTexture.pitch = t->Pitch();
        d.rasterTexture.width = t->Width();
        d.rasterTexture.height = t->Height();
        d.rasterTexture.format = t->Format();
        d.texture = t;
    }
    return OK;
}

} // namespace

Result RasterDrawPrimitives(Device3D& device, const RasterPrimitive* primitives, uint32_t count,
                            const TLVertex* vertices)
{
    DeviceDraw d;
    if (Result r = readDevice(device, d); r != OK)
        return r;
    // d lives only for this call, so the queue must not keep pointers into it. The count is capped
    // because it is passed on as an int.
    QueueDraws(d.colour, d.depth, d.texture, d.target, d.state, d.texture ? &d.rasterTexture : nullptr, primitives,
               int(std::min<uint32_t>(count, 0x7FFFFFFF)), vertices);
    return OK;
}

// ---- Direct3D ----

Direct3D::Direct3D() { detail::CountLiveObject(1); }
Direct3D::~Direct3D() { detail::CountLiveObject(-1); }

Result Direct3D::EnumDevices(const std::function<bool(const Device3DDesc&)>& callback)
{
    if (Result r = InjectedFailure(DisplayCall::EnumDevices); r != OK)
        return r;
    // A callback that returns false ends the listing early, and the result is still OK.
    for (const Device3DDesc& d : GetDisplayConfig().devices3D)
        if (!callback(d))
            break;
    return OK;
}

Result Direct3D::EnumZBufferFormats(DeviceKind device, const std::function<bool(const PixelFormatDesc&)>& callback)
{
    if (Result r = InjectedFailure(DisplayCall::EnumZBufferFormats); r != OK)
        return r;
    // The device kind only has to exist: the same depth formats are listed for each kind.
    if (findDevice(device) == nullptr)
        return D3DERR_INVALID_DEVICE;
    for (const PixelFormatDesc& f : GetDisplayConfig().zBufferFormats)
        if (!callback(f))
            break;
    return OK;
}

Result Direct3D::CreateDevice(DeviceKind kind, Surface* target, Device3D** out)
{
    if (out == nullptr || target == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Result r = InjectedFailure(DisplayCall::CreateDevice); r != OK)
        return r;
    const Device3DDesc* desc = findDevice(kind);
    if (desc == nullptr)
        return D3DERR_INVALID_DEVICE;
    // The rasteriser writes 16-bit RGB565 pixels, so other targets are refused here and draws need
    // not check the format again.
    if (target->Format() != PixelFormat::RGB565 || target->Kind() == SurfaceKind::ZBuffer)
        return DDERR_INVALIDPIXELFORMAT;
    *out = new Device3D(kind, *desc, target);
    return OK;
}

// ---- Device3D ----

Device3D::Device3D(DeviceKind kind, const Device3DDesc& desc, Surface* target)
    : kind_(kind), desc_(desc), target_(target)
{
    detail::CountLiveObject(1);
    // The device holds its own reference to the target, given back in the destructor, so the
    // target outlives it even if the creator releases first.
    target_->AddRef();
    // Starts as the whole target with the full depth range; a clear without rectangles covers just
    // this area.
    viewport_ = {0, 0, uint32_t(target->Width()), uint32_t(target->Height()), 0.0f, 1.0f};

    // The states a freshly created device starts with.
    auto rs = [this](RenderState s, uint32_t v) { renderStates_[uint32_t(s)] = v; };
    rs(RenderState::CullMode, CULL_CCW);
    rs(RenderState::Clipping, 1);
    rs(RenderState::ColorKeyEnable, 0);
    rs(RenderState::AlphaBlendEnable, 0);
    // Decided once, by whether a depth buffer exists at creation. One attached later does not
    // switch the test on; the caller must set the state.
    rs(RenderState::ZEnable, DepthBuffer() ? 1 : 0);
    rs(RenderState::ZWriteEnable, 1);
    rs(RenderState::ZFunc, CMP_LESSEQUAL);
    rs(RenderState::SrcBlend, BLEND_ONE);
    rs(RenderState::DestBlend, BLEND_ZERO);
    rs(RenderState::ShadeMode, SHADE_GOURAUD);
    rs(RenderState::DitherEnable, 0);
    rs(RenderState::FogEnable, 0);
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
        auto ts = [this, stage](TextureStageState s, uint32_t v) { stageStates_[stage][uint32_t(s)] = v; };
        // Stage 0 starts out modulating the texture with the current colour and taking alpha from
        // the texture; the later stages start disabled.
        ts(TextureStageState::ColorOp, stage == 0 ? TOP_MODULATE : TOP_DISABLE);
        ts(TextureStageState::ColorArg1, TA_TEXTURE);
        ts(TextureStageState::ColorArg2, TA_CURRENT);
        ts(TextureStageState::AlphaOp, stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE);
        ts(TextureStageState::AlphaArg1, TA_TEXTURE);
        ts(TextureStageState::AlphaArg2, TA_CURRENT);
        ts(TextureStageState::AddressMode, TADDRESS_WRAP);
        ts(TextureStageState::MagFilter, TFILTER_POINT);
        ts(TextureStageState::MinFilter, TFILTER_POINT);
    }
}

Device3D::~Device3D()
{
    // Queued draws hold the target and textures: draw them before letting go.
    FinishQueuedDraws();
    // Gives back the references taken by SetTexture.
    for (Surface*& t : textures_) {
        if (t)
            t->Release();
        t = nullptr;
    }
    target_->Release();
    detail::CountLiveObject(-1);
}

Result Device3D::SetViewport(const Viewport& v)
{
    if (Result r = InjectedFailure(DisplayCall::SetViewport); r != OK)
        return r;
    // The sums are made in 64 bits so that a huge x plus width cannot wrap and pass. The depth
    // test is written as a negation so that a NaN, which fails every comparison, is rejected too.
    if (uint64_t(v.x) + v.width > uint64_t(target_->Width()) ||
        uint64_t(v.y) + v.height > uint64_t(target_->Height()) || v.width == 0 || v.height == 0 ||
        !(v.minZ >= 0.0f && v.maxZ <= 1.0f && v.minZ <= v.maxZ))
        return DDERR_INVALIDPARAMS;
    viewport_ = v;
    return OK;
}

Result Device3D::GetViewport(Viewport* out) const
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = viewport_;
    return OK;
}

Result Device3D::SetRenderState(RenderState state, uint32_t value)
{
    if (Result r = InjectedFailure(DisplayCall::SetRenderState); r != OK)
        return r;
    // The state is the index into renderStates_, so values from Count upwards must be stopped
    // here.
    if (uint32_t(state) >= uint32_t(RenderState::Count))
        return DDERR_INVALIDPARAMS;
    renderStates_[uint32_t(state)] = value;
    return OK;
}

Result Device3D::GetRenderState(RenderState state, uint32_t* value) const
{
    if (uint32_t(state) >= uint32_t(RenderState::Count) || value == nullptr)
        return DDERR_INVALIDPARAMS;
    *value = renderStates_[uint32_t(state)];
    return OK;
}

Result Device3D::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value)
{
    if (Result r = InjectedFailure(DisplayCall::SetTextureStageState); r != OK)
        return r;
    // Stage and state both index stageStates_, so each needs its own bound.
    if (stage >= kTextureStages || uint32_t(state) >= uint32_t(TextureStageState::Count))
        return DDERR_INVALIDPARAMS;
    stageStates_[stage][uint32_t(state)] = value;
    return OK;
}

Result Device3D::GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t* value) const
{
    if (stage >= kTextureStages || uint32_t(state) >= uint32_t(TextureStageState::Count) || value == nullptr)
        return DDERR_INVALIDPARAMS;
    *value = stageStates_[stage][uint32_t(state)];
    return OK;
}

Result Device3D::SetTexture(uint32_t stage, Surface* texture)
{
    if (stage >= kTextureStages)
        return DDERR_INVALIDPARAMS;
    // A null texture passes this test and unbinds the stage.
    if (texture && texture->Kind() != SurfaceKind::Texture)
        return D3DERR_TEXTURE_NO_SUPPORT;
    // The new reference is taken before the old one is dropped. When the same texture is set
    // again, the other order could free it in between.
    if (texture)
        texture->AddRef();
    if (textures_[stage])
        textures_[stage]->Release();
    textures_[stage] = texture;
    return OK;
}

Result Device3D::BeginScene()
{
    if (Result r = InjectedFailure(DisplayCall::BeginScene); r != OK)
        return r;
    // Scenes do not nest: a second BeginScene fails and leaves the open one as it was.
    if (inScene_)
        return D3DERR_SCENE_IN_SCENE;
    if (target_->IsLost())
        return DDERR_SURFACELOST;
    inScene_ = true;
    return OK;
}

Result Device3D::EndScene()
{
    if (Result r = InjectedFailure(DisplayCall::EndScene); r != OK)
        return r;
    if (!inScene_)
        return D3DERR_SCENE_NOT_IN_SCENE;
    // The scene is closed even when the target turns out to be lost, so the next BeginScene is not
    // refused as nested. An injected failure above leaves it open.
    inScene_ = false;
    if (target_->IsLost())
        return DDERR_SURFACELOST;
    return OK;
}

Result Device3D::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t)
{
    if (Result r = InjectedFailure(DisplayCall::Clear); r != OK)
        return r;
    // The checks up to the first fill come before any pixel is touched, so asking for both target
    // and depth without a depth buffer leaves the target's colours alone.
    if ((count > 0 && rects == nullptr) || (flags & ~(CLEAR_TARGET | CLEAR_ZBUFFER)) != 0)
        return DDERR_INVALIDPARAMS;
    // Like a blit, a clear cannot reach a surface that is locked for writing.
    if ((flags & CLEAR_TARGET) && target_->Locked())
        return DDERR_SURFACEBUSY;
    Surface* depth = DepthBuffer();
    if ((flags & CLEAR_ZBUFFER) && depth == nullptr)
        return D3DERR_ZBUFFER_NOTPRESENT;
    // SetViewport keeps these sums within the target's size, so they fit the signed rectangle.
    const Rect whole{int32_t(viewport_.x), int32_t(viewport_.y), int32_t(viewport_.x + viewport_.width),
                     int32_t(viewport_.y + viewport_.height)};
    auto clearOne = [&](const Rect& r) -> Result {
        // Clips to the viewport. With a viewport from 0 to 640 across, a rectangle from 600 to 700
        // is cleared from 600 to 640; one wholly outside is skipped and counts as success.
        Rect c{std::max(r.left, whole.left), std::max(r.top, whole.top), std::min(r.right, whole.right),
               std::min(r.bottom, whole.bottom)};
        if (c.left >= c.right || c.top >= c.bottom)
            return OK;
        if (flags & CLEAR_TARGET)
            if (Result res = queueFill(target_, toTargetColour(target_->Format(), colour), c); res != OK)
                return res;
        if (flags & CLEAR_ZBUFFER)
            if (Result res = queueFill(depth, toDepthValue(depth->Format(), z), c); res != OK)
                return res;
        return OK;
    };
    if (count == 0)
        return clearOne(whole);
    // Stops at the first failure; rectangles already handled stay cleared or queued.
    for (uint32_t i = 0; i < count; ++i)
        if (Result res = clearOne(rects[i]); res != OK)
            return res;
    return OK;
}

namespace {
// Relies on the primitive types being numbered without gaps from PointList to TriangleFan.
bool drawnType(PrimitiveType type)
{
    return uint32_t(type) >= uint32_t(PrimitiveType::PointList) &&
           uint32_t(type) <= uint32_t(PrimitiveType::TriangleFan);
}
} // namespace

Result Device3D::DrawPrimitive(PrimitiveType type, const TLVertex* vertices, uint32_t count, uint32_t)
{
    // Null vertices are allowed with a count of 0; such a draw still has its type checked and
    // reaches the backend.
    if (vertices == nullptr && count > 0)
        return DDERR_INVALIDPARAMS;
    if (!drawnType(type))
        return D3DERR_INVALIDPRIMITIVETYPE;
    // Wrapped as a batch of one that starts at vertex 0, so single and batched draws share the
    // backend's one entry point.
    const RasterPrimitive one{type, 0, int(std::min<uint32_t>(count, 0x7FFFFFFF))};
    return GetBackend().DrawPrimitives(*this, &one, 1, vertices);
}

Result Device3D::DrawPrimitives(const RasterPrimitive* primitives, uint32_t count, const TLVertex* vertices)
{
    // An empty batch succeeds before the pointers are looked at, so they may be null.
    if (count == 0)
        return OK;
    if (primitives == nullptr || vertices == nullptr)
        return DDERR_INVALIDPARAMS;
    // The whole batch is checked before anything is handed on, so one bad entry means that none is
    // drawn. No vertex count is passed in: the caller must supply vertices for each range.
    for (uint32_t i = 0; i < count; ++i) {
        if (!drawnType(primitives[i].type))
            return D3DERR_INVALIDPRIMITIVETYPE;
        if (primitives[i].first < 0 || primitives[i].count < 0)
            return DDERR_INVALIDPARAMS;
    }
    return GetBackend().DrawPrimitives(*this, primitives, count, vertices);
}

Result Device3D::EnumTextureFormats(const std::function<bool(const PixelFormatDesc&)>& callback)
{
    // As with the other listings, returning false from the callback stops it without an error.
    for (const PixelFormatDesc& f : GetDisplayConfig().textureFormats)
        if (!callback(f))
            break;
    return OK;
}

} // namespace plat
