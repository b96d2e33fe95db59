// Cars over scripted frames: road following with its overshoot and braking,
// facing, the horn's wedge, knocking skaters over and roof plants, the
// sounds of each kind, network and replay play, and broken road chains.
#include "world/objects/car.h"

#include <gtest/gtest.h>

#include <climits>

#include <algorithm>
#include <string>
#include <vector>

#include "base/sfx.h"
#include "base/utils.h"
#include "pc/netgame.h"
#include "runtime/globals.h"
#include "world/events.h"
#include "world/m3d.h"
#include "runtime/matrix.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "support/logfile.h"
#include "support/objectfiles.h"
#include "support/spool_env.h"
#include "support/trigfile.h"
#include "support/world_events.h"
#include "support/world_units.h"

namespace {

// The car type most tests use. The types 213 to 219 index CarModelNames from 0, so this one takes
// the fourth name.
constexpr int kCable = 216;

// Sound ids in the order they were played. The tests rely on that order to tell a knock from the
// grunt and crash that follow it, and clear the list before the step they measure.
std::vector<int> gPlayed;
int gVolumeCalls = 0;

class SoundRecorder : public SFXSink {
public:
    int PlayX(int id, short, int) override
    {
        gPlayed.push_back(id);
        return 1;
    }
    // Only the number of calls is kept, which is enough to tell whether a new car touched its
    // engine volume.
    void SetVolume(int, int, int) override { gVolumeCalls++; }
};

class Cars : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        // All car models are in place before a test makes a car, because a car's region is looked
        // up by its model's name.
        for (const std::string& name : fixture::CarModelNames())
            ASSERT_GE(LoadModel(name, fixture::CarModelFile()), 0);
        gPlayed.clear();
        gVolumeCalls = 0;
        SFX_SetSinkForTest(&sink);
        // A fixed seed makes the random choice of sounds and the sideways throws come out the same
        // on each run.
        Utils_SeedRandom(312921176);
    }
    void TearDown() override
    {
        // The loop ends only because deleting an object takes it off the head of BaddyList. Cars
        // go before the skaters and the trigger file they were working with.
        while (BaddyList)
            delete BaddyList;
        // Taking the pointer by reference clears the slot itself, so no later test finds a deleted
        // skater there. Empty slots are harmless, as deleting null does nothing.
        for (CPelko*& s : GSkater) {
            delete s;
            s = nullptr;
        }
        MechList = nullptr;
        Trig_UnloadFile();
        // The recorder is a member of this fixture, so the sound code must let go of it before the
        // fixture is destroyed.
        SFX_SetSinkForTest(nullptr);
        SpoolTest::TearDown();
    }
    // Writes the model to the test's data directory and loads it by name. The callers take a
    // negative result as a failed load.
    int LoadModel(const std::string& name, const fixture::PsxFile& file)
    {
        dir.write("data/" + name + ".psx", fixture::BuildPsx(file).bytes);
        const int r = Spool_PSX(name.c_str(), 0, 0, 1);
        SpoolSync();
        return r;
    }
    // Road nodes 0 to 3: a square loop of side 1000 units from the origin
    // along +x, then +z; then one car node per type given, linked to node 0.
    void LoadRoad(const std::vector<int>& types, std::vector<fixture::Position> road = {})
    {
        if (road.empty())
            road = {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}};
        fixture::TrigFile f;
        // The modulo closes the road: with four nodes the links are 0 to 1, 1 to 2, 2 to 3 and 3
        // back to 0. A road of another length closes the same way.
        for (size_t i = 0; i < road.size(); i++)
            f.addNode(NODE_WAYPOINT, {uint16_t((i + 1) % road.size())}, road[i]);
        for (int type : types)
            f.addObjectPoint(NODE_OBJECTPOINT, int16_t(type), {0}, {NODEFLAG_AWAKE},
                             fixture::TrigFile::scriptObjectData(fixture::Script{}));
        dir.write("data/road.trg", f.bytes());
        Trig_LoadFile("road");
    }
    // The default node 4 is the first one behind the four nodes of the standard road; a test with
    // a shorter road must pass its own. The result can be null, so callers assert on it before
    // using the car.
    CCar* Make(int type, int node = 4)
    {
        auto* car = dynamic_cast<CCar*>(Trig_CreateObject(uint16_t(node)));
        EXPECT_NE(car, nullptr);
        if (car) {
            EXPECT_EQ(car->mType, type);
        }
        return car;
    }
    // The slot owns the skater and TearDown deletes it. A test that deletes it earlier must also
    // clear the slot, or it would be deleted twice.
    CPelko* Skater(int player = 0)
    {
        CPelko* s = new CPelko();
        s->mEndTime = 1000;
        GSkater[player] = s;
        return s;
    }
    // The skater at an offset (whole units) from the car, where it was last frame too.
    static void Place(CPelko* s, const CCar* car, int x, int y, int z)
    {
        s->mPos = s->mOldPos = car->mPos + CVector(x * U, y * U, z * U);
    }

    // The skater test of the step, with the car's transform as the step builds it first.
    static void Check(CCar* car)
    {
        M3d_BuildTransform(car);
        CCar::CheckSkaters(car);
    }

    SoundRecorder sink;
};

