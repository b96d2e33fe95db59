/*
 * Checks the object layer from plain item up to animated figure: defaults, list membership, colour
 * flashes, shadows, the per-frame object step, frame stepping and poses served from loaded files.
 * Fixtures build on one another: a base supplies a temporary directory, a game heap and a fresh
 * log, and derived ones add a skater, a made-up animation table or real file loading. Much of the
 * state is global (list heads, clock, time scale, skater slots), so setup and teardown reset it
 * around each test. Bodies are unlinked or deleted before the heap goes, and complaints from the
 * code are checked by searching the log text.
 */
#include "world/objects/ob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "world/objects/bit.h"
#include "render/pal.h"
#include "world/skater/pelko.h"

#include "support/animtable.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/packedfigure.h"
#include "support/psxfile.h"
#include "support/tempdir.h"
#include "render/m3ddefs.h"
#include "world/decomp.h"
#include "world/spool.h"

namespace {

// Base fixture. The heap is built from the directory, so dir has to be declared before it;
// destruction then runs the other way round.
class Objects : public ::testing::Test {
protected:
    TempDir dir;
    GameHeapScope heap{dir};
    void SetUp() override { StartTestLog(); }
    // Clears just the list heads and frees nothing: a test that makes bodies has to delete them
    // itself, or derive from a fixture whose teardown does.
    void TearDown() override { BaddyList = EnvironmentalObjectList = SuspendedList = nullptr; }
};

} // namespace

TEST_F(Objects, ItemsComeZeroFilledAndAligned)
{
    CItem* item = new CItem;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(item) % 8, 0u);
    EXPECT_EQ(item->mFlags, 0);
    EXPECT_EQ(item->mNextItem, nullptr);
    // 4096 is 1.0 in the 12-bit fixed point used for scales, so a new item is drawn at its natural
    // size.
    EXPECT_EQ(item->mScale, CSVector(4096, 4096, 4096));
    EXPECT_EQ(item->mpLight, &M3d_DefaultLight);
    delete item;
    // An array new may put an element count in front of the first item, so the elements are held
    // to alignof(CItem) and not to the 8 bytes asked of a single item.
    CItem* many = new CItem[5];
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&many[i]) % alignof(CItem), 0u);
        EXPECT_EQ(many[i].mRegion, 0);
        EXPECT_EQ(many[i].mpLight, &M3d_DefaultLight);
    }
    delete[] many;
}

TEST_F(Objects, BodyAndSuperDefaults)
{
    CSuper* s = new CSuper;
    EXPECT_EQ(s->mFric.vx, 1);
    EXPECT_EQ(s->mAngFric.vz, 1);
    EXPECT_EQ(s->mPushVal, 10);
    EXPECT_EQ(s->mNode, 0xFFFF);
    EXPECT_EQ(s->mShadowScale, 50);
    EXPECT_EQ(s->mShadowThreshold, 300);
    EXPECT_EQ(s->mRMinor, 50);
    // Radial suspension is on by default, so a body sleeps when far from the skater unless its
    // maker clears the flag, as FarBodiesSleepAndNearOnesWake does for its pinned body.
    EXPECT_EQ(s->mCBodyFlags, CBODY_RADIALSUSPENSION | CBODY_TARGETTABLE);
    EXPECT_EQ(s->mFlags, ITEMFLAGS_ISSUPER);
    EXPECT_EQ(s->mAnimSpeed, 0x10000);
    EXPECT_EQ(s->mNumFrames, 1);
    EXPECT_EQ(s->mAnimFinished, 1);
    EXPECT_EQ(s->Hit(0, ZeroVector, 5), 1);
    EXPECT_FALSE(s->IsDead());
    // Dying twice has to be harmless, because several causes may kill the same body before the
    // object step removes it.
    s->Die();
    s->Die();
    EXPECT_TRUE(s->IsDead());
    delete s;
}

TEST_F(Objects, SquirtReadsTriggerNodeData)
{
    // Node layout under test: three 32-bit coordinates in bytes 0 to 11, then three 16-bit angles
    // in bytes 12 to 17. The buffer is aligned to 4 so that the first read is valid and node + 2
    // is certain to be misaligned.
    alignas(4) uint8_t node[20] = {};
    const int32_t xyz[3] = {10, -2, 300};
    const int16_t angles[3] = {1024, -5, 4095};
    std::memcpy(node, xyz, 12);
    std::memcpy(node + 12, angles, 6);
    CBody* b = new CBody;
    const void* next = b->SquirtPos(node);
    EXPECT_EQ(next, node + 12);
    // Node coordinates are whole units and body positions carry 12 fraction bits, so 10 becomes
    // 40960. The angles below are taken over unscaled.
    EXPECT_EQ(b->mPos, CVector(10 << 12, -2 * 4096, 300 << 12));
    EXPECT_EQ(b->mTweenPos, b->mPos);
    EXPECT_EQ(b->SquirtAngles(next), node + 18);
    EXPECT_EQ(b->mAngles, CSVector(1024, -5, 4095));
    // Two bytes off the 4-byte boundary. The twelve bytes read still lie inside the 20-byte
    // buffer, and just the log message is checked, not the position that comes out.
    b->SquirtPos(node + 2);
    EXPECT_NE(TestLog().find("Bad alignment"), std::string::npos);
    delete b;
}

TEST_F(Objects, ListsLinkBothWaysAndExplosionsSignalTheLiving)
{
    CBody* a = new CBody;
    CBody* b = new CBody;
    CBody* c = new CBody;
    // AttachTo pushes at the front, so after a and then b the head is b and a follows it. Tests
    // that depend on walking order create their bodies in reverse for this reason.
    a->AttachTo(&BaddyList);
    b->AttachTo(&BaddyList);
    c->AttachTo(&EnvironmentalObjectList);
    EXPECT_EQ(BaddyList, b);
    EXPECT_EQ(b->mNextItem, a);
    EXPECT_EQ(a->mPreviousItem, b);
    // Dead but still linked: the signal has to skip b by its state, not by its absence from the
    // list.
    b->Die();
    Ob_SignalExplosion();
    EXPECT_EQ(a->mInputFlags, INPUT_EXPLOSION);
    EXPECT_EQ(b->mInputFlags, 0) << "a dying body is left alone";
    EXPECT_EQ(c->mInputFlags, INPUT_EXPLOSION);
    // Removing the head has to move the list head to a and also clear a's back link, or a later
    // removal of a would write through a pointer to b.
    b->DeleteFrom(&BaddyList);
    EXPECT_EQ(BaddyList, a);
    EXPECT_EQ(a->mPreviousItem, nullptr);
    a->DeleteFrom(&BaddyList);
    EXPECT_EQ(BaddyList, nullptr);
    // A suspended body is woken back into its own list before it leaves another.
    c->DeleteFrom(&EnvironmentalObjectList);
    // Builds the suspended state by hand: home list recorded, body linked in SuspendedList, flag
    // set. DeleteFrom is then given a list the body is not on, and must still take it off
    // SuspendedList and clear the flag.
    c->mppOriginalList = &EnvironmentalObjectList;
    c->AttachTo(&SuspendedList);
    c->mCBodyFlags |= CBODY_SUSPENDED;
    c->DeleteFrom(&BaddyList);
    EXPECT_EQ(SuspendedList, nullptr);
    EXPECT_EQ(c->mCBodyFlags & CBODY_SUSPENDED, 0);
    delete a;
    delete b;
    delete c;
}

