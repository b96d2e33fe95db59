#include "pc/dxerror.h"

#include <gtest/gtest.h>

#include "base/debug.h"
#include "platform/result.h"
#include "support/logfile.h"
#include "support/tempdir.h"

namespace {

TEST(DxError, NamesFromTheTablesOrUnknown)
{
    struct Case {
        bool sound;
        long code;
        const char* line;
    };
    const Case cases[] = {
        {false, plat::DDERR_EXCLUSIVEMODEALREADYSET,
         "D3D Error: [d3dinit.cpp], line 42: DDERR_EXCLUSIVEMODEALREADYSET (88760044)\r\n"},
        {false, plat::D3DERR_MATRIX_DESTORY_FAILED,
         "D3D Error: [d3dinit.cpp], line 42: D3DERR_MATRIX_DESTORY_FAILED (88761044)\r\n"},
        {false, 0x12345678, "D3D Error: [d3dinit.cpp], line 42: Unknown (12345678)\r\n"},
        // A sound code is not a display name.
        {false, plat::DSERR_BUFFERLOST, "D3D Error: [d3dinit.cpp], line 42: Unknown (88780038)\r\n"},
        {true, plat::DSERR_BUFFERLOST, "DS Error: [d3dinit.cpp], line 42: DSERR_BUFFERLOST (88780038)\r\n"},
        {true, plat::DDERR_GENERIC, "DS Error: [d3dinit.cpp], line 42: Unknown (8876004c)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        DEBUG_ResetForTest();
        if (c.sound)
            displayDSError(c.code, "d3dinit.cpp", 42);
        else
            displayD3DError(c.code, "d3dinit.cpp", 42);
        EXPECT_EQ(TestLog(), c.line);
    }
}

} // namespace