TEST_F(Cars, ACarOvershootingANodeGoesOnAlongTheNextSegmentInTheSameFrame)
{
    LoadRoad({kCable});
    CCar* car = Make(kCable);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->mRoadNode, 0u);
    EXPECT_EQ(car->mPos, CVector(0, -110 * U, 0)) << "on the first road node, at the ride height";

    // The car is 10 units short of node 1, inside the last sixteenth of the segment, which starts
    // at 937.5. One step therefore accelerates, brakes and crosses.
    car->mPos = CVector(990 * U, -110 * U, 0);
    car->mVel = CVector(20 * U, 0, 0);
    car->AI();
    // 20 units and one of acceleration, less a sixteenth in the braking zone:
    // 19.6875 units, 9.6875 of them past the node, along +z.
    const int32_t s = 21 * U - 21 * U / 16;
    // The first 10 units of the step use up the old segment and the remaining 9.6875 are laid
    // along the new one. The velocity, though, keeps the 20 units from before the step and only
    // changes direction.
    EXPECT_EQ(car->mRoadNode, 1u);
    EXPECT_EQ(car->mPos, CVector(1000 * U, -110 * U, s - 10 * U));
    EXPECT_EQ(car->mVel, CVector(0, 0, 20 * U)) << "the speed it came with, along the new way";
}

TEST_F(Cars, ACarSlowsInTheLastSixteenthOfASegmentAndSpeedsUpOnTheNext)
{
    LoadRoad({kCable});
    CCar* car = Make(kCable);
    ASSERT_NE(car, nullptr);
    // The car covers 11, 12, 13 and 14 units to reach 950, then brakes for three frames before it
    // crosses. The rest of the 40 frames does not bring it to the end of the second segment, so
    // there is one crossing.
    car->mPos = CVector(900 * U, -110 * U, 0);
    car->mVel = CVector(10 * U, 0, 0);
    int32_t speed = 10 * U;
    int braked = 0, crossed = 0;
    for (int frame = 0; frame < 40; frame++) {
        SCOPED_TRACE(frame);
        // Node 0's segment runs along x and node 1's along z, both from 0 to 1000, so one
        // coordinate measures the progress on each. This holds only while the car stays on these
        // two.
        const int32_t along = car->mRoadNode == 0 ? car->mPos.vx : car->mPos.vz;
        // Taken from the position before the step, because that is what decides whether the step
        // brakes.
        const bool braking = along > 1000 * U - 1000 * U / 16;
        const uint32_t node = car->mRoadNode;
        car->AI();
        const int32_t now = car->mRoadNode == 0 ? car->mVel.vx : car->mVel.vz;
        if (car->mRoadNode != node) {
            crossed++;
            EXPECT_EQ(now, speed) << "the crossing keeps the speed it had";
        } else if (braking) {
            braked++;
            // Acceleration comes before braking: from 14 units the speed goes to 15 and then loses
            // a sixteenth, leaving 14.0625. Braking first would give another value.
            EXPECT_EQ(now, speed + U - (speed + U) / 16);
        } else {
            EXPECT_EQ(now, speed + U);
        }
        speed = now;
    }
    EXPECT_GE(braked, 3);
    EXPECT_EQ(crossed, 1);
}

