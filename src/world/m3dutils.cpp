/*
 * Turns points on an object's parts into world positions, poses jointed objects, blends keyframed
 * animations and does vector sums in fixed point, where 4096 is one. Position queries ask PartPose
 * for a part's pose, which comes from the object's own pose buffer, the shared tween buffer or
 * Decomp_GetAnimTransform. M3dUtils_BuildLinks must run before M3dUtils_WalkHierarchy, which fills
 * the pose buffer from the animation and the joints. One tween buffer serves all objects, so a
 * pointer into it is good only until the next fill.
 */
#include "world/m3dutils.h"

#include <algorithm>
#include <cstring>

#include "runtime/debug.h"
#include "base/mem.h"
#include "platform/reset.h"
#include "world/objects/ob.h"
#include "world/decomp.h"
#include "world/spool.h"

#define UTILS_ASSERT(cond, ...)                  \
    do {                                         \
        DEBUG_SetAssertSite(__FILE__, __LINE__); \
        ASSERTER((cond), __VA_ARGS__);           \
    } while (0)

namespace {

struct State {
    // The poses of a tweened animation's parts, rebuilt by each fill.
    SMatrix tweenBuffer[kTweenBufferParts] = {};
};
State gState;

int Parts(const CSuper* o) { return Spool_ItemCount(o->mRegion); }

// Reads the object's row of the animation table: a 32-bit count, then an offset and an info word
// for each animation. The low half of info is the frame count; the high half is the key spacing
// less one, or zero if not tweened. On false neither output is written.
bool AnimEntry(const CSuper* o, uint32_t* off, uint32_t* info)
{
    if (o->mRegion >= MAXPSXS)
        return false;
    const SPSXRegion& r = PSXRegions[o->mRegion];
    if (!r.pAnims || r.AnimBytes < 4)
        return false;
    const uint32_t count = Psx_Read32(r.pAnims);
    // The count itself is held against the table's length: 28 bytes have room for (28 - 4) / 8 = 3
    // rows, so a count of 4 is refused.
    if (o->mAnim >= count || count > (r.AnimBytes - 4) / 8)
        return false;
    *off = Psx_Read32(r.pAnims + 4 + 8 * o->mAnim);
    *info = Psx_Read32(r.pAnims + 8 + 8 * o->mAnim);
    return true;
}

bool Tweened(const CSuper* o)
{
    uint32_t off, info;
    return AnimEntry(o, &off, &info) && (info >> 16) != 0 &&
           int32_t(Psx_Read32(PSXRegions[o->mRegion].pAnims - 8)) == CHUNK_ANIMS;
}

// The pose of one part for the object's current state; null when there is none.
const SMatrix* PartPose(CSuper* o, int part)
{
    if (part < 0 || part >= Parts(o))
        return nullptr;
    // A posed object is answered from its own buffer alone; a part beyond that buffer gives null,
    // not the animation's pose.
    if ((o->mFlags & ITEMFLAGS_POSED) && o->mpPoseBuffer)
        return part < o->mPoseCount ? &o->mpPoseBuffer[part] : nullptr;
    if (Tweened(o)) {
        uint32_t off, info;
        AnimEntry(o, &off, &info);
        // The interpolation does not check what it reads, so the part, the animation's extent and
        // the frame are tested first.
        if (part >= kTweenBufferParts ||
            !Decomp_AnimFits(PSXRegions[o->mRegion].pAnims, PSXRegions[o->mRegion].AnimBytes, o->mAnim, Parts(o),
                             false) ||
            o->mFrame < 0 || o->mFrame >= int(info & 0xFFFF))
            return nullptr;
        // Four vectors of three values make one matrix, so only this part's slot is refreshed.
        M3dUtils_InterpolatePose(4, int(info >> 16) + 1, PSXRegions[o->mRegion].pAnims, o, part, 1);
        return &gState.tweenBuffer[part];
    }
    SMatrix* poses = Decomp_GetAnimTransform(o);
    return poses ? &poses[part] : nullptr;
}

// The products are 64-bit so that large inputs do not overflow before the shift. in and out must
// be different arrays, as out is written while in is still being read.
void Rotate(const int16_t m[3][3], const int32_t in[3], int32_t out[3])
{
    for (int r = 0; r < 3; r++)
        out[r] = int32_t((int64_t(m[r][0]) * in[0] + int64_t(m[r][1]) * in[1] + int64_t(m[r][2]) * in[2]) >> 12);
}

void HookPosition(CVector* out, CSuper* o, const SHook* hook)
{
    const SMatrix* pose = PartPose(o, hook->part);
    if (!pose) {
        *out = o->mPos;
        return;
    }
    const int32_t h[3] = {hook->x, hook->y, hook->z};
    int32_t v[3];
    Rotate(pose->m, h, v);
    for (int i = 0; i < 3; i++)
        v[i] += pose->t[i];
    int32_t p[3];
    Rotate(o->mTransform.m, v, p);
    for (int i = 0; i < 3; i++)
        p[i] += o->mTransform.t[i];
    const int32_t pos[3] = {o->mPos.vx, o->mPos.vy, o->mPos.vz};
    int32_t res[3];
    // The position is taken out before the shift so that only the hook's offset is scaled from
    // sixteenths. With pos 40960, mTransform.t 10 and a rotated offset of 32, p is 42 and the
    // result is 40960 + ((172032 - 40960) >> 4) = 49152, two units further on.
    for (int i = 0; i < 3; i++)
        res[i] = pos[i] + int32_t((int64_t(p[i]) * 4096 - pos[i]) >> 4);
    out->Set(res[0], res[1], res[2]);
}

SMatrix JointRotation(const SJoint& j)
{
    SVECTOR a{j.rx, j.ry, j.rz, 0};
    MATRIX m{};
    RotMatrix(&a, &m);
    SMatrix s{};
    std::memcpy(s.m, m.m, sizeof s.m);
    return s;
}

} // namespace

