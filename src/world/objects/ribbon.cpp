/*
 * Draws ribbons as strips of additive quads and holds the data of polylines, lines, spark streaks
 * and smoke trails. A ribbon's Display projects its points into the shared gState.screen, derives
 * a perpendicular for each point, moves the points sideways by their pixel widths and links the
 * resulting quads into the depth entries. The records are overwritten by the next Display, so
 * nothing may rely on them between calls. Polylines and lines draw nothing here: they join their
 * list when made and leave it when destroyed. Streaks and smoke trails advance one step per Update
 * until their life ends.
 */
#include "world/objects/ribbon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "base/mem.h"
#include "base/utils.h"
#include "world/objects/bitdraw.h"
#include "world/objects/ob.h"
#include "runtime/prim.h"
#include "render/texture.h"

namespace {

struct State {
    // The screen records of the ribbon being drawn; a fixed area, so drawing
    // allocates nothing.
    SRibbonScreen screen[kRibbonMaxPoints] = {};
};
State gState;

struct SXY {
    int x, y;
};

// The cast to int16_t brings the sign back: a low half of 0xFFF6 is -10, a point left of the
// screen's origin.
int16_t screenX(uint32_t xy) { return int16_t(xy & 0xFFFF); }
int16_t screenY(uint32_t xy) { return int16_t(xy >> 16); }
uint32_t packXY(int x, int y) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16; }

// An edge point: the screen point moved along the perpendicular by a pixel half-width.
SXY edge(int x, int y, int px, int py, int w, int sign)
{
    // Perpendiculars are scaled so that 64 means one pixel per unit of width: px = 64 and w = 5
    // move the point by 5. The shift is done before the sign is applied, so the plus and minus
    // points lie at equal distances from the centre.
    return SXY{int16_t(x + sign * (wrap::mul(px, w) >> 6)), int16_t(y + sign * (wrap::mul(py, w) >> 6))};
}

// Red goes in the low byte, the order setVertex unpacks; the top byte stays 0.
uint32_t rgbWord(const uint8_t c[4]) { return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16; }

// Projects every point into the screen records; the depth gives the pixel
// half-widths of the points in view.
void projectPoints(const SRibbonPoint* points, int n, bool edges)
{
    const int nearZ = BitDraw_Near(), farZ = BitDraw_Far();
    for (int i = 0; i < n; ++i) {
        SRibbonScreen& r = gState.screen[i];
        r.Depth = Bit_ProjectPoint(&points[i].mPos, &r.ScreenXY);
        // The test for a depth of 0 or less keeps the divisions below from dividing by zero,
        // whatever the near limit is.
        r.Clipped = r.Depth < nearZ || r.Depth > farZ || r.Depth <= 0;
        r.Width = r.EdgeWidth = 0;
        if (!r.Clipped) {
            // Perspective scaling: a width of 50 at depth 1000 gives 50 * 400 / 1000 = 20 pixels
            // to each side.
            r.Width = points[i].mWidth * 400 / r.Depth;
            if (edges)
                r.EdgeWidth = points[i].mEdgeWidth * 400 / r.Depth;
        }
    }
}

// Serves both quad types, whose corner fields share their names. The first corner's colour sits in
// the tag beside the primitive code; the other corners have colour fields of their own.
template <class Poly>
void setVertex(Poly* p, int i, SXY xy, uint32_t rgb)
{
    const uint8_t r = uint8_t(rgb), g = uint8_t(rgb >> 8), b = uint8_t(rgb >> 16);
    switch (i) {
    case 0:
        p->x0 = int16_t(xy.x), p->y0 = int16_t(xy.y);
        p->tag.r0 = r, p->tag.g0 = g, p->tag.b0 = b;
        break;
    case 1:
        p->x1 = int16_t(xy.x), p->y1 = int16_t(xy.y);
        p->r1 = r, p->g1 = g, p->b1 = b;
        break;
    case 2:
        p->x2 = int16_t(xy.x), p->y2 = int16_t(xy.y);
        p->r2 = r, p->g2 = g, p->b2 = b;
        break;
    default:
        p->x3 = int16_t(xy.x), p->y3 = int16_t(xy.y);
        p->r3 = r, p->g3 = g, p->b3 = b;
        break;
    }
}

