// Decoding a compressed animation and building a frame's poses for a 20-part model.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/mem.h"
#include "game/init.h"
#include "world/objects/ob.h"
#include "world/decomp.h"
#include "world/spool.h"

namespace {

// Builds a synthetic animation in memory, 60 frames with six channels for each of 20 parts, and
// times Decomp_GetAnimTransform on it. The Put helpers append little-endian bytes, Channel packs
// one delta stream, and Scene wraps the streams and a parent table in a region. GetScene builds
// that scene once, outside the timed loops, and both benchmarks share its CSuper, so each sets
// mAnim and mFrame itself.
constexpr int kParts = 20;
constexpr int kFrames = 60;

void Put8(std::vector<uint8_t>& b, int v) { b.push_back(uint8_t(v)); }
void Put16(std::vector<uint8_t>& b, int v)
{
    Put8(b, v & 0xFF);
    Put8(b, (v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, int(v & 0xFFFF));
    Put16(b, int(v >> 16));
}

// One channel of 6-bit deltas with a key every second frame.
void Channel(std::vector<uint8_t>& b, int seed)
{
    Put8(b, 0x15);
    Put16(b, seed * 7);
    // With 60 frames, 59 / 2 = 29 and the odd remainder adds one, so 30 deltas follow the start
    // value.
    const int deltas = (kFrames - 1) / 2 + ((kFrames - 1) % 2 ? 1 : 0);
    uint32_t acc = 0;
    int used = 0;
    for (int k = 0; k < deltas; k++) {
        acc = (acc << 6) | uint32_t(((k * 5 + seed) % 31 - 15) & 0x3F);
        used += 6;
        while (used >= 8) {
            // Put8 keeps only the low byte, so bits already written may stay in acc above the
            // pending ones.
            Put8(b, int(acc >> (used - 8)));
            used -= 8;
        }
    }
    // 30 deltas make 180 bits, or 22 bytes and 4 bits; the last byte is padded with zeros on the
    // right.
    if (used)
        Put8(b, int(acc << (8 - used)));
}

// A region holding a 20-part model's compressed animation and hierarchy.
struct Scene {
    std::vector<uint8_t> file;
    CSuper* super = nullptr;
    Scene()
    {
        Init_TakeGameBlock();
        Init_SetupHeaps(16);
        Spool_Init();
        std::vector<uint8_t> anim;
        Put32(anim, 1);
        Put32(anim, 12);
        Put32(anim, kFrames);
        for (int c = 0; c < kParts * 6; c++)
            Channel(anim, c);
        Put16(anim, 0);
        while (anim.size() % 4)
            Put8(anim, 0);
        std::vector<uint8_t> hier;
        // Part 5 gets parent 2, so a parent precedes its children; part 0 names itself.
        for (int p = 0; p < kParts; p++)
            Put16(hier, p == 0 ? 0 : (p - 1) / 2);
        // Header words: version, chunk list, item count (the part count).
        Put32(file, 0x20004);
        Put32(file, 0);
        Put32(file, kParts);
        file.resize(file.size() + 36 * kParts, 0);
        Put32(file, uint32_t(CHUNK_ANIMS_PACKED));
        Put32(file, uint32_t(anim.size()));
        const size_t animAt = file.size();
        file.insert(file.end(), anim.begin(), anim.end());
        Put32(file, uint32_t(CHUNK_HIER));
        Put32(file, uint32_t(hier.size()));
        const size_t hierAt = file.size();
        file.insert(file.end(), hier.begin(), hier.end());
        // Pointers are taken only after the last insert, because growth can move the bytes; until
        // then animAt and hierAt hold offsets.
        SPSXRegion& r = PSXRegions[0];
        r.Name[0] = 'b';
        r.pFile = file.data();
        r.FileSize = uint32_t(file.size());
        r.pAnims = file.data() + animAt;
        r.AnimBytes = uint32_t(anim.size());
        r.pHierarchy = file.data() + hierAt;
        r.HierarchyBytes = uint32_t(hier.size());
        r.State = 2;
        super = new CSuper;
        super->mRegion = 0;
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_DecodeAnimation(benchmark::State& state)
{
    CSuper* s = GetScene().super;
    for (auto _ : state) {
        s->mAnimCache.anim = -1; // force the channel decode
        s->mAnim = 0;
        s->mFrame = 0;
        benchmark::DoNotOptimize(Decomp_GetAnimTransform(s));
    }
}
BENCHMARK(BM_DecodeAnimation);

void BM_BuildFramePoses(benchmark::State& state)
{
    CSuper* s = GetScene().super;
    s->mAnim = 0;
    s->mFrame = 0;
    // This untimed call handles animation 0 first; the loop then leaves mAnimCache alone and
    // changes only the frame.
    Decomp_GetAnimTransform(s);
    int frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % kFrames;
        s->mFrame = int16_t(frame);
        benchmark::DoNotOptimize(Decomp_GetAnimTransform(s));
    }
}
BENCHMARK(BM_BuildFramePoses);

} // namespace
