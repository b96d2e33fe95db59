// The Direct3D object and the 3D device drawn on a back buffer: states stored
// as set, viewport, scenes, clears, and a drawing entry that the software
// rasteriser plugs into (the backend's Backend::DrawPrimitives).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/device3d_types.h"
#include "platform/display.h"
#include "platform/refcounted.h"
#include "platform/result.h"

namespace plat {

class Device3D;
struct RasterPrimitive;

class Direct3D : public RefCounted {
public:
    // Calls `callback` for each 3D device offered; it returns false to stop.
    Result EnumDevices(const std::function<bool(const Device3DDesc&)>& callback);
    // Calls `callback` for each depth format of that device; false stops.
    Result EnumZBufferFormats(DeviceKind device, const std::function<bool(const PixelFormatDesc&)>& callback);
    // Creates the device of that kind drawing into `target` (a back buffer);
    // its depth buffer is the z-buffer attached to the target, if any.
    Result CreateDevice(DeviceKind kind, Surface* target, Device3D** out);

    // Internal: made by Display::QueryDirect3D.
    Direct3D();
    ~Direct3D() override;
};

enum : uint32_t { CLEAR_TARGET = 0x1, CLEAR_ZBUFFER = 0x2 };

constexpr int kTextureStages = 8;

// At the last release the device lets go of its target and textures.
class Device3D : public RefCounted {
public:
    DeviceKind Kind() const { return kind_; }
    const Device3DDesc& Desc() const { return desc_; }

    Result SetViewport(const Viewport& viewport);
    Result GetViewport(Viewport* out) const;
    const Viewport& CurrentViewport() const { return viewport_; }

    Result SetRenderState(RenderState state, uint32_t value);
    Result GetRenderState(RenderState state, uint32_t* value) const;
    uint32_t RenderStateValue(RenderState state) const { return renderStates_[uint32_t(state)]; }
    // Every render state, indexed by RenderState.
    const uint32_t* RenderStateValues() const { return renderStates_; }

    Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value);
    Result GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t* value) const;
    uint32_t TextureStageValue(uint32_t stage, TextureStageState state) const
    {
        return stageStates_[stage][uint32_t(state)];
    }
    // Every state of a stage below kTextureStages, indexed by TextureStageState.
    const uint32_t* TextureStageValues(uint32_t stage) const { return stageStates_[stage]; }

    // Binds a texture surface to a stage (adds a reference; the previous one
    // is released). nullptr unbinds.
    Result SetTexture(uint32_t stage, Surface* texture);
    Surface* Texture(uint32_t stage) const { return stage < kTextureStages ? textures_[stage] : nullptr; }

    Result BeginScene();
    Result EndScene();
    bool InScene() const { return inScene_; }

    // Clears the target (to ARGB `colour`, converted to the target format) and/or
    // the depth buffer (to `z` in 0..1), over `count` rectangles or, with none,
    // the viewport. Rectangles are clipped to the viewport. A locked target
    // cannot be cleared (DDERR_SURFACEBUSY).
    Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil);

    // Draws pre-transformed vertices through the installed hook (the software
    // rasteriser unless a test put another in).
    Result DrawPrimitive(PrimitiveType type, const TLVertex* vertices, uint32_t count, uint32_t flags = 0);
    // Draws `count` primitives, each primitives[i].count vertices from
    // vertices + primitives[i].first, as that many DrawPrimitive calls would,
    // the states read once. A primitive of another type than the five drawn
    // fails the call before anything is drawn.
    Result DrawPrimitives(const RasterPrimitive* primitives, uint32_t count, const TLVertex* vertices);

    // Texture formats the device accepts; `callback` returns false to stop.
    Result EnumTextureFormats(const std::function<bool(const PixelFormatDesc&)>& callback);

    Surface* RenderTarget() const { return target_; }
    Surface* DepthBuffer() const { return target_ ? target_->AttachedZBuffer() : nullptr; }

    // Internal: made by Direct3D::CreateDevice.
    Device3D(DeviceKind kind, const Device3DDesc& desc, Surface* target);
    ~Device3D() override;

private:
    DeviceKind kind_;
    Device3DDesc desc_;
    Surface* target_;
    Viewport viewport_{};
    uint32_t renderStates_[uint32_t(RenderState::Count)] = {};
    uint32_t stageStates_[kTextureStages][uint32_t(TextureStageState::Count)] = {};
    Surface* textures_[kTextureStages] = {};
    bool inScene_ = false;
};

// The drawing entry of the device is the backend's (Backend::DrawPrimitives);
// it may read everything the device holds (states, target, depth buffer,
// texture of stage 0). The default entry: builds the rasteriser's target,
// state and texture from the device once (16-bit depth buffers only) and
// queues the primitives. Allocates nothing.
Result RasterDrawPrimitives(Device3D& device, const RasterPrimitive* primitives, uint32_t count,
                            const TLVertex* vertices);

} // namespace plat
