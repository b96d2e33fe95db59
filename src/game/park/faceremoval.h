// The overlap of two boundary faces in their common plane, in whole units:
// polygons as rings of points, clipped against each other by walking the
// intersection points. Used to find the walls two touching pieces hide.
#pragma once

#include <cstdint>

struct SFPObject {
    int32_t X, Y, Depth; // along the plane, down, the plane's coordinate
    uint8_t Flag;        // 1 inside the other ring or undecided, 0 outside, 2 an intersection
    SFPObject* Next;     // ring order
    SFPObject* Cross;    // where a point coincides with one of the other ring
};

constexpr int kFPPoints = 48;     // the buffer
constexpr int kFPPointLimit = 40; // points one face pair may take

// The point buffer of one hidden-face pass, restarted for every face pair.
void FaceRemoval_AllocPoints();
void FaceRemoval_FreePoints();
void FaceRemoval_ResetPoints();
// The next point (flag 1, unlinked); past the limit the overflow flag is set,
// and past the buffer (or without one) there is none.
SFPObject* FaceRemoval_NewPoint();
bool FaceRemoval_Overflowed();

int64_t FaceRemoval_Cross(const SFPObject* a, const SFPObject* b, const SFPObject* c, const SFPObject* d);
bool FaceRemoval_SameDirection(const SFPObject* a, const SFPObject* b, const SFPObject* c, const SFPObject* d);
bool FaceRemoval_SamePoint(const SFPObject* a, const SFPObject* b);
int32_t FaceRemoval_PolygonArea(SFPObject* ring);
// New points where edge (p, p.Next) meets edge (q, q.Next), chained: none,
// one or two.
SFPObject* FaceRemoval_Intersect(SFPObject* p, SFPObject* q);
// Area of the overlap of two rings; 0 when they do not overlap or the
// computation gives up. The rings are changed.
int32_t FaceRemoval_OverlapArea(SFPObject* ringA, SFPObject* ringB);

// Debug output of a point and of a ring.
void FaceRemoval_LogPoint(const SFPObject* p);
void FaceRemoval_LogRing(SFPObject* ring);

struct SFaceRemovalState {
    SFPObject* Points = nullptr;
    int Cursor = 0;
    int Count = 0;
    bool Overflow = false;
};
extern SFaceRemovalState gFaceRemoval;

void FaceRemoval_ResetForTest();
