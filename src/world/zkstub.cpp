/*
 * Decides which items the view can show, and narrows a collision line down to the items and faces
 * it may meet. ZKSTUB_CullItemList flags items from ZKSTUB_CullView and the current camera, so
 * both have to be up to date first. For a line, the two item checks write its stamp into mInquiry
 * of items it cannot hit; an item left without the stamp is still a candidate.
 * ZKSTUB_LineCheckFaces then needs vertices that ZKSTUB_LineTransformVertices has put into the
 * line's frame with the same light-colour matrix. Several of these functions work through shared
 * GTE registers and overwrite them.
 */
#include "world/zkstub.h"

#include <algorithm>
#include <cstdint>

#include "platform/reset.h"
#include "runtime/matrix.h"
#include "world/objects/ob.h"
#include "world/m3dcolij.h"
#include "render/m3ddefs.h"
#include "world/spool.h"

SZKStubState gZKStub;
// Refers into gZKStub, so the whole-state assignment in ZKSTUB_ResetForTest also resets what users
// of this name see.
SCullView& ZKSTUB_CullView = gZKStub.ZKSTUB_CullView;

namespace {

// The item's model, or null while its region is not usable.
SModel* ItemModel(const CItem* item)
{
    const int region = item->mRegion;
    if (region >= MAXPSXS || PSXRegions[region].State == 0)
        return nullptr;
    return Spool_Model(region, item->mModel);
}

bool SwitchedOff(const CItem* item)
{
    // The two inactive flags count only when both are set; the non-collidable flag is enough
    // alone.
    return (item->mFlags & (ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2)) == (ITEMFLAGS_INACTIVE | ITEMFLAGS_INACTIVE2) ||
           (item->mFlags & ITEMFLAGS_NONCOLLIDABLE);
}

// Signed distance of a camera-relative point from a view plane, negative on the outer side.
// Normals use 4096 for 1.0. Planes 0 and 1 add their own offset, the others pass through the
// camera. With normal (0, 0, -4096) and Far 1000, a point at z = 1200 gives -200.
double PlaneDistance(int plane, double x, double y, double z)
{
    const int16_t* n = ZKSTUB_CullView.Normal[plane];
    double v = (n[0] / 4096.0) * x + (n[1] / 4096.0) * y + (n[2] / 4096.0) * z;
    if (plane == 0)
        v += ZKSTUB_CullView.Far;
    else if (plane == 1)
        v += ZKSTUB_CullView.Near;
    return v;
}

bool Culled(CItem* item)
{
    double cam[3] = {0, 0, 0};
    if (pCurrentCamera) {
        cam[0] = pCurrentCamera->PosX;
        cam[1] = pCurrentCamera->PosY;
        cam[2] = pCurrentCamera->PosZ;
    }
    const double dx = double(item->mPos.vx >> 12) - cam[0];
    const double dy = double(item->mPos.vy >> 12) - cam[1];
    const double dz = double(item->mPos.vz >> 12) - cam[2];
    const bool ignoreFar = (item->mFlags & ITEMFLAGS_IGNOREDPQ) != 0;
    // Offsets have to lie in -32767..32766; an item that ignores the far plane is let off the
    // upper z limit only.
    if (dx < -32767 || dx >= 32767 || dy < -32767 || dy >= 32767 || dz < -32767 || (dz >= 32767 && !ignoreFar))
        return true;
    SModel* model = ItemModel(item);
    if (!model)
        return true; // nothing that could be drawn
    int r = model->Radius >> 12;
    if (item->mFlags & ITEMFLAGS_SCALED) {
        const int s = std::min({item->mScale.vx, item->mScale.vy, item->mScale.vz});
        r = int((int64_t(r) * s) >> 12);
    }
    const int firstPlane = ignoreFar ? 1 : 0;
    // The bounding sphere is out when its centre is more than r beyond one plane: with r = 100,
    // -80 stays and -120 is culled.
    for (int p = firstPlane; p < 6; p++)
        if (PlaneDistance(p, dx, dy, dz) < -r)
            return true;
    // The box below is in the model's own axes, so it fits the world only for an item without
    // rotation or scale. Models of ten faces or fewer make do with the sphere test.
    if (item->mAngles.vx || item->mAngles.vy || item->mAngles.vz ||
        (item->mFlags & (ITEMFLAGS_SCALED | ITEMFLAGS_ISSUPER)) || model->NumFaces <= 10)
        return false;
    int16_t lo[3], hi[3];
    Model_GetBox(model, lo, hi);
    for (int p = firstPlane; p < 6; p++) {
        bool allOutside = true;
        // Bits 0, 1 and 2 of c choose hi or lo for x, y and z: c = 5 is the corner (hi, lo, hi).
        // The first corner that is not outside ends the loop.
        for (int c = 0; c < 8 && allOutside; c++) {
            const double x = dx + ((c & 1) ? hi[0] : lo[0]);
            const double y = dy + ((c & 2) ? hi[1] : lo[1]);
            const double z = dz + ((c & 4) ? hi[2] : lo[2]);
            allOutside = PlaneDistance(p, x, y, z) < -r;
        }
        // Every corner has to fail against the same plane; corners outside different planes may
        // still belong to a box that crosses the view.
        if (allOutside)
            return true;
    }
    return false;
}

// Cross product of d and v, each component (in 64 bits, so long lines do not
// wrap) shifted right by 12.
void Cross12(const int d[3], const int64_t v[3], int64_t out[3])
{
    // The shift rounds down, so a negative product keeps its sign (-1 >> 12 is -1), and the
    // callers' tests for < 0 rely on that.
    out[0] = (int64_t(d[1]) * v[2] - int64_t(d[2]) * v[1]) >> 12;
    out[1] = (int64_t(d[2]) * v[0] - int64_t(d[0]) * v[2]) >> 12;
    out[2] = (int64_t(d[0]) * v[1] - int64_t(d[1]) * v[0]) >> 12;
}

// Wraps into 16 bits without clamping: 40000 becomes -25536.
int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF)); }

