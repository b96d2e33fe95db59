// The skater: the object a player rides through the level. One per player,
// at most two at a time, living in MechList.
#pragma once

#include <cstdint>
#include <type_traits>

#include "world/objects/dust.h"
#include "world/objects/ob.h"
#include "world/skater/blood.h"
#include "world/skater/panel.h"
#include "render/m3ddefs.h"

struct SControl;
struct SFace;
struct SCollisionLine;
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

// One change of a trick-input button, on the game clock.
struct SButtonEvent {
    uint8_t button = 0; // 0 marks a consumed event
    uint8_t pressed = 0;
    // Named, not left as padding: the state digest reads the skater's bytes,
    // and a copied event would otherwise carry whatever the stack held.
    uint16_t spare = 0;
    int32_t time = 0;

    SButtonEvent() = default;
    SButtonEvent(uint8_t b, uint8_t p, int32_t t) : button(b), pressed(p), time(t) {}
};
static_assert(std::has_unique_object_representations_v<SButtonEvent>);

// An air trick waiting for the skater to be airborne.
struct STrickQueueEntry {
    const char* script;
    int32_t time; // game clock when queued
    int32_t button;
    int32_t pressTime;
};

// A trick the skater did in this session and how often.
struct SHistoryEntry {
    int32_t hash;
    uint16_t count;
};

constexpr int kButtonEvents = 32;
constexpr int kTrickButtons = 17;
constexpr int kTrickQueueSize = 10;
constexpr int kMaxTrickItems = 40;
constexpr int kMaxOpenGaps = 20;
constexpr int kHistorySize = 100;

class CPelko : public CSuper {
public:
    CPelko();
    ~CPelko() override;
    void Die() override;
    void AI() override;
    void DoLightingSetup() override;
    // The skater takes no damage this way.
    int Hit(int kind, const CVector& where, int amount) override;
    void DeleteStuff() override;

    // The skater's members. The object comes zero-filled from the item
    // allocator; the constructor sets the rest.
    CPanelData mPanel{this};
    CCamera* mpCamera = nullptr;
    CBody* mpLastCarHit = nullptr; // cleared in every frame not in the air
    CPelko* mpOtherPelko = nullptr;

    // Trick-script state.
    int16_t mTrickPoints = 0;
    const char* mpTrickName = nullptr;
    int32_t mTrickScriptRunning = 0;
    const char* mpTrickScript = nullptr; // position of the next command
    const char* mQueuedLanding = nullptr;
    const char* mQueuedJumpTrick = nullptr;
    const char* mpTrickReturn = nullptr;
    const char* mGrindTrick = nullptr;
    const char* mQueuedManual = nullptr;
    int32_t mGrindTrickHeld = 0;
    int32_t mManualFromGround = 0;
    int32_t mTrickTrace = 0;

    int16_t mBailType = 0;
    int16_t mGrindBailType = 0;
    int16_t mGravityPercent = 0;

    // Trick input: the running trick's button, the button-change ring, the
    // buttons' last recorded states and the queued air tricks.
    int32_t mTrickButton = 0;
    int32_t mTrickStartTime = 0;
    SButtonEvent mButtonEvents[kButtonEvents]{};
    int32_t mButtonEventPos = 0;
    uint8_t mButtonState[kTrickButtons]{};
    STrickQueueEntry mTrickQueue[kTrickQueueSize]{};
    int32_t mTrickQueueCount = 0;
    int32_t mTrickQueueNext = 0;
    int32_t mGrindTrickTime = 0;
    int32_t mQueuedManualTime = 0;

    // Grind context.
    int32_t mGrindAlong = 0;
    int32_t mGrindHeading = 0;
    int32_t mGrindSide = 0;
    int32_t mGrindFrontside = 0;
    int32_t mGrindStance = 0;
    int32_t mLedgeSide = 0;
    int32_t mGrindDirSign = 0;
    int32_t mGrindLedgeFlip = 0;
    int32_t mGrindSparks = 0;

    int32_t mHeavyFriction = 0; // divisor of the velocity loss while bailing
    Dust mDust;
    Blood mBlood;
    int32_t mSplatPending = 0;
    int32_t mSplatType = 0;
    int32_t mSplatAmount = 0;
    int16_t mFreeze = 0;

    // Flags of the running trick and of the combo.
    int32_t mInTrick = 0;
    int32_t mTrickMayLand = 0;
    int32_t mComboHasTrick = 0;
    int32_t mFlipAnimRequest = 0;
    int32_t mTurnRequest = 0;
    int32_t mScriptSpinLock = 0;

    // Display-only flip, script rotation and display rotation.
    int32_t mFlipTurns = 0;
    int32_t mFlipAngle = 0;
    int32_t mFlipSpeed = 0;
    int32_t mScriptTurnRate[3]{};
    int32_t mScriptTurnLeft[3]{};
    int32_t mDisplayRot[3]{};