SRibbonPoint* newPoints(int n)
{
    // The setters loop up to mNumPoints, so with a count of 0 or less they do not touch the null
    // pointer.
    if (n <= 0)
        return nullptr;
    // This is raw memory with no constructors run. The ribbon that asked for it gives it back with
    // Mem_Delete.
    return static_cast<SRibbonPoint*>(Mem_New(unsigned(n) * sizeof(SRibbonPoint), SMALLHEAP, 1, nullptr));
}

// True when a ribbon of n points can be drawn through the screen records.
bool drawable(int n) { return n >= 2 && n <= kRibbonMaxPoints; }

// Reports a bad count when a ribbon is made. Display tests the count again with drawable, because
// its screen records and local arrays hold kRibbonMaxPoints entries.
void checkCount(int numPoints)
{
    ASSERT_HERE(numPoints > 1, "NumPoints must be at least 2");
    ASSERT_HERE(numPoints <= kRibbonMaxPoints, "NumPoints too big for buffer.");
}

} // namespace

// Gives the sideways direction of the segment from a to b, or 0, 0 when an end is clipped or the
// segment is shorter than minLength. Callers read 0, 0 as no direction. A usable segment cannot
// yield it, since its larger part comes out at 42 or more.
void Ribbon_Perpendicular(const SRibbonScreen* a, const SRibbonScreen* b, int minLength, int* px, int* py)
{
    *px = *py = 0;
    if (a->Clipped || b->Clipped)
        return;
    const int dx = screenX(b->ScreenXY) - screenX(a->ScreenXY);
    const int dy = screenY(b->ScreenXY) - screenY(a->ScreenXY);
    const int dxa = dx * 320 / 512; // the screen's pixels are not square
    int x = dy, y = -dxa;
    const int ax = std::abs(dxa), ay = std::abs(dy);
    // A length without a square root: the larger side plus half the smaller. Sides of 30 and 40
    // give 55 where the exact length is 50, so slanted segments come out somewhat narrower.
    const int len = std::max(ax, ay) + std::min(ax, ay) / 2;
    if (len < minLength || len == 0)
        return;
    x = x * 64 / len;
    y = y * 64 / len;
    // Undoes the squeeze of dxa for the sideways part. A vertical segment of 40 pixels gives x =
    // 64 and then 102, while a horizontal one gives y = -64 with no correction.
    x = x * 512 / 320;
    *px = x;
    *py = y;
}

// ---------------------------------------------------------------------------
// Textured ribbon

CTexturedRibbon::CTexturedRibbon(int NumPoints, int LeaveTrail)
{
    checkCount(NumPoints);
    mNumPoints = NumPoints;
    mpPoints = newPoints(NumPoints);
    for (int i = 0; i < NumPoints; ++i)
        mpPoints[i].mWidth = mpPoints[i].mEdgeWidth = 0;
    ASSERT_HERE(LeaveTrail == 0 || LeaveTrail == 1, "LeaveTrail must be 0 or 1");
    mLeaveTrail = uint8_t(LeaveTrail);
    // Texture rows per segment: with the 64-row wrap used in Display the pattern repeats after 8
    // segments.
    mVStep = 8;
}

CTexturedRibbon::~CTexturedRibbon()
{
    if (mpPoints)
        Mem_Delete(mpPoints);
}

void CTexturedRibbon::SetTexture(uint32_t checksum)
{
    // The texture is looked up and not owned; the destructor frees just the points.
    mpTexture = Spool_FindTexture(checksum);
    ASSERT_HERE(mpTexture != nullptr, "Could not find texture for ribbon");
}

