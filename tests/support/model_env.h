// The model renderer's test bed: the headless display with Direct3D (or the
// software renderer), the display buffers, palettes, the file channel, empty
// spool regions and the 3D set-up; a camera and a viewport in screen pixels;
// and a harness that plays one viewport's drawing as the level loop does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/objects/backgrnd.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/d3dtimer.h"
#include "pc/pchost.h"
#include "render/db.h"
#include "render/pal.h"
#include "runtime/prim.h"
#include "support/gameheap.h"
#include "support/headless_display.h"
#include "support/logfile.h"
#include "support/pngdump.h"
#include "support/psxfile.h"
#include "support/reset.h"
#include "support/surface_pixels.h"
#include "support/tempdir.h"
#include "world/m3d.h"
#include "render/m3ddefs.h"
#include "world/spool.h"

class ModelEnv {
public:
    void Start(int width, int height, bool software)
    {
        width_ = width;
        height_ = height;
        StartHeadlessDisplay(width, height, software);
        D3DPOLY_Startup();
        D3DTEX_Init();
        Db_Init(0, 0);
        Pal_Init();
        FileIO_Init();
        Spool_Init();
        M3d_Init();
        GameVblanks.store(0);
        Fullscreen();
        LookFrom(0, 0, 0, 0, 0);
    }
    void Stop()
    {
        Spool_ClearAll();
        Spool_FreeSequencerList();
        D3DTEX_ClearTextureList();
        Db_FreeBuffers();
        StopHeadlessDisplay();
        Pal_Cleanup();
    }

    // Loads a file into a region (type 1: an environment); -1 when refused.
    int Load(const std::string& name, const fixture::PsxFile& file, int type = 0)
    {
        dir.write("data/" + name + ".psx", fixture::BuildPsx(file).bytes);
        const int region = Spool_PSX(name.c_str(), type, 0, 1);
        SpoolSync();
        return region;
    }

    // A viewport covering the screen in pixels, 90 degrees across (3413 for 4:3).
    void Fullscreen(int projection = 3413)
    {
        viewport = SViewport{uint16_t(width_), uint16_t(height_), 0, 0, 10, 30000, uint16_t(projection), 0, 0, 0};
    }
    // The camera at (x, y, z) whole units, turned by yaw and pitch (4096 a turn).
    void LookFrom(int x, int y, int z, int yaw, int pitch)
    {
        camera = SCamera{};
        camera.PosX = x, camera.PosY = y, camera.PosZ = z;
        SVECTOR a{int16_t(pitch), int16_t(yaw), 0, 0};
        RotMatrixYXZ(&a, &camera.CameraMatrix);
        camera.CameraMatrix.t[0] = x, camera.CameraMatrix.t[1] = y, camera.CameraMatrix.t[2] = z;
    }

    // Starts a game frame and sets the view up; the caller draws its lists.
    void BeginView()
    {
        Db_BeginFrame();
        pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D + 4096 * RenderingPlayer;
        M3d_RenderSetup(&camera, &viewport, pDoubleBuffer->ViewOT);
    }
    // Ends the view and shows the frame.
    static void EndView()
    {
        M3d_RenderCleanup();
        D3D_BeginScene();
        Db_EndFrame();
        D3D_EndSceneAndFlip();
        PollHost();
    }
    // The level loop's order: level items, skaters, script objects and power-ups, background.
    void DrawFrame(CItem* level, CItem* skaters = nullptr, CItem* background = nullptr)
    {
        BeginView();
        M3d_Render(level);
        M3d_Render(skaters);
        M3d_RenderBackground(background);
        EndView();
    }

