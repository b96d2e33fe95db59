#include "game/park/faceremoval.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/mem.h"
#include "platform/reset.h"
#include "runtime/debug.h"

SFaceRemovalState gFaceRemoval;

namespace {

constexpr int kSameTolerance = 3;
constexpr int kPlaneTolerance = 1;

// Every point of a ring, counted; 0 for a ring that does not close within
// `limit` steps.
int RingLength(SFPObject* ring, int limit)
{
    int n = 0;
    SFPObject* p = ring;
    do {
        if (++n > limit || !p->Next)
            return 0;
        p = p->Next;
    } while (p != ring);
    return n;
}

} // namespace

void FaceRemoval_AllocPoints()
{
    if (!gFaceRemoval.Points)
        gFaceRemoval.Points = static_cast<SFPObject*>(Mem_NewAligned(sizeof(SFPObject) * kFPPoints, BIGHEAP, 1));
    FaceRemoval_ResetPoints();
}

void FaceRemoval_FreePoints()
{
    if (gFaceRemoval.Points)
        Mem_DeleteAligned(gFaceRemoval.Points);
    gFaceRemoval.Points = nullptr;
}

void FaceRemoval_ResetPoints()
{
    gFaceRemoval.Cursor = 0;
    gFaceRemoval.Count = 0;
    gFaceRemoval.Overflow = false;
}

SFPObject* FaceRemoval_NewPoint()
{
    SFaceRemovalState& s = gFaceRemoval;
    ASSERT_HERE(s.Points != nullptr, "buffer for FP objects doesn't exist");
    if (!s.Points)
        return nullptr;
    if (s.Count >= kFPPointLimit) {
        ASSERT_HERE(s.Overflow, "too many FP objects for one face pair");
        s.Overflow = true;
    }
    if (s.Cursor >= kFPPoints)
        return nullptr; // reported through the overflow flag, never written past the buffer
    s.Count++;
    SFPObject* p = &s.Points[s.Cursor++];
    *p = {0, 0, 0, 1, nullptr, nullptr};
    return p;
}

bool FaceRemoval_Overflowed() { return gFaceRemoval.Overflow; }

int64_t FaceRemoval_Cross(const SFPObject* a, const SFPObject* b, const SFPObject* c, const SFPObject* d)
{
    return int64_t(b->X - a->X) * (d->Y - c->Y) - int64_t(b->Y - a->Y) * (d->X - c->X);
}

bool FaceRemoval_SameDirection(const SFPObject* a, const SFPObject* b, const SFPObject* c, const SFPObject* d)
{
    return int64_t(b->X - a->X) * (d->X - c->X) + int64_t(b->Y - a->Y) * (d->Y - c->Y) >= 0;
}

bool FaceRemoval_SamePoint(const SFPObject* a, const SFPObject* b)
{
    return std::abs(a->X - b->X) <= kSameTolerance && std::abs(a->Y - b->Y) <= kSameTolerance &&
           std::abs(a->Depth - b->Depth) <= kSameTolerance;
}

int32_t FaceRemoval_PolygonArea(SFPObject* ring)
{
    int64_t s = 0;
    const int n = RingLength(ring, 4 * kFPPoints);
    SFPObject* a = ring;
    for (int i = 0; i < n; i++, a = a->Next)
        s += int64_t(a->X) * a->Next->Y - int64_t(a->Next->X) * a->Y;
    // Rings far apart in 16-bit units reach areas past 32 bits: the area
    // saturates rather than wrapping to a negative one.
    const int64_t area = s >= 0 ? s >> 1 : -(s >> 1);
    return int32_t(std::min<int64_t>(area, INT32_MAX));
}