namespace {

// Colour and tint flag are checked apart because an item can hold a colour while untinted; the
// flag decides whether the colour applies.
void ExpectRGB(const CItem& item, uint32_t rgb, bool tinted)
{
    EXPECT_EQ(item.mRGB, rgb);
    EXPECT_EQ((item.mFlags & ITEMFLAGS_RGB) != 0, tinted);
}

// Steps a flash to its end through the object step's own call.
void RunFlash(CItem& item)
{
    // The guard ends the loop if a timer never reaches zero, so a broken flash fails the colour
    // checks that follow and does not hang the run.
    for (int guard = 0; item.mFlashTimer && guard < 1000; guard++)
        item.FlashUpdate();
}

} // namespace

TEST_F(Objects, FlashesTintAndRestore)
{
    CItem* item = new CItem;
    // Permanent tint.
    item->Flash(0, 10, 20, 30);
    EXPECT_EQ(item->mFlashTimer, 0);
    // The colour is packed with red in the low byte: 10, 20, 30 are 0x0A, 0x14, 0x1E, giving
    // 0x1E140A. A duration of 0 starts no timer, so the tint stays.
    ExpectRGB(*item, 0x1E140A, true);

    // Two positive flashes in a row return to the colour before the first.
    item->Flash(4, 255, 0, 0);
    // The timer is set to one more than the duration.
    EXPECT_EQ(item->mFlashTimer, 5);
    // A positive flash starts at the given colour and fades towards the neutral 128. For red that
    // is -127 / 4, which integer division truncates to -31 a step.
    EXPECT_EQ(item->mFlash_dR, (128 - 255) / 4);
    item->FlashUpdate();
    // Started while the first flash is still fading. It has to keep the colour saved by the first
    // one; saving the current colour would leave the item at a half-faded red for good.
    item->Flash(3, 0, 255, 0);
    RunFlash(*item);
    ExpectRGB(*item, 0x1E140A, true);
    EXPECT_EQ(item->mStoredRGB, 0u);

    // Untinted before: the flash ends untinted.
    CItem* plain = new CItem;
    // The colour is set without the tint flag, so the flash has to give back both: the old value
    // and the untinted state.
    plain->mRGB = 0x010203;
    plain->Flash(2, 0, 0, 0);
    RunFlash(*plain);
    ExpectRGB(*plain, 0x010203, false);

    // A negative flash saves nothing: it ends with the tint off and colour 0.
    CItem* neg = new CItem;
    // A negative duration runs the other way, from neutral 128 to the given colour. Over 4 steps
    // red moves (168 - 128) / 4 = 10 and green (88 - 128) / 4 = -10. After one step red is 138
    // (0x8A), green 118 (0x76) and blue still 0x80, hence 0x80768A.
    neg->Flash(-4, 128 + 40, 128 - 40, 128);
    ExpectRGB(*neg, 0x808080, true);
    EXPECT_EQ(neg->mFlash_dR, 10);
    EXPECT_EQ(neg->mFlash_dG, -10);
    neg->FlashUpdate();
    ExpectRGB(*neg, 0x80768A, true);
    RunFlash(*neg);
    ExpectRGB(*neg, 0, false);

    item->DontDisplay();
    EXPECT_EQ(item->mFlags & 0x41, 0x41);
    // Showing the item again clears bit 0x01 alone; bit 0x40 has to survive it.
    item->DoDisplay();
    EXPECT_EQ(item->mFlags & 0x41, 0x40);
    delete item;
    delete plain;
    delete neg;
}

TEST_F(Objects, ShadowPushAndEvents)
{
    // Grey falls linearly from 21 at distance 0 to 0 at the threshold: at 150 of 300 it is 10.5,
    // cut to 10. Past the threshold it stays 0 and does not go negative, and a threshold of 0
    // gives 0 where a plain division would fail.
    struct Case {
        int dist, threshold, grey;
    } cases[] = {{0, 300, 21}, {300, 300, 0}, {150, 300, 10}, {400, 300, 0}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CBody::ShadowGrey(c.dist, c.threshold), c.grey) << c.dist << " " << c.threshold;

    CBody* a = new CBody;
    CBody* b = new CBody;
    a->mPos.Set(5 << 12, 6 << 12, 7 << 12);
    b->mPos = a->mPos;
    // Both bodies stand on the same spot, so there is no direction to push in and the velocity has
    // to stay zero.
    a->BePushedBy(b);
    EXPECT_EQ(a->mVel, ZeroVector);
    a->mPos.Set(100 << 12, 0, 0);
    b->mPos.Set(0, 0, 0);
    b->mPushVal = 10;
    // The push acts along the line from b to a, with the push value as its length: 10 units in +x,
    // not scaled by the 100 units between them.
    a->BePushedBy(b);
    EXPECT_EQ(a->mVel, CVector(10 << 12, 0, 0));

    // Edge detector: only the rising edge reports.
    const struct {
        unsigned char active;
        int result;
    } edges[] = {{1, 1}, {1, 0}, {0, 0}, {2, 0}, {1, 1}, {1, 0}};
    // The calls share one remembered bit, so the order of the cases matters. The first 1 reports,
    // the repeated 1 does not, and 0 rearms. The value 2 neither reports nor sets the bit, since
    // the 1 after it reports again.
    for (const auto& e : edges)
        EXPECT_EQ(a->EventTriggered(e.active, FLAG3), e.result);
    // The last call was active, so the bit is still held.
    EXPECT_EQ(a->mEventFlags, FLAG3);

    a->ShadowOn();
    EXPECT_TRUE(a->mCBodyFlags & CBODY_HASSHADOW);
    a->KillShadow();
    EXPECT_FALSE(a->mCBodyFlags & CBODY_HASSHADOW);
    a->NotTargettable();
    EXPECT_FALSE(a->IsTargettable());
    delete a;
    delete b;
}