// The broad phase's test of one item against the line box lo..hi (whole
// units, relative to the item) with the line's direction flags.
bool MayHit(CItem* item, SModel* model, const int l[3], const int h[3], int flags, const int off[3])
{
    int A[3], B[3];
    if (item->mFlags & ITEMFLAGS_SCALED) {
        // The scaled box is mirrored like any other: scale first, then mirror.
        int16_t mn[3], mx[3];
        Model_GetBox(model, mn, mx);
        const int16_t s[3] = {item->mScale.vx, item->mScale.vy, item->mScale.vz};
        for (int k = 0; k < 3; k++) {
            int a = int((int64_t(mn[k] - 2) * s[k]) >> 12) + off[k];
            int b = int((int64_t(mx[k] + 2) * s[k]) >> 12) + off[k];
            // A negative scale turns the box's ends round, so they are put back in order before
            // any mirroring.
            if (b < a)
                std::swap(a, b);
            if (flags & (1 << k)) {
                A[k] = a;
                B[k] = b;
            } else {
                A[k] = l[k] + h[k] - b;
                B[k] = l[k] + h[k] - a;
            }
        }
    } else {
        ZKSTUB_ItemBoxForLine(model, l, h, off, flags, A, B);
    }
    const int d[3] = {h[0] - l[0], h[1] - l[1], h[2] - l[2]};
    return ZKSTUB_SegmentHitsBox(l, h, A, B, d) != 0;
}

} // namespace

void ZKSTUB_CullItemList(CItem* first, int hideMask)
{
    for (CItem* item = first; item; item = item->mNextItem) {
        // The old verdict goes first, so the flag reflects this call alone and an item that comes
        // back into view is drawn again.
        item->mFlags &= uint16_t(~ITEMFLAGS_CULL);
        if ((item->mFlags & hideMask) || (item->mFlags & ITEMFLAGS_INVISIBLE) || Culled(item))
            item->mFlags |= ITEMFLAGS_CULL;
    }
}

void ZKSTUB_OrderBox(int lo[3], int hi[3], int* flags)
{
    for (int k = 0; k < 3; k++)
        if (hi[k] < lo[k]) {
            std::swap(lo[k], hi[k]);
            *flags ^= 1 << k;
        }
}

// Gives the line's box in whole units and, in flags, which axes run upwards. A line from x = 90 to
// x = 20, rising on y and z, yields lo 20, hi 90 on x and flags 6.
void ZKSTUB_LineBox(SCollisionLine* line, int lo[3], int hi[3], int* flags)
{
    lo[0] = line->Start.vx >> 12;
    lo[1] = line->Start.vy >> 12;
    lo[2] = line->Start.vz >> 12;
    hi[0] = line->End.vx >> 12;
    hi[1] = line->End.vy >> 12;
    hi[2] = line->End.vz >> 12;
    // All set: the line runs from lo to hi; an axis the ordering swaps clears its bit.
    *flags = 7;
    ZKSTUB_OrderBox(lo, hi, flags);
}

