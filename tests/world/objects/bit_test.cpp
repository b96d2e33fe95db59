/*
 * Exercises the short-lived effect objects ("bits") that live on global linked lists, from
 * creation and per-update stepping to deletion at level end. The fixture links a hand-built
 * sequencer chunk into SequencerList and then runs Bit_Init, so sprites can find their animations
 * by name or index. Most tests construct a bit, drive it with Bit_UpdateAll followed by
 * Bit_DeleteDead, and read fields, list heads, BitCount or the captured log. That order matters
 * because a dying bit is merely marked during the update and stays on its list until the delete
 * pass. The last test uses a spooled file instead, to check how long the looked-up data stays
 * loaded.
 */
#include "world/objects/bit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "runtime/gte.h"
#include "base/mem.h"
#include "base/utils.h"
#include "render/m3ddefs.h"
#include "world/spool.h"
#include "world/spritetext.h"

#include "support/endtoend.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/reset.h"
#include "support/spool_env.h"
#include "support/tempdir.h"

namespace {

// What the probes saw: one entry per update or deletion.
std::vector<std::string> gEvents;

// A bit of any list, recording its updates and its deletion.
class Probe : public CBit {
public:
    // mUpdates is raised before it is compared with mDieOn, so the default of 0 can't match and
    // such a probe lives until something else removes it.
    Probe(CBit** list, std::string name, int dieOnUpdate = 0) : mList(list), mName(std::move(name)), mDieOn(dieOnUpdate)
    {
        AddToList(mList);
    }
    ~Probe() override
    {
        // Logged before unlinking, so the event order is the order in which destructors start.
        gEvents.push_back("delete " + mName);
        RemoveFromList(mList);
    }
    void Update() override
    {
        mUpdates++;
        gEvents.push_back("update " + mName);
        if (mUpdates == mDieOn)
            Die();
    }
    CBit** mList;
    std::string mName;
    int mDieOn;
    int mUpdates = 0;
};

// The payload alone is 520 bytes, which puts the object past the 512-byte threshold whatever CBit
// itself adds.
class Big : public CBit {
public:
    char mPayload[520]{};
};

// Counts by following mpNext to null; an empty list gives 0, and a list that loops back on itself
// would hang here.
int Length(CBit* head)
{
    int n = 0;
    for (; head; head = head->mpNext)
        n++;
    return n;
}

bool Contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Sequencer animations registered as the loader leaves them.
class Bits : public ::testing::Test {
protected:
    // Declaration order matters: heap is built from dir, and members are destroyed in reverse, so
    // the directory outlives the heap scope that was given it.
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    fixture::Bytes mSeq;
    SSequencerNode mNode{};

    // Puts each test in a known state. The fixed seed makes the random lives, directions and
    // speeds repeatable from run to run.
    void SetUp() override
    {
        StartTestLog();
        gEvents.clear();
        Utils_SeedRandom(1234);
        GFrameCount = 7;
        // Frame value: x offset, y offset, width, height; the texture reference stays 0.
        const uint32_t frame16 = 0xF8u | 0xF8u << 8 | 16u << 16 | 16u << 24;
        mSeq = fixture::SequencerChunk({{"SHADOW", {{frame16, 0}}},
                                        {"SMOKE", {{frame16, 0}, {frame16, 0}, {frame16, 0}}},
                                        {"Ribbon", {{frame16, 0}, {frame16, 0}}},
                                        {"Buttons", {{frame16, 0}, {frame16, 0}, {frame16, 0}, {frame16, 0}}}})
                   .data;
        // The node points into mSeq's own storage, so mSeq must not be resized or reassigned while
        // the node is linked.
        mNode.pData = reinterpret_cast<uint8_t*>(mSeq.data());
        mNode.pNext = SequencerList;
        SequencerList = &mNode;
        // Has to follow the linking above, because Bit_Init looks the shared animations up in
        // SequencerList.
        Bit_Init();
    }
    // Unlinks the fixture's node by putting its successor back at the head. This runs before the
    // members are destroyed, so the global list isn't left pointing at a dead mNode.
    void TearDown() override { SequencerList = mNode.pNext; }
};

} // namespace

TEST_F(Bits, InitLooksUpTheSharedAnimationsAndForgetsTheLists)
{
    // Makes a list and the count non-empty, so the null head and zero below come from the second
    // Bit_Init and not from the one in SetUp.
    new Probe(&PixelList, "a");
    Bit_Init();
    EXPECT_EQ(PixelList, nullptr);
    EXPECT_EQ(BitCount, 0);
    EXPECT_EQ(BitAdditiveMode, 0xE1000620u);
    EXPECT_NE(BitAnims[BITANIM_SHADOW], nullptr);
    EXPECT_NE(BitAnims[BITANIM_SMOKE], nullptr);
    EXPECT_EQ(BitAnims[BITANIM_ORBIT], nullptr); // not loaded
    // SMOKE was registered with three frames, so its count word reads 3.
    EXPECT_EQ(Bit_AnimCountWord(BitAnims[BITANIM_SMOKE]), 3u);
    EXPECT_EQ(ButtonIconAnim, reinterpret_cast<uint32_t*>(BitAnims[BITANIM_BUTTONS]));
    // The count sits in the word just before the first frame, so index -1 from the frame pointer
    // reads it: four frames for Buttons.
    EXPECT_EQ(ButtonIconAnim[-1], 4u);
}

TEST_F(Bits, BitsComeZeroFilledAndCounted)
{
    CPixel* p = new CPixel;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(BitCount, 1);
    EXPECT_EQ(p->mAge, 0);
    EXPECT_EQ(p->mColour, 0u);
    // Friction is an exception to the zero fill: it starts at 1.
    EXPECT_EQ(p->mFric.vx, 1);
    EXPECT_EQ(p->mFric.vz, 1);
    EXPECT_EQ(PixelList, p);
    delete p;
    EXPECT_EQ(BitCount, 0);
    EXPECT_EQ(PixelList, nullptr);

    // A class of 512 bytes or more is reported but still allocated.
    Big* big = new Big;
    EXPECT_TRUE(Contains(TestLog(), "Bit size rather big"));
    delete big;
}