    // Every DXPOLY in the current view's table, nearest bucket last.
    static std::vector<std::pair<int, DXPOLY*>> Polys()
    {
        std::vector<std::pair<int, DXPOLY*>> out;
        if (!M3d_CurrentOT)
            return out;
        for (int b = 0; b < 4096; b++)
            for (P_TAG* p = nextPrim(&M3d_CurrentOT[b]); p && Prim_CommandWord(p) != 0; p = nextPrim(p))
                if (getcode(p) == DXPOLY_CODE)
                    out.push_back({b, reinterpret_cast<DXPOLY*>(p)});
        return out;
    }
    template <typename T>
    static std::vector<std::pair<int, T*>> Records(uint8_t code)
    {
        std::vector<std::pair<int, T*>> out;
        for (int b = 0; M3d_CurrentOT && b < 4096; b++)
            for (P_TAG* p = nextPrim(&M3d_CurrentOT[b]); p && Prim_CommandWord(p) != 0; p = nextPrim(p))
                if (getcode(p) == code)
                    out.push_back({b, reinterpret_cast<T*>(p)});
        return out;
    }

    uint16_t Shown(int x, int y) const { return SurfacePixel(lpPrimaryBuffer, x, y); }
    // FNV-1a over the shown picture's width x height pixels (not its pitch).
    uint32_t FrameHash() const { return SurfaceHash(lpPrimaryBuffer, width_, height_); }
    // With CORVEL_FRAME_DUMP set to a folder outside the checkout, the shown
    // frame is written there as name.png for a person to look at.
    void Dump(const std::string& name) const
    {
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, width_, height_, std::string(folder) + "/" + name + ".png");
    }

    ResetScope reset;
    TempDir dir;
    GameHeapScope heap{dir};
    SCamera camera{};
    SViewport viewport{};

private:
    int width_ = 640, height_ = 480;
};

// Two part poses of the hierarchical fixture: upright, and turned a twelfth.
inline SMatrix FixturePoses[2] = {
    {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}},
    {{{3547, 0, 2048}, {0, 4096, 0}, {-2048, 0, 3547}}, {0, 0, 0}},
};

// The hierarchical fixture as a posed object at (x, y, z) whole units.
inline CSuper* NewFixtureSkater(int region, int x, int y, int z)
{
    auto* s = new CSuper;
    s->mRegion = uint8_t(region);
    s->mModel = 0;
    s->mFlags |= ITEMFLAGS_ISSUPER | ITEMFLAGS_POSED;
    s->mpPoseBuffer = FixturePoses;
    s->mPoseCount = 2;
    s->mpLight = &M3d_DefaultLight;
    s->mPos = CVector(x * 4096, y * 4096, z * 4096);
    s->mAngles = CSVector(0, 200, 0);
    M3d_BuildTransform(s);
    return s;
}

// The fixture level as the frame tests and the benchmarks draw it: the level
// with its gouraud and lit items, the posed skater and the sky background.
// Loaded() is false when a file did not load; nothing else is made then.
class FixtureScene {
public:
    explicit FixtureScene(ModelEnv& env)
    {
        level = env.Load("level", fixture::RenderFixtureLevel(), 1);
        const int skaterRegion = env.Load("skater", fixture::RenderFixtureSkater());
        const int skyRegion = env.Load("sky", fixture::RenderFixtureSky());
        if (level < 0 || skaterRegion < 0 || skyRegion < 0)
            return;
        CItem* items = PSXRegions[level].pItems;
        items[2].mFlags |= ITEMFLAGS_GOURAUD;
        items[2].mRGB = 0x00C0A060;
        items[6].mFlags |= ITEMFLAGS_LIT;
        skater = NewFixtureSkater(skaterRegion, 60, -10, 250);
        std::snprintf(Trig_ObjectPSXName, sizeof Trig_ObjectPSXName, "sky");
        sky = new CBackground(0x5C10001, CSVector());
    }
    ~FixtureScene()
    {
        delete sky;
        if (skater) {
            // The poses are ours, not the heap's.
            skater->mpPoseBuffer = nullptr;
            delete skater;
        }
    }
    FixtureScene(const FixtureScene&) = delete;
    FixtureScene& operator=(const FixtureScene&) = delete;
    bool Loaded() const { return skater != nullptr; }

    int level = -1;
    CSuper* skater = nullptr;
    CBackground* sky = nullptr;
};

class ModelTest : public ::testing::Test, public ModelEnv {
protected:
    void SetUp() override { Start(640, 480, false); }
    void TearDown() override { Stop(); }
};
