// The real program, headless: the second pad's L1, L2 and R2 held together
// (keypad 7, 1 and 3 in front-end mode) grab the screen to psx/rq7/pic???.bmp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/bmpfile.h"
#include "support/corvel_process.h"

namespace {

TEST(ScreenGrabProcess, SecondPadShouldersWriteNumbered640x480Grabs)
{
    TempDir dir;
    // The three keys are held twice, from 2 to 3 and from 5 to 6. Letting go in between is what
    // makes the second hold a new grab.
    const CorvelRun run = RunCorvel(dir, "2 key KP7 down\n2 key KP1 down\n2 key KP3 down\n"
                                         "3 key KP7 up\n3 key KP1 up\n3 key KP3 up\n"
                                         "5 key KP7 down\n5 key KP1 down\n5 key KP3 down\n"
                                         "6 key KP7 up\n6 key KP1 up\n6 key KP3 up\n"
                                         "8 key F12 down\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The files are read only after the run has ended, and the program's own log is shown if one
    // cannot be parsed.
    for (const char* name : {"psx/rq7/pic000.bmp", "psx/rq7/pic001.bmp"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.read(name);
        fixture::Bmp24Read bmp = fixture::ReadBmp24(file);
        ASSERT_TRUE(bmp.ok) << run.log;
        EXPECT_EQ(bmp.width, 640);
        EXPECT_EQ(bmp.height, 480);
        EXPECT_EQ(bmp.bits, 24);
        EXPECT_EQ(bmp.dataOffset, 54u);
        EXPECT_EQ(bmp.infoSize, 40u);
        // 640 * 480 * 3 = 921600 bytes of pixels plus 54 of headers, 921654 in all.
        EXPECT_EQ(bmp.fileSize, 54u + 640u * 480u * 3u);
        EXPECT_EQ(bmp.trailing[0], 4740u);
        EXPECT_EQ(file.size(), 54u + 640u * 480u * 3u);
    }
    // Two holds must give two files: a grab on every frame the keys stay down would go on to a
    // third.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "psx/rq7/pic002.bmp"));
}

} // namespace
