#include "world/objects/obutils.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/globals.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "render/m3ddefs.h"
#include "world/spool.h"

#include "support/gameheap.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

CVector at(int x, int y, int z) { return CVector(x << 12, y << 12, z << 12); }

// A body that records the hits it takes.
class ObTarget : public CBody {
public:
    int mHits;
    int mKind;
    int mAmount;
    CVector mWhere;
    int Hit(int kind, const CVector& where, int amount) override
    {
        ++mHits;
        mKind = kind;
        mAmount = amount;
        mWhere = where;
        return 1;
    }
};

class ObUtils : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};

    void TearDown() override
    {
        BaddyList = nullptr;
        EnviroItemList = nullptr;
    }

    // Bodies go to the front of the list: the last added is searched first.
    template <class T = CBody>
    T* add(CVector pos, CVector vel = CVector(), int radius = 50)
    {
        T* b = new T;
        b->mPos = pos;
        b->mVel = vel;
        b->mRMinor = int16_t(radius);
        b->AttachTo(&BaddyList);
        return b;
    }
};

} // namespace

TEST_F(ObUtils, NearestInYawPicksTheSmallestTurnWithinTheLimits)
{
    CBody* ahead = add(at(0, 0, -1000));        // yaw 0
    CBody* halfLeft = add(at(-1000, 0, -1000)); // yaw 512, 1414 away
    CBody* left = add(at(-2000, 0, 0));         // yaw 1024
    CBody* close = add(at(0, 0, 350));          // behind, but point-blank
    add(at(0, 0, -500))->Die();                 // dying: never chosen
    const CVector origin;
    struct Case {
        int yaw, maxDist, maxAngle;
        const CBody* excluded;
        CBody* want;
    } cases[] = {
        {0, 5000, 1024, close, ahead},       {4000, 5000, 1024, close, ahead}, // the turn wraps through 0
        {600, 5000, 1024, close, halfLeft},  {1100, 5000, 1024, close, left},
        {1100, 1500, 1024, close, halfLeft}, // left is out of range
        {1536, 5000, 512, close, left},      // the angle limit is inclusive
        {1536, 1500, 512, close, nullptr},   {2048, 5000, 512, close, nullptr},
        {0, 5000, 10, nullptr, close}, // nearer than 400 wins at once
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils_NearestInYaw(BaddyList, &origin, c.yaw, c.maxDist, c.maxAngle, c.excluded), c.want)
            << "yaw " << c.yaw << " dist " << c.maxDist << " angle " << c.maxAngle;
}

TEST_F(ObUtils, NearestTargetAimsWhereTheTargetWillBe)
{
    CBody* still = add(at(0, 0, -3000));                      // straight ahead
    CBody* crossing = add(at(-2000, 0, 0), at(100, 0, -100)); // ahead at (0, 0, -2000) in 20 frames
    CBody* above = add(at(0, -1000, -1000));                  // pitch -511, 1414 away
    add(at(0, 0, -500))->Die();                               // dying: never chosen
    const CVector origin;
    const CSVector facing(0, 0, 0);
    struct Case {
        int maxDist, maxYaw, maxPitch, frames;
        CBody* want;
    } cases[] = {
        {5000, 256, 256, 0, still},     {5000, 256, 256, 20, crossing}, {1900, 256, 256, 20, nullptr},
        {5000, 256, 512, 0, above},     {5000, 1024, 0, 0, crossing}, // the yaw limit is inclusive (1024 off)
        {2000, 256, 256, 20, crossing},                               // and so is the distance
    };
    for (const Case& c : cases) {
        CVector aim(1, 2, 3);
        CBody* got =
            Utils_NearestTarget(BaddyList, &origin, &facing, c.maxDist, c.maxYaw, c.maxPitch, c.frames, nullptr, &aim);
        EXPECT_EQ(got, c.want) << "dist " << c.maxDist << " frames " << c.frames;
        if (got == crossing && c.frames == 20) {
            EXPECT_EQ(aim, at(0, 0, -2000));
        } else if (!got) {
            EXPECT_EQ(aim, CVector(1, 2, 3));
        }
    }
    EXPECT_EQ(Utils_NearestTarget(BaddyList, &origin, &facing, 5000, 256, 256, 20, crossing, nullptr), still);
}

TEST_F(ObUtils, ObjectContainingUsesEachBodysOwnRadius)
{
    CBody* small = add(at(0, 0, 0), CVector(), 50);
    CBody* big = add(at(100, 0, 0), CVector(), 100); // searched first
    add(at(0, 0, 300), CVector(), 100)->Die();
    struct Case {
        CVector point;
        CBody* want;
    } cases[] = {
        {at(40, 0, 0), big}, // inside both: the first in the list
        {at(-40, 0, 0), small}, {at(0, 0, -49), small},   {at(-50, 0, 0), nullptr}, // on the radius is outside
        {at(199, 0, 0), big},   {at(200, 0, 0), nullptr}, {at(0, 0, 300), nullptr}, // inside a dying body only
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils_ObjectContaining(BaddyList, &c.point), c.want) << c.point.vx << "," << c.point.vz;
}