TEST_F(Cars, ACarTurnsToFaceItsWay)
{
    LoadRoad({kCable});
    CCar* car = Make(kCable);
    ASSERT_NE(car, nullptr);
    // Heading +x: yaw 3072 (a quarter turn round from -z), by a quarter of
    // what is left each frame, then snapping once within 128.
    const int target = ratan2(-4096, 0) & 0xFFF;
    EXPECT_NEAR(target, 3072, 2);
    int yaw = 0;
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        car->AI();
        // Wraps the difference into -2048..2047 so that the car turns the short way. From 0 to
        // 3072 this is -1024, so the first frame turns by -256 and ends at 3840, not at 768.
        const int left = ((target - yaw + 2048) & 0xFFF) - 2048;
        // The shift rounds negative values down, as the expected yaw must match to the unit. The
        // difference shrinks to about -102 by the ninth frame, which is when the yaw snaps.
        yaw = std::abs(left) < 128 ? target : (yaw + (left >> 2)) & 0xFFF;
        EXPECT_EQ(car->mAngles.vy, yaw);
    }
    EXPECT_EQ(yaw, target);
    EXPECT_EQ(car->mAngles.vx, 0);
}

TEST_F(Cars, ASkaterAheadHearsTheHornOnceUntilItLeavesTheWedgeOrTheRadius)
{
    LoadRoad({kCable});
    CCar* car = Make(kCable);
    ASSERT_NE(car, nullptr);
    CPelko* skater = Skater();
    // The horn sounds on entering the wedge, not while staying in it. Standing beside the car or
    // 2500 units away makes it ready again, so the count rises on the next step ahead. The offset
    // of 1100 and 300 is about 15 degrees off the line and still inside.
    struct Step {
        const char* what;
        int x, z;
        int horns; // horns so far
    } steps[] = {
        {"ahead", 1000, 0, 1},       {"still ahead, off the line", 1100, 300, 1}, {"beside", 0, 1000, 1},
        {"ahead again", 1000, 0, 2}, {"beyond the radius", 2500, 0, 2},           {"back inside", 1500, 0, 3},
        {"behind", -1000, 0, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Offsets are taken from where the car is now, so its own movement between the steps does
        // not add up.
        Place(skater, car, s.x, 0, s.z);
        car->AI();
        EXPECT_EQ(gPlayed, std::vector<int>(size_t(s.horns), 251));
    }
    // No horn while a replay plays back.
    Place(skater, car, -1000, 0, 0);
    car->AI();
    ReplayPlaybackMode = 2;
    Place(skater, car, 1000, 0, 0);
    car->AI();
    EXPECT_EQ(gPlayed.size(), 3u);
}

TEST_F(Cars, EachKindHasItsEngineHornAndCrashSounds)
{
    struct Case {
        int type;
        bool engine;
        std::vector<int> horns, crashes; // the possible sounds; none when empty
    } cases[] = {
        {213, true, {110, 111, 112}, {115, 116, 117, 118}},
        {214, false, {122}, {125, 126, 127, 128}},
        {215, true, {290, 291}, {292, 293}},
        {216, true, {251}, {120}},
        {217, true, {272, 286}, {261, 262, 263, 264, 265}},
        {218, true, {}, {}},
        {219, true, {328, 329}, {330, 331}},
    };
    auto oneOf = [](const std::vector<int>& set, int id) { return std::find(set.begin(), set.end(), id) != set.end(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LoadRoad({c.type});
        // Cleared before the car is made, since the volume call being counted comes from its
        // creation.
        gVolumeCalls = 0;
        CCar* car = Make(c.type);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(gVolumeCalls, c.engine ? 1 : 0) << "the engine sound is turned down at the start";
        EXPECT_EQ(car->mSoundPeriod, c.engine ? 1 : 0);
        EXPECT_EQ(car->mHealth, 60);
        EXPECT_EQ(car->mEyeHeight, 52);
        EXPECT_EQ(car->mScriptParam, 32);
        EXPECT_EQ(car->mRegion, Spool_FindRegion(fixture::CarModelNames()[size_t(c.type - 213)].c_str()));
        CPelko* skater = Skater();
        gPlayed.clear();
        // A thousand units ahead is inside the horn's wedge but clear of the car, so this frame
        // can produce the horn and nothing else.
        Place(skater, car, 1000, 0, 0);
        car->AI();
        if (c.horns.empty()) {
            EXPECT_TRUE(gPlayed.empty());
        } else {
            ASSERT_EQ(gPlayed.size(), 1u);
            EXPECT_TRUE(oneOf(c.horns, gPlayed[0])) << gPlayed[0];
        }
        // Knocked over on the ground: the knock's own sound (none for the
        // bull), then the kind's crash sound.
        gPlayed.clear();
        skater->mPhysicsState = PHYSICS_ON_GROUND;
        // Thirty units above the car's position is inside its box and too low for a plant on these
        // cars. The hit goes through a whole AI frame here, so all the sounds it causes are
        // recorded.
        Place(skater, car, 0, -30, 0);
        car->AI();
        EXPECT_EQ(skater->mpLastCarHit, car);
        std::vector<int> sounds = gPlayed;
        // The sounds are taken off the front one by one: the knock, 114, then the grunt, whose id
        // is left open. What remains must be a single crash sound, or nothing for type 218.
        if (c.type != 219) {
            ASSERT_FALSE(sounds.empty());
            EXPECT_EQ(sounds.front(), 114);
            sounds.erase(sounds.begin());
        }
        ASSERT_FALSE(sounds.empty()) << "the skater's grunt";
        sounds.erase(sounds.begin());
        if (c.crashes.empty()) {
            EXPECT_TRUE(sounds.empty());
        } else {
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_TRUE(oneOf(c.crashes, sounds[0])) << sounds[0];
        }
        // Each case loads its own road under the same name, so the car, the skater and the trigger
        // file are all gone before the next one. Clearing the slot keeps TearDown from deleting
        // the skater again.
        delete car;
        delete skater;
        GSkater[0] = nullptr;
        Trig_UnloadFile();
    }
}

TEST_F(Cars, ASkaterOnTheRoofPlantsAndOneInFrontIsKnockedOver)
{
    // The pairs for 216 and 215 stand on either side of the roof margin: 90 fails and 110 plants,
    // 100 fails and 101 plants. Type 213 plants even 1 unit up, and the bull has its own trick
    // name, points and sound.
    struct Case {
        int type;
        int height; // whole units above the car's position
        bool plant;
        const char* trick;
        int points, sound;
    } cases[] = {
        {216, 90, false, nullptr, 0, 0},        {216, 110, true, "Car plant", -1000, 40},
        {215, 100, false, nullptr, 0, 0},       {215, 101, true, "Car plant", -1000, 40},
        {213, 1, true, "Car plant", -1000, 40}, {219, 40, true, "Bull plant", -2000, 332},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.height));
        LoadRoad({c.type});
        CCar* car = Make(c.type);
        ASSERT_NE(car, nullptr);
        CPelko* skater = Skater();
        skater->StartCombo();
        skater->mPhysicsState = PHYSICS_IN_AIR;
        // Cleared after the combo starts, so the only scored trick found later is the one the car
        // test adds.
        Events_Clear();
        gPlayed.clear();
        // Up is negative y, hence the minus sign before the height.
        Place(skater, car, 0, -c.height, 0);
        skater->mVel = CVector(8 * U, 4 * U, 0);
        car->mVel = CVector();
        Check(car);
        EXPECT_EQ(skater->mpLastCarHit, car);
        const std::vector<SWorldEvent> scored = WorldEventsOf(EVENT_TRICK_SCORED);
        if (c.plant) {
            // A plant halves the skater's velocity and then pushes it upward: 8 units along x
            // become 4, and 4 units of falling become 2 before 122880 is taken off. The car stands
            // still here, so nothing of its own speed is mixed in.
            EXPECT_EQ(skater->mVel, CVector(4 * U, 2 * U - 122880, 0));
            EXPECT_EQ(skater->mBailing, 0);
            ASSERT_EQ(scored.size(), 1u);
            EXPECT_STREQ(scored[0].name, c.trick);
            EXPECT_EQ(scored[0].points, c.points);
            EXPECT_NE(std::find(gPlayed.begin(), gPlayed.end(), c.sound), gPlayed.end());
        } else {
            EXPECT_EQ(skater->mBailing, 1) << "below the roof margin it is knocked over";
            EXPECT_TRUE(scored.empty());
        }
        delete car;
        delete skater;
        GSkater[0] = nullptr;
        Trig_UnloadFile();
    }
}