void CTexturedRibbon::SetRGB(int r, int g, int b, int er, int eg, int eb)
{
    for (int i = 0; i < mNumPoints; ++i) {
        SRibbonPoint& p = mpPoints[i];
        p.mRGB[0] = uint8_t(r), p.mRGB[1] = uint8_t(g), p.mRGB[2] = uint8_t(b);
        p.mEdgeRGB[0] = uint8_t(er), p.mEdgeRGB[1] = uint8_t(eg), p.mEdgeRGB[2] = uint8_t(eb);
    }
}

void CTexturedRibbon::SetWidth(uint16_t width, uint16_t edgeWidth)
{
    for (int i = 0; i < mNumPoints; ++i) {
        mpPoints[i].mWidth = width;
        mpPoints[i].mEdgeWidth = edgeWidth;
    }
}

void CTexturedRibbon::Display()
{
    if (mHidden)
        return;
    if (mpTexture == nullptr) {
        ASSERT_HERE(false, "CTexturedRibbon has no texture set");
        return;
    }
    const int n = mNumPoints;
    if (!drawable(n) || mpPoints == nullptr)
        return;
    projectPoints(mpPoints, n, true);

    // Perpendiculars; a segment too short or clipped borrows the one before.
    int prevX = 0, prevY = 0;
    for (int i = 0; i < n - 1; ++i) {
        int x, y;
        Ribbon_Perpendicular(&gState.screen[i], &gState.screen[i + 1], 4, &x, &y);
        // Segments at the start with nothing to borrow keep 0, 0 and are skipped when the quads
        // are built.
        if (x == 0 && y == 0)
            x = prevX, y = prevY;
        gState.screen[i].PerpX = prevX = x;
        gState.screen[i].PerpY = prevY = y;
    }
    // There is one segment fewer than there are points, so the last point reuses the final
    // direction.
    gState.screen[n - 1].PerpX = prevX;
    gState.screen[n - 1].PerpY = prevY;

    // Edge points: inner plus, inner minus, outer plus, outer minus.
    SXY edges[kRibbonMaxPoints][4];
    int j = 0, k = 0, l = 0;
    if (mWobble) {
        const int f = GFrameCount;
        // Three sines of different speed and phase, each from -4096 to 4096, so the centre and the
        // two inner edges do not move together.
        j = rsin(wrap::mul(f, 250));
        k = rsin(wrap::add(wrap::mul(f, 200), 130));
        l = rsin(wrap::add(wrap::mul(f, 150), 100));
    }
    for (int i = 0; i < n; ++i) {
        SRibbonScreen& r = gState.screen[i];
        const int x = screenX(r.ScreenXY), y = screenY(r.ScreenXY);
        edges[i][0] = edge(x, y, r.PerpX, r.PerpY, r.Width, 1);
        edges[i][1] = edge(x, y, r.PerpX, r.PerpY, r.Width, -1);
        edges[i][2] = edge(x, y, r.PerpX, r.PerpY, r.EdgeWidth, 1);
        edges[i][3] = edge(x, y, r.PerpX, r.PerpY, r.EdgeWidth, -1);
        // Just the second half of the points wobbles, which leaves the start of the ribbon still.
        if (mWobble && i >= n / 2) {
            // The plus edge sways by up to 2 pixels about its unmoved place. The centre moves by
            // up to 3, and the minus edge is rebuilt from that moved centre. The outer edges stay
            // where they were.
            edges[i][0].y = int16_t(edges[i][0].y + 2 * k / 4096);
            const int moved = int16_t(y + 3 * j / 4096);
            // The moved centre goes back into the record because the quads below read their centre
            // line from there.
            r.ScreenXY = packXY(x, moved);
            edges[i][1].y = int16_t(moved - (wrap::mul(r.PerpY, r.Width) >> 6) + 2 * l / 4096);
        }
    }

    const Texture* t = mpTexture;
    const uint32_t texRef = Texture_Ref(mpTexture);
    int v = mVScroll;
    for (int s = 1; s < n; ++s) {
        const SRibbonScreen& a = gState.screen[s - 1]; // older point
        const SRibbonScreen& b = gState.screen[s];     // newer point
        if ((a.PerpX == 0 && a.PerpY == 0) || (b.PerpX == 0 && b.PerpY == 0))
            continue;
        // A point outside the view has no place on screen to draw from.
        if (a.Clipped || b.Clipped)
            continue;
        // The nearer end decides the depth entry for the whole segment.
        const int z = std::min(a.Depth, b.Depth);
        const int e = BitDraw_Entry(z);
        const float depth = BitDraw_DepthValue(e);
        // One block holds the four quads and, behind them, three packets of 16 bytes. When no room
        // is left the remaining segments are dropped, while those already linked stay.
        auto* block = static_cast<uint8_t*>(Prim_TakeRecord(4 * sizeof(POLY_GT4) + 3 * 16));
        if (block == nullptr)
            return;
        const uint8_t u = uint8_t(t->u0 + (mUScroll & 63));
        const uint8_t vk = uint8_t(t->v0 + (v & 63));
        const uint8_t vp = uint8_t(vk + mVStep);
        // Stepping back makes neighbours meet at the same row. From v = 0 a segment spans rows 0
        // to 8; the next has v = -8, which masks to 56, and spans 56 to 64, where 64 wraps round
        // to 0.
        v -= mVStep;

        const uint32_t rgbB = rgbWord(mpPoints[s].mRGB), rgbA = rgbWord(mpPoints[s - 1].mRGB);
        const uint32_t edgeB = rgbWord(mpPoints[s].mEdgeRGB), edgeA = rgbWord(mpPoints[s - 1].mEdgeRGB);
        const SXY centreB{screenX(b.ScreenXY), screenY(b.ScreenXY)};
        const SXY centreA{screenX(a.ScreenXY), screenY(a.ScreenXY)};
        struct Band {
            SXY outerB, outerA;
            uint32_t outerRgbB, outerRgbA;
            int outerU;
            SXY innerB, innerA;
            uint32_t innerRgbB, innerRgbA;
            int innerU;
        };
        // The texture runs across the ribbon from 0 at one outer edge through 32 at the centre to
        // 64 at the other. The outer corners are black, which adds nothing in additive mode, so
        // the ribbon fades out sideways.
        const Band bands[4] = {
            {edges[s][0], edges[s - 1][0], edgeB, edgeA, 16, centreB, centreA, rgbB, rgbA, 32},       // inner plus
            {edges[s][1], edges[s - 1][1], edgeB, edgeA, 48, centreB, centreA, rgbB, rgbA, 32},       // inner minus
            {edges[s][2], edges[s - 1][2], 0, 0, 0, edges[s][0], edges[s - 1][0], edgeB, edgeA, 16},  // outer plus
            {edges[s][3], edges[s - 1][3], 0, 0, 64, edges[s][1], edges[s - 1][1], edgeB, edgeA, 48}, // outer minus
        };
        POLY_GT4* polys[4];
        for (int i = 0; i < 4; ++i) {
            auto* p = reinterpret_cast<POLY_GT4*>(block + i * sizeof(POLY_GT4));
            std::memset(p, 0, sizeof *p);
            const Band& bd = bands[i];
            setVertex(p, 0, bd.outerB, bd.outerRgbB);
            setVertex(p, 1, bd.outerA, bd.outerRgbA);
            setVertex(p, 2, bd.innerB, bd.innerRgbB);
            setVertex(p, 3, bd.innerA, bd.innerRgbA);
            setcode(p, 0x3E);
            p->u0 = p->u1 = uint8_t(u + bd.outerU);
            p->u2 = p->u3 = uint8_t(u + bd.innerU);
            p->v0 = p->v2 = vk;
            p->v1 = p->v3 = vp;
            p->clut = t->clut;
            p->tpage = t->tpage;
            p->depth = depth;
            p->texture = texRef;
            polys[i] = p;
        }
        auto* packets = block + 4 * sizeof(POLY_GT4);
        auto* windowOff = reinterpret_cast<SBitWindowPacket*>(packets);
        // Makes the texture repeat inside its own 64-texel area. The offsets count in steps of 8
        // texels, so a u0 of 64 is stored as 8.
        auto* window = reinterpret_cast<SBitWindowPacket*>(packets + 16);
        auto* mode = reinterpret_cast<SBitModePacket*>(packets + 32);
        *windowOff = SBitWindowPacket{0, 0xE2000000u, 0, depth};
        *window = SBitWindowPacket{0, 0xE2000000u | uint32_t(t->v0 >> 3) << 15 | uint32_t(t->u0 >> 3) << 10 | 0x318u, 0,
                                   depth};
        *mode = SBitModePacket{0, BitAdditiveMode, depth, 0};
        // The entry is drawn from its last link: the mode packet first, the
        // window-off packet last.
        BitDraw_Link(e, windowOff);
        // The quads have to be linked between the two window packets, or they would be drawn
        // without the wrap.
        BitDraw_Link(e, polys[0]);
        BitDraw_Link(e, polys[2]);
        BitDraw_Link(e, polys[1]);
        BitDraw_Link(e, polys[3]);
        BitDraw_Link(e, window);
        BitDraw_Link(e, mode);
    }
}