// Keeps the address just past the count, so readers find the count 4 bytes before pHooks. The
// table is not copied and serves every object of the region; null removes it.
void M3dUtils_SetHookTable(CSuper* object, const void* table)
{
    if (!object || object->mRegion >= MAXPSXS)
        return;
    PSXRegions[object->mRegion].pHooks = table ? static_cast<const uint8_t*>(table) + 4 : nullptr;
}

void M3dUtils_GetHookPosition(CVector* out, CSuper* object, int hook)
{
    const uint8_t* hooks = object->mRegion < MAXPSXS ? PSXRegions[object->mRegion].pHooks : nullptr;
    if (!hooks || hook < 0 || uint32_t(hook) >= Psx_Read32(hooks - 4)) {
        UTILS_ASSERT(false, "Bad hook number %d", hook);
        *out = object->mPos;
        return;
    }
    SHook h;
    std::memcpy(&h, hooks + 8 * hook, sizeof h);
    // The flip bit alone decides: a skater carries the matrix bit beside it.
    const bool mirrored = (object->mExtraFlags & EXTRAFLAGS_FLIPANIM) != 0;
    // Negating the first column mirrors the hook in x. This changes the object itself, so it must
    // be undone after HookPosition or the object would stay flipped.
    if (mirrored)
        for (int r = 0; r < 3; r++)
            object->mTransform.m[r][0] = int16_t(-object->mTransform.m[r][0]);
    HookPosition(out, object, &h);
    if (mirrored)
        for (int r = 0; r < 3; r++)
            object->mTransform.m[r][0] = int16_t(-object->mTransform.m[r][0]);
}

void M3dUtils_GetDynamicHookPosition(CVector* out, CSuper* object, const SHook* hook)
{
    const bool table = object->mRegion < MAXPSXS &&
                       (PSXRegions[object->mRegion].pModelTable || PSXRegions[object->mRegion].pBuiltModels);
    UTILS_ASSERT(table, "Tried to get hook position with no model table");
    const bool part = table && hook->part < PSXRegions[object->mRegion].NumParts;
    UTILS_ASSERT(part, "Bad part number sent to M3dUtils_GetDynamicHookPosition");
    if (!part) {
        *out = object->mPos;
        return;
    }
    HookPosition(out, object, hook);
}

