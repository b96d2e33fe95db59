// Pick-ups over scripted frames: models, spin and glow by type, the ones the
// career already counts as taken, life and blinking, motion, and what taking
// each kind does to the skater's combo, the panel and the career.
#include "world/objects/powerup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/sfx.h"
#include "base/utils.h"
#include "render/message.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/events.h"
#include "world/objects/bit.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "support/logfile.h"
#include "support/pickupfiles.h"
#include "support/skater_env.h"
#include "support/trigfile.h"
#include "support/world_events.h"
#include "support/world_units.h"

namespace {

// One PlayX call as the tests see it. The pitch stays -1 until SetPitch names the sound's handle,
// so a test that expects a pitch also proves that the pitch was set after the sound began.
struct Sound {
    int id;
    int pitch = -1;
};
// Sounds in the order they were played. A handle is a position in this list counted from 1, so
// clearing the list between rounds makes the next handle 1 again.
std::vector<Sound> gSounds;

class PowerupSounds : public SFXSink {
public:
    int PlayX(int id, short, int) override
    {
        // The size after the push is the handle: the first sound gets 1, the second 2, and 0 is
        // never given out.
        gSounds.push_back({id});
        return int(gSounds.size());
    }
    void SetPitch(int handle, int pitch) override
    {
        // A handle outside the list, such as one kept from before a clear, is ignored and not used
        // as an index.
        if (handle >= 1 && handle <= int(gSounds.size()))
            gSounds[size_t(handle - 1)].pitch = pitch;
    }
};

// What the career answers and what it was told.
struct Career {
    std::set<int> goalsDone;
    std::set<int> moneyHeld; // trigger nodes
    // 0 stands for a level without a goal model of its own; the pick-up then takes the default
    // one.
    uint32_t goalModel = 0;
    std::vector<std::pair<int, int>> money; // node, amount
    int goalPickups = 0;
    std::vector<int> awarded;
};
Career gCareer;

// The lambdas capture nothing and look at gCareer when they are called. A test can therefore
// change or reset gCareer between rounds without installing the services again.
SWorldServices CareerServices()
{
    SWorldServices s;
    s.goalOfTypeDone = [](int type) { return gCareer.goalsDone.count(type) != 0; };
    s.isMoneyCollected = [](int node) { return gCareer.moneyHeld.count(node) != 0; };
    s.collectMoney = [](int node, int amount) { gCareer.money.push_back({node, amount}); };
    s.countGoalPickup = [] { gCareer.goalPickups++; };
    s.awardGoalOfType = [](int type) { gCareer.awarded.push_back(type); };
    s.goalPickupModel = [] { return gCareer.goalModel; };
    return s;
}

// Packs red into the low byte, then green, then blue, so Rgb(0, 0, 96) is 0x600000. The top byte
// stays 0, which is why the tests mask a glow's colour with 0xFFFFFF before they compare it.
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// Gives each test the pick-up models, a recording sound sink, a fake career with nothing done and,
// on request, a skater. Pick-ups that a test doesn't delete are freed in TearDown.
class PowerUps : public SkaterTest {
protected:
    void SetUp() override
    {
        SkaterTest::SetUp();
        // The model file has to be on disk before Spool_PSX asks for it, and the region number is
        // checked after the sync, before a test can make a pick-up that needs its models.
        dir.write("data/items.psx", fixture::BuildPsx(fixture::PickUpItems()).bytes);
        items = Spool_PSX("items", 0, 0, 1);
        SpoolSync();
        ASSERT_GE(items, 0);
        gSounds.clear();
        gCareer = {};
        SFX_SetSinkForTest(&sink);
        World_InstallServices(CareerServices());
        // Career mode is the default because letters and the tape count as taken outside a career
        // and would die in their first frame.
        GGame = GAME_CAREER;
        GNumberOfPlayers = 1;
        GFrameCount = 0;
    }
    void TearDown() override
    {
        // The loop ends only because deleting a pick-up unlinks it from PowerUpList, so the head
        // moves on each time. A destructor that left the object in the list would make this delete
        // the same pointer twice.
        while (PowerUpList)
            delete static_cast<CPowerUp*>(PowerUpList);
        // Null in tests that never called Skater(), which delete accepts. GSkater[0] is cleared
        // next so that it doesn't point at a freed skater.
        delete skater;
        GSkater[0] = nullptr;
        Mess_DeleteAll();
        Trig_UnloadFile();
        SFX_SetSinkForTest(nullptr);
        World_InstallServices(SWorldServices{});
        SkaterTest::TearDown();
    }