    // Row of the skater table and of the career progress; 13 is the custom skater.
    int32_t mSkater = 0;
    int32_t mCustomSlot = 0;
    int32_t mPadNumber = 0;
    int32_t mEndTime = 0; // game clock at which the run ends
    SControl* mpPad = nullptr;
    int32_t mGraffiti = 0;
    int32_t mSteals = 0;
    // The career's trick gap waiting for its combo to land (a gap-table
    // index, -1 none): the career sets it, the panel reads and clears it.
    int32_t mPendingTrickGap = -1;
    // Goals the career awarded in this run (the end-of-run screens read it).
    int32_t mCareerGoals = 0;
    CItem* mTrickItems[kMaxTrickItems]{};
    int32_t mNumTrickItems = 0;

    // Ground, push, jump and manual state.
    int32_t mUpHeldSince = 0;
    int32_t mFallLineFrames = 0;
    int32_t mFallLineTurn = 0;
    int32_t mFallLineSide = 0;
    int32_t mFallLineTime = 0;
    int32_t mAtTopSpeed = 0;
    int32_t mLandTime = 0;
    int32_t mSnapBonus = 0;
    int32_t mStickToTime = 0;
    int32_t mPushSpeed = 0;
    int32_t mPushSoundDue = 0;
    int32_t mPushSound = 0;
    int32_t mBoostFrames = 0;
    int32_t mStanceTurn = 0;
    int32_t mCrouching = 0;
    int32_t mVertAngle = 0;
    int32_t mLastFaceFlag = 0;
    int32_t mManualFriction = 0;
    int32_t mAirAnimStarted = 0;
    CVector mGroundStartPos;
    int32_t mLastWallrideTime = 0;
    int32_t mJumpTime = 0;
    int32_t mTakeoffFaceFlag = 0;
    int32_t mJumpCharge = 0;
    int32_t mJumpPending = 0;
    int32_t mJumpBlockTime = 0;
    int32_t mGrindBlockTime = 0;
    int32_t mTakeoffSpeed = 0;
    int32_t mJumpCount = 0;
    int32_t mWeakJumpCount = 0;
    int32_t mFlipRate = 0;
    int32_t mSharpTurn = 0;
    int32_t mTurnInput = 0;
    int32_t mNoSpinInputTime = 0;
    int32_t mTurnSoundPlayed = 0;

    CVector mGravity;
    CVector mStartVel;
    int32_t mManual = 0; // 0 none, 1 manual, 2 nose manual
    int32_t mTakeoffTime = 0;
    int32_t mBrakeMode = 0;
    CVector mPrevOldPos;
    CVector mSafePos;
    // Orientation at the start of the frame and now; columns right, up,
    // forward (4096 = 1.0).
    MATRIX mOldMatrix{};
    MATRIX mMatrix{};
    int32_t mPendingSpins = 0;

    // Rail state.
    int32_t mGrinding = 0;
    int32_t mGrindFound = 0;
    int32_t mGrindCost = 0;
    int32_t mGrindRail = 0;
    int32_t mCurrentRailSegemnt = 0;
    CVector mGrindPoint;
    CVector mGrindDir;
    int32_t mRailTypeFound = 0;
    int32_t mGrindCooldown = 0;
    int32_t mSameRailBlock = 0;
    int32_t mLastRail = 0;
    int32_t mGrindBalance = 0;
    int32_t mGrindBalanceSpeed = 0;
    int32_t mRailFrames = 0;
    int32_t mGrindBalanceArmed = 0;
    int32_t mRailFacing = 0;
    int32_t mLastGrindRail = 0;
    int32_t mRailBailCount = 0;
    int32_t mGrindAllowance = 0;
    int32_t mGrindTweak = 0; // tweak value of the running grind or manual trick
    CVector mRailTweakPos;
    CVector mGrindStartPos;

    // Manual state.
    CVector mManualStart;
    int32_t mBalanceArmed = 0;
    int32_t mBalance = 0;
    int32_t mBalanceSpeed = 0;
    int32_t mManualFrames = 0;
    int32_t mBalanceKick = 0;

