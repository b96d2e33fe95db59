/*
 * Records each skater's run as a packed bit stream and plays it back by decoding the same fields
 * in the same order. Replay_Start resets the coding state, Replay_RecordFrame appends one frame
 * and Replay_PlayFrame consumes one; both predict from the values of earlier frames, so a stream
 * can only be read forwards from its start. Sounds, body parts and object hits wait in gReplay
 * until the next recorded frame picks them up. Highlights are frame ranges gathered while
 * recording, then sorted and merged, and playback reaches them by decoding the frames between at
 * full speed. The header functions carry the frame count and highlights to and from a saved file.
 */
#include "game/replay.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/sfx.h"
#include "game/replaymenu.h"
#include "game/front.h"
#include "game/main.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "pc/pclibetc.h"
#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/m3d.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "world/objects/bit.h"
#include "world/objects/campt.h"
#include "world/objects/ob.h"
#include "world/objects/platform.h"
#include "world/objects/ribbon.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/skater/trickob.h"
#include "world/spool.h"

SReplayModuleState gReplay;
SReplayState (&ReplayStates)[2] = gReplay.ReplayStates;
int32_t& GReplaySegment = gReplay.GReplaySegment;
uint8_t& GReplayGoalFlags = gReplay.GReplayGoalFlags;
int32_t& GReplayPaused = gReplay.GReplayPaused;

