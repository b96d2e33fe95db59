// The line-shaped effect bits: the two self-drawing ribbons, polylines, the
// two-point gouraud line with its moving spark streak, and the smoke emitter.
#pragma once

#include <cstdint>

#include "runtime/vector.h"
#include "world/objects/bit.h"

class CItem;
struct Texture;

// Screen points a ribbon can draw at once; longer ribbons draw nothing.
constexpr int kRibbonMaxPoints = 36;

// One point of either ribbon; the owner writes every field it uses.
struct SRibbonPoint {
    CVector mPos;
    uint8_t mRGB[4];       // red, green, blue on the centre line, pad
    uint16_t mWidth;       // half-width (plain) or inner half-width (textured), world units
    uint16_t mEdgeWidth;   // outer half-width of the textured ribbon
    uint8_t mEdgeRGB[4];   // colour at the textured ribbon's inner band edges
    uint32_t mScreenXY;    // latest display's screen point (plain ribbon's motion trail)
    uint32_t mOldScreenXY; // the display before that
    uint32_t mUnused;
};
static_assert(sizeof(SRibbonPoint) == 36);

// One point's screen record while a ribbon is drawn.
struct SRibbonScreen {
    uint32_t ScreenXY;
    int PerpX, PerpY;
    int Depth;
    int Width;     // inner half-width in pixels
    int EdgeWidth; // outer half-width in pixels (textured ribbon)
    int Clipped;
};

// The perpendicular of the screen segment from a to b, scaled to 64 on the
// aspect-corrected screen; (0, 0) when either end is clipped or the segment is
// shorter than minLength by the length estimate.
void Ribbon_Perpendicular(const SRibbonScreen* a, const SRibbonScreen* b, int minLength, int* px, int* py);

class CRibbon : public CSpecialDisplay {
public:
    CRibbon(int NumPoints, int LeaveTrail);
    ~CRibbon() override;
    void Display() override;
    void SetRGB(int r, int g, int b);
    void SetWidth(uint16_t width);

    int mLeaveTrail; // 0 = no motion trail; else displays so far, from 1
    int mNumPoints;
    SRibbonPoint* mpPoints;

private:
    // Displays whose screen points the motion trail has remembered (0 to 2).
    int mRemembered = 0;
};

class CTexturedRibbon : public CSpecialDisplay {
public:
    CTexturedRibbon(int NumPoints, int LeaveTrail);
    ~CTexturedRibbon() override;
    void Display() override;
    void SetTexture(uint32_t checksum);
    void SetRGB(int r, int g, int b, int er, int eg, int eb);
    void SetWidth(uint16_t width, uint16_t edgeWidth);

    uint8_t mLeaveTrail;
    Texture* mpTexture;
    uint8_t mHidden;
    int mUScroll;
    int mVScroll;
    int mVStep;
    int mWobble;
    int mNumPoints;
    SRibbonPoint* mpPoints;
};

struct SPolyLinePoint {
    CVector mPos;
    uint32_t mColour; // red, green, blue, code (0x02 = semi-transparent)
};
static_assert(sizeof(SPolyLinePoint) == 16);

// Flat-coloured line through its points, starting at mStart.
class CPolyLine : public CBit {
public:
    explicit CPolyLine(int numSegs);
    ~CPolyLine() override;
    void SetSemiTrans();
    void ClearSemiTrans();
    void SetLine(const CVector& a, const CVector& b);

    uint8_t mOTEntry; // 0 = entry from the depth
    int mNumSegments; // 0 when the count given was bad
    SPolyLinePoint* mpPoints;
    CVector mStart;
};

// Gouraud line through its points, starting at mStart in mStartColour.
class CGPolyLine : public CBit {
public:
    explicit CGPolyLine(int numSegs);
    ~CGPolyLine() override;
    void SetSemiTrans();
    void ClearSemiTrans();
    void SetLine(const CVector& a, const CVector& b);

    int mNumSegments; // 0 when the count given was bad
    SPolyLinePoint* mpPoints;
    CVector mStart;
    uint32_t mStartColour;
    uint8_t mOTEntry;
};

class CGLine : public CBit {
public:
    CGLine();
    ~CGLine() override;

    uint32_t mColourA; // at mPointA, with the primitive code
    uint32_t mColourB; // at mPointB
    CVector mPointA;
    CVector mPointB;
};

// A short streak thrown off a moving object; its position and velocity are
// relative to the owner, which outlives it.
class CSparkStreak : public CGLine {
public:
    CSparkStreak(CItem* owner, const CVector& pos, int speed, int gravity, int lifeRange);
    void Update() override;

    CVector mLastPos;
    CItem* mpOwner;
};

// Emits rising smoke puffs for mLife updates (0xFFFF = for ever).
class CSmokeTrail : public CNonRenderedBit {
public:
    CSmokeTrail(const CVector& pos, int duration, int puffsPerFrame, int r, int g, int b, int minRise, int riseRange,
                int minSize, int sizeRange);
    void Update() override;

    int mPuffsPerFrame;
    uint8_t mRGB[3];
    int mMinRise;
    int mRiseRange;
    int mMinSize;
    int mSizeRange;
};

// Tests: the screen records as at program start.
void Ribbon_ResetForTest();
