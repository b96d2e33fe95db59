/*
 * Finds what a line segment hits first. A caller fills in the ends and runs M3dColij_SetupLine,
 * which derives the length, the axes of line space and a fresh stamp; the test functions then
 * narrow the nearest hit held in the same SCollisionLine. Object items go through
 * M3dColij_LineToModel in line space, while level items go through M3dColij_LineCached, which
 * compares world-space face boxes kept in a ring cache. The stamp, copied into each item's
 * mInquiry, keeps an item from being tested twice in one query. M3dColij_NearestObjectHit stands
 * apart and uses neither line nor cache.
 */
#include "world/m3dcolij.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/gte.h"
#include "runtime/matrix.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/zkstub.h"

SM3dColijState gM3dColij;

// These names are references to the fields of gM3dColij, so assigning a whole new state to the
// struct also resets what other modules read through them.
int32_t& CollideCameraLine = gM3dColij.CollideCameraLine;
int32_t& CollidePhysicsStarted = gM3dColij.CollidePhysicsStarted;
int32_t& CollideSkaterLine = gM3dColij.CollideSkaterLine;
int32_t& CollideSightLine = gM3dColij.CollideSightLine;
uint32_t& FaceExcludeMask = gM3dColij.FaceExcludeMask;
uint32_t& FaceRequireMask = gM3dColij.FaceRequireMask;
uint16_t& QueryStamp = gM3dColij.QueryStamp;
SFace*& LastHitFace = gM3dColij.LastHitFace;
int32_t (&LastHitNormal)[3] = gM3dColij.LastHitNormal;
int32_t& TouchedTriggerModel = gM3dColij.TouchedTriggerModel;