// Allocates the pose and joint buffers and resolves each link's parent. The hierarchy is not
// copied, and parentLink is written into it, so it must be writable and outlive its use here. Old
// buffer pointers are overwritten, so free them first. A length of 40 holds at most (40 - 4) / 12
// = 3 links.
void M3dUtils_BuildLinks(CSuper* object, void* hierarchy, uint32_t bytes)
{
    auto* h = static_cast<uint8_t*>(hierarchy);
    // The count is the file's word: links it puts past the hierarchy's end
    // are neither linked nor walked.
    const int links = bytes < 4 ? 0 : int(std::min<uint32_t>(Psx_Read16(h + 2), (bytes - 4) / sizeof(SLink)));
    const int parts = Parts(object);
    object->mpHierarchy = h;
    object->mpLinks = bytes >= 4 ? h + 4 : h;
    object->mpPoseBuffer = static_cast<SMatrix*>(Mem_New(unsigned(std::max(parts, 1) * 24), SMALLHEAP, 1, nullptr));
    object->mPoseCount = parts;
    object->mpJoints = Mem_New(unsigned(std::max(links, 1) * 12), SMALLHEAP, 1, nullptr);
    object->mJointCount = links;
    // Zeroed joints bend nothing, so a new object follows its animation.
    std::memset(object->mpJoints, 0, size_t(std::max(links, 1)) * 12);
    auto* l = static_cast<SLink*>(object->mpLinks);
    for (int i = 0; i < links; i++) {
        l[i].parentLink = -1;
        // Turns the parent's part number into a table index; the first match wins.
        for (int j = 0; j < links; j++)
            if (l[j].part == l[i].parentPart) {
                l[i].parentLink = int16_t(j);
                break;
            }
    }
}

// The hierarchy came from the caller, so it is forgotten but not freed. Cleared pointers make a
// second call harmless.
void M3dUtils_FreeLinks(CSuper* object)
{
    if (object->mpPoseBuffer)
        Mem_Delete(object->mpPoseBuffer);
    if (object->mpJoints)
        Mem_Delete(object->mpJoints);
    object->mpPoseBuffer = nullptr;
    object->mPoseCount = 0;
    object->mpJoints = nullptr;
    object->mJointCount = 0;
    object->mpLinks = nullptr;
    object->mpHierarchy = nullptr;
}

// Rebuilds the pose buffer in one pass over the links. They must stand in depth-first order, each
// parent ahead of its children, because the stack holds only the bends of the branch being walked.
void M3dUtils_WalkHierarchy(CSuper* o)
{
    if (!(o->mFlags & ITEMFLAGS_POSED) || !o->mpPoseBuffer || !o->mpJoints || !o->mpHierarchy)
        return;
    // The region may have more parts now than when the buffer was built.
    const int parts = std::min(Parts(o), int(o->mPoseCount));
    // Marks each pose as not yet written. As a matrix term 0x8000 is -8, while a rotation's terms
    // stay between -1 and 1.
    for (int p = 0; p < parts; p++)
        o->mpPoseBuffer[p].m[0][0] = int16_t(0x8000);
    SMatrix* base = Decomp_GetAnimTransform(o);
    if (!base)
        return;
    const int links = o->mJointCount;
    const auto* l = static_cast<const SLink*>(o->mpLinks);
    const auto* joints = static_cast<const SJoint*>(o->mpJoints);
    struct Entry {
        SMatrix m;
        int link;
    } stack[kMatrixStackDepth];
    int depth = 0;
    for (int i = 0; i < links; i++) {
        const int p = l[i].part;
        if (p >= parts)
            continue;
        const int parent = l[i].parentLink;
        // Drops bends from links later in the table than the parent, which belong to finished
        // branches. With links 1 and 2 stacked, a link whose parent is 1 drops 2 and keeps 1.
        while (depth > 0 && (parent < 0 || stack[depth - 1].link > parent))
            depth--;
        const SJoint& j = joints[i];
        if (j.rx || j.ry || j.rz || j.ox || j.oy || j.oz) {
            SMatrix m = base[p];
            m.t[0] = int16_t(m.t[0] + j.ox);
            m.t[1] = int16_t(m.t[1] + j.oy);
            m.t[2] = int16_t(m.t[2] + j.oz);
            SMatrix rot = JointRotation(j);
            SMatrix composed;
            ZKSTUB_CompSMatrix(&composed, &m, &rot);
            m = composed;
            if (depth > 0) {
                ZKSTUB_CompSMatrix(&composed, &stack[depth - 1].m, &m);
                m = composed;
            }
            UTILS_ASSERT(depth < kMatrixStackDepth, "Matrix stack overflow");
            // When the stack is full the part is still posed, but its bend is not handed to its
            // children.
            if (depth < kMatrixStackDepth) {
                // Taking the animated pose back out leaves the bend alone, which descendants then
                // apply to their own animated poses.
                ZKSTUB_CompSMatrixInverse(&stack[depth].m, &m, &base[p]);
                stack[depth].link = i;
                depth++;
            }
            o->mpPoseBuffer[p] = m;
        } else if (depth > 0) {
            ZKSTUB_CompSMatrix(&o->mpPoseBuffer[p], &stack[depth - 1].m, &base[p]);
        } else {
            o->mpPoseBuffer[p] = base[p];
        }
    }
    // Parts that no link reached still carry the mark; without tweening they take the animation's
    // pose.
    if (!Tweened(o))
        for (int p = 0; p < parts; p++)
            if (o->mpPoseBuffer[p].m[0][0] == int16_t(0x8000))
                o->mpPoseBuffer[p] = base[p];
}