// ---------------------------------------------------------------------------
// Plain ribbon

CRibbon::CRibbon(int NumPoints, int LeaveTrail)
{
    checkCount(NumPoints);
    mNumPoints = NumPoints;
    mpPoints = newPoints(NumPoints);
    ASSERT_HERE(LeaveTrail == 0 || LeaveTrail == 1, "LeaveTrail must be 0 or 1");
    mLeaveTrail = LeaveTrail;
}

CRibbon::~CRibbon()
{
    if (mpPoints)
        Mem_Delete(mpPoints);
}

void CRibbon::SetRGB(int r, int g, int b)
{
    for (int i = 0; i < mNumPoints; ++i) {
        mpPoints[i].mRGB[0] = uint8_t(r);
        mpPoints[i].mRGB[1] = uint8_t(g);
        mpPoints[i].mRGB[2] = uint8_t(b);
    }
}

void CRibbon::SetWidth(uint16_t width)
{
    for (int i = 0; i < mNumPoints; ++i)
        mpPoints[i].mWidth = width;
}

void CRibbon::Display()
{
    const int n = mNumPoints;
    if (!drawable(n) || mpPoints == nullptr)
        return;
    projectPoints(mpPoints, n, false);

    // Perpendiculars: each inner point takes the mean of its two segments'.
    int segX[kRibbonMaxPoints], segY[kRibbonMaxPoints];
    // A shorter minimum than the textured ribbon's, and a segment without a direction keeps 0, 0
    // here instead of borrowing one.
    for (int i = 0; i < n - 1; ++i)
        Ribbon_Perpendicular(&gState.screen[i], &gState.screen[i + 1], 2, &segX[i], &segY[i]);
    gState.screen[0].PerpX = segX[0], gState.screen[0].PerpY = segY[0];
    for (int i = 1; i < n - 1; ++i) {
        // Averaging bends the joint: (0, -64) and (102, 0) give (51, -32). Next to a segment
        // without a direction the point gets half the offset, and exactly opposite directions
        // cancel out.
        gState.screen[i].PerpX = (segX[i - 1] + segX[i]) / 2;
        gState.screen[i].PerpY = (segY[i - 1] + segY[i]) / 2;
    }
    gState.screen[n - 1].PerpX = segX[n - 2], gState.screen[n - 1].PerpY = segY[n - 2];

    SXY plus[kRibbonMaxPoints], minus[kRibbonMaxPoints];
    for (int i = 0; i < n; ++i) {
        const SRibbonScreen& r = gState.screen[i];
        plus[i] = edge(screenX(r.ScreenXY), screenY(r.ScreenXY), r.PerpX, r.PerpY, r.Width, 1);
        minus[i] = edge(screenX(r.ScreenXY), screenY(r.ScreenXY), r.PerpX, r.PerpY, r.Width, -1);
    }

    // Needs two earlier displays. The first sets mLeaveTrail to 2 and the second to 3, so the
    // third is the first to draw a trail, reaching back to the points of the first.
    const bool trail = mLeaveTrail > 2 && mRemembered >= 2;
    for (int s = 1; s < n; ++s) {
        const SRibbonScreen& a = gState.screen[s - 1];
        const SRibbonScreen& b = gState.screen[s];
        // This also drops clipped points: both segments at such a point gave 0, 0, and so does
        // their mean.
        if ((a.PerpX == 0 && a.PerpY == 0) || (b.PerpX == 0 && b.PerpY == 0))
            continue;
        // Taking the bias off the depth files the segment as if it were nearer.
        const int e = BitDraw_Entry(b.Depth - int(mDepthBias));
        const float depth = BitDraw_DepthValue(e);
        // The trail quad comes last in the block, so the offsets of the other parts are the same
        // with and without it.
        const unsigned bytes = 2 * sizeof(POLY_G4) + sizeof(SBitModePacket) + (trail ? sizeof(POLY_G4) : 0);
        auto* block = static_cast<uint8_t*>(Prim_TakeRecord(bytes));
        if (block == nullptr)
            break;
        const uint32_t rgbB = rgbWord(mpPoints[s].mRGB), rgbA = rgbWord(mpPoints[s - 1].mRGB);
        const SXY centreB{screenX(b.ScreenXY), screenY(b.ScreenXY)};
        const SXY centreA{screenX(a.ScreenXY), screenY(a.ScreenXY)};
        // Builds a quad from the centre line out to two black corners, so it fades away from the
        // centre. The trail uses it too, with the old screen positions as its outer corners.
        auto band = [&](uint8_t* at, SXY outerB, SXY outerA) {
            auto* p = reinterpret_cast<POLY_G4*>(at);
            std::memset(p, 0, sizeof *p);
            setVertex(p, 0, outerB, 0);
            setVertex(p, 1, outerA, 0);
            setVertex(p, 2, centreB, rgbB);
            setVertex(p, 3, centreA, rgbA);
            setcode(p, 0x3A);
            p->depth = depth;
            return p;
        };
        POLY_G4* plusBand = band(block, plus[s], plus[s - 1]);
        POLY_G4* minusBand = band(block + sizeof(POLY_G4), minus[s], minus[s - 1]);
        auto* mode = reinterpret_cast<SBitModePacket*>(block + 2 * sizeof(POLY_G4));
        *mode = SBitModePacket{0, BitAdditiveMode, depth, 0};
        if (trail) {
            const uint32_t oldB = mpPoints[s].mOldScreenXY, oldA = mpPoints[s - 1].mOldScreenXY;
            POLY_G4* quad = band(block + 2 * sizeof(POLY_G4) + sizeof(SBitModePacket),
                                 SXY{screenX(oldB), screenY(oldB)}, SXY{screenX(oldA), screenY(oldA)});
            BitDraw_Link(e, quad);
        }
        BitDraw_Link(e, plusBand);
        BitDraw_Link(e, minusBand);
        BitDraw_Link(e, mode);
    }

    if (mLeaveTrail != 0) {
        for (int i = 0; i < n; ++i) {
            SRibbonPoint& p = mpPoints[i];
            // On the first display there is no earlier position, so both memories start from the
            // current one. After that the last position moves into mOldScreenXY before the new one
            // replaces it.
            p.mOldScreenXY = mLeaveTrail == 1 ? gState.screen[i].ScreenXY : p.mScreenXY;
            p.mScreenXY = gState.screen[i].ScreenXY;
        }
        mRemembered = mLeaveTrail == 1 ? 2 : std::min(mRemembered + 1, 2);
        ++mLeaveTrail;
    }
}