TEST_F(Cars, TheBullTossesTheSkaterBackAgainstItsWay)
{
    LoadRoad({219});
    CCar* car = Make(219);
    ASSERT_NE(car, nullptr);
    CPelko* skater = Skater();
    Place(skater, car, 0, -30, 50);
    skater->mVel = CVector(0, -8 * U, 0);
    // The toss is a quarter of the car's velocity, reversed: 40 along x gives -10 and -8 along z
    // gives 2. Two axes with different signs show that the direction is turned round as a whole.
    car->mVel = CVector(40 * U, 0, -8 * U);
    Check(car);
    EXPECT_EQ(skater->mBailing, 1);
    EXPECT_EQ(skater->mVel.vx, -10 * U);
    EXPECT_EQ(skater->mVel.vz, 2 * U);
}

TEST_F(Cars, OtherCarsThrowTheSkaterAheadAndToASideByAPartOfTheirSpeed)
{
    // 60 units along the way (one and a half times the car's 40), and a
    // quarter to three quarters of that to one side, either way: far beyond
    // the generator's own ranges.
    LoadRoad({kCable});
    CCar* car = Make(kCable);
    ASSERT_NE(car, nullptr);
    CPelko* skater = Skater();
    bool left = false, right = false;
    // The side is random, so many throws are needed for both to turn up; the fixed seed keeps the
    // outcome the same on each run.
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE(i);
        // A hit leaves the skater bailing in the air with this car remembered, and either would
        // make the car pass it over. All three fields are set back so that each round is a fresh
        // hit.
        skater->mpLastCarHit = nullptr;
        skater->mBailing = 0;
        skater->mPhysicsState = PHYSICS_ON_GROUND;
        Place(skater, car, 0, -30, 0);
        car->mVel = CVector(40 * U, 0, 0);
        Check(car);
        ASSERT_EQ(skater->mpLastCarHit, car);
        EXPECT_EQ(skater->mVel.vx, 60 * U);
        EXPECT_EQ(skater->mVel.vy, -92160);
        const int32_t side = skater->mVel.vz;
        EXPECT_GE(std::abs(side), 15 * U);
        EXPECT_LT(std::abs(side), 45 * U);
        (side < 0 ? left : right) = true;
    }
    EXPECT_TRUE(left && right);
}

