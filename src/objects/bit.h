// Effect bits: only what the script objects use so far.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/vector.h"

// Root of every effect bit.
class CBit {
public:
    CBit* mpPrev;
    CBit* mpNext;
    int16_t mAge;
    uint16_t mLife;
    CVector mSpare;
    CVector mPos;
    CVector mVel;
    CVector mAcc;
    CFriction mFric;
    uint8_t mDead;
    uint16_t mDepthBias;
    uint8_t mProtected;
    uint8_t mPolyType;

    CBit();
    virtual ~CBit();
    virtual void Update() {}

    // Zero-filled blocks from the memory manager.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    void Die();
};

// Bits alive; bursts of effects create nothing while it is 200 or more.
extern int BitCount;

class CPixel : public CBit {
public:
    uint32_t mTag;
    uint32_t mColour;
    uint32_t mTileSize;
};

class CSpark : public CPixel {
public:
    uint8_t mFadeRGB[4];
    int32_t mFloorY;

    CSpark(const CVector& pos, int speed, int gravity, int lifeRange);
};

// The settings every spark constructor reads; creators set them first.
void Spark_SetDirection(const CSVector& direction);
void Spark_SetSpread(const CSVector& spread);
void Spark_SetSize(int n);
void Spark_SetStartRGB(int r, int g, int b);
void Spark_SetFadeRGB(int r, int g, int b);

struct SPolyLinePoint {
    CVector mPos;
    uint32_t mColour;
};

// A gouraud polyline of numSegs segments from mStart through its points.
class CGPolyLine : public CBit {
public:
    int mNumSegments;
    SPolyLinePoint* mpPoints;
    CVector mStart;
    uint32_t mStartColour;
    uint8_t mOTEntry;

    explicit CGPolyLine(int numSegs);
    ~CGPolyLine() override;
    void SetSemiTrans();
};

// Tests: no bits alive.
void Bit_ResetForTest();