TEST_F(Bits, LifeCycle)
{
    // A bit that dies in its second update is gone before the draw and never
    // updated again; its neighbour carries on.
    Probe* older = new Probe(&FlatBitList, "older");
    Probe* newer = new Probe(&FlatBitList, "newer", 2);
    // AddToList pushes at the head, so the newest bit is also the first to be updated.
    EXPECT_EQ(FlatBitList, newer);

    struct Step {
        std::vector<std::string> events;
        int listLength;
    };
    // The second step shows the split between marking and removal: newer calls Die in its second
    // update, older still gets its turn in the same pass, and the deletion comes afterwards from
    // Bit_DeleteDead.
    const Step steps[] = {
        {{"update newer", "update older"}, 2},
        {{"update newer", "update older", "delete newer"}, 1},
        {{"update older"}, 1},
    };
    for (const Step& s : steps) {
        gEvents.clear();
        Bit_UpdateAll();
        Bit_DeleteDead();
        EXPECT_EQ(gEvents, s.events);
        EXPECT_EQ(Length(FlatBitList), s.listLength);
    }
    EXPECT_EQ(FlatBitList, older);
    // Removing the head must also clear the new head's back link, or a later unlink would follow a
    // pointer to freed memory.
    EXPECT_EQ(older->mpPrev, nullptr);

    // A dead bit left in its list is not updated again.
    older->Die();
    gEvents.clear();
    Bit_UpdateAll();
    Bit_UpdateAll();
    EXPECT_TRUE(gEvents.empty());
    Bit_DeleteDead();
    EXPECT_EQ(FlatBitList, nullptr);
    EXPECT_EQ(BitCount, 0);
}

TEST_F(Bits, UpdateAndKillOrders)
{
    struct ListName {
        CBit** list;
        const char* name;
    };
    // Created in drawing order, so creation order proves nothing.
    const ListName lists[] = {
        {&SpecialDisplayList, "Special"},
        {&GlowList, "Glow"},
        {&GPolyLineList, "GPolyLine"},
        {&PolyLineList, "PolyLine"},
        {&FlatBitList, "Flat"},
        {&GlassList, "Glass"},
        {&GLineList, "GLine"},
        {&QuadBitList, "Quad"},
        {&ChunkBitList, "Chunk"},
        {&PixelList, "Pixel"},
        {&Linked2EndedBitList, "Linked"},
        {&GenPolyList, "GenPoly"},
        {&NonRenderedBitList, "NonRendered"},
    };
    // One probe per list gives one event per list, so the event sequence spells out the order in
    // which the lists are visited.
    for (const ListName& l : lists)
        new Probe(l.list, l.name);
    Bit_UpdateAll();
    const std::vector<std::string> updates = {
        "update Pixel",     "update Flat",  "update Glass",       "update GenPoly", "update Chunk",
        "update Quad",      "update Glow",  "update NonRendered", "update Linked",  "update PolyLine",
        "update GPolyLine", "update GLine", "update Special"};
    EXPECT_EQ(gEvents, updates);

    gEvents.clear();
    Bit_KillAll();
    // The kill order is not the update order. NonRendered comes before Linked, so a trail owner on
    // the first list can delete its protected segments before the second list is cleared.
    const std::vector<std::string> kills = {"delete NonRendered", "delete Flat",      "delete Linked", "delete Pixel",
                                            "delete PolyLine",    "delete GPolyLine", "delete Quad",   "delete GenPoly",
                                            "delete Chunk",       "delete Glow",      "delete Glass",  "delete GLine",
                                            "delete Special"};
    EXPECT_EQ(gEvents, kills);
    EXPECT_EQ(BitCount, 0);
    EXPECT_FALSE(Contains(TestLog(), "Leftover"));
    EXPECT_FALSE(Contains(TestLog(), "Still some bits left"));
}

TEST_F(Bits, KillAllLeavesAProtectedShadowAndReportsIt)
{
    CQuadBit* shadow = new CQuadBit;
    shadow->mProtected = 1;
    // An unprotected bit on another list as a control: it must go, and its list must not be
    // reported as having leftovers.
    new CSpark(CVector(), 10, 0, 10);
    Bit_KillAll();
    EXPECT_EQ(QuadBitList, shadow);
    EXPECT_EQ(PixelList, nullptr);
    // The protected quad still counts, which is what sets off the "Still some bits left" message.
    EXPECT_EQ(BitCount, 1);
    const std::string log = TestLog();
    EXPECT_TRUE(Contains(log, "QuadBitList  Leftover protected bits!"));
    EXPECT_TRUE(Contains(log, "Still some bits left"));
    EXPECT_FALSE(Contains(log, "PixelList  Leftover"));

    // Its owner dies protected: reported, marked all the same.
    shadow->Die();
    EXPECT_TRUE(Contains(TestLog(), "A protected bit died"));
    EXPECT_EQ(shadow->mDead, 1);
    // Protection holds back Bit_KillAll, not an explicit delete by the owner.
    delete shadow;
    EXPECT_EQ(QuadBitList, nullptr);
}

TEST_F(Bits, ListUnlinkingKeepsTheLinksWhole)
{
    CPixel* a = new CPixel;
    CPixel* b = new CPixel;
    CPixel* c = new CPixel; // head: c, b, a
    // Removes from the middle first, then the head, then the last remaining bit, so each way of
    // patching the neighbours and the list head is covered.
    delete b;
    EXPECT_EQ(c->mpNext, a);
    EXPECT_EQ(a->mpPrev, c);
    delete c;
    EXPECT_EQ(PixelList, a);
    EXPECT_EQ(a->mpPrev, nullptr);
    delete a;
    EXPECT_EQ(PixelList, nullptr);
}

