// Golden frames of the level objects that move and break, with the main
// generator seeded: a car on its road loop, a kicked cone tumbling and then
// settled, a pane bursting into glass and textured shards. The frames were
// written as PNGs (CORVEL_FRAME_DUMP) and looked at before the hashes were fixed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/utils.h"
#include "world/objects/bit.h"
#include "world/objects/car.h"
#include "world/objects/platform.h"
#include "world/objects/shatter.h"
#include "world/skater/pelko.h"
#include "support/model_env.h"
#include "support/objectfiles.h"
#include "support/skater_env.h"
#include "support/trigfile.h"

using fixture::Long;
using fixture::Script;

namespace {

// Each test creates its object, steps it by hand for a fixed number of calls, aims with LookFrom
// and compares the hash that Shoot returns. Anything that alters the number or order of random
// draws before the shot can alter the picture, and so the hash.
class ObjectFrames : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ASSERT_GE(Load("floor", SkaterFloorLevel(), 1), 0);
        ASSERT_GE(Load("c_bus", fixture::CarModelFile()), 0);
        ASSERT_GE(Load("props", fixture::ConePropFile()), 0);
        // The region index is kept because the pane test takes its items straight from PSXRegions.
        pane = Load("pane", fixture::PaneItemFile());
        ASSERT_GE(pane, 0);
        Bit_Init();
        // Seeding follows the loads and Bit_Init, so random numbers drawn there cannot shift the
        // sequence that the test bodies get.
        Utils_SeedRandom(312921176);
        GameVblanks.store(37);
        std::strcpy(Trig_ObjectPSXName, "props");
    }
    void TearDown() override
    {
        // The inner loop ends only because deleting a body also takes it off the head of its list.
        for (CBody** list : {&BaddyList, &EnvironmentalObjectList})
            while (*list)
                delete *list;
        Bit_KillAll();
        Trig_UnloadFile();
        ModelTest::TearDown();
    }
    // The level, the cars, the platforms, the pane's items and the effects.
    uint32_t Shoot(const std::string& name, CItem* items = nullptr)
    {
        // Both times are reset on each call, so a second shot in one test, such as the settled
        // cone, is drawn at the same render time as the first.
        M3d_RenderTime = M3d_PrevRenderTime = 0;
        BeginView();
        M3d_Render(EnviroItemList);
        M3d_Render(BaddyList);
        M3d_Render(EnvironmentalObjectList);
        M3d_Render(items);
        Bit_DisplayAll();
        EndView();
        Dump("objects_" + name);
        return FrameHash();
    }
    void LoadTriggers(const fixture::TrigFile& f)
    {
        dir.write("data/objects.trg", f.bytes());
        Trig_LoadFile("objects");
    }

    int pane = -1;
};

TEST_F(ObjectFrames, ABusOnItsLoop)
{
    fixture::TrigFile f;
    const fixture::Position road[4] = {{-300, 0, -300}, {300, 0, -300}, {300, 0, 300}, {-300, 0, 300}};
    // Each waypoint links to the next and the modulo links number 3 back to 0, which closes the
    // loop.
    for (int i = 0; i < 4; i++)
        f.addNode(NODE_WAYPOINT, {uint16_t((i + 1) % 4)}, road[i]);
    const int node =
        f.addObjectPoint(NODE_OBJECTPOINT, 215, {0}, {NODEFLAG_AWAKE}, fixture::TrigFile::scriptObjectData(Script{}));
    LoadTriggers(f);
    auto* bus = dynamic_cast<CCar*>(Trig_CreateObject(uint16_t(node)));
    ASSERT_NE(bus, nullptr);
    for (int i = 0; i < 40; i++) {
        // No game loop runs here, so the frame count has to be advanced by hand along with the AI.
        GFrameCount++;
        bus->AI();
        bus->UpdateFrame();
    }
    EXPECT_EQ(bus->mRoadNode, 1u) << "round the first corner";
    LookFrom(0, -900, -900, 0, -400);
    EXPECT_EQ(Shoot("bus"), 0x93E2716Eu) << std::hex << FrameHash();
}

TEST_F(ObjectFrames, AKickedConeTumblesThenSettles)
{
    fixture::TrigFile f;
    const int node =
        f.addObjectPoint(NODE_OBJECTPOINT, 402, {}, {NODEFLAG_AWAKE},
                         fixture::TrigFile::scriptObjectData(Script{} << V_MODEL << Long{fixture::kConeChecksum}
                                                                      << C_PLATFORM_BOUNCY << 1 << C_END));
    LoadTriggers(f);
    auto* cone = dynamic_cast<CPlatform*>(Trig_CreateObject(uint16_t(node)));
    ASSERT_NE(cone, nullptr);
    // One AI call runs the script, which gives the cone its model and makes it kickable; the kick
    // has to come after it.
    cone->AI();
    CPelko* skater = new CPelko();
    Platform_Bounce(cone, skater, CVector(8 * 4096, 0, 20 * 4096));
    delete skater;
    LookFrom(0, -250, -450, 0, -250);
    for (int i = 0; i < 6; i++)
        cone->AI();
    EXPECT_EQ(Shoot("cone_tumbling"), 0xCD8FCBC7u) << std::hex << FrameHash();
    // The loop stops on the first settled frame, because a settled prop dies soon after. The bound
    // of 200 keeps a cone that never settles from hanging the test.
    for (int i = 0; i < 200 && cone->mSettle == 0; i++)
        cone->AI();
    ASSERT_NE(cone->mSettle, 0) << "settled";
    EXPECT_EQ(Shoot("cone_settled"), 0xADEE61AFu) << std::hex << FrameHash();
}

TEST_F(ObjectFrames, APaneBursts)
{
    // Over the floor, so that the glass shows against it.
    CItem* items = PSXRegions[pane].pItems;
    items[0].mPos = CVector(-100 * 4096, 0, 200 * 4096);
    ASSERT_EQ(Shatter_AtPoint(&items[0], 1, 1), 1);
    for (int i = 0; i < 4; i++)
        Bit_UpdateAll();
    LookFrom(0, -250, -250, 0, -300);
    EXPECT_EQ(Shoot("pane", items), 0xCBFAB684u) << std::hex << FrameHash();
}

} // namespace