// ---------------------------------------------------------------------------
// Polylines

namespace {

// Points for a polyline; a bad count holds none.
SPolyLinePoint* newLinePoints(int numSegs, uint32_t colour)
{
    auto* p = static_cast<SPolyLinePoint*>(Mem_New(unsigned(numSegs) * sizeof(SPolyLinePoint), SMALLHEAP, 1, nullptr));
    for (int i = 0; i < numSegs; ++i) {
        p[i].mPos = CVector();
        p[i].mColour = colour;
    }
    return p;
}

void setLine(CVector& start, SPolyLinePoint* points, int n, const CVector& a, const CVector& b)
{
    // The start is kept apart from the array, which holds the far end of each segment. From 0 to
    // 100 in 4 segments the points are 25, 50, 75 and 100.
    start = a;
    if (n <= 0)
        return;
    CVector step = b;
    step -= a;
    step /= n;
    CVector at = a;
    for (int i = 0; i < n; ++i) {
        at += step;
        points[i].mPos = at;
    }
}

} // namespace

CPolyLine::CPolyLine(int numSegs)
{
    const bool good = numSegs > 0 && numSegs < 100;
    ASSERT_HERE(good, "Bad numsegs sent to polyline constructor");
    // Counts from 1 to 99 are accepted. With a bad one no points are allocated, yet the object
    // still joins its list and must leave it again.
    if (good) {
        mpPoints = newLinePoints(numSegs, 0x40FFFFFFu);
        mNumSegments = numSegs;
    }
    AddToList(&PolyLineList);
}