namespace {

SFPObject* Copy(const SFPObject* q)
{
    SFPObject* p = FaceRemoval_NewPoint();
    if (p) {
        p->X = q->X;
        p->Y = q->Y;
        p->Depth = q->Depth;
    }
    return p;
}

// Drops the new points that coincide with an end of edge p; chains the rest.
SFPObject* Keep(SFPObject* a, SFPObject* b, const SFPObject* p1, const SFPObject* p2)
{
    SFPObject* kept[2] = {};
    int n = 0;
    for (SFPObject* c : {a, b})
        if (c && !FaceRemoval_SamePoint(c, p1) && !FaceRemoval_SamePoint(c, p2))
            kept[n++] = c;
    if (n == 2)
        kept[0]->Next = kept[1];
    return kept[0];
}

} // namespace

SFPObject* FaceRemoval_Intersect(SFPObject* p, SFPObject* q)
{
    SFPObject *p1 = p, *p2 = p->Next, *q1 = q, *q2 = q->Next;
    const int64_t r1 = FaceRemoval_Cross(p1, p2, p2, q1), r2 = FaceRemoval_Cross(p1, p2, p2, q2);
    const int64_t r3 = FaceRemoval_Cross(q1, q2, q2, p1), r4 = FaceRemoval_Cross(q1, q2, q2, p2);
    if (r1 != 0 || r2 != 0 || r3 != 0 || r4 != 0) {
        if (FaceRemoval_SamePoint(p1, q1) || FaceRemoval_SamePoint(p1, q2) || FaceRemoval_SamePoint(p2, q1) ||
            FaceRemoval_SamePoint(p2, q2))
            return nullptr;
        const bool qSplit = (r1 <= 0 && r2 >= 0) || (r1 >= 0 && r2 <= 0);
        const bool pSplit = (r3 <= 0 && r4 >= 0) || (r3 >= 0 && r4 <= 0);
        if (!qSplit || !pSplit)
            return nullptr;
        const int64_t n = int64_t(q1->Y - p1->Y) * (p2->X - p1->X) - int64_t(q1->X - p1->X) * (p2->Y - p1->Y);
        const int64_t e = int64_t(q2->X - q1->X) * (p2->Y - p1->Y) - int64_t(q2->Y - q1->Y) * (p2->X - p1->X);
        ASSERT_HERE(n > -0x2000000 && n < 0x2000000, "overflow!!!!!");
        ASSERT_HERE(e != 0, "underflow!!!!!");
        // A divisor that shifts to 0 belongs to nearly parallel edges: no point.
        if ((e >> 4) == 0)
            return nullptr;
        const int64_t t = (n * 64) / (e >> 4);
        SFPObject* c = FaceRemoval_NewPoint();
        if (!c)
            return nullptr;
        c->X = int32_t(q1->X + ((t * (q2->X - q1->X)) >> 10));
        c->Y = int32_t(q1->Y + ((t * (q2->Y - q1->Y)) >> 10));
        c->Depth = q1->Depth;
        return Keep(c, nullptr, p1, p2);
    }
    // The edges lie on one line: the ends of q that lie within edge p.
    const bool g1 = FaceRemoval_SameDirection(p1, p2, p2, q1), g2 = FaceRemoval_SameDirection(p1, p2, p2, q2);
    const bool g3 = FaceRemoval_SameDirection(p2, p1, p1, q1), g4 = FaceRemoval_SameDirection(p2, p1, p1, q2);
    const bool g5 = FaceRemoval_SameDirection(q1, q2, q2, p1), g6 = FaceRemoval_SameDirection(q1, q2, q2, p2);
    const bool g7 = FaceRemoval_SameDirection(q2, q1, q1, p1), g8 = FaceRemoval_SameDirection(q2, q1, q1, p2);
    SFPObject *a = nullptr, *b = nullptr;
    if (g1 == g2 && g3 == g4 && g5 != g6 && g7 != g8) {
        a = Copy(q1);
        b = Copy(q2);
    } else if (g1 != g2 && g3 == g4 && g5 == g6 && g7 != g8) {
        a = Copy(q1);
    } else if (g1 == g2 && g3 != g4 && g5 != g6 && g7 == g8) {
        b = Copy(q2);
    }
    return Keep(a, b, p1, p2);
}