    // Makes a pick-up that by default hangs 100 units above the origin, since y grows downwards.
    // It stays put, never runs out and belongs to no trigger node. The caller may delete it or
    // leave it to TearDown.
    CPowerUp* Make(uint16_t type, int flags = 0, uint16_t life = kPowerUpForever, uint16_t node = NO_NODE,
                   CVector pos = CVector(0, -100 * U, 0))
    {
        return PowerUp_Create(type, &pos, flags, life, node);
    }
    // One pass of the object step for the pick-up, near the player.
    static void Frame(CPowerUp* p, int frameCount)
    {
        // The frame count is given by the test because the glow's pulse, the blinking and the
        // ground probes depend on it. The distance is put back to 0 every time, so a test of a
        // distant pick-up has to call AI() itself.
        GFrameCount = frameCount;
        p->mPlayerDist = 0;
        p->AI();
    }
    // The fixture keeps a single pointer and deletes that skater in TearDown. Call this once per
    // test: a second call would lose the first skater. Further skaters are made and deleted by the
    // test itself.
    CPelko* Skater()
    {
        skater = new CPelko();
        GSkater[0] = skater;
        skater->mEndTime = 1000; // a run in progress: combos open
        return skater;
    }
    // Either flag alone makes this false, so it means shown in both players' views.
    static bool Shown(const CPowerUp* p) { return (p->mFlags & (ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2)) == 0; }