TEST_F(Cars, ASkaterHitOnceIsLeftAloneWhileInTheAirAndCanBeHitAgainAfterAFrameInAnotherState)
{
    LoadRoad({kCable});
    CCar* car = Make(kCable);
    ASSERT_NE(car, nullptr);
    CPelko* skater = Skater();
    Place(skater, car, 0, -30, 0);
    Check(car);
    ASSERT_EQ(skater->mpLastCarHit, car);
    EXPECT_EQ(skater->mBailing, 1);
    EXPECT_EQ(skater->mPhysicsState, PHYSICS_IN_AIR);

    // Thrown up, still in the car: the car leaves it alone.
    const int bails = skater->mBailCount;
    gPlayed.clear();
    // With the bail cleared, only the remembered car can still keep the skater from being hit. The
    // odd velocity below would not survive a throw, so finding it unchanged proves there was none.
    skater->mBailing = 0;
    skater->mVel = CVector(1, 2, 3);
    Check(car);
    EXPECT_EQ(skater->mVel, CVector(1, 2, 3));
    EXPECT_TRUE(gPlayed.empty());

    // A frame in another state forgets the car; the next meeting hits again.
    skater->mpLastCarHit = nullptr;
    skater->mPhysicsState = PHYSICS_ON_GROUND;
    Check(car);
    EXPECT_EQ(skater->mpLastCarHit, car);
    EXPECT_EQ(skater->mBailCount, bails + 1);

    // A skater bailing in the air is not hit; 500 units away neither.
    for (const int far : {0, 1}) {
        skater->mpLastCarHit = nullptr;
        skater->mBailing = far ? 0 : 1;
        skater->mPhysicsState = far ? PHYSICS_ON_GROUND : PHYSICS_IN_AIR;
        if (far)
            Place(skater, car, 0, 0, 500);
        Check(car);
        EXPECT_EQ(skater->mpLastCarHit, nullptr) << far;
    }
}

