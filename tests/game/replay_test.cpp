// The replays: the stream's bits, the recorder and player through the
// skater's installed hooks on a fixture run, highlights, pause and frame
// step, replay files, and what a stream that lies does to the player.
#include "game/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/sfx.h"
#include "game/front/mmu.h"
#include "game/init.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/skater/trickob.h"
#include "support/logfile.h"
#include "support/replaystream.h"
#include "support/skater_env.h"
#include "support/tempdir.h"
#include "support/world_units.h"

namespace {

// A state writing into or reading from a stream of its own.
struct Stream {
    // The bytes live inside the struct and the constructor points s.pStream at them, so a copied
    // Stream would still read and write the original's bytes. They start as zeros, so bits that
    // were never written read as 0.
    uint8_t bytes[kReplayStreamBytes] = {};
    SReplayState s{};
    // A writing state with an empty word: while writing, BitsLeft counts the free bits of the
    // current word, so 32 makes Written() give 0.
    Stream()
    {
        s.pStream = bytes;
        s.BitsLeft = 32;
    }
    // Turns the state round for reading from the start. While reading, BitsLeft counts bits still
    // unread, so 0 makes the first read fetch a word. Flush before this, since clearing BitBuffer
    // drops bits that are not yet in the bytes.
    void Rewind()
    {
        s.WordPos = 0;
        s.BitsLeft = 0;
        s.BitBuffer = 0;
    }
    // Bits written so far.
    int Written() const { return s.WordPos * 8 + (32 - s.BitsLeft); }
    // The first n bits in stream order, the lowest bit of each byte first: bit 10 is bit 2 of byte
    // 1. It looks only at the bytes, so the writer must have been flushed.
    std::string Bits(int n) const
    {
        std::string out;
        for (int i = 0; i < n; i++)
            out += char('0' + (bytes[i / 8] >> (i % 8) & 1));
        return out;
    }
};

TEST(ReplayBits, ValuesAreWrittenLeastSignificantBitFirstAndReadBack)
{
    // One value with the width it is written in. The width is part of the meaning, because a
    // signed read takes the top bit as the sign.
    struct Case {
        int value, width;
        const char* bits; // stream order
        int readBack;     // signed
    };
    // 5 is given four bits so that its top bit is 0. In three bits it would be 101, the same
    // pattern as -3 in the row below, and would read back as -3.
    const Case cases[] = {
        {0, 3, "000", 0},
        {-1, 3, "111", -1},
        {5, 4, "1010", 5},
        {-3, 3, "101", -3},
        {0x12345, 20, "10100010110001001000", 0x12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Stream w;
        Replay_WriteBits(&w.s, c.value, c.width);
        // The last, partly filled word reaches the bytes only here; without it Bits() and the read
        // below would see zeros.
        Replay_FlushBits(&w.s);
        EXPECT_EQ(w.Bits(c.width), c.bits);
        w.Rewind();
        EXPECT_EQ(Replay_ReadSignedBits(&w.s, c.width), c.readBack);
    }
}

TEST(ReplayBits, AValueSpanningTwoWordsContinuesAtTheBottomOfTheNext)
{
    Stream w;
    Replay_WriteBits(&w.s, 0x1FFFFFFF, 29); // 3 bits left in the first word
    Replay_WriteBits(&w.s, 0x2D, 7);        // 101101: three bits, then four
    // 36 bits are written by now, so 28 bits of this value fill the second word and the last 4 go
    // to the bottom of a third.
    Replay_WriteBits(&w.s, -1, 32);
    Replay_FlushBits(&w.s);
    // 0x1F from the five ones that end the 29-bit value, plus 101 shifted up by five, 0xA0, makes
    // 0xBF.
    EXPECT_EQ(w.bytes[3], 0xBF) << "low three bits of 0x2D above the 29";
    EXPECT_EQ(w.bytes[4] & 0x0F, 0x5) << "its four high bits at the bottom of the next word";
    w.Rewind();
    EXPECT_EQ(Replay_ReadBits(&w.s, 29), 0x1FFFFFFFu);
    EXPECT_EQ(Replay_ReadBits(&w.s, 7), 0x2Du);
    EXPECT_EQ(Replay_ReadSignedBits(&w.s, 32), -1);
    // WordPos counts bytes, not words: 29 + 7 + 32 = 68 bits take three words of four bytes.
    EXPECT_EQ(w.s.WordPos, 12);
}

TEST(ReplayBits, BitsNeededIsTheTwosComplementWidthAtLeastTwo)
{
    // n bits hold -2^(n-1) to 2^(n-1) - 1, so 3 and -4 both fit three bits while 4 and -5 need
    // four. 0 and -1 would fit fewer than two bits but still give the least width, 2.
    const std::pair<int, int> cases[] = {{0, 2},      {1, 2},        {2, 3},       {3, 3},        {4, 4},
                                         {-1, 2},     {-2, 2},       {-3, 3},      {-4, 3},       {-5, 4},
                                         {65535, 17}, {-524288, 20}, {524287, 20}, {INT_MAX, 32}, {INT_MIN, 32}};
    for (const auto& [value, bits] : cases)
        EXPECT_EQ(Replay_BitsNeeded(value), bits) << value;
}

TEST(ReplayBits, WidthsOutsideTheirRangesAssertAndMoveNothing)
{
    const TempDir dir;
    StartTestLog();
    Stream w;
    Replay_WriteBits(&w.s, 7, 33);
    Replay_WriteBits(&w.s, 7, 0);
    // This covers both calls above: neither the width that is too large nor the empty one may move
    // the position.
    EXPECT_EQ(w.Written(), 0);
    EXPECT_NE(ReadTestLog().find("Bits must be 0..32"), std::string::npos);
    w.Rewind();
    EXPECT_EQ(Replay_ReadBits(&w.s, 0), 0u);
    EXPECT_NE(ReadTestLog().find("Bits must be 1..32"), std::string::npos);
}

// The skater's matrix: columns right, up (negated), forward.
MATRIX SkaterMatrix(int x, int y, int z)
{
    // A full turn is 4096, so the mask brings negative angles into 0..4095: -200 becomes 3896, the
    // same direction.
    SVECTOR r{int16_t(x & 4095), int16_t(y & 4095), int16_t(z & 4095), 0};
    MATRIX m{};
    RotMatrixYXZ(&r, &m);
    // The rotation has its second column pointing the other way from the skater's matrix, so that
    // column is negated. Replay_MatrixToEuler is given this form, and the rebuilt matrix must go
    // through the same step to be comparable.
    for (auto& row : m.m)
        row[1] = int16_t(-row[1]);
    return m;
}

// The angles rebuilt as the player rebuilds them give back the matrix, for a
// skater tilted about x and z as well as one turned about y.
TEST(ReplayAngles, TheAnglesRebuildTheSkatersMatrixTurnedAndTilted)
{
    // The tilts stay below a quarter turn, 1024, while the turns about y go past half a turn,
    // 2048, so the angles must come out in the right quadrant.
    for (int x : {0, 100, 300, -200, 900})
        for (int y : {0, 700, 1500, 3000})
            for (int z : {0, 150, -250}) {
                SCOPED_TRACE(testing::Message() << x << " " << y << " " << z);
                const MATRIX m = SkaterMatrix(x, y, z);
                int a[3];
                Replay_MatrixToEuler(&m, &a[0], &a[1], &a[2]);
                for (int v : a) {
                    // The angles must already be wrapped into one turn; a negative one or 4096
                    // itself fails here even though it would rebuild the same matrix.
                    EXPECT_GE(v, 0);
                    EXPECT_LT(v, 4096);
                }
                // The matrices are compared, not the angles, since different sets of angles can
                // describe the same rotation.
                const MATRIX back = SkaterMatrix(a[0], a[1], a[2]);
                // The largest error over the nine elements. With 4096 standing for 1, the limit of
                // 12 is about 0.3 percent.
                int worst = 0;
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++)
                        worst = std::max(worst, std::abs(back.m[i][j] - m.m[i][j]));
                // Within the rounding of the angles and the rotations.
                EXPECT_LE(worst, 12);
            }
}

// ---- the recorder and player on a fixture run ---------------------------------------

// What a frame shows of the skater.
struct Shown {
    // Whole units, as the stream carries them; the 12 fraction bits of the skater's position are
    // not part of the comparison.
    int pos[3];
    int angle[3];
    int state, anim, frame;
    // One flat list, so that a single EXPECT_EQ compares a whole frame and prints all its values
    // when they differ.
    std::vector<int> All() const { return {pos[0], pos[1], pos[2], angle[0], angle[1], angle[2], state, anim, frame}; }
};

// Kept outside the fixture because the touch recorder is a plain function. SetUp clears it, and a
// test that compares recording with playback must copy and clear it in between.
std::vector<uint32_t> gTouched;

void RecordTouch(TrigTouchCall call, uint32_t value)
{
    // Other kinds of trigger call are dropped, so the list holds touches alone.
    if (call == TrigTouchCall::Touch)
        gTouched.push_back(value);
}

// A skater on a fixture floor with the replay system and the world services installed. Recording
// and playback both run through the skater's own AI, so the tests cover the installed hooks as
// well as the replay functions.
class ReplayRun : public SkaterTest {
protected:
    void SetUp() override
    {
        SkaterTest::SetUp();
        StartTestLog();
        Init_InstallServices();
        GGame = GAME_SINGLE;
        GNumberOfPlayers = 1;
        Replay_Init();
        gTouched.clear();
        Trig_SetTouchRecorderForTest(RecordTouch);
        skater = new CPelko();
        GSkater[0] = skater;
        skater->mEndTime = INT_MAX / 2;
    }
    void TearDown() override
    {
        // The recorder goes first, so nothing done while the skater is deleted can still reach
        // gTouched.
        Trig_SetTouchRecorderForTest(nullptr);
        delete skater;
        // The global is cleared right after the delete, as it would otherwise point at a freed
        // skater during the rest of the teardown.
        GSkater[0] = nullptr;
        Replay_Free();
        World_InstallServices(SWorldServices{});
        SkaterTest::TearDown();
    }
    // A trigger wall across the floor at x = 100.
    std::vector<fixture::PsxModel> ExtraModels() override
    {
        // As a trigger zone the wall reports touches without stopping the skater: the recorded run
        // has to end beyond x = 100.
        fixture::ColFace wall = fixture::WallSquare(100, 100);
        wall.usage = FU_TRIGGERZONE;
        return {fixture::CollisionModel({wall})};
    }
    // The angles are passed in because their source differs: a live frame takes them from the
    // matrix, a played one from ReplayStates[0].Angle. The rest is read from the skater in both
    // cases.
    Shown Now(const int* angles) const
    {
        Shown s{};
        const CPelko* p = skater;
        s.pos[0] = p->mPos.vx >> 12;
        s.pos[1] = p->mPos.vy >> 12;
        s.pos[2] = p->mPos.vz >> 12;
        for (int i = 0; i < 3; i++)
            s.angle[i] = angles[i];
        s.state = p->mPhysicsState;
        s.anim = p->mAnim;
        s.frame = p->mFrame;
        return s;
    }
    // Frames of the skater's own run, recorded through its AI: what each
    // recorded frame holds, and the bits each took.
    void Record(int frames, std::vector<Shown>* shown, std::vector<int>* bits)
    {
        // Rolling along +x (forward is -x), steering right after ten frames.
        skater->mPos = skater->mOldPos = skater->mSafePos = CVector(0, -30 * U, 0);
        // The columns are right (0, 0, 1), negated up (0, -1, 0) and forward (-1, 0, 0), with 4096
        // for 1.
        skater->mMatrix = MATRIX{};
        skater->mMatrix.m[0][2] = -4096;
        skater->mMatrix.m[1][1] = -4096;
        skater->mMatrix.m[2][0] = 4096;
        skater->MatrixToVectors();
        skater->mVel = CVector(12 * U, 0, 0);
        // Mode 1 records and mode 2 plays. The last two arguments are the first and last frame,
        // here the whole run without a limit.
        Replay_Start(skater, 1, 1, INT_MAX);
        for (int i = 0; i < frames; i++) {
            Pad[0].LeftX = int8_t(i >= 10 ? 100 : 0);
            // Two vertical blanks go by for each frame, and the playback loop advances the counter
            // at the same rate.
            GameVblanks.store(GameVblanks.load() + 2);
            // The recorder reads the matrix the frame shows.
            skater->UpdateMatrix();
            int a[3];
            Replay_MatrixToEuler(&skater->mMatrix, &a[0], &a[1], &a[2]);
            // Reading the angles must not change the run, so the matrix is put back before AI
            // carries on from it.
            skater->RestoreMatrix();
            // Taken before AI runs, because the frame that AI records is the one the skater shows
            // on entry, not the one it moves to.
            shown->push_back(Now(a));
            // The position in bits: the bytes of the finished words, plus the used part of the
            // current one. At WordPos 4 with 20 bits left it is 32 + 12 = 44. The difference
            // across AI is the size of the frame.
            const int before = ReplayStates[0].WordPos * 8 + 32 - ReplayStates[0].BitsLeft;
            skater->AI();
            bits->push_back(ReplayStates[0].WordPos * 8 + 32 - ReplayStates[0].BitsLeft - before);
        }
        // The pad is global, so the stick is centred again before anything is played back.
        Pad[0].LeftX = 0;
        Replay_Stop(skater);
    }
    CPelko* skater = nullptr;
};

TEST_F(ReplayRun, ARecordedRunPlaysBackFrameByFrameWithItsTriggerTouches)
{
    std::vector<Shown> recorded;
    std::vector<int> bits;
    Record(40, &recorded, &bits);
    EXPECT_EQ(ReplayStates[0].FrameCount, 40);
    for (size_t i = 0; i < bits.size(); i++) {
        // 28 bits is the shortest frame, one of zeros throughout. The upper bound of 177 bits
        // stays below the 24 bytes, 192 bits, at which the recorder stops.
        EXPECT_GE(bits[i], 28) << i;
        EXPECT_LE(bits[i], 177) << i;
    }
    EXPECT_GT(recorded.back().pos[0], 100) << "the run crosses the trigger wall";
    EXPECT_NE(recorded.back().angle[1], recorded.front().angle[1]) << "and turns";
    const std::vector<uint32_t> touchedLive = gTouched;
    ASSERT_FALSE(touchedLive.empty());

    gTouched.clear();
    // Put somewhere else and in another state, so that matching values can only have come from the
    // stream.
    skater->mPos = CVector(500 * U, -300 * U, 500 * U);
    skater->mPhysicsState = PHYSICS_IN_AIR;
    Replay_Start(skater, 2, 1, INT_MAX);
    EXPECT_EQ(ReplayPlaybackMode, 2);
    EXPECT_TRUE(WorldServices().replayPlaying());
    std::vector<Shown> played;
    for (int i = 0; i < 40; i++) {
        GameVblanks.store(GameVblanks.load() + 2);
        skater->AI();
        played.push_back(Now(ReplayStates[0].Angle));
        // Playback does not run the physics, yet the velocity has to agree with the step just made
        // from the old position to the new one.
        EXPECT_EQ(skater->mOldPos + skater->mVel, skater->mPos) << i;
    }
    for (size_t i = 0; i < recorded.size(); i++)
        EXPECT_EQ(played[i].All(), recorded[i].All()) << "frame " << i;
    // The live frame's passes may touch the same trigger more than once; the
    // replayed path touches each the run touched.
    const auto unique = [](std::vector<uint32_t> v) {
        // Sorted first, because std::unique removes only neighbouring duplicates.
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    };
    EXPECT_EQ(unique(gTouched), unique(touchedLive));
    // The frame after the last ends the playback.
    skater->AI();
    EXPECT_EQ(ReplayStates[0].VMode, 0);
    EXPECT_EQ(ReplayPlaybackMode, 0);
}

TEST_F(ReplayRun, RecordingStopsTwentyFourBytesBeforeTheStreamsEnd)
{
    struct Case {
        int wordPos;
        bool records;
    };
    // Up to 31 bits may be waiting in the current word, and with a frame of up to 177 bits that
    // makes 208. The 28 bytes left in the first case hold 224 bits; the 24 bytes of the second
    // hold only 192.
    for (const Case& c : {Case{kReplayStreamBytes - 28, true}, Case{kReplayStreamBytes - 24, false}}) {
        SCOPED_TRACE(c.wordPos);
        Replay_Start(skater, 1, 1, INT_MAX);
        SReplayState& s = ReplayStates[0];
        s.WordPos = c.wordPos;
        // A count other than zero shows whether a frame was added, 101, or the recording stopped
        // with the count kept, 100.
        s.FrameCount = 100;
        Replay_UpdateRecord(skater);
        EXPECT_EQ(s.FrameCount, c.records ? 101 : 100);
        EXPECT_EQ(s.VMode, c.records ? 1 : 0);
    }
}

TEST_F(ReplayRun, TheEndOfTheRunStopsTheRecording)
{
    Replay_Start(skater, 1, 1, INT_MAX);
    // The flag is looked at before the frame is written, so the recording stops with a count of 0
    // rather than 1.
    GEndOfRun = 1;
    Replay_UpdateRecord(skater);
    EXPECT_EQ(ReplayStates[0].VMode, 0);
    EXPECT_EQ(ReplayStates[0].FrameCount, 0);
    // A global that would stop the recordings of later tests at their first frame.
    GEndOfRun = 0;
}

TEST_F(ReplayRun, FrameStepsBackOrOfFourAndMoreAreCodedInFull)
{
    struct Case {
        int to;   // from frame 10
        int bits; // of the frame field
    };
    // A step of 0 to 3 takes the short form of 3 bits: 10 to 13 is a step of 3. A step of 4, or
    // back to 9, takes the full form of 9 bits.
    const Case cases[] = {{10, 3}, {13, 3}, {14, 9}, {9, 9}, {200, 9}};
    // The same first frame with the animation frame unchanged, then moved.
    const auto frameBits = [&](int to) {
        // Starting over for each measurement keeps the other fields of the frame the same, so two
        // results differ only by the frame field.
        Replay_Start(skater, 1, 1, INT_MAX);
        SReplayState& s = ReplayStates[0];
        s.LastFrame = 10;
        skater->mFrame = int16_t(to);
        Replay_RecordFrame(skater);
        return s.WordPos * 8 + 32 - s.BitsLeft;
    };
    // The unchanged frame is the measure, and its own 3 bits are taken off the expected size as
    // well: for 14 the difference is 9 - 3 = 6.
    const int same = frameBits(10);
    for (const Case& c : cases)
        EXPECT_EQ(frameBits(c.to) - same, c.bits - 3) << c.to;
}

TEST_F(ReplayRun, ResidualsOfSeventeenToTwentyBitsTakeIndexSixAndTwentyBitValues)
{
    struct Case {
        int x;            // whole units: the first frame predicts 0
        const char* code; // the position width code
        int width;
    };
    // The number of ones in the code is the width index, ended by a zero except at index 6, the
    // last. The smallest width that fits is taken: 60 needs 7 bits and gets 7, but 200 needs 9 and
    // gets 16, and 65535 needs 17 and gets 20.
    const Case cases[] = {{3, "0", 3},         {-4, "0", 3},          {60, "1110", 7},       {127, "11110", 8},
                          {200, "111110", 16}, {65535, "111111", 20}, {65536, "111111", 20}, {-524288, "111111", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Replay_Start(skater, 1, 1, INT_MAX);
        skater->mPos = CVector(c.x * U, 0, 0);
        Replay_RecordFrame(skater);
        Replay_FlushBits(&ReplayStates[0]);
        Stream read;
        // Copied so that reading does not move the recorder's state. 64 bytes are ample for a
        // single frame.
        std::memcpy(read.bytes, ReplayStates[0].pStream, 64);
        std::string code;
        for (char bit : read.Bits(int(std::strlen(c.code))))
            code += bit;
        EXPECT_EQ(code, c.code);
        read.Rewind();
        // Steps over the width code, which opens the frame; the x value follows directly behind
        // it.
        Replay_ReadBits(&read.s, int(std::strlen(c.code)));
        EXPECT_EQ(Replay_ReadSignedBits(&read.s, c.width), c.x);
    }
}

// Flips recorded frame by frame play back at the recorded angles, a flip
// after a flip has ended included: both are coded against what came before.
TEST_F(ReplayRun, FlipsPlayBackAtTheirAnglesAcrossTheEndOfAFlip)
{
    struct Frame {
        int turns, angle;
    };
    const Frame frames[] = {{1, 100}, {1, 250}, {1, 330}, {0, 0}, {1, 40}, {1, 90}, {0, 0}, {1, -60}};
    Replay_Start(skater, 1, 1, INT_MAX);
    for (const Frame& f : frames) {
        skater->mFlipTurns = f.turns;
        skater->mFlipAngle = f.angle;
        Replay_RecordFrame(skater);
    }
    Replay_Stop(skater);
    ASSERT_EQ(ReplayStates[0].FrameCount, 8);

    Replay_Start(skater, 2, 1, INT_MAX);
    for (size_t i = 0; i < std::size(frames); i++) {
        ASSERT_TRUE(Replay_PlayFrame(skater, -1)) << i;
        EXPECT_EQ(skater->mFlipAngle, frames[i].angle) << "frame " << i;
        // The stream tells only whether a flip is on, not how many turns it has, so a recorded 1
        // comes back as 1000.
        EXPECT_EQ(skater->mFlipTurns, frames[i].turns ? 1000 : 0) << "frame " << i;
    }
}

// A stream written by hand: the frames, and the frame count of the header.
class ReplayStream : public ReplayRun {
protected:
    // Writes over the beginning of the stream and plays it. The count has to be set before the
    // start, which takes the number of frames to play from it.
    void Load(const fixture::ReplayBits& bits, int frames)
    {
        std::vector<uint8_t> bytes = bits.bytes();
        std::memcpy(ReplayStates[0].pStream, bytes.data(), bytes.size());
        ReplayStates[0].FrameCount = frames;
        Replay_Start(skater, 2, 1, INT_MAX);
    }
    // A region whose animation 1 has four frames, of three animations.
    void AnimatedModel()
    {
        // Three animations make 3 the first index out of range, and four frames make 4 the first
        // frame out of range, which the test of bad values relies on.
        fixture::PsxFile f;
        std::vector<fixture::RawAnim> anims(3);
        for (fixture::RawAnim& a : anims)
            a.poses = {fixture::Pose{}};
        anims[1].frames = 4;
        anims[1].poses.assign(4, fixture::Pose{});
        f.chunks.push_back(fixture::RawAnimChunk(anims));
        f.chunks.push_back(fixture::HierChunk({0}));
        dir.write("data/anims.psx", fixture::BuildPsx(f).bytes);
        const int r = Spool_PSX("anims", 0, 0, 1);
        SpoolSync();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on without the region set.
        ASSERT_GE(r, 0);
        ASSERT_EQ(Ob_AnimFrames(r, 1), 4);
        skater->mRegion = uint8_t(r);
    }
};

TEST_F(ReplayStream, HandWrittenFramesPlayAsCoded)
{
    fixture::ReplayBits b;
    fixture::ReplayFrame f;
    f.posIndex = 6;
    f.pos[0] = 100000;
    f.pos[1] = -70;
    f.pos[2] = 5;
    f.angleIndex = 6;
    f.angle[1] = 1024;
    f.state = PHYSICS_IN_AIR;
    fixture::PutReplayFrame(b, f);
    fixture::ReplayFrame g; // constant velocity, one frame step, a flip of 20
    g.frameStep = 1;
    g.flipIndex = 1;
    g.flipResidual = 20;
    g.flip = 1;
    fixture::PutReplayFrame(b, g);
    Load(b, 2);
    skater->AI();
    // Nothing comes before the first frame, so its prediction is 0 and the residuals are the
    // position itself.
    EXPECT_EQ(skater->mPos, CVector(100000 * U, -70 * U, 5 * U));
    EXPECT_EQ(ReplayStates[0].Angle[1], 1024);
    EXPECT_EQ(skater->mPhysicsState, PHYSICS_IN_AIR);
    skater->AI();
    // With a residual of 0 the prediction stands: 2 * 100000 - 0 = 200000, and likewise -140 and
    // 10.
    EXPECT_EQ(skater->mPos, CVector(200000 * U, -140 * U, 10 * U)) << "twice current less previous";
    EXPECT_EQ(skater->mFrame, 1);
    EXPECT_EQ(skater->mFlipAngle, 20);
    EXPECT_EQ(skater->mFlipTurns, 1000);
    EXPECT_TRUE(skater->mExtraFlags & EXTRAFLAGS_FLIPANIM);
}

TEST_F(ReplayStream, DecodedValuesOutOfRangeKeepThePreviousFramesOrDoNothing)
{
    AnimatedModel();
    // No pointer is kept: both are reached through GTrickObList and deleted by TrickOb_DeleteAll
    // at the end. With two of them, 2 is the first index without an object.
    new CTrickOb(0, 0); // inert objects of a level without trigger file
    new CTrickOb(0, 0);
    fixture::ReplayBits b;
    fixture::ReplayFrame good;
    good.state = PHYSICS_ON_RAIL;
    good.anim = 1;
    good.frame = 3;
    good.trickOb = 1;
    fixture::PutReplayFrame(b, good);
    // Animation 3 of three, frame 4 of four and object 2 of two are each one past the last. Their
    // fields are still read in full, or the frame after this one would not decode.
    fixture::ReplayFrame bad;
    bad.state = 12;
    bad.anim = 3;
    bad.frame = 4;
    bad.trickOb = 2;
    fixture::PutReplayFrame(b, bad);
    fixture::ReplayFrame step; // a step past the animation's end
    step.frameStep = 2;
    fixture::PutReplayFrame(b, step);
    Load(b, 3);
    skater->AI();
    EXPECT_EQ((std::vector<int>{skater->mPhysicsState, skater->mAnim, skater->mFrame}), (std::vector<int>{4, 1, 3}));
    EXPECT_EQ(GTrickObList->mHit, 0) << "index 0 is the newest";
    EXPECT_EQ(GTrickObList->mpNext->mHit, 1);
    EXPECT_EQ(GLastTrickObPlayer, 1);
    // The marks of the first frame are wiped, so a hit wrongly made by the second would show.
    GTrickObList->mpNext->mHit = 0;
    GLastTrickObPlayer = 0;
    skater->AI();
    EXPECT_EQ((std::vector<int>{skater->mPhysicsState, skater->mAnim, skater->mFrame}), (std::vector<int>{4, 1, 3}));
    EXPECT_EQ(GLastTrickObPlayer, 0) << "no object at index 2";
    skater->AI();
    // The step would lead to frame 5 of an animation that ends at 3, so the skater keeps its
    // frame.
    EXPECT_EQ(skater->mFrame, 3);
    TrickOb_DeleteAll();
}

TEST_F(ReplayStream, WithoutAnAnimationTableFramesStayInTheStreamsRange)
{
    fixture::ReplayBits b;
    fixture::ReplayFrame last;
    last.frame = 255;
    fixture::PutReplayFrame(b, last);
    fixture::ReplayFrame past; // 255 + 2
    past.frameStep = 2;
    fixture::PutReplayFrame(b, past);
    Load(b, 2);
    skater->AI();
    skater->AI();
    // Without a table there is no animation length to check against, but 257 is still beyond 255,
    // so the frame stays where it was.
    EXPECT_EQ(skater->mFrame, 255);
}

TEST_F(ReplayStream, APositionNoLevelReachesLeavesTheSkaterWhereItWas)
{
    fixture::ReplayBits b;
    fixture::ReplayFrame near;
    near.posIndex = 6;
    near.pos[0] = 100;
    near.pos[1] = -30;
    fixture::PutReplayFrame(b, near);
    fixture::ReplayFrame far; // to x = 400000 units: past 20.12 with room for a probe
    far.posIndex = 6;
    // The residual is relative to the prediction: x is expected at 2 * 100 = 200 and y at -60, so
    // 399800 and 30 lead to (400000, -30).
    far.pos[0] = 400000 - 200;
    far.pos[1] = 30;
    fixture::PutReplayFrame(b, far);
    Load(b, 2);
    skater->AI();
    skater->AI();
    EXPECT_EQ(skater->mPos, CVector(100 * U, -30 * U, 0));
    // The skater has not moved in this frame, so the speed of the frame before must not remain.
    EXPECT_EQ(skater->mVel, CVector());
    // Later residuals were coded against this position. Were the refused one replaced by the
    // skater's, the frames behind it would be predicted from the wrong place.
    EXPECT_EQ(ReplayStates[0].Pos[0], 400000) << "the stream goes on from the decoded position";
}

// A pick-up's stand-in: counts the vanishings the player asks of it.
class PickUp : public CBody {
public:
    PickUp(const CVector& at, int radius)
    {
        // Playback looks for pick-ups on this list, so joining it is enough to be found.
        AttachTo(&PowerUpList);
        mPos = at;
        mRMinor = int16_t(radius);
    }
    // Leaves the list before the memory goes, so a test may delete the object without leaving a
    // dead entry behind.
    ~PickUp() override { DeleteFrom(&PowerUpList); }
    // Only counts: the object stays alive and listed, so a test can still read how often it was
    // asked to die.
    void Die() override { dies++; }
    int dies = 0;
};

TEST_F(ReplayStream, APickUpOnTheReplayedPathVanishesAgain)
{
    // In the middle of the path from x = 0 to x = 100. The second one is 200 units to the side
    // with a radius of 10, well out of reach.
    auto* on = new PickUp(CVector(50 * U, -30 * U, 0), 10);
    auto* off = new PickUp(CVector(50 * U, -30 * U, 200 * U), 10);
    fixture::ReplayBits b;
    fixture::ReplayFrame start; // to (0, -30, 0): nothing before it to collide
    start.posIndex = 6;
    start.pos[1] = -30;
    fixture::PutReplayFrame(b, start);
    fixture::ReplayFrame along; // to (100, -30, 0), through the first pick-up
    along.posIndex = 6;
    along.pos[0] = 100;
    // y is predicted at 2 * -30 - 0 = -60, so 30 brings it back to -30 and the path stays level.
    along.pos[1] = 30;
    fixture::PutReplayFrame(b, along);
    Load(b, 2);
    skater->AI();
    // The first frame only puts the skater in place; there is no path yet to test against.
    EXPECT_EQ(on->dies, 0);
    skater->AI();
    EXPECT_EQ(skater->mPos, CVector(100 * U, -30 * U, 0));
    EXPECT_EQ(on->dies, 1);
    EXPECT_EQ(off->dies, 0);
    delete on;
    delete off;
}

TEST_F(ReplayStream, PlaybackEndsAtTheStreamsEndWhateverTheFrameCount)
{
    // A zero stream reads as frames of 28 bits: 24000 bytes hold 6857 of them,
    // and the player stops before a frame that may not fit.
    ReplayStates[0].FrameCount = 100000;
    Replay_Start(skater, 2, 1, INT_MAX);
    int frames = 0;
    // The limit of 10000 calls turns a playback that never ends into a failure instead of a hang.
    while (ReplayStates[0].VMode == 2 && frames < 10000) {
        skater->AI();
        frames++;
    }
    EXPECT_EQ(ReplayStates[0].VMode, 0);
    EXPECT_EQ(ReplayStates[0].Overrun, 0) << "nothing read past the stream";
    // 192000 bits divided by 28 is 6857, with two calls to spare for the one that finds the end.
    EXPECT_LE(frames, 24000 * 8 / 28 + 2);
    EXPECT_GT(frames, 6800);
}

TEST_F(ReplayRun, EventsOfAFrameAreRecordedForTheirSkaterAndPlayedBack)
{
    new CTrickOb(0, 0);
    Replay_Start(skater, 1, 1, INT_MAX);
    Replay_RecordBodyPart(skater, 2);
    // Skaters are numbered from 1 here, so skater 1 fills entry 0 of the pending arrays. The
    // second argument is the object's index on the list, where 0 is the newest.
    Replay_RecordTrickObHit(1, 0);
    EXPECT_EQ(gReplay.PendingBodyPart[0], 2);
    Replay_RecordFrame(skater);
    EXPECT_EQ(gReplay.PendingBodyPart[0], -1) << "cleared once written";
    EXPECT_EQ(gReplay.PendingTrickOb[0], -1);
    // Refused: an index past nine bits, another skater number.
    Replay_RecordTrickObHit(1, 512);
    Replay_RecordTrickObHit(3, 4);
    EXPECT_EQ(gReplay.PendingTrickOb[0], -1);
    EXPECT_NE(ReadTestLog().find("TrickObIndex > 8 bits"), std::string::npos);
    EXPECT_NE(ReadTestLog().find("wrong skater no"), std::string::npos);
    Replay_Stop(skater);
    Replay_Start(skater, 2, 1, INT_MAX);
    // Cleared so that the 1 expected below can only come from playing the event.
    skater->mSplatPending = 0;
    skater->AI();
    EXPECT_EQ(skater->mSplatPending, 1);
    // The recorded body part comes back as the type; the amount was not recorded and is supplied
    // by the player.
    EXPECT_EQ(skater->mSplatType, 2);
    EXPECT_EQ(skater->mSplatAmount, 50);
    EXPECT_EQ(GTrickObList->mHit, 1);
    TrickOb_DeleteAll();
}

// Sound starts and stops queued while recording travel with their frames,
// numbers past eight bits included, and the frames after them still decode.
TEST_F(ReplayRun, SoundCommandsRecordedWithTheirFramesArePlayedBack)
{
    // Notes the calls instead of making sound. PlayX returns the sound's number as its handle, so
    // starts and stops can both be checked by number.
    struct Sink : SFXSink {
        int PlayX(int id, short, int) override
        {
            played.push_back(id);
            return id;
        }
        void Stop(int handle) override { stopped.push_back(handle); }
        std::vector<int> played, stopped;
    } sink;
    SFX_SetSinkForTest(&sink);
    skater->mPos = CVector(10 * U, -30 * U, 0);
    Replay_Start(skater, 1, 1, INT_MAX);
    Replay_RecordSoundStart(300);
    Replay_RecordSoundStop(257);
    std::vector<int> xs;
    for (int i = 0; i < 4; i++) {
        // Uneven steps give the frames residuals: x is 13, 17, 22, 28 against predictions of 0,
        // 26, 21, 27. A sound command read at the wrong width would shift these bits and spoil the
        // positions.
        skater->mPos.vx += (3 + i) * U;
        xs.push_back(skater->mPos.vx >> 12);
        Replay_RecordFrame(skater);
    }
    Replay_Stop(skater);
    Replay_Start(skater, 2, 1, INT_MAX);
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(Replay_PlayFrame(skater, 1));
        EXPECT_EQ(skater->mPos.vx >> 12, xs[size_t(i)]) << "frame " << i;
        EXPECT_EQ(sink.played, std::vector<int>{300}) << "frame " << i;
        // Both commands were queued before the first frame, but a frame carries one at most: the
        // start goes with frame 0 and the stop with frame 1.
        EXPECT_EQ(sink.stopped, i == 0 ? std::vector<int>{} : std::vector<int>{257}) << "one command a frame";
    }
    // The sink is a local of this test, so it must be unhooked before it goes out of scope.
    SFX_SetSinkForTest(nullptr);
}

TEST_F(ReplayRun, EventsAreNotKeptWhileNotRecording)
{
    Replay_RecordBodyPart(skater, 1);
    Replay_RecordTrickObHit(1, 3);
    Replay_RecordSoundStart(40);
    EXPECT_EQ(gReplay.PendingBodyPart[0], -1);
    EXPECT_EQ(gReplay.PendingTrickOb[0], -1);
    // The write position has not moved, so nothing is queued that a later recording would pick up.
    EXPECT_EQ(gReplay.SoundWrite, 0);
}

// ---- highlights -------------------------------------------------------------------

class ReplayHighlights : public ReplayRun {
protected:
    // Highlights are taken only while recording, so a recording is started for every test; those
    // that need another one stop it first.
    void SetUp() override
    {
        ReplayRun::SetUp();
        Replay_Start(skater, 1, 1, INT_MAX);
    }
    // A combo from frame `start` to `end`, rising `rise` units.
    void Combo(int start, int end, int score, int rise = 0)
    {
        // The combo's frames are not recorded, only the count is moved: the highlight code reads
        // its times from FrameCount.
        ReplayStates[0].FrameCount = start;
        skater->mPos.vy = 0;
        Replay_MarkHighlightStart(skater);
        ReplayStates[0].FrameCount = end;
        // Up is negative y, so a rise of 40 units ends at -40.
        skater->mPos.vy = -rise * U;
        Replay_AddHighlight(skater, score);
    }
    // The scores of all five places in their stored order; an empty place shows as 0.
    std::vector<int> Scores() const
    {
        std::vector<int> out;
        for (const SReplayHighlight& h : ReplayStates[0].Highlights)
            out.push_back(h.Score);
        return out;
    }
};

TEST_F(ReplayHighlights, TheFiveBestAreKeptInOrder)
{
    for (int i = 1; i <= 6; i++)
        Combo(100 * i, 100 * i + 20, 100 * i);
    EXPECT_EQ(Scores(), (std::vector<int>{600, 500, 400, 300, 200}));
    const SReplayHighlight& best = ReplayStates[0].Highlights[0];
    // A highlight begins 15 frames before the combo and runs 8 frames beyond it, here 585 to 628.
    EXPECT_EQ(best.Start, 600 - 15);
    EXPECT_EQ(best.End, 620 + 8);
}

// Equal scores keep the earlier highlight ahead: of six equal combos the
// first five are kept.
TEST_F(ReplayHighlights, OfEqualScoresTheEarlierHighlightsAreKept)
{
    for (int i = 1; i <= 6; i++)
        Combo(100 * i, 100 * i + 20, 300);
    std::vector<int> starts;
    for (const SReplayHighlight& h : ReplayStates[0].Highlights)
        starts.push_back(h.Start);
    EXPECT_EQ(starts, (std::vector<int>{85, 185, 285, 385, 485}));
}

TEST_F(ReplayHighlights, ScoresStartsAndEndsOfCombosAndBails)
{
    struct Case {
        const char* what;
        int start, end, score, rise;
        int wantScore, wantStart, wantEnd;
        bool stored;
    };
    // In numbers: a rise of 40 gives 2 * 40 = 80 without a score, and 300 + 40 / 2 = 320 with one.
    // The bail ends at 150 + 30 = 180 instead of 158. A combo at 3614 starts at 3599, the last
    // frame allowed, while one at 3615 would start at 3600.
    const Case cases[] = {
        {"a combo of 0 counts twice the height change", 100, 150, 0, 40, 80, 85, 158, true},
        {"a combo adds half the height change", 100, 150, 300, 40, 320, 85, 158, true},
        {"a bail takes the score's size and 30 frames more", 100, 150, -300, 0, 300, 85, 180, true},
        {"the start is at least frame 0", 5, 20, 100, 0, 100, 0, 28, true},
        {"the end is at most 3599", 3560, 3595, 100, 0, 100, 3545, 3599, true},
        {"a start at the cap is kept, one frame long", 3614, 3620, 100, 0, 100, 3599, 3599, true},
        {"a start past the cap is not kept", 3615, 3620, 100, 0, 0, 0, 0, false},
        {"a flat combo of 0 scores nothing and is not kept", 100, 150, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recording empties the list, so the first place belongs to this case and not to a
        // better score from an earlier one.
        Replay_Start(skater, 1, 1, INT_MAX);
        Combo(c.start, c.end, c.score, c.rise);
        const SReplayHighlight& h = ReplayStates[0].Highlights[0];
        EXPECT_EQ(h.Score, c.wantScore);
        // A refused combo has no start or end to compare; its score of 0 shows that the place is
        // empty.
        if (c.stored) {
            EXPECT_EQ(h.Start, c.wantStart);
            EXPECT_EQ(h.End, c.wantEnd);
        }
    }
}

TEST_F(ReplayHighlights, NothingIsMarkedWhileNotRecording)
{
    Replay_Stop(skater);
    Combo(100, 150, 500);
    EXPECT_EQ(Scores(), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(ReplayHighlights, SortingOrdersByStartAndMergesThoseWithinFifteenFrames)
{
    struct Case {
        const char* what;
        int secondStart; // the first: frames 100..200
        std::vector<int> scores;
        int firstEnd;
    };
    // The gap runs from the first one's end, 200. At 215 it is 15, so the two become one: 100 +
    // 200 = 300 points, ending at 215 + 45 = 260. At 216 both remain and only change places.
    const Case cases[] = {
        {"15 frames after the end: merged", 215, {300, 0, 0, 0, 0}, 260},
        {"16 frames after the end: apart", 216, {100, 200, 0, 0, 0}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SReplayState& a = ReplayStates[0];
        // Well beyond both ends, so cutting to the recording's length plays no part here.
        a.FrameCount = 1000;
        for (SReplayHighlight& h : a.Highlights)
            h = {};
        // Kept by score: the later one first.
        a.Highlights[0] = {int16_t(c.secondStart), int16_t(c.secondStart + 45), 200};
        a.Highlights[1] = {100, 200, 100};
        Replay_SortHighlights();
        EXPECT_EQ(Scores(), c.scores);
        EXPECT_EQ(a.Highlights[0].Start, 100);
        EXPECT_EQ(a.Highlights[0].End, c.firstEnd);
    }
}

// A demo file gives the frame count: none or a negative one leaves no frame
// to end on (the soak's count cut to 16 bits would have ended at 599), and
// one past what an end holds cuts nothing.
TEST_F(ReplayHighlights, SortingCutsEndsToTheRecording)
{
    SReplayState& a = ReplayStates[0];
    struct Case {
        int32_t frames;
        int16_t end;
    };
    // The last frame is the count less one: 120 cuts the end from 140 to 119, 141 leaves it. The
    // low 16 bits of -16776616 are 600, so a narrowed count would leave 140 in place where -1 is
    // expected.
    for (const Case c : {Case{120, 119}, Case{141, 140}, Case{1, 0}, Case{0, -1}, Case{-16776616, -1},
                         Case{INT32_MIN, -1}, Case{100000, 140}}) {
        SCOPED_TRACE(c.frames);
        a.FrameCount = c.frames;
        for (SReplayHighlight& h : a.Highlights)
            h = {};
        a.Highlights[0] = {90, 140, 500};
        Replay_SortHighlights();
        EXPECT_EQ(a.Highlights[0].End, c.end);
    }
}

// Close highlights from a file merge into one whose score is held within 32
// bits, whichever way the sum runs over.
TEST_F(ReplayHighlights, AMergedScoreStaysWithinItsRange)
{
    SReplayState& a = ReplayStates[0];
    a.FrameCount = 600;
    // Doubling either value leaves the 32-bit range, one at the top and one at the bottom, so the
    // sum has to be held at the limit and not wrap round to the other sign.
    for (const int32_t score : {INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(score);
        for (SReplayHighlight& h : a.Highlights)
            h = {};
        a.Highlights[0] = {10, 40, score};
        a.Highlights[1] = {45, 60, score};
        Replay_SortHighlights();
        EXPECT_EQ(a.Highlights[0].End, 60);
        EXPECT_EQ(a.Highlights[0].Score, score);
        // The place of the absorbed highlight is emptied, so it is not counted or played a second
        // time.
        EXPECT_EQ(a.Highlights[1].Score, 0);
    }
}

TEST_F(ReplayHighlights, SkippingToAHighlightPlaysTheFramesBeforeItUnseen)
{
    std::vector<Shown> shown;
    std::vector<int> bits;
    // SetUp left a recording running; it is ended before Record starts its own.
    Replay_Stop(skater);
    Record(30, &shown, &bits);
    struct Case {
        int segment;
        int firstStart;
        int atFrame; // the last frame played, 0 none
    };
    // Highlight 2 (from 20) follows highlight 1 (to 5), whose frames have
    // been played: 20 - 5 - 2 frames are skipped.
    const Case cases[] = {{1, 1, 0}, {1, 11, 10}, {2, 1, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atFrame);
        SReplayState& a = ReplayStates[0];
        a.Highlights[0] = {int16_t(c.firstStart), 5, 100};
        a.Highlights[1] = {20, 25, 50};
        Replay_Start(skater, 2, 1, INT_MAX);
        if (c.segment == 2)
            for (int i = 0; i < 5; i++)
                Replay_PlayFrame(skater, 1);
        // The skip looks at the current segment to find its distance, so this has to be set first.
        GReplaySegment = c.segment;
        Replay_SkipToHighlight();
        EXPECT_EQ(GReplaySkipping, 0);
        EXPECT_EQ(a.FramesToPlay, a.FrameCount) << "skipped frames are not counted";
        // Frames are counted from 1 and the list from 0, so the frame played last is found at
        // atFrame - 1.
        if (c.atFrame == 0)
            EXPECT_EQ(a.WordPos, 0) << "nothing read";
        else
            EXPECT_EQ(skater->mPos.vx >> 12, shown[size_t(c.atFrame - 1)].pos[0]);
    }
}

// A highlights replay plays its segments one after the other, each for its
// length, through the fifth, and then ends.
TEST_F(ReplayHighlights, AHighlightsReplayPlaysAllFiveSegmentsInTurn)
{
    std::vector<Shown> shown;
    std::vector<int> bits;
    Replay_Stop(skater);
    Record(60, &shown, &bits);
    SReplayState& a = ReplayStates[0];
    // The segments are 2..6, 12..17, 22..28, 32..39 and 42..50, both ends included, so their
    // lengths are 5, 6, 7, 8 and 9. The different lengths show a segment that is played for
    // another's time.
    for (int k = 0; k < 5; k++)
        a.Highlights[k] = {int16_t(2 + 10 * k), int16_t(6 + 10 * k + k), 100 - k};
    // As the level start does for segment 1.
    GReplaySegment = 1;
    a.NextHighlight = 1;
    Replay_Start(skater, 2, a.Highlights[0].Start, a.Highlights[0].End);
    Replay_SkipToHighlight();
    // Indexed by segment number from 1; entry 0 must stay at zero, as no frame may be played
    // without a segment.
    std::vector<int> played(6, 0);
    std::vector<std::vector<int>> first(6);
    for (int call = 0; call < 200 && a.VMode == 2; call++) {
        // Read before the call, because AI may move on to the next segment.
        const int segment = GReplaySegment, before = a.FramesToPlay;
        skater->AI();
        // The count falling by exactly one marks a call that played a seen frame. A call that
        // changes segment sets a new count and is left out.
        if (a.FramesToPlay == before - 1 && played[size_t(segment)]++ == 0)
            first[size_t(segment)] = {skater->mPos.vx >> 12, skater->mPos.vy >> 12, skater->mPos.vz >> 12};
    }
    EXPECT_EQ(played, (std::vector<int>{0, 5, 6, 7, 8, 9}));
    EXPECT_EQ(a.VMode, 0) << "the replay ends after the fifth";
    EXPECT_EQ(GReplaySegment, 0);
    // Each segment starts where the skips before it lead: every skip between
    // segments stops one frame short of the next start, so segment k starts
    // at recorded frame Start - (k - 1).
    for (int k = 1; k <= 5; k++) {
        // Recorded frame Start - (k - 1) lies at index Start - k: segment 2 starts at 12, so it
        // shows frame 11, at index 10.
        const Shown& at = shown[size_t(a.Highlights[k - 1].Start - k)];
        EXPECT_EQ(first[size_t(k)], (std::vector<int>{at.pos[0], at.pos[1], at.pos[2]})) << "segment " << k;
    }
}

// ---- pause and frame step ----------------------------------------------------------

class ReplayPause : public ::testing::Test {
protected:
    // No skater or stream is needed; the pause only has to find a replay playing.
    void SetUp() override { ReplayStates[0].VMode = 2; }
    void TearDown() override { ResetAllForTest(); }
};

TEST_F(ReplayPause, SquarePausesAndCircleHeldPlaysOneFrameInSeven)
{
    Pad[0].Square.Triggered = 1;
    Replay_UpdatePause();
    EXPECT_EQ(GReplayPaused, 1);
    EXPECT_EQ(GFrozen.load(), 1);
    struct Case {
        const char* held;
        // A pointer to member lets one loop hold down a different button for each case.
        SButton SControl::*button;
        std::string runs; // 1: the frame plays
    };
    // Over 14 calls circle lets calls 1 and 8 through and triangle every second one, both
    // beginning with the first. L3 stands for a button that does not step, so the picture stays
    // frozen.
    const Case cases[] = {
        {"circle", &SControl::Circle, "10000001000000"},
        {"triangle", &SControl::Triangle, "10101010101010"},
        {"nothing", &SControl::L3, "00000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        (Pad[0].*c.button).IsDown = 1;
        std::string runs;
        for (int i = 0; i < 14; i++) {
            Replay_UpdatePause();
            runs += GFrozen.load() ? '0' : '1';
        }
        (Pad[0].*c.button).IsDown = 0;
        // One call with the button up, so that the next case begins with a fresh press.
        Replay_UpdatePause();
        EXPECT_EQ(runs, c.runs);
    }
    // Set anew because the first press was used up when it was read; left standing, it would have
    // switched the pause on every call of the loops above.
    Pad[0].Square.Triggered = 1;
    Replay_UpdatePause();
    EXPECT_EQ(GReplayPaused, 0);
    EXPECT_EQ(GFrozen.load(), 0);
}

TEST_F(ReplayPause, TheSecondPadCountsOnlyWithTwoPlayers)
{
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        GNumberOfPlayers = players;
        GReplayPaused = 0;
        Pad[1].Square.Triggered = 1;
        Replay_UpdatePause();
        EXPECT_EQ(GReplayPaused, players == 2 ? 1 : 0);
        // With one player the press is never read, so it is taken back here and the next round
        // makes its own.
        Pad[1].Square.Triggered = 0;
    }
}

TEST_F(ReplayPause, InADemoAnyListedButtonEndsItLikeCross)
{
    DemoMode = 1;
    SButton SControl::*const buttons[] = {&SControl::Triangle, &SControl::Square, &SControl::Circle, &SControl::L1,
                                          &SControl::L2,       &SControl::R1,     &SControl::R2,     &SControl::Left,
                                          &SControl::Right,    &SControl::Up,     &SControl::Down,   &SControl::Select};
    for (int pad : {0, 1})
        for (SButton SControl::*b : buttons) {
            // Also removes the cross that the round before set, so the one checked below comes
            // from this button.
            Pad_Clear(&Pad[pad]);
            (Pad[pad].*b).Triggered = 1;
            Replay_UpdatePause();
            EXPECT_EQ(Pad[pad].Cross.Triggered, 1);
            EXPECT_EQ(GReplayPaused, 0) << "a demo does not pause";
        }
    // Pad 0 still holds the cross from its last round, which would hide the result for start.
    Pad_Clear(&Pad[0]);
    Pad[0].Start.Triggered = 1;
    Replay_UpdatePause();
    EXPECT_EQ(Pad[0].Cross.Triggered, 0) << "start is not among them";
}

} // namespace