const SMatrix* M3dUtils_Poses(CSuper* o, int* count)
{
    *count = 0;
    if (o->mFlags & ITEMFLAGS_POSED) {
        if (o->mpPoseBuffer)
            *count = std::max(int(o->mPoseCount), 0);
        return o->mpPoseBuffer;
    }
    const SMatrix* poses = Decomp_GetAnimTransform(o);
    if (poses)
        *count = poses == gState.tweenBuffer ? std::min(Parts(o), kTweenBufferParts) : Parts(o);
    return poses;
}

// Blends all parts at the current frame, which the caller must keep within the animation. The next
// fill, for whatever object, replaces the result.
SMatrix* M3dUtils_FillTweenBuffer(CSuper* o)
{
    uint32_t off, info;
    if (!AnimEntry(o, &off, &info) || (info >> 16) == 0)
        return nullptr;
    const int parts = Parts(o);
    UTILS_ASSERT(parts <= kTweenBufferParts, "Too many parts for TweenBuffer");
    if (parts > kTweenBufferParts)
        return nullptr;
    M3dUtils_InterpolatePose(4 * parts, int(info >> 16) + 1, PSXRegions[o->mRegion].pAnims, o, 0, parts);
    return gState.tweenBuffer;
}

// Keys stand every step frames, each with 12 values per part. The frame is turned into two keys,
// k0 and k1, and a weight t, where 4096 means wholly k1. Callers must pass a valid animation and
// frame.
void M3dUtils_InterpolatePose(int vectors, int step, const uint8_t* anims, CSuper* o, int firstPart, int partCount)
{
    (void)partCount;
    const uint32_t off = Psx_Read32(anims + 4 + 8 * o->mAnim), info = Psx_Read32(anims + 8 + 8 * o->mAnim);
    const int frames = int(info & 0xFFFF);
    const int parts = Parts(o);
    const uint8_t* data = anims + off;
    const int f = o->mFrame;
    int k0 = f - f % step, k1 = k0 + step;
    int t;
    if (k1 < frames) {
        // With step 4, frame 6 lies between keys 4 and 8, and t = 2 * 4096 / 4 = 2048, halfway.
        t = (f % step) * 4096 / step;
    } else if (o->mAnimMode == 1) {
        // The last key blends back into the first over the frames left: with 10 frames and step 4,
        // frame 9 has k0 = 8 and t = 4096 / (10 - 8) = 2048.
        k1 = 0;
        t = frames - k0 > 0 ? (f % step) * 4096 / (frames - k0) : 0;
    } else {
        // Past the last key the motion of the last two keys is carried on, so t can exceed 4096:
        // with 10 frames and step 4, frame 9 uses keys 4 and 8 and t = (5 << 12) / 4 = 5120. A
        // single key gives t = 0 and is held.
        k0 = std::max(k0 - step, 0);
        k1 = k1 - step;
        t = k1 != 0 && k1 != k0 ? ((f - k0) << 12) / (k1 - k0) : 0;
    }
    const int16_t* a =
        reinterpret_cast<const int16_t*>(data + size_t(parts) * (k0 / step) * 24 + size_t(firstPart) * 24);
    const int16_t* b =
        reinterpret_cast<const int16_t*>(data + size_t(parts) * (k1 / step) * 24 + size_t(firstPart) * 24);
    int16_t* out = &gState.tweenBuffer[firstPart].m[0][0];
    // Stops at the buffer's end: from part 29 at most 12 values are written.
    const int values = std::min(vectors * 3, (kTweenBufferParts - firstPart) * 12);
    for (int i = 0; i < values; i++)
        out[i] = t == 0 ? a[i] : int16_t(a[i] + ((t * (b[i] - a[i])) >> 12));
}

