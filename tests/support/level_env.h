// The level loop's test bed: a temporary working folder with a fresh log, the
// game heaps, the headless display with Direct3D and the pads, and a recorder
// of the calls the game makes into modules that are not built yet.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "pc/pad.h"
#include "runtime/standin.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "render/db.h"
#include "render/pal.h"
#include "pc/pcinput.h"
#include "support/crosstap.h"
#include "support/endtoend.h"
#include "support/gameheap.h"
#include "support/headless_display.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/trickfile.h"
#include "game/player.h"

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartHeadlessDisplay(640, 480, false);
        D3DPOLY_Startup();
        D3DTEX_Init();
        InitDirectInput(nullptr, nullptr);
        Pad_InitAtStart();
        FileIO_Init();
        // The game's start loads the trick file.
        dir_.write("data/tricks.bin", fixture::StandardTrickFile().bytes());
        // A launch of level 0 stops the game without its geometry, triggers,
        // skater animations or the chosen skater's model.
        WriteEndToEndLevelFiles(dir_.path() / "data");
        std::vector<int> skaters;
        for (int id = 0; id < kCustomSkaterId; id++)
            skaters.push_back(id);
        WriteEndToEndSkaterFiles(dir_.path() / "data", skaters);
        StandIn_SetRecorder(&calls_);
        // The level load's loading screen waits for cross.
        input_.Arm();
    }
    void TearDown() override
    {
        StandIn_SetRecorder(nullptr);
        D3DTEX_ClearTextureList();
        Db_FreeBuffers();
        StopHeadlessDisplay();
        Pal_Cleanup();
    }

    // How often a stand-in was called since the last clear.
    int count(const std::string& name) const { return int(std::count(calls_.begin(), calls_.end(), name)); }
    // The recorded calls that are among `names`, in order.
    std::vector<std::string> callsAmong(const std::vector<std::string>& names) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls_)
            if (std::find(names.begin(), names.end(), c) != names.end())
                out.push_back(c);
        return out;
    }
    std::string log() const { return dir_.read("ZKPCERR.LOG"); }

    TempDir dir_;
    ResetScope reset_;
    CrossTapBackend input_;
    GameHeapScope heap_{dir_};
    std::vector<std::string> calls_;
};