// Moves the model's box by off, widens it by 2 units on each side and mirrors it on the axes where
// the line runs downwards. The segment can then be treated as running from lo to hi on all axes.
// With a line box of 10..50, an item box of 15..20 becomes 40..45.
void ZKSTUB_ItemBoxForLine(SModel* model, const int lo[3], const int hi[3], const int off[3], int flags, int outLo[3],
                           int outHi[3])
{
    int16_t mn[3], mx[3];
    Model_GetBox(model, mn, mx);
    for (int k = 0; k < 3; k++) {
        outLo[k] = mn[k] + off[k] - 2;
        outHi[k] = mx[k] + off[k] + 2;
        if (!(flags & (1 << k))) {
            // Both old ends are saved because each new end is computed from the opposite one.
            const int a = outLo[k], b = outHi[k];
            outLo[k] = lo[k] + hi[k] - b;
            outHi[k] = lo[k] + hi[k] - a;
        }
    }
}

// Tests the segment from lo to hi against a box that is already mirrored to match, so d must not
// be negative on any axis. After the range checks, the signs of d x Bp tell which far face the
// line leaves through first. It hits if it has passed the near faces of the other two axes by
// then. With lo at 0, d = (1000, 500, 500) and a box from (200, 300, 0) to (400, 600, 600), the
// line leaves at x = 400 with y = 200, short of 300: a miss.
int ZKSTUB_SegmentHitsBox(const int lo[3], const int hi[3], int boxLo[3], int boxHi[3], const int d[3])
{
    for (int k = 0; k < 3; k++)
        if (hi[k] < boxLo[k])
            return 0;
    int64_t Bp[3], Ap[3];
    for (int k = 0; k < 3; k++) {
        Bp[k] = int64_t(boxHi[k]) - lo[k];
        if (Bp[k] < 0)
            return 0;
        Ap[k] = int64_t(boxLo[k]) - lo[k];
    }
    int64_t C[3], C2[3];
    Cross12(d, Bp, C);
    int64_t P[3];
    // The line leaves through the far x face first; y and z have to be past their near faces
    // there.
    if (C[0] < 0 && C[1] < 0) {
        P[0] = Bp[0], P[1] = Ap[1], P[2] = Ap[2];
        Cross12(d, P, C2);
        return C2[1] >= 0 && C2[2] <= 0;
    }
    // The far z face comes first, so x and y are checked.
    if (C[0] < 0) {
        P[0] = Ap[0], P[1] = Ap[1], P[2] = Bp[2];
        Cross12(d, P, C2);
        return C2[0] >= 0 && C2[1] <= 0;
    }
    // The far y face comes first, so x and z are checked.
    if (C[2] < 0) {
        P[0] = Ap[0], P[1] = Bp[1], P[2] = Ap[2];
        Cross12(d, P, C2);
        return C2[0] <= 0 && C2[2] >= 0;
    }
    // What remains, ties included, is treated as leaving through the far x face.
    P[0] = Bp[0], P[1] = Ap[1], P[2] = Ap[2];
    Cross12(d, P, C2);
    return C2[1] >= 0 && C2[2] <= 0;
}