TEST_F(Objects, TheShadowIsAProtectedSubtractiveQuadLaidOnUpwardGround)
{
    // The "Shadow" animation as the loader leaves it registered.
    const uint32_t frame16 = 0xF8u | 0xF8u << 8 | 16u << 16 | 16u << 24;
    fixture::Bytes seq = fixture::SequencerChunk({{"SHADOW", {{frame16, 0}}}}).data;
    // The node lives on the stack and points into seq, so it is put at the head of the global list
    // here and taken off again at the end of the test.
    SSequencerNode node{};
    node.pData = reinterpret_cast<uint8_t*>(seq.data());
    node.pNext = SequencerList;
    SequencerList = &node;
    // Later checks compare against this count, so that the test does not depend on how many effect
    // bits exist already.
    const int bitsBefore = BitCount;

    CBody* b = new CBody;
    b->UpdateShadow();
    EXPECT_EQ(b->mpShadow, nullptr) << "no shadow without CBODY_HASSHADOW";
    b->ShadowOn();
    b->mShadowPos = CVector(0, 0, 0);
    // Up is negative y: a unit normal of -4096 in y is level ground facing the sky.
    b->mShadowNormal = CSVector(0, -4096, 0);
    b->UpdateShadow();
    CQuadBit* q = b->mpShadow;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(QuadBitList, q);
    EXPECT_EQ(q->mProtected, 1);
    EXPECT_EQ(q->mDepthBias, 32);
    EXPECT_EQ(q->mQuadFlags, QUADFLAG_SUBTRACTIVE);
    EXPECT_EQ(TestLog().find("Bad frame sent to CQuadBit::SetTexture"), std::string::npos);
    // A square of twice the shadow scale around the shadow's position, on the ground.
    constexpr int u = 4096;
    // With a shadow scale of 50 the sides are 100 units long, from -50 to 50 in x and z. The
    // corners run in strip order, not round the edge: the position and corner 1 share the left
    // side, corners 2 and 3 the right.
    EXPECT_EQ(q->mPos, CVector(-50 * u, 0, 50 * u));
    EXPECT_EQ(q->mCorner1, CVector(-50 * u, 0, -50 * u));
    EXPECT_EQ(q->mCorner2, CVector(50 * u, 0, 50 * u));
    EXPECT_EQ(q->mCorner3, CVector(50 * u, 0, -50 * u));

    // Grey fades from 21 on the ground to 0 at the threshold; the code byte
    // keeps semi-transparency.
    struct Case {
        int16_t dist;
        uint32_t colour;
    } cases[] = {{0, 0x2E151515u}, {150, 0x2E0A0A0Au}, {300, 0x2E000000u}, {1000, 0x2E000000u}};
    for (const Case& c : cases) {
        b->mShadowDist = c.dist;
        b->UpdateShadow();
        // The quad is made once and then updated in place; a new one for each update would pile up
        // effect bits.
        EXPECT_EQ(b->mpShadow, q);
        EXPECT_EQ(q->mColour, c.colour) << c.dist;
    }

    // Ground that does not face up enough leaves the quad where it lay.
    b->mShadowPos = CVector(7 * u, 0, 0);
    // Still a vector of unit length, but with just 128 of 4096 pointing up, so it is close to a
    // vertical wall. The new position of 7 units is therefore ignored until the normal is level
    // again, when the left edge becomes 7 - 50 = -43.
    b->mShadowNormal = CSVector(0, -128, 4094);
    b->UpdateShadow();
    EXPECT_EQ(q->mPos, CVector(-50 * u, 0, 50 * u));
    b->mShadowNormal = CSVector(0, -4096, 0);
    b->UpdateShadow();
    EXPECT_EQ(q->mPos, CVector(-43 * u, 0, 50 * u));

    // The effect bits leave it to its body, which deletes it with the shadow or itself.
    Bit_KillAll();
    EXPECT_EQ(QuadBitList, q);
    b->KillShadow();
    EXPECT_EQ(b->mpShadow, nullptr);
    EXPECT_EQ(QuadBitList, nullptr);
    EXPECT_EQ(BitCount, bitsBefore);
    b->ShadowOn();
    b->UpdateShadow();
    EXPECT_NE(QuadBitList, nullptr);
    // Deletes the body with its shadow still on, to show that the destructor frees the quad
    // without a KillShadow first.
    delete b;
    EXPECT_EQ(QuadBitList, nullptr);
    EXPECT_EQ(BitCount, bitsBefore);
    // Puts the old list head back before node and seq go out of scope.
    SequencerList = node.pNext;
}

namespace {

// A body that keeps itself in a list and runs a scripted AI.
class ScriptBody : public CBody {
public:
    // Links itself on creation and unlinks in the destructor, so a plain delete is enough wherever
    // the body is. That holds for a sleeping one too, as DeleteFrom wakes it first.
    explicit ScriptBody(CBody** list) : mpList(list) { AttachTo(list); }
    ~ScriptBody() override { DeleteFrom(mpList); }
    void AI() override
    {
        // Counted before the script runs, because the script may delete this body; no member may
        // be touched after mOnAI returns.
        mAICalls++;
        if (mOnAI)
            mOnAI(this);
    }
    void DeleteStuff() override { mDeleteStuffCalls++; }

    CBody** mpList;
    std::function<void(ScriptBody*)> mOnAI;
    int mAICalls = 0;
    int mDeleteStuffCalls = 0;
};

// Compares addresses and never reads through body, so it can be asked about a body that has
// already been deleted.
bool Listed(CBody* list, const CBody* body)
{
    for (CItem* it = list; it; it = it->mNextItem)
        if (it == body)
            return true;
    return false;
}

// Fixture for the object step. It supplies a skater at the origin, from which the step measures
// how far away bodies are.
class ObjectStep : public Objects {
protected:
    void SetUp() override
    {
        Objects::SetUp();
        Ob_ResetForTest();
        Globals_ResetForTest();
        skater = new CPelko; // joins MechList as it is made
        GSkater[0] = skater;
    }
    void TearDown() override
    {
        // The inner loop ends because each body unlinks itself as it is deleted, which moves the
        // head on. A body in these lists whose destructor does not unlink would make it run on
        // freed memory.
        for (CBody** list : {&BaddyList, &SuspendedList, &EnvironmentalObjectList})
            while (*list)
                delete *list;
        MechList = nullptr;
        delete skater;
        Ob_ResetForTest();
        Globals_ResetForTest();
    }
    CPelko* skater = nullptr;
};

} // namespace

