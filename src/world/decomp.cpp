/*
 * Gives an object the pose matrices of its current animation frame, from poses stored ready in the
 * region's file, from poses blended between stored ones, or from packed channels. Packed
 * animations are decoded whole into a buffer the object owns, and the matrices of one frame are
 * then built from it, parents before children. A key kept with the object tells which region,
 * load, part count, animation and frame the buffer holds, so a call redoes just the stale stage.
 * Stream sizes are checked against the chunk before decoding, and a release of the region makes
 * old buffers out of date.
 */
#include "world/decomp.h"

#include <algorithm>
#include <cstring>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "base/mem.h"
#include "world/objects/ob.h"
#include "world/m3dutils.h"
#include "world/spool.h"

#define DECOMP_ASSERT(cond, ...)                 \
    do {                                         \
        DEBUG_SetAssertSite(__FILE__, __LINE__); \
        ASSERTER((cond), __VA_ARGS__);           \
    } while (0)

// A check that the same object fails again each frame while its region's data
// stays as it is: reported once a region, until the region is loaded again.
#define DECOMP_ONCE(region, report, cond, ...)            \
    do {                                                  \
        if (!(cond) && FirstReport((region), (report))) { \
            DEBUG_SetAssertSite(__FILE__, __LINE__);      \
            ASSERTER(false, __VA_ARGS__);                 \
        }                                                 \
    } while (0)

namespace {

// One bit per check in a region's word. Where two places share a bit, as with kDoesNotFit, a
// report from one silences the other until the region is released.
enum Report : uint16_t {
    kNoAnims = 1 << 0,
    kBadAnim = 1 << 1,
    kUnloadedAnim = 1 << 2,
    kBadFrame = 1 << 3,
    kDoesNotFit = 1 << 4,
    kBadPacket = 1 << 5,
    kLodModels = 1 << 6,
    kNoHierarchy = 1 << 7,
    kBadHierarchy = 1 << 8,
    kOrderExists = 1 << 9,
    kCacheTooBig = 1 << 10,
};

struct State {
    // The reports each region has made since it was last loaded.
    uint16_t reported[MAXPSXS] = {};
    // How many times each region's data has been released: a cache built
    // under another count was built for another file.
    uint32_t released[MAXPSXS] = {};
};
State gState;

// True the first time a region fails this check.
bool FirstReport(int region, Report report)
{
    // There is no word to remember it in for a region outside the table, so such a failure is
    // reported each time.
    if (region < 0 || region >= MAXPSXS)
        return true;
    const bool first = (gState.reported[region] & report) == 0;
    gState.reported[region] = uint16_t(gState.reported[region] | report);
    return first;
}

struct ChannelShape {
    int type, step, keys, rest;
};

// Splits the header byte into type and key step. Frame 0 is stored apart, so frames - 1 are left
// to cover: header 0x23 with 12 frames is type 3, step 3, with 3 keys and a rest of 2 frames that
// gets a shorter last key.
ChannelShape Shape(uint8_t header, int frames)
{
    ChannelShape c;
    c.type = header & 0x0F;
    c.step = (header >> 4) + 1;
    if (c.step > 1) {
        c.keys = (frames - 1) / c.step;
        c.rest = (frames - 1) - c.keys * c.step;
    } else {
        c.keys = frames - 1;
        c.rest = 0;
    }
    return c;
}

// The stream's bytes as far as the memory it lies in goes; a byte past that
// reads as zero. A delta's three-byte window may reach two bytes past the
// channel's last byte, and those bits are shifted out of every value.
struct Reader {
    const uint8_t* end; // null: no bound known

