// Moving platforms and props of the trigger nodes (object type 402): scripted
// lifts, doors and decorations that move, turn and scale, breakable platforms
// that shatter, and kickable props that fly, tumble and settle when a skater
// runs into them.
#pragma once

#include <cstdint>

#include "world/objects/baddy.h"

// State bits of a platform, kept in the script flags word so scripts can test them.
enum : uint32_t {
    PLATFORM_MOVING = 0x1, // moving to its target
    PLATFORM_VECTOR = 0x4, // set by the unread-vector opcode
    PLATFORM_KICKABLE = 0x10,
    PLATFORM_KICKED = 0x20, // flying and tumbling
};

// Platform opcodes, tried before the script object's own.
enum : uint16_t {
    C_PLATFORM_MOVE_TO_POINT = 0x4220,
    C_PLATFORM_MOVE_TO_NODE = 0x4221,
    C_PLATFORM_MOVE_BY = 0x4222,
    C_PLATFORM_HOLD = 0x4300,
    C_PLATFORM_SHATTER = 0x4301,
    C_PLATFORM_VECTOR = 0x4302,
    C_PLATFORM_VALUE = 0x4303,
    C_PLATFORM_SCALE = 0x4304,
    C_PLATFORM_WATER = 0x4305,
    C_PLATFORM_SCALE_X = 0x4306,
    C_PLATFORM_SCALE_Y = 0x4307,
    C_PLATFORM_SCALE_Z = 0x4308,
    C_PLATFORM_BOUNCY = 0x4309,
};

// Platform variables, tried before the script object's own.
enum : uint16_t {
    V_PLATFORM_GRAVITY = 0x2123,
    V_PLATFORM_MODEL_INDEX = 0x2124,
    V_PLATFORM_ANGVEL = 0x2127,
    V_PLATFORM_ANGACC = 0x2128,
    V_PLATFORM_VELOCITY = 0x2134,
    V_PLATFORM_ANGLES = 0x2137,
    V_PLATFORM_FRAMES = 0x2200, // read only
};

// The bouncy type of a platform no script made kickable.
constexpr uint16_t kPlatformNotBouncy = 402;
// Bounces after which a kicked prop settles, and frames it then lives.
constexpr int kPropSettleBounces = 18;
constexpr int kPropSettleFrames = 10;
// Gravity of a flying prop, and of a platform whose gravity flag is set.
constexpr int32_t kPropGravity = 32768;

class CPelko;

class CPlatform : public CBaddy {
public:
    // data: the object's data inside node `node`.
    CPlatform(const void* data, uint16_t node);
    ~CPlatform() override;
    void AI() override;
    // Damage is `amount`: a breakable platform flashes, or dies and shatters.
    int Hit(int kind, const CVector& where, int amount) override;
    int ExecuteCommand(uint16_t word) override;
    void SetVariable(uint16_t code) override;
    int16_t GetVariable(uint16_t code) override;

    uint16_t mScaleCount[3] = {};
    int16_t mScaleStep[3] = {};
    uint16_t mUnreadValue = 0; // set by an opcode, read by nothing
    uint16_t mBounceCount = 0; // collisions since the last kick
    uint16_t mBouncyType = kPlatformNotBouncy;
    int16_t mExtent[3] = {}; // bounding-box size, whole units
    uint16_t mSettle = 0;    // frames before a settled prop dies
    CSVector mTargetAngles;
    int32_t mReleased = 0;
    int32_t mFrameCounter = 0; // frames while not released
    CVector mUnreadVector;     // set by an opcode, read by nothing
    uint8_t mGravity = 0;
    uint8_t mBroken = 0; // set when a trigger command breaks it
    CVector mTarget;     // where it moves to

private:
    void MoveTo(const CVector& target);
    void Scale(int axis, int percent, int frames);
    void StopSound();
    void StepMotion();
    void Integrate();
    void KickedStep();
    void Settle();
    void Topple();
    // Rolls towards -bank / 2.
    void Bank(int bank);
};

// Kicks a kickable platform away from the skater with that velocity.
void Platform_Bounce(CPlatform* platform, CPelko* skater, const CVector& velocity);
// Kicks every kickable platform the skater's move this frame touches.
void Platform_CheckBouncy(CPelko* skater);