TEST_F(ObjectStep, DeadBodiesGoInTheSecondStepAfterDie)
{
    // Removal takes three steps here: in the first the AI calls Die, in the second the body is
    // marked CBODY_TIMETODIE but stays linked and gets no AI, and in the third it is deleted.
    // Other objects so have a full step in which to drop their pointers to it.
    ScriptBody* dying = new ScriptBody(&BaddyList);
    dying->mOnAI = [](ScriptBody* b) { b->Die(); };
    ScriptBody* other = new ScriptBody(&BaddyList);
    Ob_AI(&BaddyList);
    EXPECT_TRUE(dying->IsDead());
    Ob_AI(&BaddyList);
    EXPECT_TRUE(Listed(BaddyList, dying));
    EXPECT_TRUE(dying->mCBodyFlags & CBODY_TIMETODIE);
    EXPECT_EQ(dying->mAICalls, 1);
    Ob_AI(&BaddyList);
    EXPECT_FALSE(Listed(BaddyList, dying));
    EXPECT_EQ(BaddyList, other);
    EXPECT_EQ(other->mAICalls, 3);

    // The quick step deletes the same way and only runs AI.
    ScriptBody* quick = new ScriptBody(&EnvironmentalObjectList);
    // Set directly as a marker: the quick step must leave it at 3, whereas the full step would
    // count it down.
    quick->mFlashTimer = 3;
    Ob_QuickAI(&EnvironmentalObjectList);
    EXPECT_EQ(quick->mAICalls, 1);
    EXPECT_EQ(quick->mFlashTimer, 3);
    quick->Die();
    Ob_QuickAI(&EnvironmentalObjectList);
    EXPECT_EQ(EnvironmentalObjectList, quick);
    Ob_QuickAI(&EnvironmentalObjectList);
    EXPECT_EQ(EnvironmentalObjectList, nullptr);
}

TEST_F(ObjectStep, AnAIMayDeleteItsOwnBody)
{
    // Every frame, interleaved, with a shadow, and a hierarchical one: none is
    // touched after its AI deleted it (the sanitizer build watches).
    for (int frequency : {0, 4}) {
        // Made first, so it stands behind gone in the list. The walk reaches it only if the step
        // has taken the next link before gone's AI frees the body.
        ScriptBody* keep = new ScriptBody(&BaddyList);
        ScriptBody* gone = new ScriptBody(&BaddyList);
        gone->mAIFrequency = uint8_t(frequency);
        // With a frequency of 4 the count starts at 3, so that the AI falls due in this very step.
        // From 0 it would run in the fourth step.
        gone->mAICount = uint8_t(frequency ? frequency - 1 : 0);
        gone->ShadowOn();
        gone->mOnAI = [](ScriptBody* b) { delete b; };
        Ob_AI(&BaddyList);
        EXPECT_EQ(BaddyList, keep);
        EXPECT_EQ(keep->mNextItem, nullptr);
        EXPECT_EQ(keep->mAICalls, 1);
        delete keep;
    }
}

TEST_F(ObjectStep, InterleavedAITweensOneFrameLate)
{
    ScriptBody* b = new ScriptBody(&BaddyList);
    b->mAIFrequency = 4;
    b->mAngles.Set(0, 4000, 0);
    // The tween target starts equal to the current angles, so there is nothing to turn towards
    // before the first AI call.
    b->mNewAngles = b->mAngles;
    b->mOnAI = [](ScriptBody* s) {
        s->mAngles.vy = 100;
        s->mPos.vx += 400 << 12;
    };
    std::vector<int> angles, xs, calls;
    for (int frame = 0; frame < 8; frame++) {
        Ob_AI(&BaddyList);
        angles.push_back(b->mAngles.vy);
        xs.push_back(b->mPos.vx >> 12);
        calls.push_back(b->mAICalls);
    }
    // The AI runs in the fourth step, but that step still shows the old pose; the change is spread
    // over the next four. From 4000 to 100 the short way crosses the 4096 wrap: 196 in all, 49 a
    // step, so 4049, then 4098 wrapped to 2, then 51 and 100. Position moves 400 / 4 = 100 units a
    // step and arrives as the next AI call falls due.
    EXPECT_EQ(angles, (std::vector<int>{4000, 4000, 4000, 4000, 4049, 2, 51, 100}));
    EXPECT_EQ(xs, (std::vector<int>{0, 0, 0, 0, 100, 200, 300, 400}));
    EXPECT_EQ(calls, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2}));

    // Frequencies 0 and 1: AI each frame, its result shown at once.
    for (int frequency : {0, 1}) {
        ScriptBody* every = new ScriptBody(&EnvironmentalObjectList);
        every->mAIFrequency = uint8_t(frequency);
        every->mOnAI = [](ScriptBody* s) { s->mAngles.vy = short(s->mAngles.vy + 7); };
        for (int frame = 1; frame <= 3; frame++) {
            Ob_AI(&EnvironmentalObjectList);
            EXPECT_EQ(every->mAngles.vy, 7 * frame);
            // No turn may be left over for a later step, or a body with an AI call each frame
            // would be moved twice.
            EXPECT_EQ(every->mDAngles, ZeroSVector);
        }
        EXPECT_EQ(every->mAICalls, 3);
        delete every;
    }
}