    uint8_t At(const uint8_t* p) const
    {
        // Compared as integers, since p may already lie past the end of the block, where comparing
        // pointers has no defined meaning.
        return (end == nullptr || reinterpret_cast<uintptr_t>(p) < reinterpret_cast<uintptr_t>(end)) ? *p : 0;
    }
    int16_t Read16s(const uint8_t* p) const { return int16_t(uint16_t(At(p) | At(p + 1) << 8)); }
};

// The values from v up to the key n over `steps` frames, then n itself.
int16_t* Ramp(int16_t* out, int stride, int16_t v, int16_t n, int steps)
{
    // The step is cut towards zero and the key itself is written last, so the error does not build
    // up from key to key: 0 to 10 in 4 steps gives 2, 4, 6, 10.
    const int16_t d = int16_t((int(n) - int(v)) / steps);
    int16_t acc = v;
    for (int j = 1; j < steps; j++) {
        acc = int16_t(acc + d);
        *out = acc;
        out += stride;
    }
    *out = n;
    return out + stride;
}

int16_t* RampDelta(int16_t* out, int stride, int16_t v, int g, int steps)
{
    const int16_t d = int16_t(g / steps);
    int16_t acc = v;
    for (int j = 1; j < steps; j++) {
        acc = int16_t(acc + d);
        *out = acc;
        out += stride;
    }
    *out = int16_t(v + g);
    return out + stride;
}

} // namespace

const uint8_t* Decomp_DecodeChannel(const uint8_t* stream, int16_t* out, int stride, int frames)
{
    return Decomp_DecodeChannelBounded(stream, out, stride, frames, nullptr);
}

// Writes one value every stride entries and returns where the next channel begins. Type 15 is all
// zeros, 14 one constant, 0 has full 16-bit keys, and 1 to 13 have signed deltas of type + 1 bits.
// Apart from 14 and 15, the first value is written before the frame count is looked at, so out
// needs room for one.
const uint8_t* Decomp_DecodeChannelBounded(const uint8_t* s, int16_t* out, int stride, int frames, const uint8_t* end)
{
    const Reader in{end};
    const ChannelShape c = Shape(in.At(s++), frames);
    if (c.type == 15) {
        for (int i = 0; i < frames; i++, out += stride)
            *out = 0;
        return s;
    }
    if (c.type == 14) {
        const int16_t v = in.Read16s(s);
        for (int i = 0; i < frames; i++, out += stride)
            *out = v;
        return s + 2;
    }
    int16_t v = in.Read16s(s);
    s += 2;
    *out = v;
    out += stride;
    if (c.type == 0) {
        for (int k = 0; k < c.keys; k++) {
            const int16_t n = in.Read16s(s);
            s += 2;
            out = Ramp(out, stride, v, n, c.step);
            v = n;
        }
        if (c.rest > 0) {
            const int16_t n = in.Read16s(s);
            s += 2;
            out = Ramp(out, stride, v, n, c.rest);
        }
        return s;
    }
    const int b = c.type + 1;
    int e = 0;
    auto next = [&]() {
        // The 24-bit window is shifted until the delta's first bit is the top bit, and the signed
        // shift down extends its sign: with b 5 and e 0, a byte starting 11110 gives -2. At most 7
        // + 14 = 21 bits are needed, so three bytes suffice. From e 6, five more bits move s on by
        // one byte and leave e at 3.
        const uint32_t word = (uint32_t(in.At(s)) << 16 | uint32_t(in.At(s + 1)) << 8 | uint32_t(in.At(s + 2)))
                              << (e + 8);
        const int g = int32_t(word) >> (32 - b);
        s += (e + b) >> 3;
        e = (e + b) & 7;
        return g;
    };
    for (int k = 0; k < c.keys; k++) {
        const int g = next();
        out = RampDelta(out, stride, v, g, c.step);
        v = int16_t(v + g);
    }
    if (c.rest > 0) {
        const int g = next();
        out = RampDelta(out, stride, v, g, c.rest);
    }
    if (e != 0)
        s++;
    return s;
}

// Must agree with the decoder about where a channel ends. Type 4 at step 1 over 10 frames has 9
// deltas of 5 bits: 45 bits, 6 bytes, plus 3 for header and first value, makes 9.
int Decomp_ChannelBytes(const uint8_t* stream, const uint8_t* end, int frames)
{
    if (stream >= end)
        return -1;
    const long avail = long(end - stream);
    const ChannelShape c = Shape(*stream, frames);
    long need;
    if (c.type == 15) {
        need = 1;
    } else if (c.type == 14) {
        need = 3;
    } else if (c.type == 0) {
        need = 3 + 2L * std::max(c.keys, 0) + (c.rest > 0 ? 2 : 0);
    } else {
        // The channel ends at the byte boundary after its last delta. The
        // decoder's look-ahead past that is bounded where it reads, so it is
        // not counted against the chunk.
        const long b = c.type + 1;
        const long deltas = std::max(c.keys, 0) + (c.rest > 0 ? 1 : 0);
        need = 3 + (deltas * b + 7) / 8;
    }
    return need > avail ? -1 : int(need);
}

