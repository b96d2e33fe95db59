// Line queries: which face a segment crosses first, against the items of an
// object list (rotated and scaled, tested in the line's own frame) and against
// the level geometry of the zone cells (through a cache of world-space face
// boxes); and the nearest object whose collision sphere a segment meets.
#pragma once

#include <climits>
#include <cstdint>

#include "runtime/vector.h"
#include "world/spool.h"

class CItem;
class CBody;

// One line query. The caller sets start and end, then M3dColij_SetupLine
// fills the rest; the tests keep the nearest crossing here.
struct SCollisionLine {
    CVector Start;
    CVector End;
    int32_t BoxMin[3]; // per axis the smaller of start and end (20.12)
    int32_t BoxMax[3];
    int32_t NearestDist; // whole units along the segment; INT_MAX while nothing is hit
    int32_t Length;      // whole units
    int16_t Axis[3][3];  // turns the segment's direction onto +z
    CItem* pHitItem;     // null: nothing hit
    CVector HitPoint;
    int16_t HitNormal[3]; // world space, written at the end of a zone query with a hit
    SFace* pHitFace;
    int32_t HitModel; // mModel of the hit item; -1 none
    uint8_t ReportTriggers;
    uint8_t StraightDown;
    uint16_t Stamp;
    int32_t NearestFraction; // of the segment, 0x4000 = the end; INT_MAX while no level face is hit
};

// The collision module's state as at program start. Other modules read it
// under the names below, which are its fields.
struct SM3dColijState {
    // Query switches; callers set them around their queries.
    int32_t CollideCameraLine = 0;
    int32_t CollidePhysicsStarted = 0;
    int32_t CollideSkaterLine = 0;
    int32_t CollideSightLine = 0;
    // Face filter over a face's word 3 (normal in bits 0-15, properties above).
    uint32_t FaceExcludeMask = 0;
    uint32_t FaceRequireMask = 0xFFFFFFFFu;
    uint16_t QueryStamp = 0xFFFF;
    SFace* LastHitFace = nullptr;
    int32_t LastHitNormal[3] = {0, 0, 0};
    int32_t TouchedTriggerModel = -1;
};
extern SM3dColijState gM3dColij;

extern int32_t& CollideCameraLine;
extern int32_t& CollidePhysicsStarted;
extern int32_t& CollideSkaterLine;
extern int32_t& CollideSightLine;
extern uint32_t& FaceExcludeMask;
extern uint32_t& FaceRequireMask;
extern uint16_t& QueryStamp;
extern SFace*& LastHitFace;
extern int32_t (&LastHitNormal)[3];
extern int32_t& TouchedTriggerModel;

// Word 3 of a face as the filters read it.
inline uint32_t Face_Word3(const SFace* f) { return uint32_t(f->Normal) | uint32_t(f->Usage) << 16; }

SCollisionLine* M3dColij_SetupLine(SCollisionLine* line);
void M3dColij_TestList(CItem* first, SCollisionLine* line);
void M3dColij_TestArray(CItem** items, SCollisionLine* line);
void M3dColij_LineCached(CItem** items, SCollisionLine* line);
int M3dColij_HitNormal(SCollisionLine* line);
void M3dColij_ResetCache();
CBody* M3dColij_NearestObjectHit(const CVector* from, const CVector* to, CVector* hitPoint, CBody* list,
                                 CBody* excluded, int radiusScale);

void M3dColij_NextStamp();
void M3dColij_LineToModel(CItem* item, SCollisionLine* line);
bool M3dColij_AddToFaceCache(int faceCount);
void M3dColij_RemoveFromCache();

// An environment region is going: cached entries of its items are dropped, so
// no face box, item or model of it is read afterwards.
void M3dColij_ForgetRegion(int region);

// The cached items, oldest first (for tests); returns how many.
int M3dColij_CachedItems(CItem** out, int max);

// Tests: empty caches, stamp 0xFFFF, switches and masks cleared.
void M3dColij_ResetForTest();
