/*
 * Assembles the composite skater's models from the chosen parts of the default model and ties
 * their joints together. Stitch vertices are numbered by their order through all models, and a
 * ghost vertex stores the number of its stitch, times 8, in x instead of a position.
 * Create_StitchModels copies the parts and converts those numbers from source order to slot order.
 * Create_FindSeams must come after it, because it adds new stitches to the copies. Whatever adds
 * or moves a stitch has to renumber the ghosts that refer to later ones.
 */
#include "game/custom/createstitch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/mem.h"
#include "runtime/debug.h"
#include "runtime/matrix.h"
#include "world/decomp.h"
#include "world/objects/ob.h"
#include "world/spool.h"

namespace {

// The composite's model slots, or null when the region has none.
SModel** Slots(int region)
{
    if (region < 0 || region >= MAXPSXS)
        return nullptr;
    return PSXRegions[region].pBuiltModels;
}

bool Hidden(const SModel* m) { return (m->Flags & MODELFLAGS_INVISIBLE) != 0; }

// Normals stand one per vertex (then one per face) only in models that have
// them so; in others a normal index says nothing about a vertex.
SVertex* VertexNormal(SModel* m, int i)
{
    if (m->NumNormals != m->NumVerts + m->NumFaces || i >= m->NumNormals)
        return nullptr;
    return &Model_Normals(m)[i];
}

// The number starts above the low three bits of x, so adding 8 moves a ghost on by one stitch. The
// matching normal holds the same number and has to move with it.
void AddToNumber(SModel* m, int i, int add)
{
    SVertex& v = Model_Verts(m)[i];
    v.x = int16_t(v.x + add);
    if (SVertex* n = VertexNormal(m, i))
        n->x = int16_t(n->x + add);
}

// Makes vertex i of build model a a stitch and vertex j of build model b its
// ghost, numbering the new stitch by the stitches before it.
void MakeStitch(SModel** slots, int a, int i, int b, int j)
{
    SVertex* v = &Model_Verts(slots[a])[i];
    // A vertex that is a stitch already keeps its number, so no ghost moves and one stitch can
    // serve several ghosts.
    const bool already = (v->flags & VERTEXFLAGS_STITCH) != 0;
    int c = 0;
    bool reached = false;
    // One pass both counts and renumbers. c stops growing once v is reached and is then the number
    // of v. With three stitches before v, c is 3: a later ghost holding 3 (x = 24) moves to 4 (x =
    // 32), while one holding 2 stays.
    for (int m = 0; m < kBuildModels; m++) {
        SModel* model = slots[m];
        if (!model)
            continue;
        SVertex* w = Model_Verts(model);
        for (int k = 0; k < model->NumVerts; k++) {
            if (&w[k] == v) {
                reached = true;
                continue;
            }
            // Make room for the new number.
            if (!already && (w[k].flags & VERTEXFLAGS_GHOST) && !(w[k].flags & VERTEXFLAGS_STITCH) &&
                (w[k].x >> 3) >= c)
                AddToNumber(model, k, 8);
            if (!reached && (w[k].flags & VERTEXFLAGS_STITCH))
                c++;
        }
    }
    v->flags = int16_t(v->flags | VERTEXFLAGS_STITCH);
    if (SVertex* n = VertexNormal(slots[a], i))
        n->flags = int16_t(n->flags | NORMALFLAGS_STITCH);
    // The ghost gives up its own position for the stitch number; the flags it had before are kept.
    SVertex* g = &Model_Verts(slots[b])[j];
    *g = SVertex{int16_t(c * 8), 0, 0, int16_t(g->flags | VERTEXFLAGS_GHOST)};
    if (SVertex* n = VertexNormal(slots[b], j))
        *n = SVertex{int16_t(c * 8), 0, 0, int16_t(n->flags | NORMALFLAGS_GHOST)};
}

// Where a vertex stands in its part's pose: the 12-bit rotate, then translate.
void Place(const SMatrix& pose, const SVertex& v, int out[3])
{
    // The products are summed in 64 bits so that large coordinates cannot overflow before the
    // shift. A factor of 4096 stands for 1.0: with m[r][0] = 4096, the other two 0, v.x = 100 and
    // t[r] = 50, the result is 150.
    for (int r = 0; r < 3; r++)
        out[r] = int((int64_t(pose.m[r][0]) * v.x + int64_t(pose.m[r][1]) * v.y + int64_t(pose.m[r][2]) * v.z) >> 12) +
                 pose.t[r];
}

// Positions are compared in the source models, because MakeStitch overwrites the positions of
// ghosts in the copies. The equal vertex counts demanded here let i and j index the source model
// and its copy alike.
void StitchPair(const SMatrix* poses, int poseCount, int sourceRegion, SModel** slots, const PART_MAP* map, int a,
                int b)
{
    const int sa = Create_SourceIndex(map, a), sb = Create_SourceIndex(map, b);
    SModel* ma = Spool_Model(sourceRegion, sa);
    SModel* mb = Spool_Model(sourceRegion, sb);
    const bool ok = ma && mb && slots[a] && slots[b] && sa < poseCount && sb < poseCount &&
                    slots[a]->NumVerts == ma->NumVerts && slots[b]->NumVerts == mb->NumVerts;
    ASSERT_HERE(ok, "No seam models %d %d", a, b);
    if (!ok)
        return;
    const SVertex* va = Model_Verts(ma);
    const SVertex* vb = Model_Verts(mb);
    for (int i = 0; i < ma->NumVerts; i++) {
        int pa[3];
        Place(poses[sa], va[i], pa);
        for (int j = 0; j < mb->NumVerts; j++) {
            int pb[3];
            Place(poses[sb], vb[j], pb);
            // Vertices meet when they differ by at most 9 units on each axis. The search goes on
            // after a hit, so one vertex of a can get several ghosts, and a vertex of b close to
            // several of a ends up with the number of the last.
            if (std::abs(pa[0] - pb[0]) < 10 && std::abs(pa[1] - pb[1]) < 10 && std::abs(pa[2] - pb[2]) < 10)
                MakeStitch(slots, a, i, b, j);
        }
    }
}

} // namespace