bool Decomp_AnimFits(const uint8_t* chunk, uint32_t bytes, uint32_t k, int parts, bool packed)
{
    if (!chunk || bytes < 4 || parts < 1)
        return false;
    const uint32_t count = Psx_Read32(chunk);
    // Bounds the table of 8-byte entries before one is read. Dividing the size rather than
    // multiplying the count keeps a huge count from overflowing.
    if (k >= count || count > (bytes - 4) / 8)
        return false;
    const uint32_t off = Psx_Read32(chunk + 4 + 8 * k), info = Psx_Read32(chunk + 8 + 8 * k);
    if (info == 0 || off > bytes)
        return false;
    const int frames = int(info & 0xFFFF);
    if (!packed) {
        // Poses are read in place as 16-bit words.
        if ((off & 3) != 0)
            return false;
        const int step = int(info >> 16) + 1;
        // One pose is stored every step frames: 10 frames at step 3 store 9 / 3 + 1 = 4, each
        // taking 24 bytes a part.
        const uint64_t stored = frames > 0 ? uint64_t((frames - 1) / step + 1) : 0;
        return stored * uint64_t(parts) * 24 <= bytes - off;
    }
    const uint8_t* p = chunk + off;
    const uint8_t* end = chunk + bytes;
    // A channel's start is known only from the length of the one before, so all six of each part
    // are walked in the decoder's order.
    for (int c = 0; c < parts * 6; c++) {
        const int n = Decomp_ChannelBytes(p, end, frames);
        if (n < 0)
            return false;
        p += n;
    }
    return true;
}

namespace {

// Parent-before-child order from the hierarchy; false when the table is not
// one tree over the parts.
bool BuildOrder(CSuper* s, const uint8_t* hier, uint32_t hierBytes, int parts)
{
    if (!Spool_CheckHierarchy(hier, hierBytes, parts)) {
        int roots = 0;
        for (int p = 0; p < parts && uint32_t(2 * p + 2) <= hierBytes; p++)
            roots += Psx_Read16(hier + 2 * p) == p;
        // Asked once for all three messages; with a question for each, the first would silence the
        // others.
        if (FirstReport(s->mRegion, kBadHierarchy)) {
            DECOMP_ASSERT(roots <= 1, "More than one root in hierarchy");
            DECOMP_ASSERT(roots >= 1, "No root found in hierarchy");
            DECOMP_ASSERT(false, "Error in calculating order");
        }
        return false;
    }
    DECOMP_ONCE(s->mRegion, kOrderExists, s->mpCalculationOrder == nullptr, "CalculationOrder array already exists?");
    if (!s->mpCalculationOrder)
        s->mpCalculationOrder = static_cast<uint16_t*>(Mem_New(unsigned(parts * 2), SMALLHEAP, 1, nullptr));
    uint16_t* order = s->mpCalculationOrder;
    int root = 0;
    for (int p = 0; p < parts; p++)
        if (Psx_Read16(hier + 2 * p) == p)
            root = p;
    s->mRoot = uint16_t(root);
    int n = 0;
    order[n++] = uint16_t(root);
    // The order array is its own queue: each part reached adds its children at the end. With
    // parents 1, 1, 0, 1 the root is part 1 and the order becomes 1, 0, 3, 2.
    for (int at = 0; at < n; at++)
        for (int p = 0; p < parts; p++)
            if (p != root && Psx_Read16(hier + 2 * p) == order[at])
                order[n++] = uint16_t(p);
    return n == parts;
}

// The buffer holds one matrix a part, then six values a part for each frame: three angles and an
// offset. The angles give a part's rotation outright, without the parent's; the offset is turned
// by the parent's matrix, so the parent's pose must be finished first.
void BuildPoses(CSuper* s, int parts)
{
    auto* poses = static_cast<SMatrix*>(s->mpDecompressedFrame);
    const int16_t* block = reinterpret_cast<const int16_t*>(poses + parts);
    const int16_t* frame = block + size_t(s->mFrame) * parts * 6;
    const uint8_t* hier = PSXRegions[s->mRegion].pHierarchy;
    for (int i = 0; i < parts; i++) {
        const int p = s->mpCalculationOrder[i];
        const int16_t* v = frame + p * 6;
        SVECTOR angles{v[0], v[1], v[2], 0};
        MATRIX m{};
        RotMatrix(&angles, &m);
        SMatrix& pose = poses[p];
        std::memcpy(pose.m, m.m, sizeof pose.m);
        if (i == 0) {
            pose.t[0] = v[3];
            pose.t[1] = v[4];
            pose.t[2] = v[5];
            continue;
        }
        const SMatrix& parent = poses[Psx_Read16(hier + 2 * p)];
        for (int r = 0; r < 3; r++) {
            int64_t sum =
                int64_t(parent.m[r][0]) * v[3] + int64_t(parent.m[r][1]) * v[4] + int64_t(parent.m[r][2]) * v[5];
            // 4096 is 1.0 in the matrix, hence the shift: 4096 x 10 comes back as 10, and a parent
            // at 100 puts the part at 110. The sum is held to 16 bits before the parent's position
            // is added.
            int64_t t = std::clamp<int64_t>(sum >> 12, -32768, 32767);
            pose.t[r] = int16_t(int16_t(t) + parent.t[r]);
        }
    }
    s->mDecompressedFrame = int8_t(s->mFrame);
    s->mAnimCache.frame = s->mFrame;
}

} // namespace