TEST_F(Bits, FadeColourFloorsEachChannelAndKeepsTheCode)
{
    struct Case {
        uint32_t in;
        int amount;
        uint32_t out;
    };
    // In the first case 0x0A, 0x05 and 0x03 less 4 give 6, 1 and 0, the last being floored instead
    // of borrowing from the channel above. The top byte passes through untouched. An amount above
    // 255, as in the last case, must still end at 0.
    const Case cases[] = {
        {0x2C0A0503, 4, 0x2C060100},
        {0x32808080, 0, 0x32808080},
        {0x3AFFFFFF, 255, 0x3A000000},
        {0x00010203, 300, 0x00000000},
    };
    for (const Case& c : cases) {
        uint32_t v = c.in;
        Bit_FadeColour(&v, c.amount);
        EXPECT_EQ(v, c.out) << std::hex << c.in;
    }
}

TEST_F(Bits, ProjectPointUsesTheCameraAndTheLoadedRotation)
{
    SCamera cam{};
    // Camera positions are whole units, while a CVector carries 12 fraction bits; hence the shifts
    // on the points below but not here.
    cam.PosX = 100;
    cam.PosY = 50;
    cam.PosZ = -20;
    pCurrentCamera = &cam;
    MATRIX identity{};
    // 4096 stands for 1.0 in the fixed-point matrix, so this rotation changes nothing.
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = 4096;
    gte_SetRotMatrix(&identity);
    VECTOR zero{};
    gte_SetTransVector(&zero);
    gte_SetGeomScreen(200);
    gte_SetGeomOffset(0, 0);
    const CVector world(110 << 12, 70 << 12, 180 << 12);
    uint32_t xy = 0;
    // Relative to the camera the point is (10, 20, 200). With the screen distance also 200 the
    // perspective scale is 1, so the screen position is (10, 20) and the returned depth 200.
    EXPECT_EQ(Bit_ProjectPoint(&world, &xy), 200);
    EXPECT_EQ(int16_t(xy & 0xFFFF), 10);
    EXPECT_EQ(int16_t(xy >> 16), 20);
    // Behind the camera the depth comes back negative, unclamped.
    const CVector behind(100 << 12, 50 << 12, -120 << 12);
    // The depth is -120 - (-20) = -100.
    EXPECT_EQ(Bit_ProjectPoint(&behind, &xy), -100);
    // cam is a local, so the global pointer must be cleared before it goes out of scope.
    pCurrentCamera = nullptr;
}

TEST_F(Bits, AnimationSteps)
{
    CFlatBit* b = new CFlatBit;
    EXPECT_EQ(b->mColour, 0x2C808080u);
    EXPECT_EQ(b->mSize, 400);
    EXPECT_EQ(b->mBlend, 0x20);
    // The chunk registers this animation as "SMOKE"; the lookup matches despite the different
    // case.
    b->SetAnimByName("smoke");
    ASSERT_EQ(b->mNumFrames, 3);
    std::vector<int> frames;
    for (int i = 0; i < 7; i++) {
        frames.push_back(b->GetFrame());
        EXPECT_EQ(b->mpFrame, b->mpFrames + b->mFrame);
        b->AnimateLoop();
    }
    // At the normal time scale each update moves half a frame, so a frame shows twice and the
    // seventh reading is back at 0.
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 2, 2, 0}));

    // Double the frame scale: a frame per update.
    TimeScale = 512;
    b->SetFrame(0);
    b->AnimateLoop();
    EXPECT_EQ(b->GetFrame(), 1);
    // Put back before the next check, which relies on the normal half-frame step.
    TimeScale = 256;

    // Backwards from frame 0 wraps to the last.
    b->SetFrame(0);
    b->AnimateBackLoop();
    EXPECT_EQ(b->GetFrame(), 2);

    // The animation has frames 0 to 2, so 5 is out of range.
    b->SetFrame(5);
    EXPECT_TRUE(Contains(TestLog(), "Bad frame sent to SetFrame"));
    EXPECT_EQ(b->mpFrame, nullptr); // past the animation: nothing drawn
    delete b;
}

TEST_F(Bits, MissingAnimationLeavesTheSpriteInert)
{
    CFlatBit* b = new CFlatBit;
    b->SetAnimByName("orbit");
    EXPECT_EQ(b->mpFrames, nullptr);
    EXPECT_EQ(b->mpFrame, nullptr);
    EXPECT_EQ(b->mNumFrames, 0);
    // With no frames and a count of 0, neither stepping nor picking a random frame may yield a
    // frame pointer.
    b->AnimateLoop();
    b->RandomFrame();
    EXPECT_EQ(b->mpFrame, nullptr);

    b->SetAnim(6);
    EXPECT_TRUE(Contains(TestLog(), "Bad lookup value sent to SetAnim"));
    EXPECT_EQ(b->mpFrame, nullptr);
    // A rejected index doesn't spoil the sprite: a valid one afterwards gives it frames again.
    b->SetAnim(BITANIM_SMOKE);
    EXPECT_EQ(b->mNumFrames, 3);
    delete b;

    // A looping animated sprite without its animation updates quietly.
    StartTestLog();
    CAnimFlatBit* loop = new CAnimFlatBit(CVector(), "missing", 300, 1, 0, -2);
    for (int i = 0; i < 5; i++)
        Bit_UpdateAll();
    EXPECT_EQ(loop->mpFrame, nullptr);
    EXPECT_EQ(loop->mDead, 0);
    EXPECT_EQ(TestLog(), "");
    delete loop;
}

TEST_F(Bits, AnimatedSpriteOnceDiesAtItsLastFrame)
{
    CAnimFlatBit* once = new CAnimFlatBit(CVector(1, 2, 3), BITANIM_SMOKE, 300, 1, 1, -1);
    // The -1 passed as last frame resolves to the final index of the three-frame animation.
    EXPECT_EQ(once->mLastFrame, 2);
    EXPECT_EQ(once->mSize, 300);
    // This bit in the primitive's code byte is the PlayStation GPU's semi-transparency flag.
    EXPECT_TRUE(once->mColour & 0x02000000);
    int updates = 0;
    // The cap of 20 turns a sprite that fails to die into a failed count instead of an endless
    // loop.
    while (FlatBitList && updates < 20) {
        Bit_UpdateAll();
        Bit_DeleteDead();
        updates++;
    }
    EXPECT_EQ(updates, 4); // frame 2 reached after 4 half-frame steps

    CAnimFlatBit* hold = new CAnimFlatBit(CVector(), "SMOKE", 300, 0, 0, -2);
    for (int i = 0; i < 8; i++)
        hold->Update();
    // Eight half-frame steps make four frames. A looping sprite would be back at frame 1, so 2
    // shows that this one holds its last frame.
    EXPECT_EQ(hold->GetFrame(), 2);
    delete hold;
}