// Stamps the items of a linked list that the line cannot reach. An item that already bears the
// stamp is passed over, so each new line needs a stamp of its own; only its low 16 bits count.
void ZKSTUB_LineCheckItemList(CItem* first, int /*ignored*/, SCollisionLine* line, int stamp)
{
    int lo[3], hi[3], flags;
    ZKSTUB_LineBox(line, lo, hi, &flags);
    const uint16_t st = uint16_t(stamp);
    const int zero[3] = {0, 0, 0};
    for (CItem* item = first; item; item = item->mNextItem) {
        if (SwitchedOff(item)) {
            item->mInquiry = st;
            continue;
        }
        if (item->mInquiry == st)
            continue;
        SModel* model = ItemModel(item);
        if (!model) {
            item->mInquiry = st;
            continue;
        }
        const int p[3] = {item->mPos.vx >> 12, item->mPos.vy >> 12, item->mPos.vz >> 12};
        // The flags are copied for each item because a rotated one replaces them with those of its
        // own frame.
        int l[3], h[3], f = flags;
        for (int k = 0; k < 3; k++) {
            l[k] = lo[k] - p[k];
            h[k] = hi[k] - p[k];
        }
        if (item->mAngles.vx || item->mAngles.vy || item->mAngles.vz) {
            const int r = model->Radius >> 12;
            // A quick rejection before the matrix work: the line's box lies wholly to one side of
            // a cube of half-width r around the item.
            if (l[0] > r || l[1] > r || l[2] > r || h[0] < -r || h[1] < -r || h[2] < -r) {
                item->mInquiry = st;
                continue;
            }
            MATRIX R, T;
            SVECTOR a{item->mAngles.vx, item->mAngles.vy, item->mAngles.vz, 0};
            RotMatrix(&a, &R);
            // The transpose of a rotation is its inverse, so it takes world offsets into the
            // item's axes.
            ZKSTUB_TransposeMatrix(&R, &T);
            // The segment's own ends go into the item's frame (the corners of its
            // box would give another segment whenever it runs against some axes).
            const int s[3] = {(line->Start.vx >> 12) - p[0], (line->Start.vy >> 12) - p[1],
                              (line->Start.vz >> 12) - p[2]};
            const int e[3] = {(line->End.vx >> 12) - p[0], (line->End.vy >> 12) - p[1], (line->End.vz >> 12) - p[2]};
            for (int row = 0; row < 3; row++) {
                int64_t a0 = 0, a1 = 0;
                for (int c = 0; c < 3; c++) {
                    a0 += int64_t(T.m[row][c]) * s[c];
                    a1 += int64_t(T.m[row][c]) * e[c];
                }
                l[row] = int(a0 >> 12);
                h[row] = int(a1 >> 12);
            }
            // Turning the line can change its direction on any axis, so the flags start again from
            // all set.
            f = 7;
            ZKSTUB_OrderBox(l, h, &f);
        }
        if (!MayHit(item, model, l, h, f, zero))
            item->mInquiry = st;
    }
}