    int items = -1;
    CPelko* skater = nullptr;
    PowerupSounds sink;
};

TEST_F(PowerUps, EachTypeBindsItsModelSpinsAndGlowsInItsColours)
{
    // Expected look for each type. The inner fringe alternates between two colours around the
    // glow, so odd and even spokes have their own columns, while the outer fringe has one colour
    // throughout.
    struct Case {
        uint16_t type;
        uint32_t model;
        int spin;
        uint32_t oddFringe0, evenFringe0, fringe1; // colours after the first frame
        int widthBase;
    } cases[] = {
        {POWERUP_LETTER_S, 0x311D55D4, 100, Rgb(0, 0, 96), 0, 0, 60},
        {POWERUP_LETTER_K, 0x2328A71C, 100, Rgb(0, 0, 96), 0, 0, 60},
        {POWERUP_LETTER_A, 0x2EBF22CA, 100, Rgb(0, 0, 96), 0, 0, 60},
        {POWERUP_LETTER_T, 0x34524351, 100, Rgb(0, 0, 96), 0, 0, 60},
        {POWERUP_LETTER_E, 0x29B68A16, 100, Rgb(0, 0, 96), 0, 0, 60},
        {POWERUP_TAPE, 0x7C1B2C4A, 150, Rgb(96, 96, 0), Rgb(64, 64, 64), 0, 60},
        {POWERUP_TAPE_MODEL, 0x7C1B2C4A, 150, Rgb(96, 96, 0), Rgb(64, 64, 64), 0, 10},
        {POWERUP_BONUS_100, 0x6F0F6B9F, 200, Rgb(48, 48, 0), Rgb(48, 48, 0), 0, 60},
        {POWERUP_BONUS_200, 0xF6063A25, 200, Rgb(64, 32, 8), Rgb(64, 32, 8), 0, 60},
        {POWERUP_BONUS_500, 0x81010AB3, 200, Rgb(48, 0, 0), Rgb(48, 0, 0), 0, 60},
        {POWERUP_CASH_20, 0x694ED947, 200, 0, 0, 0, 0},
        {POWERUP_CASH_100, 0xCC4E141F, 200, 0, 0, 0, 0},
        {POWERUP_ROLL_ANOTHER, 0x483701E6, 200, 0, 0, 0, 0},
        {POWERUP_LAST_BONUS, 0x56891A69, 200, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CPowerUp* p = Make(c.type);
        EXPECT_EQ(p->mHasModel, 1);
        EXPECT_EQ(p->mRegion, items);
        EXPECT_EQ(Spool_ItemModelChecksum(p), c.model);
        EXPECT_EQ(p->mAngVel.vy, c.spin);
        EXPECT_TRUE(Shown(p));
        Frame(p, 0);
        // One frame adds the spin once to an angle of 0, so a letter stands at 100 and a cash
        // pick-up at 200.
        EXPECT_EQ(p->mAngles.vy, c.spin);
        ASSERT_NE(p->mpGlow, nullptr);
        const CGlow& g = *p->mpGlow;
        ASSERT_EQ(g.mNumSpokes, 8u);
        ASSERT_EQ(g.mNumFringes, 2u);
        EXPECT_EQ(g.mCentreColour & 0xFFFFFF, 0u);
        // Both fringes share one flat array: entries 0 to 7 are the inner ring and 8 to 15 the
        // outer one, so 8 + i is the outer point on spoke i.
        for (uint32_t i = 0; i < 8; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g.mpSpokes[i].Radius, 0);
            EXPECT_EQ(g.mpSpokes[i].Colour & 0xFFFFFF, c.type == POWERUP_TAPE_MODEL ? Rgb(32, 0, 0) : 0u);
            EXPECT_EQ(g.mpFringes[i].Colour & 0xFFFFFF, (i & 1) ? c.oddFringe0 : c.evenFringe0);
            EXPECT_EQ(g.mpFringes[8 + i].Colour & 0xFFFFFF, c.fringe1);
            // Frame 0: the swing's sine is 0.
            EXPECT_EQ(g.mpFringes[i].Radius, c.widthBase);
            EXPECT_EQ(g.mpFringes[8 + i].Radius, c.widthBase);
        }
        EXPECT_EQ(g.mPos.vy, p->mPos.vy);
        delete p;
    }
}

TEST_F(PowerUps, TheGlowsFringePulsesWithTheFrameCount)
{
    CPowerUp* p = Make(POWERUP_BONUS_100);
    for (int frame : {1, 5, 20, 33}) {
        Frame(p, frame);
        // The radius swings by up to 10 around 60. At frame 20 the angle is 3000 of 4096 steps,
        // about 264 degrees, with a sine near -0.99. That gives -9.9, which integer division cuts
        // to -9, so the radius is 51.
        EXPECT_EQ(p->mpGlow->mpFringes[0].Radius, 60 + (10 * rsin(frame * 150)) / 4096) << frame;
    }
}

TEST_F(PowerUps, ATypeOutsideTheTableIsHiddenAtOnceWithoutAModel)
{
    for (uint16_t type : {0, 3, 17, 34, 1635, 1639}) {
        SCOPED_TRACE(type);
        // A fresh log for each type, so that the count of 1 below belongs to this pick-up alone.
        StartTestLog();
        CPowerUp* p = Make(type);
        EXPECT_EQ(p->mHasModel, 0);
        EXPECT_FALSE(Shown(p));
        EXPECT_EQ(PowerUpList, p) << "still in the list";
        EXPECT_EQ(Occurrences(TestLog(), "Bad powerup type"), 1);
        delete p;
    }
    // Medals bind their own file; without it they are hidden too, without a complaint.
    StartTestLog();
    CPowerUp* medal = Make(POWERUP_MEDAL_FIRST);
    EXPECT_EQ(medal->mHasModel, 0);
    EXPECT_FALSE(Shown(medal));
    EXPECT_EQ(Occurrences(TestLog(), "Bad powerup type"), 0);
}

// Already taken: letters and the tape outside a career at once, in a career
// once their goal (2 the letters, 8 the tape) is done; a goal pick-up once goal
// 5 is done. Taken ones die in their first frame; the rest live on.
TEST_F(PowerUps, PickUpsTheCareerCountsAsTakenVanishInTheirFirstFrame)
{
    struct Case {
        int game;
        std::set<int> done;
        uint16_t type;
        bool vanishes;
    } cases[] = {
        {GAME_SINGLE, {}, POWERUP_LETTER_S, true},   {GAME_SINGLE, {}, POWERUP_LETTER_E, true},
        {GAME_SINGLE, {}, POWERUP_TAPE, true},       {GAME_HORSE, {}, POWERUP_LETTER_A, true},
        {GAME_SINGLE, {}, POWERUP_BONUS_100, false}, {GAME_SINGLE, {}, POWERUP_TAPE_MODEL, false},
        {GAME_CAREER, {}, POWERUP_LETTER_S, false},  {GAME_CAREER, {}, POWERUP_TAPE, false},
        {GAME_CAREER, {2}, POWERUP_LETTER_K, true},  {GAME_CAREER, {2}, POWERUP_LETTER_T, true},
        {GAME_CAREER, {2}, POWERUP_TAPE, false},     {GAME_CAREER, {8}, POWERUP_TAPE, true},
        {GAME_CAREER, {8}, POWERUP_LETTER_S, false}, {GAME_CAREER, {5}, POWERUP_GOAL, true},
        {GAME_CAREER, {2, 8}, POWERUP_GOAL, false},  {GAME_CAREER, {2, 5, 8}, POWERUP_BONUS_500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.game) + " type " + std::to_string(c.type));
        GGame = c.game;
        // The career's answers are in place before the pick-up is made, so they already hold when
        // it is created and when its first frame runs.
        gCareer.goalsDone = c.done;
        CPowerUp* p = Make(c.type);
        Frame(p, 1);
        EXPECT_EQ(p->IsDead(), c.vanishes);
        EXPECT_EQ(Shown(p), !c.vanishes);
        if (c.vanishes) {
            EXPECT_EQ(p->mpGlow, nullptr);
        }
        // The second frame shows that the verdict is final: a survivor isn't taken away later, and
        // a dead pick-up can be stepped again and stays dead.
        Frame(p, 2);
        EXPECT_EQ(p->IsDead(), c.vanishes);
        delete p;
    }
}

