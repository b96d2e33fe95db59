// A demo through the real level loop: a run of the end-to-end level is
// recorded, saved as "Save Video To Disk" saves it, put in the data folder as
// "DemoA.rec" and launched in demo mode, where the skater goes where it went.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/front/mmu.h"
#include "game/init.h"
#include "game/main.h"
#include "game/replay.h"
#include "platform/input_events.h"
#include "runtime/globals.h"
#include "world/objects/campt.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "support/endtoend.h"
#include "support/pngdump.h"
#include "support/surface_pixels.h"
#include "pc/d3dinit.h"
#include "support/level_env.h"
#include "support/panelfiles.h"

namespace {

constexpr int kFrames = 90;

// Per pass: the skater's whole-unit position and orientation angles.
std::vector<std::vector<int>> gPasses;
bool gPlayback = false;
std::vector<int> gModes;
// The camera point of each playback pass, and hashes of frames it drew.
std::vector<int> gPoints;
std::vector<uint32_t> gHashes;
constexpr int kShots[] = {10, 45, 85};

void Key(plat::Key key, bool down)
{
    plat::InputEvent e;
    e.kind = plat::InputEvent::Kind::Key;
    e.key = key;
    e.down = down;
    plat::DeliverInputEvent(e);
}

// After each update: what the skater shows; steering on the recorded run;
// at the end the run is stopped and saved.
void Watch()
{
    const CPelko* s = GSkater[0];
    if (s == nullptr)
        return;
    int a[3] = {};
    if (gPlayback) {
        for (int i = 0; i < 3; i++)
            a[i] = ReplayStates[0].Angle[i];
    } else {
        Replay_MatrixToEuler(&s->mMatrix, &a[0], &a[1], &a[2]);
    }
    gPasses.push_back({s->mPos.vx >> 12, s->mPos.vy >> 12, s->mPos.vz >> 12, a[0], a[1], a[2]});
    const int n = int(gPasses.size());
    if (gPlayback) {
        // The demo plays its frames, then the replay ends and asks for its menu.
        gModes.push_back(ReplayStates[0].VMode);
        gPoints.push_back(gCamPt.Choosers[0].Current);
        // The frame the pass before drew.
        for (int shot : kShots)
            if (n == shot + 1) {
                gHashes.push_back(SurfaceHash(lpPrimaryBuffer, 640, 480));
                if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
                    DumpSurfacePng(lpPrimaryBuffer, 640, 480,
                                   std::string(folder) + "/replay_demo_" + std::to_string(shot) + ".png");
            }
        if (n == kFrames + 2)
            EndCode = ENDCODE_PLAYERQUIT;
        return;
    }
    if (n == 20)
        Key(plat::KEY_Right, true);
    if (n == 40)
        Key(plat::KEY_Right, false);
    if (n < kFrames)
        return;
    // As the end of the run stops the recording; then "Save Video To Disk".
    Replay_Stop(GSkater[0]);
    EXPECT_EQ(MMU_SaveReplayToDisk("demo.rec"), 0);
    EndCode = ENDCODE_PLAYERQUIT;
}

class ReplayDemo : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        WriteEndToEndFolder(dir_.path());
        fixture::WritePanelFiles(dir_.path() / "data");
        GLevel = 0;
        Init_InstallServices();
        // The skater rides off on the Autokick.
        CareerSave.ControlOption[0] = 1;
        Main_SetUpdateHookForTest(Watch);
    }
    void TearDown() override
    {
        Main_SetUpdateHookForTest(nullptr);
        gPasses.clear();
        gModes.clear();
        gPoints.clear();
        gHashes.clear();
        gPlayback = false;
        Init_Reset(0, 16);
        World_InstallServices(SWorldServices{});
        LevelTest::TearDown();
    }
};

TEST_F(ReplayDemo, ARecordedRunSavedAndPlayedAsADemoGoesWhereItWent)
{
    Main_LaunchLevel(0);
    const std::vector<std::vector<int>> recorded = gPasses;
    ASSERT_EQ(recorded.size(), size_t(kFrames));
    EXPECT_EQ(ReplayStates[0].FrameCount, kFrames);
    EXPECT_NE(recorded.front(), recorded.back()) << "the skater rides";
    EXPECT_NE(recorded[19][4], recorded[45][4]) << "and turns";
    const std::string file = dir_.read("demo.rec");
    ASSERT_EQ(file.size(), size_t(kReplayImageSize));
    dir_.write("data/DemoA.rec", file);

    gPasses.clear();
    gPlayback = true;
    DemoMode = 1;
    input_.Arm();
    Main_LaunchLevel(0);
    DemoMode = 0;
    ASSERT_EQ(gPasses.size(), size_t(kFrames + 2));
    // A pass plays the frame the run showed as it began: one pass behind.
    for (size_t i = 0; i + 1 < kFrames; i++)
        EXPECT_EQ(gPasses[i + 1], recorded[i]) << "pass " << i;
    std::vector<int> modes(kFrames, 2);
    modes.push_back(0);
    modes.push_back(0);
    EXPECT_EQ(gModes, modes);
    // The replay camera takes the level's camera points: the fixed one by the
    // start, then the follow point down the lane. Golden frames: the skater
    // seen from the fixed point under the demo caption, turning; then from behind
    // at the follow point (the caption blinked off), the level's cone far off.
    EXPECT_EQ(gPoints.front(), 0);
    EXPECT_NE(std::find(gPoints.begin(), gPoints.end(), 1), gPoints.end());
    const std::vector<uint32_t> golden = {0x693a7a2eu, 0x5f0a9a2eu, 0x0d9e3621u};
    EXPECT_EQ(gHashes, golden) << std::hex << gHashes[0] << " " << gHashes[1] << " " << gHashes[2];
    EXPECT_EQ(count("Front_SwitchOnVideoScreen"), 1);
    EXPECT_EQ(std::string(DemoFileName), "DemoB.rec");
}

} // namespace
