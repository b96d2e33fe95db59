// The skater's riding steps on the fixture level: steering, spin and lean;
// the ground with walls, kerbs, crests, snaps, vert faces, manuals and
// friction; the air with wallrides, bounces, landings and bails; jumps.
#include "world/skater/ride.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "runtime/standin.h"
#include "pc/pad.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "world/objects/ob.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "world/skater/physics.h"
#include "world/skater/skateranims.h"
#include "world/skater/skatersounds.h"
#include "world/skater/trick.h"
#include "support/psxfile.h"
#include "support/skater_env.h"
#include "support/trickfile.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "world/services.h"
#include "world/events.h"
#include "support/world_events.h"
#include "support/world_units.h"

// The skater's sounds, trick starts, script runs and animation calls reach the
// recorders below through the sound sink, the stand-ins' observer and the
// skater's animation recorder. An animation call sets the animation and frame
// as asked, without a model. Tricks go on the skater's real panel.
namespace {

struct Scored {
    std::string name;
    int points;
};
std::vector<int> gRideSounds;
std::vector<int> gScripts; // every script started: its bail type, 9 for a manual
std::vector<int> gAnims;
// The trick file's marker scripts: bail type t's plays kRideScriptMark + t, the
// manuals kRideScriptMark + 9.
constexpr int kRideScriptMark = 5000;

class RideSounds : public SFXSink {
public:
    int PlayX(int id, short, int) override
    {
        if (id >= kRideScriptMark) {
            gScripts.push_back(id - kRideScriptMark);
            return 100;
        }
        gRideSounds.push_back(id);
        return 100;
    }
};
RideSounds gSoundRecorder;

void RecordAnim(CPelko* p, int anim, int start, int end, int second)
{
    gAnims.push_back(anim);
    p->mAnim = uint16_t(anim);
    p->mFrame = int16_t(start < 0 ? 0 : start);
    p->mTargetFrame = int8_t(end);
    p->mTargetFrame2 = int8_t(second);
    p->mAnimFinished = 0;
}

// Every trick put on a combo this test, from the world events: a landed or
// dropped combo empties the panel's own stack, the events stay.
std::vector<Scored> TricksScored()
{
    std::vector<Scored> out;
    for (const SWorldEvent& e : WorldEventsOf(EVENT_TRICK_SCORED))
        out.push_back({e.name, e.points});
    return out;
}

using namespace fixture;

int8_t gRidePoints[10];
int gAutokick = 1;

bool Has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }
bool TrickScored(const std::string& name)
{
    for (const auto& t : TricksScored())
        if (t.name == name)
            return true;
    return false;
}

// Face usage words: the high half of the flag word.
constexpr uint16_t kWall = 0x100;     // 0x1000000
constexpr uint16_t kNoRide = 0x80;    // 0x800000
constexpr uint16_t kVert = 0x40;      // 0x400000
constexpr uint16_t kTerrain5 = 0xA00; // terrain 5 in bits 25..28

// A square of half size h in the plane x, facing -x, centred at height y.
ColFace WallAt(int16_t x, int16_t h, int16_t y, uint16_t usage)
{
    ColFace f = WallSquare(x, h);
    for (PsxVertex& c : f.c)
        c.y = int16_t(c.y + y);
    f.usage = usage;
    return f;
}

// A face over x0..x1 (z within +-h) from height y0 at x0 to y1 at x1,
// facing up; its normal in 4096 = 1.0.
ColFace Slope(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t h, uint16_t usage = 0, uint16_t flags = 0)
{
    ColFace f;
    f.c[0] = {x0, y0, h, 0};
    f.c[1] = {x1, y1, h, 0};
    f.c[2] = {x0, y0, int16_t(-h), 0};
    f.c[3] = {x1, y1, int16_t(-h), 0};
    const double dx = x1 - x0, dy = y1 - y0, l = std::sqrt(dx * dx + dy * dy);
    f.n = {int16_t(std::lround(4096 * dy / l)), int16_t(std::lround(-4096 * dx / l)), 0, 0};
    f.usage = usage;
    f.flags = flags;
    return f;
}

class Ride : public SkaterTest {
protected:
    std::vector<PsxModel> ExtraModels() override
    {
        return {
            // A hard wall at x = 300 and a plain steep face at x = -300.
            CollisionModel({WallAt(300, 100, 0, kWall | kNoRide)}),
            CollisionModel({[] {
                ColFace f = WallAt(-300, 100, 0, 0);
                // Facing +x: the corners the other way round.
                std::swap(f.c[0], f.c[1]);
                std::swap(f.c[2], f.c[3]);
                f.n = {4096, 0, 0, 0};
                return f;
            }()}),
            // A wallridable wall along z = 300 (facing -z), up to 200 units.
            CollisionModel({[] {
                ColFace f;
                f.c[0] = {-200, -200, 300, 0};
                f.c[1] = {200, -200, 300, 0};
                f.c[2] = {-200, 0, 300, 0};
                f.c[3] = {200, 0, 300, 0};
                f.n = {0, 0, -4096, 0};
                f.usage = kWall;
                return f;
            }()}),
            // An overhanging wallridable face around (-100, -150, -300), facing
            // -x and 60 degrees down.
            CollisionModel({[] {
                ColFace f;
                f.c[0] = {-57, -125, -250, 0};
                f.c[1] = {-143, -175, -250, 0};
                f.c[2] = {-57, -125, -350, 0};
                f.c[3] = {-143, -175, -350, 0};
                f.n = {-2048, 3547, 0, 0};
                f.usage = kWall;
                return f;
            }()}),
        };
    }
    void SetUp() override
    {
        SkaterTest::SetUp();
        gRideSounds.clear();
        gScripts.clear();
        gAnims.clear();
        SFX_SetSinkForTest(&gSoundRecorder);
        Pelko_SetAnimRecorderForTest(RecordAnim);
        for (int8_t& v : gRidePoints)
            v = 0;
        gAutokick = 1;
        SWorldServices h;
        h.statPoints = [](int, int) -> const int8_t* { return gRidePoints; };
        // The natural stance is the regular one: the stats read as given.
        h.skaterInfo = [](int, SPelkoSkaterInfo* out) {
            out->Stance = 1;
            return true;
        };
        h.autokickOn = [](int) { return gAutokick != 0; };
        World_InstallServices(h);
        // A trick file whose scripts tell which started.
        Trick_SetFileForTest(trickFile.data(), int(trickFile.size()));
        GClock = 10000;
        TimeScale = 256;
        TimeScaleSquared = 256;
        // Triangle long up.
        pad.Triangle.ReleasedFrames = 100;
    }
    void TearDown() override
    {
        Trick_ResetForTest();
        delete skater;
        MechList = nullptr;
        World_InstallServices({});
        Pelko_SetAnimRecorderForTest(nullptr);
        SFX_SetSinkForTest(nullptr);
        SkaterTest::TearDown();
    }
    // A fresh upright skater at a point (whole units), heading along (x, z).
    CPelko* Skater(int x, int y, int z, double hx = 1, double hz = 0)
    {
        delete skater;
        skater = new CPelko();
        skater->mpPad = &pad;
        skater->mEndTime = 100000;
        skater->mPos = skater->mOldPos = skater->mPrevOldPos = skater->mSafePos = CVector(x * U, y * U, z * U);
        Head(skater, hx, hz);
        skater->mLandFactor = 100000;
        return skater;
    }
    // Upright, travelling along (x, z): forward is the other way.
    static void Head(CPelko* p, double x, double z)
    {
        const double l = std::sqrt(x * x + z * z);
        const int fx = -int(std::lround(4096 * x / l)), fz = -int(std::lround(4096 * z / l));
        p->mForward.Set(fx, 0, fz);
        p->mUp.Set(0, -4096, 0);
        p->mRight.Set(fz, 0, -fx);
        p->CopyMatrixFromVectors();
        p->mOldMatrix = p->mMatrix;
    }
    // Velocity of `units` whole units a frame along the heading.
    static CVector Along(const CPelko* p, double units)
    {
        return CVector(int(std::lround(-p->mForward.vx * units)), 0, int(std::lround(-p->mForward.vz * units)));
    }
    // The angle (4096 a turn) of the travel direction away from the plane
    // whose normal is n, positive away from it.
    static double AwayFromPlane(const CPelko* p, const CVector& n)
    {
        const double d =
            -(double(p->mForward.vx) * n.vx + double(p->mForward.vy) * n.vy + double(p->mForward.vz) * n.vz) /
            (4096.0 * 4096.0);
        return std::asin(std::clamp(d, -1.0, 1.0)) * 4096 / (2 * M_PI);
    }
    // A step of a state as the frame runs it: the frame's start then the step.
    void GroundStep(CPelko* p)
    {
        p->mOldMatrix = p->mMatrix;
        p->mOldPos = p->mPos;
        p->mAcc.Set(0, 0, 0);
        p->DoPhysicsOnGround();
    }
    void AirStep(CPelko* p)
    {
        p->mOldMatrix = p->mMatrix;
        p->mPrevOldPos = p->mOldPos;
        p->mOldPos = p->mPos;
        p->mAcc.Set(0, 0, 0);
        p->DoPhysicsInAir();
    }

    SControl pad{};
    fixture::TrickFile trickSource = fixture::MarkerTrickFile(kRideScriptMark);
    fixture::Bytes trickFile = trickSource.bytes();
    // The manual scripts, setting manual 1 and 2.
    const char* ManualScript(int manual)
    {
        return GTricks + trickSource.layout().labels.at("manual" + std::to_string(manual));
    }
    CPelko* skater = nullptr;
};

} // namespace

// ---- Steering, spin and lean -------------------------------------------------