TEST_F(Cars, OnlyTheLocalSkaterIsTestedInANetworkGameAndNoneDuringReplayPlayback)
{
    LoadRoad({kCable});
    CCar* car = Make(kCable);
    ASSERT_NE(car, nullptr);
    CPelko* first = Skater(0);
    CPelko* second = Skater(1);
    struct Case {
        const char* what;
        bool network;
        // The local player is a slot index: 1 means the second skater. It matters only in the
        // network rows.
        int local, replay;
        // At 45 units the skater is inside the box of a local game but outside the small one of a
        // network game. The offset 0 is inside both, so there the result depends only on who is
        // tested.
        int offsetX; // of both skaters, whole units
        bool firstHit, secondHit;
    } cases[] = {
        {"local game", false, 0, 0, 45, true, true},
        // In a network game the region's last model (8 units across) is the box.
        {"network, player 2 local, off the small box", true, 1, 0, 45, false, false},
        {"network, player 2 local", true, 1, 0, 0, false, true},
        {"replay playback", false, 0, 2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gNetGame.inSession = c.network;
        NetLocalPlayer = c.local;
        ReplayPlaybackMode = c.replay;
        for (CPelko* s : {first, second}) {
            // Both skaters are made hittable again for every row; a hit left from the row before
            // would be read as a hit in this one.
            s->mpLastCarHit = nullptr;
            s->mBailing = 0;
            s->mPhysicsState = PHYSICS_ON_GROUND;
            Place(s, car, c.offsetX, -30, 0);
        }
        Check(car);
        EXPECT_EQ(first->mpLastCarHit == car, c.firstHit);
        EXPECT_EQ(second->mpLastCarHit == car, c.secondHit);
    }
}

TEST_F(Cars, ACarWithoutAFootprintHitsNothing)
{
    // SetUp has loaded a normal model under this name. Its region is cleared first so that the
    // name leads to the one without a footprint.
    Spool_ClearRegionByName("c_cable");
    fixture::PsxFile flat = fixture::CarModelFile(0, 60, 100, false);
    ASSERT_GE(LoadModel("c_cable", flat), 0);
    LoadRoad({kCable});
    CCar* car = Make(kCable);
    ASSERT_NE(car, nullptr);
    CPelko* skater = Skater();
    // The same offset gets the skater hit in the tests with the normal model, so a miss here comes
    // from the missing footprint.
    Place(skater, car, 0, -30, 0);
    Check(car);
    EXPECT_EQ(skater->mpLastCarHit, nullptr);
}

// A road as low as a trigger file can put one: the car stands at the world's
// lowest edge instead of its ride height wrapping round to the top.
TEST_F(Cars, ACarOnARoadAtTheLowestHeightAFileHoldsStaysAtTheEdge)
{
    LoadRoad({kCable}, {{0, -524287, 0}, {100, -524287, 0}});
    // This road has only two nodes, which puts the car at node 2.
    CCar* car = Make(kCable, 2);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->mPos.vy, INT32_MIN);
    car->AI();
    EXPECT_EQ(car->mPos.vy, INT32_MIN);
    delete car;
}

