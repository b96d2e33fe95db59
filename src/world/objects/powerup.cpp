/*
 * Makes a level's pick-ups, keeps them moving and glowing, and pays out when a skater takes one.
 * The constructor looks the type up in kTypes for its model and spin, then puts the object on
 * PowerUpList. AI works in a fixed order: life first, then the distance test, Move, the shadow,
 * and last UpdateGlow, which needs the position Move has just set. PowerUp_Collect uses the same
 * table row to choose the reward and then calls Die. mLife ties the parts together: setting it to
 * 1 removes a pick-up at its first update.
 */
#include "world/objects/powerup.h"

#include "base/sfx.h"
#include "base/utils.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/objects/bit.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

namespace {

// Decides where the constructor looks for the model and which branch of PowerUp_Collect runs.
// KIND_SHOWN and KIND_MEDAL have no branch there and end in its default case.
enum EPowerUpKind : uint8_t { KIND_LETTER, KIND_TAPE, KIND_SHOWN, KIND_BONUS, KIND_CASH, KIND_GOAL, KIND_MEDAL };

struct SPowerUpType {
    uint16_t type;
    EPowerUpKind kind;
    uint32_t model;
    // Turn per frame in 4096ths of a circle: 100 needs about 41 frames for a full turn, 200 about
    // 20.
    int16_t spin;
    const char* text; // the letter, or the trick text of a bonus or cash
    // PowerUp_Collect also picks the pitch of the sound by comparing this with -100 and -500, so
    // changing a score can change what is heard.
    int16_t score;    // negative: the bonus does not decay
    int8_t value;     // the letter's index, or the money of cash
};

constexpr uint32_t kLetterKModel = 0x2328A71C; // also the goal pick-up's default
constexpr uint32_t kTapeModel = 0x7C1B2C4A;

constexpr SPowerUpType kTypes[] = {
    {POWERUP_LETTER_S, KIND_LETTER, 0x311D55D4, 100, "S", 0, 0},
    {POWERUP_LETTER_K, KIND_LETTER, kLetterKModel, 100, "K", 0, 1},
    {POWERUP_LETTER_A, KIND_LETTER, 0x2EBF22CA, 100, "A", 0, 2},
    {POWERUP_LETTER_T, KIND_LETTER, 0x34524351, 100, "T", 0, 3},
    {POWERUP_LETTER_E, KIND_LETTER, 0x29B68A16, 100, "E", 0, 4},
    {POWERUP_TAPE, KIND_TAPE, kTapeModel, 150, nullptr, 0, 0},
    {POWERUP_TAPE_MODEL, KIND_SHOWN, kTapeModel, 150, nullptr, 0, 0},
    {POWERUP_BONUS_100, KIND_BONUS, 0x6F0F6B9F, 200, "Bonus 100", -100, 0},
    {POWERUP_BONUS_200, KIND_BONUS, 0xF6063A25, 200, "Bonus 200", -200, 0},
    {POWERUP_BONUS_500, KIND_BONUS, 0x81010AB3, 200, "Bonus 500", -500, 0},
    {POWERUP_CASH_20, KIND_CASH, 0x694ED947, 200, "20 Spot", -100, 20},
    {POWERUP_CASH_50, KIND_CASH, 0x260F4F80, 200, "Fitty Bucks", -200, 50},
    {POWERUP_CASH_100, KIND_CASH, 0xCC4E141F, 200, "100 Bucks! You're rich!", -500, 100},
    {POWERUP_ROLL_ANOTHER, KIND_BONUS, 0x483701E6, 200, "Roll Another", -200, 0},
    {28, KIND_BONUS, 0x608E06C7, 200, "You got head - excellent", -200, 0},
    {29, KIND_BONUS, 0x10122D2A, 200, "Gotta be the shoes", -200, 0},
    {30, KIND_BONUS, 0xC12ED64B, 200, "You'll look fly in this", -200, 0},
    {31, KIND_BONUS, 0x22908B06, 200, "Change yo pants!", -200, 0},
    {POWERUP_LAST_BONUS, KIND_BONUS, 0x56891A69, 200, "I'm Board", -200, 0},
    {POWERUP_GOAL, KIND_GOAL, 0, 100, nullptr, 0, 0},
    {1636, KIND_MEDAL, 0x54636518, 100, nullptr, 0, 0},
    {1637, KIND_MEDAL, 0xBA6D0434, 100, nullptr, 0, 0},
    {1638, KIND_MEDAL, 0x2364558E, 100, nullptr, 0, 0},
};

// Null means the table has no such type; callers must test for it.
const SPowerUpType* FindType(uint16_t type)
{
    for (const SPowerUpType& t : kTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

struct SRGB {
    uint8_t r, g, b;
};

// The glow's colours by type: the odd and even spokes (their fringes keep
// them), all spokes afterwards, and one fringe.
struct SPowerUpGlow {
    // An inclusive range. UpdateGlow takes the first row that fits. The row from K to A spans 4 to
    // 6 and so serves S as well. A type without a row keeps a black glow of zero width.
    uint16_t firstType, lastType;
    bool spokes;
    SRGB odd, even, all;
    int fringe;
    SRGB fringeColour;
    uint16_t widthBase, widthSwing;
};

constexpr SPowerUpGlow kGlows[] = {
    {POWERUP_LETTER_K, POWERUP_LETTER_A, true, {0, 0, 96}, {0, 0, 0}, {0, 0, 0}, 1, {0, 0, 0}, 60, 10},
    {POWERUP_LETTER_E, POWERUP_LETTER_E, true, {0, 0, 96}, {0, 0, 0}, {0, 0, 0}, 1, {0, 0, 0}, 60, 10},
    {POWERUP_LETTER_T, POWERUP_LETTER_T, true, {0, 0, 96}, {0, 0, 0}, {0, 0, 0}, 1, {0, 0, 0}, 60, 10},
    {POWERUP_TAPE, POWERUP_TAPE, true, {96, 96, 0}, {64, 64, 64}, {0, 0, 0}, 1, {0, 0, 0}, 60, 10},
    {POWERUP_TAPE_MODEL, POWERUP_TAPE_MODEL, true, {96, 96, 0}, {64, 64, 64}, {32, 0, 0}, 1, {0, 0, 0}, 10, 3},
    {POWERUP_BONUS_100, POWERUP_BONUS_100, false, {}, {}, {}, 0, {48, 48, 0}, 60, 10},
    {POWERUP_BONUS_200, POWERUP_BONUS_200, false, {}, {}, {}, 0, {64, 32, 8}, 60, 10},
    {POWERUP_BONUS_500, POWERUP_BONUS_500, false, {}, {}, {}, 0, {48, 0, 0}, 60, 10},
};

// Letters pop in, stand for a second and shrink away.
const SMessageProg kPickUpMessage[] = {
    {8, 0, 0, 64, 384, 128, 128, 128, 128, 128, 128, 2, 2, 256, 120, 256, 120, 0, 0, 1},
    {50, 0, 0, 384, 384, 128, 128, 128, 128, 128, 128, 2, 2, 256, 120, 256, 120, 0, 0, 1},
    {10, 0, 0, 384, 64, 128, 128, 128, 64, 64, 64, 2, 2, 256, 120, 256, 120, 0, 0, 0},
};

constexpr int kItemsMaxDistance = 8000; // whole units: beyond this a pick-up rests
constexpr int kSoundVolume = 8192;
constexpr int kLetterSound = 20;
constexpr int kBonusSound = 18;
constexpr int kGoalSound = 316;
constexpr uint16_t kHiddenBoth = ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2;

// Takes the caller's line so that the report points at the failed check and not at this helper.
void Assert(int line, bool ok, const char* message)
{
    DEBUG_SetAssertSite(__FILE__, line);
    ASSERTER(ok, "%s", message);
}

// Binds the item to a model of a loaded region by checksum; false when the
// region or the model is missing.
bool BindModel(CItem* item, const char* file, uint32_t checksum)
{
    const int region = Spool_FindRegion(file);
    // Both lookups fail with a negative number, and the tests have to come before the casts below,
    // which would turn -1 into 255 or 65535.
    if (region < 0)
        return false;
    const int model = Spool_GetModel(checksum, region);
    if (model < 0)
        return false;
    item->BindFile(uint8_t(region), uint16_t(model));
    return true;
}

bool IsLetterOrTape(uint16_t type)
{
    const SPowerUpType* t = FindType(type);
    return t && (t->kind == KIND_LETTER || t->kind == KIND_TAPE);
}

} // namespace

// The flags choose the motion. Without POWERUP_FREE_FALL or POWERUP_SETTLE, mMoving stays 0 and
// the pick-up bobs in place, so the speed of POWERUP_POP_UP takes effect in combination with one
// of them. Free fall wins when both are given.
CPowerUp::CPowerUp(uint16_t type, const CVector* pos, int flags, uint16_t life, uint16_t node)
{
    mHomePos = *pos;
    mPos = *pos;
    mVel = (flags & POWERUP_POP_UP) ? CVector(0, -60 * 4096, 0) : CVector(0, 0, 0);
    mFric.Set(5, 5, 5);
    mAngVel.vy = 100;
    // 0x8000 is 8 units per frame in 20.12, added each moving frame. With the friction shift of 5
    // a fall levels off near 248 units a frame, where the 32nd part lost equals the gain.
    mAcc.vy = 0x8000;
    // The random part keeps pick-ups made together from bobbing in step. A step of 90 gives a
    // cycle of about 45 frames.
    mBobStep = uint16_t(90 + Utils_Random(20));
    mBobAmplitudeBase = mBobAmplitude = 50;
    mType = type;
    mNode = node;
    mLife = life;

    if (flags & POWERUP_FREE_FALL) {
        mMoving = 1;
        mFreeFall = 1;
    } else if (flags & POWERUP_SETTLE) {
        mMoving = 1;
        // A failed probe gives -1, which Move reads as the first of its retry states.
        mGroundHeight = Utils_FindGround(&mHomePos, 0, 8000);
    }

    mRMinor = 300;
    ShadowOn();
    mShadowThreshold = 300;
    InitItem("items");

    const SPowerUpType* t = FindType(type);
    Assert(__LINE__, t != nullptr, "Bad powerup type");
    if (t) {
        int16_t spin = t->spin;
        bool bound = false;
        if (t->kind == KIND_MEDAL) {
            bound = BindModel(this, "skmedals", t->model);
        } else if (t->kind == KIND_GOAL) {
            if (WorldServices().goalOfTypeDone(5))
                mLife = 1;
            uint32_t model = WorldServices().goalPickupModel();
            if (model == 0) {
                model = kLetterKModel;
                spin = 400;
            }
            bound = BindModel(this, "items", model);
        } else {
            bound = BindModel(this, "items", t->model);
            // PowerUp_Collect reports cash under this same node number, so both calls must keep
            // using the same key.
            if (t->kind == KIND_CASH && WorldServices().isMoneyCollected(int(mNode)))
                mLife = 1;
        }
        // Replaces the default of 100 set above; an unknown type keeps that default and has no
        // model.
        mAngVel.vy = spin;
        mHasModel = bound ? 1 : 0;
    }

    // Letters and the tape already taken vanish in their first frame: in a
    // career once their goal is done, in every other game at once.
    if (IsLetterOrTape(type)) {
        if (GGame != GAME_CAREER)
            mLife = 1;
        else if (type == POWERUP_TAPE ? WorldServices().goalOfTypeDone(8) : WorldServices().goalOfTypeDone(2))
            mLife = 1;
    }

    AttachTo(&PowerUpList);
    // The pick-up stays on the list while hidden and its life still runs, but PowerUp_Collect
    // turns it down because both taken bits are set.
    if (!mHasModel)
        Hide();
}

CPowerUp::~CPowerUp()
{
    DeleteFrom(&PowerUpList);
    DeleteStuff();
}

CPowerUp* PowerUp_Create(uint16_t type, const CVector* pos, int flags, uint16_t life, uint16_t node)
{
    return new CPowerUp(type, pos, flags, life, node);
}

void CPowerUp::SetGravity(int gravity, uint8_t yFriction)
{
    mAcc.vy = gravity;
    mFric.vy = yFriction;
}

void CPowerUp::SetLinkNode(uint16_t node)
{
    mLinkNode = node;
    mLinkFlag = 1;
}

void CPowerUp::DeleteStuff()
{
    // The glow is protected from the effect bits' sweeps: its pick-up owns it.
    delete mpGlow;
    // UpdateGlow takes null as the sign to build a new glow, and a repeated call here then deletes
    // nothing.
    mpGlow = nullptr;
    KillShadow();
}

void CPowerUp::Hide()
{
    mFlags |= kHiddenBoth;
    DeleteStuff();
}

void CPowerUp::Show(bool shown)
{
    // Showing clears the flag bits and nothing more: the glow returns through UpdateGlow, but the
    // shadow that Hide removed is not turned on again here.
    if (shown)
        mFlags &= uint16_t(~kHiddenBoth);
    else
        Hide();
}

void CPowerUp::Die()
{
    CBody::Die();
    Hide();
}

void CPowerUp::UpdateLife()
{
    mAge++;
    if (mLife == kPowerUpForever)
        return;
    if (mLife != 0)
        mLife--;
    // The bob shrinks along with the last 60 frames of life: with 30 left it is 50 * 30 / 60 = 25
    // units.
    if (mLife < 60)
        mBobAmplitude = uint16_t(mBobAmplitudeBase * mLife / 60);
    // Two frames on and two off from 59 down to 31, then every other frame down to 1. The shared
    // frame counter makes expiring pick-ups blink together.
    if (mLife <= 59 && mLife >= 31)
        Show((GFrameCount & 2) != 0);
    else if (mLife <= 30 && mLife > 0)
        Show((GFrameCount & 1) != 0);
    if (mLife == 0)
        Die();
}

void CPowerUp::Move()
{
    mAngles.vx = int16_t((mAngles.vx + mAngVel.vx) & 4095);
    mAngles.vy = int16_t((mAngles.vy + mAngVel.vy) & 4095);
    mAngles.vz = int16_t((mAngles.vz + mAngVel.vz) & 4095);
    // mHomePos is the true position and mPos the drawn one, rebuilt from it at each call, so the
    // bob cannot add up into a drift.
    if (!mMoving) {
        const int bob = (mBobAmplitude * rsin(mBobPhase & 4095)) / 4096;
        mPos = mHomePos;
        mPos.vy += bob * 4096;
        mBobPhase = uint16_t(mBobPhase + mBobStep);
        return;
    }
    // These values are retry states and not heights. From -1, four failed probes count down to -5
    // and switch to free fall. A ground that is found replaces the state, and the fall towards it
    // starts at the next call.
    if (!mFreeFall && mGroundHeight >= -4 && mGroundHeight <= -1) {
        // Looking for the ground it should settle on, every other frame.
        if (GFrameCount & 1) {
            const int ground = Utils_FindGround(&mHomePos, 0, 8000);
            if (ground != -1)
                mGroundHeight = ground;
            else if (--mGroundHeight == -5)
                mFreeFall = 1;
        }
    } else {
        mHomePos += mVel;
        mVel.vy += mAcc.vy;
        mVel.vy -= mVel.vy >> mFric.vy;
        const int rest = mGroundHeight - mHoverHeight * 4096;
        // Down is positive here. Asking for a downward speed lets a popped-up pick-up rise first,
        // even from below its resting height. Landing clears mMoving, so the next call bobs around
        // the resting place.
        if (!mFreeFall && mVel.vy > 0 && mHomePos.vy > rest) {
            mHomePos.vy = rest;
            mVel = CVector(0, 0, 0);
            mMoving = 0;
        }
    }
    mPos = mHomePos;
}

void CPowerUp::UpdateGlow()
{
    // Built on first need and again after DeleteStuff, which is how the glow comes back after a
    // blink or a return into range.
    if (!mpGlow) {
        mpGlow = new CGlow(4, 2);
        mpGlow->mProtected = 1;
        mpGlow->SetCentreRGB(0, 0, 0);
        mpGlow->SetRadius(0);
        mpGlow->SetSpokesRGB(0, 0, 0);
        mpGlow->SetFringeRGB(1, 0, 0, 0);
        mGlowWidthBase = mGlowWidthSwing = 0;
        for (const SPowerUpGlow& g : kGlows) {
            if (mType < g.firstType || mType > g.lastType)
                continue;
            if (g.spokes) {
                for (int i = 0; i < int(mpGlow->mNumSpokes); i++) {
                    const SRGB& c = (i & 1) ? g.odd : g.even;
                    mpGlow->SetRadialRGB(i, c.r, c.g, c.b);
                }
                mpGlow->SetSpokesRGB(g.all.r, g.all.g, g.all.b);
            }
            mpGlow->SetFringeRGB(g.fringe, g.fringeColour.r, g.fringeColour.g, g.fringeColour.b);
            mGlowWidthBase = g.widthBase;
            mGlowWidthSwing = g.widthSwing;
            break;
        }
    }
    Assert(__LINE__, mpGlow != nullptr, "No powerup glow created");
    mpGlow->SetPos(mPos);
    // The width swings around its base in about 27 frames: 60 and 10 give 50 to 70.
    const int width = mGlowWidthBase + (mGlowWidthSwing * rsin(GFrameCount * 150)) / 4096;
    mpGlow->SetFringeWidth(0, width);
    mpGlow->SetFringeWidth(1, width);
}

void CPowerUp::AI()
{
    // Runs ahead of the tests for hiding and distance, so hidden and distant pick-ups still age
    // and die.
    UpdateLife();
    if (IsDead())
        return;

    if (GNumberOfPlayers != 2) {
        if (mFlags & ITEMFLAGS_INACTIVE)
            return;
        if (mPlayerDist > uint32_t(kItemsMaxDistance)) {
            DeleteStuff();
            return;
        }
    } else {
        if ((mFlags & kHiddenBoth) == kHiddenBoth)
            return;
        // The entry after the head of MechList counts as the second skater. Without one,
        // mPlayerDist alone decides.
        const CBody* second = MechList ? static_cast<const CBody*>(MechList->mNextItem) : nullptr;
        const bool farFromSecond = !second || Utils_ApproxDist(&mPos, &second->mPos) > kItemsMaxDistance;
        if (mPlayerDist > uint32_t(kItemsMaxDistance) && farFromSecond) {
            DeleteStuff();
            return;
        }
    }

    Assert(__LINE__, !(mCBodyFlags & CBODY_CANBESEEDED), "Hey! I'm seedable!");
    Move();

    mShadowPos = mHomePos;
    mShadowPos.vy = mGroundHeight;
    mShadowDist = int16_t((mGroundHeight - mPos.vy) >> 12);
    // The shadow shrinks with height: 140 just above the ground, 80 at 128 units and 0 at 299,
    // close to the threshold of 300 set in the constructor.
    mShadowScale = mShadowDist == 0 ? 0 : uint16_t(140 - mShadowDist * 60 / 128);

    UpdateGlow();
}

void PowerUp_Collect(CPowerUp* powerUp, CPelko* skater)
{
    if (!powerUp || !skater)
        return;
    // With two players the skater at the head of MechList tests ITEMFLAGS_INACTIVE2 and the other
    // one ITEMFLAGS_INACTIVE.
    uint16_t takenBit = ITEMFLAGS_INACTIVE;
    if (GNumberOfPlayers == 2 && static_cast<CBody*>(skater) == MechList)
        takenBit = ITEMFLAGS_INACTIVE2;
    if (powerUp->mFlags & takenBit)
        return;

    const SPowerUpType* t = FindType(powerUp->mType);
    bool taken = false;
    // An unknown type is treated as KIND_SHOWN and so reaches the default case without t being
    // read.
    switch (t ? t->kind : KIND_SHOWN) {
    case KIND_LETTER: {
        Mess_DeleteAll();
        SFX_PlayX(kLetterSound, kSoundVolume, 0);
        // The panel shows the whole word itself.
        if (Panel_CollectLetter(t->value) == 0)
            Mess_New(t->text, kPickUpMessage, 1, 0, 0);
        taken = true;
        break;
    }
    case KIND_TAPE:
        Mess_DeleteAll();
        WorldServices().awardGoalOfType(8);
        taken = true;
        break;
    case KIND_BONUS:
    case KIND_CASH:
    case KIND_GOAL: {
        // A bailing skater goes through without taking it.
        if (skater->mBailing)
            return;
        // On the ground the reward gets a combo of its own, opened here and landed below. In the
        // air both calls are left out. The state is read once so that the two calls stay paired.
        const bool onGround = skater->mPhysicsState == PHYSICS_ON_GROUND;
        if (onGround)
            skater->StartCombo();
        const int handle = SFX_PlayX(t->kind == KIND_GOAL ? kGoalSound : kBonusSound, kSoundVolume, 0);
        // Goals and scores of -200 keep this pitch; -100 sounds lower and -500 higher.
        int pitch = 1114;
        if (t->kind == KIND_GOAL) {
            WorldServices().countGoalPickup();
        } else {
            skater->ScoreTrick(t->text, t->score, t->type == POWERUP_ROLL_ANOTHER ? -2 : 2, -1);
            if (t->score == -100)
                pitch = 900;
            else if (t->score == -500)
                pitch = 1500;
        }
        SFX_SetPitch(handle, pitch);
        if (t->kind == KIND_CASH)
            WorldServices().collectMoney(int(powerUp->mNode), t->value);
        if (onGround)
            skater->LandCombo();
        taken = true;
        break;
    }
    default: Assert(__LINE__, false, "Unknown PowerUp type"); break;
    }

    // Runs even when nothing was taken, though not after the early returns above.
    if (powerUp->mLinkFlag)
        Trig_PulseLinks(Trig_GetLinksPointer(powerUp->mLinkNode));
    if (taken)
        powerUp->Die();
}
