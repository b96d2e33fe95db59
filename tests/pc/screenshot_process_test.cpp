// The real program, headless, saves the screen on numeric-keypad 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/bmpfile.h"
#include "support/corvel_process.h"

namespace {

TEST(ScreenshotProcess, KeypadZeroWritesNumberedScreenSizedBmps)
{
    TempDir dir;
    // Two full presses of the key, with a release between them, should give two files. F12 comes
    // last, and the run must then end with exit code 0.
    const CorvelRun run =
        RunCorvel(dir, "2 key KP0 down\n3 key KP0 up\n4 key KP0 down\n5 key KP0 up\n7 key F12 down\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;

    const std::string& log = run.log;
    for (const char* name : {"SCR00000.bmp", "SCR00001.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(log.find("SCREENSHOT " + dir.path().string() + "/" + name + "\n"), std::string::npos) << log;
        const std::string file = dir.read(name);
        fixture::Bmp24Read bmp = fixture::ReadBmp24(file);
        ASSERT_TRUE(bmp.ok);
        EXPECT_EQ(bmp.width, 640);
        EXPECT_EQ(bmp.height, 480);
        EXPECT_EQ(bmp.bits, 24);
        // A row of 640 pixels takes 1920 bytes, already a multiple of four, so no padding is
        // added: 54 + 921600 = 921654.
        EXPECT_EQ(file.size(), 54u + 480u * 640u * 3u);
        // The frame loop clears to black.
        EXPECT_EQ(bmp.at(0, 0), 0u);
        EXPECT_EQ(bmp.at(639, 479), 0u);
    }
    // A third file would mean that a held key had been counted more than once.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "SCR00002.bmp"));
}

} // namespace
