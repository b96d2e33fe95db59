// The loaders' test bed: a temporary working folder with a fresh log, the game
// heaps, the file channel, the palette pool and empty spool regions; regions,
// sequencers and palettes are cleared again afterwards.
#pragma once

#include <gtest/gtest.h>

#include "base/fileio.h"
#include "render/pal.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/spool.h"

class SpoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
    }
    void TearDown() override
    {
        Spool_ClearAll();
        Spool_FreeSequencerList();
        Pal_Cleanup();
    }

    ResetScope reset;
    TempDir dir;
    GameHeapScope heap{dir};
};
