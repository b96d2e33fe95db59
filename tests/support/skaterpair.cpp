/*
 * Builds an animation file and a model file in memory, serialises them for a loader, and makes an
 * object on a region already loaded from them. Every animation kind takes its translations from
 * SkaterPairPose, so one function gives the expected place of a part whatever the encoding.
 */
#include "support/skaterpair.h"

#include <vector>

#include "render/m3ddefs.h"
#include "world/m3d.h"
#include "world/objects/ob.h"

namespace fixture {

Pose SkaterPairPose(int part, int frame)
{
    // Parts in rows of eight, six units apart; each frame moves them back a unit.
    Pose p;
    // Sixteenths of a unit: 96 is six units, so columns 0 to 7 run from -336 to 336, centred on
    // zero.
    p.t[0] = std::int16_t((part % 8) * 96 - 336);
    p.t[1] = std::int16_t((part / 8) * 96 - 192);
    p.t[2] = std::int16_t(16 * frame);
    return p;
}

// Each model adds 4 to all three colour bytes: model 2 gives 0x182838. No byte carries into the
// next up to model 51.
std::uint32_t SkaterPairColour(int model) { return 0x00102030u + std::uint32_t(model) * 0x00040404u; }

namespace {

PsxChunk Anims(SkaterAnim kind, int parts)
{
    if (kind == SkaterAnim::Packed) {
        // Angles of zero; part 0's offsets are its place, the others' their
        // place from part 0's.
        PackedAnim a;
        a.frames = kSkaterPairFrames;
        for (int p = 0; p < parts; p++) {
            for (int c = 0; c < 3; c++)
                a.channels.push_back(EncodeChannel(std::vector<std::int16_t>(kSkaterPairFrames, 0), 0, 1));
            for (int c = 0; c < 3; c++) {
                std::vector<std::int16_t> values;
                for (int f = 0; f < kSkaterPairFrames; f++) {
                    const Pose at = SkaterPairPose(p, f), root = SkaterPairPose(0, f);
                    // Part 9 at frame 1 is (-240, -96, 16) and part 0 is (-336, -192, 16), so (96,
                    // 96, 0) is stored.
                    values.push_back(p == 0 ? at.t[c] : std::int16_t(at.t[c] - root.t[c]));
                }
                a.channels.push_back(EncodeChannel(values, 0, 1));
            }
        }
        return PackedAnimChunk({a});
    }
    RawAnim a;
    a.frames = kSkaterPairFrames;
    // A tweened animation keeps every second frame and blends between them.
    a.keyStep = kind == SkaterAnim::Tween ? 2 : 1;
    // With a step of 2, frames 0 and 2 are stored; halfway between their depths 0 and 32 lies 16,
    // just what SkaterPairPose gives for frame 1.
    for (int f = 0; f < kSkaterPairFrames; f += a.keyStep)
        for (int p = 0; p < parts; p++)
            a.poses.push_back(SkaterPairPose(p, f));
    return RawAnimChunk({a});
}

PsxModel PartModel(int k)
{
    PsxModel m;
    m.verts = {{-32, -32, 0, 0}, {32, -32, 0, 0}, {-32, 32, 0, 0}, {32, 32, 0, 0}};
    m.normals = {{0, 0, -4096, 0}};
    PsxFace f = Quad(0, 1, 2, 3);
    f.colour = SkaterPairColour(k);
    m.faces.push_back(f);
    return m;
}

} // namespace

SkaterPair MakeSkaterPair(SkaterAnim kind, int parts, int models)
{
    SkaterPair pair;
    pair.anims.models.push_back(PartModel(0));
    for (int p = 0; p < parts; p++)
        pair.anims.items.push_back({0, 0, 0, 0, 0});
    std::vector<std::uint16_t> parents(std::size_t(parts), 0);
    pair.anims.chunks.push_back(HierChunk(parents));
    pair.anims.chunks.push_back(Anims(kind, parts));
    for (int k = 0; k < models; k++)
        pair.model.models.push_back(PartModel(k));
    // All items name model 0, so `models` may differ from `parts` without an item pointing past
    // the models.
    for (int p = 0; p < parts; p++)
        pair.model.items.push_back({0, 0, 0, 0, 0});
    return pair;
}

// The caller owns the returned object. The region is narrowed to a byte, so pass one that loaded:
// -1 would become 255.
CSuper* NewPairSkater(int region, int x, int y, int z)
{
    auto* s = new CSuper;
    s->mRegion = std::uint8_t(region);
    s->mModel = 0;
    s->mpLight = &M3d_DefaultLight;
    s->mPos = CVector(x * 4096, y * 4096, z * 4096);
    M3d_BuildTransform(s);
    return s;
}

Bytes SkaterPairInput(const SkaterPair& pair)
{
    const Bytes anims = BuildPsx(pair.anims).bytes;
    Bytes b = "PAIR";
    // The length marks where the animation file ends and the model file begins.
    put32(b, std::uint32_t(anims.size()));
    return b + anims + BuildPsx(pair.model).bytes;
}

} // namespace fixture
