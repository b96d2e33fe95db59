/*
 * Keeps track of which skater in a network session is played here and which belongs to the peer,
 * and carries state between them and the messages. NETGAME_SetupPlayer fills that record, and the
 * other functions work from it. The local skater's events are gathered as flag bits and his state
 * is copied out; the peer's state is checked and then written over the remote skater. Received
 * triggers, sparks and coasting are handled in NETGAME_UpdateRemoteSkater. The record holds plain
 * pointers, so a skater must be passed to NetSkater_Forget before it goes away.
 */
#include "world/skater/netskater.h"

#include <cstdint>
#include <string>

#include "pc/netgame.h"
#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/objects/bit.h"
#include "world/objects/car.h"
#include "world/objects/ob.h"
#include "world/objects/ribbon.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"

namespace {

constexpr int kCarTypeFirst = 213, kCarTypeLast = 219;
constexpr int32_t kJoinTimeLeft = 216030;
constexpr int kBloodAmount = 50;
constexpr int kMaxPhysicsState = PHYSICS_MANUAL;
constexpr int kMaxAnimMode = 4; // ANIM_LOOP

struct NetSkaterState {
    CPelko* local = nullptr;
    CPelko* remote = nullptr;
    // Filled up to kNetMaxCars, so the extra last slot stays null. A car's index here is also its
    // index in the state message.
    CBody* cars[kNetMaxCars + 1] = {};
    int carCount = 0;
};
NetSkaterState gNetSkater;

bool isLocal(CPelko* skater) { return gNetGame.inSession && skater != nullptr && skater == gNetSkater.local; }

// Events of the remote skater, or outside a session, set nothing, so effects replayed for the peer
// are not reported back to it.
void report(CPelko* skater, uint32_t bit)
{
    if (isLocal(skater))
        gNetGame.eventFlags |= bit;
}

// Whether the remote skater has this animation and frame: a peer's values
// index its animation tables. In ping-pong mode the frame is taken from the
// range between the ping-pong start and end, so both ends are frames too, and
// two of them; its clock stamp, whatever it is, only sets the phase of the swing.
const char* checkAnimation(const CPelko& s, const NetStateMsg& m)
{
    // A skater is drawn and stepped as a hierarchical object; its flags say so.
    if ((m.flags & ITEMFLAGS_ISSUPER) == 0)
        return "a skater that is no hierarchical object";
    if (m.physicsState < 0 || m.physicsState > kMaxPhysicsState)
        return "a physics state of no skater";
    if (m.animMode > kMaxAnimMode || m.animDir < -1 || m.animDir > 1)
        return "an animation mode of no skater";
    const int anims = Ob_AnimCount(s.mRegion);
    if (anims == 0 && (m.anim != 0 || m.frame != 0))
        return "an animation the skater does not have";
    // Must come before the frame count is asked for, because the animation number indexes the
    // region's tables.
    if (anims != 0 && m.anim >= anims)
        return "an animation the skater does not have";
    const int frames = anims != 0 ? Ob_AnimFrames(s.mRegion, m.anim) : 1;
    // An animation that reports no frames still accepts frame 0, as does a skater without
    // animations.
    const auto has = [&](int frame) { return frame >= 0 && frame < (frames > 0 ? frames : 1); };
    if (!has(m.frame))
        return "a frame the animation does not have";
    if (m.animMode == ANIM_PINGPONG && (!has(m.pingPongStart) || !has(m.pingPongEnd)))
        return "a ping-pong range the animation does not have";
    // A range of one frame is no swing: the mirror would report it as a fault
    // on every pass it holds.
    if (m.animMode == ANIM_PINGPONG && m.pingPongStart == m.pingPongEnd)
        return "a ping-pong range of one frame";
    return nullptr;
}

// Compares against both limits instead of taking an absolute value, which the lowest 32-bit number
// does not have.
bool within(const int32_t (&v)[3], int32_t limit)
{
    for (int32_t c : v)
        if (c < -limit || c > limit)
            return false;
    return true;
}

} // namespace