TEST_F(ObjectStep, FarBodiesSleepAndNearOnesWake)
{
    ScriptBody* near = new ScriptBody(&BaddyList);
    // The limit is inclusive: at exactly 13000 units the body stays awake, at 13001 it sleeps.
    near->mPos.Set(13000 << 12, 0, 0);
    ScriptBody* far = new ScriptBody(&BaddyList);
    far->mPos.Set(13001 << 12, 0, 0);
    ScriptBody* pinned = new ScriptBody(&BaddyList);
    pinned->mPos.Set(20000 << 12, 0, 0);
    pinned->mCBodyFlags &= uint16_t(~CBODY_RADIALSUSPENSION);
    Ob_AI(&BaddyList);
    // Distance is tested before the AI: the body drops its extra data once and goes to sleep
    // without an AI call in that step.
    EXPECT_EQ(far->mDeleteStuffCalls, 1);
    EXPECT_EQ(far->mAICalls, 0);
    EXPECT_EQ(SuspendedList, far);
    EXPECT_TRUE(far->mCBodyFlags & CBODY_SUSPENDED);
    EXPECT_EQ(far->mppOriginalList, &BaddyList);
    // The distance is stored in whole units, without the fraction bits of the position.
    EXPECT_EQ(far->mPlayerDist, 13001u);
    EXPECT_EQ(near->mAICalls, 1);
    EXPECT_EQ(near->mPlayerDist, 13000u);
    EXPECT_EQ(pinned->mAICalls, 1);
    EXPECT_FALSE(Listed(BaddyList, far));

    // Still too far: stays asleep; one unit nearer: back at the front.
    Ob_MaybeUnSuspendOrCull();
    EXPECT_EQ(SuspendedList, far);
    skater->mPos.Set(1 << 12, 0, 0);
    Ob_MaybeUnSuspendOrCull();
    EXPECT_EQ(SuspendedList, nullptr);
    // Waking pushes at the front, so a body does not return to its former place in the list.
    EXPECT_EQ(BaddyList, far);
    EXPECT_FALSE(far->mCBodyFlags & CBODY_SUSPENDED);

    // The second skater counts only in a two-player game.
    skater->mPos.Set(-20000 << 12, 0, 0);
    CPelko* second = new CPelko;
    second->mPos.Set(13000 << 12, 0, 0);
    GSkater[1] = second;
    // A new skater joins the front of MechList: the first one goes back in front.
    skater->DeleteFrom(&MechList);
    skater->AttachTo(&MechList);
    // The first skater is now 33001 units from far, while the second stands one unit from it. With
    // GNumberOfPlayers not yet 2 the second is ignored, so far falls asleep and does not wake.
    Ob_AI(&BaddyList);
    EXPECT_TRUE(far->mCBodyFlags & CBODY_SUSPENDED);
    Ob_MaybeUnSuspendOrCull();
    EXPECT_TRUE(far->mCBodyFlags & CBODY_SUSPENDED);
    GNumberOfPlayers = 2;
    Ob_MaybeUnSuspendOrCull();
    EXPECT_FALSE(far->mCBodyFlags & CBODY_SUSPENDED);
    // Cleared before the delete so that the global slot never points at a freed skater.
    GSkater[1] = nullptr;
    delete second;
}

TEST_F(ObjectStep, InputFlagsAndIllegalSuspendedFlag)
{
    ScriptBody* a = new ScriptBody(&BaddyList);
    ScriptBody* b = new ScriptBody(&BaddyList);
    // Several flags at once: the clear has to drop them all except INPUT_SIGNAL, which outlives
    // the step.
    a->mInputFlags = 0x3F;
    b->mInputFlags = INPUT_EXPLOSION;
    Ob_ClearInputFlags(BaddyList);
    EXPECT_EQ(a->mInputFlags, INPUT_SIGNAL);
    EXPECT_EQ(b->mInputFlags, 0);

    b->mCBodyFlags |= CBODY_SUSPENDED;
    Ob_AI(&BaddyList);
    EXPECT_NE(TestLog().find("Suspended flag illegally set"), std::string::npos);
    // Undone by hand because b is not really on SuspendedList, and its destructor would otherwise
    // take the path that wakes a sleeping body.
    b->mCBodyFlags &= uint16_t(~CBODY_SUSPENDED);

    a->Suspend(nullptr);
    EXPECT_NE(TestLog().find("woops"), std::string::npos);
    EXPECT_TRUE(Listed(BaddyList, a)) << "no list to come back to: not suspended";

    // A flash runs in the full step.
    a->Flash(2, 0, 0, 0);
    Ob_AI(&BaddyList);
    // Flash(2) sets the timer to 3, and one full step brings it to 2.
    EXPECT_EQ(a->mFlashTimer, 2);
}

namespace {

// Fixture for frame stepping without a loaded file: the table holds animations 0, 1 and 2 with 1,
// 11 and 20 frames, and the object is bound to the region that table stands in for.
class Animation : public Objects {
protected:
    void SetUp() override
    {
        Objects::SetUp();
        Globals_ResetForTest();
        s = new CSuper;
        s->mRegion = AnimTableScope::kRegion;
    }
    void TearDown() override
    {
        delete s;
        Globals_ResetForTest();
    }
    // One frame as the object step runs it, returning the frame shown.
    int Step()
    {
        s->UpdateFrame();
        s->StoreNewFrame();
        // Stored last, since FrameReached compares the old frame with the new one. Once a step has
        // finished the two are equal, so tests of FrameReached have to rebuild the state in
        // between.
        s->StoreOldFrameAnim();
        return s->mFrame;
    }
    AnimTableScope table{{1, 11, 20}};
    CSuper* s = nullptr;
};

} // namespace

TEST_F(Animation, RunToTargetAndBounceOnce)
{
    // A frame of -1 means the last one, here 10 of 11 frames. Start and target are then equal, so
    // the run is finished at once and has no direction.
    s->RunAnim(1, -1, -1, 0);
    EXPECT_EQ(s->mFrame, 10);
    EXPECT_EQ(s->mAnimFinished, 1);
    EXPECT_EQ(s->mAnimDir, 0);

    // Only -1 stands for the last frame; other values are clamped into the range. So -5 becomes 0
    // and 99 becomes 10, and the direction follows from the clamped pair.
    struct Case {
        int start, end, frame, target, dir;
    } clamps[] = {{-1, 0, 10, 0, -1}, {-5, 99, 0, 10, 1}, {3, 3, 3, 3, 0}};
    for (const Case& c : clamps) {
        s->RunAnim(1, c.start, c.end, 0);
        EXPECT_EQ(s->mFrame, c.frame);
        EXPECT_EQ(s->mTargetFrame, c.target);
        EXPECT_EQ(s->mAnimDir, c.dir);
        EXPECT_EQ(s->mNumFrames, 11);
    }

    // The last argument is the frame to bounce to, with 0 meaning no bounce. Reaching 10 turns the
    // run back towards 3.
    s->RunAnim(1, 0, 10, 3);
    EXPECT_EQ(s->mAnimFinished, 0);
    std::vector<int> frames;
    for (int i = 0; i < 30 && !s->mAnimFinished; i++)
        frames.push_back(Step());
    // The end frame 3 appears twice: one step arrives there, and the next finds the target reached
    // and sets the finished flag without moving. The turn at 10 costs no such extra step.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 3}));
    EXPECT_EQ(s->mAnimFinished, 1);
    Step();
    EXPECT_EQ(s->mFrame, 3);

    // Beyond the table: the fallback, here the table's last animation.
    s->RunAnim(40, 0, -1, 0);
    EXPECT_EQ(s->mAnim, 2);
    EXPECT_EQ(s->mTargetFrame, 19);
}