// A pending half-turn spin turns 150 units a frame: 14 frames at TimeScale 256,
// either way; steering is off meanwhile.
TEST_F(Ride, PendingHalfTurnSpinTakesFourteenFrames)
{
    for (int dir : {1, -1}) {
        CPelko* p = Skater(0, -30, 0);
        p->mPhysicsState = PHYSICS_IN_AIR;
        p->mPendingSpins = dir;
        p->mTurnSpeed = 50000;
        int frames = 0;
        while (p->mPendingSpins != 0 && frames < 100) {
            p->UpdateRotation();
            frames++;
            EXPECT_EQ(p->mTurnSpeed, 0);
        }
        EXPECT_EQ(frames, 14) << dir;
        EXPECT_EQ(p->mHalfTurns, 1) << dir;
        EXPECT_EQ(p->mSpinAngle, dir * (14 * 150 - 2048)) << dir;
    }
    // Not on the ground: the pending spins are dropped.
    CPelko* p = Skater(0, -30, 0);
    p->mPendingSpins = 2;
    p->UpdateRotation();
    EXPECT_EQ(p->mPendingSpins, 0);
}

// In the air the d-pad turns only 8 ticks after the last frame without spin
// input; L1 turns at once and ten times faster. Left wins over Right.
TEST_F(Ride, AirSteeringWaitsForTheDpadNotForTheShoulders)
{
    struct Case {
        const char* what;
        bool left, right, l1;
        int ticks; // since the last frame without input
        int turn;
    } cases[] = {
        {"left at 1 tick", true, false, false, 1, 0},       {"left at 7 ticks", true, false, false, 7, 0},
        {"left at 8 ticks", true, false, false, 8, -40960}, {"L1 at once", false, false, true, 1, -409600},
        {"left and right", true, true, false, 8, -40960},   {"right alone", false, true, false, 8, 40960},
    };
    for (const Case& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        p->mPhysicsState = PHYSICS_IN_AIR;
        pad = SControl{};
        p->UpdateRotation(); // a frame without input
        GClock += c.ticks;
        pad.Left.IsDown = c.left;
        pad.Right.IsDown = c.right;
        pad.L1.IsDown = c.l1;
        p->UpdateRotation();
        EXPECT_EQ(p->mTurnSpeed, c.turn) << c.what;
        EXPECT_EQ(p->mLean, c.turn) << c.what;
    }
}

// On the ground the turn rate builds by 30720 a frame to 45 units; Down
// doubles both and Left wins over Right; without input it decays by a quarter.
TEST_F(Ride, GroundSteeringRatesAndDecay)
{
    struct Case {
        const char* what;
        bool left, right, down;
        int start, turn;
    } cases[] = {
        {"left", true, false, false, 0, -30720},
        {"left at the limit", true, false, false, -184320, -184320},
        {"left and right", true, true, false, 0, -30720},
        {"right with down", false, true, true, 184320, 245760},
        {"none: a quarter off", false, false, false, 100000, 75000},
        {"none with down: half", false, false, true, 100000, 50000},
        {"none: within -2048..2047 is zero", false, false, false, 2729, 0},
        {"none: 2048 stays", false, false, false, 2731, 2049},
    };
    for (const Case& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        pad = SControl{};
        pad.Left.IsDown = c.left;
        pad.Right.IsDown = c.right;
        pad.Down.IsDown = c.down;
        p->mTurnSpeed = c.start;
        p->UpdateRotation();
        EXPECT_EQ(p->mTurnSpeed, c.turn) << c.what;
        EXPECT_EQ(p->mSharpTurn, c.down ? 1 : 0) << c.what;
    }
}

// A stick within +-25 counts as none; beyond, it sets a proportional target.
TEST_F(Ride, StickDeadZoneIsTwentyFive)
{
    struct Case {
        int stick, start, turn;
    } cases[] = {
        {25, 0, 0},
        {-25, 0, 0},
        {25, 100000, 75000},
        // 26 x 184320 / 128 = 37440, reached at once.
        {26, 0, 37440},
        {-26, 0, -37440},
        // Far from the target the step grows: 30720 + 30720 x (182880 >> 12) / 22.
        {127, 0, 30720 + 30720 * 44 / 22},
    };
    for (const auto& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        pad = SControl{};
        pad.LeftX = int8_t(c.stick);
        p->mTurnSpeed = c.start;
        p->ReadStick();
        p->UpdateRotation();
        EXPECT_EQ(p->mTurnSpeed, c.turn) << c.stick;
    }
}

// A trick script's rotation turns by its rate a frame and ends exactly on its
// angle; the yaw turns the skater, the other axes the display.
TEST_F(Ride, ScriptRotationEndsOnItsAngle)
{
    struct Case {
        int axis, rate, amount, frames;
    } cases[] = {
        {1, 100, 30, 1}, {1, -100, 30, 1}, {1, 100, 250, 3}, {0, 200, 1000, 5}, {2, 150, 149, 1},
    };
    for (const auto& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        p->mScriptTurnRate[c.axis] = c.rate;
        p->mScriptTurnLeft[c.axis] = c.amount;
        int frames = 0;
        while (p->mScriptTurnLeft[c.axis] != 0 && frames < 100) {
            p->UpdateRotation();
            frames++;
        }
        const int angle = c.rate < 0 ? -c.amount : c.amount;
        EXPECT_EQ(frames, c.frames) << c.axis << " " << c.amount;
        EXPECT_EQ(p->mDisplayRot[c.axis], angle) << c.axis << " " << c.amount;
        if (c.axis == 1) {
            // Heading +x, forward (-4096, 0, 0) yawed by the angle.
            EXPECT_NEAR(p->mForward.vx, -4096 * std::cos(angle * 2 * M_PI / 4096), 8) << c.amount;
            EXPECT_NEAR(p->mForward.vz, 4096 * std::sin(angle * 2 * M_PI / 4096), 8) << c.amount;
        }
    }
}

