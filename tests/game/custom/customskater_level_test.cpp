#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/mem.h"
#include "game/career.h"
#include "game/custom/customskater.h"
#include "game/init.h"
#include "game/main.h"
#include "game/player.h"
#include "pc/d3dinit.h"
#include "runtime/globals.h"
#include "support/createfiles.h"
#include "support/endtoend.h"
#include "support/level_env.h"
#include "support/panelfiles.h"
#include "support/pngdump.h"
#include "support/psxfile.h"
#include "support/surface_pixels.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

using namespace fixture;

namespace {

constexpr int kPasses = 40;

struct Ride {
    int passes = 0;
    int region = -1;    // the skater's model region
    int composite = -1; // the custom skater's
    CVector first, last;
    uint32_t hash = 0;
    uint16_t floor = 0, skaterLeft = 0, skaterRight = 0;
};
Ride gRide;

void Watch()
{
    Ride& r = gRide;
    ++r.passes;
    if (r.passes == 1) {
        // A push forward: the skater rolls on by itself.
        GSkater[0]->mVel = CVector(0, 0, 20 * 4096);
        r.first = GSkater[0]->mPos;
        r.region = GSkater[0]->mRegion;
        r.composite = PlayerCustomSkater[0] ? PlayerCustomSkater[0]->GetRegion() : -1;
    }
    r.last = GSkater[0]->mPos;
    if (r.passes == kPasses) {
        // The frame the pass before drew.
        r.hash = SurfaceHash(lpPrimaryBuffer, 640, 480);
        // The composite, small in the distance ahead of the camera, on the floor.
        r.floor = SurfacePixel(lpPrimaryBuffer, 300, 400);
        r.skaterLeft = SurfacePixel(lpPrimaryBuffer, 317, 400);
        r.skaterRight = SurfacePixel(lpPrimaryBuffer, 322, 401);
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/cas_level_ride.png");
        EndCode = ENDCODE_PLAYERQUIT;
    }
}

// The animation file with an item per part, as the custom skater's composite
// takes its parts from it.
PsxFile AnimsWithItems()
{
    PsxFile f = EndToEndSkaterAnims();
    for (int i = 0; i < kEndToEndSkaterParts; i++) {
        f.models.push_back(FlatModel());
        f.items.push_back({0, 0, 0, 0, std::uint16_t(i)});
    }
    return f;
}

class CustomSkaterLevel : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        WriteEndToEndFolder(dir_.path());
        WritePanelFiles(dir_.path() / "data");
        WriteCreateData(dir_.path() / "data", TexturedCreateSkater(), TexturedCretex());
        WriteTexturedPictures(dir_.path() / "data");
        dir_.write("data/rq7anim.psx", BuildPsx(AnimsWithItems()).bytes);
        GLevel = 0;
        GGame = GAME_SINGLE;
        GNumberOfPlayers = 1;
        Player_SetSkater(kCustomSkaterId, 0);
        Init_InstallServices();
        CustomSkater_SetDefaults();
        gCustomSkater.info[0].textureSetId[0] = 0;
        gCustomSkater.info[0].colour[2] = {120, 128, 128};
        Main_SetUpdateHookForTest(Watch);
    }
    void TearDown() override
    {
        Main_SetUpdateHookForTest(nullptr);
        gRide = {};
        Init_Reset(0, 16);
        World_InstallServices(SWorldServices{});
        LevelTest::TearDown();
    }
};

// A level with the custom skater builds it at load, the skater rides with
// its composite, and the hard cleanup gives every byte back.
// The frame was looked at (CORVEL_FRAME_DUMP) before the hash was fixed.
TEST_F(CustomSkaterLevel, TheSkaterRidesWithItsCompositeAndTheCleanupFreesIt)
{
    const int used[2] = {Used[0], Used[1]};
    Main_LaunchLevel(0);
    const Ride& r = gRide;
    ASSERT_GE(r.passes, kPasses) << log();
    EXPECT_EQ(count("CustomSkater_Create"), 1);
    EXPECT_EQ(count("CustomSkater_Attach"), 1);
    ASSERT_GE(r.composite, 0);
    EXPECT_EQ(r.region, r.composite) << "the skater's model is the composite";
    EXPECT_NE(r.last.vz, r.first.vz) << "the skater rides " << r.first.vx << "," << r.first.vz << " to " << r.last.vx
                                     << "," << r.last.vz;
    EXPECT_EQ(PlayerCustomSkater[0], nullptr);
    EXPECT_EQ(PSXRegions[r.composite].Name[0], 0) << "the composite's slot is free";
    EXPECT_EQ(Used[0], used[0]);
    EXPECT_EQ(Used[1], used[1]);
    EXPECT_NE(r.skaterLeft, r.floor);
    EXPECT_NE(r.skaterRight, r.floor);
    EXPECT_NE(r.skaterLeft, r.skaterRight) << "two parts of the composite";
    EXPECT_EQ(r.hash, 0x3270b69au) << std::hex << r.hash;
}

// What the composite borrowed of the animation file after the trigger
// file's clear of it, pass by pass.
struct Borrowed {
    int passes = 0;
    int dangling = 0; // passes on which the composite still named the freed file
    bool animsGone = false;
};
Borrowed gBorrowed;

void WatchBorrowed()
{
    Borrowed& b = gBorrowed;
    ++b.passes;
    b.animsGone = Spool_FindRegion("rq7anim") < 0;
    CustomSkater* custom = PlayerCustomSkater[0];
    if (custom != nullptr && custom->GetRegion() >= 0) {
        const SPSXRegion& r = PSXRegions[custom->GetRegion()];
        if (r.pFile != nullptr || r.pAnims != nullptr || r.pHierarchy != nullptr)
            ++b.dangling;
    }
    if (b.passes == 10)
        EndCode = ENDCODE_PLAYERQUIT;
}

// The composite borrows the animation file's block as its own file: the
// trigger file's clear of the animations takes the composite's file,
// animations and hierarchy with it, and the skater is drawn on without them.
TEST_F(CustomSkaterLevel, AClearOfTheAnimationsLeavesTheCompositeNothingOfTheirFile)
{
    dir_.write("data/SkMar_T.trg", EndToEndTriggers("rq7anim"));
    Main_SetUpdateHookForTest(WatchBorrowed);
    Main_LaunchLevel(0);
    const Borrowed b = gBorrowed;
    gBorrowed = {};
    ASSERT_EQ(b.passes, 10) << log();
    EXPECT_TRUE(b.animsGone);
    EXPECT_EQ(b.dangling, 0);
}

} // namespace