// The same stamping for a null-terminated array of item pointers. Here the box moves to the item's
// world position and the line stays put; mAngles and mScale are not consulted, so the result only
// suits items without them.
void ZKSTUB_LineCheckCachedItems(CItem** items, int /*ignored*/, SCollisionLine* line, int stamp)
{
    if (!items)
        return;
    int lo[3], hi[3], flags;
    ZKSTUB_LineBox(line, lo, hi, &flags);
    const uint16_t st = uint16_t(stamp);
    for (CItem** at = items; *at; at++) {
        CItem* item = *at;
        if (SwitchedOff(item)) {
            item->mInquiry = st;
            continue;
        }
        if (item->mInquiry == st)
            continue;
        SModel* model = ItemModel(item);
        if (!model) {
            item->mInquiry = st;
            continue;
        }
        const int off[3] = {item->mPos.vx >> 12, item->mPos.vy >> 12, item->mPos.vz >> 12};
        int A[3], B[3];
        ZKSTUB_ItemBoxForLine(model, lo, hi, off, flags, A, B);
        const int d[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
        if (!ZKSTUB_SegmentHitsBox(lo, hi, A, B, d))
            item->mInquiry = st;
    }
}

// Puts each vertex, shifted by off, into the line's frame, where the line runs along z from 0 to
// length. The caller loads the light-colour matrix and its translation first and gives out room
// for NumVerts records. A nonzero result means all vertices share an outer side, so the line
// misses the model. A model with no vertices returns the full mask.
int ZKSTUB_LineTransformVertices(SModel* model, SLineVertex* out, int length, const int off[3])
{
    int all = LINEOUT_MASK;
    const SVertex* v = Model_Verts(model);
    for (int i = 0; i < model->NumVerts; i++) {
        _gte_reg_sv.vx = Low16(v[i].x + off[0]);
        _gte_reg_sv.vy = Low16(v[i].y + off[1]);
        _gte_reg_sv.vz = Low16(v[i].z + off[2]);
        gte_lcirtr();
        SLineVertex& o = out[i];
        o.x = Low16(_gte_reg_lv.vx);
        o.y = Low16(_gte_reg_lv.vy);
        o.z = Low16(_gte_reg_lv.vz);
        uint16_t code = 0;
        // A coordinate of exactly 0 sets neither bit, so a face that only touches the line is not
        // thrown out.
        if (o.x < 0)
            code |= LINEOUT_XNEG;
        else if (o.x > 0)
            code |= LINEOUT_XPOS;
        if (o.y < 0)
            code |= LINEOUT_YNEG;
        else if (o.y > 0)
            code |= LINEOUT_YPOS;
        if (o.z < 0)
            code |= LINEOUT_ZNEG;
        else if (o.z > length)
            code |= LINEOUT_ZFAR;
        o.outcode = code;
        all &= code;
    }
    return all;
}

void ZKSTUB_LineCheckFaces(SModel* model, SLineVertex* verts, SCollisionLine* line, CItem* item)
{
    // The caller's light-colour matrix takes the model into the line's frame;
    // the face normals need it unchanged for every face.
    const MATRIX lineFrame = _gte_reg_litcm;
    const int64_t far = int64_t(line->Length) + 2;
    const SVertex* normals = Model_Normals(model);
    bool hit = false;
    SFace* f = Model_FirstFace(model);
    for (int i = 0; i < model->NumFaces; i++, f = Face_Next(f)) {
        const uint32_t w3 = Face_Word3(f);
        // FaceRequireMask has a 0 in each bit a face must have set: a mask of 0xFFFFFFFE would
        // demand bit 0.
        if ((w3 & FaceExcludeMask) || (w3 | FaceRequireMask) != 0xFFFFFFFFu || ((w3 >> 16) & 3) == 1)
            continue;
        // verts and the model hold NumVerts entries, so a larger index would read past them.
        if (f->Vert[0] >= model->NumVerts || f->Vert[1] >= model->NumVerts || f->Vert[2] >= model->NumVerts ||
            f->Vert[3] >= model->NumVerts)
            continue;
        // Corners 0, 1, 2 and 3 (a triangle's fourth repeats its third); the
        // quad's outline runs 0, 1, 3, 2, so the diagonal 1-2 splits it in two.
        const SLineVertex& A = verts[f->Vert[0]];
        const SLineVertex& B = verts[f->Vert[1]];
        const SLineVertex& C = verts[f->Vert[2]];
        const SLineVertex& D = verts[f->Vert[3]];
        if (A.outcode & B.outcode & C.outcode & D.outcode & LINEOUT_MASK)
            continue;
        // Edge functions of the line's axis (x = y = 0) against the corners.
        _gte_reg_rotm.m[0][0] = A.x;
        _gte_reg_rotm.m[1][1] = B.x;
        _gte_reg_rotm.m[2][2] = C.x;
        _gte_reg_sv = SVECTOR{A.y, B.y, C.y, 0};
        gte_op0();
        const int32_t e1 = _gte_reg_lv.vx;
        int32_t e2 = _gte_reg_lv.vy, e3 = _gte_reg_lv.vz;
        // A negative e1 puts the axis beyond the diagonal, which a triangle does not cover. For a
        // quad, D replaces A; D, B, C wind the other way round, hence the changed signs.
        if (e1 < 0) {
            if (Face_Flags(f) & FACEFLAGS_TRIANGLE)
                continue;
            _gte_reg_rotm.m[0][0] = D.x;
            _gte_reg_sv = SVECTOR{D.y, B.y, C.y, 0};
            gte_op0();
            e2 = wrap::neg(_gte_reg_lv.vy);
            e3 = wrap::neg(_gte_reg_lv.vz);
        }
        if (e2 < 0 || e3 < 0)
            continue;
        // Normal holds eight times the index: 24 picks normal 3.
        const unsigned ni = f->Normal / 8u;
        if (ni >= model->NumNormals)
            continue;
        const SVertex& n = normals[ni];
        gte_SetColorMatrix(&lineFrame);
        _gte_reg_v0 = SVECTOR{n.x, n.y, n.z, 0};
        gte_lcv0();
        const int32_t den = _gte_reg_sv.vz;
        // Distance along the line: D's offset along the normal over the
        // normal's z; MAC3 is the same at the line's end (plus 2 units).
        const int64_t mac1 = int64_t(D.x) * _gte_reg_sv.vx + int64_t(D.y) * _gte_reg_sv.vy + int64_t(D.z) * den;
        // For a line of non-negative length this lets through only faces whose normal points back
        // towards the start, or lies square to the line with mac1 at 0. With Length 1000, den
        // -4096 and D.z 250 on a normal straight back, mac1 is -1024000, above mac3 at -4104192,
        // and the distance comes to 250.
        const int64_t mac3 = far * den;
        if (mac1 > 0 || mac1 < mac3)
            continue;
        if (den == 0)
            continue; // a face along the line is never crossed
        const int32_t t = int32_t(mac1 / den);
        // A trigger zone is noted but does not stop the line, and the note is made even if a
        // nearer solid face is already known.
        if (((w3 >> 16) & FU_TRIGGERZONE)) {
            if (line->ReportTriggers)
                TouchedTriggerModel = item->mModel;
            continue;
        }
        // NearestDist carries over from one item to the next, so the caller sets it before the
        // first. At equal distances the earlier face stays.
        if (t < line->NearestDist) {
            line->pHitItem = item;
            line->NearestDist = t;
            line->pHitFace = f;
            line->HitModel = item->mModel;
            LastHitFace = f;
            // The normal is kept in the model's own axes, not in the line's frame.
            LastHitNormal[0] = n.x;
            LastHitNormal[1] = n.y;
            LastHitNormal[2] = n.z;
            hit = true;
        }
    }
    gte_SetColorMatrix(&lineFrame);
    // The hit point belongs to the hit this call found; without one the record keeps its own.
    if (!hit || line->Length <= 0)
        return;
    // The fraction uses 4096 for the whole line: 250 of 1000 gives 1024.
    const int32_t frac = int32_t((int64_t(line->NearestDist) << 12) / line->Length);
    _gte_reg_lv = VECTOR{line->Start.vx, line->Start.vy, line->Start.vz, 0};
    _gte_reg_sv = SVECTOR{Low16(wrap::sub(line->End.vx, line->Start.vx) >> 12),
                          Low16(wrap::sub(line->End.vy, line->Start.vy) >> 12),
                          Low16(wrap::sub(line->End.vz, line->Start.vz) >> 12), 0};
    _gte_reg_dp = Low16(frac);
    // Whole units times a 4096ths fraction already have the 12 fraction bits of Start, so no shift
    // is needed: 400 units times 1024 adds 409600, which is 100 units. The 16-bit direction limits
    // a line to 32767 units per axis.
    gte_gpl0();
    line->HitPoint = CVector(_gte_reg_lv.vx, _gte_reg_lv.vy, _gte_reg_lv.vz);
}

// Multiplies the columns, not the rows, so the scale acts along the item's own axes before the
// rotation. A factor of 4096 leaves a column as it is, and the translation is not touched.
void ZKSTUB_ScaleMatrixByItem(CItem* item, MATRIX* m)
{
    const int16_t s[3] = {item->mScale.vx, item->mScale.vy, item->mScale.vz};
    for (int k = 0; k < 3; k++) {
        _gte_reg_dp = s[k];
        _gte_reg_sv = SVECTOR{m->m[0][k], m->m[1][k], m->m[2][k], 0};
        gte_gpf12();
        m->m[0][k] = _gte_reg_sv.vx;
        m->m[1][k] = _gte_reg_sv.vy;
        m->m[2][k] = _gte_reg_sv.vz;
    }
}

// Projects both ends with the rotation and translation the caller has loaded. The result is the
// nearer depth divided by 4: depths of 900 and 5000 give 225. It is capped at 4095 but not at the
// lower end, so a depth behind the camera comes back negative.
int ZKSTUB_ProjectLine(SClipLineBuf* line, SCamera* cam)
{
    for (int i = 0; i < 2; ++i) {
        const CVector& p = line->Point[i];
        // Whole units relative to the camera; the register keeps the low 16 bits.
        const SVECTOR v{int16_t(wrap::sub(p.vx >> 12, cam->PosX)), int16_t(wrap::sub(p.vy >> 12, cam->PosY)),
                        int16_t(wrap::sub(p.vz >> 12, cam->PosZ)), 0};
        gte_ldv0(&v);
        gte_rtps();
        line->ScreenXY[i] = _gte_reg_sxy2;
        line->Depth[i] = _gte_reg_lv.vz;
    }
    line->Zero = 0;
    line->One = 4096;
    const int z = std::min(line->Depth[0], line->Depth[1]) >> 2;
    return z >= 4096 ? 4095 : z;
}

void ZKSTUB_ResetForTest() { gZKStub = {}; }
CORVEL_RESET("zkstub", 380, ZKSTUB_ResetForTest)
