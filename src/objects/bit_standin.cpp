#include "objects/bit.h"

#include <cstring>

#include "base/mem.h"

// The effect bits arrive with their own module. Until then a bit is counted
// while it lives, belongs to no list and is never drawn; a polyline keeps its
// points so that its owner can move them.

int BitCount = 0;

CBit::CBit()
{
    mFric = CFriction(1, 1, 1);
    ++BitCount;
}

CBit::~CBit() { --BitCount; }

void* CBit::operator new(std::size_t size)
{
    // Bits hold pointers: on their 8-byte boundary.
    void* p = Mem_NewAligned(unsigned(size), 0, 1);
    std::memset(p, 0, size);
    return p;
}

void CBit::operator delete(void* p) { Mem_DeleteAligned(p); }

void CBit::Die() { mDead = 1; }

CSpark::CSpark(const CVector& pos, int, int, int) { mPos = pos; }

void Spark_SetDirection(const CSVector&) {}
void Spark_SetSpread(const CSVector&) {}
void Spark_SetSize(int) {}
void Spark_SetStartRGB(int, int, int) {}
void Spark_SetFadeRGB(int, int, int) {}

CGPolyLine::CGPolyLine(int numSegs)
{
    if (numSegs < 1 || numSegs > 99)
        numSegs = 1;
    mpPoints = static_cast<SPolyLinePoint*>(Mem_New(unsigned(numSegs) * sizeof(SPolyLinePoint), 0, 1, nullptr));
    for (int i = 0; i < numSegs; ++i)
        mpPoints[i] = SPolyLinePoint{CVector(), 0x50FFFFFFu};
    mNumSegments = numSegs;
    mStartColour = 0x50FFFFFFu;
}

CGPolyLine::~CGPolyLine() { Mem_Delete(mpPoints); }

void CGPolyLine::SetSemiTrans()
{
    for (int i = 0; i < mNumSegments; ++i)
        mpPoints[i].mColour |= 0x02000000u;
    mStartColour |= 0x02000000u;
}

void Bit_ResetForTest() { BitCount = 0; }