// Up and Down pitch the board in the air, Down winning; not with Square or
// Circle held, and not on the ground.
TEST_F(Ride, BoardPitchInTheAir)
{
    struct Case {
        const char* what;
        bool up, down, square, circle, air;
        int rate;
    } cases[] = {
        {"up", true, false, false, false, true, -20},
        {"down", false, true, false, false, true, 20},
        {"both", true, true, false, false, true, 20},
        {"up with square", true, false, true, false, true, 0},
        {"down with circle", false, true, false, true, true, 0},
        {"up on the ground", true, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        p->mPhysicsState = c.air ? PHYSICS_IN_AIR : PHYSICS_ON_GROUND;
        pad = SControl{};
        pad.Up.IsDown = c.up;
        pad.Down.IsDown = c.down;
        pad.Square.IsDown = c.square;
        pad.Circle.IsDown = c.circle;
        p->UpdateRotation();
        EXPECT_EQ(p->mFlipRate, c.rate) << c.what;
    }
}

// Turning keeps the speed and, with the velocity, turns it the same way.
TEST_F(Ride, TurnTurnsTheVelocityAndKeepsItsSpeed)
{
    CPelko* p = Skater(0, -30, 0);
    p->mVel = Along(p, 20);
    p->Turn(1024, 1, 0);
    // The speed is put back in 1/256ths of its measure.
    EXPECT_NEAR(Physics_Speed(p->mVel), 20 * U, 20 * U / 256 + 64);
    // A quarter turn: travel now along the new heading.
    EXPECT_NEAR(p->mVel.vx, -p->mForward.vx * 20, 20 * 64);
    EXPECT_NEAR(p->mVel.vz, -p->mForward.vz * 20, 20 * 64);
    EXPECT_NEAR(std::abs(p->mVel.vz), 20 * U, 20 * U / 256 + 64);
    // Bailing: nothing turns.
    const CVector f = p->mForward;
    p->mBailing = 1;
    p->Turn(512, 1, 0);
    EXPECT_EQ(p->mForward, f);
}

// ---- The ground ---------------------------------------------------------------

// Rolling into the hard wall at x = 300: within 45 degrees of head-on the hard
// hit (animation 12, the hurt sound) turns the skater 200 units off the wall
// at any speed; a shallower contact 25.
TEST_F(Ride, HardWallBouncesByTheContactAngle)
{
    struct Case {
        double degrees; // from head-on
        double speed;
        bool hard;
        int angle;
    } cases[] = {{0, 4, true, 200}, {30, 20, true, 200}, {44, 20, true, 200}, {60, 20, false, 25}};
    for (const auto& c : cases) {
        const double r = c.degrees * M_PI / 180;
        CPelko* p = Skater(290, -30, 0, std::cos(r), std::sin(r));
        p->mVel = Along(p, c.speed);
        gAnims.clear();
        gRideSounds.clear();
        GroundStep(p);
        EXPECT_EQ(Has(gAnims, kAnimHitWall), c.hard) << c.degrees;
        EXPECT_EQ(Has(gRideSounds, kSfxGrunt) || Has(gRideSounds, kSfxGrunt + 1) || Has(gRideSounds, kSfxGrunt + 2),
                  c.hard)
            << c.degrees;
        EXPECT_EQ(p->mWallTouched, 1) << c.degrees;
        EXPECT_NEAR(AwayFromPlane(p, CVector(-4096, 0, 0)), c.angle, 3) << c.degrees;
        EXPECT_LE(p->mPos.vx, 290 * U) << c.degrees << ": not into the wall";
        EXPECT_EQ(p->mPhysicsState, PHYSICS_ON_GROUND) << c.degrees;
    }
}

// The plain steep face at x = -300 is no wall face: the hard hit needs more
// than 6 units a frame.
TEST_F(Ride, SteepFaceHitsHardOnlyAboveSixUnits)
{
    for (int speed : {5, 6, 7, 12}) {
        CPelko* p = Skater(-290, -30, 0, -1, 0);
        p->mVel = Along(p, speed);
        gAnims.clear();
        GroundStep(p);
        EXPECT_EQ(Has(gAnims, kAnimHitWall), speed > 6) << speed;
        EXPECT_EQ(p->mWallTouched, 0) << speed;
        EXPECT_NEAR(AwayFromPlane(p, CVector(4096, 0, 0)), speed > 6 ? 200 : 25, 3) << speed;
    }
}

// Autokick's rolling friction stops at top speed; rough terrain's applies at
// any speed (the rough floor is a fixture of its own below).
TEST_F(Ride, AutokickAddsNoFrictionAtTopSpeed)
{
    // Top-speed threshold with stat 3 at 0: 390 x 184320 / 280 = 256731.
    struct Case {
        int speed;
        int autokick;
        int acc; // x of mAcc after the step
    } cases[] = {
        {40 * U, 1, -ZKSTUB_MulFixed(8, 40 * U)},
        {62 * U, 1, -ZKSTUB_MulFixed(8, 62 * U)},
        {63 * U, 1, 0},
        {40 * U, 0, 0},
    };
    for (const auto& c : cases) {
        gAutokick = c.autokick;
        CPelko* p = Skater(-150, -30, 0);
        p->mVel.Set(c.speed, 0, 0);
        GroundStep(p);
        EXPECT_EQ(p->mAtTopSpeed, c.speed > 256731 ? 1 : 0) << c.speed;
        EXPECT_EQ(p->mAcc.vx, c.acc) << c.speed << " autokick " << c.autokick;
        EXPECT_EQ(p->mAcc.vz, 0);
    }
}

// The manual balance: at |mBalance| 4000 the manual goes on, at 4001 it ends,
// backward out of a manual with a bail (type 6), forward out of a nose manual
// with a bail (type 0), the other way cleanly.
TEST_F(Ride, ManualEndsBeyondFourThousand)
{
    // Stat 9 at 0: the balance gains (b / 28) x 40 / 20 + speed x 40 / 20 on
    // the tenth frame.
    struct Case {
        int manual, balance, speed;
        bool ends;
        int bail; // bail script, or -1 for a clean end
    } cases[] = {
        {1, 3010, 388, false, -1},  {1, 3011, 388, true, 6},   {1, -3010, -388, false, -1},
        {1, -3011, -388, true, -1}, {2, -3011, -388, true, 0}, {2, 3011, 388, true, -1},
    };
    for (const auto& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        p->mVel = Along(p, 50); // fast: a bail of type 0 keeps its type
        p->mManual = c.manual;
        p->mManualFrames = 9;
        p->mBalance = c.balance;
        p->mBalanceSpeed = c.speed;
        gScripts.clear();
        gAnims.clear();
        p->UpdateManualBalance();
        const std::string what = std::to_string(c.manual) + " " + std::to_string(c.balance);
        EXPECT_EQ(p->mManualFrames, 10) << what;
        if (!c.ends) {
            EXPECT_EQ(p->mBalance, c.balance < 0 ? -4000 : 4000) << what;
            EXPECT_EQ(p->mManual, c.manual) << what;
            continue;
        }
        EXPECT_EQ(p->mBalance, 0) << what;
        EXPECT_EQ(p->mManual, 0) << what;
        if (c.bail >= 0) {
            EXPECT_EQ(p->mBailing, 1) << what;
            EXPECT_EQ(gScripts, std::vector<int>{c.bail}) << what;
        } else {
            EXPECT_EQ(p->mBailing, 0) << what;
            EXPECT_TRUE(Has(gAnims, kAnimLand)) << what;
        }
    }
}

// With the perfect-balance cheat a manual that would tip stays level and goes on.
TEST_F(Ride, PerfectBalanceCheatKeepsTheManualLevel)
{
    CheatPerfectBalance = 1;
    CPelko* p = Skater(0, -30, 0);
    p->mVel = Along(p, 50);
    p->mManual = 1;
    p->mManualFrames = 9;
    p->mBalance = 3011;
    p->mBalanceSpeed = 388;
    p->UpdateManualBalance();
    EXPECT_EQ(p->mBalance, 0);
    EXPECT_EQ(p->mManual, 1);
    EXPECT_EQ(p->mBailing, 0);
    CheatPerfectBalance = 0;
}

// A queued manual starts at touchdown: its script sets mManual; the balance
// then leans to the manual's side (a nose manual forward), the minimum drift
// growing with stat 9, and the kick of 4000 is set for the next one.
TEST_F(Ride, QueuedManualStartsLeaningToItsSide)
{
    struct Case {
        int manual, points, balance, kick, speed, after;
    } cases[] = {
        {1, 5, 100, 0, 3, 100},
        {2, 5, 100, 0, -3, -100},
        {2, 5, -100, 500, -3, -600},
        {1, 0, -100, 0, 0, 100},
    };
    for (const auto& c : cases) {
        gRidePoints[9] = int8_t(c.points);
        CPelko* p = Skater(0, -30, 0);
        p->mQueuedManual = ManualScript(c.manual);
        p->mBalance = c.balance;
        p->mBalanceKick = c.kick;
        gScripts.clear();
        p->StartQueuedManual(1);
        EXPECT_EQ(gScripts, std::vector<int>{9});
        EXPECT_EQ(p->mQueuedManual, nullptr);
        EXPECT_EQ(p->mManualFromGround, 1);
        EXPECT_EQ(p->mManualFriction, 20);
        EXPECT_EQ(p->mBalanceSpeed, c.speed) << c.manual << " " << c.points;
        EXPECT_EQ(p->mBalance, c.after) << c.manual << " " << c.balance;
        EXPECT_EQ(p->mBalanceKick, 4000);
        EXPECT_EQ(p->mManualStart, p->mPos);
    }
    // Not while bailing.
    CPelko* p = Skater(0, -30, 0);
    p->mBailing = 1;
    p->mQueuedManual = ManualScript(1);
    gScripts.clear();
    p->StartQueuedManual(1);
    EXPECT_TRUE(gScripts.empty());
}

namespace {

// Surfaces raised over the floor: a kerb top sloping up toward +x
// (x -100..100), a crest falling away toward +x, a vert ramp face (non-solid
// and solid), and a rough patch of terrain 5.
class RideSurfaces : public Ride {
protected:
    std::vector<PsxModel> ExtraModels() override
    {
        return {
            // Kerb: 30 degrees up toward +x at z -100..100, around x = 0, from y = -100.
            CollisionModel({Slope(-100, -100, 100, -215, 100)}),
            // Crest: falling away 50 degrees toward +x at z 200..400.
            CollisionModel({[] {
                ColFace f = Slope(-100, -250, 100, -12, 100);
                for (PsxVertex& v : f.c)
                    v.z = int16_t(v.z + 300);
                return f;
            }()}),
            // Vert faces at z -400..-200: 30 degrees, written with 0x80 (read back
            // clear: not solid) at x -300..-100, and solid at x 100..300.
            CollisionModel({[] {
                ColFace f = Slope(-300, -100, -100, -215, 100, kVert, 0x80);
                for (PsxVertex& v : f.c)
                    v.z = int16_t(v.z - 300);
                return f;
            }()}),
            CollisionModel({[] {
                ColFace f = Slope(100, -100, 300, -215, 100, kVert);
                for (PsxVertex& v : f.c)
                    v.z = int16_t(v.z - 300);
                return f;
            }()}),
            // A rough patch 2 units above the floor at x 250..350, z -350..-250... kept
            // clear of the others: centred at (300, 300).
            CollisionModel({[] {
                ColFace f = FloorSquare(-2, 50, 300, 300);
                f.usage = kTerrain5;
                return f;
            }()}),
        };
    }
    // Height (whole units) of a slope face at x.
    static double SlopeY(double x0, double y0, double x1, double y1, double x)
    {
        return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
};

} // namespace

// Tilted more than 60 degrees from a face that lies within 45 degrees of world
// up, the skater steps onto it (a kerb) instead of bouncing off.
TEST_F(RideSurfaces, KerbIsSteppedOnto)
{
    // Travel +x at the kerb's foot, the skater's up tilted 70 degrees about x.
    CPelko* p = Skater(-60, -130, 0);
    p->mUp.Set(0, -1401, 3849);
    p->mRight.Set(0, 3849, 1401);
    p->CopyMatrixFromVectors();
    p->mVel = CVector(10 * U, 0, 0);
    GroundStep(p);
    const CSVector n(-2042, -3551, 0);
    EXPECT_EQ(p->mPhysicsState, PHYSICS_ON_GROUND);
    EXPECT_NE(p->mPos, p->mOldPos) << "no bounce";
    EXPECT_NEAR(p->mNormal.vx, n.vx, 40);
    EXPECT_NEAR(p->mNormal.vy, n.vy, 40);
    // Set on the face.
    const double above = SlopeY(-100, -100, 100, -215, p->mPos.vx / 4096.0) - p->mPos.vy / 4096.0;
    EXPECT_GT(above, 20);
    EXPECT_LT(above, 40);
}

// The ground snap sets the skater 30 units above the face along its up,
// except when that would move it by less than one unit: then it stays. The
// expected snap comes from the same probe the step makes.
TEST_F(RideSurfaces, SnapOfLessThanAUnitLeavesTheSkater)
{
    int kept = 0, moved = 0;
    for (int k = -3 * U; k <= 3 * U; k += 256) {
        const double face = SlopeY(-100, -100, 100, -215, 7);
        CPelko* p = Skater(7, 0, 0);
        p->mPos.vy = p->mOldPos.vy = int(std::lround((face - 30) * U)) + k;
        const CVector at = p->mPos;
        SCollisionLine l{};
        l.Start = at + CVector(0, -70 * U, 0);
        l.End = at + CVector(0, 186 * U, 0);
        M3dColij_SetupLine(&l);
        M3dZone_CollideLine(&l, 1);
        ASSERT_NE(l.pHitItem, nullptr);
        const CVector target = l.HitPoint - CVector(0, 30 * U, 0);
        const bool small = (target - at).Length() < 1;
        GroundStep(p);
        EXPECT_EQ(p->mPos, small ? at : target) << k;
        (small ? kept : moved)++;
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(moved, 0);
}

// Over a crest sharper than 43 degrees the skater leaves the ground unless it
// moves down.
TEST_F(RideSurfaces, CrestLaunchesUnlessMovingDown)
{
    for (int vy : {0, -U, U}) {
        const double y = SlopeY(-100, -250, 100, -12, 0);
        CPelko* p = Skater(0, int(std::lround(y)) - 30, 300);
        p->mVel = CVector(U, vy, 0);
        GroundStep(p);
        EXPECT_EQ(p->mPhysicsState, vy >= 1 ? PHYSICS_ON_GROUND : PHYSICS_IN_AIR) << vy;
    }
}

// With Up held on a surface bending more than 22 degrees the snap limit
// doubles from 116 to 232 units.
TEST_F(RideSurfaces, UpDoublesTheSnapLimitOnABend)
{
    struct Case {
        int distance; // of the face from the probe's start, 70 units up
        bool up;
        EPhysicsState state;
    } cases[] = {
        {110, false, PHYSICS_ON_GROUND}, {110, true, PHYSICS_ON_GROUND}, {150, false, PHYSICS_IN_AIR},
        {150, true, PHYSICS_ON_GROUND},  {225, true, PHYSICS_ON_GROUND}, {240, true, PHYSICS_IN_AIR},
    };
    for (const auto& c : cases) {
        const double face = SlopeY(-100, -100, 100, -215, 0);
        CPelko* p = Skater(0, 0, 0);
        p->mPos.vy = p->mOldPos.vy = int(std::lround((face - c.distance + 70) * U));
        pad = SControl{};
        pad.Up.IsDown = c.up;
        GroundStep(p);
        EXPECT_EQ(p->mPhysicsState, c.state) << c.distance << " up " << c.up;
    }
}

// At a vert face, Up held for less than 5 ticks rides its invisible plane; 5
// or more launches a transfer, a quarter of the speed pushed off the ramp and
// half the vertical speed. A solid vert face never launches.
TEST_F(RideSurfaces, VertFaceRidesOrTransfersByUpHeld)
{
    struct Case {
        int x;
        int ticks; // Up held
        EPhysicsState state;
    } cases[] = {
        {-200, 0, PHYSICS_ON_INVISIBLE}, {-200, 4, PHYSICS_ON_INVISIBLE}, {-200, 5, PHYSICS_IN_AIR},
        {-200, 30, PHYSICS_IN_AIR},      {200, 30, PHYSICS_ON_INVISIBLE},
    };
    for (const auto& c : cases) {
        const double face = SlopeY(c.x - 100, -100, c.x + 100, -215, c.x);
        CPelko* p = Skater(c.x, int(std::lround(face)) - 30, -300);
        p->mVel = CVector(8 * U, -2 * U, 0);
        pad = SControl{};
        pad.Up.IsDown = c.ticks > 0;
        p->mUpHeldSince = c.ticks > 0 ? GClock - c.ticks : 0;
        GroundStep(p);
        EXPECT_EQ(p->mPhysicsState, c.state) << c.x << " " << c.ticks;
        if (c.state == PHYSICS_IN_AIR) {
            // vx loses MulFixed(nx, speed / 4) with nx < 0: pushed away from the ramp.
            EXPECT_GT(p->mVel.vx, 8 * U) << c.ticks;
            EXPECT_EQ(p->mComboOpen, 1);
        }
    }
}

// Rough terrain brakes at any speed.
TEST_F(RideSurfaces, RoughTerrainBrakesAtAnySpeed)
{
    for (int speed : {10 * U, 70 * U}) {
        gAutokick = 0;
        CPelko* p = Skater(260, -32, 300);
        p->mVel.Set(speed, 0, 0);
        GroundStep(p);
        EXPECT_EQ(p->mTerrain, 5);
        EXPECT_EQ(p->mAcc.vx, -ZKSTUB_MulFixed(120, speed)) << speed;
    }
}

// ---- Air and landing ------------------------------------------------------------

// Flying into the wallridable wall at z = 300: a wallride needs Triangle held
// or released within 20 frames; head-on within 30 degrees, an overhang, or
// within 40 ticks of the last wallride bails; without Triangle the wall
// bounces the skater back.
TEST_F(Ride, WallrideNeedsTriangleAndAShallowContact)
{
    enum Outcome { WALLRIDE, BAIL, BOUNCE };
    struct Case {
        const char* what;
        double degrees; // from head-on
        bool held;
        int released;
        int sinceLast;
        Outcome outcome;
    } cases[] = {
        {"held", 60, true, 0, 1000, WALLRIDE},
        {"released 19 frames ago", 60, false, 19, 1000, WALLRIDE},
        {"released 20 frames ago", 60, false, 20, 1000, BOUNCE},
        {"head-on within 30 degrees", 25, true, 0, 1000, BAIL},
        {"40 ticks after the last", 60, true, 0, 40, BAIL},
        {"41 ticks after the last", 60, true, 0, 41, WALLRIDE},
    };
    for (const Case& c : cases) {
        const double r = c.degrees * M_PI / 180;
        CPelko* p = Skater(0, -100, 280, std::sin(r), std::cos(r));
        p->mPhysicsState = PHYSICS_IN_AIR;
        p->mVel = Along(p, 50);
        p->mLastWallrideTime = GClock - c.sinceLast;
        pad = SControl{};
        pad.Triangle.IsDown = c.held;
        pad.Triangle.ReleasedFrames = c.released;
        Events_Clear();
        gScripts.clear();
        gAnims.clear();
        AirStep(p);
        switch (c.outcome) {
        case WALLRIDE:
            // Along the wall toward +x, the wall at +z is on the skater's left.
            EXPECT_EQ(gAnims, std::vector<int>{kAnimWallrideLeft}) << c.what;
            EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_WALLRIDE) << c.what;
            EXPECT_EQ(p->mLastWallrideTime, GClock) << c.what;
            EXPECT_EQ(p->mUp, CVector(0, 0, -4096)) << c.what;
            EXPECT_NEAR(p->mPos.vz, 270 * U, U) << c.what << ": 30 units off the wall";
            EXPECT_TRUE(Has(gRideSounds, kSfxWallrideStart)) << c.what;
            break;
        case BAIL:
            EXPECT_EQ(p->mBailing, 1) << c.what;
            EXPECT_EQ(gScripts, std::vector<int>{0}) << c.what;
            EXPECT_EQ(p->mPos, p->mOldPos) << c.what;
            break;
        case BOUNCE:
            EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR) << c.what;
            EXPECT_EQ(p->mBailing, 0) << c.what;
            // Off the wall by a quarter unit, give or take the random kick.
            EXPECT_LE(p->mVel.vz, -1024 - 205 + 8192) << c.what;
            EXPECT_LT(p->mPos.vz, 300 * U) << c.what;
            break;
        }
    }
}

// An overhanging wall (its normal pointing down) bails a wallride.
TEST_F(Ride, OverhangBailsTheWallride)
{
    // 30 units in front of it, flying up into it.
    CPelko* p = Skater(-115, -124, -300, 1, 0);
    p->mPhysicsState = PHYSICS_IN_AIR;
    p->mVel = CVector(26 * U, -45 * U, 0);
    pad.Triangle.IsDown = 1;
    AirStep(p);
    EXPECT_EQ(p->mBailing, 1);
    EXPECT_EQ(gScripts, std::vector<int>{0});
}

// Kept as written: the bounce off a wall that cannot be ridden gives a
// quarter unit of normal speed and, one time in three, a random sideways kick
// of up to 2 units.
TEST_F(Ride, WallBounceKicksSidewaysOneTimeInThree)
{
    Utils_SeedRandom(kUtilsLevelSeed);
    int kicks = 0;
    constexpr int kTries = 60;
    for (int i = 0; i < kTries; i++) {
        CPelko* p = Skater(0, -100, 280, 0, 1);
        p->mPhysicsState = PHYSICS_IN_AIR;
        p->mVel = Along(p, 40);
        AirStep(p);
        ASSERT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
        // Head-on: a quarter unit (and the bounce's 205) off the wall, and
        // with the kick up to 2 units more either way on x and z.
        const int vz = -1024 - 205;
        EXPECT_LE(std::abs(p->mVel.vx), 2 * U);
        EXPECT_LE(std::abs(p->mVel.vz - vz), 2 * U);
        if (p->mVel.vx != 0 || p->mVel.vz != vz)
            kicks++;
    }
    EXPECT_GT(kicks, kTries / 6);
    EXPECT_LT(kicks, kTries / 2);
}

// Landing: at 30 units a frame or less the landing angle never bails nor sets
// a quality flag; beyond that, within 10 degrees of the board is clean,
// beyond 45 sketchy, beyond about 66 a bail. Kept as written: the bail's side
// comes from the skater's right vector (type 0 when the motion has a positive
// part along it, else 2; mirrored in the flipped stance).
TEST_F(Ride, LandingAngleSpeedAndSide)
{
    struct Case {
        const char* what;
        double speed, degrees; // of the motion from the board's line
        bool flipped;
        int clean, sketchy, bail;
    } cases[] = {
        {"30 units across", 30, 90, false, 0, 0, -1},
        {"31 units along", 31, 0, false, 1, 0, -1},
        {"40 units at 50 degrees", 40, 50, false, 0, 1, -1},
        {"50 units at 70 degrees right", 50, 70, false, 0, 1, 0},
        {"50 units at 70 degrees left", 50, -70, false, 0, 1, 2},
        {"50 units at 70 degrees right, flipped", 50, 70, true, 0, 1, 2},
    };
    for (const Case& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        if (c.flipped)
            p->mExtraFlags |= EXTRAFLAGS_FLIPANIM;
        const double r = c.degrees * M_PI / 180;
        // Motion at the angle toward the skater's right (-z for travel +x).
        p->mVel = CVector(int(std::lround(c.speed * U * std::cos(r))), 0,
                          int(std::lround(c.speed * U * std::sin(r) * p->mRight.vz / 4096)));
        p->mPrevOldPos = p->mOldPos - p->mVel;
        gScripts.clear();
        p->CheckLanding(CSVector(0, -4096, 0));
        EXPECT_EQ(p->mCleanLanding, c.clean) << c.what;
        EXPECT_EQ(p->mSketchyLanding, c.sketchy) << c.what;
        EXPECT_EQ(p->mBailing, c.bail >= 0 ? 1 : 0) << c.what;
        if (c.bail >= 0) {
            EXPECT_EQ(gScripts, std::vector<int>{c.bail}) << c.what;
        }
    }
}

// A bail across the board turns the skater to face its last move; with no
// last move (a standing landing) it keeps its forward instead of dividing by
// a zero length.
TEST_F(Ride, AcrossLandingFacesTheLastMoveOrKeepsForward)
{
    for (bool moved : {true, false}) {
        CPelko* p = Skater(0, -30, 0);
        p->mVel = CVector(0, 0, 50 * U);
        p->mPrevOldPos = moved ? p->mOldPos - CVector(3 * U, 0, 4 * U) : p->mOldPos;
        const CVector before = p->mForward;
        p->CheckLanding(CSVector(0, -4096, 0));
        EXPECT_EQ(p->mBailing, 1);
        if (moved) {
            // Minus the normalised move (3, 0, 4) / 5, turned round by TurnAround first.
            EXPECT_NEAR(p->mForward.vx, -2458, 8);
            EXPECT_NEAR(p->mForward.vz, -3277, 8);
        } else {
            EXPECT_EQ(p->mForward, before);
            EXPECT_EQ(p->mUp, CVector(0, -4096, 0));
        }
    }
}

// A fall longer than the landing allowance bails, at any speed.
TEST_F(Ride, LandingBeyondTheFallAllowanceBails)
{
    for (int fall : {500, 501}) {
        CPelko* p = Skater(0, -30, 0);
        p->mLandFactor = 500;
        p->mFallDistance = fall * U;
        p->CheckLanding(CSVector(0, -4096, 0));
        EXPECT_EQ(p->mBailing, fall > 500 ? 1 : 0) << fall;
    }
}

// A flip lands within 300 units of a whole turn: 300 lands, 301 bails, either
// way round; a trick that may not land bails with its bail type.
TEST_F(Ride, FlipLandsWithinThreeHundredUnits)
{
    struct Case {
        int speed, angle, mayLand;
        bool bails;
    } cases[] = {
        {-10, 300, 1, false}, {-10, 301, 1, true}, {-10, 4096 + 300, 1, false},
        {10, 3796, 1, false}, {10, 3795, 1, true}, {10, 3796, 0, true},
    };
    for (const auto& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        p->mFlipTurns = 1;
        p->mFlipSpeed = c.speed;
        p->mFlipAngle = c.angle;
        p->mTrickMayLand = c.mayLand;
        p->mBailType = 7;
        gScripts.clear();
        p->CheckTrickLanding();
        EXPECT_EQ(p->mBailing, c.bails ? 1 : 0) << c.speed << " " << c.angle;
        if (c.bails) {
            EXPECT_EQ(gScripts, std::vector<int>{7});
        }
    }
}

// Landing tilted far from the face and from world up, fast downward or nearly
// upside down, bails with type 3.
TEST_F(Ride, TiltedLandingBails)
{
    CPelko* p = Skater(0, -30, 0);
    p->mUp.Set(4096, 0, 0);
    p->mRight.Set(0, 4096, 0);
    p->CopyMatrixFromVectors();
    p->mVel.Set(0, 150001, 0);
    p->CheckLandingUpright(CSVector(0, -4096, 0));
    EXPECT_EQ(p->mBailing, 1);
    EXPECT_EQ(gScripts, std::vector<int>{3});
    EXPECT_EQ(p->mVel, CVector(40960, 0, 0));
}

// The air step lands on the floor and runs the landing checks.
TEST_F(Ride, FallingOntoTheFloorLands)
{
    CPelko* p = Skater(0, -50, 0);
    p->mPhysicsState = PHYSICS_IN_AIR;
    p->mVel = CVector(5 * U, 60 * U, 0);
    AirStep(p);
    EXPECT_EQ(p->mPhysicsState, PHYSICS_ON_GROUND);
    EXPECT_EQ(p->mLandTime, GClock);
    EXPECT_EQ(p->mVel.vy, 0) << "the normal part is gone";
    EXPECT_NEAR(p->mPos.vy, -30 * U, U);
}

// ---- Jumps ----------------------------------------------------------------------

// The jump impulse with stats 0 and 2 at 50 (5 points): a charge of 1 and the
// full charge of 10 frames; the climb boost of a tilted jump.
TEST_F(Ride, JumpImpulseAndClimbBoost)
{
    EXPECT_EQ(Ride_FullCharge(50, 50), 10);
    EXPECT_EQ(Ride_FullCharge(0, 19), 15);
    EXPECT_EQ(Ride_FullCharge(0, 20), 14);
    EXPECT_EQ(Ride_JumpImpulse(50, 50, 1, 10), -94677);
    EXPECT_EQ(Ride_JumpImpulse(50, 50, 10, 10), -131172);
    struct Case {
        int climb, result;
    } cases[] = {
        {500, -100000},  {501, -100000 * 399 / 200 * 150 / 100}, {600, -100000 * 300 / 200 * 150 / 100}, {700, -150000},
        {5000, -150000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ride_ClimbBoost(-100000, c.climb), c.result) << c.climb;
}

namespace {

class Jumps : public Ride {
protected:
    // Holds X for `frames` frames on the ground, then releases it.
    void ChargeAndRelease(CPelko* p, int frames)
    {
        pad.Cross.IsDown = 1;
        for (int i = 0; i < frames; i++) {
            p->DoJumps();
            GClock += 1;
        }
        pad.Cross.IsDown = 0;
        p->DoJumps();
    }
    void UpPressAt(CPelko* p, int age)
    {
        p->mButtonEvents[p->mButtonEventPos] = {1, 1, GClock - age};
        p->mButtonEventPos = (p->mButtonEventPos + 1) % kButtonEvents;
    }
    CPelko* Standing()
    {
        for (int i = 0; i < 10; i++)
            gRidePoints[i] = 0;
        gRidePoints[0] = gRidePoints[2] = 5;
        CPelko* p = Skater(0, -30, 0);
        return p;
    }
};

} // namespace

// A standing jump with stats 0 and 2 at 5 points: one frame of charge adds
// -94677 to mVel.y, the full charge of 10 frames -131172 (and more frames add
// nothing).
TEST_F(Jumps, StandingJumpByCharge)
{
    struct Case {
        int frames, impulse, weak;
    } cases[] = {{1, -94677, 1}, {9, Ride_JumpImpulse(50, 50, 9, 10), 1}, {10, -131172, 0}, {14, -131172, 0}};
    for (const auto& c : cases) {
        CPelko* p = Standing();
        ChargeAndRelease(p, c.frames);
        EXPECT_EQ(p->mVel.vy, c.impulse) << c.frames;
        EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
        EXPECT_EQ(p->mJumpCount, 1);
        EXPECT_EQ(p->mWeakJumpCount, c.weak) << c.frames;
        EXPECT_EQ(p->mJumpCharge, 0);
        EXPECT_TRUE(Has(gAnims, kAnimOllie)) << "an ollie";
        EXPECT_TRUE(Has(gRideSounds, kSfxOllieConcrete));
    }
}

// A tilted skater jumps by stat 0; a climb of more than 500 units above the
// last upright point multiplies the jump.
TEST_F(Jumps, TiltedJumpAfterAClimb)
{
    struct Case {
        int climb, impulse;
    } cases[] = {
        {500, Ride_JumpImpulse(50, 30, 1, 10)},
        {501, Ride_ClimbBoost(Ride_JumpImpulse(50, 30, 1, 10), 501)},
        {800, Ride_JumpImpulse(50, 30, 1, 10) * 3 / 2},
    };
    for (const auto& c : cases) {
        CPelko* p = Standing();
        p->mUp.Set(0, -2000, 3574);
        p->mUprightY = 0;
        p->mGroundY = -c.climb * U;
        ChargeAndRelease(p, 1);
        EXPECT_EQ(p->mVel.vy, c.impulse) << c.climb;
    }
}

// Releasing X within 20 ticks of rolling off a ledge still jumps; later not.
TEST_F(Jumps, ReleaseAfterRollingOffALedge)
{
    for (int airborne : {20, 21}) {
        CPelko* p = Standing();
        pad.Cross.IsDown = 1;
        p->DoJumps();
        p->mPhysicsState = PHYSICS_IN_AIR;
        p->mTakeoffTime = GClock - airborne;
        pad.Cross.IsDown = 0;
        p->DoJumps();
        EXPECT_EQ(p->mJumpCount, airborne <= 20 ? 1 : 0) << airborne;
    }
}

// The Up presses before the release: one within 20 ticks makes a NOLLIE, two
// within 35 a BONELESS with 5 units more upward speed; neither from a wallride
// or a manual unless in nollie stance, where every jump is one.
TEST_F(Jumps, NollieAndBonelessFromUpPresses)
{
    const int plain = -94677;
    const int higher = plain - 20480; // a boneless: 5 units more
    struct Case {
        const char* what;
        std::vector<int> ages; // of the Up presses, oldest first
        EPhysicsState state;
        int manual, nollie;
        const char* trick; // nullptr: a plain ollie
        int anim;
        int vy;
    } cases[] = {
        {"no press", {}, PHYSICS_ON_GROUND, 0, 0, nullptr, kAnimOllie, plain},
        {"one press", {5}, PHYSICS_ON_GROUND, 0, 0, "NOLLIE", kAnimNollie, plain},
        {"one press 21 ticks ago", {21}, PHYSICS_ON_GROUND, 0, 0, nullptr, kAnimOllie, plain},
        {"two presses", {30, 5}, PHYSICS_ON_GROUND, 0, 0, "BONELESS", kAnimBoneless, higher},
        {"two presses, the first 36 ago", {36, 5}, PHYSICS_ON_GROUND, 0, 0, "NOLLIE", kAnimNollie, plain},
        {"one press in a manual", {5}, PHYSICS_ON_GROUND, 1, 0, nullptr, kAnimOllie, plain},
        {"nollie stance, no press", {}, PHYSICS_ON_GROUND, 0, 1, "NOLLIE", kAnimNollie, plain},
        {"nollie stance in a manual, two presses", {30, 5}, PHYSICS_ON_GROUND, 1, 1, "BONELESS", kAnimBoneless, higher},
    };
    for (const Case& c : cases) {
        CPelko* p = Standing();
        p->mManual = c.manual;
        p->mNollie = c.nollie;
        pad.Cross.IsDown = 1;
        p->DoJumps();
        for (int age : c.ages)
            UpPressAt(p, age);
        Events_Clear();
        gAnims.clear();
        // In a manual the press frame has already stacked the MANUAL.
        const int stacked = p->mPanel.mNumTricks;
        pad.Cross.IsDown = 0;
        p->DoJumps();
        EXPECT_EQ(p->mJumpCount, 1) << c.what;
        EXPECT_EQ(p->mVel.vy, c.vy) << c.what;
        EXPECT_TRUE(Has(gAnims, c.anim)) << c.what;
        const std::vector<Scored> tricks = TricksScored();
        if (c.trick != nullptr) {
            const int points = std::string(c.trick) == "BONELESS" ? 250 : 200;
            ASSERT_EQ(tricks.size(), 1u) << c.what;
            EXPECT_EQ(tricks[0].name, c.trick) << c.what;
            EXPECT_EQ(tricks[0].points, points) << c.what;
            // Still in the air: the trick tops the panel's open combo.
            ASSERT_EQ(p->mPanel.mNumTricks, stacked + 1) << c.what;
            EXPECT_STREQ(p->mPanel.mTrickStack[stacked].mpName, c.trick) << c.what;
            EXPECT_EQ(p->mPanel.mTrickStack[stacked].mPoints, points) << c.what;
            EXPECT_EQ(p->mComboHasTrick, 1) << c.what;
        } else {
            EXPECT_TRUE(tricks.empty()) << c.what;
            EXPECT_EQ(p->mPanel.mNumTricks, stacked) << c.what;
        }
    }
}

// A jump off a wall is a WALLIE: full charge, 15 units more upward speed and
// no nollie or boneless.
TEST_F(Jumps, WallieOffAWall)
{
    CPelko* p = Standing();
    p->mPhysicsState = PHYSICS_IN_WALLRIDE;
    p->mComboOpen = 1;
    p->mUp.Set(0, 0, -4096);
    pad.Cross.IsDown = 1;
    p->DoJumps();
    UpPressAt(p, 5);
    pad.Cross.IsDown = 0;
    p->DoJumps();
    EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
    EXPECT_TRUE(TrickScored("WALLIE"));
    EXPECT_FALSE(TrickScored("NOLLIE"));
    // Tilted on the wall: the stat-0 jump at full charge.
    EXPECT_EQ(p->mVel.vy, -61440 + Ride_JumpImpulse(50, 30, 10, 10));
}

// While bailing X does nothing; after the run has ended a ground jump is
// dropped but one off a wall still fires; a held pause-menu press arms nothing.
TEST_F(Jumps, BailEndOfRunAndBlock)
{
    CPelko* p = Standing();
    p->mBailing = 1;
    pad.Cross.IsDown = 1;
    p->DoJumps();
    EXPECT_EQ(p->mJumpCharge, 0);
    EXPECT_EQ(p->mJumpPending, 0);
    EXPECT_EQ(p->mCrouching, 0);

    GEndOfRun = 1;
    for (EPhysicsState s : {PHYSICS_ON_GROUND, PHYSICS_IN_WALLRIDE}) {
        p = Standing();
        p->mPhysicsState = s;
        ChargeAndRelease(p, 3);
        EXPECT_EQ(p->mJumpCount, s == PHYSICS_IN_WALLRIDE ? 1 : 0) << s;
    }
    GEndOfRun = 0;

    p = Standing();
    p->mJumpBlockTime = GClock;
    pad.Cross.IsDown = 1;
    p->DoJumps();
    EXPECT_EQ(p->mJumpPending, 0);
    EXPECT_EQ(p->mCrouching, 0);
    EXPECT_EQ(p->mJumpCharge, 1);
}

// The touchdown after a jump: the landing sound by terrain, the landing
// animation and the combo banked.
TEST_F(Jumps, TouchdownLandsTheCombo)
{
    struct Case {
        int terrain, sound;
    } cases[] = {{0, kSfxLandConcrete}, {3, kSfxLandDirt}, {2, kSfxLandWood}, {6, -1}, {12, kSfxLandMetal}};
    for (const auto& c : cases) {
        CPelko* p = Standing();
        p->mAirAnimStarted = 1;
        p->mLastPhysicsState = PHYSICS_IN_AIR;
        p->mTerrain = c.terrain;
        p->mComboOpen = 1;
        gRideSounds.clear();
        gAnims.clear();
        p->DoJumps();
        EXPECT_EQ(p->mAirAnimStarted, 0);
        EXPECT_EQ(p->mComboOpen, 0) << "landed";
        EXPECT_TRUE(Has(gAnims, kAnimLand));
        if (c.sound >= 0)
            EXPECT_EQ(gRideSounds, std::vector<int>{c.sound}) << c.terrain;
        else
            EXPECT_TRUE(gRideSounds.empty()) << c.terrain;
    }
}

// ---- Wallride and plants ----------------------------------------------------------

// Riding along the wall at z = 300: the skater stays on it, 30 units off; past
// its end the wall is gone and the skater is in the air.
TEST_F(Ride, WallrideFollowsTheWallAndEndsWithIt)
{
    CPelko* p = Skater(0, -150, 270);
    p->mPhysicsState = PHYSICS_IN_WALLRIDE;
    // Up is the wall's normal; travel +x.
    p->mUp.Set(0, 0, -4096);
    p->mForward.Set(-4096, 0, 0);
    p->mRight.Set(0, -4096, 0);
    p->CopyMatrixFromVectors();
    // As the wallride's start leaves them: the wall is the ground.
    p->mNormal = CSVector(0, 0, -4096);
    p->mSmoothUp = p->mUp;
    p->mVel.Set(30 * U, -10 * U, 0);
    int frames = 0;
    while (p->mPhysicsState == PHYSICS_IN_WALLRIDE && frames < 40) {
        p->mOldMatrix = p->mMatrix;
        p->mOldPos = p->mPos;
        p->mAcc.Set(0, 0, 0);
        p->DoPhysicsWallride();
        p->mVel += p->mAcc;
        frames++;
        if (p->mPhysicsState == PHYSICS_IN_WALLRIDE) {
            EXPECT_NEAR(p->mPos.vz, 270 * U, U) << frames;
        }
    }
    EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
    EXPECT_GT(p->mPos.vx, 150 * U) << "rode to the wall's end";
}

// A footplant throws the skater up with a full-charge jump, 5 units slower
// along its travel.
TEST_F(Ride, FootplantJumpsBack)
{
    gRidePoints[0] = gRidePoints[2] = 5;
    CPelko* p = Skater(0, -30, 0);
    p->mComboOpen = 1;
    p->mVel = Along(p, 20);
    p->DoPhysicsFootplant();
    EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
    EXPECT_TRUE(TrickScored("FOOTPLANT"));
    EXPECT_EQ(p->mVel.vx, 20 * 4096 - 5 * 4096);
    EXPECT_EQ(p->mVel.vy, -131172);
}

// ---- Moves, pushes and poses ----------------------------------------------------

// The collision move takes the first of the full move and the moves on fewer
// axes that crosses nothing, so the skater never ends inside the wall.
TEST_F(Ride, MoveToFallsBackToFewerAxes)
{
    struct Case {
        const char* what;
        CVector to;
        CVector at;
    } cases[] = {
        {"free", {280 * U, -31 * U, 5 * U}, {280 * U, -31 * U, 5 * U}},
        {"through the wall: z alone", {310 * U, -30 * U, 5 * U}, {290 * U, -30 * U, 5 * U}},
        {"through the wall: y and z", {310 * U, -32 * U, 5 * U}, {290 * U, -32 * U, 5 * U}},
    };
    for (const Case& c : cases) {
        CPelko* p = Skater(290, -30, 0);
        p->MoveTo(c.to.vx, c.to.vy, c.to.vz);
        EXPECT_EQ(p->mPos, c.at) << c.what;
    }
    // Once the side clearance has placed the skater, a move is taken as it is.
    CPelko* p = Skater(290, -30, 0);
    p->mMoveDone = 1;
    p->MoveTo(310 * U, -30 * U, 0);
    EXPECT_EQ(p->mPos, CVector(310 * U, -30 * U, 0));
}

// The side clearance finds the hard wall on the skater's right and pushes the
// skater out by the probe's distance; nothing on the left.
TEST_F(Ride, SideProbePushesOutFromAWall)
{
    CPelko* p = Skater(295, -30, 0, 0, -1); // travel -z: right is +x
    ASSERT_EQ(p->mRight, CVector(4096, 0, 0));
    EXPECT_EQ(p->SideProbe(-1, 10, 0), 0);
    EXPECT_EQ(p->mPos, CVector(295 * U, -30 * U, 0));
    EXPECT_EQ(p->SideProbe(1, 10, 0), 1);
    EXPECT_EQ(p->mPos, CVector(285 * U, -30 * U, 0));
    EXPECT_EQ(p->mMoveDone, 1);
}

// The frame's side clearance probes both sides and bounces off what it finds:
// drifting into the wall on the right, the skater is put 10 units out with
// its speed into the wall gone.
TEST_F(Ride, SideClearanceBouncesAndPushesOut)
{
    CPelko* p = Skater(295, -30, 0, 0, -1); // right is +x, toward the wall
    p->mVel.Set(2 * U, 0, -10 * U);
    p->Unwedge();
    EXPECT_EQ(p->mPos, CVector(285 * U, -30 * U, 0));
    EXPECT_EQ(p->mVel.vx, -205);
    EXPECT_EQ(p->mVel.vz, -10 * U);
}

// Pushing: Autokick starts a push from rest; on frames 11..15 of the push the
// skater is kicked along its travel by 4 units (8 with Square held) while
// slower than the push speed; not while turning sharply.
TEST_F(Ride, PushKicksOnItsFrames)
{
    struct Case {
        const char* what;
        int anim, frame, speed;
        bool square, sharp;
        int kick; // units of -mForward in mAcc
        bool starts;
    } cases[] = {
        {"from rest", kAnimRoll, 0, 0, false, false, 0, true},
        {"push frame 12", kAnimPushKick, 12, 0, false, false, 4, false},
        {"push frame 12 with square", kAnimPushKick, 12, 0, true, false, 8, false},
        {"push frame 10", kAnimPushKick, 10, 0, false, false, 0, false},
        {"push frame 12 at push speed", kAnimPushKick, 12, 27 * U + U / 2, false, false, 0, false},
        {"turning sharply", kAnimPushKick, 12, 0, false, true, 0, false},
    };
    for (const Case& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        p->mAnim = uint16_t(c.anim);
        p->mFrame = int16_t(c.frame);
        p->mAnimFinished = 0;
        p->mPushTimer = 5;
        p->mPushSoundDue = 1;
        p->mPushSpeed = 111908; // (0 + 170) x 184320 / 280
        p->mVel = CVector(c.speed, 0, 0);
        pad = SControl{};
        pad.Square.IsDown = c.square;
        p->mSharpTurn = p->mTurnInput = c.sharp;
        if (c.starts)
            p->mPushTimer = 0;
        gAnims.clear();
        gRideSounds.clear();
        p->Push();
        EXPECT_EQ(p->mAcc, -p->mForward * c.kick) << c.what;
        EXPECT_EQ(Has(gAnims, kAnimPush), c.starts) << c.what;
        if (c.starts) {
            EXPECT_EQ(p->mPushTimer, 20) << c.what;
            EXPECT_EQ(p->mAnimSpeed, 0x14000) << c.what;
        }
        EXPECT_EQ(Has(gRideSounds, kSfxPush), c.anim == kAnimPushKick && c.frame >= 11 && !c.sharp) << c.what;
    }
}

// The lean animations follow the turn, standing or crouched, mirrored in the
// flipped stance, the frame stepping toward the lean's depth;
// back to rolling when the turn ends.
TEST_F(Ride, LeanAnimationsFollowTheTurn)
{
    struct Case {
        const char* what;
        int lean;
        bool crouch, flipped;
        int anim, frame; // before
        int toAnim, toFrame;
    } cases[] = {
        {"right", 184320, false, false, kAnimRoll, 0, kAnimLeanRight, 5},
        {"left", -184320, false, false, kAnimLeanRight, 20, kAnimLeanLeft, 5},
        {"left, deeper", -184320, false, false, kAnimLeanLeft, 20, kAnimLeanLeft, 21},
        {"right, flipped: a frame more first", 184320, false, true, kAnimRoll, 0, kAnimLeanLeft, 6},
        {"right, small", 30720, false, false, kAnimRoll, 0, kAnimLeanRight, 1},
        {"right crouched from the right lean", 184320, true, false, kAnimLeanRight, 4, kAnimCrouchLeanRight, 12},
        {"left crouched", -184320, true, false, kAnimCrouch, 0, kAnimCrouchLeanLeft, 5},
        {"none from the right lean", 0, false, false, kAnimLeanRight, 10, kAnimRoll, 0},
        {"none from the crouched right lean", 0, false, false, kAnimCrouchLeanRight, 10, kAnimCrouch, 19},
    };
    for (const Case& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        if (c.flipped)
            p->mExtraFlags |= EXTRAFLAGS_FLIPANIM;
        p->mCrouching = c.crouch;
        p->mAnim = uint16_t(c.anim);
        p->mFrame = int16_t(c.frame);
        p->mLean = c.lean;
        p->UpdateLeanAnim();
        EXPECT_EQ(p->mAnim, c.toAnim) << c.what;
        EXPECT_EQ(p->mFrame, c.toFrame) << c.what;
    }
}

// Rolling off the ground opens the combo and plays the roll-off animation,
// crouched or not; a manual ends. From invisible ground only the state
// changes.
TEST_F(Ride, LeaveGroundOpensTheCombo)
{
    for (bool crouch : {false, true}) {
        CPelko* p = Skater(0, -30, 0);
        p->mCrouching = crouch;
        p->mManual = 1;
        p->mSpinAngle = 300;
        gAnims.clear();
        p->LeaveGround();
        EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
        EXPECT_EQ(p->mComboOpen, 1);
        EXPECT_EQ(p->mManual, 0);
        EXPECT_EQ(p->mSpinAngle, 0);
        EXPECT_EQ(p->mAirAnimStarted, 1);
        EXPECT_EQ(gAnims, std::vector<int>{crouch ? kAnimRollOffCrouched : kAnimRollOff});
    }
    CPelko* p = Skater(0, -30, 0);
    p->mPhysicsState = PHYSICS_ON_INVISIBLE;
    p->LeaveGround();
    EXPECT_EQ(p->mPhysicsState, PHYSICS_IN_AIR);
    EXPECT_EQ(p->mComboOpen, 0);
}

// In the air the skater rolls back upright by 11 units a frame once tilted
// sideways beyond 41.
TEST_F(Ride, SelfRightingInTheAir)
{
    // A tilt of 5 angle units leans up by 31 of 4096: within the dead band.
    for (int tilt : {5, 200, -200}) {
        CPelko* p = Skater(0, -100, 0);
        p->mPhysicsState = PHYSICS_IN_AIR;
        RotMatrixZ(tilt & 4095, &p->mMatrix);
        p->MatrixToVectors();
        const int before = p->mUp.vz;
        p->SelfRightInAir();
        if (tilt == 5) {
            EXPECT_EQ(p->mUp.vz, before) << tilt;
        } else {
            EXPECT_LT(std::abs(p->mUp.vz), std::abs(before)) << tilt;
        }
    }
}

// What follows a finished animation.
TEST_F(Jumps, FinishedAnimationsHandOver)
{
    struct Case {
        int anim, frame;
        bool crouch;
        EPhysicsState state;
        int next;
    } cases[] = {
        {kAnimOllie, 5, false, PHYSICS_IN_AIR, kAnimAir},
        {kAnimNollie, 5, true, PHYSICS_IN_AIR, kAnimNollie},
        {kAnimLand, 9, false, PHYSICS_ON_GROUND, kAnimRoll},
        {kAnimLand, 9, true, PHYSICS_ON_GROUND, kAnimCrouch},
        {kAnimAir, 9, false, PHYSICS_IN_AIR, kAnimAir},
        {kAnimStanceTurn, 20, false, PHYSICS_ON_GROUND, kAnimRoll},
        {77, 9, false, PHYSICS_IN_AIR, kAnimAir},
        {77, 9, false, PHYSICS_ON_GROUND, 77},
    };
    for (const auto& c : cases) {
        CPelko* p = Standing();
        p->mPhysicsState = p->mLastPhysicsState = c.state;
        p->mAnim = uint16_t(c.anim);
        p->mFrame = int16_t(c.frame);
        p->mAnimFinished = 1;
        p->mCrouching = c.crouch;
        p->mStanceTurn = 1;
        pad.Cross.IsDown = c.crouch;
        p->DoJumps();
        EXPECT_EQ(p->mAnim, c.next) << c.anim;
        if (c.anim == kAnimStanceTurn) {
            EXPECT_EQ(p->mStanceTurn, 0);
        }
    }
    // The nollie stance switch leaves the board offset by its frame.
    CPelko* p = Standing();
    p->mAnim = kAnimNollieSwitch;
    p->mFrame = 3;
    p->mAnimFinished = 1;
    p->DoJumps();
    EXPECT_EQ(p->mBoardOffset, 250);
}

// When a manual's own animation ends, the manual scores and its pose rocks
// back and forth between the frame it reached and frame 5.
TEST_F(Jumps, ManualAnimationEndScoresAndRocks)
{
    for (int manual : {1, 2}) {
        CPelko* p = Standing();
        p->mManual = manual;
        p->mAnim = 80;
        p->mFrame = 12;
        p->mAnimFinished = 1;
        Events_Clear();
        p->DoJumps();
        const std::vector<Scored> tricks = TricksScored();
        const char* name = manual == 1 ? "MANUAL" : "NOSE MANUAL";
        ASSERT_EQ(tricks.size(), 1u);
        EXPECT_EQ(tricks[0].name, name);
        EXPECT_EQ(tricks[0].points, 100);
        ASSERT_EQ(p->mPanel.mNumTricks, 1);
        EXPECT_STREQ(p->mPanel.mTrickStack[0].mpName, name);
        EXPECT_EQ(p->mPanel.mTrickStack[0].mPoints, 100);
        EXPECT_EQ(p->mAnimMode, ANIM_PINGPONG);
        EXPECT_EQ(p->mPingPongStart, 12);
        EXPECT_EQ(p->mPingPongEnd, 5);
        EXPECT_EQ(p->mAnimFinished, 0);
    }
}

// Coming down from invisible ground onto an ordinary face lands the skater.
TEST_F(Ride, InvisibleGroundLandsOnTheFloor)
{
    CPelko* p = Skater(0, -30, 0);
    p->mPhysicsState = PHYSICS_ON_INVISIBLE;
    p->mVel.Set(2 * U, U, 0);
    GroundStep(p);
    EXPECT_EQ(p->mPhysicsState, PHYSICS_ON_GROUND);
    EXPECT_EQ(p->mLandTime, GClock);
    EXPECT_EQ(p->mSnapBonus, 20);
}

// Whole frames on the fixture floor: from standstill an ollie, and a boneless
// (Up, Up, then X pressed and released), leave the ground and land where they
// rose, upright and without a bail. Autokick is off: it would push the skater.
TEST_F(Jumps, JumpsFromStandstillLandWhereTheyRose)
{
    gAutokick = 0;
    for (bool boneless : {false, true}) {
        CPelko* p = Standing();
        Events_Clear();
        auto frame = [&] {
            p->AI();
            GClock += 2;
        };
        pad = SControl{};
        pad.Triangle.ReleasedFrames = 100;
        for (int i = 0; i < 3; i++)
            frame();
        if (boneless) {
            for (int press = 0; press < 2; press++) {
                pad.Up.IsDown = 1;
                frame();
                pad.Up.IsDown = 0;
                frame();
            }
        }
        pad.Cross.IsDown = 1;
        frame();
        pad.Cross.IsDown = 0;
        frame();
        EXPECT_NE(p->mPhysicsState, PHYSICS_ON_GROUND) << boneless;
        EXPECT_EQ(TrickScored("BONELESS"), boneless);
        int highest = 0, frames = 0;
        while (p->mPhysicsState != PHYSICS_ON_GROUND && frames < 200) {
            frame();
            highest = std::max(highest, -p->mPos.vy / U);
            frames++;
        }
        frame(); // the touchdown's own step
        EXPECT_EQ(p->mPhysicsState, PHYSICS_ON_GROUND) << boneless;
        EXPECT_EQ(p->mBailing, 0) << boneless;
        EXPECT_GT(highest, 60) << boneless;
        EXPECT_NEAR(p->mPos.vx, 0, U) << boneless;
        EXPECT_NEAR(p->mPos.vz, 0, U) << boneless;
        EXPECT_NEAR(p->mPos.vy, -30 * U, U) << boneless;
        EXPECT_EQ(p->mUp, CVector(0, -4096, 0)) << boneless;
        EXPECT_TRUE(Has(gAnims, kAnimLand)) << "the landing animation";
    }
}

// Whole frames: an ollie toward the wallridable wall holding Triangle rides
// up onto it, a wallie jumps off it and the skater lands on the floor, with
// no bail on the way.
TEST_F(Jumps, OllieWallrideWallieLand)
{
    gAutokick = 0;
    CPelko* p = Standing();
    const double r = 60 * M_PI / 180;
    p->mPos = p->mOldPos = p->mSafePos = CVector(-150 * U, -30 * U, 230 * U);
    Head(p, std::sin(r), std::cos(r));
    p->mVel = Along(p, 20);
    pad = SControl{};
    pad.Triangle.IsDown = 1;
    std::vector<int> states;
    auto frame = [&] {
        p->AI();
        GClock += 2;
        if (states.empty() || states.back() != p->mPhysicsState)
            states.push_back(p->mPhysicsState);
    };
    frame();
    pad.Cross.IsDown = 1;
    frame();
    pad.Cross.IsDown = 0;
    int wallFrames = 0;
    for (int i = 0; i < 100 && wallFrames < 4; i++) {
        frame();
        if (p->mPhysicsState == PHYSICS_IN_WALLRIDE)
            wallFrames++;
    }
    ASSERT_EQ(p->mPhysicsState, PHYSICS_IN_WALLRIDE);
    EXPECT_TRUE(TrickScored("WALL RIDE"));
    pad.Cross.IsDown = 1;
    frame();
    pad.Cross.IsDown = 0;
    frame();
    EXPECT_TRUE(TrickScored("WALLIE"));
    for (int i = 0; i < 200 && p->mPhysicsState != PHYSICS_ON_GROUND; i++)
        frame();
    EXPECT_EQ(states, (std::vector<int>{PHYSICS_ON_GROUND, PHYSICS_IN_AIR, PHYSICS_IN_WALLRIDE, PHYSICS_IN_AIR,
                                        PHYSICS_ON_GROUND}));
    EXPECT_EQ(p->mBailCount, 0);
}

// The turn toward the fall line: with the slope falling along +x, a skater
// heading off to one side is turned back toward it, and keeps turning that
// way for 10 ticks even when it swings past.
TEST_F(Ride, FallLineTurnsTowardTheSlope)
{
    // g = sqrt(6500^2 / 4096) = 101: rate ((101 x 3200) / 13000) x (101 x 64) / 13000 = 11,
    // at rest x (40 x 4096 + 256731) / 256731 = 18.
    struct Case {
        int forwardZ; // of a unit forward, heading otherwise along +x
        int side;     // before
        int ticks;    // since the last turn
        int turn, sideAfter;
    } cases[] = {
        {1000, 0, 100, -18, 1}, {-1000, 0, 100, 18, 2}, {0, 2, 5, 0, 0},
        {-1000, 1, 5, 0, 1},    {-1000, 1, 11, 18, 2},  {1000, 2, 5, 0, 2},
    };
    for (const auto& c : cases) {
        CPelko* p = Skater(0, -30, 0);
        const int x = -int(std::lround(std::sqrt(4096.0 * 4096.0 - double(c.forwardZ) * c.forwardZ)));
        p->mForward.Set(x, 0, c.forwardZ);
        p->mSlopeGravity.Set(6500, 0, 0);
        p->mFallLineSide = c.side;
        p->mFallLineTime = GClock - c.ticks;
        p->FallLineTurn(40);
        EXPECT_EQ(p->mFallLineTurn, c.turn) << c.forwardZ << " side " << c.side;
        EXPECT_EQ(p->mFallLineSide, c.sideAfter) << c.forwardZ << " side " << c.side;
        EXPECT_EQ(p->mFallLineTime, GClock);
    }
}

// The carve sound plays once per lean, when the crouched lean reaches its
// last frame while the skater moves.
TEST_F(Ride, CarveSoundOncePerLeanWhileMoving)
{
    for (int speed : {0, 2 * U}) {
        CPelko* p = Skater(0, -30, 0);
        p->mVel.Set(speed, 0, 0);
        p->mCrouching = 1;
        p->mAnim = kAnimCrouchLeanRight;
        p->mFrame = 12;
        p->mLean = 184320;
        gRideSounds.clear();
        p->UpdateLeanAnim();
        p->UpdateLeanAnim();
        EXPECT_EQ(gRideSounds, speed ? std::vector<int>{kSfxCarve} : std::vector<int>{}) << speed;
    }
}

// ---- The floor's edge --------------------------------------------------------------

// Over the floor's edge (z = -400, nothing beyond it) the frame's ground probe
// puts the skater back on the safe z with his own x; what carried him over
// turns back, so he is not held at the edge, going over it again every frame
// and flipping between air and ground, until he turns away. Head-on he rolls
// back from it; glancing, he goes on along it. Rolling off and flying off (an
// ollie), on whole and on short frames, left alone (Autokick off).
TEST_F(Ride, FloorEdgeSendsTheSkaterBack)
{
    constexpr int kEdge = kFloorHalf * U;
    gAutokick = 0;
    struct Case {
        const char* what;
        int x, z;
        double hx, hz;
        EPhysicsState state;
        int timeScale;
    } cases[] = {
        {"rolling straight off", 200, -300, 0, -1, PHYSICS_ON_GROUND, 256},
        {"rolling straight off, short frames", 200, -300, 0, -1, PHYSICS_ON_GROUND, 64},
        {"flying straight off", 200, -300, 0, -1, PHYSICS_IN_AIR, 256},
        {"flying straight off, short frames", 200, -300, 0, -1, PHYSICS_IN_AIR, 42},
        {"glancing along the edge", -350, -385, 1, -0.1, PHYSICS_ON_GROUND, 256},
    };
    for (const Case& c : cases) {
        TimeScale = c.timeScale;
        TimeScaleSquared = c.timeScale * c.timeScale >> 8;
        CPelko* p = Skater(c.x, -30, c.z, c.hx, c.hz);
        p->mPhysicsState = c.state;
        p->mVel = Along(p, 12.0 * 256 / c.timeScale);
        int firstOver = -1, run = 0, longestRun = 0;
        CVector reached;
        for (int frame = 0; frame < 60; frame++) {
            p->DoPhysics();
            GClock += 1;
            const bool over = p->mPos.vz < -kEdge;
            run = over ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
            if (over && firstOver < 0) {
                firstOver = frame;
                reached = p->mPos;
            }
            if (firstOver >= 0 && frame == firstOver + 20)
                break;
        }
        ASSERT_GE(firstOver, 0) << c.what << ": the edge was reached";
        EXPECT_LE(longestRun, 1) << c.what << ": frames in a row ending over the edge";
        if (c.hx == 0) {
            EXPECT_GT(p->mPos.vz, -kEdge + 10 * U) << c.what << ": back on the floor, away from the edge";
            EXPECT_GT(p->mVel.vz, 0) << c.what << ": moving away from the edge";
        } else {
            EXPECT_GT(p->mPos.vx - reached.vx, 60 * U) << c.what << ": on along the edge";
        }
    }
}