    int32_t mPushTimer = 0;
    int32_t mFallDistance = 0;
    int32_t mLandFactor = 0;
    int32_t mGroundHeight = 0;
    int32_t mUprightTime = 0;
    int32_t mUprightY = 0;
    int32_t mGroundY = 0;
    int32_t mTweakCount = 0;
    int32_t mTweakLimit = 0;
    int32_t mBailValue = 0;
    int32_t mBailing = 0;
    int32_t mSpecialCharge = 0; // 0..2999
    int32_t mSpecial = 0;       // 750 counting down while the meter is full
    uint32_t mOpenGaps[kMaxOpenGaps]{};
    int32_t mOpenGapTypes[kMaxOpenGaps]{};
    int32_t mRailGap = 0;
    int32_t mManualGap = 0;
    int32_t mRailGapNode = 0;
    int32_t mManualGapNode = 0;
    int32_t mBailCount = 0;
    int32_t mLandings = 0;
    int32_t mComboOpen = 0;
    int32_t mSpinAngle = 0;
    int32_t mHalfTurns = 0;
    int32_t mWallTouched = 0;
    int32_t mCleanLanding = 0;
    int32_t mSketchyLanding = 0;

    // Loop sounds: handles, 0 = not playing.
    int32_t mRollVolume = 0;
    int32_t mRollPitch = 0;
    int32_t mWallrideSound = 0;
    int32_t mGrindSound = 0;
    int32_t mRollSound = 0;
    int32_t mWindSound = 0;
    int32_t mSoundPitch = 0;
    int32_t mSoundVolume = 0;
    int32_t mTerrain = 0;
    int32_t mRollTerrain = 0;

    EPhysicsState mPhysicsState = PHYSICS_ON_GROUND;
    EPhysicsState mLastPhysicsState = PHYSICS_ON_GROUND;
    MATRIX mSavedMatrix{};
    CVector mSavedPos;
    // Columns 2, 0 and 1 of mMatrix; mUp is the surface normal and the
    // skater travels along minus mForward.
    CVector mForward, mRight, mUp;
    CVector mSlopeGravity;
    CSVector mGroundNormal;
    int32_t mSameNormalFrames = 0;
    CVector mSmoothUp;
    int32_t mTurnSpeed = 0;
    int32_t mLean = 0;
    // Glow colour: current r, g, b, target r, g, b, step, next step.
    uint8_t mGlow[8]{};
    int32_t mBrightness = 0;
    int32_t mTargetBrightness = 0;
    int32_t mLightScale = 0;
    int32_t mBackScale = 0;
    int8_t mStickX = 0;
    int8_t mStickY = 0;
    SLight mLight{};
    const SLight* mpLevelLight = nullptr;
    uint16_t mContactFrames = 0;
    int32_t mBoardOffset = 0; // 0 or 250
    int32_t mNollie = 0;
    int32_t mNollieTrick = 0;
    int32_t mMoveDone = 0;
    int32_t mNumHistory = 0;
    SHistoryEntry mHistory[kHistorySize]{};

    // Camera switches: ease faster, a big air is on, lag the height, jump
    // compensation; the vertical airs the camera counts; keep the look direction.
    uint8_t mCameraSnap = 0;
    uint8_t mCameraBigAir = 0;
    uint8_t mCameraVertLag = 0;
    uint8_t mCameraJump = 0;
    int32_t mCameraVertAirs = 0;
    uint8_t mCameraHold = 0;
    // A countdown of the trick scripts, run down once a frame; no command of
    // the script language sets it.
    uint8_t mTrickCountdown = 0;

    // Height of the last shadow probe, and the game clock when the skater
    // last left a rail (0: never).
    int32_t mShadowProbeY = 0;
    int32_t mLeftRailTime = 0;

    // Trick history: repeated tricks score less.
    int FindInHistory(const char* name, int flag);
    int AddToHistory(const char* name, int flag);
    void RemoveFromHistory(const char* name, int flag);
    void ClearHistory();

    // Board parts and the model.
    void BoardOff();
    void BoardOn();
    // Index in the render order of a model part id (16 is the board).
    int FindPart(int partId);
    void SetBoardOffset(int offset);
    void InitModel(const char* name);
    void ScaleModel(int percent);

    // Orientation.
    void UpdateMatrix();
    void RestoreMatrix();
    void MatrixToVectors();
    void CopyMatrixFromVectors();
    void MatrixToAngles();
    int TurnAround();
    void ApplyFlipRequests();

    // Animation; line is the caller's source line, for diagnostics.
    void PlayAnim(int anim, int line);
    void PlayAnimFrom(int anim, int start, int line);
    void PlayAnimRange(int anim, int start, int end, int line);
    void PlayAnimPingPong(int anim, int start, int end, int second, int line);

    // Effects.
    void UpdateShadowPosition();
    // The face under the skater, the item it belongs to, the point in whole units.
    void GroundLighting(const SFace* face, CItem* hitItem, int x, int z);
    void StartBloodSplat(int type, int amount);
    void UpdateBloodSplat();
    void DoWaterEffects();
    void Vibrate(int frames, int motor, int power);
    void UpdateGlow();
    void HitBaddy(CBody* baddy);

    // Stats 0..9, 0..130.
    int GetStat(int index);
    void ReadStick();

