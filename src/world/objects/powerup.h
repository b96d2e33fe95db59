// Pick-ups: the letters of the letter goal, the secret tape, bonus and cash
// pick-ups, the level's goal pick-ups and the medal models. Each spins, bobs
// and glows on PowerUpList until a skater passes through it or its life runs
// out.
#pragma once

#include <cstdint>

#include "runtime/vector.h"
#include "world/objects/ob.h"

class CGlow;
class CPelko;

// Pick-up types (mType), as trigger nodes and scripts name them.
enum : uint16_t {
    POWERUP_LETTER_K = 4,
    POWERUP_LETTER_S = 5,
    POWERUP_LETTER_A = 6,
    POWERUP_LETTER_E = 10,
    POWERUP_LETTER_T = 15,
    POWERUP_TAPE = 16,
    POWERUP_TAPE_MODEL = 18, // shown, never collected
    POWERUP_BONUS_100 = 21,
    POWERUP_BONUS_200 = 22,
    POWERUP_BONUS_500 = 23,
    POWERUP_CASH_20 = 24,
    POWERUP_CASH_50 = 25,
    POWERUP_CASH_100 = 26,
    POWERUP_ROLL_ANOTHER = 27,
    POWERUP_LAST_BONUS = 32,
    POWERUP_GOAL = 33,
    POWERUP_MEDAL_FIRST = 1636,
    POWERUP_MEDAL_LAST = 1638,
};

// Creation flags.
enum : int {
    POWERUP_SETTLE = 4,    // probe the ground and fall to it
    POWERUP_POP_UP = 8,    // start moving upward
    POWERUP_FREE_FALL = 16 // fall without looking for the ground
};

constexpr uint16_t kPowerUpForever = 0xFFFF; // a life that never runs out

class CPowerUp : public CBody {
public:
    CPowerUp(uint16_t type, const CVector* pos, int flags, uint16_t life, uint16_t node);
    ~CPowerUp() override;

    void Die() override;
    void AI() override;
    // The glow and the shadow go; the glow comes back at the next update.
    void DeleteStuff() override;

    // Vertical acceleration (mAcc y) and the y shift of mFric.
    void SetGravity(int gravity, uint8_t yFriction);
    // Collecting the pick-up pulses the links of that node.
    void SetLinkNode(uint16_t node);
    // Hidden in both views, without glow or shadow.
    void Hide();

    CGlow* mpGlow = nullptr;
    uint16_t mGlowWidthBase = 0;
    uint16_t mGlowWidthSwing = 0;
    uint8_t mLinkFlag = 0;
    uint16_t mLinkNode = 0;
    uint8_t mHasModel = 0;
    uint8_t mMoving = 0;
    uint8_t mFreeFall = 0;
    uint8_t mHoverHeight = 0; // whole units above the ground
    // The ground's height below (20.12); -1 to -4 count failed probes.
    int32_t mGroundHeight = 0;
    CVector mHomePos; // the position without the bob
    uint16_t mBobPhase = 0;
    uint16_t mBobAmplitudeBase = 50;
    uint16_t mBobAmplitude = 50;
    uint16_t mBobStep = 90;
    uint16_t mLife = 0;
    int32_t mAge = 0;

private:
    void UpdateLife();
    void Move();
    void UpdateGlow();
    // Shown or hidden in both views, for the blink of the last frames.
    void Show(bool shown);
};

// The skater's path entered the pick-up's sphere: the skater collects it.
void PowerUp_Collect(CPowerUp* powerUp, CPelko* skater);

// A pick-up of that type at pos, on PowerUpList; null when none was made.
CPowerUp* PowerUp_Create(uint16_t type, const CVector* pos, int flags, uint16_t life, uint16_t node);