// The first matching entry decides. A null map gives -1, as does an entry whose part is not
// chosen.
int Create_BuildIndex(const PART_MAP* map, int source)
{
    for (int i = 0; map && i < kPartMapEntries; i++)
        if (map[i].source == source)
            return map[i].build;
    return -1;
}

int Create_SourceIndex(const PART_MAP* map, int build)
{
    for (int i = 0; map && i < kPartMapEntries; i++)
        if (map[i].build == build)
            return map[i].source;
    return -1;
}

bool Create_IsMapped(const PART_MAP* map, int source) { return Create_BuildIndex(map, source) != -1; }

int Create_CountStitches(const SModel* model)
{
    if (!model)
        return 0;
    // The vertices follow the model header directly in memory.
    const SVertex* v = reinterpret_cast<const SVertex*>(model + 1);
    int n = 0;
    for (int i = 0; i < model->NumVerts; i++)
        n += (v[i].flags & VERTEXFLAGS_STITCH) != 0;
    return n;
}

int Create_ModelSize(SModel* model)
{
    // Vertices and normals take 8 bytes each, so 10 vertices and 14 normals add 192 to the header.
    // Faces vary in length and have to be walked. Create_StitchModels allocates and copies exactly
    // this many bytes.
    int bytes = int(sizeof(SModel)) + 8 * (model->NumVerts + model->NumNormals);
    SFace* f = Model_FirstFace(model);
    for (int k = 0; k < model->NumFaces; k++, f = Face_Next(f))
        bytes += int(Face_Bytes(f));
    return bytes;
}

// Stitch counts of 2, 0 and 3 give the log 0, 2, 2. The caller provides room for one entry per
// model of the region.
void Create_LogStitches(int region, int* log)
{
    const int models = Spool_ModelCount(region);
    int total = 0;
    for (int m = 0; m < models; m++) {
        log[m] = total;
        total += Create_CountStitches(Spool_Model(region, m));
    }
}