namespace {

constexpr int kItemCacheSize = 20;
constexpr int kFaceCacheSize = 500;

struct SItemCacheEntry {
    CItem* pItem;
    // Kept beside the item so that an item which now resolves to another model is noticed before
    // its old boxes are used.
    SModel* pModel;
    int32_t NumFaces;
    // Index into faceCache of the item's first box; a run is contiguous and does not wrap past the
    // end of the array.
    int32_t FirstFace;
    int32_t Region; // of the item when it was cached
};

struct SFaceBox {
    int32_t Min[3];
    int32_t Max[3];
};

struct State {
    // A ring of the items last tested, each with its faces' boxes in a ring of faces.
    SItemCacheEntry itemCache[kItemCacheSize] = {};
    // A head of -1 means an empty ring and the tail is the next slot to write. Head equal to tail
    // can therefore mean full, and all 20 slots are usable.
    int itemHead = -1, itemTail = 0;
    SFaceBox faceCache[kFaceCacheSize] = {};
    int faceStart = -1, faceEnd = 0;
    // Line-space vertices of the model under test: room for any vertex count a
    // model header can hold.
    SLineVertex lineVerts[65536] = {};
};
State gState;

SModel* ItemModel(CItem* item)
{
    if (item->mRegion >= MAXPSXS || PSXRegions[item->mRegion].State == 0)
        return nullptr;
    return Spool_Model(item->mRegion, item->mModel);
}

bool AnyAngle(const CItem* item) { return item->mAngles.vx || item->mAngles.vy || item->mAngles.vz; }

// A face fails if it has any bit of FaceExcludeMask, or lacks a bit that is clear in
// FaceRequireMask. A require mask of 0xFFFBFFFF thus demands bit 18, and 0xFFFFFFFF demands
// nothing. Faces whose two lowest Usage bits equal 1 fail whatever the masks say.
bool FacePasses(const SFace* f)
{
    const uint32_t w3 = Face_Word3(f);
    return !(w3 & FaceExcludeMask) && (w3 | FaceRequireMask) == 0xFFFFFFFFu && ((w3 >> 16) & 3) != 1;
}

// Integer square root of a value that may pass 31 bits.
int64_t Isqrt64(uint64_t v)
{
    // The floating-point root is only an estimate; the two loops move it to the largest r with r *
    // r <= v.
    uint64_t r = uint64_t(std::sqrt(double(v)));
    while (r * r > v)
        r--;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return int64_t(r);
}

// The normalised root of a sum of squares (below 2^32): f = sqrt(v) x 2^e,
// with v shifted up by an even count so that the root keeps its precision.
void NormalisedRoot(uint32_t v, int64_t* root, int* e)
{
    const int n = std::countl_zero(v);
    if (n >= 1) {
        // The shift is even so that the root scales by a whole power of two, and it leaves bit 31
        // clear for the signed argument. For v = 100, n is 25, s is 24, the root of 100 << 24 is
        // 40960 and e is 12, which is 10 x 4096.
        const int s = (n - 1) & 0x1E;
        *root = ZKSTUB_SquareRoot(int32_t(v << s));
        *e = (n - 1) >> 1;
    } else {
        *root = Isqrt64(v);
        *e = 0;
    }
}

// A trigger face of this item was crossed: its command point runs, and the
// next environment load spares the environment the item lies in.
void TouchTrigger(CItem* item, int model)
{
    const int slot = Spool_EnviroSlot(item->mRegion);
    ASSERT_HERE(slot != -1, "Found a trigger\tzone not\tin\tthe environment");
    if (slot < 0 || !EnviroChecksums[slot] || model < 0 || model >= Spool_ModelCount(item->mRegion))
        return;
    // The two slots are 0 and 1, so the XOR names the one this item is not in.
    EnviroReplaceSlot = slot ^ 1;
    Trig_TouchPoly(EnviroChecksums[slot][model]);
}

// The box is in 20.12 world units: whole-unit vertices are shifted up by 12 and added to the
// item's position. The item's angles play no part, so the result holds only for unrotated items. A
// vertex index out of range falls back to vertex 0.
void FaceBox(SModel* model, SFace* f, CItem* item, SFaceBox* box)
{
    const SVertex* v = Model_Verts(model);
    const int corners = (Face_Flags(f) & FACEFLAGS_TRIANGLE) ? 3 : 4;
    const int32_t pos[3] = {item->mPos.vx, item->mPos.vy, item->mPos.vz};
    for (int k = 0; k < corners; k++) {
        const SVertex& c = v[f->Vert[k] < model->NumVerts ? f->Vert[k] : 0];
        const int16_t xyz[3] = {c.x, c.y, c.z};
        for (int a = 0; a < 3; a++) {
            const int32_t w = wrap::add(pos[a], wrap::shl(xyz[a], 12));
            if (k == 0 || w < box->Min[a])
                box->Min[a] = w;
            if (k == 0 || w > box->Max[a])
                box->Max[a] = w;
        }
    }
}

// The sign of (p x q) . d tells on which side of the edge from p to q a line through the origin
// along d passes.
double Cross3Dot(const double p[3], const double q[3], const double d[3])
{
    return (p[1] * q[2] - p[2] * q[1]) * d[0] + (p[2] * q[0] - p[0] * q[2]) * d[1] + (p[0] * q[1] - p[1] * q[0]) * d[2];
}

// The faces of one level item against the line; boxes = the item's run in
// the face cache, or null to form each face's box on the way.
void TestLevelFaces(CItem* item, SModel* model, int count, const SFaceBox* boxes, SCollisionLine* line)
{
    const int32_t lmin[3] = {line->BoxMin[0] & ~0xFFF, line->BoxMin[1] & ~0xFFF, line->BoxMin[2] & ~0xFFF};
    const int32_t lmax[3] = {line->BoxMax[0] & ~0xFFF, line->BoxMax[1] & ~0xFFF, line->BoxMax[2] & ~0xFFF};
    // From here the segment is in whole units relative to the item, the same space as the model's
    // vertices, so no vertex has to be moved into the world.
    const int32_t ip[3] = {item->mPos.vx >> 12, item->mPos.vy >> 12, item->mPos.vz >> 12};
    const int32_t S[3] = {(line->Start.vx >> 12) - ip[0], (line->Start.vy >> 12) - ip[1],
                          (line->Start.vz >> 12) - ip[2]};
    const int32_t E[3] = {(line->End.vx >> 12) - ip[0], (line->End.vy >> 12) - ip[1], (line->End.vz >> 12) - ip[2]};
    const double D[3] = {double(E[0] - S[0]), double(E[1] - S[1]), double(E[2] - S[2])};
    const SVertex* verts = Model_Verts(model);
    const SVertex* normals = Model_Normals(model);
    bool touched = false;
    SFace* f = Model_FirstFace(model);
    for (int i = 0; i < count; i++, f = Face_Next(f)) {
        SFaceBox own;
        // Without cached boxes the comma expression fills the local box first and then yields its
        // address.
        const SFaceBox* box = boxes ? &boxes[i] : (FaceBox(model, f, item, &own), &own);
        bool overlap = true;
        // The boxes may miss each other by 0x4000, which is 4 units in 20.12, and still count as
        // overlapping. The sums are 64-bit because the slack could overflow near the ends of the
        // 32-bit range.
        for (int a = 0; a < 3 && overlap; a++)
            overlap =
                int64_t(box->Min[a]) <= int64_t(lmax[a]) + 0x4000 && int64_t(box->Max[a]) >= int64_t(lmin[a]) - 0x4000;
        if (!overlap || !FacePasses(f))
            continue;
        const unsigned ni = f->Normal / 8u;
        if (ni >= model->NumNormals || f->Vert[0] >= model->NumVerts || f->Vert[1] >= model->NumVerts ||
            f->Vert[2] >= model->NumVerts || f->Vert[3] >= model->NumVerts)
            continue;
        const SVertex& n = normals[ni];
        const SVertex& v0 = verts[f->Vert[0]];
        // B and C are the heights of the start and the end over the face's plane, scaled by the
        // normal's length. Only a crossing from front to back passes: B not negative and C not
        // positive. Demanding that one of them also exceeds 2047 in size keeps B - C at 2048 or
        // more, so the division for F cannot be by zero.
        const int64_t B = int64_t(n.x) * (S[0] - v0.x) + int64_t(n.y) * (S[1] - v0.y) + int64_t(n.z) * (S[2] - v0.z);
        const int64_t C = int64_t(n.x) * (E[0] - v0.x) + int64_t(n.y) * (E[1] - v0.y) + int64_t(n.z) * (E[2] - v0.z);
        if (B < 0 || C > 0 || !(B > 2047 || C < -2047))
            continue;
        double P[4][3];
        // Corners are taken relative to the start, which puts the line through the origin as
        // Cross3Dot expects.
        for (int k = 0; k < 4; k++) {
            const SVertex& c = verts[f->Vert[k]];
            P[k][0] = double(c.x) - S[0];
            P[k][1] = double(c.y) - S[1];
            P[k][2] = double(c.z) - S[2];
        }
        bool crossed;
        // The line must pass on the same side of each edge. A quad's corners are stored in strip
        // order, so its outline runs 0, 1, 3, 2. Zero counts as inside, so a line exactly through
        // an edge shared by two faces does not slip between them.
        if (Face_Flags(f) & FACEFLAGS_TRIANGLE)
            crossed = Cross3Dot(P[0], P[1], D) >= 0 && Cross3Dot(P[1], P[2], D) >= 0 && Cross3Dot(P[2], P[0], D) >= 0;
        else
            crossed = Cross3Dot(P[0], P[1], D) >= 0 && Cross3Dot(P[1], P[3], D) >= 0 && Cross3Dot(P[3], P[2], D) >= 0 &&
                      Cross3Dot(P[2], P[0], D) >= 0;
        if (!crossed)
            continue;
        // Trigger faces do not stop the line and never become the hit. They are noted only if the
        // caller asked for it, and the item's trigger then fires once after the loop, however many
        // of its faces were crossed.
        if (f->Usage & FU_TRIGGERZONE) {
            if (line->ReportTriggers)
                touched = true;
            continue;
        }
        // Fraction of the segment at the crossing, with 0x4000 as the whole. B = 3000 and C =
        // -1000 give 3000 * 16384 / 4000 = 12288, three quarters, which on a 100 unit line is a
        // distance of 75.
        const int32_t F = TruncToInt32(double(B) * 0x4000 / double(B - C));
        const int32_t dist = ZKSTUB_MulFixed(line->Length, F) >> 2;
        // Nearer than the level face found so far, and no farther than a
        // nearer object the query has already hit.
        if (F < line->NearestFraction && dist <= line->NearestDist) {
            line->NearestFraction = F;
            const int64_t delta[3] = {int64_t(line->End.vx) - line->Start.vx, int64_t(line->End.vy) - line->Start.vy,
                                      int64_t(line->End.vz) - line->Start.vz};
            const int32_t st[3] = {line->Start.vx, line->Start.vy, line->Start.vz};
            int32_t hp[3];
            for (int a = 0; a < 3; a++) {
                // The step is truncated as a magnitude and signed afterwards, so the hit point
                // rounds toward the start in both directions. The deltas are 64-bit because the
                // difference of two 32-bit coordinates may not fit in 32.
                const int32_t step = TruncToInt32(double(std::llabs(delta[a])) * F / 16384.0);
                hp[a] = delta[a] >= 0 ? wrap::add(st[a], step) : wrap::sub(st[a], step);
            }
            line->HitPoint = CVector(hp[0], hp[1], hp[2]);
            line->pHitItem = item;
            line->pHitFace = f;
            line->HitModel = item->mModel;
            line->NearestDist = dist;
            LastHitFace = f;
            // The normal is stored in model space; M3dColij_HitNormal turns it into the world
            // later, so it must run before another hit replaces this one.
            LastHitNormal[0] = n.x;
            LastHitNormal[1] = n.y;
            LastHitNormal[2] = n.z;
        }
    }
    if (touched)
        TouchTrigger(item, item->mModel);
}

// Tests an item through its cache entry after checking that the entry still fits it. Finding the
// item's pointer is not enough, since its model or face count may have changed since the boxes
// were made.
void linetothisitemcached(CItem* item, SCollisionLine* line, SItemCacheEntry* entry)
{
    ASSERT_HERE(!AnyAngle(item), "Can't handle rotated objects");
    SModel* model = ItemModel(item);
    const bool itemOk = entry->pItem == item;
    const bool modelOk = entry->pModel == model;
    const bool facesOk = model && entry->NumFaces == model->NumFaces;
    const bool countOk = entry->NumFaces >= 0 && entry->NumFaces <= 999;
    ASSERT_HERE(itemOk, "pColCache->pItem is wrong in linetothisitemcached");
    ASSERT_HERE(modelOk, "pModel Wrong");
    ASSERT_HERE(facesOk, "Faces Wrong");
    ASSERT_HERE(countOk, "Illegal number of faces");
    if (!model)
        return;
    if (!itemOk || !modelOk || !facesOk || !countOk || entry->FirstFace < 0 ||
        entry->FirstFace + entry->NumFaces > kFaceCacheSize) {
        // The entry does not describe this item: its boxes are not read.
        M3dColij_ResetCache();
        TestLevelFaces(item, model, model->NumFaces, nullptr, line);
        return;
    }
    TestLevelFaces(item, model, entry->NumFaces, &gState.faceCache[entry->FirstFace], line);
}

// Appends the item's boxes to the ring and then tests against them. A model that is not loaded is
// skipped, and one with more than 500 faces is tested without entering the cache.
void CacheAndTest(CItem* item, SCollisionLine* line)
{
    SModel* model = ItemModel(item);
    if (!model)
        return;
    const int count = model->NumFaces;
    if (count > kFaceCacheSize) {
        ASSERTER(false, "can't fit %d faces into face cache, only room for %d", count, kFaceCacheSize);
        // Too big to cache: tested face by face without keeping its boxes.
        TestLevelFaces(item, model, count, nullptr, line);
        return;
    }
    // The oldest items are dropped until the new run fits. If the ring is empty and still refuses,
    // or the rounds pass the ring's size, a full reset makes room, which is enough because count
    // is at most kFaceCacheSize.
    for (int guard = 0; !M3dColij_AddToFaceCache(count); guard++) {
        if (gState.itemHead == -1 || guard > kItemCacheSize) {
            M3dColij_ResetCache();
            break;
        }
        M3dColij_RemoveFromCache();
    }
    SItemCacheEntry& e = gState.itemCache[gState.itemTail];
    e.pItem = item;
    e.pModel = model;
    e.NumFaces = count;
    // faceEnd may be read only after M3dColij_AddToFaceCache has succeeded, because that call can
    // move it back to 0.
    e.FirstFace = gState.faceEnd;
    e.Region = item->mRegion;
    if (gState.itemHead == -1)
        gState.itemHead = gState.itemTail;
    if (gState.faceStart == -1)
        gState.faceStart = gState.faceEnd;
    SFace* f = Model_FirstFace(model);
    int at = gState.faceEnd;
    for (int i = 0; i < count; i++, f = Face_Next(f))
        FaceBox(model, f, item, &gState.faceCache[at++]);
    gState.faceEnd += count;
    ASSERT_HERE(at == gState.faceEnd || gState.faceEnd == 0, "pFaceCache incorrect?");
    linetothisitemcached(item, line, &e);
    gState.itemTail = gState.itemTail + 1 > kItemCacheSize - 1 ? 0 : gState.itemTail + 1;
}

} // namespace