CPolyLine::~CPolyLine()
{
    RemoveFromList(&PolyLineList);
    if (mpPoints)
        Mem_Delete(mpPoints);
}

void CPolyLine::SetSemiTrans()
{
    // The flag sits above the three colour bytes, so setting or clearing it leaves the colour
    // itself alone.
    for (int i = 0; i < mNumSegments; ++i)
        mpPoints[i].mColour |= 0x02000000u;
}

void CPolyLine::ClearSemiTrans()
{
    for (int i = 0; i < mNumSegments; ++i)
        mpPoints[i].mColour &= ~0x02000000u;
}

void CPolyLine::SetLine(const CVector& a, const CVector& b) { setLine(mStart, mpPoints, mNumSegments, a, b); }

CGPolyLine::CGPolyLine(int numSegs)
{
    const bool good = numSegs > 0 && numSegs < 100;
    ASSERT_HERE(good, "Bad numsegs sent to gpolyline constructor");
    if (good) {
        mpPoints = newLinePoints(numSegs, 0x50FFFFFFu);
        mNumSegments = numSegs;
    }
    AddToList(&GPolyLineList);
    // A line of n segments has n + 1 points and the array holds n, so the start needs its own
    // colour. The two semi-transparency setters must change it along with the others.
    mStartColour = 0x50FFFFFFu;
}

