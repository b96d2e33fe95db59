// The skater object. Only the least of it exists so far: the animated object
// with its skater number, the part lookup the loaders use, and what the game
// camera reads and writes.
#pragma once

#include <cstdint>

#include "objects/ob.h"
#include "skater/blood.h"
#include "skater/panel.h"

struct SControl;
class CCamera;

enum EPhysicsState : int32_t {
    PHYSICS_ON_GROUND = 0,
    PHYSICS_IN_AIR = 1,
    PHYSICS_ON_INVISIBLE = 2,
    PHYSICS_IN_AIR_STICK_TO = 3,
    PHYSICS_ON_RAIL = 4,
    PHYSICS_IN_WALLRIDE = 5,
    PHYSICS_IN_FOOTPLANT = 6,
    PHYSICS_STOPPED = 7,
    PHYSICS_IN_HANDPLANT = 8,
    PHYSICS_MANUAL = 9,
};

class CPelko : public CSuper {
public:
    // Joins MechList and takes the first pad, or the second for the second skater.
    CPelko();
    ~CPelko() override;

    // The camera that follows this skater, and the other player's skater in
    // two-player games.
    CCamera* mpCamera = nullptr;
    CPelko* mpOtherPelko = nullptr;
    // Skater id (row of the skater table; 13 is the custom skater), the
    // second index of its career progress, and its pad index 0 or 1.
    int mSkater = 0;
    int mCustomSlot = 0;
    int mPadNumber = 0;
    // The pad that drives the skater (an entry of Pad).
    SControl* mpPad = nullptr;
    EPhysicsState mPhysicsState = PHYSICS_ON_GROUND;
    // Orientation, columns right, up, forward (4096 = 1.0), and those columns;
    // mUp is the surface normal, and the skater travels along minus mForward.
    MATRIX mMatrix{};
    CVector mForward, mRight, mUp;

    // Camera switches: ease faster, a big air is on, lag the height, jump
    // compensation; the vertical airs the camera counts; keep the look direction.
    uint8_t mCameraSnap = 0;
    uint8_t mCameraBigAir = 0;
    uint8_t mCameraVertLag = 0;
    uint8_t mCameraJump = 0;
    int32_t mCameraVertAirs = 0;
    uint8_t mCameraHold = 0;

    // The blood effect's bit holder.
    Blood mBlood;

    // Index in the render order of a model part id (16 is the board).
    int FindPart(int part);
    // Binds the skater to its loaded model file.
    void InitModel(const char* name);

    // What the game flow reads of the skater; the skater's physics, panel
    // and sounds set them once they exist.
    int32_t mBailing = 0;
    int32_t mManual = 0;
    int32_t mBalance = 0;
    int32_t mTurnSpeed = 0;
    int32_t mGraffiti = 0;
    int32_t mEndTime = 0;
    int32_t mGrindSound = 0;
    int32_t mRollSound = 0;
    int32_t mShadowLights = 0;
    int32_t mBoardOffset = 0;
    CPanelData mPanel = {};

    // What the trigger command lists use: the open gaps (end trigger id, 0
    // free; gap-table index), the gaps completed on a rail or in a manual
    // (gap-table index, -1 none, and the node that completed them), and the
    // combo calls.
    uint32_t mOpenGaps[20] = {};
    uint16_t mOpenGapTypes[20] = {};
    int16_t mRailGap = -1;
    uint16_t mRailGapNode = 0xFFFF;
    int16_t mManualGap = -1;
    uint16_t mManualGapNode = 0xFFFF;
    int32_t mComboHasTrick = 0;
    void ScoreTrick(const char* name, int points, int kind, int gap);
    void DropCombo();
    void ClearSpins();

    void UpdateMatrix();
    void RestoreMatrix();
    void UpdateBloodSplat();
    void SetBoardOffset(int offset);
};

// The skater whose per-frame step is running; null outside a skater step.
extern CPelko* pCurrentPelko;

// Tests: no skater counted.
void Pelko_ResetForTest();
