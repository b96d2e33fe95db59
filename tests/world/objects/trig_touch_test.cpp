// Touches through the collision queries: a loaded level with trigger floors,
// a trigger file whose command points answer their models' checksums, and
// skaters whose collision passes run the touch protocol around a real line
// query. The command lists are recorded, not run, through the trigger layer's
// list runner.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pad.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "support/psxfile.h"
#include "support/spool_env.h"
#include "support/trigfile.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "support/world_units.h"

namespace {

std::vector<uint16_t> gRunNodes;
void recordTouchList(const uint16_t*, uint16_t node, int) { gRunNodes.push_back(node); }

using namespace fixture;

class TriggerTouches : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        gRunNodes.clear();
        Trig_SetListRunnerForTest(recordTouchList);
        // Two trigger floors side by side: model 0 around x = 0, model 1 around x = 100.
        PsxFile level;
        ColFace a = FloorSquare(0, 30);
        a.usage = FU_TRIGGERZONE;
        ColFace b = FloorSquare(0, 30, 100, 0);
        b.usage = FU_TRIGGERZONE;
        level.models.push_back(CollisionModel({a}));
        level.models.push_back(CollisionModel({b}));
        level.items.push_back({0, 0, 0, 0, 0});
        level.items.push_back({0, 0, 0, 0, 1});
        level.chunks.push_back(ZoneChunk(-40 * U, -40 * U, 140 * U, 40 * U, 2, 1, {{{0}, {1}}}));
        dir.write("data/trig.psx", BuildPsx(level).bytes);
        ASSERT_GE(Spool_PSX("trig", 1, 0, 1), 0);
        SpoolSync();

        TrigFile file;
        floorA_ = file.addCommandPoint(0x1000, Script{0xFFFF});
        floorB_ = file.addCommandPoint(0x1001, Script{0xFFFF});
        dir.write("data/trig.trg", file.bytes());
        Trig_LoadFile("trig");
        Trig_ParseNodes();
    }
    void TearDown() override
    {
        Trig_FreeCommandPoints();
        Trig_UnloadFile();
        while (MechList) {
            CBody* s = MechList;
            s->DeleteFrom(&MechList);
            delete s;
        }
        SpoolTest::TearDown();
    }
    CPelko* skater(int pad)
    {
        auto* p = new CPelko;
        p->mpPad = &Pad[pad];
        return p;
    }
    // One collision pass: the skater's line from 2 units above to 2 below the
    // floors at x, or a line in the air that crosses nothing.
    static void pass(CPelko* s, int x, bool onFloor)
    {
        const int bit = s->mpPad == &Pad[1] ? 2 : 1;
        Trig_ClearTouchedFlags(bit);
        TriggerSkater = s;
        SCollisionLine l{};
        l.Start = CVector(x * U, (onFloor ? -2 : -20) * U, 0);
        l.End = CVector(x * U, (onFloor ? 2 : -15) * U, 0);
        M3dColij_SetupLine(&l);
        l.ReportTriggers = 1;
        M3dZone_CollideLine(&l, 0);
        Trig_RearmUntouched(bit);
        TriggerSkater = nullptr;
    }

    int floorA_ = 0, floorB_ = 0;
};

TEST_F(TriggerTouches, StandingFiresOnceSteppingOffAndBackFiresAgain)
{
    CPelko* one = skater(0);
    for (int frame = 0; frame < 10; ++frame)
        pass(one, 0, true);
    EXPECT_EQ(gRunNodes, (std::vector<uint16_t>{uint16_t(floorA_)}));
    pass(one, 0, false); // one whole pass off the floor
    pass(one, 0, true);
    pass(one, 0, true);
    EXPECT_EQ(gRunNodes.size(), 2u);
}

TEST_F(TriggerTouches, EachSkaterFiresOnItsOwnAndEachFloorHasItsOwnPoint)
{
    CPelko* one = skater(0);
    CPelko* two = skater(1);
    pass(one, 0, true);
    pass(two, 0, true);
    pass(one, 0, true);
    pass(two, 0, true);
    EXPECT_EQ(gRunNodes, (std::vector<uint16_t>{uint16_t(floorA_), uint16_t(floorA_)}));
    gRunNodes.clear();
    pass(one, 100, true); // onto the other floor: its own point fires, and
    pass(one, 0, true);   // leaving the first for a pass re-armed it
    EXPECT_EQ(gRunNodes, (std::vector<uint16_t>{uint16_t(floorB_), uint16_t(floorA_)}));
}

TEST_F(TriggerTouches, NoSkaterPassNoFiring)
{
    SCollisionLine l{};
    l.Start = CVector(0, -2 * U, 0);
    l.End = CVector(0, 2 * U, 0);
    M3dColij_SetupLine(&l);
    l.ReportTriggers = 1;
    M3dZone_CollideLine(&l, 0);
    EXPECT_TRUE(gRunNodes.empty());
}

} // namespace