CGPolyLine::~CGPolyLine()
{
    RemoveFromList(&GPolyLineList);
    if (mpPoints)
        Mem_Delete(mpPoints);
}

void CGPolyLine::SetSemiTrans()
{
    for (int i = 0; i < mNumSegments; ++i)
        mpPoints[i].mColour |= 0x02000000u;
    mStartColour |= 0x02000000u;
}

void CGPolyLine::ClearSemiTrans()
{
    for (int i = 0; i < mNumSegments; ++i)
        mpPoints[i].mColour &= ~0x02000000u;
    mStartColour &= ~0x02000000u;
}

void CGPolyLine::SetLine(const CVector& a, const CVector& b) { setLine(mStart, mpPoints, mNumSegments, a, b); }

// ---------------------------------------------------------------------------
// Lines and spark streaks

CGLine::CGLine()
{
    mColourA = 0x50808080u;
    mColourB = 0x55808080u;
    AddToList(&GLineList);
}

CGLine::~CGLine() { RemoveFromList(&GLineList); }

CSparkStreak::CSparkStreak(CItem* owner, const CVector& pos, int speed, int gravity, int lifeRange)
{
    // A speed of 100 becomes 50 plus Utils_Random(100). A negative speed is handled as its
    // positive value and negated at the end, so the shift and the random call work on positive
    // numbers.
    const int s = speed >= 0 ? (speed >> 1) + Utils_Random(speed) : -((-speed >> 1) + Utils_Random(-speed));
    Spark_RandomVelocity(&mVel, s);
    mAcc.vy = gravity;
    mFric = CFriction(3, 3, 3);
    // The added 1 keeps the life from being 0 when the random part is.
    mLife = uint16_t(Utils_Random(lifeRange) + 1);
    mpOwner = owner;
    mLastPos = mPos = pos;
    mPointA = pos;
    // mPos is relative to the owner, and the line's ends are made absolute by adding the owner's
    // position. Update does this again each time, so the owner must live at least as long as the
    // streak.
    mPointA += owner->mPos;
    mPointB = mPointA;
    // Picks a random green in steps of 16 beside a fixed red: a draw of 100 gives 3 + 2 = 5, a
    // green of 0x50. The other end is black, so the streak fades along its length.
    mColourA = 0x52000080u | uint32_t((Utils_Random(159) >> 5) + 2) << 12;
    mColourB = 0x55000000u;
}

