// The 2D layer's test bed: a temporary working folder with a fresh log, the
// game heaps, the headless display with Direct3D, the display buffers, the
// palette pool and the file channel, and a front-end frame being built.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "platform/window.h"
#include "render/db.h"
#include "render/pal.h"
#include "runtime/prim.h"
#include "support/gameheap.h"
#include "support/headless_display.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/surface_pixels.h"
#include "support/tempdir.h"
#include "render/texture.h"

class TwoDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartHeadlessDisplay(640, 480, false);
        D3DPOLY_Startup();
        D3DTEX_Init();
        Db_Init(0, 0);
        Pal_Init();
        FileIO_Init();
        Db_FlipClear();
    }
    void TearDown() override
    {
        D3DTEX_ClearTextureList();
        Db_FreeBuffers();
        StopHeadlessDisplay();
        Pal_Cleanup();
    }

    // Ends the front-end frame being built and shows it.
    static void showFrame()
    {
        D3D_BeginScene();
        Db_DisplayDraw();
        D3D_EndSceneAndFlip();
    }
    static uint16_t shown(int x, int y) { return SurfacePixel(lpPrimaryBuffer, x, y); }
    // FNV-1a over the shown picture's width x height pixels (not its pitch).
    static uint32_t frameHash() { return SurfaceHash(lpPrimaryBuffer, 640, 480); }
    // The records linked at a table entry, newest first, up to the next entry.
    static std::vector<P_TAG*> recordsAt(P_TAG* entry)
    {
        std::vector<P_TAG*> out;
        for (P_TAG* p = nextPrim(entry); p != nullptr && Prim_CommandWord(p) != 0; p = nextPrim(p))
            out.push_back(p);
        return out;
    }
    static std::vector<P_TAG*> overlay() { return recordsAt(&pDoubleBuffer->OT[0]); }

    std::string log() const { return dir_.read("ZKPCERR.LOG"); }
    void writeData(const std::string& name, const std::string& bytes) const { dir_.write("data/" + name, bytes); }

    ResetScope reset_;
    TempDir dir_;
    GameHeapScope heap_{dir_};
};