TEST_F(PowerUps, ACashPickUpAlreadyHeldForItsNodeVanishesAndTheOthersStay)
{
    // Only node 7 is paid out. The rows check that the node decides and not the amount, that a
    // cash pick-up without a node stays, and that a bonus on the same node is left alone.
    gCareer.moneyHeld = {7};
    struct Case {
        uint16_t type, node;
        bool vanishes;
    } cases[] = {
        {POWERUP_CASH_20, 7, true},    {POWERUP_CASH_50, 7, true},   {POWERUP_CASH_100, 7, true},
        {POWERUP_CASH_20, 8, false},   {POWERUP_CASH_100, 6, false}, {POWERUP_CASH_50, NO_NODE, false},
        {POWERUP_BONUS_100, 7, false}, // only cash asks the career
    };
    // The whole set exists before the first step, so a pick-up that vanishes is also shown not to
    // take its neighbours with it.
    std::vector<CPowerUp*> made;
    for (const Case& c : cases)
        made.push_back(Make(c.type, 0, kPowerUpForever, c.node));
    for (CPowerUp* p : made)
        Frame(p, 1);
    for (size_t i = 0; i < made.size(); i++)
        EXPECT_EQ(made[i]->IsDead(), cases[i].vanishes) << i;
}

TEST_F(PowerUps, AGoalPickUpTakesTheLevelsModelOrTheDefaultSpinningFaster)
{
    // The default is the model the letter K uses, told apart by its spin of 400 against the
    // letter's 100. A level's own model turns at 100.
    struct Case {
        uint32_t levelModel;
        uint32_t model;
        int spin;
    } cases[] = {
        {0, 0x2328A71C, 400},
        {fixture::kFixtureGoalPickupModel, fixture::kFixtureGoalPickupModel, 100},
    };
    for (const Case& c : cases) {
        gCareer.goalModel = c.levelModel;
        CPowerUp* p = Make(POWERUP_GOAL);
        EXPECT_EQ(Spool_ItemModelChecksum(p), c.model);
        EXPECT_EQ(p->mAngVel.vy, c.spin);
        EXPECT_EQ(p->mHasModel, 1);
        delete p;
    }
}

// Life 90: bobs for 30 frames, then shrinks its bob and blinks on bit 1 of the
// frame count, on bit 0 for the last 30 frames, and dies at 0.
TEST_F(PowerUps, ALifeOf90BobsThenShrinksAndBlinksFasterAndDies)
{
    CPowerUp* p = Make(POWERUP_BONUS_100, 0, 90);
    const CVector home = p->mHomePos;
    bool moved = false;
    for (int k = 1; k <= 90; k++) {
        SCOPED_TRACE(k);
        Frame(p, k);
        const int life = 90 - k;
        EXPECT_EQ(p->mLife, life);
        EXPECT_EQ(p->mAge, k);
        // The bob keeps its full 50 down to a life of 60 and then shrinks in proportion: 59 left
        // gives 49, 30 left gives 25 and 0 left gives 0.
        EXPECT_EQ(p->mBobAmplitude, life >= 60 ? 50 : 50 * life / 60);
        bool shown = true;
        // With the frame count equal to k, bit 1 gives two frames off and two on: 32 and 33 are
        // hidden, 34 and 35 shown. From k = 60 bit 0 takes over and only odd frames are shown.
        if (life <= 59 && life >= 31)
            shown = (k & 2) != 0;
        else if (life <= 30 && life > 0)
            shown = (k & 1) != 0;
        else if (life == 0)
            shown = false;
        EXPECT_EQ(Shown(p), shown);
        EXPECT_EQ(p->IsDead(), life == 0);
        if (shown) {
            EXPECT_NE(p->mpGlow, nullptr) << "the glow comes back with the pick-up";
            // The bob moves mPos around mHomePos, which stays where it was. One unit beyond the
            // amplitude is allowed as slack.
            EXPECT_LE(std::abs(p->mPos.vy - home.vy), int(p->mBobAmplitude + 1) * U);
            // Without this the limit above would also pass for a pick-up that never bobbed at all.
            moved = moved || p->mPos.vy != home.vy;
        } else {
            EXPECT_EQ(p->mpGlow, nullptr);
        }
    }
    EXPECT_TRUE(moved);
}

TEST_F(PowerUps, AnEndlessLifeNeverCountsDown)
{
    CPowerUp* p = Make(POWERUP_BONUS_100);
    for (int k = 1; k <= 200; k++)
        Frame(p, k);
    // The life keeps its special value and isn't used up, while the age still counts every frame.
    EXPECT_EQ(p->mLife, kPowerUpForever);
    EXPECT_EQ(p->mAge, 200);
    EXPECT_TRUE(Shown(p));
    EXPECT_FALSE(p->IsDead());
}

