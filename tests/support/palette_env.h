// A test with the game heap and the palette manager set up, and every
// palette let go at the end.
#pragma once

#include <gtest/gtest.h>

#include "render/pal.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

class PaletteTest : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        Pal_Init();
    }
    void TearDown() override
    {
        for (S_Pal* p = pPaletteList; p != nullptr; p = p->pNext)
            p->Usage = 0;
        Pal_RemoveUnusedPalettes();
        Pal_Cleanup();
    }
};
