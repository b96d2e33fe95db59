/*
 * Tests the display layer from mode setting through surfaces to the 3D device, on a fresh 320 by
 * 240 display at 16 bits for each test. Surfaces are created from the display, and a device then
 * draws into a primary's back buffer and the depth buffer attached to it. Objects are reference
 * counted, so the tests also check what Release returns. Whatever a test creates must be gone by
 * its end, since the teardown counts the live objects.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include "support/reset.h"
#include "support/surface_pixels.h"

#include <cstring>

#include "platform/device3d.h"
#include "platform/headless/headless_backend.h"
#include "platform/raster.h"

namespace {

class Surfaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAllForTest();
        ASSERT_EQ(plat::Display::Create(nullptr, &display_), plat::OK);
        ASSERT_EQ(display_->SetDisplayMode(320, 240, 16), plat::OK);
    }
    void TearDown() override
    {
        display_->Release();
        EXPECT_EQ(plat::LiveSurfaceCount(), 0);
        EXPECT_EQ(plat::LiveDisplayObjectCount(), 0);
        ResetAllForTest();
    }
    // The caller owns the returned reference and must release it. A failure is only recorded here,
    // since gtest's ASSERT macros need a function returning void.
    plat::Surface* make(plat::SurfaceKind kind, int w, int h, plat::PixelFormat f)
    {
        plat::Surface* s = nullptr;
        EXPECT_EQ(display_->CreateSurface({kind, w, h, f, false}, &s), plat::OK);
        return s;
    }
    static uint16_t pixel(plat::Surface* s, int x, int y) { return SurfacePixel(s, x, y); }
    plat::Display* display_ = nullptr;
};

TEST_F(Surfaces, ModesOutsideTheListAreRefused)
{
    // 640 by 480 is refused for its depth alone, as the loop below accepts it at 16 bits; the
    // other two are refused for their sizes.
    for (auto [w, h, bpp] : {std::tuple{640, 480, 32}, {700, 500, 16}, {1280, 1024, 16}})
        EXPECT_EQ(display_->SetDisplayMode(w, h, bpp), plat::DDERR_INVALIDMODE);
    for (auto [w, h] : {std::pair{320, 240}, {512, 384}, {640, 480}, {800, 600}, {1024, 768}})
        EXPECT_EQ(display_->SetDisplayMode(w, h, 16), plat::OK);
}

TEST_F(Surfaces, LockGivesRowsAtThePitchAndFillsClip)
{
    // An odd width pads its rows.
    plat::Surface* t = make(plat::SurfaceKind::Texture, 5, 3, plat::PixelFormat::ARGB1555);
    EXPECT_EQ(t->Pitch(), 12);
    // Right and bottom are exclusive, so this clips to columns 0 to 2 of rows 1 and 2. The pixel
    // checks below look just inside and just outside that area.
    plat::Rect r{-2, 1, 3, 99};
    EXPECT_EQ(t->Fill(0x7FFF, &r), plat::OK);
    void* bits = nullptr;
    int32_t pitch = 0;
    plat::Rect sub{1, 1, 3, 3};
    ASSERT_EQ(t->Lock(&sub, &bits, &pitch), plat::OK);
    // The refused lock must leave bits alone: the next check still expects the first lock's
    // address, one row of 12 bytes and one pixel of 2 past the start.
    EXPECT_EQ(t->Lock(nullptr, &bits, &pitch), plat::DDERR_SURFACEBUSY);
    EXPECT_EQ(static_cast<uint8_t*>(bits), t->Pixels() + 12 + 2);
    EXPECT_EQ(t->Unlock(), plat::OK);
    EXPECT_EQ(t->Unlock(), plat::DDERR_NOTLOCKED);
    // The right edge, 6, passes the width of 5. Lock refuses such a rectangle where Fill clips it.
    plat::Rect outside{4, 0, 6, 1};
    EXPECT_EQ(t->Lock(&outside, &bits, &pitch), plat::DDERR_INVALIDRECT);
    EXPECT_EQ(pixel(t, 0, 0), 0);
    EXPECT_EQ(pixel(t, 2, 1), 0x7FFF);
    EXPECT_EQ(pixel(t, 3, 2), 0);
    EXPECT_EQ(t->Release(), 0u);
}

TEST_F(Surfaces, FlipSwapsTheBuffersAndLostSurfacesComeBack)
{
    plat::Surface* primary = nullptr;
    ASSERT_EQ(display_->CreatePrimarySurface(1, &primary), plat::OK);
    plat::Surface* back = primary->AttachedBackBuffer();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Fill(0xF800), plat::OK);
    uint32_t flips = plat::FlipCount();
    EXPECT_EQ(primary->Flip(), plat::OK);
    EXPECT_EQ(plat::FlipCount(), flips + 1);
    EXPECT_EQ(pixel(primary, 10, 10), 0xF800);
    EXPECT_EQ(pixel(back, 10, 10), 0);

    plat::LoseAllSurfaces();
    EXPECT_EQ(primary->Flip(), plat::DDERR_SURFACELOST);
    EXPECT_EQ(back->Fill(0), plat::DDERR_SURFACELOST);
    EXPECT_EQ(display_->RestoreAllSurfaces(), plat::OK);
    EXPECT_FALSE(back->IsLost());
    EXPECT_EQ(primary->Flip(), plat::OK);

    // The chain goes with the primary.
    plat::Surface* z = make(plat::SurfaceKind::ZBuffer, 320, 240, plat::PixelFormat::Depth16);
    EXPECT_EQ(back->AttachZBuffer(z), plat::OK);
    // The one reference left is the back buffer's, so the three live surfaces are primary, back
    // and z. Releasing the primary must free them all.
    EXPECT_EQ(z->Release(), 1u);
    EXPECT_EQ(plat::LiveSurfaceCount(), 3);
    EXPECT_EQ(primary->Release(), 0u);
}

TEST_F(Surfaces, DeviceStoresStatesClearsAndHandsDrawingToTheHook)
{
    plat::Surface* primary = nullptr;
    ASSERT_EQ(display_->CreatePrimarySurface(1, &primary), plat::OK);
    plat::Surface* back = primary->AttachedBackBuffer();
    plat::Surface* z = make(plat::SurfaceKind::ZBuffer, 320, 240, plat::PixelFormat::Depth16);
    ASSERT_EQ(back->AttachZBuffer(z), plat::OK);
    z->Release();
    plat::Direct3D* d3d = nullptr;
    ASSERT_EQ(display_->QueryDirect3D(&d3d), plat::OK);
    plat::Device3D* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(plat::DeviceKind::Hal, back, &dev), plat::OK);
    EXPECT_EQ(dev->DepthBuffer(), z);

    EXPECT_EQ(dev->SetRenderState(plat::RenderState::ZFunc, plat::CMP_GREATEREQUAL), plat::OK);
    EXPECT_EQ(dev->RenderStateValue(plat::RenderState::ZFunc), plat::CMP_GREATEREQUAL);
    EXPECT_EQ(dev->SetTextureStageState(8, plat::TextureStageState::ColorOp, 1), plat::DDERR_INVALIDPARAMS);

    // A viewport limits a clear without rectangles; rectangles are clipped to it.
    ASSERT_EQ(dev->SetViewport({10, 10, 100, 50, 0.0f, 1.0f}), plat::OK);
    // 300 + 100 passes the width of 320. The refused viewport must leave the earlier one in force
    // for the clear.
    EXPECT_EQ(dev->SetViewport({300, 0, 100, 50, 0.0f, 1.0f}), plat::DDERR_INVALIDPARAMS);
    EXPECT_EQ(dev->Clear(0, nullptr, plat::CLEAR_TARGET | plat::CLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), plat::OK);
    // (16, 32, 48) in RGB565: 2 << 11 | 8 << 5 | 6.
    EXPECT_EQ(pixel(back, 10, 10), 0x1106);
    // The viewport ends before 10 + 100 = 110 and 10 + 50 = 60, so this is its last pixel.
    EXPECT_EQ(pixel(back, 109, 59), 0x1106);
    EXPECT_EQ(pixel(back, 110, 59), 0);
    EXPECT_EQ(pixel(z, 50, 20), 0xFFFF);
    plat::Rect rect{0, 0, 20, 20};
    // The rectangle meets the viewport in 10 to 19 both ways: (9, 9) stays untouched and (19, 19)
    // turns white.
    EXPECT_EQ(dev->Clear(1, &rect, plat::CLEAR_TARGET, 0xFFFFFFFF, 0.0f, 0), plat::OK);
    EXPECT_EQ(pixel(back, 9, 9), 0);
    EXPECT_EQ(pixel(back, 19, 19), 0xFFFF);

    EXPECT_EQ(dev->EndScene(), plat::D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(dev->BeginScene(), plat::OK);
    // A refused second begin leaves the first scene open for the draws and the EndScene below.
    EXPECT_EQ(dev->BeginScene(), plat::D3DERR_SCENE_IN_SCENE);
    plat::TLVertex v[3] = {};
    EXPECT_EQ(dev->DrawPrimitive(plat::PrimitiveType::TriangleList, v, 3), plat::OK);
    // A backend with its own drawing entry gets the device's draws.
    struct CountingBackend : plat::HeadlessBackend {
        plat::Result DrawPrimitives(plat::Device3D& d, const plat::RasterPrimitive* primitives, uint32_t count,
                                    const plat::TLVertex*) override
        {
            // count is the number of primitives, each with its own vertex count; the sum is what
            // the test compares.
            for (uint32_t i = 0; i < count; ++i)
                drawn += primitives[i].count;
            return d.RenderTarget() != nullptr ? plat::OK : plat::DDERR_GENERIC;
        }
        int drawn = 0;
    } counting;
    // The backend is a local object, so it is uninstalled right after the draw, before it can go
    // out of scope.
    plat::InstallBackend(counting);
    EXPECT_EQ(dev->DrawPrimitive(plat::PrimitiveType::TriangleFan, v, 3), plat::OK);
    plat::UninstallBackend();
    EXPECT_EQ(counting.drawn, 3);
    EXPECT_EQ(dev->EndScene(), plat::OK);

    // A bound texture holds a reference until it is unbound or the device goes.
    plat::Surface* tex = make(plat::SurfaceKind::Texture, 8, 8, plat::PixelFormat::ARGB4444);
    EXPECT_EQ(dev->SetTexture(0, tex), plat::OK);
    EXPECT_EQ(tex->Release(), 1u);
    EXPECT_EQ(dev->SetTexture(0, nullptr), plat::OK);
    EXPECT_EQ(plat::LiveSurfaceCount(), 3);

    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);
}

} // namespace