    // Trick input.
    void ReadButtons();
    int GetDirection();
    void SetButton(int button, int pressed);
    int FindPressSince(int start, int skip, int window, int stop);
    void ConsumeEvent(int button, int pressed);
    void ProcessTrickInput();
    void MatchTricks();
    void QueueTrick(const char* script, int button, int time, int hold, int groundOk);
    void RunQueuedTrick();
    // 1 while the button of the running trick has not been let go since its press.
    int TrickButtonHeld();

    // The physics frame (physics.cpp): the frame step, the state machine,
    // bails, braking, the combo calls, loop sounds, the speed limit and the
    // collision passes around the step.
    void DoPhysics();
    void DoStatePhysics();
    void SetPhysicsState(EPhysicsState state, int line);
    void Bail(int bailType, int value);
    void BailControls();
    void Brake();
    void StartCombo();
    void ScoreTrick(const char* name, int points, int kind, int gap);
    void TweakLip(int points);
    void LandIfManual();
    void LandCombo();
    void DropCombo();
    void AddTrickItem(CItem* item);
    int CountHalfTurns();
    void ClearSpins();
    void CheckEndOfRun();
    void UpdateSounds();
    void LimitSpeed();
    void Unwedge();
    void UpdateFlip();
    void NollieToggle();
    void SetPanelPlayer(int num);
    void AlignToGround();
    void CollideWithOtherPlayer();
    void TouchTriggers();
    // The riding steps (ride.cpp): steering and spin, ground and manual, air
    // and landing, wallrides, plants and jumps.
    void UpdateRotation();
    // Yaw by angle (4096 a turn); with turnVelocity also mVel, by angle -
    // velocityOffset, keeping its speed. Nothing for 0 or while bailing.
    void Turn(int angle, int turnVelocity, int velocityOffset);
    void UpdateLeanAnim();
    void TurnSound();
    // Keeps mForward and stands the skater upright around it.
    void RebuildFromForward();
    void Push();
    void DoJumps();
    // The impulse a jump adds to mVel.y now (negative is up).
    int JumpImpulse();
    void DoPhysicsOnGround();
    void LeaveGround();
    void FallLineTurn(int margin);
    void GroundSparks();
    void StartQueuedManual(int ground);
    void UpdateManualBalance();
    void DoPhysicsInAir();
    void SelfRightInAir();
    void CheckLanding(CSVector normal);
    void CheckLandingUpright(CSVector normal);
    void CheckTrickLanding();
    void LandOnVert(const SCollisionLine* line);
    void DoPhysicsWallride();
    void DoPhysicsFootplant();
    void DoPhysicsHandplant();
    void MoveTo(int x, int y, int z);
    void BounceOffWall(CSVector normal, int angle);
    int SideProbe(int side, int distance, int bounce);
    // Grinding.
    void DoPhysicsOnRail();
    void CheckGrind();
    // lip: the rail was met going up a steep wall.
    void StartGrind(int lip);
    // The grind trick of a key (side + 2 along + 4 heading + 8 stance + 16 pad
    // direction) of the trick file's grind list.
    void StartGrindTrick(int key);
    void LeaveRail();
    void RailSparks();
    void RailTweak();
    // The trick or goal object linked from the rail at the node.
    void HitRailTrickObject(int node);
    void BeginTrick(const char* script);
    void RailExitSound();
    void CheckRailGap();
};

// The skaters' state as at program start; pCurrentPelko is its field.
struct SPelkoState {
    // The skater whose per-frame step is running; null outside a skater step.
    CPelko* pCurrentPelko = nullptr;
};
extern SPelkoState gPelko;
extern CPelko*& pCurrentPelko;

// Hash of a trick name for the history; flag bit 0 seeds it.
int History_Hash(const char* name, int flag);
// Impact sounds of the skater: the terrain's, then the skater's voice.
void Mech_PlayHurtSound(CPelko* skater);
// Skater objects alive.
int Pelko_Count();

// One row of the skater table as the skater reads it.
struct SPelkoSkaterInfo {
    int32_t Voice;         // 0xA000 and 0xC000 select voice sound 31
    uint8_t BoardParts[3]; // model part ids of the board
    uint8_t Stance;        // 0: the natural stance is the mirrored one
};

// Tests: when set, every PlayAnim, PlayAnimFrom, PlayAnimRange and
// PlayAnimPingPong call goes to the recorder in place of playing, with the
// frames the call gives (-1 where it gives none: start, end, the ping-pong's
// return frame). Null plays again; the module's reset clears it.
using PelkoAnimRecorder = void (*)(CPelko* skater, int anim, int start, int end, int second);
void Pelko_SetAnimRecorderForTest(PelkoAnimRecorder recorder);

void Pelko_ResetForTest();
