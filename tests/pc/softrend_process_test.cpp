// The real program, headless, draws its frames through the software
// rasteriser (-S), saves one as a screenshot and ends cleanly.
#include <gtest/gtest.h>

#include <string>

#include "support/bmpfile.h"
#include "support/corvel_process.h"

namespace {

TEST(SoftwareRendererProcess, DrawsFramesTakesAScreenshotAndExitsCleanly)
{
    TempDir dir;
    const CorvelRun run = RunCorvel(dir, "5 key KP0 down\n6 key KP0 up\n9 key F12 down\n", "-S");
    EXPECT_EQ(run.exitCode, 0) << run.errors << run.log;
    EXPECT_NE(run.log.find("D3D Device: "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("SCREENSHOT " + dir.path().string() + "/SCR00000.bmp\n"), std::string::npos) << run.log;
    const fixture::Bmp24Read bmp = fixture::ReadBmp24(dir.read("SCR00000.bmp"));
    ASSERT_TRUE(bmp.ok);
    EXPECT_EQ(bmp.width, 640);
    EXPECT_EQ(bmp.height, 480);
    // The stand-in game loop clears to its black sky and draws nothing over it.
    EXPECT_EQ(bmp.at(0, 0), 0u);
    EXPECT_EQ(bmp.at(639, 479), 0u);
}

} // namespace
