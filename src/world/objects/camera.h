// The game camera: one per player on CameraList. It hangs behind its tripod
// (the player's skater), eases its orientation toward a wanted one, keeps out
// of walls with collision lines, shakes, plays the contest intro and the bail
// shot, and writes the player's render camera record.
#pragma once

#include <cstdint>

#include "base/cclass.h"
#include "base/quat.h"
#include "world/objects/campt.h"
#include "world/objects/ob.h"
#include "render/m3ddefs.h"

class CPelko;
struct SCollisionLine;

enum ECameraMode {
    CAMERAMODE_NOTHING = 0,
    CAMERAMODE_NORMAL = 1,
    CAMERAMODE_NO_BIG_AIR = 2,
    CAMERAMODE_DEMO = 3,
    CAMERAMODE_START = 4,
    CAMERAMODE_FAR = 5,
    CAMERAMODE_OVERHEAD = 6,
    CAMERAMODE_FRONT = 7,
    CAMERAMODE_IDLE = 8,
    CAMERAMODE_FLYING = 9,
    CAMERAMODE_FUNKYFLYING = 10,
    CAMERAMODE_ROLLERCOASTER = 11,
    CAMERAMODE_PAN = 12,
    CAMERAMODE_CLOSELOOKDOWN = 13,
    CAMERAMODE_CLOSELOOKUP = 14,
    CAMERAMODE_LOOSE = 15,
    CAMERAMODE_USER = 16,
    CAMERAMODE_LOOKAROUND = 17,
    CAMERAMODE_UPSIDETEST = 18,
    CAMERAMODE_BOSSA = 19,
    CAMERAMODE_BOSSB = 20,
    CAMERAMODE_BOSSC = 21,
    CAMERAMODE_DEBUG = 22,
    CAMERAMODE_COMPETITIONINTRO = 23,
    CAMERAMODE_DEATH = 24,
};

enum EShakeType {
    CAMERASHAKE_BIG = 0,
    CAMERASHAKE_MEDIUM = 1,
    CAMERASHAKE_SMALL = 2,
};

struct CCameraProfile {
    int16_t height; // world units, negative = up
    int16_t pitch;  // 4096 = a turn
    int32_t distance;
    const char* name;
};
extern const CCameraProfile CameraProfiles[5];

// A camera key: a tripod point (fixed or following an object) and a stick
// that turns away from it.
struct CamPosStruct {
    int16_t qx, qy, qz, qw;
    int16_t mStickLength;
    int16_t x, y, z; // whole units
};
static_assert(sizeof(CamPosStruct) == 16);

class CamPos : public CClass {
public:
    int32_t mFollow; // 1: the tripod point follows mpObject
    CBody* mpObject;
    CVector mTripod;
    int32_t mOriented; // the stick turns with the object's orientation
    CQuat mStick;
    CVector mStickOffset;
    int16_t mStickLength;
    CQuat mWork;
    CVector mWorkA, mWorkB;
    CBody* mpTarget; // the stick's orientation is the result when this is mpObject
    CQuat mResult;
    int32_t mResultPos[3]; // whole units
    MATRIX mResultMatrix;

    CamPos();
    explicit CamPos(const CamPosStruct& s);
    ~CamPos() override;
    // mResultPos and mResult from the tripod point and the stick.
    void Compute();
    // mResultMatrix from mResult, translated to mResultPos.
    void ComputeMatrix();
    void Print() const;
};

// The key between a (t = 0) and b, t below 4096.
CamPos CamPos_Interpolate(const CamPos& a, const CamPos& b, int t);

class CCamera : public CBody {
public:
    uint16_t mPlayer;
    CamPos mCamPos[4];
    CPelko* mpTripod;
    uint8_t mTripodFollows;
    CVector mOldTripodPos;
    uint8_t mCut;
    CVector mTripodPos;
    CBody* mpTarget;
    uint8_t mTargetFollows;
    CVector mOldTargetPos, mTargetPos;
    int32_t mZoom;
    uint16_t mZoomRampFrames;
    int32_t mZoomRampStep;
    uint8_t mVertLock;
    int16_t mAirPitch;
    int16_t mHeightFollow;
    CQuat mOrientation;
    CQuat mWantedOrientation;
    CQuat mPrevOrientation;
    CQuat mWork[3];
    int32_t mSideChecks, mColCheckAux;
    int16_t mSideAngle, mColAngleAux, mFrontChecks;
    CSVector mShakeAmp;
    CFriction mShakeFric;
    CSVector mShakeFreq;
    int32_t mMode;
    int32_t mUnused0, mUnused1;
    uint32_t mFrames;
    CCamPtHolder mPoint;
    int32_t mLookYaw;
    CVector mPosOffset;
    CQuat mSavedOrientation;
    CVector mWallOffset;
    int32_t mLooseFrames;

