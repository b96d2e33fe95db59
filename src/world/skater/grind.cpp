// Grinding: the grind start when Triangle is held near a rail, the slide
// along the rail's chain with its own balance, the ways off it, and the rail's
// sparks, sounds, trick objects and gaps.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/sfx.h"
#include "base/utils.h"
#include "pc/netgame.h"
#include "pc/pad.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "runtime/standin.h"
#include "world/m3dcolij.h"
#include "world/m3dutils.h"
#include "world/m3dzone.h"
#include "world/objects/bit.h"
#include "world/objects/ob.h"
#include "world/objects/ribbon.h"
#include "world/objects/trig.h"
#include "world/events.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/skater/physics.h"
#include "world/skater/rail.h"
#include "world/skater/ride.h"
#include "world/skater/skateranims.h"
#include "world/skater/skatersounds.h"
#include "world/skater/trick.h"
#include "world/skater/trickob.h"
#include "world/skater/trickscript.h"
#include "world/spool.h"
#include "world/skater/netskater.h"

namespace {

// Positions carry 12 fraction bits, so 4096 is one whole unit; direction vectors use the same 4096
// as length 1.
constexpr int32_t U = 4096;
constexpr int kTriangle = 12;
// dir . dir of two segments at about 50 degrees: a sharper bend ends the grind.
constexpr int kBendLimit = 2633;
// A frame that has crossed this many segments without coming to rest on one takes the skater off
// the rail.
constexpr int kMaxSegmentsPerFrame = 5;
constexpr int kGapCommand = 201;

// The products are summed in 64 bits, and the shift takes out one factor of 4096: a dot with a
// unit vector gives the other vector's length along it, in that vector's own scale.
int64_t Dot(const CVector& a, const CVector& b)
{
    return (int64_t(a.vx) * b.vx + int64_t(a.vy) * b.vy + int64_t(a.vz) * b.vz) >> 12;
}

CVector Scale(const CVector& unit, int64_t s)
{
    return CVector(int32_t((unit.vx * s) >> 12), int32_t((unit.vy * s) >> 12), int32_t((unit.vz * s) >> 12));
}

// The difference is cut to whole units before normalising. If nothing remains, as for nodes less
// than a unit apart, the full difference is used so that a short segment still has a direction.
CVector Unit(const CVector& from, const CVector& to)
{
    CVector d((to.vx - from.vx) >> 12, (to.vy - from.vy) >> 12, (to.vz - from.vz) >> 12);
    if (d.vx == 0 && d.vy == 0 && d.vz == 0)
        d = to - from;
    M3dUtils_Normalize(&d);
    return d;
}

CVector NodePos(int node)
{
    CVector p;
    Trig_GetPosition(&p, uint16_t(node));
    return p;
}

bool LeftHeld(const CPelko* p) { return p->mpPad && (p->mpPad->Left.IsDown || p->mStickX < -40); }
bool RightHeld(const CPelko* p) { return p->mpPad && (p->mpPad->Right.IsDown || p->mStickX > 40); }

bool IsTrickObNode(int node)
{
    const int t = Trig_NodeType(node);
    return t == NODE_TRICKOB || t == NODE_GOALOB;
}

// The node's first or second link when it is a trick or goal object, else 0.
int LinkedTrickOb(int node)
{
    const int count = Rail_GetNumLinks(node);
    for (int i = 0; i < std::min(count, 2); i++) {
        const int link = Rail_GetLink(node, i);
        if (link > 0 && IsTrickObNode(link))
            return link;
    }
    return 0;
}

// The word after a node's padded link list (a trick object's model checksum).
uint32_t ChecksumAfterLinks(int node)
{
    STrigNodeSpan span;
    if (!Trig_GetNodeSpan(node, &span) || span.end - span.start < 4)
        return 0;
    const size_t count = size_t(span.start[2] | span.start[3] << 8);
    // Links are two bytes each after a four-byte head, and the checksum is aligned from the file's
    // start, not the node's. A node at offset 100 with 3 links ends its list at 110, so the
    // checksum is read at 112.
    const size_t at = (size_t(span.start - span.data) + 4 + 2 * count + 3) & ~size_t(3);
    if (at + 4 > size_t(span.end - span.data))
        return 0;
    const uint8_t* p = span.data + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A line query against the level and objects; vert tops passed over when
// `noVert`.
bool LineHits(const CVector& from, const CVector& to, bool noVert, SCollisionLine* out)
{
    *out = SCollisionLine{};
    out->Start = from;
    out->End = to;
    M3dColij_SetupLine(out);
    // The flag is global, so its former value is put back after the query; otherwise later line
    // tests would inherit this one's choice.
    const int32_t saved = CollideSkaterLine;
    CollideSkaterLine = noVert ? 1 : 0;
    M3dZone_CollideLine(out, 1);
    CollideSkaterLine = saved;
    return out->pHitItem != nullptr;
}

} // namespace

// Runs the rail search, then decides whether a found rail becomes a grind. Cooldown and blocking
// states drop the find, an unfinished flip or trick turns it into a bail, and the rest goes on to
// StartGrind.
void CPelko::CheckGrind()
{
    StandIn_Note("CPelko::CheckGrind");
    Rail_Grind(this);
    const bool triangle = mButtonState[kTriangle] != 0;
    if (!triangle)
        mJumpBlockTime = 0;
    if (mSameRailBlock > 0)
        mSameRailBlock--;
    // LeaveRail sets this to 5, so the next five calls throw away what the rail search found and
    // the skater can get clear of the rail.
    if (mGrindCooldown > 0) {
        mGrindCooldown--;
        mGrinding = 0;
        mGrindFound = 0;
        return;
    }
    if (!triangle || mBailing || (mPhysicsState == PHYSICS_ON_INVISIBLE && mVel.vy > 0) || mGrindBlockTime)
        mGrindFound = 0;
    if (!mGrindFound || mGrinding)
        return;
    mGrindCooldown = 0;
    if (mPhysicsState == PHYSICS_ON_GROUND)
        ClearSpins();
    bool failed = false;
    // Angles count 4096 to a full turn. A flip with positive speed must have reached 3796, within
    // 300 of completing the turn; with zero or negative speed it must be down to 300 or less.
    // Outside that the grind becomes a bail.
    if (mFlipTurns) {
        const int a = mFlipAngle & 4095;
        failed = mFlipSpeed < 1 ? a > 300 : a < 3796;
    }
    if (mInTrick && !mTrickMayLand) {
        bool landed = false;
        // With 30 frames, an allowance of 4 and forward play, the end is frame 29 and frames from
        // 25 on count as landed. Played backwards the end is frame 0, so frame 4 and below count.
        if (mGrindAllowance) {
            // Close enough to the animation's end counts as landed.
            const int end = mAnimDir >= 0 ? mNumFrames - 1 : 0;
            landed = mAnimDir >= 0 ? !(mFrame < end - mGrindAllowance) : mFrame <= end + mGrindAllowance;
        }
        if (!landed)
            failed = true;
    }
    if (failed) {
        const int type = mGrindBailType;
        mGrindBailType = 0;
        Bail(type, 0);
        return;
    }
    if (mInTrick)
        mComboHasTrick = 1;
    // Y grows downward and mForward points against the travel, so these tests describe a skater
    // rising steeply on a nearly vertical surface: the limit of 2048 on mForward is 30 degrees.
    const int lip = (mVel.vy < 0 && std::abs(mUp.vy) < 3000 && mForward.vy > 2048 && std::abs(mNormal.vy) < 1500 &&
                     std::abs(mRight.vy) < 2048)
                        ? 1
                        : 0;
    MatchTricks();
    // Without an open combo after the matching, the find is dropped before any rail state has
    // changed.
    if (!mComboOpen) {
        mGrindFound = 0;
        return;
    }
    StartGrind(lip);
}

// Puts the skater on the found rail, works out how he meets it, starts the matching trick and then
// turns his velocity along the rail. The rail state must be complete before the trick starts,
// because the trick key is built from it.
void CPelko::StartGrind(int lip)
{
    mGrindBalanceArmed = 0;
    mPos = mGrindPoint;
    // The skater's origin rides 25 units above the rail. RailSparks adds the same 25 back to find
    // the contact point, and the joint code in DoPhysicsOnRail repeats the offset.
    mPos.vy -= 25 * U;
    mGrindFound = 0;
    mGrinding = 1;
    mRailTweakPos = mGrindStartPos = mPos;
    // Returning to the same rail makes balance harder by 40 frames' worth; a different rail gives
    // back 30, never below 0, and clears the balance speed.
    if (mGrindRail == mLastGrindRail) {
        mRailFrames += 40;
    } else {
        mRailFrames = std::max(0, mRailFrames - 30);
        mLastGrindRail = mGrindRail;
        mGrindBalanceSpeed = 0;
    }
    const int s7 = GetStat(7);
    // The carried speed grows with the rail frames and shrinks as the stat rises. With stat 0, 40
    // rail frames and a speed of 50: 100 * 50 / 100 = 50, then 50 * 100 / 60 = 83.
    mGrindBalanceSpeed = ((1000000 - 15000 * s7) / 10000 * mGrindBalanceSpeed / 100) * (mRailFrames + 60) /
                         ((2000 * s7 + 600000) / 10000);
    mInTrick = 1;

    const int64_t a = Dot(mGrindDir, mForward);
    const int64_t b = Dot(mGrindDir, mRight);
    const CVector d = mGrindPoint - mGroundStartPos;
    // This is the offset from where he left the ground, turned a quarter turn in the horizontal
    // plane. The sign of its dot with the rail direction tells which side of the rail he came
    // from.
    const CVector p(d.vz >> 12, 0, -(d.vx >> 12));
    const int64_t s = int64_t(mGrindDir.vx) * p.vx + int64_t(mGrindDir.vz) * p.vz;
    const int flipped = (mExtraFlags & EXTRAFLAGS_FLIPANIM) ? 1 : 0;
    // Side and stance stay as they were while mLastRail still names this rail, so hopping back on
    // does not swap them.
    if (mGrindRail != mLastRail) {
        mGrindSide = s > 0 ? 1 : 0;
        mGrindStance = flipped;
        mGrindFrontside = mGrindSide != mGrindStance ? 1 : 0;
    }
    mGrindAlong = 0;
    mGrindHeading = 0;
    // 2866 is about 0.7 of 4096. Above it the skater's right vector lies mostly along the rail, so
    // he is across it; otherwise he counts as aligned with it, and the heading is taken from the
    // forward vector.
    if (std::abs(b) > 2866) {
        const int64_t across = flipped ? -b : b;
        mGrindHeading = across < 0 ? 1 : 0;
    } else {
        mGrindAlong = 1;
        mGrindHeading = a > 0 ? 1 : 0;
    }
    mLastRail = mGrindRail;
    // Three yes-or-no values are combined by exclusive or. With mLedgeSide 3, mGrindSide 0 and
    // mGrindDirSign 1 the result is 1 ^ 0 ^ 1 = 0; without a ledge it is 0 as well.
    mGrindLedgeFlip = mLedgeSide ? ((mLedgeSide >> 1) ^ mGrindSide ^ ((mGrindDirSign + 1) >> 1)) : 0;
    mRailFacing = 1;
    mGrindSparks = 0;

    // A grind trick entered less than 30 clock ticks ago takes the place of the table's trick,
    // provided this is a lip or mGrindTrickHeld is 0.
    if (mGrindTrick && GClock - mGrindTrickTime < 30 && (lip == 1 || mGrindTrickHeld == 0)) {
        mTrickButton = kTriangle;
        mTrickStartTime = mGrindTrickTime;
        BeginTrick(mGrindTrick);
        mGrindTrick = nullptr;
    } else {
        // Each value has its own bits in the key. Side 1, along 1, heading 0, stance 1 and
        // direction 2 give 1 + 2 + 0 + 8 + 32 = 43.
        StartGrindTrick(mGrindSide + 2 * mGrindAlong + 4 * mGrindHeading + 8 * mGrindStance + 16 * GetDirection());
    }
    // The script runs before the sound is chosen: mGrindSparks was cleared above and is read again
    // below. The grind may also be over by the time it returns, which is tested next.
    TrickScript_Run(this);

    if (!mGrinding)
        return;
    switch (mRailTypeFound) {
    case 0: SFX_PlayX(5, 0x2000, 0); break;
    case 1: SFX_PlayX(mGrindSparks ? 213 : 214, 0x2000, 0); break;
    case 2: SFX_PlayX(200, 0x2000, 0); break;
    case 3: SFX_PlayX(mGrindSparks ? 215 : 214, 0x2000, 0); break;
    default: ASSERT_HERE(false, "Unknown rail type in StartGrind"); break;
    }
    SetPhysicsState(PHYSICS_ON_RAIL, __LINE__);
    // Only the part of the velocity that runs along the rail survives the landing.
    mVel = Scale(mGrindDir, Dot(mGrindDir, mVel));
    mVel += Scale(mGrindDir, (5000 * GetStat(3) + 500000) / 10000) / 10;
}

void CPelko::StartGrindTrick(int key)
{
    const bool valid = key >= 0 && key < kGrindTricks;
    ASSERT_HERE(valid, "Invalid grind Trick %d\n", key);
    // Table entries are two bytes, and an entry has to lie inside the loaded trick data before it
    // is read.
    if (!valid || GGrindTricksList == nullptr || !Trick_Inside(GGrindTricksList + 2 * key, 2))
        return;
    const char* script = Trick_ScriptAt(Trick_Read16(GGrindTricksList + 2 * key));
    if (script)
        BeginTrick(script);
}

// Common way off the rail into the air. It leaves the velocity alone, and a caller that wants
// another physics state has to set it afterwards, as the drop from a ledge does.
void CPelko::LeaveRail()
{
    SetPhysicsState(PHYSICS_IN_AIR, __LINE__);
    mGrindCooldown = 5;
    mSameRailBlock = 15;
    mGrinding = 0;
    mGrindFound = 0;
    mAirAnimStarted = 1;
    mInTrick = 0;
    ClearSpins();
    RailExitSound();
    mQueuedJumpTrick = nullptr;
    // The queued trick is taken out of its field before it starts, so it is used once. With none
    // queued, the plain air animation plays and the trick script stops.
    if (mQueuedLanding) {
        const char* script = mQueuedLanding;
        mQueuedLanding = nullptr;
        BeginTrick(script);
    } else {
        PlayAnim(kAnimAir, __LINE__);
        mTrickScriptRunning = 0;
    }
}

void CPelko::RailExitSound()
{
    StandIn_Note("CPelko::RailExitSound");
    switch (mRailTypeFound) {
    case 0: SFX_PlayX(6, 0x2000, 0); break;
    case 1:
        if (mGrindSparks)
            SFX_PlayX(16, 0x2000, 0);
        break;
    case 2: SFX_PlayX(198, 0x2000, 0); break;
    case 3: SFX_PlayX(16, 0x2000, 0); break;
    default: ASSERT_HERE(false, "Unknown rail type"); break;
    }
}

void CPelko::RailSparks()
{
    // With 200 bits or more alive nothing is spawned, and the network report at the end is skipped
    // too.
    if (BitCount >= 200)
        return;
    CSVector angles(mAngles.vx, mAngles.vy, mAngles.vz);
    Spark_SetDirection(angles);
    Spark_SetSpread(CSVector(450, 900, 0));
    const CVector contact = mPos + CVector(0, 25 * U, 0);
    for (int i = 0; i < 9; i++)
        new CSparkStreak(this, contact, -40, 4096, 5);
    NETGAME_ReportSparks(this);
}

void CPelko::RailTweak()
{
    const CVector d = mPos - mRailTweakPos;
    const int64_t dx = d.vx >> 12, dy = d.vy >> 12, dz = d.vz >> 12;
    // Squared distances are compared, so no root is needed. A move of 20, 20 and 15 units gives
    // 1025, above 900: the tweak is awarded and measuring starts again from here.
    if (dx * dx + dy * dy + dz * dz > 30 * 30) {
        TweakLip(mGrindTweak);
        mRailTweakPos = mPos;
    }
}

// Credits the trick object linked to this rail node. In graffiti mode a node without one passes
// the search back along the chain, so the whole rail can count for one object.
void CPelko::HitRailTrickObject(int node)
{
    const bool rail = Rail_IsActiveNode(node) || Trig_NodeType(node) == NODE_RAIL || Trig_NodeType(node) == NODE_RAIL2;
    ASSERT_HERE(rail, "Node %d not Raildef", node);
    if (!rail)
        return;
    const int start = node;
    // Links can make any loop: no more steps than there are nodes.
    for (int steps = 0; node && steps < Trig_NodeCount(); steps++) {
        const int ob = LinkedTrickOb(node);
        if (ob) {
            CItem* item = Spool_FindEnvItemByModel(ChecksumAfterLinks(ob));
            ASSERT_HERE(item != nullptr, "RAIL at node %d HAS INVALID CHECKSUM FOR TRICKOB", node);
            if (item) {
                AddTrickItem(item);
                if (GGame == GAME_CAREER)
                    TrickOb_Hit(item, this, -1);
            }
            return;
        }
        if (GGame != GAME_GRAFFITI)
            return;
        node = Rail_FindPrevInChain(node, mGrindRail);
        if (node == start)
            return;
    }
}

// Works in three steps: find the trick object linked to this rail or an earlier node of its chain,
// find the gap command whose end id equals that object's checksum, then score the gap record with
// that command's type.
void CPelko::CheckRailGap()
{
    StandIn_Note("CPelko::CheckRailGap");
    const int start = mCurrentRailSegemnt;
    int node = start;
    int ob = 0;
    for (int steps = 0; node && steps < Trig_NodeCount(); steps++) {
        const int type = Trig_NodeType(node);
        ASSERT_HERE(type == NODE_RAIL || type == NODE_RAIL2, "Node %d not Raildef", node);
        ob = LinkedTrickOb(node);
        if (ob)
            break;
        node = Rail_FindPrevInChain(node, mGrindRail);
        // Back at the start means a closed loop without an object; a zero node ends the search and
        // the method.
        if (node == start)
            node = 0;
    }
    if (!ob || !node)
        return;
    const uint32_t checksum = ChecksumAfterLinks(ob);
    int gapType = -1;
    for (int n = 0; n < Trig_NodeCount() && gapType < 0; n++) {
        if (Trig_NodeType(n) != NODE_COMMANDPOINT)
            continue;
        const CommandPoint* point = Trig_FindCommandPoint(uint16_t(n));
        STrigNodeSpan span;
        if (!point || !point->mpCommands || !Trig_GetNodeSpan(n, &span))
            continue;
        // Gap: the command word, its end trigger id (aligned to 4 counting
        // from the file's start) and its gap type; all inside the node.
        const uint8_t* at = reinterpret_cast<const uint8_t*>(point->mpCommands);
        if (at < span.start || at >= span.end)
            continue;
        const size_t off = size_t(at - span.data);
        // The id starts at the next multiple of 4 after the two-byte command word. A command at
        // offset 100 has its id at 104 and its gap type at 108, so six bytes from the id on must
        // fit.
        const size_t idAt = (off + 2 + 3) & ~size_t(3);
        if (idAt + 6 > size_t(span.end - span.data) || (at[0] | at[1] << 8) != kGapCommand)
            continue;
        const uint8_t* id = span.data + idAt;
        const uint32_t endId = uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 | uint32_t(id[3]) << 24;
        if (endId == checksum)
            gapType = int16_t(id[4] | id[5] << 8);
    }
    if (gapType < 0)
        return;
    STrigGap gap;
    for (int i = 0; WorldServices().gapRecord(i, &gap) && gap.id != -1; i++) {
        if (gap.id != gapType)
            continue;
        ScoreTrick(gap.name, -int(gap.score), 0, i);
        mComboHasTrick = 1;
        SWorldEvent e;
        e.type = EVENT_GAP_ACHIEVED;
        e.skater = this;
        e.gap = i;
        Events_Post(e);
        SFX_PlayX(kSfxGap, 8192, 0);
        // The pulse goes to the links of the rail node where the object was found, not to those of
        // the command point.
        Trig_PulseLinks(Trig_GetLinksPointer(node));
        return;
    }
}

// One frame of grinding: move along the rail's segments, turn the body to the rail, update the
// balance, then handle a lost balance and obstacles ahead. The order matters, since the balance
// code uses the direction found by the movement and the obstacle test uses the new position.
void CPelko::DoPhysicsOnRail()
{
    StandIn_Note("CPelko::DoPhysicsOnRail");
    // The shadow stays off for a moment after the last rail frame.
    mLeftRailTime = GClock;
    mBalance = 0;
    Vibrate(2, 0, 1);
    if (mGrindSparks)
        RailSparks();
    mAcc = CVector(0, 0, 0);
    const CVector gravity(0, 13000, 0);
    RailTweak();

    CVector dir(4096, 0, 0);
    int64_t v = 0;
    bool joint = false;
    // Each pass tries one segment. If the move would overshoot it, the skater is set on the joint
    // and the next pass tries the neighbour; gravity and the speed changes are applied in the
    // first pass alone.
    for (int pass = 0;; pass++) {
        if (pass == kMaxSegmentsPerFrame) {
            LeaveRail();
            break;
        }
        HitRailTrickObject(mCurrentRailSegemnt);
        ASSERT_HERE(mCurrentRailSegemnt != 0, "Null mCurrentRailSegemnt\n");
        const int nextNode = Rail_GetNextNode(mCurrentRailSegemnt);
        ASSERT_HERE(nextNode != 0, "No rail segment when one expected\n");
        if (mCurrentRailSegemnt == 0 || nextNode == 0) {
            LeaveRail();
            break;
        }
        const CVector a = NodePos(mCurrentRailSegemnt), b = NodePos(nextNode);
        dir = Unit(a, b);
        v = Dot(dir, mVel);
        if (pass == 0) {
            mAcc += gravity;
            // A standstill gets a small push, which also gives the travel a definite sign for the
            // code below.
            if (v == 0)
                v = 1000;
            // Slow grinds are sped up. On a level rail 40000 becomes 50000; on a slope 2000 is
            // added towards the downhill end, whichever way he travels, since positive y is down.
            if (std::abs(v) < 60000) {
                if (dir.vy == 0)
                    v = v * 5 / 4;
                else
                    v += dir.vy > 0 ? 2000 : -2000;
            }
        }
        mAcc = Scale(dir, Dot(dir, mAcc));
        mVel = Scale(dir, v);
        // Lengths are measured on the segment's largest axis, which keeps the divisor away from
        // zero on a rail that runs along a single axis.
        const int ax = std::abs(dir.vx), ay = std::abs(dir.vy), az = std::abs(dir.vz);
        auto component = [&](const CVector& w) {
            if (ax >= ay && ax >= az)
                return std::pair<int64_t, int64_t>(w.vx, dir.vx);
            if (ay >= az)
                return std::pair<int64_t, int64_t>(w.vy, dir.vy);
            return std::pair<int64_t, int64_t>(w.vz, dir.vz);
        };
        const auto [lw, ld] = component(b - a);
        const auto [tw, td] = component(mPos - a);
        const int64_t length = lw * 4096 / ld;
        // Position along the segment after this frame's speed is added, counted from node a. Below
        // 0 he passes a, above the length he passes b.
        const int64_t t = tw * 4096 / td + v;
        if (t >= 0 && t <= length) {
            Ride_Integrate(this);
            break;
        }
        const int from = t < 0 ? Rail_FindPrevInChain(mCurrentRailSegemnt, mGrindRail) : Rail_GetNextNode(nextNode);
        const CVector joinAt = t < 0 ? a : b;
        // Both directions are taken in chain order, so a straight joint gives about 4096 whichever
        // way he travels. A right angle gives about 0 and ends the grind, as does a missing
        // neighbour.
        const bool follows =
            from != 0 && (t < 0 ? Dot(dir, Unit(NodePos(from), a)) : Dot(dir, Unit(b, NodePos(from)))) >= kBendLimit;
        if (!follows) {
            LeaveRail();
            break;
        }
        mCurrentRailSegemnt = t < 0 ? from : nextNode;
        mPos = joinAt;
        mPos.vy -= 25 * U;
        joint = true;
    }

    // From here on mGrindDir points against the travel, and mForward follows it unless mRailFacing
    // is -1.
    mGrindDir = v < 0 ? dir : -dir;
    // If the body has turned more than a quarter turn from the expected heading, the facing flips,
    // so the forward vector snaps to the nearer end of the rail.
    if (Dot(Scale(mGrindDir, mRailFacing * 4096), mForward) < 0 && mOldPos != mGrindStartPos)
        mRailFacing = -mRailFacing;
    mForward = Scale(mGrindDir, mRailFacing * 4096);
    RebuildFromForward();

    const int s7 = GetStat(7);
    const int f = mRailFrames + 60;
    const int k1 = (s7 * 33 + 2800) * 100 / 10000;
    const int k2 = (s7 * 20 + 6000) * 100 / 10000;
    // The lean feeds itself. With stat 0 and no rail frames, k1 is 28 and k2 is 60, so a lean of
    // 560 grows by 560 / 28 * 60 / 60 = 20. More rail frames speed this up; a higher stat slows
    // it.
    mGrindBalance += (mGrindBalance / k1) * f / k2;
    mGrindBalance += mGrindBalanceSpeed * f / k2;
    const int speed = std::abs(mGrindBalanceSpeed);
    mGrindBalanceSpeed += (Utils_Random(speed) - speed / 2) / 10;
    if (CheatPerfectBalance)
        mGrindBalance = 0;
    const bool left = LeftHeld(this), right = RightHeld(this);
    // Left or right held since before the grind has no effect until both have been released once.
    if (!left && !right)
        mGrindBalanceArmed = 1;
    if (mGrindBalanceArmed && left) {
        mGrindBalanceSpeed -= 20 * mRailFacing;
    } else if (mGrindBalanceArmed && right) {
        // A balance that has nearly stopped is set moving again. With stat 0, speeds below 20 are
        // replaced by a random draw over 80, less 40.
        mGrindBalanceSpeed += 20 * mRailFacing;
    } else if (std::abs(mGrindBalanceSpeed) < (2000 - 10 * s7) * 100 / 10000) {
        mGrindBalanceSpeed = Utils_Random((8000 - 33 * s7) * 100 / 10000) - (8000 - 33 * s7) * 100 / 20000;
    }

    bool bail = false;
    // The lean is shown at a tenth of its value, so 4000 is 400 of 4096, about 35 degrees.
    if (std::abs(mGrindBalance) > 4000) {
        const int balanceSign = mGrindBalance < 0 ? -1 : 1;
        // The exclusive or is negative when one or all three of the signs are. With a positive
        // lean, positive travel and mLedgeSide 1, the last term is -1 and he falls towards the
        // wall.
        const bool towardWall =
            mLedgeSide != 0 && ((int64_t(mGrindBalance) ^ Dot(dir, mVel) ^ int64_t(mLedgeSide - 2)) < 0);
        SCollisionLine upper, lower;
        bool dropped = false;
        if (towardWall) {
            // The probe runs sideways through the skater, 20 units to each side and 40 above him.
            // A hit there leads to a second probe 40 below, whose surface is preferred when it
            // finds one.
            CVector o = Scale(mRight, int64_t(20) * U * -balanceSign);
            o.vy = 0;
            const CVector up(0, -40 * U, 0);
            if (LineHits(mPos + o + up, mPos - o + up, false, &upper)) {
                DEBUG_printf("Hit something above the ledge\n");
                const CVector down(0, 40 * U, 0);
                const bool below = LineHits(mPos + o + down, mPos - o + down, false, &lower);
                if (below)
                    DEBUG_printf("Hit something below the ledge\n");
                const SCollisionLine& hit = below ? lower : upper;
                Turn(balanceSign < 0 ? -512 : 512, 0, 0);
                mNormal = CSVector(hit.HitNormal[0], hit.HitNormal[1], hit.HitNormal[2]);
                mSmoothUp = CVector(hit.HitNormal[0], hit.HitNormal[1], hit.HitNormal[2]);
                mSameNormalFrames = 0;
                AlignToGround();
                const int64_t along = Physics_Speed(mVel);
                mVel = -Scale(mForward, along);
                mPos = hit.HitPoint + Scale(mUp, 30 * U);
                // Cleared first so that LeaveRail does not start the queued trick. LeaveRail also
                // sets the air state, so the ground state has to follow it.
                mQueuedLanding = nullptr;
                LeaveRail();
                SetPhysicsState(PHYSICS_ON_GROUND, __LINE__);
                dropped = true;
            }
        }
        if (dropped)
            return;
        bail = true;
    }
    // The mask wraps a negative lean into the 4096 range: -500 / 10 = -50 becomes 4046. The
    // direction vectors are then reread from the rolled matrix.
    RotMatrixZ((mGrindBalance / 10) & 4095, &mMatrix);
    MatrixToVectors();

    // Looks for an obstacle up to 30 units ahead of the new position, at 50 units' height. Frames
    // that crossed a joint are left out, as the straight line from the old position would cut the
    // corner. On a hit he goes back to the old position and leaves the rail.
    if (mGrinding && mRailFrames > 2 && !joint && mPos != mOldPos) {
        const CVector up(0, -50 * U, 0);
        SCollisionLine line;
        if (LineHits(mOldPos + up, mPos - Scale(mGrindDir, 30 * U) + up, true, &line)) {
            mPos = mOldPos;
            LeaveRail();
        }
    }
    if (bail) {
        Bail(mGrindBailType, 0);
        mGrindBailType = 0;
        mRailBailCount += 1;
    }
}