// The floor of the test level lies at y = 0 within 400 units of the origin.
TEST_F(PowerUps, SettlingPickUpsFallToTheGroundOthersFallFreelyOrPopUpFirst)
{
    struct Case {
        const char* what;
        int flags;
        int x; // whole units; 2000 is off the floor
        bool settles;
        bool risesFirst;
    } cases[] = {
        {"settles on the floor", POWERUP_SETTLE, 0, true, false},
        {"pops up, then settles", POWERUP_SETTLE | POWERUP_POP_UP, 0, true, true},
        {"falls through the floor", POWERUP_FREE_FALL, 0, false, false},
        {"no ground below: free fall after failed probes", POWERUP_SETTLE, 2000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CVector start(c.x * U, -100 * U, 0);
        // The expected ground comes from the same start point as the pick-up. It is compared only
        // in the rows that settle, so its value off the floor at x = 2000 doesn't matter.
        const int ground = Utils_FindGround(&start, 0, 8000);
        CPowerUp* p = Make(POWERUP_BONUS_100, c.flags, kPowerUpForever, NO_NODE, start);
        EXPECT_EQ(p->mMoving, 1);
        // Up is negative, so the highest point is the smallest y. The home position is followed
        // because mPos also carries the bob, which would look like a rise.
        int highest = p->mHomePos.vy;
        for (int k = 1; k <= 120; k++) {
            Frame(p, k);
            highest = std::min(highest, p->mHomePos.vy);
        }
        // Strictly above the start: a pick-up that only falls keeps -100 units as its highest
        // point, and only the pop-up goes beyond it.
        EXPECT_EQ(highest < -100 * U, c.risesFirst);
        if (c.settles) {
            EXPECT_EQ(p->mMoving, 0);
            EXPECT_EQ(p->mGroundHeight, ground);
            EXPECT_LT(std::abs(p->mGroundHeight), U) << "the floor";
            EXPECT_EQ(p->mHomePos.vy, p->mGroundHeight);
            EXPECT_EQ(p->mShadowPos.vy, p->mGroundHeight);
        } else {
            EXPECT_EQ(p->mFreeFall, 1);
            EXPECT_GT(p->mHomePos.vy, 0) << "below the floor";
        }
        delete p;
    }
}

TEST_F(PowerUps, FailedGroundProbesCountDownOnOddFramesUntilTheFreeFall)
{
    CPowerUp* p = Make(POWERUP_BONUS_100, POWERUP_SETTLE, kPowerUpForever, NO_NODE, CVector(2000 * U, 0, 0));
    EXPECT_EQ(p->mGroundHeight, -1);
    // The height doubles as a counter of failed probes, starting at -1. Frames 1, 3, 5 and 7 each
    // take one off and the even frames leave it alone; on reaching -5 the pick-up gives up and
    // falls freely.
    const std::vector<int> heights = {-2, -2, -3, -3, -4, -4, -5};
    for (size_t k = 0; k < heights.size(); k++) {
        Frame(p, int(k) + 1);
        EXPECT_EQ(p->mGroundHeight, heights[k]) << k;
        EXPECT_EQ(p->mHomePos.vy, 0) << "still while probing";
    }
    EXPECT_EQ(p->mFreeFall, 1);
    // Two steps, because a fall from rest gains speed in the first and changes height only from
    // the second.
    Frame(p, 20);
    Frame(p, 21);
    EXPECT_GT(p->mHomePos.vy, 0);
}

TEST_F(PowerUps, ScriptGravityAndFrictionReplaceTheFall)
{
    CPowerUp* p = Make(POWERUP_BONUS_100, POWERUP_FREE_FALL);
    p->SetGravity(3 << 12, 2);
    EXPECT_EQ(p->mAcc.vy, 3 << 12);
    EXPECT_EQ(p->mFric.vy, 2);
    Frame(p, 1);
    Frame(p, 2);
    // The second step moves by the speed after one frame: 3 units less a quarter.
    EXPECT_EQ(p->mHomePos.vy - (-100 * U), (3 << 12) - ((3 << 12) >> 2));
}

TEST_F(PowerUps, FarFromEveryPlayerAPickUpRestsWithoutGlowOrShadow)
{
    CPowerUp* p = Make(POWERUP_BONUS_100);
    Frame(p, 1);
    ASSERT_NE(p->mpGlow, nullptr);
    const CSVector angles = p->mAngles;
    // Set by hand and followed by a direct AI() call, because Frame() would put the distance back
    // to 0.
    p->mPlayerDist = 8001;
    GFrameCount = 2;
    p->AI();
    EXPECT_EQ(p->mpGlow, nullptr);
    EXPECT_EQ(p->mCBodyFlags & CBODY_HASSHADOW, 0);
    EXPECT_EQ(p->mAngles.vy, angles.vy) << "no motion";
    Frame(p, 3);
    EXPECT_NE(p->mpGlow, nullptr) << "the glow comes back near a player";
}

TEST_F(PowerUps, ADeletedPickUpTakesItsGlowOutOfTheEffectList)
{
    CPowerUp* p = Make(POWERUP_BONUS_100);
    Frame(p, 1);
    // The glow is the head of the effect list here and its only entry, so the null below shows
    // that the destructor removed it.
    ASSERT_EQ(GlowList, p->mpGlow);
    delete p;
    EXPECT_EQ(GlowList, nullptr);
    EXPECT_EQ(PowerUpList, nullptr);
}

// Taking a bonus, cash or goal pick-up on the ground: a combo of the one
// trick, opened and landed at once; the sound's pitch by the points.
TEST_F(PowerUps, BonusCashAndGoalPickUpsScoreAsOneTrickCombosOnTheGround)
{
    // Points are negative in the scored event and positive in the panel. A goal pick-up scores no
    // trick, yet it still plays a pitched sound and opens and lands a combo, so those checks apply
    // to every row.
    struct Case {
        uint16_t type;
        int sound, pitch;
        const char* text; // null: nothing scored
        int points, kind;
        int money;
        int goalPickups;
    } cases[] = {
        {POWERUP_BONUS_100, 18, 900, "Bonus 100", -100, 2, 0, 0},
        {POWERUP_BONUS_200, 18, 1114, "Bonus 200", -200, 2, 0, 0},
        {POWERUP_BONUS_500, 18, 1500, "Bonus 500", -500, 2, 0, 0},
        {POWERUP_CASH_20, 18, 900, "20 Spot", -100, 2, 20, 0},
        {POWERUP_CASH_50, 18, 1114, "Fitty Bucks", -200, 2, 50, 0},
        {POWERUP_CASH_100, 18, 1500, "100 Bucks! You're rich!", -500, 2, 100, 0},
        {POWERUP_ROLL_ANOTHER, 18, 1114, "Roll Another", -200, -2, 0, 0},
        {29, 18, 1114, "Gotta be the shoes", -200, 2, 0, 0},
        {POWERUP_LAST_BONUS, 18, 1114, "I'm Board", -200, 2, 0, 0},
        {POWERUP_GOAL, 316, 1114, nullptr, 0, 0, 0, 1},
    };
    CPelko* s = Skater();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // One skater serves all rows, so the sounds, the career and the events are emptied each
        // time and the counts below cover a single pick-up.
        gSounds.clear();
        gCareer = {};
        Events_Clear();
        // Node 12 is the key under which the career must book the money, as in {12, 20} for the 20
        // Spot.
        CPowerUp* p = Make(c.type, 0, kPowerUpForever, 12);
        PowerUp_Collect(p, s);
        ASSERT_EQ(gSounds.size(), 1u);
        EXPECT_EQ(gSounds[0].id, c.sound);
        EXPECT_EQ(gSounds[0].pitch, c.pitch);
        EXPECT_EQ(WorldEventsOf(EVENT_COMBO_STARTED).size(), 1u);
        EXPECT_EQ(WorldEventsOf(EVENT_COMBO_LANDED).size(), 1u);
        const std::vector<SWorldEvent> scored = WorldEventsOf(EVENT_TRICK_SCORED);
        if (c.text) {
            ASSERT_EQ(scored.size(), 1u);
            EXPECT_STREQ(scored[0].name, c.text);
            EXPECT_EQ(scored[0].points, c.points);
            EXPECT_EQ(scored[0].gap, -1);
            EXPECT_EQ(s->mPanel.mLastCombo, uint32_t(-c.points)) << "one trick, no decay";
        } else {
            EXPECT_TRUE(scored.empty());
        }
        // Both arms of the conditional need the same type, so the empty list is spelled out in
        // full. A row without money expects no call at all, not a call with amount 0.
        const std::vector<std::pair<int, int>> money =
            c.money ? std::vector<std::pair<int, int>>{{12, c.money}} : std::vector<std::pair<int, int>>{};
        EXPECT_EQ(gCareer.money, money);
        EXPECT_EQ(gCareer.goalPickups, c.goalPickups);
        EXPECT_TRUE(p->IsDead());
        // Taking a pick-up marks it dead and hides it but doesn't free it, so it can still be read
        // here and the test deletes it.
        EXPECT_FALSE(Shown(p));
        delete p;
    }
}