TEST_F(Animation, FallbackIsAnimation46WhenTheTableHasIt)
{
    std::vector<uint32_t> frames(50, 5);
    // Given its own length so that the frame count tells it apart from the other 49, the last one
    // included.
    frames[46] = 9;
    AnimTableScope big(frames);
    s->RunAnim(60, 0, -1, 0);
    EXPECT_EQ(s->mAnim, kFallbackAnim);
    EXPECT_EQ(s->mNumFrames, 9);
}

TEST_F(Animation, FrameScaleAndFrameReached)
{
    // Twice the normal 256, so one step covers two frames.
    TimeScale = 512;
    s->RunAnim(2, 0, 19, 0);
    s->StoreOldFrameAnim();
    EXPECT_EQ(Step(), 2);
    struct Case {
        int anim, frame, reached;
    } cases[] = {{2, 0, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 0}, {1, 1, 0}};
    // The test runs inside the step, between StoreNewFrame and StoreOldFrameAnim.
    s->StoreOldFrameAnim();
    // Recreates the middle of a step that went from 0 to 2. Both ends count as reached along with
    // frame 1, which was skipped; frame 3 and a different animation do not.
    s->mOldFrame = 0;
    for (const Case& c : cases)
        EXPECT_EQ(s->FrameReached(c.anim, c.frame), c.reached) << c.anim << " " << c.frame;

    // Wrapping either way.
    s->mOldAnim = 2;
    // From 18 forward to 1 in a 20-frame animation passes 19 and 0 but not 5. The old direction is
    // what tells this from a run backwards from 18 to 1, in which 5 would be reached.
    s->mOldFrame = 18;
    s->mNewFrame = 1;
    s->mOldAnimDir = 1;
    EXPECT_EQ(s->FrameReached(2, 19), 1);
    EXPECT_EQ(s->FrameReached(2, 0), 1);
    EXPECT_EQ(s->FrameReached(2, 5), 0);
    s->mOldFrame = 1;
    s->mNewFrame = 18;
    s->mOldAnimDir = -1;
    EXPECT_EQ(s->FrameReached(2, 0), 1);
    EXPECT_EQ(s->FrameReached(2, 19), 1);
    EXPECT_EQ(s->FrameReached(2, 5), 0);

    // Half speed: a frame every other step.
    TimeScale = 256;
    s->RunAnim(2, 0, 19, 0);
    // Speed 0x10000 is one frame per normal step, so 0x8000 gathers half a frame at a time and the
    // shown frame changes on the second step.
    s->SetAnimSpeed(0x8000);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(Step(), 1);
}

TEST_F(Animation, CyclePauseAndLoop)
{
    s->CycleAnim(1, 1);
    EXPECT_EQ(s->mAnimMode, CYCLE);
    EXPECT_EQ(s->mNumFrames, 11);
    s->mFrame = 10;
    EXPECT_EQ(Step(), 0);
    TimeScale = 512;
    s->mFrame = 10;
    EXPECT_EQ(Step(), 0) << "wraps to 0, not to the overshoot";
    // Two frames back from 0 also lands on the end frame, 10, and not on 9 as a modulo would give.
    s->CycleAnim(1, -1);
    EXPECT_EQ(Step(), 10);

    // A bad index keeps the current animation.
    s->CycleAnim(0, 1);
    // The table ends at 2, so 3 is the first bad index. The valid call just before it makes the
    // kept state recognisable: animation 0 with one frame.
    s->CycleAnim(3, 1);
    EXPECT_NE(TestLog().find("Bad anim sent to CycleAnim"), std::string::npos);
    EXPECT_EQ(s->mAnim, 0);
    EXPECT_EQ(s->mNumFrames, 1);

    // Paused at a reached target: finishes, or bounces, without moving.
    s->RunAnim(2, 0, 5, 0);
    s->mFrame = 5;
    s->mAnimMode = ANIM_PAUSED;
    EXPECT_EQ(Step(), 5);
    EXPECT_EQ(s->mAnimFinished, 1);
    // The same with a bounce frame: the paused step turns the run round to head for 2, but the
    // frame stays at 5.
    s->RunAnim(2, 0, 5, 2);
    s->mFrame = 5;
    s->mAnimMode = ANIM_PAUSED;
    EXPECT_EQ(Step(), 5);
    EXPECT_EQ(s->mAnimDir, -1);
    EXPECT_EQ(s->mTargetFrame, 2);

    // Loop: back and forth between the start and the target for good.
    TimeScale = 256;
    // The start frame is remembered as the second turning point. Neither end is shown twice: 4 is
    // followed by 3, and 2 by 3.
    s->RunAnim(2, 2, 4, 0);
    s->mAnimMode = ANIM_LOOP;
    std::vector<int> frames;
    for (int i = 0; i < 9; i++)
        frames.push_back(Step());
    EXPECT_EQ(frames, (std::vector<int>{3, 4, 3, 2, 3, 4, 3, 2, 3}));
}

