// A test that reads the game's files: a temporary working folder, every
// module reset, the game's heaps, the log started afresh in the folder and the
// file channel ready.
#pragma once

#include <gtest/gtest.h>

#include "base/fileio.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
    }

    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
};