// The skater's state when it passes through a bonus.
TEST_F(PowerUps, ABailingSkaterLeavesABonusAndOneInTheAirTakesItWithoutACombo)
{
    // On the ground the pick-up opens and lands its own combo. In the air it only adds to a combo
    // that is already open; without one it is taken with its sound but scores nothing. A bail
    // leaves it in place in both states.
    struct Case {
        const char* what;
        EPhysicsState state;
        bool bailing, comboOpen;
        bool taken, started, scored;
    } cases[] = {
        {"on the ground", PHYSICS_ON_GROUND, false, false, true, true, true},
        {"in the air in a combo", PHYSICS_IN_AIR, false, true, true, false, true},
        {"in the air, no combo", PHYSICS_IN_AIR, false, false, true, false, false},
        {"bailing on the ground", PHYSICS_ON_GROUND, true, false, false, false, false},
        {"bailing in the air", PHYSICS_IN_AIR, true, true, false, false, false},
    };
    CPelko* s = Skater();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gSounds.clear();
        Events_Clear();
        // All three fields are written in every row, since the same skater carries the state of
        // the previous one.
        s->mPhysicsState = c.state;
        s->mBailing = c.bailing;
        s->mComboOpen = c.comboOpen;
        CPowerUp* p = Make(POWERUP_BONUS_200);
        PowerUp_Collect(p, s);
        EXPECT_EQ(p->IsDead(), c.taken);
        EXPECT_EQ(Shown(p), !c.taken);
        EXPECT_EQ(gSounds.size(), c.taken ? 1u : 0u);
        EXPECT_EQ(WorldEventsOf(EVENT_COMBO_STARTED).size(), c.started ? 1u : 0u);
        EXPECT_EQ(WorldEventsOf(EVENT_COMBO_LANDED).size(), c.started ? 1u : 0u);
        EXPECT_EQ(WorldEventsOf(EVENT_TRICK_SCORED).size(), c.scored ? 1u : 0u);
        if (c.state == PHYSICS_IN_AIR && !c.bailing) {
            EXPECT_EQ(s->mComboOpen, c.comboOpen) << "the combo stays as it was";
        }
        delete p;
    }
}