TEST_F(Bits, SmokePuffDiesOnTheUpdateAfterBlack)
{
    new CSmokePuff(CVector(), CVector(0, -4096, 0), "SMOKE", 400, 0, 10);
    // The constructor puts the puff at the list head, which is how it is reached here. The pointer
    // is good until the delete pass of update 14, so the last read, at update 13, is still valid.
    auto* puff = static_cast<CSmokePuff*>(FlatBitList);
    EXPECT_TRUE(puff->mColour & 0x02000000);
    int update = 0;
    while (FlatBitList) {
        update++;
        Bit_UpdateAll();
        Bit_DeleteDead();
        // The grey starts at 128 and loses 10 per update: 12 updates leave 8, and the 13th floors
        // it to 0. Death comes when an update finds the puff already black.
        if (update == 13) {
            EXPECT_EQ(puff->GetRGB(), 0u);
        }
        ASSERT_LT(update, 100);
    }
    EXPECT_EQ(update, 14);

    // Shrinking to nothing ends a puff the same way; a persistent one stays.
    new CSmokePuff(CVector(), CVector(), "SMOKE", 30, 10, 0);
    CPersistentPuff* stays = new CPersistentPuff(CVector(), CVector(), "SMOKE", 30, 10, 0);
    for (int i = 0; i < 4; i++) {
        Bit_UpdateAll();
        Bit_DeleteDead();
    }
    EXPECT_EQ(FlatBitList, stays);
    EXPECT_EQ(stays->mSize, 0);
    delete stays;
}

