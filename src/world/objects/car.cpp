/*
 * Drives level traffic along chained road nodes and makes it react to skaters. The constructor
 * puts a car on the node that its own node links to; from then on each call of AI rebuilds the
 * transform, tests skaters against the car's box in that pose, and only then moves, turns and
 * sounds the horn. The road code keeps its place in mRoadNode, the start of the current segment,
 * and its speed in mVel. A bad link sets mRoadBroken, which stops the driving but leaves the
 * collision test running. Positions have 12 fractional bits, while boxes and radii are in whole
 * units.
 */
#include "world/objects/car.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/sfx.h"
#include "base/utils.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/m3d.h"
#include "world/m3dutils.h"
#include "world/objects/bit.h"
#include "world/objects/ribbon.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

namespace {

// The line comes from the caller, so the assert site names the failed check and not this helper.
// Callers carry on afterwards and must leave the car in a usable state themselves.
void report(int line, const char* message)
{
    DEBUG_SetAssertSite(__FILE__, line);
    ASSERTER(false, "%s", message);
}

// One row of the car table: model, engine sound (-1 none), crash sound and
// the number of sounds from it (count 0: none), horn sound and count.
struct SCarKind {
    int type;
    const char* model;
    int engine;
    int crash, crashCount;
    int horn, hornCount;
};

constexpr SCarKind kCarKinds[] = {
    {213, "c_taxi", 113, 115, 4, 110, 3},  {214, "c_police", -1, 125, 4, 122, 1}, {215, "c_bus", 289, 292, 2, 290, 2},
    {216, "c_cable", 134, 120, 1, 251, 1}, {217, "c_kart", 273, 261, 5, 272, 2},  {218, "c_mar", 221, -1, 0, -1, 0},
    {219, "c_bull", 325, 330, 2, 328, 2},
};

// Null for a type outside the table; callers then go without a model or sound.
const SCarKind* kindOf(int type)
{
    for (const SCarKind& k : kCarKinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

constexpr int kBull = 219;

// The kart's second horn is not the next number.
int hornSound(const SCarKind& k)
{
    if (k.hornCount == 0)
        return -1;
    if (k.type == 217)
        return Utils_Random(2) == 0 ? 272 : 286;
    return k.horn + (k.hornCount > 1 ? Utils_Random(k.hornCount) : 0);
}

// Gives -1 for a kind without crash sounds, which play ignores. Otherwise it picks one of
// crashCount consecutive numbers: the taxi's 115 with a count of 4 gives 115 to 118.
int crashSound(const SCarKind& k)
{
    if (k.crashCount == 0)
        return -1;
    return k.crash + (k.crashCount > 1 ? Utils_Random(k.crashCount) : 0);
}

void play(int sound)
{
    if (sound >= 0)
        SFX_PlayX(sound, 8192, 0);
}

// Raises a road position to the ride height; a node a file puts at the
// world's lowest edge leaves its car at that edge rather than wrapping round.
void raiseToRideHeight(CVector* position)
{
    // World y grows downwards, so subtracting lifts the car. The difference is taken in 64 bits
    // because the clamp must see the value before it could wrap.
    position->vy = int32_t(std::max<int64_t>(int64_t(position->vy) - kCarRideHeight, INT32_MIN));
}

// The road node a node links to: true only for a node with a position and
// exactly one link, whose position (raised to the ride height) is written.
bool roadLink(uint32_t node, uint16_t* next, CVector* position)
{
    if (node >= uint32_t(Trig_NodeCount()))
        return false;
    const uint16_t* links = Trig_GetLinksPointer(int(node));
    uint16_t count = 0;
    // The first word is the number of links and the links follow it. Copying bytes puts no demand
    // on the alignment of the node data.
    std::memcpy(&count, links, 2);
    if (count != 1)
        return false;
    // The link is already written if the position lookup below fails, so callers may use it only
    // when the result is true.
    std::memcpy(next, links + 1, 2);
    if (!Trig_GetPosition(position, uint16_t(node)))
        return false;
    raiseToRideHeight(position);
    return true;
}

bool nodePosition(uint32_t node, CVector* position)
{
    if (node >= uint32_t(Trig_NodeCount()) || !Trig_GetPosition(position, uint16_t(node)))
        return false;
    raiseToRideHeight(position);
    return true;
}

// The axis with the largest component, x before y before z on ties. FollowRoad divides by that
// component: in a direction of length 4096 it is at least about 2365, which keeps the quotient
// accurate.
int axisOf(const CVector& d)
{
    int axis = std::abs(d.vy) > std::abs(d.vx) ? 1 : 0;
    const int chosen = axis == 1 ? std::abs(d.vy) : std::abs(d.vx);
    if (std::abs(d.vz) > chosen)
        axis = 2;
    return axis;
}

int32_t component(const CVector& v, int axis) { return axis == 0 ? v.vx : axis == 1 ? v.vy : v.vz; }

// The product needs 64 bits. Division rounds towards zero, unlike a shift, so opposite directions
// scale to exactly opposite values.
int32_t scaled(int32_t v, int64_t s) { return int32_t(int64_t(v) * s / 4096); }

CVector along(const CVector& d, int64_t s) { return CVector(scaled(d.vx, s), scaled(d.vy, s), scaled(d.vz, s)); }

// A full turn is 4096. The result lies between -2048 and 2047, so 4000 becomes -96.
int wrapAngle(int a)
{
    a &= 0xFFF;
    return a >= 2048 ? a - 4096 : a;
}

// A turn towards target by 1/2^shift of the difference, snapping inside 128.
int16_t turnTowards(int16_t current, int target, int shift)
{
    // Wrapping the difference makes the car turn the short way: from 100 to 4000 it is -196, and
    // with shift 2 the angle goes to 51. The snap below ends the approach, which would otherwise
    // go on in ever smaller parts.
    const int diff = wrapAngle(target - current);
    if (std::abs(diff) < 128)
        return int16_t(target);
    return int16_t(current + (diff >> shift));
}

bool boxOf(int region, int model, SCarBox* box, int* footprint)
{
    const SModel* m = Spool_Model(region, model);
    if (!m)
        return false;
    Model_GetBox(m, box->min, box->max);
    *footprint = (box->max[0] - box->min[0]) * (box->max[2] - box->min[2]);
    return true;
}

// The skater's position in the car's frame, whole units.
void toCarFrame(const MATRIX* inverse, const CVector& carPos, const CVector& p, int32_t out[3])
{
    const CVector d = p - carPos;
    const int32_t rel[3] = {d.vx >> 12, d.vy >> 12, d.vz >> 12};
    for (int r = 0; r < 3; r++)
        out[r] = int32_t((int64_t(inverse->m[r][0]) * rel[0] + int64_t(inverse->m[r][1]) * rel[1] +
                          int64_t(inverse->m[r][2]) * rel[2]) >>
                         12);
}

// A random amount between 0 and n (either sign) for ranges far beyond the
// generator's: the draw gives the fraction.
int32_t randomScaled(int32_t n) { return int32_t((int64_t(n) * Utils_Random(32768)) >> 15); }

} // namespace

bool Car_LargestBox(int region, SCarBox* box)
{
    // Starting at 0 with a strict comparison rejects models without a footprint.
    int best = 0;
    bool found = false;
    for (int i = 0; i < Spool_ModelCount(region); i++) {
        SCarBox b;
        int footprint = 0;
        if (boxOf(region, i, &b, &footprint) && footprint > best) {
            best = footprint;
            *box = b;
            found = true;
        }
    }
    return found;
}

bool Car_LastBox(int region, SCarBox* box)
{
    int footprint = 0;
    return boxOf(region, Spool_ModelCount(region) - 1, box, &footprint) && footprint > 0;
}

CCar::CCar(const void* data, uint16_t node, int type)
{
    mType = uint16_t(type);
    // Frames between updates of the engine sound in AI; 0, for a kind without an engine sound,
    // turns them off.
    mSoundPeriod = 1;
    if (const SCarKind* k = kindOf(type)) {
        InitItem(k->model);
        if (k->engine < 0) {
            mSoundPeriod = 0;
        } else {
            mSoundHandle = SFX_PlayPositional(k->engine, &mPos, 0);
            SFX_SetVolume(mSoundHandle, 0, 0);
        }
    }
    AttachTo(&BaddyList);
    SetAnimSpeed(0x10000);
    CycleAnim(0, FORWARDS);
    // The two script values beside the attributes: eye height and parameter.
    mEyeHeight = 52;
    mScriptParam = 32;
    mHealth = 60;
    // Position and angles are read only inside the car's node.
    const auto* bytes = static_cast<const uint8_t*>(data);
    STrigNodeSpan span;
    // Position and angles need 18 bytes between them. If fewer remain in the node, neither is
    // read.
    if (Trig_GetNodeSpan(node, &span) && bytes >= span.start && bytes <= span.end && span.end - bytes >= 18)
        SquirtAngles(SquirtPos(bytes));
    else
        DEBUG_printf("Car of node %d has no position in its node\n", int(node));
    mNode = node;
    uint16_t first = 0;
    CVector position;
    // Only the link matters here: the position is overwritten below with that of the linked node,
    // where the car starts. The angles read above stay, and Face turns them gradually to the road.
    if (!roadLink(node, &first, &position)) {
        report(__LINE__, "Incorrect car segment link");
        mRoadBroken = 1;
        return;
    }
    mRoadNode = first;
    if (nodePosition(first, &position))
        mPos = position;
    else
        mRoadBroken = 1;
}

CCar::~CCar() { DeleteFrom(&BaddyList); }

void CCar::AI()
{
    if (mSoundPeriod > 0 && mSoundHandle != 0 && GFrameCount % mSoundPeriod == 0)
        SFX_UpdatePositional(mSoundHandle, &mPos, 0);
    M3d_BuildTransform(this);
    // Needs the transform built just above, and comes before the road check so that a car with a
    // broken road can still hit skaters.
    CheckSkaters(this);
    if (mRoadBroken)
        return;
    const CVector d = FollowRoad();
    if (mRoadBroken)
        return;
    Face(d);
    Horn(this, d);
}

// Takes the speed from mVel, then spends it as distance along the current segment; what goes past
// the end node is driven on the next segment in another pass. Returns the unit direction for Face
// and Horn. On a broken link AI ignores that result.
CVector CCar::FollowRoad()
{
    CVector d;
    // Lengths and progress in 64 bits: road nodes come from level data and
    // may lie as far apart as a position can.
    int64_t s = 0, s0 = 0;
    // Each pass crosses one node; a loop of zero-length segments would
    // otherwise never use up its overshoot.
    const int passes = Trig_NodeCount() > 0 ? Trig_NodeCount() : 1;
    for (int pass = 0; pass < passes; pass++) {
        uint16_t next = 0;
        CVector a, b;
        if (!roadLink(mRoadNode, &next, &a) || !nodePosition(next, &b)) {
            report(__LINE__, "Current road incorrectly linked");
            mRoadBroken = 1;
            mVel = CVector();
            return d;
        }
        d = b - a;
        M3dUtils_Normalize(&d);
        if (pass == 0) {
            s = (int64_t(mVel.vx) * d.vx + int64_t(mVel.vy) * d.vy + int64_t(mVel.vz) * d.vz) / 4096;
            s0 = s;
            if (s < 0)
                s = 0;
            // The limit is tested before adding, so the speed can end just under one step above
            // it: 327679 becomes 331775.
            if (s < kCarTopSpeed)
                s += kCarAcceleration;
            mVel = along(d, s);
        } else {
            // Past a node, s is only the distance left to drive. The velocity therefore takes the
            // new direction with the speed from before this call's acceleration.
            mVel = along(d, s0);
        }
        const int axis = axisOf(d);
        const int32_t dAxis = component(d, axis);
        // Dividing the largest component by its share of the unit direction gives the length, cut
        // to whole units. For 300 units in x and 400 in z the direction is about 2457 and 3276,
        // and 1638400 / 3276 gives 500.
        const int64_t length = int64_t(component(b - a, axis) / dAxis) * 4096;
        int64_t progress = int64_t(component(mPos - a, axis) / dAxis) * 4096;
        s = int64_t(double(s) * SystemSpeed);
        // The last sixteenth of a segment takes 1/16 off the speed at each step: on a 1600 unit
        // segment, beyond 1500 units.
        if (progress > length - (length >> 4)) {
            s -= s / 16;
            mVel -= mVel / 16;
        }
        progress += s;
        if (progress >= 0 && progress <= length) {
            mPos += along(d, s);
            return d;
        }
        if (progress < 0)
            report(__LINE__, "Oops, car going backwards!");
        uint16_t after = 0;
        CVector unused;
        // Placing the car exactly on the end node lets the next pass begin with progress 0 and
        // only the overshoot to drive.
        mRoadNode = next;
        mPos = b;
        if (!roadLink(next, &after, &unused)) {
            report(__LINE__, "Road must have exactly 1 link");
            mRoadBroken = 1;
            mVel = CVector();
            return d;
        }
        s = progress - length;
    }
    return d;
}

void CCar::Face(const CVector& d)
{
    // Yaw closes a quarter of the gap per call and pitch an eighth. The negated components make
    // yaw 0 the heading towards negative z. Pitch is measured against a fixed 4096, so even a
    // vertical segment tilts the car by only 512, an eighth of a turn.
    mAngles.vy = int16_t(turnTowards(mAngles.vy, ratan2(-d.vx, -d.vz) & 0xFFF, 2) & 0xFFF);
    mAngles.vx = int16_t(turnTowards(mAngles.vx, ratan2(d.vy, 4096) & 0xFFF, 3) & 0xFFF);
}

void CCar::CheckSkaters(CCar* car)
{
    if (ReplayPlaybackMode == 2)
        return;
    MATRIX inverse;
    // For a pure rotation the transpose is the inverse, so it takes world offsets into the car's
    // frame.
    ZKSTUB_TransposeMatrix(&car->mTransform, &inverse);
    SCarBox box;
    // In a session only the local player's skater is tested, and against the last model's box
    // instead of the largest.
    if (gNetGame.inSession) {
        if (NetLocalPlayer < 0 || NetLocalPlayer > 1 || !GSkater[NetLocalPlayer] || !Car_LastBox(car->mRegion, &box))
            return;
        HitSkater(car, GSkater[NetLocalPlayer], &inverse, box);
        return;
    }
    // A region without a model of any footprint gives the car nothing to hit with.
    if (!Car_LargestBox(car->mRegion, &box))
        return;
    for (CPelko* skater : GSkater)
        if (skater)
            HitSkater(car, skater, &inverse, box);
}

void CCar::HitSkater(CCar* car, CPelko* skater, const MATRIX* inverse, const SCarBox& box)
{
    // Contact can last several frames; without this the same car would score or knock down again
    // in each of them.
    if (skater->mpLastCarHit == car)
        return;
    if (skater->mBailing && skater->mPhysicsState != PHYSICS_ON_GROUND)
        return;
    if (Utils_ApproxDist(&car->mPos, &skater->mPos) >= kCarSkaterRadius)
        return;
    int32_t from[3], to[3];
    toCarFrame(inverse, car->mPos, skater->mOldPos, from);
    toCarFrame(inverse, car->mPos, skater->mPos, to);
    // Tests the span between the old and new position on each axis, so a fast skater cannot pass
    // through between frames: moving from -300 to 150 still meets a box from -100 to 100.
    for (int a = 0; a < 3; a++) {
        const int32_t lo = std::min(from[a], to[a]) - kCarBoxMargin;
        const int32_t hi = std::max(from[a], to[a]) + kCarBoxMargin;
        if (hi < box.min[a] || lo > box.max[a])
            return;
    }
    const SCarKind* kind = kindOf(car->mType);
    const bool bull = car->mType == kBull;
    const int32_t roof = (car->mType == 215 || car->mType == 216) ? kCarRoofMargin : 0;
    // Smaller y is higher, so this is a skater in the air above the car's origin, by more than 100
    // units for types 215 and 216. He loses half his velocity and is pushed up by 30 units a
    // frame.
    if (!skater->mBailing && skater->mPhysicsState == PHYSICS_IN_AIR && car->mPos.vy - skater->mPos.vy > roof) {
        skater->mVel >>= 1;
        skater->mVel.vy -= 122880;
        skater->Vibrate(8, 1, 150);
        Mech_PlayHurtSound(skater);
        play(bull ? 332 : 40);
        if (bull)
            skater->ScoreTrick("Bull plant", -kBullPlantPoints, 0, -1);
        else
            skater->ScoreTrick("Car plant", -kCarPlantPoints, 0, -1);
        skater->mpLastCarHit = car;
        if (BitCount < 200) {
            skater->MatrixToAngles();
            Spark_SetDirection(skater->mAngles);
            Spark_SetSpread(CSVector(450, 900, 0));
            for (int i = 0; i < 20; i++)
                new CSparkStreak(skater, ZeroVector, -40, 4096, 5);
        }
        return;
    }
    if (bull) {
        skater->mVel.Set(-car->mVel.vx / 4, std::abs(skater->mVel.vy) - 409600, -car->mVel.vz / 4);
        skater->Bail(1, 1);
    } else {
        // x and z are changed in place through the two references. The car's stronger direction is
        // raised by half, and a sideways push of 1/4 to 3/4 of that goes to the other: a speed of
        // 40 units becomes 60, with 15 to 45 sideways.
        int32_t x = car->mVel.vx, z = car->mVel.vz;
        int32_t& major = std::abs(x) > std::abs(z) ? x : z;
        int32_t& minor = &major == &x ? z : x;
        major += major / 2;
        int32_t side = randomScaled(major / 2) + major / 4;
        if (Utils_Random(16) >= 8)
            side = -side;
        minor += side;
        skater->mVel.Set(x, car->mVel.vy - 92160, z);
        skater->Bail(1, 1);
        play(114);
    }
    skater->mpLastCarHit = car;
    skater->StartBloodSplat(1, 100);
    skater->Vibrate(12, 1, 255);
    Mech_PlayHurtSound(skater);
    if (kind)
        play(crashSound(*kind));
}

void CCar::Horn(CCar* car, const CVector& d)
{
    if (ReplayPlaybackMode == 2)
        return;
    bool ahead = false;
    for (CPelko* skater : GSkater) {
        if (!skater || Utils_ApproxDist(&car->mPos, &skater->mPos) >= kCarHornRadius)
            continue;
        const CVector r = skater->mPos - car->mPos;
        const int32_t rx = r.vx, rz = r.vz;
        // Both signs are positive only within 45 degrees either side of the direction, with height
        // ignored. Driving towards positive z, a skater at x 3, z 5 counts as ahead and one at x
        // 5, z 3 does not.
        if (ZKSTUB_DotSign(d.vx - d.vz, rx, d.vx + d.vz, rz) > 0 &&
            ZKSTUB_DotSign(d.vx + d.vz, rx, d.vz - d.vx, rz) > 0) {
            ahead = true;
            break;
        }
    }
    if (!ahead) {
        car->mHornState = 0;
        return;
    }
    // Sounds once per encounter; the state returns to 0 only when no skater is ahead.
    if (car->mHornState == 0) {
        if (const SCarKind* kind = kindOf(car->mType))
            play(hornSound(*kind));
        car->mHornState = 1;
    }
}