TEST_F(PowerUps, EachLetterShowsItsTextButTheFifthLeavesTheWordToThePanel)
{
    // The same skater takes all five letters, because the panel has to remember the earlier ones
    // for E to complete the word.
    CPelko* s = Skater();
    const struct {
        uint16_t type;
        const char* text;
    } letters[] = {{POWERUP_LETTER_S, "S"},
                   {POWERUP_LETTER_K, "K"},
                   {POWERUP_LETTER_A, "A"},
                   {POWERUP_LETTER_T, "T"},
                   {POWERUP_LETTER_E, "E"}};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(letters[i].text);
        gSounds.clear();
        Events_Clear();
        CPowerUp* p = Make(letters[i].type);
        PowerUp_Collect(p, s);
        EXPECT_TRUE(p->IsDead());
        ASSERT_EQ(gSounds.size(), 1u);
        EXPECT_EQ(gSounds[0].id, 20);
        EXPECT_EQ(s->mPanel.mLetters[i], 1);
        const std::vector<SWorldEvent> posted = WorldEventsOf(EVENT_LETTER);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].letter, i);
        EXPECT_EQ(posted[0].complete, i == 4);
        if (i < 4) {
            // The earlier letter's message made way for this one.
            ASSERT_NE(pMessageList, nullptr);
            EXPECT_STREQ(pMessageList->pText, letters[i].text);
            EXPECT_EQ(pMessageList->pNext, nullptr);
            EXPECT_EQ(pMessageList->stacked, 1);
        } else {
            EXPECT_EQ(pMessageList, nullptr);
        }
        EXPECT_TRUE(WorldEventsOf(EVENT_TRICK_SCORED).empty());
        delete p;
    }
}

TEST_F(PowerUps, TheTapeClearsTheMessagesAndAwardsItsGoal)
{
    CPelko* s = Skater();
    // Gives the tape something to clear; with an empty list the null check below would prove
    // nothing.
    Mess_New("earlier", nullptr, 0, 0, 0);
    CPowerUp* p = Make(POWERUP_TAPE);
    PowerUp_Collect(p, s);
    // Braces make this a list holding the single goal type 8, the same goal that hides the tape
    // once it is done.
    EXPECT_EQ(gCareer.awarded, std::vector<int>{8});
    EXPECT_EQ(pMessageList, nullptr);
    EXPECT_TRUE(p->IsDead());
}

