/*
 * Checks the text that error codes are turned into. Display and sound codes go through their own
 * functions into the log, with the file and line passed in; errno goes into a message box, which a
 * capturing backend records instead of showing.
 */
#include "pc/dxerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "platform/result.h"
#include "support/logfile.h"
#include "support/tempdir.h"

namespace {

// Each function knows only its own names, so DSERR_BUFFERLOST is Unknown as a display error and
// DDERR_GENERIC is Unknown as a sound error. The code is still printed in hex, so an unknown one
// can be traced.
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
        // The whole log is compared, so a line left from the case before would fail this one.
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

namespace {

class BoxCapture : public plat::HeadlessBackend {
public:
    void ShowMessageBox(const char* caption, const char* text) override
    {
        captions.push_back(caption);
        texts.push_back(text);
    }
    // Filled in step, one entry in each per box; back() is the latest box.
    std::vector<std::string> captions, texts;
};

TEST(DxError, LastSystemErrorIsShownByNameInABox)
{
    BoxCapture backend;
    plat::InstallBackend(backend);
    // The text is the name, the number and the C library's message. Zero has no E name and shows
    // as 0.
    struct Case {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "ENOENT (2): No such file or directory"},
        {EACCES, "EACCES (13): Permission denied"},
        {0, "0 (0): Success"},
        {9999, "Unknown (9999): Unknown error 9999"},
    };
    for (const Case& c : cases) {
        // Set right before the call, as library calls in between may change errno.
        errno = c.error;
        DisplayLastWin32Error();
        ASSERT_FALSE(backend.texts.empty());
        EXPECT_EQ(backend.captions.back(), "GetLastError");
        EXPECT_EQ(backend.texts.back(), c.text);
    }
    // Uninstalled while the local backend is still alive.
    plat::UninstallBackend();
}

} // namespace