// A shrinking sprite stops at size 0 whether or not its step lands there, and
// a puff then goes on the next update.
TEST_F(Bits, ShrinkingStopsAtZeroWhenTheStepOvershoots)
{
    struct Case {
        int16_t size, step;
        std::vector<int> sizes; // after each update
    } cases[] = {
        {30, 10, {20, 10, 0, 0}},
        {25, 10, {15, 5, 0, 0}},
        {1, 400, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The pair share size and step: the persistent puff can be measured after reaching 0,
        // while the ordinary one shows when death follows. With both on FlatBitList, finding stays
        // at the head afterwards means the other has gone.
        CPersistentPuff* stays = new CPersistentPuff(CVector(), CVector(), "SMOKE", c.size, c.step, 0);
        new CSmokePuff(CVector(), CVector(), "SMOKE", c.size, c.step, 0);
        std::vector<int> sizes;
        for (size_t i = 0; i < c.sizes.size(); i++) {
            Bit_UpdateAll();
            Bit_DeleteDead();
            sizes.push_back(stays->mSize);
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(FlatBitList, stays) << "the puff ends the update after it reaches 0";
        delete stays;
    }
}

TEST_F(Bits, DebrisFliesForItsLifetime)
{
    CDebrisBit* d = new CDebrisBit(CVector(0, 0, 0), 200, 100, 50, BITANIM_SMOKE, 256, 0, 4, 2000, 10);
    // Red is in the low byte: 200, 100 and 50 are 0xC8, 0x64 and 0x32.
    EXPECT_EQ(d->GetRGB(), 0x3264C8u);
    EXPECT_LE(d->mVel.vy, 0); // leaves upwards
    EXPECT_LT(d->mLife, 10);
    // Copied before the loop because d is deleted inside it. The value is random, so the expected
    // update count is worked out from it.
    const int life = d->mLife;
    int updates = 0;
    while (FlatBitList) {
        Bit_UpdateAll();
        Bit_DeleteDead();
        updates++;
        if (FlatBitList) {
            // One whole frame per update here, and the last frame, 2, is then held. The enclosing
            // list check keeps d from being read after deletion.
            EXPECT_EQ(d->GetFrame(), updates < 2 ? updates : 2);
        }
    }
    // Life is tested inside the update, so debris that starts with a life of 0 still takes one
    // update to go.
    EXPECT_EQ(updates, life < 1 ? 1 : life);
}

TEST_F(Bits, SpriteTrailHistory)
{
    CSpriteTrail* t = new CSpriteTrail(CVector(1, 2, 3), 4, 2, "SMOKE", "Ribbon", 200, 1);
    // Four segments have five end points, so the history holds one entry more than there are
    // segments.
    EXPECT_EQ(t->mHistoryLen, 5);
    EXPECT_EQ(t->mStep, 1);
    // The four segments plus the trail itself.
    EXPECT_EQ(BitCount, 5);
    // Segment 0 was created last: head of its list, then segments in index order.
    CBit* walk = Linked2EndedBitList;
    for (int i = 0; i < 4; i++, walk = walk->mpNext)
        EXPECT_EQ(walk, t->mppSegments[i]);
    EXPECT_TRUE(t->mppSegments[0]->TestFlags(BITFLAG_STRIPSTART));
    EXPECT_FALSE(t->mppSegments[1]->TestFlags(BITFLAG_STRIPSTART));
    EXPECT_EQ(t->mppSegments[0]->mNumFrames, 2); // head animation
    EXPECT_EQ(t->mppSegments[1]->mNumFrames, 3);
    EXPECT_EQ(t->mppSegments[2]->mProtected, 1);
    EXPECT_EQ(t->mppSegments[3]->mSize, 200);

    const CVector start(1, 2, 3), p(100, 200, 300);
    // The history starts out filled with the starting position, so after one new point only the
    // last segment has any length; the others are still collapsed at the start.
    t->AddPoint(p);
    EXPECT_EQ(t->mppSegments[3]->mEnd0, start);
    EXPECT_EQ(t->mppSegments[3]->mEnd1, p);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(t->mppSegments[i]->mEnd0, start);
        EXPECT_EQ(t->mppSegments[i]->mEnd1, start);
    }
    // Six more points: the newest stretch on the last segment, the ends join.
    for (int k = 2; k <= 7; k++)
        t->AddPoint(CVector(k, 0, 0));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(t->mppSegments[i]->mEnd1, CVector(4 + i, 0, 0));
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(t->mppSegments[i]->mEnd0, t->mppSegments[i - 1]->mEnd1);

    // Level end: the trail goes first and takes its protected segments along.
    Bit_KillAll();
    EXPECT_EQ(BitCount, 0);
    EXPECT_EQ(Linked2EndedBitList, nullptr);
    EXPECT_FALSE(Contains(TestLog(), "Leftover"));
}

TEST_F(Bits, RibbonTrailColoursAndFade)
{
    CRibbonTrail* r = new CRibbonTrail(CVector(), 3, 100, 30, 255);
    // Brightness rises in thirds towards the last segment. For red, truncating 100/3 and 200/3
    // would give 33 and 66; the expected values are 34 and 67.
    const uint32_t expect[3][3] = {{34, 10, 85}, {67, 20, 170}, {100, 30, 255}};
    for (int i = 0; i < 3; i++) {
        const uint32_t c = r->mppSegments[i]->GetRGB();
        EXPECT_EQ(c & 0xFF, expect[i][0]);
        EXPECT_EQ(c >> 8 & 0xFF, expect[i][1]);
        EXPECT_EQ(c >> 16 & 0xFF, expect[i][2]);
        EXPECT_EQ(r->mppSegments[i]->mFadeStep, 8);
        EXPECT_TRUE(r->mppSegments[i]->mColour & 0x02000000);
    }
    // Nothing happens until it is told to fade; then it dies in the update in
    // which every segment is black: 255 needs 32 steps, the 33rd finds black.
    Bit_UpdateAll();
    EXPECT_EQ(r->mppSegments[2]->GetRGB() & 0xFF, 100u);
    r->mFading = 1;
    int updates = 0;
    while (NonRenderedBitList) {
        Bit_UpdateAll();
        Bit_DeleteDead();
        updates++;
        ASSERT_LT(updates, 100);
    }
    EXPECT_EQ(updates, 33);
    EXPECT_EQ(BitCount, 0);
}

TEST_F(Bits, QuadOrientation)
{
    CQuadBit* q = new CQuadBit;
    // The normal points straight up, since y grows downwards, and the half sizes are 50 units. The
    // quad therefore lies flat in the xz plane with its corners at plus and minus 50.
    q->OrientUsing(CVector(), CSVector(0, -4096, 0), 50, 50, 0);
    const int u = 4096;
    EXPECT_EQ(q->mPos, CVector(-50 * u, 0, 50 * u));
    EXPECT_EQ(q->mCorner1, CVector(-50 * u, 0, -50 * u));
    EXPECT_EQ(q->mCorner2, CVector(50 * u, 0, 50 * u));
    EXPECT_EQ(q->mCorner3, CVector(50 * u, 0, -50 * u));
    EXPECT_FALSE(Contains(TestLog(), "Divide by zero"));

    // About a centre, on a tilted plane: opposite corners sum to twice the centre.
    const CVector centre(10 * u, 20 * u, 30 * u);
    // 2896 is about 4096 divided by the square root of 2, so this is a unit normal tilted by 45
    // degrees. The exact sums below hold only if opposite corners get equal and opposite offsets.
    q->OrientUsing(centre, CSVector(0, -2896, -2896), 40, 20, 0);
    EXPECT_EQ(q->mPos + q->mCorner3, centre + centre);
    EXPECT_EQ(q->mCorner1 + q->mCorner2, centre + centre);

    // A normal along x spans no plane: reported, the corners stay.
    const CVector before = q->mCorner2;
    q->OrientUsing(CVector(), CSVector(4096, 0, 0), 50, 50, 0);
    EXPECT_TRUE(Contains(TestLog(), "Divide by zero in CQuadBit::OrientUsing"));
    EXPECT_EQ(q->mCorner2, before);
    delete q;
}

TEST_F(Bits, QuadTextureFromAnimationFrames)
{
    CQuadBit* q = new CQuadBit;
    EXPECT_EQ(q->mColour, 0x2C808080u);
    // SHADOW has a single frame, so index 1 is one past its end. The texture must stay unset.
    q->SetTexture("Shadow", 1);
    EXPECT_TRUE(Contains(TestLog(), "Bad frame sent to CQuadBit::SetTexture"));
    EXPECT_EQ(q->mpTexture, nullptr);
    q->SetTexture(7, 0);
    EXPECT_TRUE(Contains(TestLog(), "Bad lookup value sent to CQuadBit::SetTexture"));
    q->SetGrey(90);
    q->SetSemiTrans();
    q->SetQuadFlags(QUADFLAG_SUBTRACTIVE);
    // 90 is 0x5A in each channel, and the semi-transparency bit turns the code byte 0x2C into
    // 0x2E.
    EXPECT_EQ(q->mColour, 0x2E5A5A5Au);
    EXPECT_EQ(q->mQuadFlags, QUADFLAG_SUBTRACTIVE);
    delete q;
}

TEST_F(Bits, GlowConstruction)
{
    CGlow* g = new CGlow(2, 1);
    EXPECT_EQ(g->mNumSpokes, 4u);
    // A full turn is 4096, so four spokes are 1024 apart; the eight-spoke glow further down gets
    // 512.
    EXPECT_EQ(g->mAngleStep, 1024);
    // One block: 4 spokes then 4 fringe records, 8 bytes each.
    EXPECT_EQ(g->mpFringes, g->mpSpokes + 4);
    EXPECT_EQ(sizeof(SGlowPoint) * 4 * (1 + g->mNumFringes), 64u);
    EXPECT_EQ(g->mpFringes[3].Colour, 0x3A000000u);
    EXPECT_EQ(g->mCentreColour, 0x32000000u);
    EXPECT_EQ(g->mSpokeMask, 0xFFFFFFFFu);

    g->SetRadialRGB(2, 1, 2, 3);
    // Red goes in the low byte, and the code byte 0x3A survives the colour change. The spoke and
    // its fringe record are set together.
    EXPECT_EQ(g->mpSpokes[2].Colour, 0x3A030201u);
    EXPECT_EQ(g->mpFringes[2].Colour, 0x3A030201u);
    g->SetFringeWidth(0, 9);
    // The width is set per ring, so one call reaches the record of each spoke; the last one is
    // checked.
    EXPECT_EQ(g->mpFringes[3].Radius, 9);
    g->SetOddRadius(5);
    g->SetEvenRadius(6);
    EXPECT_EQ(g->mpSpokes[1].Radius, 5);
    EXPECT_EQ(g->mpSpokes[2].Radius, 6);

    // Rings and spokes outside the glow are reported and write nothing.
    g->SetFringeWidth(1, 77);
    g->SetFringeRGB(-1, 1, 1, 1);
    g->SetRadialRGB(4, 1, 1, 1);
    const std::string log = TestLog();
    EXPECT_TRUE(Contains(log, "Bad Fringe sent to SetFringeWidth"));
    EXPECT_TRUE(Contains(log, "Bad Fringe sent to SetFringeRGB"));
    EXPECT_TRUE(Contains(log, "Bad spoke sent to SetRadialRGB"));
    delete g;

    // No points: reported; no spokes and no step, and nothing divides by zero.
    CGlow* none = new CGlow(0, 2);
    EXPECT_TRUE(Contains(TestLog(), "Bad NumPoints sent to CGlow"));
    EXPECT_EQ(none->mNumSpokes, 0u);
    EXPECT_EQ(none->mAngleStep, 0);
    delete none;

    CGlow* eight = new CGlow(CVector(5, 6, 7), 100, 20, 10, 20, 30, 40, 50, 60);
    EXPECT_EQ(eight->mNumSpokes, 8u);
    EXPECT_EQ(eight->mAngleStep, 512);
    // The bytes 0x0A, 0x14 and 0x1E are the centre's 10, 20 and 30. The spokes' 40, 50 and 60 come
    // out as 0x28, 0x32 and 0x3C.
    EXPECT_EQ(eight->mCentreColour, 0x321E140Au);
    EXPECT_EQ(eight->mpSpokes[7].Colour, 0x003C3228u);
    EXPECT_EQ(eight->mpSpokes[7].Radius, 100);
    EXPECT_EQ(eight->mpFringes[7].Radius, 20);
    EXPECT_EQ(eight->mpFringes[7].Colour, 0x3A000000u);
    eight->FadeSpokes(45);
    // Fading by 45 takes 40, 50 and 60 to 0, 5 and 15: red is floored and doesn't wrap.
    EXPECT_EQ(eight->mpSpokes[0].Colour, 0x000F0500u);
    delete eight;
    EXPECT_EQ(BitCount, 0);
}

TEST_F(Bits, WobblyGlowStaysWithinItsAmplitude)
{
    CWobblyGlow* g = new CWobblyGlow(CVector(), 200, 10, 64, 1, 2, 3, 4, 5, 6);
    // 50 is 64/256 of the radius 200, which gives the bounds of 150 and 250 used below.
    EXPECT_EQ(g->mWobbleAmp, 50);
    for (int i = 0; i < 8; i++) {
        EXPECT_GE(g->mWobbleSpeed[i], 50);
        EXPECT_LT(g->mWobbleSpeed[i], 100);
    }
    // The range checks alone would pass for a glow that never moved, so movement is recorded
    // separately.
    bool moved = false;
    for (int step = 0; step < 20; step++) {
        Bit_UpdateAll();
        for (int i = 0; i < 8; i++) {
            EXPECT_GE(g->mpSpokes[i].Radius, 150);
            EXPECT_LE(g->mpSpokes[i].Radius, 250);
            moved |= g->mpSpokes[i].Radius != 200;
        }
    }
    EXPECT_TRUE(moved);
    delete g;
}

TEST_F(Bits, SparkSettingsAndFlight)
{
    // The Spark_Set calls change shared settings that sparks pick up when constructed, so each
    // must come before the sparks it is meant for.
    Spark_SetSize(1);
    CSpark* one = new CSpark(CVector(), 10, 0, 10);
    EXPECT_EQ(one->mColour >> 24, 0x6Au); // single pixel, semi-transparent
    // The top byte of a PlayStation primitive tag is its length in words: two for a single pixel,
    // three for a tile, which also carries its size.
    EXPECT_EQ(one->mTag, 0x02000000u);
    EXPECT_EQ(one->mTileSize, 1u);

    Spark_SetSize(3);
    SparkSemiTrans = 0;
    CSpark* tile = new CSpark(CVector(), 10, 0, 10);
    EXPECT_EQ(tile->mColour, 0x60808080u);
    EXPECT_EQ(tile->mTag, 0x03000000u);
    // Width and height are packed into the two halves of one word.
    EXPECT_EQ(tile->mTileSize, 0x00030003u);
    Spark_SetSize(16);
    EXPECT_TRUE(Contains(TestLog(), "Daft spark size"));

    // No spread: every spark of a burst flies along the direction.
    Spark_SetDirection(CSVector(0, 1024, 0));
    Spark_SetSpread(CSVector(0, 0, 0));
    Spark_SetSize(1);
    Spark_Burst(CVector());
    // Two sparks, one and tile, were already on the list, so the burst adds ten.
    EXPECT_EQ(Length(PixelList), 12);
    const CVector v = static_cast<CSpark*>(PixelList)->mVel;
    // Walking from the head and stopping at tile visits just the sparks of the burst.
    for (CBit* b = PixelList; b != tile; b = b->mpNext)
        EXPECT_EQ(b->mVel, v);
    // Without this, the equality above would also hold if the sparks had no velocity at all.
    EXPECT_NE(v, CVector());
    Bit_KillAll();

    // With a spread the directions differ.
    Spark_SetSpread(CSVector(512, 512, 0));
    CSpark* a = new CSpark(CVector(), 10, 0, 10);
    CSpark* b = new CSpark(CVector(), 10, 0, 10);
    EXPECT_NE(a->mVel, b->mVel);
    Bit_KillAll();
}

TEST_F(Bits, SparkLifeAndWrappingColour)
{
    Spark_SetStartRGB(2, 100, 4);
    Spark_SetFadeRGB(4, 0, 4);
    CSpark* s = new CSpark(CVector(), 10, 100, 1); // Utils_Random(1) = 0: no life
    EXPECT_EQ(s->mLife, 0);
    Bit_UpdateAll();
    EXPECT_EQ(s->mDead, 1);                      // dies in its first update
    // Unlike Bit_FadeColour, the spark's fade doesn't floor: red goes from 2 to -2, stored as
    // 0xFE, while green keeps 100 and blue lands on 0. The colour is stepped even in the update
    // that kills the spark.
    EXPECT_EQ(s->mColour & 0xFFFFFF, 0x0064FEu); // red wraps, blue reaches 0
    Bit_DeleteDead();
    EXPECT_EQ(PixelList, nullptr);

    // A floor stops the fall.
    CSpark* f = new CSpark(CVector(), 0, 4096 * 4, 50);
    // The constructor picks a random life below the limit, which might end before the ten updates
    // do, so it is set by hand.
    f->mLife = 50;
    f->mFloorY = 3 * 4096;
    for (int i = 0; i < 10; i++)
        Bit_UpdateAll();
    EXPECT_EQ(f->mPos.vy, 3 * 4096);
    delete f;
}

TEST_F(Bits, GlassShardBouncesAtMostTwice)
{
    CGlassShard* g = new CGlassShard(CVector(0, -100 * 4096, 0), CVector(8000, 40000, -8000), 0, 255, 128, 64, 5, 5, 5);
    // The base colour is a quarter of what was passed, truncated: 255 becomes 63.
    EXPECT_EQ(g->mBaseRGB[0], 63);
    EXPECT_EQ(g->mBaseRGB[1], 32);
    EXPECT_EQ(g->mBaseRGB[2], 16);
    EXPECT_GE(g->mLife, 30);
    EXPECT_LT(g->mLife, 60);
    int updates = 0;
    int lastAge = 0;
    int floorContactsAfterTwo = 0;
    while (GlassList) {
        const int vx = g->mVel.vx;
        // Worked out before the update, from the old corner and velocity, to predict whether this
        // update takes corner 0 below the floor.
        const bool touches = g->mCorner0.vy + g->mVel.vy > g->mFloorY;
        Bit_UpdateAll();
        // Leaves before the delete pass, so g is still allocated when mDead is read. The update in
        // which it dies isn't counted either.
        if (g->mDead)
            break;
        // mAge counts the shard's bounces: it may not fall back and it stops at 2.
        EXPECT_GE(g->mAge, lastAge);
        EXPECT_LE(g->mAge, 2);
        if (touches) {
            EXPECT_EQ(g->mVel.vx, vx >> 1);
            // Both bounces are used up, so further contact must leave the shard without vertical
            // speed.
            if (lastAge == 2) {
                floorContactsAfterTwo++;
                EXPECT_EQ(g->mVel.vy, 0);
            }
        }
        lastAge = g->mAge;
        updates++;
        ASSERT_LT(updates, 1000);
    }
    EXPECT_EQ(lastAge, 2);
    // Shows that the branch for contact after the second bounce really ran; otherwise its check
    // could pass unused.
    EXPECT_GT(floorContactsAfterTwo, 0);
    // It fades by 4 per update once its life has run out: 63 needs 16 steps.
    EXPECT_GE(updates, 30 + 15);
    Bit_DeleteDead();
    EXPECT_EQ(BitCount, 0);
}

TEST_F(Bits, ChunkTipAndTransform)
{
    CChunkBit* c = new CChunkBit(CSVector(0, 0, 0), CSVector(0, 0, 200), CSVector(200, 0, 0));
    EXPECT_EQ(c->mPolyType, 6);
    EXPECT_EQ(c->mpTexture, nullptr);
    // (p2 - p0) x (p1 - p0) points along -y; the tip lies about 128 to 223 units out.
    EXPECT_EQ(c->mModel[3].vx, 0);
    EXPECT_EQ(c->mModel[3].vz, 0);
    EXPECT_LE(c->mModel[3].vy, -120);
    EXPECT_GE(c->mModel[3].vy, -224);

    c->mPos = CVector(10 << 12, 20 << 12, 30 << 12);
    c->Transform();
    // Transform takes the position's 12 fraction bits off and adds the model corner, so mWorld is
    // in whole units.
    EXPECT_EQ(c->mWorld[0], CVector(10, 20, 30));
    EXPECT_EQ(c->mWorld[1], CVector(10, 20, 230));
    EXPECT_EQ(c->mWorld[3], CVector(10, 20 + c->mModel[3].vy, 30));
    // A quarter turn about y.
    c->mAngles = CSVector(0, 1024, 0);
    c->Transform();
    EXPECT_EQ(c->mWorld[1].vy, 20);
    // The corner 200 along z swings onto the x axis. The sign is left open by the absolute value,
    // and the tolerance of 1 allows for fixed-point rounding.
    EXPECT_NEAR(std::abs(c->mWorld[1].vx - 10), 200, 1);

    c->SetRGB(200, 100, 50);
    EXPECT_EQ(c->mFaceColours[0], 0x3264C8u);
    // The first face has the exact colour. For the others, only red is checked, to be no brighter
    // than the 200 given.
    for (int f = 1; f < 4; f++)
        EXPECT_LE(c->mFaceColours[f] & 0xFF, 200u);
    delete c;
}

TEST_F(Bits, GenPolyChecksItsKind)
{
    CGenPoly* tri = new CGenPoly(CSVector(0, 0, 0), CSVector(10, 0, 0), CSVector(0, 10, 0));
    EXPECT_EQ(tri->mPolyType, 5);
    // The u suffixes matter: unsigned arguments pick the overload with one packed colour per
    // corner, which switches on Gouraud shading, while plain ints pick the flat red, green, blue
    // one.
    tri->SetRGB(0x10u, 0x20u, 0x30u);
    EXPECT_EQ(tri->mGouraud, 1);
    // Ten arguments pick the quad overload with four UV pairs, which a triangle must refuse.
    tri->SetUVs(5, 6, 1, 2, 3, 4, 7, 8, 9, 10);
    EXPECT_TRUE(Contains(TestLog(), "Bad call to quad SetUVs"));
    tri->SetUVs(5, 6, 1, 2, 3, 4, 7, 8);
    // Each pair is packed with u in the low byte and v above it. The leading 5 and 6 land in the
    // upper halves of the first two words, and the third word has no such extra.
    EXPECT_EQ(tri->mUV0, 0x00050201u);
    EXPECT_EQ(tri->mUV1, 0x00060403u);
    EXPECT_EQ(tri->mUV2, 0x0807u);
    tri->mPos = CVector(1 << 12, 2 << 12, 3 << 12);
    tri->Transform();
    EXPECT_EQ(tri->mWorld[1], CVector(11, 2, 3));

    CGenPoly* quad = new CGenPoly(CSVector(), CSVector(), CSVector(), CSVector(1, 1, 1));
    // The per-corner overload is for triangles, so the quad reports it and stays ungouraud, as the
    // check below confirms.
    quad->SetRGB(0x10u, 0x20u, 0x30u);
    EXPECT_TRUE(Contains(TestLog(), "Bad call to triangle SetRGB"));
    quad->SetRGB(1, 2, 3);
    EXPECT_EQ(quad->mGouraud, 0);
    EXPECT_EQ(GenPolyList, quad);
    delete tri;
    delete quad;
}

TEST_F(Bits, EveryClassFitsTheSizeGuard)
{
    // Compile-time sizes catch a class that outgrows the 512-byte guard; the allocations further
    // down confirm that the guard itself stays silent.
    const std::size_t sizes[] = {sizeof(CSpecialDisplay), sizeof(CNonRenderedBit), sizeof(CFlatBit),
                                 sizeof(CAnimFlatBit),    sizeof(CSmokePuff),      sizeof(CPersistentPuff),
                                 sizeof(CDebrisBit),      sizeof(CTrailSegment),   sizeof(CRibbonTrail),
                                 sizeof(CQuadBit),        sizeof(CGenPoly),        sizeof(CChunkBit),
                                 sizeof(CWobblyGlow),     sizeof(CSpark),          sizeof(CGlassShard)};
    for (std::size_t s : sizes)
        EXPECT_LT(s, 512u);
    delete new CWobblyGlow(CVector(), 10, 10, 10, 1, 1, 1, 1, 1, 1);
    delete new CGlassShard(CVector(), CVector(), 0, 1, 1, 1, 1, 1, 1);
    delete new CRibbonTrail(CVector(), 2, 1, 1, 1);
    EXPECT_EQ(TestLog().find("Bit size rather big"), std::string::npos);
    EXPECT_EQ(BitCount, 0);
}

namespace {

// Separate from Bits because this test needs a region really loaded from a file, not a chunk
// linked in by hand.
class KeptBits : public SpoolTest {};

} // namespace

// The shared animations, the button icons and the fonts point into the file
// they were found in until the level ends: a clear of it before then is
// refused, with one log line however often it is asked, and the level's end
// frees it.
TEST_F(KeptBits, TheLevelStartsLookupsKeepTheirFileUntilTheLevelEnds)
{
    struct Case {
        void (*init)();
        const char* sequence;
    };
    // Pairs each initialiser with a sequence it looks up and keeps pointing at.
    const Case cases[] = {{Bit_Init, "smoke"}, {Bit_Init, "Buttons"}, {Font_Init, "Fontsmll"}, {Font_Init, "Font"}};
    const uint32_t frame = 0xF8u | 0xF8u << 8 | 16u << 16 | 16u << 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        fixture::PsxFile f = fixture::EndToEndBits();
        // The two frames use different texture references, 0 and 1, so the check on the second
        // frame also covers an entry other than the first.
        f.chunks = {fixture::SequencerChunk({{c.sequence, {{frame, 0}, {frame, 1}}}})};
        dir.write("data/bits.psx", fixture::BuildPsx(f).bytes);
        StartTestLog();
        const int region = Spool_PSX("bits", 0, 0, 1);
        // The load has to be complete before the initialiser searches the file's sequences.
        SpoolSync();
        ASSERT_GE(region, 0);
        c.init();
        // Asked twice on purpose: both requests must be refused, yet the log line may appear once.
        Spool_ClearRegionByName("bits");
        Spool_ClearRegionByName("bits");
        EXPECT_EQ(Spool_FindRegion("bits"), region);
        // What the lookup gave is still in the file, its texture still loaded.
        const SPSXRegion& r = PSXRegions[region];
        const auto* held = reinterpret_cast<const uint8_t*>(Spool_FindSequencerAnim(c.sequence));
        // A half-open range test against the region's buffer. The frame is read only if the
        // pointer passes, so a failure is reported without touching stray memory.
        const bool inside = held != nullptr && held >= r.pFile && held < r.pFile + r.FileSize;
        EXPECT_TRUE(inside);
        if (inside) {
            EXPECT_NE(Bit_FrameTexture(reinterpret_cast<const SBitFrame*>(held) + 1), nullptr);
        }
        EXPECT_EQ(Occurrences(TestLog(), "bits.psx is used until the level ends: not cleared\n"), 1) << TestLog();
        Spool_ClearAll();
        Spool_FreeSequencerList();
        // The next case loads the same name again, so the region must be gone by now.
        EXPECT_EQ(Spool_FindRegion("bits"), -1);
    }
}