// Requires Start and End to be set. Everything derived from them is overwritten, so the line must
// be set up again if either end changes.
SCollisionLine* M3dColij_SetupLine(SCollisionLine* line)
{
    line->pHitItem = nullptr;
    line->pHitFace = nullptr;
    line->NearestDist = INT_MAX;
    line->NearestFraction = INT_MAX;
    line->HitModel = -1;
    // Cleared here, so a caller that wants triggers has to set it after the setup, not before.
    line->ReportTriggers = 0;
    line->StraightDown = 0;
    // The differences are cut to whole units and to 16 bits, so a segment may span at most 32767
    // units per axis before its direction wraps.
    const int32_t a = int16_t(uint32_t(wrap::sub(line->End.vx, line->Start.vx) >> 12) & 0xFFFF);
    const int32_t b = int16_t(uint32_t(wrap::sub(line->End.vz, line->Start.vz) >> 12) & 0xFFFF);
    const int32_t d = int16_t(uint32_t(wrap::sub(line->End.vy, line->Start.vy) >> 12) & 0xFFFF);
    // Squares of 16-bit values: the sums can pass 31 bits, so they are unsigned.
    const uint32_t c = uint32_t(a * a) + uint32_t(b * b);
    if (c != 0) {
        int64_t f, m;
        int e, l;
        NormalisedRoot(c, &f, &e);
        // g and h are the cosine and sine of the heading, with 4096 as one; the factor 2^e cancels
        // the scaling of f. For a = 3 and b = 4 they come to 3276 and 2457. Y then turns the
        // horizontal part of the direction onto +z.
        const int16_t g = int16_t((int64_t(b) * (int64_t(1) << (e + 12))) / f);
        const int16_t h = int16_t((int64_t(a) * (int64_t(1) << (e + 12))) / f);
        const MATRIX Y = {{{g, 0, int16_t(-h)}, {0, 4096, 0}, {h, 0, g}}, {0, 0, 0}};
        NormalisedRoot(c + uint32_t(d * d), &m, &l);
        line->Length = int32_t(m >> l);
        // Cosine of the pitch, horizontal length over full length. The full sum of squares is
        // never smaller than c, so l is at most e and the shift is not negative.
        const int16_t o = int16_t((f * 4096) / (m << (e - l)));
        const int16_t r = int16_t((int64_t(d) * (int64_t(1) << (l + 12))) / m);
        const MATRIX P = {{{4096, 0, 0}, {0, o, int16_t(-r)}, {0, r, o}}, {0, 0, 0}};
        gte_SetRotMatrix(&P);
        // Sends the columns of Y through P one at a time, so Axis becomes P x Y: heading first,
        // then pitch.
        for (int k = 0; k < 3; k++) {
            _gte_reg_sv = SVECTOR{Y.m[0][k], Y.m[1][k], Y.m[2][k], 0};
            gte_rtir();
            line->Axis[0][k] = _gte_reg_sv.vx;
            line->Axis[1][k] = _gte_reg_sv.vy;
            line->Axis[2][k] = _gte_reg_sv.vz;
        }
    } else {
        // With no horizontal part there is no heading to derive, so a fixed quarter turn maps y
        // onto z, its sign following d. Equal ends also land here and give length 0, on which the
        // list, array and cached tests return at once.
        line->Length = std::abs(d);
        const int16_t e = d >= 0 ? 4096 : -4096;
        line->StraightDown = d >= 0;
        const int16_t axis[3][3] = {{4096, 0, 0}, {0, 0, int16_t(-e)}, {0, e, 0}};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                line->Axis[i][j] = axis[i][j];
    }
    MATRIX rot{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rot.m[i][j] = line->Axis[i][j];
    gte_SetRotMatrix(&rot);
    const int32_t s[3] = {line->Start.vx, line->Start.vy, line->Start.vz};
    const int32_t en[3] = {line->End.vx, line->End.vy, line->End.vz};
    for (int k = 0; k < 3; k++) {
        line->BoxMin[k] = s[k] < en[k] ? s[k] : en[k];
        line->BoxMax[k] = s[k] < en[k] ? en[k] : s[k];
    }
    M3dColij_NextStamp();
    line->Stamp = QueryStamp;
    return line;
}

void M3dColij_NextStamp()
{
    QueryStamp = uint16_t(QueryStamp + 1);
    if (QueryStamp != 0)
        return;
    // Zero is never used as a query's stamp. After 65535 queries the numbers repeat, so the marks
    // on both item lists are cleared to 0, or an item could look already tested. The start value
    // 0xFFFF makes the first query take this path and get stamp 1.
    QueryStamp = 1;
    for (CItem* it = EnviroItemList; it; it = it->mNextItem)
        it->mInquiry = 0;
    for (CItem* it = EnvironmentalObjectList; it; it = it->mNextItem)
        it->mInquiry = 0;
}

namespace {
MATRIX AxisMatrix(const SCollisionLine* line)
{
    MATRIX m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m.m[i][j] = line->Axis[i][j];
    return m;
}
} // namespace

void M3dColij_TestList(CItem* first, SCollisionLine* line)
{
    if (!first || line->Length == 0)
        return;
    const MATRIX axis = AxisMatrix(line);
    gte_SetRotMatrix(&axis);
    ZKSTUB_LineCheckItemList(first, 0, line, line->Stamp);
    // Items that carry the stamp once ZKSTUB_LineCheckItemList has returned are passed over; the
    // others are marked before their faces are tested, so a second list holding the same item
    // skips it.
    for (CItem* item = first; item; item = item->mNextItem)
        if (item->mInquiry != line->Stamp) {
            item->mInquiry = line->Stamp;
            M3dColij_LineToModel(item, line);
        }
}

void M3dColij_TestArray(CItem** items, SCollisionLine* line)
{
    if (!items || line->Length == 0)
        return;
    for (CItem** at = items; *at; at++) {
        CItem* item = *at;
        if (item->mInquiry == line->Stamp)
            continue;
        // Marked before the flags are looked at, so a rejected item is not considered again in
        // this query. Inactivity excludes an item only when both inactive flags are set; the
        // non-collidable flag is enough alone.
        item->mInquiry = line->Stamp;
        if ((item->mFlags & (ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2)) == (ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2) ||
            (item->mFlags & ITEMFLAGS_NONCOLLIDABLE))
            continue;
        M3dColij_LineToModel(item, line);
    }
}

// Brings the model's vertices into line space, where the segment runs from the origin along +z,
// and tests the faces there. It can be called without a stamp check, which is left to the callers.
void M3dColij_LineToModel(CItem* item, SCollisionLine* line)
{
    const MATRIX axis = AxisMatrix(line);
    gte_SetColorMatrix(&axis);
    SModel* model = ItemModel(item);
    if (!model)
        return;
    ASSERT_HERE(model->NumVerts != 0, "Collision check on a model with\tno\tvertices");
    int off[3] = {0, 0, 0};
    const int32_t rel[3] = {wrap::sub(item->mPos.vx, line->Start.vx) >> 12,
                            wrap::sub(item->mPos.vy, line->Start.vy) >> 12,
                            wrap::sub(item->mPos.vz, line->Start.vz) >> 12};
    if (AnyAngle(item) || (item->mFlags & ITEMFLAGS_SCALED)) {
        VECTOR T{};
        if (line->StraightDown) {
            // The same turn as the vertical axes, written out: an offset of (5, 20, 7) becomes (5,
            // -7, 20).
            T = VECTOR{rel[0], -rel[2], rel[1], 0};
        } else {
            // The offset has to go through the colour matrix while that still holds the line's
            // axes, since it is replaced by the combined matrix further down.
            _gte_reg_v0 = SVECTOR{int16_t(rel[0]), int16_t(rel[1]), int16_t(rel[2]), 0};
            gte_lcv0();
            T = VECTOR{_gte_reg_lv.vx, _gte_reg_lv.vy, _gte_reg_lv.vz, 0};
        }
        gte_SetTransVector(&T);
        MATRIX M{};
        if (AnyAngle(item)) {
            SVECTOR a{item->mAngles.vx, item->mAngles.vy, item->mAngles.vz, 0};
            RotMatrix(&a, &M);
        } else {
            ZKSTUB_IdentityMatrix(&M);
        }
        if (item->mFlags & ITEMFLAGS_SCALED)
            ZKSTUB_ScaleMatrixByItem(item, &M);
        // The product puts the line's axes on top of the item's rotation and scale, so one matrix
        // takes model vertices straight to line space.
        ZKSTUB_MulLightColourMatrix(&M, &M);
        gte_SetColorMatrix(&M);
    } else {
        // An upright, unscaled item needs only the line's axes, already loaded as the colour
        // matrix. Its position is handed over as a plain offset, with the translation set to zero.
        off[0] = rel[0];
        off[1] = rel[1];
        off[2] = rel[2];
        const VECTOR zero{};
        gte_SetTransVector(&zero);
    }
    const int outcodes = ZKSTUB_LineTransformVertices(model, gState.lineVerts, line->Length, off);
    if (outcodes & LINEOUT_MASK)
        return;
    // Cleared for each item, so that a trigger reported by an earlier item is not credited to this
    // one.
    TouchedTriggerModel = -1;
    ZKSTUB_LineCheckFaces(model, gState.lineVerts, line, item);
    if (TouchedTriggerModel != -1)
        TouchTrigger(item, TouchedTriggerModel);
}

void M3dColij_LineCached(CItem** items, SCollisionLine* line)
{
    if (!items || line->Length == 0)
        return;
    const MATRIX axis = AxisMatrix(line);
    gte_SetRotMatrix(&axis);
    ZKSTUB_LineCheckCachedItems(items, 0, line, line->Stamp);
    for (CItem** at = items; *at; at++) {
        CItem* item = *at;
        if (item->mInquiry == line->Stamp)
            continue;
        item->mInquiry = line->Stamp;
        SItemCacheEntry* found = nullptr;
        // All slots are searched, not just the ring's live part, which is why removed entries must
        // have a null pItem.
        for (SItemCacheEntry& e : gState.itemCache)
            if (e.pItem == item) {
                found = &e;
                break;
            }
        if (found)
            linetothisitemcached(item, line, found);
        else
            CacheAndTest(item, line);
    }
}

// Turns the stored normal by the hit item's angles. With no hit it returns 0 and leaves HitNormal
// as it was. The GTE rotation matrix is replaced on the way.
int M3dColij_HitNormal(SCollisionLine* line)
{
    if (!line->pHitItem)
        return 0;
    MATRIX R;
    SVECTOR a{line->pHitItem->mAngles.vx, line->pHitItem->mAngles.vy, line->pHitItem->mAngles.vz, 0};
    RotMatrix(&a, &R);
    gte_SetRotMatrix(&R);
    _gte_reg_v0 = SVECTOR{int16_t(LastHitNormal[0]), int16_t(LastHitNormal[1]), int16_t(LastHitNormal[2]), 0};
    gte_rtv0();
    line->HitNormal[0] = _gte_reg_sv.vx;
    line->HitNormal[1] = _gte_reg_sv.vy;
    line->HitNormal[2] = _gte_reg_sv.vz;
    return 1;
}

// Checks for room for a run of boxes and may move faceEnd, but records nothing; the caller fills
// in the entry and advances the ends. False means that the oldest item should be removed before
// another try.
bool M3dColij_AddToFaceCache(int faceCount)
{
    ASSERT_HERE(gState.itemHead == -1 || gState.itemCache[gState.itemHead].FirstFace == gState.faceStart,
                "item cache start and face cache start don't match");
    if (faceCount > kFaceCacheSize) {
        ASSERTER(false, "can't fit %d faces into face cache, only room for %d", faceCount, kFaceCacheSize);
        return false;
    }
    if (gState.itemTail > kItemCacheSize - 1)
        gState.itemTail = 0;
    if (gState.itemTail == gState.itemHead)
        return false;
    // Runs stay contiguous, so one that would pass the end starts over at 0 and the rest of the
    // array stays unused. With faceStart 100, faceEnd 480 and 30 faces, 510 is too far and the run
    // takes boxes 0 to 29.
    if (gState.faceStart < gState.faceEnd && gState.faceEnd + faceCount > kFaceCacheSize)
        gState.faceEnd = 0;
    // Once wrapped, the new run must end at or before the oldest one: from 80 with faceStart 100,
    // 20 faces fit and 21 do not.
    if (gState.faceEnd <= gState.faceStart && gState.faceEnd + faceCount > gState.faceStart)
        return false;
    return true;
}

void M3dColij_RemoveFromCache()
{
    ASSERT_HERE(gState.itemHead != -1, "Nothing in item cache to remove!");
    if (gState.itemHead == -1)
        return;
    ASSERT_HERE(gState.itemCache[gState.itemHead].FirstFace == gState.faceStart,
                "item cache start and face cache start don't match");
    gState.itemCache[gState.itemHead].pItem = nullptr;
    gState.itemHead = gState.itemHead + 1 > kItemCacheSize - 1 ? 0 : gState.itemHead + 1;
    // After a removal, meeting the tail means that the last item has left, so both rings return to
    // their empty state instead of looking full.
    if (gState.itemHead == gState.itemTail) {
        gState.itemHead = -1;
        gState.itemTail = 0;
        gState.faceStart = -1;
        gState.faceEnd = 0;
    } else {
        gState.faceStart = gState.itemCache[gState.itemHead].FirstFace;
    }
}

void M3dColij_ResetCache()
{
    gState.itemTail = 0;
    gState.itemHead = -1;
    gState.faceEnd = 0;
    gState.faceStart = -1;
    for (SItemCacheEntry& e : gState.itemCache)
        e.pItem = nullptr;
}

void M3dColij_ForgetRegion(int region)
{
    if (gState.itemHead == -1)
        return;
    for (int i = gState.itemHead;; i = i + 1 > kItemCacheSize - 1 ? 0 : i + 1) {
        // Compares the region saved in the entry, so the item itself is not read and may already
        // be gone.
        if (gState.itemCache[i].pItem && gState.itemCache[i].Region == region) {
            // Entries leave the ring oldest first only, so the whole cache goes.
            M3dColij_ResetCache();
            return;
        }
        // Checked after the slot is looked at, so a full ring, where head and tail are equal, is
        // still walked all the way round.
        if ((i + 1) % kItemCacheSize == gState.itemTail)
            return;
    }
}

int M3dColij_CachedItems(CItem** out, int max)
{
    int n = 0;
    if (gState.itemHead == -1)
        return 0;
    for (int i = gState.itemHead; n < max; i = (i + 1) % kItemCacheSize) {
        if (gState.itemCache[i].pItem)
            out[n++] = gState.itemCache[i].pItem;
        if ((i + 1) % kItemCacheSize == gState.itemTail)
            break;
    }
    return n;
}

// Treats each body as a sphere and the segment as a line with a direction of length 4096. Returns
// null for a segment under one unit or when nothing is met, and hitPoint is then not written.
CBody* M3dColij_NearestObjectHit(const CVector* from, const CVector* to, CVector* hitPoint, CBody* list,
                                 CBody* excluded, int radiusScale)
{
    CBody* best = nullptr;
    int64_t bestT = INT_MAX;
    const int64_t d[3] = {int16_t(uint32_t(wrap::sub(to->vx, from->vx) >> 12) & 0xFFFF),
                          int16_t(uint32_t(wrap::sub(to->vy, from->vy) >> 12) & 0xFFFF),
                          int16_t(uint32_t(wrap::sub(to->vz, from->vz) >> 12) & 0xFFFF)};
    // Three 16-bit squares can pass 31 bits: the sums are formed in 64 bits.
    const int64_t len = Isqrt64(uint64_t(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    if (len == 0)
        return nullptr;
    const int64_t u[3] = {int16_t((d[0] * 4096) / len), int16_t((d[1] * 4096) / len), int16_t((d[2] * 4096) / len)};
    const int32_t f[3] = {from->vx, from->vy, from->vz};
    const int32_t t[3] = {to->vx, to->vy, to->vz};
    int64_t bmin[3], bmax[3];
    for (int k = 0; k < 3; k++) {
        bmin[k] = f[k] < t[k] ? f[k] : t[k];
        bmax[k] = f[k] < t[k] ? t[k] : f[k];
    }
    for (CBody* o = list; o; o = static_cast<CBody*>(o->mNextItem)) {
        if ((o->mCBodyFlags & CBODY_ZOMBIE) || o == excluded)
            continue;
        const int64_t R = int64_t(o->mRMinor) * radiusScale;
        const int64_t p[3] = {o->mPos.vx, o->mPos.vy, o->mPos.vz};
        // A cheap rejection first: the sphere's bounds, in 20.12, against the box of the segment.
        bool inBox = true;
        for (int k = 0; k < 3; k++)
            inBox = inBox && p[k] + R >= bmin[k] && p[k] - R <= bmax[k];
        if (!inBox)
            continue;
        const int64_t v[3] = {(p[0] - f[0]) >> 12, (p[1] - f[1]) >> 12, (p[2] - f[2]) >> 12};
        // The cross product of the unit direction and the offset to the centre is as long as the
        // centre's distance from the line. Comparing squares avoids a root, and a sphere that is
        // only touched does not count.
        const int64_t w[3] = {(u[1] * v[2] - u[2] * v[1]) >> 12, (u[2] * v[0] - u[0] * v[2]) >> 12,
                              (u[0] * v[1] - u[1] * v[0]) >> 12};
        const int64_t r = R >> 12;
        if (!(w[0] * w[0] + w[1] * w[1] + w[2] * w[2] < r * r))
            continue;
        // Distance along the line to the point nearest the centre. The smallest wins, and of equal
        // ones the earlier in the list; a body around the start can have a negative value and so
        // beats those ahead.
        const int64_t tt = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) >> 12;
        if (!(tt < bestT))
            continue;
        bool counts = true;
        // Outside the segment's ends the line distance is not enough: the nearer end itself must
        // lie inside the sphere. With length 100 and radius 10, a centre straight ahead at 105
        // counts and one at 112 does not.
        if (tt < 0) {
            counts = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < r * r;
        } else if (tt > len) {
            const int64_t q[3] = {(p[0] - t[0]) >> 12, (p[1] - t[1]) >> 12, (p[2] - t[2]) >> 12};
            counts = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] < r * r;
        }
        if (counts) {
            bestT = tt;
            best = o;
        }
    }
    if (best && hitPoint) {
        *hitPoint = CVector(wrap::add(from->vx, int32_t(uint32_t((bestT * u[0]) >> 12) << 12)),
                            wrap::add(from->vy, int32_t(uint32_t((bestT * u[1]) >> 12) << 12)),
                            wrap::add(from->vz, int32_t(uint32_t((bestT * u[2]) >> 12) << 12)));
    }
    return best;
}

void M3dColij_ResetForTest()
{
    // Assigned in place, so the references bound to its fields stay valid.
    gM3dColij = {};
    gState = {};
}
CORVEL_RESET("m3dcolij", 390, M3dColij_ResetForTest)