void Create_StitchModels(int sourceRegion, int buildRegion, const PART_MAP* map)
{
    ASSERT_HERE(sourceRegion >= 0 && sourceRegion < MAXPSXS, "No source region");
    ASSERT_HERE(Slots(buildRegion) != nullptr, "No build region");
    ASSERT_HERE(map != nullptr, "No mapping between source and build models");
    SModel** slots = Slots(buildRegion);
    if (sourceRegion < 0 || sourceRegion >= MAXPSXS || !slots || !map)
        return;

    // Source numbers count the stitches of all models, chosen or not, so the log covers the hidden
    // ones too.
    const int sources = Spool_ModelCount(sourceRegion);
    std::vector<int> sourceLog(size_t(sources > 0 ? sources : 1));
    Create_LogStitches(sourceRegion, sourceLog.data());

    // Copy the chosen models into their slots.
    SPSXRegion& build = PSXRegions[buildRegion];
    // The composite can be rebuilt in the same region: its old models are freed first, and the
    // count stays 0 until the new copies are in place.
    build.BuiltModelCount = 0;
    for (int b = 0; b < kBuildModels; b++)
        if (slots[b]) {
            Mem_Delete(slots[b]);
            slots[b] = nullptr;
        }
    int copied = 0;
    for (int s = 0; s < sources; s++) {
        SModel* m = Spool_Model(sourceRegion, s);
        if (!m || Hidden(m))
            continue;
        const int b = Create_BuildIndex(map, s);
        ASSERT_HERE(b >= 0 && b < kBuildModels, "No build model for part %d", s);
        if (b < 0 || b >= kBuildModels)
            continue;
        ASSERT_HERE(slots[b] == nullptr, "Possible memory leak");
        if (slots[b])
            Mem_Delete(slots[b]);
        const int size = Create_ModelSize(m);
        slots[b] = static_cast<SModel*>(Mem_New(unsigned(size), SMALLHEAP, 1, nullptr));
        std::memcpy(slots[b], m, size_t(size));
        copied++;
    }
    ASSERT_HERE(copied == kBuildModels, "Inappropriate part count");
    build.BuiltModelCount = uint32_t(copied < kBuildModels ? copied : kBuildModels);

    // Renumber the ghosts from the source's numbering to the build's.
    int buildLog[kBuildModels] = {};
    // An empty slot counts as having no stitches, so the numbering simply runs on past it.
    for (int b = 0, total = 0; b < kBuildModels; b++) {
        buildLog[b] = total;
        total += Create_CountStitches(slots[b]);
    }
    for (int b = 0; b < kBuildModels; b++) {
        SModel* m = slots[b];
        if (!m)
            continue;
        SVertex* v = Model_Verts(m);
        for (int i = 0; i < m->NumVerts; i++) {
            if (!(v[i].flags & VERTEXFLAGS_GHOST))
                continue;
            const int s = v[i].x >> 3;
            // The owner is the first mapped model whose successor's log entry lies above s. With a
            // source log of 0, 4, 4, 8 and all models mapped, s = 5 belongs to model 2. The last
            // model has no entry after it to compare with, so it is the default.
            int owner = sources - 1;
            for (int k = 1; k < sources; k++)
                if (Create_IsMapped(map, k - 1) && s < sourceLog[size_t(k)]) {
                    owner = k - 1;
                    break;
                }
            const int ob = owner >= 0 ? Create_BuildIndex(map, owner) : -1;
            ASSERT_HERE(ob >= 0 && ob < kBuildModels, "Invalid ghost vertex %d %d", owner, ob);
            if (ob < 0 || ob >= kBuildModels)
                continue;
            // Only the start of the owner's stitches changes; the place within the owner stays. If
            // the owner begins at 4 in the source and at 6 in the build, stitch 5 becomes 7 and x
            // goes from 40 to 56.
            AddToNumber(m, i, (buildLog[ob] - sourceLog[size_t(owner)]) * 8);
        }
    }
}

// The joints are compared in a real pose, so a temporary body is created from sourceName and set
// to animation 0, frame 0, to supply one matrix per part. The models themselves come from
// sourceRegion. The slots must already be filled, as StitchPair reports and skips a pair that
// lacks a model.
void Create_FindSeams(const char* sourceName, int sourceRegion, int buildRegion, const PART_MAP* map)
{
    ASSERT_HERE(sourceName != nullptr, "No filename");
    ASSERT_HERE(sourceRegion >= 0 && sourceRegion < MAXPSXS, "No source region");
    ASSERT_HERE(Slots(buildRegion) != nullptr, "No build region");
    ASSERT_HERE(map != nullptr, "No part map");
    SModel** slots = Slots(buildRegion);
    if (!sourceName || sourceRegion < 0 || sourceRegion >= MAXPSXS || !slots || !map)
        return;
    const bool found = Spool_FindRegion(sourceName) >= 0;
    ASSERT_HERE(found, "Region not found");
    if (!found)
        return;
    auto* body = new CSuper;
    body->InitItem(sourceName);
    body->mAnim = 0;
    body->mFrame = 0;
    const SMatrix* poses = Decomp_GetAnimTransform(body);
    ASSERT_HERE(poses != nullptr, "No animation in %s", sourceName);
    if (poses) {
        // The poses stand one per part of the animation.
        const int count = Spool_ItemCount(body->mRegion);
        StitchPair(poses, count, sourceRegion, slots, map, 0, 1);
        StitchPair(poses, count, sourceRegion, slots, map, 2, 3);
    }
    // The body goes last, after the poses obtained through it have been used, and also when there
    // were none.
    delete body;
}