    // Solver and scripted-shot state.
    uint32_t mIntroFrames;
    CVector mIntroStart;
    uint8_t mIntroSkip;
    uint32_t mDeathFrames;
    CVector mDeathStart, mDeathEnd;
    CQuat mShotFrom, mShotTo;
    int16_t mColCheck[8], mColCheckPrev[8];
    uint8_t mColPhase;
    int32_t mColCycle;
    int32_t mGroundDist;
    uint8_t mStuck, mStuckReset;
    CQuat mSafeOrientation;
    int32_t mVertFrames;
    uint8_t mWasVert;
    int32_t mVertCount;
    CVector mLook, mLookSmooth, mLookPrev;
    int32_t mSpeedHistory[6];
    int32_t mSpeed;
    int32_t mDistance;
    int32_t mAirFrames, mAirCount, mAirPeak, mAirResets;
    // The vertical lag of the tripod point.
    int32_t mLagCount, mLagOffset;

    CCamera(CBody* tripod, int player);
    ~CCamera() override;
    void AI() override;

    // Entering the bail shot starts it from the current view.
    void SetMode(int mode);
    void StartCompetitionIntro();
    bool IsCompetitionIntro() const { return mMode == CAMERAMODE_COMPETITIONINTRO; }
    int GetZoom() const { return mZoom; }
    void SetZoomRamp(uint16_t zoom, uint16_t frames);
    void Shake(const CVector* where, EShakeType type);
    void SetSideChecks(int v) { mSideChecks = v; }
    void SetColCheckAux(int v) { mColCheckAux = v; }
    void SetSideAngle(int v) { mSideAngle = int16_t(v); }
    void SetColAngleAux(int v) { mColAngleAux = int16_t(v); }
    void Snap();
    // The bail shot's start: from here and now, to the snapped view behind the tripod.
    void StartDeathShot();
    void UpdateSCamera();

    // The replay camera's controls.
    void SetTripod(CPelko* tripod);
    void SetTripodPoint(const CVector& point);
    void SetTarget(CBody* target);

    // Setters of trigger commands that change nothing here.
    void SetUnused0(int, int) {}
    void SetUnused1(int, int) {}
    void SetUnused2(int, int) {}
    void SetUnused3(int, int) {}
    void SetUnused4(int, int) {}
    void SetUnused5(int, int) {}
    void SetUnused6(int) {}

    // Solver.
    void AimAtTripod();
    void AimAtTripodNoAir();
    void Solve(int rate);
    void AvoidWalls();
    void ColCheckStore(int slot);
    int ColCheckGet(int slot);
    void IntroShot();
    void DeathShot();

    // The spare routines: a look along the skater's facing that then takes its
    // orientation; an angle difference; the collision parameters kept and put back.
    void AimAtTripodFacing();
    static int AngleDiff(int a, int b);
    void SaveColParams();
    void RestoreColParams();

private:
    void Tweak();
    void Aim();
    int32_t mSavedCol[5];
};

// The cameras' state as at program start. Other modules read it under the
// names below, which are its fields.
struct SCameraState {
    // Working values shared by both cameras.
    int32_t CameraProfileIndex = 2;
    int32_t CameraDistance = 658, CameraPitch = 54, CameraHeight = -220;
    int32_t CameraSolveDistance = 850, CameraSolvePitch = 54;
    CVector CameraOffset;
    int32_t CameraTweak = 0;
    int32_t CameraCount = 0;
    int32_t CurrentCameraPlayer = 0;
    // The render camera of each player, written by its game camera.
    SCamera PlayerCamera[2] = {};
};
extern SCameraState gCamera;

extern int32_t& CameraProfileIndex;
extern int32_t& CameraDistance;
extern int32_t& CameraPitch;
extern int32_t& CameraHeight;
extern int32_t& CameraSolveDistance;
extern int32_t& CameraSolvePitch;
extern CVector& CameraOffset;
extern int32_t& CameraTweak;
extern int32_t& CameraCount;
extern int32_t& CurrentCameraPlayer;
extern SCamera (&PlayerCamera)[2];

// CameraSolveDistance and CameraSolvePitch from a horizontal and a vertical offset.
void Camera_SetSolveFromOffset(int a, int b);

// Tests: a query that answers the camera's lines in place of the zone grid
// (the line is set up; the query fills its hit). Null restores the grid.
using CameraLineQuery = void (*)(SCollisionLine* line);
void Camera_SetLineQueryForTest(CameraLineQuery query);

// Tests: the cameras' state as at program start, no line query.
void Camera_ResetForTest();