TEST_F(Cars, ABrokenRoadChainStopsTheCarAndALoopOfNoLengthEndsTheFrame)
{
    struct Case {
        const char* what;
        std::vector<fixture::Position> road;
        std::vector<uint16_t> extraLinks; // added to node 1's one
        const char* message;
        bool stops;
    } cases[] = {
        {"a node of two links", {{0, 0, 0}, {100, 0, 0}}, {0}, "Road must have exactly 1 link", true},
        {"every node at one place", {{5, 0, 5}, {5, 0, 5}, {5, 0, 5}}, {}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TrigFile f;
        for (size_t i = 0; i < c.road.size(); i++) {
            std::vector<uint16_t> links = {uint16_t((i + 1) % c.road.size())};
            // Only node 1 gets the extra link, so the car starts on a sound segment and meets the
            // bad node on its way.
            if (i == 1)
                links.insert(links.end(), c.extraLinks.begin(), c.extraLinks.end());
            f.addNode(NODE_WAYPOINT, links, c.road[i]);
        }
        const int carNode = f.addObjectPoint(NODE_OBJECTPOINT, kCable, {0}, {NODEFLAG_AWAKE},
                                             fixture::TrigFile::scriptObjectData(fixture::Script{}));
        dir.write("data/chain.trg", f.bytes());
        Trig_LoadFile("chain");
        CCar* car = Make(kCable, carNode);
        ASSERT_NE(car, nullptr);
        // At 50 units and accelerating, the car covers the 100 units of the first road in two
        // frames, so five are enough to reach the broken node.
        car->mVel = CVector(50 * U, 0, 0);
        for (int frame = 0; frame < 5; frame++)
            car->AI();
        if (c.message) {
            EXPECT_NE(TestLog().find(c.message), std::string::npos);
        }
        // The field stays zero on the road without length: the car is not stopped for good, it
        // only makes no progress.
        EXPECT_EQ(car->mRoadBroken != 0, c.stops);
        if (c.stops) {
            // One more frame after the stop shows that the car neither drifts on nor picks up
            // speed again.
            const CVector at = car->mPos;
            car->AI();
            EXPECT_EQ(car->mPos, at) << "stays where it stopped";
            EXPECT_EQ(car->mVel, CVector());
        } else {
            // The position is the common node with the ride height of 110 units, in spite of the
            // speed the car was given.
            EXPECT_EQ(car->mPos, CVector(5 * U, -110 * U, 5 * U));
        }
        delete car;
        Trig_UnloadFile();
    }
    // A car node cut short before its angles, last in its file: the car reads
    // nothing past its node and says so.
    {
        fixture::TrigFile cut;
        cut.addNode(NODE_WAYPOINT, {0}, {0, 0, 0});
        const fixture::Bytes data = fixture::TrigFile::scriptObjectData(fixture::Script{}, {7, 0, 9});
        const int node =
            cut.addObjectPoint(NODE_OBJECTPOINT, kCable, {0}, {NODEFLAG_AWAKE}, data.substr(0, data.size() - 4));
        dir.write("data/cut.trg", cut.bytes());
        Trig_LoadFile("cut");
        CCar* short_ = Make(kCable, node);
        ASSERT_NE(short_, nullptr);
        EXPECT_NE(TestLog().find("Car of node " + std::to_string(node) + " has no position in its node"),
                  std::string::npos);
        delete short_;
        Trig_UnloadFile();
    }
    // A car node without its one link reports it and the car stays put.
    fixture::TrigFile f;
    // The empty list leaves the node without a link. Its position 7, 0, 9 is what the car falls
    // back on.
    const int lone = f.addObjectPoint(NODE_OBJECTPOINT, kCable, {}, {NODEFLAG_AWAKE},
                                      fixture::TrigFile::scriptObjectData(fixture::Script{}, {7, 0, 9}));
    dir.write("data/lone.trg", f.bytes());
    Trig_LoadFile("lone");
    CCar* car = Make(kCable, lone);
    ASSERT_NE(car, nullptr);
    EXPECT_NE(TestLog().find("Incorrect car segment link"), std::string::npos);
    car->AI();
    // The height stays 0 and not -110, since the ride height is not applied to a car that found no
    // road; a frame of AI does not move it either.
    EXPECT_EQ(car->mPos, CVector(7 * U, 0, 9 * U));
}

} // namespace