void NETGAME_SetupPlayer(CPelko* skater)
{
    DEBUG_printf("NETGAME_SetupPlayer %X  %d \n", uint32_t(uintptr_t(skater)), skater ? int(skater->mPadNumber) : -1);
    if (!gNetGame.inSession || skater == nullptr)
        return;
    const bool first = skater->mPadNumber == 0;
    // Pad 0 belongs to the host. On the host it is therefore the local skater and pad 1 the remote
    // one; on the other machine it is the reverse.
    if (NETGAME_IsHost() == first)
        gNetSkater.local = skater;
    else
        gNetSkater.remote = skater;
    if (gNetSkater.local != nullptr) {
        NetLocalPlayer = gNetSkater.local->mPadNumber;
        gNetGame.viewIndex = gNetSkater.local->mPadNumber;
    }
    if (gNetSkater.remote != nullptr)
        gNetGame.remoteIndex = gNetSkater.remote->mPadNumber;
    // In quiet mode the view follows the remote skater. The mask below then keeps the index to 0
    // or 1, whatever the pad numbers were.
    if (gNetGame.quiet)
        gNetGame.viewIndex = gNetGame.remoteIndex;
    gNetGame.viewIndex &= 1;
}

bool NETGAME_IsRemoteSkater(CPelko* skater)
{
    return gNetGame.inSession && skater != nullptr && skater->mPadNumber == gNetGame.remoteIndex;
}

int NETGAME_GetLevelTime()
{
    // The joining side shows the time left that the host sent. Otherwise it is worked out from
    // skater 0's end time, and is 0 when there is no such skater.
    if (gNetGame.inSession && !NETGAME_IsHost() && gNetGame.peerState >= NETSTATE_WAITING)
        return gNetGame.hostTimeLeft;
    return GSkater[0] ? GSkater[0]->mEndTime - GClock : 0;
}

void NETGAME_ReportSparks(CPelko* skater) { report(skater, NETEVENT_SPARKS); }
void NETGAME_ReportObjectHit(CPelko* skater) { report(skater, NETEVENT_OBJECTHIT); }

void NETGAME_ReportBlood(CPelko* skater, int kind)
{
    if (kind == 0)
        report(skater, NETEVENT_BLOOD0);
    else if (kind == 1)
        report(skater, NETEVENT_BLOOD1);
}

void NETGAME_UpdateRemoteSkater()
{
    CPelko* remote = gNetSkater.remote;
    if (gNetGame.inSession && gNetGame.receivedTriggerCount > 0 && remote != nullptr) {
        // Triggers fired below are credited to the remote skater through this global, which is
        // cleared again once the list is done.
        TriggerSkater = remote;
        std::string line = "Do Triggers: ";
        char part[32];
        std::snprintf(part, sizeof part, "%s #%d  ", "remote", gNetGame.receivedTriggerCount);
        line += part;
        for (uint32_t id : gNetGame.receivedTriggers.ids) {
            std::snprintf(part, sizeof part, "%X ", id);
            line += part;
        }
        DEBUG_printf("%s\n", line.c_str());
        for (uint32_t& id : gNetGame.receivedTriggers.ids) {
            if (id == 0)
                continue;
            const uint32_t fire = id;
            // The slot is emptied before its trigger fires, so the same entry cannot fire a second
            // time.
            id = 0;
            Trig_TouchPoly(fire);
        }
        TriggerSkater = nullptr;
    }
    // The count is dropped even when there was no remote skater to fire the triggers, so they do
    // not wait for a later one.
    gNetGame.receivedTriggerCount = 0;
    gNetGame.receivedEventFlags &= ~1u;
    if (remote == nullptr)
        return;
    if ((gNetGame.receivedEventFlags & NETEVENT_SPARKS) != 0 && BitCount < 200) {
        // A received state brings a matrix but no angles, so the angles are worked out here before
        // the sparks take their direction from them.
        remote->MatrixToAngles();
        Spark_SetDirection(CSVector(remote->mAngles.vx, remote->mAngles.vy, remote->mAngles.vz));
        Spark_SetSpread(CSVector(450, 900, 0));
        // 102400 is 25 units, the height of the skater's origin above the rail, as in RailSparks.
        const CVector at = remote->mPos + CVector(0, 102400, 0);
        for (int i = 0; i < 9; i++)
            new CSparkStreak(remote, at, -40, 4096, 5);
    }
    // When the peer sent no state, a skater on the ground rolls on at his last velocity.
    if ((gNetGame.receivedEventFlags & NETEVENT_NOSTATE) != 0 && remote->mPhysicsState == PHYSICS_ON_GROUND) {
        // Formed in 64 bits; a roll that would leave what a level can hold is
        // not made: the skater waits there for the peer's next state.
        const int64_t at[3] = {remote->mPos.vx, remote->mPos.vy, remote->mPos.vz};
        const int64_t vel[3] = {remote->mVel.vx, remote->mVel.vy, remote->mVel.vz};
        int32_t to[3];
        bool inside = true;
        for (int i = 0; i < 3; ++i) {
            // A TimeScale of 256 is a full step: at 128, a velocity of 1000 moves him by 500.
            const int64_t next = at[i] + ((vel[i] * TimeScale) >> 8);
            // One axis out of range cancels the move on all three, so he does not slide along a
            // border.
            inside = inside && next >= -kNetMaxCoordinate && next <= kNetMaxCoordinate;
            to[i] = inside ? int32_t(next) : 0;
        }
        if (inside)
            remote->mPos = CVector(to[0], to[1], to[2]);
    }
}