TEST_F(Animation, PingPongFollowsTheGameClock)
{
    CSuper* other = new CSuper;
    for (CSuper* o : {s, other}) {
        o->mAnimMode = ANIM_PINGPONG;
        o->mPingPongStart = 2;
        o->mPingPongEnd = 6;
        o->mPingPongFrame = 0;
    }
    // One at 60 frames a second (2 ticks), one at 30 (4 ticks): at the same
    // game time both show the same frame.
    std::vector<int> fast, slow;
    // The frame comes from GClock and not from adding up steps, at one frame per two ticks. The
    // range 2 to 6 is 4 frames each way, so the cycle takes 16 ticks: clock 8 shows 6 and clock 16
    // shows 2 again. s is updated twice as often as other and compared at the clocks they share.
    for (int clock = 0; clock <= 40; clock += 2) {
        GClock = clock;
        TimeScale = 256;
        s->UpdateFrame();
        if (clock % 4 == 0) {
            TimeScale = 512;
            other->UpdateFrame();
            slow.push_back(other->mFrame);
            fast.push_back(s->mFrame);
        }
    }
    EXPECT_EQ(fast, slow);
    EXPECT_EQ(fast, (std::vector<int>{2, 4, 6, 4, 2, 4, 6, 4, 2, 4, 6}));

    // Backward range, and the cases without a rate or a range hold the start.
    s->mPingPongEnd = -2;
    // Three frames into a range that runs down from 2 gives 2 - 3 = -1.
    GClock = 6;
    s->UpdateFrame();
    EXPECT_EQ(s->mFrame, -1);
    struct Case {
        int speed, end;
    } holds[] = {{0, 6}, {0x30000, 6}, {0x10000, 2}};
    for (const Case& c : holds) {
        s->mAnimSpeed = c.speed;
        s->mPingPongEnd = int16_t(c.end);
        s->UpdateFrame();
        EXPECT_EQ(s->mFrame, 2);
    }
    EXPECT_NE(TestLog().find("Pingpong on same frame in anim"), std::string::npos);
    delete other;
}

TEST_F(Animation, AnimOrderMatchesNamesExactly)
{
    const char* animParts[] = {"hips", "Torso", "head", "hips"};
    const char* modelParts[] = {"torso", "head", "hips", "arm"};
    // Markers: entries for model parts without a match must keep what they had, so these two
    // should come through unchanged.
    s->mAnimOrder[0] = 17;
    s->mAnimOrder[3] = 9;
    s->CalculateAnimOrder(animParts, 4, modelParts, 4);
    EXPECT_EQ(s->mUseAnimOrder, 1);
    EXPECT_EQ(s->mAnimOrder[0], 17) << "case differs: kept";
    // The array is indexed by model part and holds the animation part's index: "head" is model
    // part 1 and animation part 2.
    EXPECT_EQ(s->mAnimOrder[1], 2);
    EXPECT_EQ(s->mAnimOrder[2], 0) << "first match";
    EXPECT_EQ(s->mAnimOrder[3], 9);

    // One call with three faults has to log all three messages, so the checks may not stop at the
    // first.
    s->CalculateAnimOrder(nullptr, 0, modelParts, 0);
    const std::string log = TestLog();
    for (const char* message : {"No list of animation part names", "No anim parts", "No model parts"})
        EXPECT_NE(log.find(message), std::string::npos) << message;
    s->SetAnimOrder(19, 0);
    s->SetAnimOrder(0, 19);
    EXPECT_NE(TestLog().find("Invalid render id"), std::string::npos);
    EXPECT_NE(TestLog().find("Invalid render order"), std::string::npos);
}

namespace {

// Fixture that loads real files from the temporary directory. An object bound to a region has to
// be deleted before the teardown clears the spooled regions it points into.
class LoadedAnimations : public Objects {
protected:
    void SetUp() override
    {
        Objects::SetUp();
        Globals_ResetForTest();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
    }
    void TearDown() override
    {
        Spool_ClearAll();
        Pal_Cleanup();
        Globals_ResetForTest();
    }
};

} // namespace

TEST_F(LoadedAnimations, PlaysFromALoadedRegionAndPoses)
{
    // A two-part model's animations of 1, 11 and 20 frames.
    fixture::PsxFile f;
    std::vector<fixture::RawAnim> anims;
    for (int frames : {1, 11, 20}) {
        fixture::RawAnim a;
        a.frames = frames;
        // Poses are stored frame by frame, with the parts in order inside each frame; the loops
        // must not be swapped.
        for (int i = 0; i < frames; i++)
            for (int part = 0; part < 2; part++) {
                fixture::Pose p;
                p.t[0] = int16_t(part * 10 + i);
                a.poses.push_back(p);
            }
        anims.push_back(a);
    }
    f.chunks.push_back(fixture::RawAnimChunk(anims));
    f.chunks.push_back(fixture::HierChunk({0, 0}));
    dir.write("data/anims.psx", fixture::BuildPsx(f).bytes);
    Spool_PSX("anims", 0, 0, 1);
    SpoolSync();
    const int region = Spool_FindRegion("anims");
    ASSERT_GE(region, 0);
    EXPECT_EQ(Ob_AnimCount(region), 3);
    EXPECT_EQ(Ob_AnimFrames(region, 2), 20);
    // An index past the last animation reports 0 frames, so callers can test a number without
    // checking the count first.
    EXPECT_EQ(Ob_AnimFrames(region, 3), 0);

    CSuper* s = new CSuper;
    s->mRegion = uint8_t(region);
    s->RunAnim(99, 0, -1, 0);
    EXPECT_EQ(s->mAnim, 2) << "no animation 46: the last one";
    EXPECT_EQ(s->mNumFrames, 20);
    s->RunAnim(1, 0, 10, 0);
    for (int i = 0; i < 4; i++)
        s->UpdateFrame();
    EXPECT_EQ(s->mFrame, 4);

    // Model parts matched to the animation's parts from the two part-name files.
    dir.write("data/anims.psh", fixture::PshFile("anims", {{"hips", "h"}, {"head", "h"}, {"board", "b"}}));
    dir.write("data/skat.psh", fixture::PshFile("skat", {{"board", "b"}, {"head", "h"}, {"arm", "a"}}));
    // Shared by both loads since nothing reads it afterwards; the part lists and counts are kept
    // apart.
    char* names[8] = {};
    char* animParts[8] = {};
    char* modelParts[8] = {};
    int animCount = 0, modelCount = 0;
    char* animText = Spool_LoadPSH("anims", names, animParts, &animCount, 8);
    char* modelText = Spool_LoadPSH("skat", names, modelParts, &modelCount, 8);
    ASSERT_EQ(animCount, 3);
    ASSERT_EQ(modelCount, 3);
    s->mAnimOrder[2] = 7;
    s->CalculateAnimOrder(animParts, animCount, modelParts, modelCount);
    // Model part 0, "board", is animation part 2, and "head" is 1 in both files. "arm" has no
    // match, so entry 2 keeps the 7 written before the call.
    EXPECT_EQ(s->mAnimOrder[0], 2);
    EXPECT_EQ(s->mAnimOrder[1], 1);
    EXPECT_EQ(s->mAnimOrder[2], 7);
    Mem_Delete(animText);
    Mem_Delete(modelText);

    // A posed object's matrix is the renderer's object transform: scaled and
    // placed in whole units.
    s->mFlags |= ITEMFLAGS_POSED | ITEMFLAGS_SCALED;
    // Scales of 0.5, 1 and 2. With no rotation they have to appear unchanged on the matrix
    // diagonal, with zeros elsewhere.
    s->mScale = CSVector(2048, 4096, 8192);
    s->mPos = CVector(3 * 4096, -4 * 4096, 5 * 4096);
    s->ApplyPose(reinterpret_cast<short*>(PSXRegions[region].pHierarchy), PSXRegions[region].HierarchyBytes);
    EXPECT_NE(s->mpJoints, nullptr);
    EXPECT_EQ(s->mpHierarchy, PSXRegions[region].pHierarchy);
    const int16_t diagonal[3] = {2048, 4096, 8192};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(s->mTransform.m[r][c], r == c ? diagonal[r] : 0) << r << "," << c;
    EXPECT_EQ(s->mTransform.t[0], 3);
    EXPECT_EQ(s->mTransform.t[1], -4);
    EXPECT_EQ(s->mTransform.t[2], 5);
    delete s;
}