namespace {

constexpr int kPosWidths[7] = {3, 4, 5, 7, 8, 16, 20};
constexpr int kAngleWidths[7] = {2, 4, 5, 6, 7, 9, 12};
constexpr int kFlipWidths[7] = {0, 6, 7, 8, 12, -1, -1};
// Width indexes are written as a run of ones closed by a zero, low bit first: index 2 is 3 in
// three bits, read as 1, 1, 0. Index 6 needs no closing zero, because ReadIndex stops after six
// ones.
constexpr int kIndexCode[7] = {0, 1, 3, 7, 15, 31, 63};
constexpr int kIndexLength[7] = {1, 2, 3, 4, 5, 6, 6};
// The flip keeps running while a replay shows it.
constexpr int kReplayFlipTurns = 1000;
// The largest physics state the skater has.
constexpr int kMaxPhysicsState = PHYSICS_MANUAL;
// Whole units a position may lie from the origin on each axis: far beyond any
// level, with room left in 20.12 for the probes the skater sends from it.
constexpr int32_t kWorldUnits = 262143;

// A shift by 32 is undefined for a 32-bit value, so the full mask is a case of its own.
uint32_t LowMask(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

int Now() { return GameVblanks.load(); }

// The head of MechList has the first state.
int StateIndex(const CPelko* skater) { return static_cast<const CBody*>(skater) == MechList ? 0 : 1; }
SReplayState& StateOf(const CPelko* skater) { return ReplayStates[StateIndex(skater)]; }

CPelko* HeadSkater() { return static_cast<CPelko*>(MechList); }
CPelko* SecondSkater() { return MechList != nullptr ? static_cast<CPelko*>(MechList->mNextItem) : nullptr; }

bool JudgesScreen() { return FrontState == 20 || FrontState == 21 || FrontState == 22; }

// World code reads one value: 2 while any skater plays back.
void SyncPlaybackMode()
{
    // If neither skater plays back, the first skater's mode is passed on, so recording shows as 1.
    // Every change of VMode has to be followed by this call.
    const SReplayState* s = ReplayStates;
    ReplayPlaybackMode = (s[0].VMode == 2 || s[1].VMode == 2) ? 2 : s[0].VMode;
}

void StoreWord(SReplayState* state, uint32_t word)
{
    // The position moves on even when the word does not fit, so the length check in
    // Replay_RecordFrame still sees the stream as full.
    if (state->pStream != nullptr && state->WordPos >= 0 && state->WordPos + 4 <= kReplayStreamBytes) {
        // Written byte by byte, low byte first, to match LoadWord whatever the machine's byte
        // order.
        uint8_t* p = state->pStream + state->WordPos;
        p[0] = uint8_t(word);
        p[1] = uint8_t(word >> 8);
        p[2] = uint8_t(word >> 16);
        p[3] = uint8_t(word >> 24);
    }
    state->WordPos += 4;
}

// The next word of the stream; past its end a zero word, noted.
uint32_t LoadWord(SReplayState* state)
{
    if (state->pStream == nullptr || state->WordPos < 0 || state->WordPos + 4 > kReplayStreamBytes) {
        state->Overrun = 1;
        return 0;
    }
    const uint8_t* p = state->pStream + state->WordPos;
    state->WordPos += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The seventh width is returned without a test: it is the widest on offer, and a value that needs
// more is for the caller to catch.
int WidthIndex(const int* widths, int needed)
{
    for (int i = 0; i < 6; i++)
        if (widths[i] >= needed)
            return i;
    return 6;
}

void WriteIndex(SReplayState* s, int index) { Replay_WriteBits(s, kIndexCode[index], kIndexLength[index]); }

int ReadIndex(SReplayState* s)
{
    for (int i = 0; i < 6; i++)
        if (Replay_ReadBit(s) == 0)
            return i;
    return 6;
}

// Bits left to read in the stream.
int BitsRemaining(const SReplayState& s) { return (kReplayStreamBytes - s.WordPos) * 8 + s.BitsLeft; }

int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

void RecordPosition(SReplayState* s, const CPelko* p)
{
    const int32_t now[3] = {p->mPos.vx >> 12, p->mPos.vy >> 12, p->mPos.vz >> 12};
    int32_t residual[3];
    int needed = 0;
    for (int i = 0; i < 3; i++) {
        // Codes the error of a straight-line prediction. With 90 and then 100 behind it, 110 is
        // expected; an actual 112 leaves 2, which needs 3 bits. Steady movement thus costs little,
        // and the three axes share the width of the worst one.
        residual[i] = Wrap(int64_t(now[i]) - (2 * int64_t(s->Pos[i]) - s->PrevPos[i]));
        s->PrevPos[i] = s->Pos[i];
        s->Pos[i] = now[i];
        const int n = Replay_BitsNeeded(residual[i]);
        needed = n > needed ? n : needed;
    }
    ASSERT_HERE(needed <= 20, "Ack! Too many PosBits!");
    const int index = WidthIndex(kPosWidths, needed);
    WriteIndex(s, index);
    for (int32_t r : residual)
        Replay_WriteBits(s, r, kPosWidths[index]);
}

void RecordAngles(SReplayState* s, const CPelko* p)
{
    int now[3];
    Replay_MatrixToEuler(&p->mMatrix, &now[0], &now[1], &now[2]);
    static const char* const kChecks[3] = {"Euler X", "Euler Y", "Euler Z"};
    int diff[3];
    int needed = 0;
    for (int i = 0; i < 3; i++) {
        // Adding 16384, four whole turns, keeps the sum positive before the mask, and the result
        // is then folded to the shorter way round: from 4090 to 10 is 16, not -4080.
        int d = (now[i] - s->Angle[i] + 16384) & 4095;
        if (d > 2047)
            d -= 4096;
        ASSERT_HERE(((s->Angle[i] + d) & 4095) == now[i], "%s", kChecks[i]);
        diff[i] = d;
        s->PrevAngle[i] = s->Angle[i];
        s->Angle[i] = now[i];
        const int n = Replay_BitsNeeded(d);
        needed = n > needed ? n : needed;
    }
    const int index = WidthIndex(kAngleWidths, needed);
    WriteIndex(s, index);
    for (int d : diff)
        Replay_WriteBits(s, d, kAngleWidths[index]);
}

void RecordFlip(SReplayState* s, const CPelko* p)
{
    if (p->mFlipTurns == 0) {
        Replay_WriteBits(s, 0, 1);
        s->LastFlipAngle = s->LastFlipResidual = 0;
        return;
    }
    Replay_WriteBits(s, 1, 1);
    // The guess is the last angle plus the last residual, and playback adds up the same two
    // values. An exact guess picks width 0 and writes no residual bits at all.
    const int32_t residual = Wrap(int64_t(p->mFlipAngle) - (int64_t(s->LastFlipAngle) + s->LastFlipResidual));
    const int needed = residual == 0 ? 0 : Replay_BitsNeeded(residual);
    int index = 0;
    while (index < 5 && kFlipWidths[index] < needed)
        index++;
    if (kFlipWidths[index] < needed) {
        ASSERT_HERE(false, "flipangle too large");
        index = 4;
    }
    WriteIndex(s, index);
    Replay_WriteBits(s, residual, kFlipWidths[index]);
    s->LastFlipAngle = p->mFlipAngle;
    s->LastFlipResidual = residual;
}

void RecordSound(SReplayState* s)
{
    // One queued command goes out per frame, so several sounds started together are spread over
    // the following frames.
    if (gReplay.SoundRead == gReplay.SoundWrite) {
        Replay_WriteBits(s, 0, 1);
        return;
    }
    Replay_WriteBits(s, 1, 1);
    const SReplaySound cmd = gReplay.Sounds[gReplay.SoundRead];
    gReplay.SoundRead = (gReplay.SoundRead + 1) % kReplaySoundQueue;
    ASSERT_HERE(cmd.Sound >= 0 && cmd.Sound < 512, "sound too large");
    if (cmd.Type == 1 || cmd.Type == 2) {
        Replay_WriteBits(s, cmd.Type == 1 ? 1 : 0, 1);
        Replay_WriteBits(s, cmd.Sound, 9);
    } else {
        ASSERT_HERE(false, "bad cached sound cmd");
    }
}

void RecordEvents(SReplayState* s, int which)
{
    int32_t* parts = gReplay.PendingBodyPart;
    int32_t* obs = gReplay.PendingTrickOb;
    // The leading bit looks at both skaters' pending events, so a stream can carry a 1 followed by
    // two zeros when only the other skater had one. Only this skater's entries are cleared, which
    // leaves the other's for its own frame.
    if (parts[0] < 0 && parts[1] < 0 && obs[0] < 0 && obs[1] < 0) {
        Replay_WriteBits(s, 0, 1);
        return;
    }
    Replay_WriteBits(s, 1, 1);
    if (parts[which] >= 0) {
        ASSERT_HERE(parts[which] < 4, which == 0 ? "Splat1 too large" : "Splat2 too large");
        Replay_WriteBits(s, 1, 1);
        Replay_WriteBits(s, parts[which], 2);
    } else {
        Replay_WriteBits(s, 0, 1);
    }
    if (obs[which] >= 0) {
        ASSERT_HERE(obs[which] < 512, which == 0 ? "trickob1 too large" : "trickob2 too large");
        Replay_WriteBits(s, 1, 1);
        Replay_WriteBits(s, obs[which], 9);
    } else {
        Replay_WriteBits(s, 0, 1);
    }
    parts[which] = obs[which] = -1;
}

// The stream has no field for the board, so its visibility is worked out from the decoded
// animation and frame: animation 54 shows it from frame 112 on, animation 137 only up to frame 19.
void SetBoardByAnim(CPelko* p)
{
    const int anim = p->mAnim;
    const int frame = p->mFrame;
    bool on = true;
    switch (anim) {
    case 44:
    case 46:
    case 55:
    case 56:
    case 69:
    case 138: on = false; break;
    case 54: on = frame > 111; break;
    case 136: on = frame > 80; break;
    case 137: on = frame < 20; break;
    default: break;
    }
    if (on)
        p->BoardOn();
    else
        p->BoardOff();
}

// A hit replayed on the object at `index` of the trick-object list; an index
// beyond the list names nothing.
void ReplayTrickObHit(const CPelko* p, int index)
{
    CTrickOb* ob = GTrickObList;
    for (int i = 0; ob != nullptr && i < index; i++)
        ob = ob->mpNext;
    if (ob == nullptr)
        return;
    const int skater = StateIndex(p) + 1;
    CItem* item = Spool_FindEnvItemByModel(ob->mChecksum);
    // Looked up anew on each hit and stored even when null; the hit and its owner are noted
    // whether or not the model is present.
    ob->mpItem = item;
    if (item != nullptr) {
        item->mFlags |= ITEMFLAGS_RGB;
        item->mRGB = 0x202020;
    }
    ob->mHit = 1;
    ob->mOwner = uint8_t(skater);
    GLastTrickObPlayer = skater;
    Trig_PulseLinks(Trig_GetLinksPointer(ob->mNodeIndex));
}

bool InWorld(const int32_t* units)
{
    for (int i = 0; i < 3; i++)
        if (units[i] < -kWorldUnits || units[i] > kWorldUnits)
            return false;
    return true;
}

// Triggers and pick-ups along the replayed path, as the run touched them.
void CollideAlongPath(CPelko* p, const SReplayState& s)
{
    // The coding starts from zero, so on the first frame the previous position is the origin.
    // Without this test a line from there to the skater would set off triggers along the way.
    if (s.PrevPos[0] == 0 && s.PrevPos[1] == 0 && s.PrevPos[2] == 0)
        return;
    // Within these bounds the multiplication by 4096 below stays under 2^31.
    if (!InWorld(s.PrevPos) || !InWorld(s.Pos))
        return;
    const CVector from(Wrap(int64_t(s.PrevPos[0]) * 4096), Wrap(int64_t(s.PrevPos[1]) * 4096),
                       Wrap(int64_t(s.PrevPos[2]) * 4096));
    const CVector to(Wrap(int64_t(s.Pos[0]) * 4096), Wrap(int64_t(s.Pos[1]) * 4096), Wrap(int64_t(s.Pos[2]) * 4096));
    if (from == to)
        return;
    SCollisionLine line{};
    line.Start = from;
    line.End = to;
    M3dColij_SetupLine(&line);
    line.ReportTriggers = 1;
    // Touched flags are cleared before the line check and the untouched triggers rearmed after it.
    // The rearming relies on the flags of this one check, so the order must stay.
    Trig_ClearTouchedFlags(p->mPadNumber + 1);
    TriggerSkater = p;
    M3dZone_CheckLine(&line, 1);
    TriggerSkater = nullptr;
    Trig_RearmUntouched(p->mPadNumber + 1);
    CVector hit;
    if (CBody* pickUp = M3dColij_NearestObjectHit(&from, &to, &hit, PowerUpList, nullptr, 4096))
        pickUp->Die();
}

bool GrindAnim(int anim)
{
    static constexpr int kAnims[] = {40, 41, 42, 57, 58, 65, 66, 68, 71, 72, 139, 140};
    for (int a : kAnims)
        if (a == anim)
            return true;
    return false;
}

void GrindSparks(CPelko* p, const SReplayState& s)
{
    // No sparks are added once BitCount has reached 200, which limits what nine new streaks per
    // frame can add up to.
    if (p->mPhysicsState != PHYSICS_ON_RAIL || !GrindAnim(p->mAnim) || BitCount >= 200)
        return;
    Spark_SetDirection(CSVector(int16_t(s.Angle[0]), int16_t(s.Angle[1]), int16_t(s.Angle[2])));
    Spark_SetSpread(CSVector(450, 900, 0));
    const CVector at = p->mPos + CVector(0, 25 * 4096, 0);
    for (int i = 0; i < 9; i++)
        new CSparkStreak(p, at, -40, 4096, 5);
}

// One segment has ended: on to the next highlight, or the replay is over.
void EndOfSegment(CPelko* p, SReplayState& s)
{
    // NextHighlight is the index of the range to play next and GReplaySegment the 1-based number
    // of the same range, which is why both advance before the skip. A range of 100 to 160 gives 61
    // frames to play.
    const int next = s.NextHighlight;
    const SReplayHighlight* h = ReplayStates[0].Highlights;
    if (next >= 1 && next <= 4 && h[next].Score != 0) {
        s.FramesToPlay = h[next].End - h[next].Start + 1;
        s.NextHighlight += 1;
        GReplaySegment += 1;
        Replay_SkipToHighlight();
        return;
    }
    Replay_Stop(p);
    if (GNumberOfPlayers == 1 || static_cast<CBody*>(p) == MechList)
        Front_SwitchOnVideoScreen();
}

void StepOnHeld(bool held, int period)
{
    if (!held)
        return;
    // The caller freezes the game on each call, so clearing GFrozen here lets just one step
    // through. After that the timer counts down: a period of 6 releases every seventh call, a
    // period of 1 every second.
    if (gReplay.StepTimer == 0) {
        gReplay.StepTimer = period;
        GFrozen = 0;
    } else {
        gReplay.StepTimer--;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Bits.

void Replay_WriteBits(SReplayState* state, int value, int n)
{
    // Bits fill each word from the lowest up. A value that does not fit is split: with 4 bits
    // free, a 9-bit value puts its low 4 in this word and the other 5 at the bottom of the next.
    ASSERT_HERE(n >= 0 && n <= 32, "Bits must be 0..32");
    if (n <= 0 || n > 32)
        return;
    int left = state->BitsLeft;
    if (left <= 0 || left > 32)
        left = 32;
    if (n > left) {
        const int used = 32 - left;
        // The mask drops everything above the bits in use. A negative value written earlier leaves
        // ones above its own n bits, and they would otherwise spoil this value.
        state->BitBuffer = (state->BitBuffer & LowMask(used)) | (uint32_t(value) << used);
        StoreWord(state, state->BitBuffer);
        value >>= left;
        n -= left;
        left = 32;
        state->BitBuffer = 0;
    }
    const int used = 32 - left;
    state->BitBuffer = (state->BitBuffer & LowMask(used)) | (uint32_t(value) << used);
    left -= n;
    if (left == 0) {
        StoreWord(state, state->BitBuffer);
        state->BitBuffer = 0;
        left = 32;
    }
    state->BitsLeft = left;
}

uint32_t Replay_ReadBits(SReplayState* state, int n)
{
    ASSERT_HERE(n >= 1 && n <= 32, "Bits must be 1..32");
    if (n < 1 || n > 32)
        return 0;
    // Zero unread bits means no word is loaded, which is also how Replay_Start begins playback.
    // The next word is fetched only when a read needs it.
    if (state->BitsLeft <= 0 || state->BitsLeft > 32) {
        state->BitBuffer = LoadWord(state);
        state->BitsLeft = 32;
    }
    const int left = state->BitsLeft;
    if (left >= n) {
        const uint32_t result = state->BitBuffer & LowMask(n);
        state->BitBuffer = n >= 32 ? 0 : state->BitBuffer >> n;
        state->BitsLeft = left - n;
        return result;
    }
    // The value straddles two words: what is left of this one supplies the low bits, and the start
    // of the next goes above them, the reverse of the split in Replay_WriteBits.
    uint32_t result = state->BitBuffer & LowMask(left);
    const uint32_t word = LoadWord(state);
    const int rest = n - left;
    result |= (word & LowMask(rest)) << left;
    state->BitBuffer = word >> rest;
    state->BitsLeft = 32 - rest;
    return result;
}

int32_t Replay_ReadSignedBits(SReplayState* state, int n)
{
    const uint32_t v = Replay_ReadBits(state, n);
    if (n <= 0 || n >= 32)
        return int32_t(v);
    // Moves the sign bit to the top and shifts back down to copy it: 14 in 4 bits becomes -2.
    return int32_t(v << (32 - n)) >> (32 - n);
}

int Replay_ReadBit(SReplayState* state) { return int(Replay_ReadBits(state, 1)); }

void Replay_FlushBits(SReplayState* state)
{
    // A count of 32 means the buffer is empty, so nothing is stored then and a second flush does
    // not add a word.
    if (state->BitsLeft > 0 && state->BitsLeft < 32) {
        StoreWord(state, state->BitBuffer);
        state->BitBuffer = 0;
        state->BitsLeft = 32;
    }
}

// Gives the width of a signed value, never less than 2: 1 and -2 take 2 bits, 5 takes 4, and -3
// takes 3. The 64-bit power lets the loop end even for the largest int.
int Replay_BitsNeeded(int value)
{
    int n = 2;
    if (value >= 0) {
        for (int64_t p = 2; p <= value; p *= 2)
            n++;
    } else {
        for (int64_t p = -2; p > value; p *= 2)
            n++;
    }
    return n;
}

namespace {
// The rotation of `a` about one axis (4096 a turn), as the library builds it.
MATRIX Rotation(char axis, int a)
{
    MATRIX r{};
    r.m[0][0] = r.m[1][1] = r.m[2][2] = 4096;
    if (axis == 'X')
        RotMatrixX(a, &r);
    else
        RotMatrixY(a, &r);
    return r;
}
// r transposed (its inverse) times m, 3 x 3.
MATRIX InverseTimes(const MATRIX& r, const MATRIX& m)
{
    MATRIX out{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            // Indexing r as [k][i] reads it transposed. Both factors are scaled by 4096, so the
            // sum is shifted down by 12 to get back to that scale.
            int sum = 0;
            for (int k = 0; k < 3; k++)
                sum += r.m[k][i] * m.m[k][j];
            out.m[i][j] = int16_t(sum >> 12);
        }
    return out;
}
} // namespace

void Replay_MatrixToEuler(const MATRIX* matrix, int* x, int* y, int* z)
{
    MATRIX m = *matrix;
    // Works on a copy with the middle column negated; Replay_PlayFrame negates the same column
    // after rebuilding the matrix, and the two must stay paired.
    for (auto& row : m.m)
        row[1] = int16_t(-row[1]);
    // The player rebuilds the matrix as Ry Rx Rz: each angle is read once the
    // rotations before it are taken off from the left. Taken off on the right
    // (or the Y rotation twice) they would bring back only a skater turned
    // about Y alone, never a tilted one.
    *y = ratan2(m.m[0][2], m.m[2][2]) & 4095;
    m = InverseTimes(Rotation('Y', *y), m);
    *x = ratan2(-m.m[1][2], m.m[2][2]) & 4095;
    m = InverseTimes(Rotation('X', *x), m);
    *z = ratan2(m.m[1][0], m.m[1][1]) & 4095;
}

// ---------------------------------------------------------------------------
// Set-up.

void Replay_Init()
{
    // Frees the earlier buffers first, so calling this for every run does not pile them up.
    Replay_Free();
    for (int i = 0; i < (GNumberOfPlayers == 2 ? 2 : 1); i++) {
        auto* b = static_cast<uint8_t*>(Mem_New(kReplayBufferSize, BIGHEAP, 1, nullptr));
        ASSERT_HERE(b != nullptr, i == 0 ? "no stream 1" : "no stream 2");
        // A failed allocation leaves the pointers null, and Replay_Start then refuses that skater.
        if (b == nullptr)
            continue;
        std::memset(b, 0, kReplayBufferSize);
        ReplayStates[i].pBuffer = b;
        ReplayStates[i].pStream = b + kReplayStreamOffset;
    }
}

void Replay_Free()
{
    for (SReplayState& s : ReplayStates) {
        // pStream points into the same block as pBuffer, so one delete covers both and both are
        // cleared together.
        if (s.pBuffer != nullptr)
            Mem_Delete(s.pBuffer);
        s.pBuffer = s.pStream = nullptr;
    }
}

// Nothing of the replays depends on the level.
void Replay_LevelInit() {}

void Replay_ResetModes()
{
    ReplayStates[0].VMode = ReplayStates[1].VMode = 0;
    SyncPlaybackMode();
}

// The game heap is reset with the tests: the buffers are forgotten, not freed.
void Replay_ResetForTest() { gReplay = {}; }
CORVEL_RESET("replay", 590, Replay_ResetForTest)

// ---------------------------------------------------------------------------
// Control.

void Replay_Start(CPelko* skater, int vmode, int first, int last)
{
    ASSERT_HERE(skater != nullptr, "NULL pSkater");
    ASSERT_HERE(vmode != 0, "Incorrect VMode");
    if (skater == nullptr || vmode == 0)
        return;
    SReplayState& s = StateOf(skater);
    // Without a buffer (the second skater of a one-player game) nothing records or plays.
    if (s.pBuffer == nullptr)
        return;
    // The pending mark, sounds and events are shared by both skaters, so starting either one drops
    // whatever is still waiting for the other.
    gReplay.MarkPending = 0;
    gReplay.SoundRead = gReplay.SoundWrite = 0;
    for (int i = 0; i < 2; i++)
        gReplay.PendingBodyPart[i] = gReplay.PendingTrickOb[i] = -1;
    s.VMode = vmode;
    // Recording begins with 32 free bits in an empty word and wipes the buffer and highlight
    // scores. Playback begins with no bits loaded and keeps the frame count and highlights, which
    // it needs.
    if (vmode == 1) {
        s.FrameCount = 0;
        s.BitsLeft = 32;
        for (SReplayHighlight& h : s.Highlights)
            h.Score = 0;
        s.NextHighlight = 0;
        std::memset(s.pBuffer, 0, kReplayBufferSize);
    } else {
        s.BitsLeft = 0;
        // The stream codes the state against 0 from its first frame: the
        // skater starts there, or an unchanged first state would show
        // whatever state it was left in.
        skater->mPhysicsState = PHYSICS_ON_GROUND;
    }
    s.WordPos = 0;
    s.BitBuffer = 0;
    s.Overrun = 0;
    // The range serves only as a count of frames; decoding still begins at the first frame of the
    // stream. INT_MAX as the last frame means the whole recording.
    s.FramesToPlay = last != INT_MAX ? last - first + 1 : s.FrameCount;
    // Everything later frames are predicted from goes to zero for both modes. If recorder and
    // player started from different values, every decoded frame would be off.
    s.LastState = s.LastAnim = s.LastFrame = 0;
    for (int i = 0; i < 3; i++)
        s.Angle[i] = s.PrevAngle[i] = s.Pos[i] = s.PrevPos[i] = 0;
    s.LastFlipAngle = s.LastFlipResidual = 0;
    s.RecordStamp = s.PlayClock = s.StartClock = Now();
    CamPt_ResetChooser(skater == GSkater[0] ? 0 : 1);
    skater->mAnim = 0;
    skater->mFrame = 0;
    skater->mFlipAngle = 0;
    skater->BoardOn();
    SyncPlaybackMode();
}

void Replay_Stop(CPelko* skater)
{
    ASSERT_HERE(skater != nullptr, "NULL pSkater");
    if (skater == nullptr)
        return;
    SReplayState& s = StateOf(skater);
    // The last word is usually part full and would be lost without the flush, which has to happen
    // while the mode still says recording.
    if (s.VMode == 1)
        Replay_FlushBits(&s);
    s.VMode = 0;
    GReplaySegment = 0;
    SyncPlaybackMode();
}

int Replay_Mode(CPelko* skater) { return skater != nullptr ? StateOf(skater).VMode : 0; }

bool Replay_Playing() { return ReplayStates[0].VMode == 2 || ReplayStates[1].VMode == 2; }

// ---------------------------------------------------------------------------
// Recording.

void Replay_UpdateRecord(CPelko* skater)
{
    ASSERT_HERE(skater != nullptr, "NULL pSkater");
    if (skater == nullptr)
        return;
    ASSERT_HERE(StateOf(skater).pStream != nullptr, "no stream!");
    if (StateOf(skater).pStream == nullptr)
        return;
    if (GEndOfRun) {
        Replay_Stop(skater);
        return;
    }
    Replay_RecordFrame(skater);
}

void Replay_RecordFrame(CPelko* p)
{
    const int which = StateIndex(p);
    SReplayState* s = &ReplayStates[which];
    // Stops while there is still a margin, so that a frame is not begun that the buffer cannot
    // take.
    if (s->WordPos + kReplayStopMargin >= kReplayStreamBytes) {
        Replay_Stop(p);
        return;
    }
    s->FrameCount += 1;
    // From here on the order and width of the fields form the stream format: Replay_PlayFrame
    // reads them one for one, so a change on one side needs the same change on the other.
    RecordPosition(s, p);
    RecordAngles(s, p);

    const int state = p->mPhysicsState;
    ASSERT_HERE(state >= 0 && state < 16, "state too large");
    if (state == s->LastState) {
        Replay_WriteBits(s, 0, 1);
    } else {
        // The flag sits in the lowest bit and is therefore read first: state 3 is written as 7 in
        // five bits, a 1 followed by 3 in four bits. Animation and frame are packed the same way.
        Replay_WriteBits(s, state << 1 | 1, 5);
    }
    s->LastState = state;

    const int anim = p->mAnim;
    ASSERT_HERE(anim < 256, "anim too large");
    if (anim == s->LastAnim)
        Replay_WriteBits(s, 0, 1);
    else
        Replay_WriteBits(s, anim << 1 | 1, 9);
    s->LastAnim = anim;

    const int frame = p->mFrame;
    ASSERT_HERE(frame >= 0 && frame < 256, "frame too large");
    const int step = frame - s->LastFrame;
    // A small step forward takes 3 bits in all, anything else 9: frame 10 to 12 writes a step of
    // 2, while 12 back to 0 writes the frame itself.
    if (step >= 0 && step <= 3)
        Replay_WriteBits(s, step << 1, 3);
    else
        Replay_WriteBits(s, frame << 1 | 1, 9);
    s->LastFrame = frame;

    Replay_WriteBits(s, (p->mExtraFlags & EXTRAFLAGS_FLIPANIM) ? 1 : 0, 1);
    RecordFlip(s, p);

    int elapsed = Now() - s->RecordStamp;
    // Two bits hold 2 to 5 vblanks as 0 to 3. A longer frame writes 5 and moves the stamp by only
    // that much: after 7 vblanks the other 2 are carried into the next frame, and playback keeps
    // the overall pace.
    if (elapsed > 5) {
        s->RecordStamp += 5;
        elapsed = 5;
    } else {
        s->RecordStamp = Now();
    }
    Replay_WriteBits(s, elapsed - 2, 2);

    RecordSound(s);
    RecordEvents(s, which);
}

// ---------------------------------------------------------------------------
// Playback.

bool Replay_PlayFrame(CPelko* p, int mode)
{
    SReplayState& s = StateOf(p);
    // Checked against the largest frame before anything is read, so a frame is either decoded
    // whole or not begun, and the skater keeps its last state.
    if (s.pStream == nullptr || BitsRemaining(s) < kReplayMaxFrameBits)
        return false;
    p->mOldPos = p->mPos;

    const int posIndex = ReadIndex(&s);
    for (int i = 0; i < 3; i++) {
        const int32_t v = Replay_ReadSignedBits(&s, kPosWidths[posIndex]);
        // The reverse of RecordPosition: the same prediction plus the stored error. The decoded
        // position is kept even if the skater cannot take it, since later frames build on it.
        const int32_t now = Wrap(2 * int64_t(s.Pos[i]) - s.PrevPos[i] + v);
        s.PrevPos[i] = s.Pos[i];
        s.Pos[i] = now;
    }
    // A position no level reaches leaves the skater where it was; the stream
    // goes on from the decoded one.
    if (InWorld(s.Pos))
        p->mPos = CVector(s.Pos[0] * 4096, s.Pos[1] * 4096, s.Pos[2] * 4096);
    // The stream holds no velocity; it is the distance moved since the previous frame.
    p->mVel = CVector(Wrap(int64_t(p->mPos.vx) - p->mOldPos.vx), Wrap(int64_t(p->mPos.vy) - p->mOldPos.vy),
                      Wrap(int64_t(p->mPos.vz) - p->mOldPos.vz));

    const int angleIndex = ReadIndex(&s);
    for (int i = 0; i < 3; i++) {
        const int32_t d = Replay_ReadSignedBits(&s, kAngleWidths[angleIndex]);
        s.Angle[i] = (s.PrevAngle[i] + d + 16384) & 4095;
        s.PrevAngle[i] = s.Angle[i];
    }
    // Skipped frames, mode -1, still decode the angles, because the next ones are added to them,
    // but do without the matrix that nobody sees.
    if (mode == 1) {
        SVECTOR r{int16_t(s.Angle[0]), int16_t(s.Angle[1]), int16_t(s.Angle[2]), 0};
        RotMatrixYXZ(&r, &p->mMatrix);
        for (auto& row : p->mMatrix.m)
            row[1] = int16_t(-row[1]);
        p->MatrixToVectors();
        M3d_BuildTransform(p);
    }

    // Values the skater or its model cannot hold keep the previous frame's.
    if (Replay_ReadBit(&s)) {
        // Bits are read before the value is judged, here and for the animation. A rejected value
        // must still be consumed, or every field after it would be read from the wrong place.
        const int state = int(Replay_ReadBits(&s, 4));
        if (state <= kMaxPhysicsState)
            p->mPhysicsState = EPhysicsState(state);
    }
    if (Replay_ReadBit(&s)) {
        const int anim = int(Replay_ReadBits(&s, 8));
        const int count = Ob_AnimCount(p->mRegion);
        if (count == 0 || anim < count)
            p->mAnim = uint16_t(anim);
    }
    s.LastAnim = p->mAnim;
    const int frame = Replay_ReadBit(&s) == 0 ? s.LastFrame + int(Replay_ReadBits(&s, 2)) : int(Replay_ReadBits(&s, 8));
    const int frames = Ob_AnimFrames(p->mRegion, p->mAnim);
    if (frame < 256 && (frames == 0 || frame < frames))
        p->mFrame = int16_t(frame);
    // Takes the frame the skater really has, so after a rejected one the next small step counts
    // from the frame on show.
    s.LastFrame = p->mFrame;
    if (Replay_ReadBit(&s))
        p->mExtraFlags |= EXTRAFLAGS_FLIPANIM;
    else
        p->mExtraFlags &= ~uint32_t(EXTRAFLAGS_FLIPANIM);

    if (Replay_ReadBit(&s)) {
        p->mFlipTurns = kReplayFlipTurns;
        const int width = kFlipWidths[ReadIndex(&s)];
        // Indexes 5 and 6 have width -1 and index 0 has width 0; none of them carries residual
        // bits, so no read is made.
        const int32_t residual = width > 0 ? Replay_ReadSignedBits(&s, width) : 0;
        p->mFlipAngle = Wrap(int64_t(s.LastFlipAngle) + s.LastFlipResidual + residual);
        s.LastFlipAngle = p->mFlipAngle;
        s.LastFlipResidual = residual;
    } else {
        p->mFlipAngle = p->mFlipTurns = 0;
        s.LastFlipAngle = s.LastFlipResidual = 0;
    }

    s.PlayClock = Wrap(int64_t(s.PlayClock) + int(Replay_ReadBits(&s, 2)) + 2);
    // The platform's VSync returns at once: one call stands for the wait.
    if (mode == 1 && s.PlayClock > Now())
        VSync(0);

    if (Replay_ReadBit(&s)) {
        const bool start = Replay_ReadBit(&s) != 0;
        const int sound = int(Replay_ReadBits(&s, 9));
        // While skipping, the sound bits are consumed but nothing is started or stopped; otherwise
        // all the sounds of the skipped stretch would play at once.
        if (GReplaySkipping == 0) {
            if (start)
                SFX_PlayX(sound, 8192, 0);
            else
                SFX_Stop(sound);
        }
    }

    if (Replay_ReadBit(&s)) {
        if (Replay_ReadBit(&s))
            p->StartBloodSplat(int(Replay_ReadBits(&s, 2)), 50);
        if (Replay_ReadBit(&s))
            ReplayTrickObHit(p, int(Replay_ReadBits(&s, 9)));
    }

    // Needs the positions decoded above, and the board needs the animation and frame, so both
    // calls stand after the decoding.
    CollideAlongPath(p, s);
    SetBoardByAnim(p);
    // Skipping adds the recorded time without waiting for it. 100 frames of 2 vblanks would leave
    // the clock 200 ahead and make the next shown frames wait, so it is set to the present.
    if (mode == -1)
        s.PlayClock = Now();
    return true;
}

void Replay_UpdatePlayback(CPelko* skater)
{
    ASSERT_HERE(skater != nullptr, "NULL pSkater");
    if (skater == nullptr)
        return;
    CamPt_Choose(skater);
    SReplayState& s = StateOf(skater);
    // On these screens a finished replay starts over instead of ending, which is why this stands
    // before the end-of-segment test.
    if (JudgesScreen() && s.FramesToPlay == 0) {
        Front_ReplayRestart();
        Replay_Start(skater, 2, 1, INT_MAX);
    }
    if (s.FramesToPlay <= 0) {
        EndOfSegment(skater, s);
        return;
    }
    if (!Replay_PlayFrame(skater, 1)) {
        // The stream holds no further frame: the replay ends here.
        s.FramesToPlay = 0;
        // Index 0 is no valid next highlight for EndOfSegment, so the next call stops the replay
        // instead of trying another range on an exhausted stream.
        s.NextHighlight = 0;
        return;
    }
    s.FramesToPlay -= 1;
    GrindSparks(skater, s);
    // The full shadow update runs only off the ground or when the height has moved more than 64
    // from the last probe. The probe height changes only then, so a gentle slope adds up until it
    // passes the limit; in between the shadow just follows in x and z.
    if (skater->mPhysicsState != PHYSICS_ON_GROUND || std::abs(skater->mPos.vy - skater->mShadowProbeY) > 64) {
        skater->mShadowProbeY = skater->mPos.vy;
        skater->UpdateShadowPosition();
    } else {
        skater->mShadowPos.vx = skater->mPos.vx;
        skater->mShadowPos.vz = skater->mPos.vz;
    }
    skater->UpdateGlow();
    Platform_CheckBouncy(skater);
    skater->DoWaterEffects();
}

void Replay_SkipFrames(int n)
{
    // The flag silences recorded sounds in Replay_PlayFrame and has to be cleared on every way
    // out, which is why a failed frame breaks from the loop and does not return.
    GReplaySkipping = 1;
    for (int i = 0; i < n; i++) {
        Ob_ClearInputFlags(BaddyList);
        Ob_ClearInputFlags(EnvironmentalObjectList);
        CPelko* head = HeadSkater();
        CPelko* second = SecondSkater();
        // The head skater's stream decides when to stop; the second skater running out does not
        // end the skip.
        if (head == nullptr || !Replay_PlayFrame(head, -1))
            break;
        if (second != nullptr)
            Replay_PlayFrame(second, -1);
        // The world objects are run once per skipped frame as well, so that they move on together
        // with the skaters.
        Ob_QuickAI(&EnvironmentalObjectList);
        Ob_AI(&BaddyList);
    }
    GReplaySkipping = 0;
}

void Replay_SkipToHighlight()
{
    const int k = GReplaySegment;
    // Segments count from 1. Segment 0 means no highlight is being played, and 5 is the last that
    // has an entry.
    if (k < 1 || k > 5)
        return;
    const SReplayHighlight* h = ReplayStates[0].Highlights;
    const int n = k == 1 ? h[0].Start - 1 : h[k - 1].Start - h[k - 2].End - 2;
    if (n > 0)
        Replay_SkipFrames(n);
}

void Replay_UpdatePause()
{
    if (DemoMode) {
        for (SControl& pad : Pad) {
            // In demo mode a press of any of these buttons counts as Cross, so whatever waits for
            // Cross reacts to them too.
            SButton* keys[] = {&pad.Triangle, &pad.Square, &pad.Circle, &pad.L1, &pad.L2,   &pad.R1,
                               &pad.R2,       &pad.Left,   &pad.Right,  &pad.Up, &pad.Down, &pad.Select};
            for (SButton* b : keys)
                if (b->Triggered)
                    pad.Cross.Triggered = 1;
        }
        return;
    }
    if (ReplayStates[0].VMode != 2 || JudgesScreen())
        return;
    const bool two = GNumberOfPlayers == 2;
    if (Pad[0].Square.Triggered || (two && Pad[1].Square.Triggered)) {
        // Both presses are cleared once used, so the same press cannot toggle the pause a second
        // time.
        Pad[0].Square.Triggered = Pad[1].Square.Triggered = 0;
        GReplayPaused = GReplayPaused ? 0 : 1;
        GFrozen = GReplayPaused;
    }
    if (!GReplayPaused)
        return;
    // Frozen again on every call; the step below may lift it for this call only. Circle wins over
    // Triangle when both are held, and letting go resets the timer so that the next press steps at
    // once.
    GFrozen = 1;
    const bool circle = Pad[0].Circle.IsDown || (two && Pad[1].Circle.IsDown);
    const bool triangle = Pad[0].Triangle.IsDown || (two && Pad[1].Triangle.IsDown);
    if (circle)
        StepOnHeld(true, 6);
    else if (triangle)
        StepOnHeld(true, 1);
    else
        gReplay.StepTimer = 0;
}

// ---------------------------------------------------------------------------
// Highlights.

void Replay_MarkHighlightStart(CPelko* skater)
{
    // Keeps the first mark until Replay_AddHighlight closes it, so further calls during the same
    // trick do not move the start.
    if (skater == nullptr || ReplayStates[0].VMode != 1 || gReplay.MarkPending)
        return;
    gReplay.MarkPending = 1;
    gReplay.MarkStartFrame = StateOf(skater).FrameCount;
    gReplay.MarkStartY = skater->mPos.vy;
}

void Replay_AddHighlight(CPelko* skater, int score)
{
    if (skater == nullptr || ReplayStates[0].VMode != 1)
        return;
    SReplayState& s = StateOf(skater);
    gReplay.MarkPending = 0;
    gReplay.MarkEndFrame = s.FrameCount;
    gReplay.MarkEndY = skater->mPos.vy;
    const bool bail = score < 0;
    // Negated in 64 bits, because the lowest int has no positive counterpart in 32.
    int64_t value = bail ? -int64_t(score) : score;
    const int64_t height = std::llabs(int64_t(gReplay.MarkEndY) - gReplay.MarkStartY);
    // Height counts in full only when there is no score: a change of 8192, two units, gives 4 on
    // its own but adds just 1 to a score of 100.
    value = value == 0 ? (height * 2) >> 12 : value + (height >> 13);
    if (value > INT32_MAX)
        value = INT32_MAX;
    int start = gReplay.MarkStartFrame - 15;
    start = start < 0 ? 0 : start;
    // Past the cap the highlight would end before it starts.
    if (start > kReplayHighlightCap)
        return;
    // The list stays sorted by falling score, and an equal score goes behind the older one. With
    // 50 and 30 held, a 40 takes slot 1 and the entries below move down, the fifth dropping off. A
    // value of 0 finds no slot, since empty entries also hold 0.
    int slot = 0;
    while (slot < 5 && s.Highlights[slot].Score >= value)
        slot++;
    if (slot == 5)
        return;
    for (int i = 4; i > slot; i--)
        s.Highlights[i] = s.Highlights[i - 1];
    // Leaves 15 frames of lead-in and 8 after the end, or 30 after a bail: marks at 100 and 160
    // give 85 to 168, or to 190 for a bail.
    int end = gReplay.MarkEndFrame + (bail ? 30 : 8);
    end = end > kReplayHighlightCap ? kReplayHighlightCap : end;
    s.Highlights[slot] = {int16_t(start), int16_t(end), int32_t(value)};
}

void Replay_SortHighlights()
{
    SReplayState& a = ReplayStates[0];
    // The count may come from a file: none or fewer leaves no frame to end
    // on, and an end holds no more than 16 bits.
    const int32_t last = a.FrameCount <= 0 ? -1 : std::min(a.FrameCount - 1, int32_t(INT16_MAX));
    for (SReplayHighlight& h : a.Highlights)
        if (h.End > last)
            h.End = int16_t(last);
    // Picks the earliest start again and again, clearing the score of each entry taken so that it
    // is not picked twice. The unused places stay empty at the end.
    SReplayHighlight work[5] = {};
    for (SReplayHighlight& w : work) {
        int pick = -1;
        for (int i = 0; i < 5; i++)
            if (a.Highlights[i].Score != 0 && (pick < 0 || a.Highlights[i].Start < a.Highlights[pick].Start))
                pick = i;
        if (pick < 0)
            continue;
        w = a.Highlights[pick];
        a.Highlights[pick].Score = 0;
    }
    // Runs from the back so that a chain collapses: the last range joins the one before it, which
    // may then reach its own neighbour. 10 to 50 and 60 to 90 are at most 15 frames apart and
    // become 10 to 90 with their scores added.
    for (int k = 4; k >= 1; k--) {
        SReplayHighlight& prev = work[k - 1];
        SReplayHighlight& cur = work[k];
        if (cur.Score == 0 || prev.Score == 0)
            continue;
        if (cur.Start <= prev.End + 15 && cur.Start > prev.Start) {
            prev.End = cur.End > prev.End ? cur.End : prev.End;
            // Scores read from a file may sum past 32 bits: held at the ends.
            prev.Score = int32_t(std::clamp(int64_t(prev.Score) + cur.Score, int64_t(INT32_MIN), int64_t(INT32_MAX)));
            cur = {};
        }
    }
    // Merging leaves gaps in the middle, and playback stops at the first empty score, so the
    // ranges are moved together.
    int out = 0;
    for (const SReplayHighlight& w : work)
        if (w.Score != 0)
            a.Highlights[out++] = w;
    for (; out < 5; out++)
        a.Highlights[out] = {};
}

// ---------------------------------------------------------------------------
// Events fed while recording.

void Replay_RecordBodyPart(CPelko* skater, int part)
{
    if (skater == nullptr || ReplayStates[0].VMode != 1)
        return;
    ASSERT_HERE(part >= 0 && part < 4, "BodyPart > 2 bits");
    // One slot per skater: a second hit before the next recorded frame replaces the first.
    gReplay.PendingBodyPart[StateIndex(skater)] = part;
}

void Replay_RecordTrickObHit(int skater, int index)
{
    if (ReplayStates[0].VMode != 1)
        return;
    if (skater != 1 && skater != 2) {
        ASSERT_HERE(false, "wrong skater no");
        return;
    }
    ASSERT_HERE(index >= 0 && index < 512, "TrickObIndex > 8 bits");
    // Nine bits name the object: one further down is not recorded.
    if (index < 0 || index >= 512)
        return;
    // Skaters are numbered 1 and 2 here but index the pending entries from 0.
    gReplay.PendingTrickOb[skater - 1] = index;
}

namespace {
void PushSound(int type, int sound)
{
    // Sounds made while the game is paused are left out, since no frames of the run are being
    // recorded for them.
    if (ReplayStates[0].VMode != 1 || GPaused.load() != 0)
        return;
    gReplay.Sounds[gReplay.SoundWrite] = {type, sound};
    gReplay.SoundWrite = (gReplay.SoundWrite + 1) % kReplaySoundQueue;
}
} // namespace

void Replay_RecordSoundStart(int sound) { PushSound(1, sound); }
void Replay_RecordSoundStop(int sound) { PushSound(2, sound); }

// ---------------------------------------------------------------------------
// Saving.

void Replay_BuildSaveHeader(SReplayHeader* header, int which)
{
    const SReplayState& s = ReplayStates[which == 1 ? 1 : 0];
    header->FrameCount = s.FrameCount;
    for (int i = 0; i < 5; i++)
        header->Highlights[i] = s.Highlights[i];
    header->Players = int16_t(GNumberOfPlayers);
    const CPelko* head = HeadSkater();
    const CPelko* second = SecondSkater();
    // Skater names the one whose stream this is and OtherSkater the opponent, so the two swap for
    // the second stream. If a skater does not exist, the caller's value stays in its field.
    if (which == 0) {
        if (head != nullptr)
            header->Skater = int16_t(head->mSkater);
        if (second != nullptr)
            header->OtherSkater = int16_t(second->mSkater);
    } else if (which == 1) {
        if (second != nullptr) {
            header->Skater = int16_t(second->mSkater);
            if (head != nullptr)
                header->OtherSkater = int16_t(head->mSkater);
        }
    } else {
        ASSERT_HERE(false, "bad skaternum");
    }
    header->Level = int16_t(GLevel);
    header->Game = int16_t(GGame);
    header->Checksum = 0;
}

namespace {
// The cast to 16 bits restores the sign, so a stored -1 comes back as -1 and not 65535.
int16_t Get16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }
int32_t Get32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void Put16(uint8_t* p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, int32_t v)
{
    Put16(p, v);
    Put16(p + 2, int32_t(uint32_t(v) >> 16));
}
} // namespace

void Replay_ReadHeader(const uint8_t* at, SReplayHeader* h)
{
    h->FrameCount = Get32(at);
    // Each highlight takes 8 bytes from offset 4: the third has its start at 20, its end at 22 and
    // its score at 24. Five of them end at 44, where the 16-bit fields begin. Replay_WriteHeader
    // uses the same offsets, and the two must change together.
    for (int i = 0; i < 5; i++)
        h->Highlights[i] = {Get16(at + 4 + 8 * i), Get16(at + 6 + 8 * i), Get32(at + 8 + 8 * i)};
    h->Players = Get16(at + 44);
    h->Skater = Get16(at + 46);
    h->OtherSkater = Get16(at + 48);
    h->Level = Get16(at + 50);
    h->Game = Get16(at + 52);
    h->Checksum = Get16(at + 54);
}

void Replay_WriteHeader(uint8_t* at, const SReplayHeader& h)
{
    Put32(at, h.FrameCount);
    for (int i = 0; i < 5; i++) {
        Put16(at + 4 + 8 * i, h.Highlights[i].Start);
        Put16(at + 6 + 8 * i, h.Highlights[i].End);
        Put32(at + 8 + 8 * i, h.Highlights[i].Score);
    }
    Put16(at + 44, h.Players);
    Put16(at + 46, h.Skater);
    Put16(at + 48, h.OtherSkater);
    Put16(at + 50, h.Level);
    Put16(at + 52, h.Game);
    Put16(at + 54, h.Checksum);
}

uint8_t* Replay_LoadFile(const char* name, int imageBytes, int* size)
{
    *size = name != nullptr ? FileIO_Open(name) : 0;
    if (*size <= 0) {
        ASSERT_HERE(false, "file not found in Card_LoadReplayFromCD()");
        FileIO_Close();
        return nullptr;
    }
    // A file holds one image or two; any other length is refused before memory is taken. On
    // success the caller gets the buffer and its size in `size`.
    if (*size != imageBytes && *size != 2 * imageBytes) {
        DEBUG_printf("%s is not a replay file: %d bytes\n", name, *size);
        FileIO_Close();
        return nullptr;
    }
    auto* file = static_cast<uint8_t*>(Mem_New(*size, BIGHEAP, 1, nullptr));
    FileIO_Load(file);
    FileIO_Sync();
    return file;
}

int Replay_TakeHeader(const uint8_t* header, const char* name)
{
    // A refused header returns 0 before any replay state is touched. An accepted one fills the
    // first state only, whose highlights are also the ones playback follows.
    if (!Main_CheckReplayHeader(header, name))
        return 0;
    SReplayHeader h{};
    Replay_ReadHeader(header, &h);
    GReplayInfo = {h.Players, {h.Skater, h.Players == 2 ? h.OtherSkater : -1}, h.Level, h.Game};
    ReplayStates[0].FrameCount = h.FrameCount;
    std::memcpy(ReplayStates[0].Highlights, h.Highlights, sizeof h.Highlights);
    return h.Players;
}

bool Replay_ShowButtonHint()
{
    const SReplayState& a = ReplayStates[0];
    // The hint shows for the first 90 vblanks of the playback clock, and again for as long as the
    // replay is paused.
    return a.VMode == 2 && !DemoMode && !JudgesScreen() && (GReplayPaused != 0 || a.PlayClock - a.StartClock < 90);
}