// Recovers the angles of a matrix built as Ry * Rx * Rz. The square root is the size of the x
// angle's cosine, so vx stays within a quarter turn of zero.
void M3dUtils_MatrixToAngles(CSVector* out, const MATRIX* m)
{
    const int m2 = m->m[0][2], m3 = m->m[1][0], m4 = m->m[1][1], m5 = m->m[1][2], m8 = m->m[2][2];
    out->vx = int16_t(ratan2(-m5, SquareRoot0(m2 * m2 + m8 * m8)));
    out->vy = int16_t(ratan2(m2, m8));
    out->vz = int16_t(ratan2(m3, m4));
}

void M3dUtils_Normalize(CVector* v)
{
    // The bound keeps the sum of squares in 32 bits: 3 * 26754 * 26754 = 2147329548, just under
    // 2^31. Halving all three components together keeps the direction.
    auto big = [](int32_t c) { return c > 26754 || c < -26754; };
    while (big(v->vx) || big(v->vy) || big(v->vz)) {
        v->vx >>= 1;
        v->vy >>= 1;
        v->vz >>= 1;
    }
    const int d = SquareRoot0(v->vx * v->vx + v->vy * v->vy + v->vz * v->vz);
    if (d == 0) {
        v->Set(4096, 0, 0);
        return;
    }
    v->Set(int32_t(int64_t(v->vx) * 4096 / d), int32_t(int64_t(v->vy) * 4096 / d), int32_t(int64_t(v->vz) * 4096 / d));
}

namespace {

struct V3 {
    int64_t x, y, z;
};

V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

bool OutOfRange(const V3& v)
{
    auto big = [](int64_t c) { return c > 26754 || c < -26754; };
    return big(v.x) || big(v.y) || big(v.z);
}

V3 Shr(const V3& v, int k) { return {v.x >> k, v.y >> k, v.z >> k}; }

// The difference a - b in whole units, cut to 16 bits, so the points must lie within 32767 units
// of each other on each axis.
V3 Whole(const CVector& a, const CVector& b)
{
    return {int16_t((a.vx - b.vx) >> 12), int16_t((a.vy - b.vy) >> 12), int16_t((a.vz - b.vz) >> 12)};
}

// Parameter (4096 = the far end) and point of the closest approach on one segment.
void Side(const V3& n, int k, int64_t nn, const V3& m0, const CVector& start, const CVector& finish, const V3& dir,
          CVector* point, int* param)
{
    V3 m = Shr(m0, k);
    int k2 = 0;
    while (OutOfRange(m)) {
        m = Shr(m, 1);
        k2++;
    }
    // The normal gets the same extra shift as m, and nn twice that shift, so the scale cancels out
    // of num / den.
    const V3 ns = Shr(n, k2);
    const int64_t num = ns.x * m.x + ns.y * m.y + ns.z * m.z;
    const int64_t den = nn >> (2 * k2);
    if (num < 0) {
        *point = start;
        *param = 0;
        return;
    }
    // This also catches a den shifted down to zero, so the division below has a positive divisor.
    if (num >= den) {
        *point = finish;
        *param = 4096;
        return;
    }
    // A large den is shifted down instead of num being shifted up. For a small one, num 100 and
    // den 400 give 409600 / 400 = 1024, a quarter of the way.
    const int64_t t = den >= (1 << 20) ? num / (den >> 12) : (num << 12) / den;
    *param = int(t);
    point->Set(int32_t(((start.vx >> 12) + ((t * dir.x) >> 12)) << 12),
               int32_t(((start.vy >> 12) + ((t * dir.y) >> 12)) << 12),
               int32_t(((start.vz >> 12) + ((t * dir.z) >> 12)) << 12));
}

// The point of a segment nearest to a point (whole units), clamped to the
// segment; a segment of no length gives its far end.
void NearestOnSegment(const CVector& start, const CVector& finish, const V3& dir, const CVector& to, CVector* point,
                      int* param)
{
    const int64_t len2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    if (len2 == 0) {
        *point = finish;
        *param = 4096;
        return;
    }
    const V3 w = Whole(to, start);
    const int64_t num = std::clamp<int64_t>(w.x * dir.x + w.y * dir.y + w.z * dir.z, 0, len2);
    *param = int((num << 12) / len2);
    // Rounded to the nearest whole unit, so that a point over the segment
    // projects onto it exactly.
    const auto along = [&](int64_t d) {
        // Half the divisor is added away from zero because the division truncates toward it.
        const int64_t p = num * d;
        return (p >= 0 ? p + len2 / 2 : p - len2 / 2) / len2;
    };
    point->Set(int32_t(((start.vx >> 12) + along(dir.x)) << 12), int32_t(((start.vy >> 12) + along(dir.y)) << 12),
               int32_t(((start.vz >> 12) + along(dir.z)) << 12));
}

} // namespace