// An object bound to another file builds its caches again for that file: what
// it built for the old one (decoded animation, part order, pose buffer and
// joints, each sized for the old file's parts) goes as it is bound.
TEST_F(LoadedAnimations, ARebindDropsWhatWasBuiltForTheOldFile)
{
    // The part counts are far apart, so that a buffer sized for the first file cannot pass for one
    // that fits the second.
    constexpr int kSmall = 2, kLarge = 30;
    dir.write("data/figa.psx", fixture::BuildPsx(fixture::PackedFigure(kSmall, {{3}})).bytes);
    dir.write("data/figb.psx", fixture::BuildPsx(fixture::PackedFigure(kLarge, {{3}, {3}})).bytes);
    Spool_PSX("figa", 0, 0, 1);
    Spool_PSX("figb", 0, 0, 1);
    SpoolSync();
    const int a = Spool_FindRegion("figa"), b = Spool_FindRegion("figb");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    // What a fresh object on the second file is served. The objects are owned
    // here, so that a failed assertion frees them before the regions go.
    auto fresh = std::make_unique<CSuper>();
    fresh->InitItem("figb");
    fresh->mAnim = 1;
    fresh->mFrame = 2;
    const SMatrix* freshPoses = Decomp_GetAnimTransform(fresh.get());
    ASSERT_NE(freshPoses, nullptr);
    // Copied out, because the pointer leads into the object's own cache, which goes with the reset
    // below.
    const std::vector<SMatrix> want(freshPoses, freshPoses + kLarge);
    fresh.reset();

    // One entry for each way of binding to another file. make also picks the type, which is what
    // makes the cast to CPelko in the last entry valid.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CSuper>()> make;
        std::function<void(CSuper*)> rebind;
    };
    const Case cases[] = {
        {"by name", [] { return std::make_unique<CSuper>(); }, [](CSuper* s) { s->InitItem("figb"); }},
        {"by region", [] { return std::make_unique<CSuper>(); }, [&](CSuper* s) { s->BindFile(uint8_t(b), 0); }},
        {"a skater's model", [] { return std::unique_ptr<CSuper>(std::make_unique<CPelko>()); },
         [](CSuper* s) { static_cast<CPelko*>(s)->InitModel("figb"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<CSuper> owner = c.make();
        CSuper* s = owner.get();
        s->InitItem("figa");
        // Taken after the first binding but before anything is decoded or posed, so a return to
        // this figure means exactly those caches were freed. Both heaps are added up so that it
        // does not matter which one a block came from.
        const int before = Used[SMALLHEAP] + Used[BIGHEAP];
        s->mFrame = 1;
        // Fills the decoded animation first; ApplyPose below then adds the pose buffer and joints,
        // so the rebind has both kinds to drop.
        ASSERT_NE(Decomp_GetAnimTransform(s), nullptr);
        s->mFlags |= ITEMFLAGS_POSED;
        s->ApplyPose(reinterpret_cast<short*>(PSXRegions[a].pHierarchy), PSXRegions[a].HierarchyBytes);
        EXPECT_EQ(s->mPoseCount, kSmall);
        EXPECT_GT(Used[SMALLHEAP] + Used[BIGHEAP], before);

        c.rebind(s);
        EXPECT_EQ(s->mRegion, b);
        EXPECT_EQ(Used[SMALLHEAP] + Used[BIGHEAP], before) << "what was built for the first file is freed";
        EXPECT_EQ(s->mpDecompressedFrame, nullptr);
        EXPECT_EQ(s->mpCalculationOrder, nullptr);
        EXPECT_EQ(s->mpPoseBuffer, nullptr);
        EXPECT_EQ(s->mpJoints, nullptr);
        EXPECT_EQ(s->mpHierarchy, nullptr);

        // Cleared so that the poses are read as they were for the fresh object, which was never
        // posed; otherwise the comparison with want would not be like for like.
        s->mFlags &= uint16_t(~ITEMFLAGS_POSED);
        s->mAnim = 1;
        s->mFrame = 2;
        const SMatrix* poses = Decomp_GetAnimTransform(s);
        ASSERT_NE(poses, nullptr);
        for (int p = 0; p < kLarge; p++)
            EXPECT_EQ(std::memcmp(&poses[p], &want[size_t(p)], sizeof(SMatrix)), 0) << "part " << p;
        s->mFlags |= ITEMFLAGS_POSED;
        s->ApplyPose(reinterpret_cast<short*>(PSXRegions[b].pHierarchy), PSXRegions[b].HierarchyBytes);
        EXPECT_EQ(s->mPoseCount, kLarge);
        // A buffer kept from the first file holds its two poses only: it is
        // measured before it is read.
        ASSERT_NE(s->mpPoseBuffer, nullptr);
        ASSERT_GE(Mem_GetBlockSize(s->mpPoseBuffer), int(kLarge * sizeof(SMatrix)));
        // Part 29 lies far beyond the two poses of the first file, so a match shows that the
        // buffer was filled for the whole second figure.
        EXPECT_EQ(std::memcmp(&s->mpPoseBuffer[kLarge - 1], &want[kLarge - 1], sizeof(SMatrix)), 0);
    }
}