TEST_F(ObUtils, RadiusDamageFallsLinearlyToTheRadius)
{
    const CVector centre = at(1000, 50, 0);
    struct Case {
        int dist, hits, amount;
    } cases[] = {{0, 1, 100}, {250, 1, 75}, {500, 1, 50}, {999, 1, 0}, {1000, 0, 0}, {3000, 0, 0}};
    std::vector<ObTarget*> targets;
    for (const Case& c : cases)
        targets.push_back(add<ObTarget>(at(1000, 50 + c.dist, 0)));
    ObTarget* dying = add<ObTarget>(centre);
    dying->Die();
    Utils_RadiusDamage(BaddyList, &centre, 1000, 100, 7);
    for (size_t i = 0; i < targets.size(); i++) {
        EXPECT_EQ(targets[i]->mHits, cases[i].hits) << "at " << cases[i].dist;
        EXPECT_EQ(targets[i]->mAmount, cases[i].amount) << "at " << cases[i].dist;
        if (cases[i].hits) {
            EXPECT_EQ(targets[i]->mKind, 7);
            EXPECT_EQ(targets[i]->mWhere, centre);
        }
    }
    EXPECT_EQ(dying->mHits, 0);
    Utils_RadiusDamage(BaddyList, &centre, 0, 100, 7); // no radius, no damage
    EXPECT_EQ(targets[0]->mHits, 1);
}

TEST_F(ObUtils, InEnviroItemListFindsOnlyTheListsItems)
{
    CItem* items[3] = {new CItem, new CItem, new CItem};
    CItem* other = new CItem;
    EXPECT_FALSE(Utils_InEnviroItemList(items[0])); // empty list
    items[0]->mNextItem = items[1];
    items[1]->mNextItem = items[2];
    EnviroItemList = items[0];
    struct Case {
        const CItem* item;
        bool want;
    } cases[] = {{items[0], true}, {items[1], true}, {items[2], true}, {other, false}, {nullptr, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Utils_InEnviroItemList(c.item), c.want);
    EnviroItemList = nullptr;
    for (CItem* i : items)
        delete i;
    delete other;
}

namespace {

// A camera at the origin looking along -z with its right vector along +x.
void placeCamera(int player)
{
    SCamera& cam = PlayerCamera[player];
    cam = SCamera{};
    cam.CameraMatrix.m[0][0] = 4096;
    cam.CameraMatrix.m[1][1] = 4096;
    cam.CameraMatrix.m[2][2] = 4096;
}

} // namespace

TEST_F(ObUtils, SoundAttenuationFadesWithDistanceAndPansByBearing)
{
    placeCamera(0);
    struct Case {
        CVector pos;
        int left, right;
    } cases[] = {
        {at(0, 0, -100), kUtilsFullVolume, kUtilsFullVolume},  // inside the near distance
        {at(100, 0, 0), kUtilsFullVolume, kUtilsFullVolume},   // near wins over the bearing
        {at(0, 0, -1000), 0, 0},                               // at the far distance
        {at(0, 0, -5000), 0, 0},                               // beyond it
        {at(0, 0, -600), 0x7FF, 0x7FF},                        // half way, dead ahead
        {at(0, 0, 600), 0x7FF, 0x7FF},                         // half way, behind
        {at(600, 0, 0), 0, 0x7FF},                             // hard right
        {at(-600, 0, 0), 0x7FF, 0},                            // hard left
        {at(424, 0, -424), 2052 * (4096 - 2896) / 4096, 2052}, // 45 degrees right, 599 units
    };
    for (const Case& c : cases) {
        int left = -1, right = -1;
        Utils_SoundAttenuation(&c.pos, 200, 1000, &left, &right);
        EXPECT_NEAR(left, c.left, 2) << c.pos.vx / 4096 << "," << c.pos.vz / 4096;
        EXPECT_NEAR(right, c.right, 2) << c.pos.vx / 4096 << "," << c.pos.vz / 4096;
    }
    // A far distance not beyond the near one: silent outside the near one.
    int left = -1, right = -1;
    const CVector out = at(0, 0, -300);
    Utils_SoundAttenuation(&out, 200, 200, &left, &right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
}

TEST_F(ObUtils, SoundAttenuationHearsFromTheRenderingPlayersCamera)
{
    placeCamera(0);
    placeCamera(1);
    PlayerCamera[1].PosX = 10000;
    const CVector pos = at(10000, 0, -100);
    int left = -1, right = -1;
    RenderingPlayer = 1;
    Utils_SoundAttenuation(&pos, 200, 1000, &left, &right);
    EXPECT_EQ(left, kUtilsFullVolume);
    RenderingPlayer = 0;
    Utils_SoundAttenuation(&pos, 200, 1000, &left, &right);
    EXPECT_EQ(left, 0);
}