void NETGAME_CollectCars()
{
    for (CBody*& car : gNetSkater.cars)
        car = nullptr;
    gNetSkater.carCount = 0;
    gNetGame.hostTimeLeft = kJoinTimeLeft;
    // An end time that is already set is kept; zero stands for not set yet.
    if (GSkater[0] != nullptr && GSkater[0]->mEndTime == 0)
        GSkater[0]->mEndTime = GClock + kJoinTimeLeft;
    // The order of the list decides each car's index, which the peer's records are matched
    // against. The type range is what justifies the cast.
    for (CItem* it = BaddyList; it != nullptr && gNetSkater.carCount < kNetMaxCars; it = it->mNextItem)
        if (it->mType >= kCarTypeFirst && it->mType <= kCarTypeLast)
            gNetSkater.cars[gNetSkater.carCount++] = static_cast<CBody*>(it);
    if (gNetSkater.carCount > 0)
        DEBUG_printf("NetGame: %d Cars\n", gNetSkater.carCount);
}

// Copies the local skater and the collected cars into the message. Without a local skater it
// returns false and leaves the message untouched.
bool NetSkater_FillState(NetStateMsg* out)
{
    const CPelko* s = gNetSkater.local;
    if (s == nullptr)
        return false;
    NetStateMsg& m = *out;
    m.timeLeft = s->mEndTime - GClock;
    m.flags = s->mFlags;
    m.pos[0] = s->mPos.vx, m.pos[1] = s->mPos.vy, m.pos[2] = s->mPos.vz;
    m.vel[0] = s->mVel.vx, m.vel[1] = s->mVel.vy, m.vel[2] = s->mVel.vz;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.matrix[3 * r + c] = s->mMatrix.m[r][c];
    m.frame = s->mFrame;
    m.anim = s->mAnim;
    m.animMode = s->mAnimMode;
    m.physicsState = s->mPhysicsState;
    m.animDir = s->mAnimDir;
    m.pingPongStart = s->mPingPongStart;
    m.pingPongEnd = s->mPingPongEnd;
    m.pingPongFrame = s->mPingPongFrame;
    m.carCount = uint32_t(gNetSkater.carCount);
    for (int i = 0; i < gNetSkater.carCount; ++i) {
        const CBody* car = gNetSkater.cars[i];
        NetCarRecord& r = m.cars[i];
        r.pos[0] = car->mPos.vx, r.pos[1] = car->mPos.vy, r.pos[2] = car->mPos.vz;
        r.angles[0] = car->mAngles.vx, r.angles[1] = car->mAngles.vy, r.angles[2] = car->mAngles.vz;
        r.node = car->mNode;
        r.type = car->mType;
        r.roadNode = int32_t(static_cast<const CCar*>(car)->mRoadNode);
    }
    return true;
}