// Null means there is no pose to use, and callers must test for it. The reporting checks do not
// return by themselves, so the plain tests after them do. The result points into the region's data
// or a buffer, not to a copy the caller owns.
SMatrix* Decomp_GetAnimTransform(CSuper* s)
{
    DECOMP_ASSERT(s != nullptr, "NULL pSuper sent to Decomp_GetAnimTransform");
    if (!s || s->mRegion >= MAXPSXS)
        return nullptr;
    SPSXRegion& r = PSXRegions[s->mRegion];
    DECOMP_ONCE(s->mRegion, kNoAnims, r.pAnims != nullptr, "NULL pAnimFile in pSuper");
    if (!r.pAnims)
        return nullptr;
    const uint32_t count = Psx_Read32(r.pAnims);
    DECOMP_ONCE(s->mRegion, kBadAnim, s->mAnim < count, "Bad anim number in pSuper");
    if (s->mAnim >= count || count > (r.AnimBytes - 4) / 8)
        return nullptr;
    const uint32_t off = Psx_Read32(r.pAnims + 4 + 8 * s->mAnim), info = Psx_Read32(r.pAnims + 8 + 8 * s->mAnim);
    DECOMP_ONCE(s->mRegion, kUnloadedAnim, info != 0, "Can't play animation %d that is unloaded", s->mAnim);
    // The frame is held to the frame count itself, not to the whole info word,
    // whose key-step bits would let it run past the stored frames.
    const int frames = int(info & 0xFFFF);
    DECOMP_ONCE(s->mRegion, kBadFrame, s->mFrame >= 0 && s->mFrame < frames, "Bad frame number in pSuper");
    if (info == 0 || s->mFrame < 0 || s->mFrame >= frames)
        return nullptr;
    const int parts = Spool_ItemCount(s->mRegion);
    const int32_t tag = int32_t(Psx_Read32(r.pAnims - 8));
    if (tag == CHUNK_ANIMS) {
        if (!Decomp_AnimFits(r.pAnims, r.AnimBytes, s->mAnim, parts, false)) {
            if (FirstReport(s->mRegion, kDoesNotFit))
                DEBUG_printf("Animation %d does not fit region %s\n", s->mAnim, r.Name);
            return nullptr;
        }
        if (info >> 16)
            return M3dUtils_FillTweenBuffer(s);
        return reinterpret_cast<SMatrix*>(r.pAnims + off + size_t(s->mFrame) * parts * 24);
    }
    if (tag != CHUNK_ANIMS_PACKED) {
        DECOMP_ONCE(s->mRegion, kBadPacket, false, "Bad packet");
        return nullptr;
    }
    DECOMP_ONCE(s->mRegion, kLodModels, Spool_ModelCount(s->mRegion) == r.NumParts,
                "LOD models in zapped PSXs not supported yet");
    if (parts < 1 || parts > kMaxHierarchyParts)
        return nullptr;
    SAnimCacheKey& key = s->mAnimCache;
    // Tells a reloaded file from the one the cache was built on, which the region number alone
    // cannot.
    const uint32_t released = gState.released[s->mRegion];
    // Only this object's own caches go here: a rebind drops the rest, and a
    // caller (the hierarchy walk) may be filling the pose buffer now.
    if (s->mpDecompressedFrame && (key.region != s->mRegion || key.load != released || key.parts != parts))
        s->DropAnimCaches();
    if (!s->mpDecompressedFrame) {
        // Sized for the longest animation in the file, so changing animation reuses the buffer.
        // Ten parts and 30 frames take 240 + 3600 = 3840 bytes.
        uint32_t largest = 1;
        for (uint32_t k = 0; k < count; k++)
            largest = std::max(largest, Psx_Read32(r.pAnims + 8 + 8 * k) & 0xFFFF);
        DECOMP_ONCE(s->mRegion, kNoHierarchy, r.pHierarchy != nullptr, "Hierarchy required to decompress anim");
        if (!r.pHierarchy || !BuildOrder(s, r.pHierarchy, r.HierarchyBytes, parts))
            return nullptr;
        // The frame count comes from the file: a cache that cannot fit is
        // refused here rather than ending the program.
        const uint64_t bytes = uint64_t(parts) * 24 + uint64_t(largest) * parts * 12;
        s->mpDecompressedFrame = Mem_New(unsigned(bytes), BIGHEAP, 0, nullptr);
        if (!s->mpDecompressedFrame) {
            if (FirstReport(s->mRegion, kCacheTooBig))
                DEBUG_printf("Animation cache of %llu bytes does not fit, region %s\n",
                             static_cast<unsigned long long>(bytes), r.Name);
            // The order goes too, so that the next attempt builds it afresh instead of reporting
            // that it already exists.
            Mem_Delete(s->mpCalculationOrder);
            s->mpCalculationOrder = nullptr;
            return nullptr;
        }
        // -1 matches no animation or frame, which forces the decode below.
        key = {released, s->mRegion, parts, -1, -1};
    }
    if (key.anim != s->mAnim) {
        const int64_t need = int64_t(parts) * 24 + int64_t(std::max(frames, 1)) * parts * 12;
        // Checked when the animation changes, not at each frame. On failure the buffer and its key
        // are untouched and still agree.
        if (!Decomp_AnimFits(r.pAnims, r.AnimBytes, s->mAnim, parts, true) ||
            need > Mem_GetBlockSize(s->mpDecompressedFrame)) {
            if (FirstReport(s->mRegion, kDoesNotFit))
                DEBUG_printf("Animation %d does not fit region %s\n", s->mAnim, r.Name);
            return nullptr;
        }
        int16_t* block = reinterpret_cast<int16_t*>(static_cast<SMatrix*>(s->mpDecompressedFrame) + parts);
        const uint8_t* stream = r.pAnims + off;
        // A frame is parts x 6 values long, and that is the stride. With 3 parts, channel 2 of
        // part 1 in frame 4 lands at 4 x 18 + 6 + 2 = 80, where BuildPoses looks for it.
        for (int p = 0; p < parts; p++)
            for (int c = 0; c < 6; c++)
                stream =
                    Decomp_DecodeChannelBounded(stream, block + p * 6 + c, parts * 6, frames, r.pAnims + r.AnimBytes);
        s->mDecompressedAnim = uint8_t(s->mAnim);
        key.anim = s->mAnim;
        BuildPoses(s, parts);
    } else if (key.frame != s->mFrame) {
        BuildPoses(s, parts);
    }
    return static_cast<SMatrix*>(s->mpDecompressedFrame);
}

// Has to be called when a region's data goes. Objects' caches are not freed here; each finds the
// changed count at its next request and drops its own. Clearing the reports lets the next file be
// reported anew.
void Decomp_RegionReleased(int region)
{
    if (region >= 0 && region < MAXPSXS) {
        gState.reported[region] = 0;
        gState.released[region]++;
    }
}

void Decomp_ResetForTest() { gState = {}; }
CORVEL_RESET("decomp", 396, Decomp_ResetForTest)