// A pick-up that is already taken in the skater's view is passed through.
TEST_F(PowerUps, APickUpAlreadyTakenInTheSkatersViewIsIgnored)
{
    CPelko* first = Skater();
    // This skater isn't the fixture's, so the test deletes it at the end. The table pairs the
    // first skater with ITEMFLAGS_INACTIVE and the second with ITEMFLAGS_INACTIVE2; the other flag
    // concerns the other view and doesn't stop the pick-up.
    CPelko* second = new CPelko(); // the head of MechList
    second->mEndTime = 1000;
    struct Case {
        int players;
        CPelko* skater;
        uint16_t flags;
        bool taken;
    } cases[] = {
        {1, first, ITEMFLAGS_INACTIVE, false},   {1, first, ITEMFLAGS_INACTIVE2, true},
        {2, second, ITEMFLAGS_INACTIVE2, false}, {2, second, ITEMFLAGS_INACTIVE, true},
        {2, first, ITEMFLAGS_INACTIVE, false},   {2, first, ITEMFLAGS_INACTIVE2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, flags " << c.flags);
        GNumberOfPlayers = c.players;
        CPowerUp* p = Make(POWERUP_BONUS_100);
        // Added after creation, so the pick-up starts out shown and exactly one view counts it as
        // taken.
        p->mFlags |= c.flags;
        PowerUp_Collect(p, c.skater);
        EXPECT_EQ(p->IsDead(), c.taken);
        delete p;
    }
    delete second;
}

// Node 1 is a pick-up made only when pulsed; the pick-ups under test link to it.
TEST_F(PowerUps, CollectingPulsesTheLinksOfItsNodeEvenWhenThePickUpStays)
{
    CPelko* s = Skater();
    fixture::TrigFile f;
    f.addRestart("Start");
    // Added first because its node number is needed for the link of the next one. Loading the file
    // alone makes neither of them.
    const int pulsed = f.addPowerUp(POWERUP_BONUS_500, {0, -50, 0}, 0, 1, 0xFFFF);
    const int linked = f.addPowerUp(POWERUP_TAPE_MODEL, {0, -50, 0}, 0, 1, 0xFFFF, {uint16_t(pulsed)});
    dir.write("data/links.trg", f.bytes());
    Trig_LoadFile("links");
    const auto madeOfType = [](uint16_t type) {
        int n = 0;
        for (CItem* b = PowerUpList; b; b = b->mNextItem)
            n += b->mType == type;
        return n;
    };
    struct Case {
        uint16_t type;
        bool linked, taken;
    } cases[] = {
        {POWERUP_TAPE_MODEL, true, false}, // shown only: it stays
        {POWERUP_BONUS_100, true, true},
        {POWERUP_BONUS_100, false, true},
    };
    for (const Case& c : cases) {
        StartTestLog();
        // The pick-ups made by a pulse stay in the list from row to row, so only the difference
        // counts: the second row starts with 1 and ends with 2.
        const int before = madeOfType(POWERUP_BONUS_500);
        CPowerUp* p = Make(c.type, 0, kPowerUpForever, uint16_t(linked));
        // The node number given to Make isn't enough for a pulse. The last row has the same node
        // but no link, and nothing new appears.
        if (c.linked)
            p->SetLinkNode(uint16_t(linked));
        PowerUp_Collect(p, s);
        EXPECT_EQ(p->IsDead(), c.taken);
        EXPECT_EQ(madeOfType(POWERUP_BONUS_500) - before, c.linked ? 1 : 0);
        EXPECT_EQ(Occurrences(TestLog(), "Unknown PowerUp type"), c.taken ? 0 : 1);
        delete p;
    }
}

TEST_F(PowerUps, TriggerNodesMadeAtLevelStartBecomeThePickUpsTheyName)
{
    fixture::TrigFile f;
    f.addRestart("Start");
    const fixture::TrigFile::PickUpNodes nodes = f.addPickUps({-100, -40, 30}, 20);
    // Made only by a pulse, so it must be absent from the expected list although its node is in
    // the file.
    const int later = f.addPowerUp(POWERUP_BONUS_100, {0, -40, 0}, 0, 1, 0xFFFF);
    const int linked = f.addPowerUp(POWERUP_BONUS_200, {0, -40, 0}, 1, 0, 90, {uint16_t(later)});
    dir.write("data/pickups.trg", f.bytes());
    Trig_LoadFile("pickups");
    Trig_ParseNodes();

    std::vector<std::pair<int, uint16_t>> expected; // node, type
    // Counts on the three cash types having consecutive values, in the same order as the nodes:
    // 20, 50, 100.
    for (size_t i = 0; i < nodes.cash.size(); i++)
        expected.push_back({nodes.cash[i], uint16_t(POWERUP_CASH_20 + i)});
    for (int n : nodes.goal)
        expected.push_back({n, POWERUP_GOAL});
    const uint16_t word[] = {POWERUP_LETTER_S, POWERUP_LETTER_K, POWERUP_LETTER_A, POWERUP_LETTER_T, POWERUP_LETTER_E};
    for (size_t i = 0; i < nodes.letters.size(); i++)
        expected.push_back({nodes.letters[i], word[i]});
    expected.push_back({nodes.tape, POWERUP_TAPE});
    expected.push_back({linked, POWERUP_BONUS_200});

    std::vector<std::pair<int, uint16_t>> made;
    // New pick-ups go to the head of the list, so inserting at the front turns it back into the
    // order of creation, which is the order of the nodes.
    for (CItem* b = PowerUpList; b; b = b->mNextItem)
        made.insert(made.begin(), {static_cast<CBody*>(b)->mNode, b->mType});
    EXPECT_EQ(made, expected);
    for (CItem* b = PowerUpList; b; b = b->mNextItem) {
        auto* p = static_cast<CPowerUp*>(b);
        SCOPED_TRACE(p->mNode);
        EXPECT_EQ(p->mHasModel, 1);
        EXPECT_EQ(p->mMoving, p->mNode == linked) << "ground word 0 settles";
        EXPECT_EQ(p->mLinkFlag, p->mNode == linked);
        EXPECT_EQ(p->mLife, p->mNode == linked ? 90 : kPowerUpForever);
        // The row starts at x = -100 and each following node lies 20 further on, so the third cash
        // pick-up is at -100 + 20 * 2 = -60. The linked one was placed separately at 0.
        EXPECT_EQ(p->mPos.vx, (p->mNode == linked ? 0 : -100 + 20 * (p->mNode - nodes.cash[0])) * U);
    }
}

} // namespace
