// One frame's object step over 2000 bodies, half of them asleep beyond the
// suspension distance, with 50 cars driving road loops and 50 platforms
// running their scripts. Built with the tests, whose fixture writers make the
// road and the platforms' trigger file and the car models.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "render/pal.h"
#include "runtime/globals.h"
#include "world/objects/baddy.h"
#include "world/objects/ob.h"
#include "world/objects/platform.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/objectfiles.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/trigfile.h"

namespace {

// Sets up a populated level from generated files, then times the list passes that make up one
// frame of object work. ObjectTriggers builds the trigger file and hands back the node numbers,
// which BM_ObjectStep turns into objects once that file is loaded. The 2000 Walkers bypass the
// file and are linked straight into BaddyList; their AI is a single addition, so they chiefly load
// the walk over the list. Bodies move between BaddyList and SuspendedList, so teardown has to look
// in both.
class Walker : public CBody {
public:
    // Positions carry 12 fraction bits, so this is 1/4096 of a unit: a near body needs 4096 calls
    // to travel one unit and stays near.
    void AI() override { mPos.vx += 1; }
};

constexpr int kLoops = 10;
constexpr int kCarsPerLoop = 5;
constexpr int kPlatforms = 50;

// Ten square road loops of side 1500 units, five cars on each (types 213 to
// 219 in turn), and the platforms: each goes up and down and grows and shrinks.
fixture::TrigFile ObjectTriggers(std::vector<uint16_t>* objects)
{
    using fixture::Long;
    fixture::TrigFile f;
    for (int loop = 0; loop < kLoops; loop++) {
        // Links are node numbers, so the count is taken before the corners are added: corner i
        // becomes first + i, and corner 3 links back to first.
        const int x = loop * 2000, first = f.nodeCount();
        const fixture::Position corners[4] = {{x, 0, 0}, {x + 1500, 0, 0}, {x + 1500, 0, 1500}, {x, 0, 1500}};
        for (int i = 0; i < 4; i++)
            f.addNode(NODE_WAYPOINT, {uint16_t(first + (i + 1) % 4)}, corners[i]);
        // Loop 1, car 3 gets type 213 + 8 % 7 = 214. The fifth car starts from the same corner as
        // the first, since 4 % 4 is 0.
        for (int car = 0; car < kCarsPerLoop; car++)
            objects->push_back(uint16_t(f.addObjectPoint(
                NODE_OBJECTPOINT, int16_t(213 + (loop * kCarsPerLoop + car) % 7), {uint16_t(first + car % 4)},
                {NODEFLAG_AWAKE}, fixture::TrigFile::scriptObjectData(fixture::Script{}))));
    }
    const fixture::Script script = fixture::Script{C_LABEL, 0, C_PLATFORM_MOVE_BY}
                                   << Long{0} << Long{uint32_t(-200)} << Long{0} << C_PLATFORM_SCALE << 50 << 8
                                   << C_WAIT << 12 << C_PLATFORM_MOVE_BY << Long{0} << Long{200} << Long{0}
                                   << C_PLATFORM_SCALE << -33 << 8 << C_WAIT << 12 << C_GOTO_WAIT << 0;
    // A grid ten wide and five deep, 300 units apart: platform 23 stands at (900, -100, 600).
    for (int i = 0; i < kPlatforms; i++)
        objects->push_back(uint16_t(
            f.addObjectPoint(NODE_OBJECTPOINT, 402, {}, {NODEFLAG_AWAKE},
                             fixture::TrigFile::scriptObjectData(script, {(i % 10) * 300, -100, (i / 10) * 300}))));
    return f;
}

void BM_ObjectStep(benchmark::State& state)
{
    TempDir dir;
    // Declared after the folder and before the heap, so on return the heap goes first, then the
    // reset runs, and the folder goes last.
    ResetScope reset;
    GameHeapScope heap{dir};
    StartTestLog();
    FileIO_Init();
    Pal_Init();
    Spool_Init();
    for (const std::string& name : fixture::CarModelNames()) {
        dir.write("data/" + name + ".psx", fixture::BuildPsx(fixture::CarModelFile()).bytes);
        Spool_PSX(name.c_str(), 0, 0, 1);
    }
    dir.write("data/props.psx", fixture::BuildPsx(fixture::ConePropFile()).bytes);
    Spool_PSX("props", 0, 0, 1);
    SpoolSync();
    std::strcpy(Trig_ObjectPSXName, "props");
    std::vector<uint16_t> objects;
    dir.write("data/objects.trg", ObjectTriggers(&objects).bytes());
    Trig_LoadFile("objects");

    CPelko* skater = new CPelko;
    GSkater[0] = skater;
    std::vector<Walker*> bodies;
    for (int i = 0; i < 2000; i++) {
        Walker* w = new Walker;
        // Even bodies lie at 100 to 2098 units, odd ones at 40001 to 41999; the largest, shifted
        // by 12, is 172027904 and still fits 32 bits.
        const int units = i % 2 ? 40000 + i : 100 + i;
        w->mPos.Set(units << 12, 0, (i % 7) << 12);
        w->mAIFrequency = uint8_t(i % 3);
        w->AttachTo(&BaddyList);
        bodies.push_back(w);
    }
    for (uint16_t node : objects)
        Trig_CreateObject(node);
    Ob_AI(&BaddyList); // the far half goes to sleep
    for (auto _ : state) {
        GFrameCount++;
        Ob_AI(&BaddyList);
        Ob_AI(&EnvironmentalObjectList);
        Ob_MaybeUnSuspendOrCull();
    }
    for (Walker* w : bodies) {
        // The flag tells which list holds the body now; it must be unlinked from that one before
        // it is freed.
        w->DeleteFrom((w->mCBodyFlags & CBODY_SUSPENDED) ? &SuspendedList : &BaddyList);
        delete w;
    }
    // Ends only because deleting a body takes it off the head of its list. The Walkers are already
    // gone, so none is freed twice.
    for (CBody** list : {&BaddyList, &EnvironmentalObjectList, &SuspendedList})
        while (*list)
            delete *list;
    delete skater;
    GSkater[0] = nullptr;
    Trig_UnloadFile();
    Spool_ClearAll();
    Pal_Cleanup();
}
BENCHMARK(BM_ObjectStep);

} // namespace