// Solves for the point on each line where the common normal n = u x v meets it, clamping each to
// its own segment. Points are 20.12, parameters run from the first end, and the distance returned
// is in whole units.
int M3dUtils_ClosestApproach(const CVector* p0, const CVector* p1, const CVector* q0, const CVector* q1,
                             CVector* pointP, int* paramP, CVector* pointQ, int* paramQ)
{
    const V3 u = Whole(*p1, *p0), v = Whole(*q1, *q0), w = Whole(*p0, *q0);
    V3 n = Cross(u, v);
    int k = 0;
    while (OutOfRange(n)) {
        n = Shr(n, 1);
        k++;
    }
    const int64_t nn = n.x * n.x + n.y * n.y + n.z * n.z;
    if (nn == 0) {
        // Parallel (or a segment of no length): the crossing formula has no
        // answer, and taking both far ends would put the nearest points
        // wherever the segments end. The point of q nearest to p's far end,
        // then the point of p nearest to that, are a closest pair.
        NearestOnSegment(*q0, *q1, v, *p1, pointQ, paramQ);
        NearestOnSegment(*p0, *p1, u, *pointQ, pointP, paramP);
    } else {
        Side(n, k, nn, Cross(v, w), *p0, *p1, u, pointP, paramP);
        Side(n, k, nn, Cross(u, w), *q0, *q1, v, pointQ, paramQ);
    }
    const int64_t dx = (pointP->vx - pointQ->vx) >> 12, dy = (pointP->vy - pointQ->vy) >> 12,
                  dz = (pointP->vz - pointQ->vz) >> 12;
    // The square root takes an int, so distances beyond about 46340 units all read as that.
    return SquareRoot0(int(std::min<int64_t>(dx * dx + dy * dy + dz * dz, 0x7FFFFFFF)));
}

void M3dUtils_PartPointToWorld(CVector* out, CSuper* o, int part, const SVECTOR* point)
{
    const SMatrix* pose = PartPose(o, part);
    if (!pose) {
        *out = o->mPos;
        return;
    }
    const int32_t in[3] = {point->vx, point->vy, point->vz};
    int32_t v[3];
    Rotate(pose->m, in, v);
    for (int i = 0; i < 3; i++)
        v[i] += pose->t[i];
    // The rotation is built afresh from mAngles, so unlike the hook queries this does not depend
    // on mTransform.
    SVECTOR angles{o->mAngles.vx, o->mAngles.vy, o->mAngles.vz, 0};
    MATRIX rot{};
    RotMatrix(&angles, &rot);
    int32_t w[3];
    Rotate(rot.m, v, w);
    // Part coordinates are sixteenths of a unit.
    out->Set(o->mPos.vx + w[0] * 256, o->mPos.vy + w[1] * 256, o->mPos.vz + w[2] * 256);
}

void M3dUtils_ResetForTest() { gState = {}; }
CORVEL_RESET("m3dutils", 395, M3dUtils_ResetForTest)