int32_t FaceRemoval_OverlapArea(SFPObject* ringA, SFPObject* ringB)
{
    if (std::abs(ringA->Depth - ringB->Depth) > kPlaneTolerance)
        return 0;
    // Every walk below is bounded by the points the buffer can hold.
    const int limit = kFPPoints + 8;
    if (!RingLength(ringA, limit) || !RingLength(ringB, limit))
        return 0;
    // The overlap can be no larger than either ring, whatever the walk finds.
    // The walk can outline more than either holds: corners of one ring within
    // the point tolerance of the other's switch it onto the outer of the two
    // outlines, and from a skewed neighbour's corner it can go round the
    // whole of the first ring. Taken whole, such an area would hide a face
    // that is still partly in view.
    const int32_t most = std::min(FaceRemoval_PolygonArea(ringA), FaceRemoval_PolygonArea(ringB));
    SFPObject* start = nullptr;
    SFPObject* other = nullptr;
    SFPObject* rings[2] = {ringA, ringB};
    for (int pass = 0; pass < 2; pass++) {
        SFPObject* P = rings[pass];
        SFPObject* Q = rings[1 - pass];
        SFPObject* p = P;
        int steps = 0;
        do {
            if (++steps > limit)
                return 0;
            SFPObject* q = Q;
            int edges = 0;
            do {
                if (++edges > limit)
                    return 0;
                if (FaceRemoval_Cross(q, q->Next, q->Next, p) < 0 && p->Flag == 1)
                    p->Flag = 0;
                SFPObject* chain = FaceRemoval_Intersect(p, q);
                if (FaceRemoval_Overflowed())
                    return 0;
                if (chain) {
                    SFPObject* last = chain;
                    for (SFPObject* c = chain; c; c = c->Next) {
                        c->Flag = 2;
                        last = c;
                    }
                    last->Next = p->Next;
                    p->Next = chain;
                }
                q = q->Next;
            } while (q != Q);
            if (p->Flag != 0 && !start) {
                start = p;
                other = Q;
            }
            p = p->Next;
        } while (p != P);
    }
    if (!start)
        return 0;
    // Where the rings meet, each point links on to the other ring.
    SFPObject* t = start;
    int steps = 0;
    do {
        if (++steps > limit)
            return 0;
        SFPObject* n = other;
        int k = 0;
        do {
            if (++k > limit)
                return 0;
            if (FaceRemoval_SamePoint(t, n)) {
                t->Flag = 1;
                n->Flag = 1;
                t->Cross = n->Next;
                n->Cross = t->Next;
                break;
            }
            n = n->Next;
        } while (n != other);
        t = t->Next;
    } while (t != start);
    // Walk the outline of the overlap; one that does not close is no overlap.
    t = start;
    for (int walk = 0; walk < 2 * limit; walk++) {
        if (t->Cross) {
            if (t->Next->Flag == 0 && t->Cross->Flag == 0)
                return 0;
            if (t->Cross->Flag != 0)
                t->Next = t->Cross;
        }
        if (FaceRemoval_SamePoint(t->Next, start)) {
            t->Next = start;
            return std::min(FaceRemoval_PolygonArea(start), most);
        }
        t = t->Next;
    }
    return 0;
}

void FaceRemoval_LogPoint(const SFPObject* p) { DEBUG_printf("[%d,%d]%c ", p->X, p->Y, p->Flag ? '*' : '/'); }

void FaceRemoval_LogRing(SFPObject* ring)
{
    DEBUG_printf("points: ");
    const int n = RingLength(ring, 4 * kFPPoints);
    SFPObject* p = ring;
    for (int i = 0; i < n; i++, p = p->Next)
        DEBUG_printf("[%d,%d,%d] ", p->X, p->Y, p->Depth);
    DEBUG_printf("\n");
}

void FaceRemoval_ResetForTest() { gFaceRemoval = {}; }
CORVEL_RESET("faceremoval", 569, FaceRemoval_ResetForTest)