// Returns 1 when the state was applied, 0 when there is no remote skater, and -1 with a reason in
// why when it was refused. The checks on the skater's state all come before the first write, so a
// refused message changes nothing.
int NetSkater_ApplyState(const NetStateMsg& m, const char** why)
{
    CPelko* s = gNetSkater.remote;
    if (s == nullptr)
        return 0;
    if ((*why = checkAnimation(*s, m)) != nullptr)
        return -1;
    if (!within(m.pos, kNetMaxCoordinate)) {
        *why = "a position no level holds";
        return -1;
    }
    if (!within(m.vel, kNetMaxSpeed)) {
        *why = "a speed no skater reaches";
        return -1;
    }
    const CVector pos(m.pos[0], m.pos[1], m.pos[2]);
    // The old position moves along only when the new one differs, so a repeated state does not
    // wipe out the last step.
    if (pos.vx != s->mPos.vx || pos.vy != s->mPos.vy || pos.vz != s->mPos.vz)
        s->mOldPos = s->mPos;
    s->mFlags = m.flags;
    s->mPos = pos;
    s->mVel = CVector(m.vel[0], m.vel[1], m.vel[2]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            s->mMatrix.m[r][c] = m.matrix[3 * r + c];
    s->mAnim = m.anim;
    s->mFrame = m.frame;
    s->mAnimMode = m.animMode;
    s->mPhysicsState = EPhysicsState(m.physicsState);
    s->mAnimDir = m.animDir;
    // Outside ping-pong mode a peer's range is what its last ping-pong left,
    // perhaps past the animation it plays now: unchecked, so not taken.
    if (m.animMode == ANIM_PINGPONG) {
        s->mPingPongStart = m.pingPongStart;
        s->mPingPongEnd = m.pingPongEnd;
        s->mPingPongFrame = m.pingPongFrame;
    }
    // The count comes from the peer, so the loop is also bounded by the size of the list here.
    for (uint32_t i = 0; i < m.carCount && i < uint32_t(kNetMaxCars); ++i) {
        CBody* car = gNetSkater.cars[i];
        const NetCarRecord& r = m.cars[i];
        // A record is used only if node and type agree with the car at the same index; otherwise
        // the two lists do not line up there and the car stays as it is.
        if (car == nullptr || car->mNode != r.node || car->mType != r.type)
            continue;
        car->mPos = CVector(r.pos[0], r.pos[1], r.pos[2]);
        car->mAngles = CSVector(r.angles[0], r.angles[1], r.angles[2]);
        static_cast<CCar*>(car)->mRoadNode = uint32_t(r.roadNode);
    }
    if ((m.events & NETEVENT_BLOOD0) != 0)
        s->StartBloodSplat(0, kBloodAmount);
    if ((m.events & NETEVENT_BLOOD1) != 0)
        s->StartBloodSplat(1, kBloodAmount);
    return 1;
}

bool NetSkater_LocalScore(int32_t* score, int32_t* tags)
{
    const CPelko* s = gNetSkater.local;
    if (s == nullptr)
        return false;
    *score = int32_t(s->mPanel.mScore);
    *tags = s->mGraffiti;
    return true;
}

void NetSkater_ApplyScore(int32_t score, int32_t tags)
{
    // A score that arrives before the remote skater exists, or after he was forgotten, is dropped.
    if (CPelko* s = gNetSkater.remote) {
        s->mPanel.mScore = uint32_t(score);
        s->mGraffiti = tags;
    }
}

// Both roles are tested separately, and a pointer that matches neither changes nothing.
void NetSkater_Forget(CPelko* skater)
{
    if (gNetSkater.local == skater)
        gNetSkater.local = nullptr;
    if (gNetSkater.remote == skater)
        gNetSkater.remote = nullptr;
}

CPelko* NetSkater_Local() { return gNetSkater.local; }
CPelko* NetSkater_Remote() { return gNetSkater.remote; }
int NetSkater_CarCount() { return gNetSkater.carCount; }

void NETSKATER_ResetForTest() { gNetSkater = {}; }
CORVEL_RESET("netskater", 330, NETSKATER_ResetForTest)