void CSparkStreak::Update()
{
    const CVector old = mPos;
    mPos += mVel;
    // Both ends use the owner's current position, so the streak's length shows the spark's own
    // movement and not the owner's.
    const CVector d = mpOwner->mPos;
    mLastPos = old;
    mPointB = old;
    mPointB += d;
    mPointA = mPos;
    mPointA += d;
    CVector w = mVel;
    w += mAcc;
    // Adds the acceleration and then takes off an eighth: 800 without acceleration becomes 700.
    // The position was moved before this, so a change of speed shows one update later.
    mVel = CVector(wrap::sub(w.vx, w.vx >> 3), wrap::sub(w.vy, w.vy >> 3), wrap::sub(w.vz, w.vz >> 3));
    ++mAge;
    if (mAge >= int(mLife))
        Die();
}

// ---------------------------------------------------------------------------
// Smoke trail

CSmokeTrail::CSmokeTrail(const CVector& pos, int duration, int puffsPerFrame, int r, int g, int b, int minRise,
                         int riseRange, int minSize, int sizeRange)
{
    // Update compares the age with the life after raising it to at least 1, so a life of 0 would
    // not be matched.
    ASSERT_HERE(duration != 0, "Smoke duration must be non zero");
    mPos = pos;
    mLife = uint16_t(duration);
    mPuffsPerFrame = puffsPerFrame;
    mRGB[0] = uint8_t(r), mRGB[1] = uint8_t(g), mRGB[2] = uint8_t(b);
    mMinRise = minRise;
    mRiseRange = riseRange;
    mMinSize = minSize;
    mSizeRange = sizeRange;
}

void CSmokeTrail::Update()
{
    for (int i = 0; i < mPuffsPerFrame; ++i) {
        const int rise = mMinRise + Utils_Random(mRiseRange);
        const int size = mMinSize + Utils_Random(mSizeRange);
        // The rise is in whole units and becomes an upward 20.12 speed: 3 gives -12288. The trail
        // keeps no pointer to the puff.
        auto* puff = new CSmokePuff(mPos, CVector(0, -(rise << 12), 0), "Smoke", int16_t(size), 0, 10);
        puff->SetDepthBias(100);
        puff->SetAngle(int16_t(Utils_Random(4096)));
        puff->SetRGB(mRGB[0], mRGB[1], mRGB[2]);
    }
    ++mAge;
    // A life of 0xFFFF marks a trail that does not end by age.
    if (mAge == int(mLife) && mLife != 0xFFFF)
        Die();
}

// Clears the screen records and nothing else; the lists of lines and polylines are left as they
// are.
void Ribbon_ResetForTest() { gState = {}; }
CORVEL_RESET("ribbon", 455, Ribbon_ResetForTest)
