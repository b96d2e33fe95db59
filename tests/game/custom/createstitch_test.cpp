#include "game/custom/createstitch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/mem.h"
#include "game/custom/createparts.h"
#include "support/createfiles.h"
#include "support/logfile.h"
#include "support/model_env.h"
#include "world/spool.h"

using namespace fixture;

namespace {

constexpr int kVertexStitch = 1, kVertexGhost = 2;

class Stitching : public ::testing::Test, public ModelEnv {
protected:
    void SetUp() override
    {
        Start(320, 240, false);
        StartTestLog();
    }
    void TearDown() override
    {
        FreeBuild();
        Stop();
    }

    // The composite's region: 19 empty model slots.
    int NewBuildRegion()
    {
        build = Spool_NewRegion();
        EXPECT_GE(build, 0);
        SPSXRegion& r = PSXRegions[build];
        std::snprintf(r.Name, sizeof r.Name, "CUSTOM0");
        r.State = 1;
        r.NumParts = kBuildModels;
        r.pBuiltModels = static_cast<SModel**>(Mem_NewAligned(kBuildModels * sizeof(SModel*), SMALLHEAP, 1));
        std::memset(r.pBuiltModels, 0, kBuildModels * sizeof(SModel*));
        return build;
    }
    void FreeBuild()
    {
        if (build < 0)
            return;
        SPSXRegion& r = PSXRegions[build];
        for (int i = 0; r.pBuiltModels && i < kBuildModels; i++)
            if (r.pBuiltModels[i])
                Mem_Delete(r.pBuiltModels[i]);
        if (r.pBuiltModels)
            Mem_DeleteAligned(r.pBuiltModels);
        r = SPSXRegion{};
        build = -1;
    }
    SVertex& V(int model, int vertex) { return Model_Verts(PSXRegions[build].pBuiltModels[model])[vertex]; }

    // A part map of the given build index per source model (-1: not chosen),
    // hiding the models that are not chosen.
    void Map(int source, const std::vector<int>& builds)
    {
        for (int i = 0; i < kPartMapEntries; i++)
            map[i] = {i, i < int(builds.size()) ? builds[size_t(i)] : -1};
        for (int i = 0; i < int(builds.size()); i++) {
            SModel* m = Spool_Model(source, i);
            m->Flags = uint16_t(builds[size_t(i)] < 0 ? (m->Flags | 0x20) : (m->Flags & ~0x20));
        }
    }

    int build = -1;
    PART_MAP map[kPartMapEntries] = {};
};

PsxModel Verts(std::vector<PsxVertex> v)
{
    PsxModel m = FlatModel();
    m.verts = std::move(v);
    return m;
}

TEST_F(Stitching, CopiesChosenModelsAndRenumbersTheirGhosts)
{
    PsxFile f;
    const PsxVertex s{0, 0, 0, kVertexStitch};
    const PsxVertex p{0, 0, 0, 0};
    f.models = {
        Verts({s, s, s, s, s}), // stitches 0-4, not chosen
        Verts({s, p, s, p}),    // stitches 5-6
        Verts({{0, 5, 0, kVertexGhost}, {0, 6, 0, kVertexGhost}, {0, 20, 0, kVertexGhost}, p}), // ghosts
        Verts({s, p, p, p}),                                                                    // not chosen
    };
    const int src = Load("src", f);
    ASSERT_GE(src, 0);
    NewBuildRegion();
    Map(src, {-1, 0, 1, -1});
    Create_StitchModels(src, build, map);

    EXPECT_EQ(Spool_ModelCount(build), 2);
    ASSERT_NE(Spool_Model(build, 0), nullptr);
    EXPECT_NE(Spool_Model(build, 0), Spool_Model(src, 1)) << "a copy";
    EXPECT_EQ(Create_ModelSize(Spool_Model(build, 0)), Create_ModelSize(Spool_Model(src, 1)));
    EXPECT_EQ(std::memcmp(Spool_Model(build, 0), Spool_Model(src, 1), size_t(Create_ModelSize(Spool_Model(src, 1)))),
              0);
    // The stitches of the model that became build model 0 start at 0, not 5.
    EXPECT_EQ(V(1, 0).x, 0);
    EXPECT_EQ(V(1, 1).x, 8);
    // A ghost into a model that was not chosen cannot be placed: left as it was.
    EXPECT_EQ(V(1, 2).x, 20 * 8);
    EXPECT_NE(TestLog().find("Invalid ghost vertex 3 -1"), std::string::npos) << TestLog();
    EXPECT_NE(TestLog().find("Inappropriate part count"), std::string::npos);
    EXPECT_EQ(Model_Verts(Spool_Model(src, 2))[0].x, 5 * 8) << "the source keeps its numbers";

    int log[4] = {};
    Create_LogStitches(src, log);
    EXPECT_EQ(std::vector<int>(log, log + 4), (std::vector<int>{0, 5, 7, 7}));
    EXPECT_EQ(Create_CountStitches(Spool_Model(src, 0)), 5);
    EXPECT_EQ(Create_BuildIndex(map, 2), 1);
    EXPECT_EQ(Create_BuildIndex(map, 0), -1);
    EXPECT_EQ(Create_SourceIndex(map, 1), 2);
    EXPECT_EQ(Create_SourceIndex(map, 5), -1);
    EXPECT_TRUE(Create_IsMapped(map, 1));
    EXPECT_FALSE(Create_IsMapped(map, 3));

    // A model's size is its whole record: the next model starts right after it.
    PsxFile sized = f;
    sized.models[1].faces.push_back(Quad(0, 1, 2, 3));
    sized.models[1].faces.back().flags = 0x0001;
    AddTwoSmallTextures(sized);
    const PsxBuilt built = BuildPsx(sized);
    const int sizedRegion = Load("sized", sized);
    ASSERT_GE(sizedRegion, 0);
    EXPECT_EQ(size_t(Create_ModelSize(Spool_Model(sizedRegion, 1))), built.modelAt[2] - built.modelAt[1]);

    // A second build frees the first one's copies; a part mapped past the 19
    // slots is reported and not copied.
    Map(src, {-1, 0, 1, 25});
    Create_StitchModels(src, build, map);
    EXPECT_EQ(TestLog().find("Possible memory leak"), std::string::npos);
    EXPECT_NE(TestLog().find("No build model for part 3"), std::string::npos);
    EXPECT_EQ(Spool_ModelCount(build), 2);
}

// A source of pelvis, stomach, chest and head (build 0 to 3) whose pelvis
// turns a quarter about z and moves to x 100: its vertex 0 (10, 0, 0) stands
// at (100, 10, 0), where the stomach's vertex 0 is put with an offset.
PsxFile SeamSource(int dx, int dy, int dz)
{
    PsxFile f;
    // Filler vertices stand far from each other and from the seams.
    const PsxVertex p{-500, -500, 0, 0}, q{0, 0, 0, 0}, c{-900, 0, 0, 0}, h{900, 900, 0, 0};
    f.models = {
        Verts({{10, 0, 0, 0}, p, p, p}),
        Verts({{std::int16_t(100 + dx), std::int16_t(10 + dy), std::int16_t(dz), 0},
               {100, 10, 0, 0},
               {300, 300, 0, kVertexStitch},
               q}),
        Verts({{0, 0, 0, kVertexGhost}, c, c, c}),
        Verts({h, h, h, h}),
    };
    // The stomach has a normal per vertex, then its face's.
    f.models[1].normals = {{0, 0, -4096, 0}, {0, 0, -4096, 0}, {0, 0, -4096, 0}, {0, 0, -4096, 0}, {0, -4096, 0, 0}};
    RawAnim a;
    Pose turned;
    turned.m[0][0] = 0, turned.m[0][1] = -4096, turned.m[1][0] = 4096, turned.m[1][1] = 0;
    turned.t[0] = 100;
    a.poses = {turned, Pose{}, Pose{}, Pose{}};
    for (int i = 0; i < 4; i++)
        f.items.push_back({0, 0, 0, 0, std::uint16_t(i)});
    f.chunks.push_back(RawAnimChunk({a}));
    return f;
}

TEST_F(Stitching, SeamsJoinVerticesCloserThanTenOnEveryAxis)
{
    struct Case {
        int dx, dy, dz;
        bool stitched;
    };
    const Case cases[] = {
        {9, 9, 9, true},   {-9, -9, -9, true}, {0, 0, 0, true},    {10, 0, 0, false},
        {0, 10, 0, false}, {0, 0, 10, false},  {0, -10, 0, false}, {9, 9, -10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.dz);
        FreeBuild();
        const int src = Load("seam", SeamSource(c.dx, c.dy, c.dz));
        ASSERT_GE(src, 0);
        NewBuildRegion();
        Map(src, {0, 1, 2, 3});
        Create_StitchModels(src, build, map);
        Create_FindSeams("seam", src, build, map);
        // Stomach vertex 1 always meets pelvis vertex 0; vertex 0 only when close.
        EXPECT_EQ(V(0, 0).flags, kVertexStitch);
        EXPECT_EQ(V(1, 1).flags, kVertexGhost);
        EXPECT_EQ(V(1, 1).x, 0);
        EXPECT_EQ(V(1, 0).flags, c.stitched ? kVertexGhost : 0);
        if (c.stitched) {
            EXPECT_EQ(V(1, 0).x, 0) << "the second ghost takes the existing number";
            EXPECT_EQ(V(1, 0).y, 0);
            EXPECT_EQ(V(1, 0).z, 0);
        }
        // A vertex's own normal goes with it; a face's normal is left alone.
        const SVertex* n = Model_Normals(Spool_Model(build, 1));
        EXPECT_EQ(n[1].flags, kVertexGhost);
        EXPECT_EQ(n[1].x, 0);
        EXPECT_EQ(n[1].z, 0);
        EXPECT_EQ(n[4].y, -4096);
        EXPECT_EQ(Model_Normals(Spool_Model(build, 0))[0].flags, 0);
        EXPECT_EQ(Model_Normals(Spool_Model(build, 0))[0].y, -4096);
        // The stomach's own stitch moved up one number for the new one, once;
        // the chest's ghost of it followed.
        EXPECT_EQ(V(2, 0).x, 8);
        int log[4] = {};
        Create_LogStitches(build, log);
        EXPECT_EQ(std::vector<int>(log, log + 4), (std::vector<int>{0, 1, 2, 2}));
        ClearRegion(src, 1, 0);
    }
    StartTestLog();
    Create_FindSeams("nothing", 0, build, map);
    EXPECT_NE(TestLog().find("Region not found"), std::string::npos);
}

// As the custom skater builds: one variant per group; pelvis, stomach, chest
// and head take slots 0 to 3, the other chosen parts follow in source order.
std::vector<int> Choose(const CustomSkaterPartDatabase& db, const int choice[4])
{
    const char* const first[4] = {"pelvis", "stomach", "chest", "head"};
    std::vector<int> builds(size_t(db.partCount), -1);
    int next = 4;
    for (int i = 0; i < db.partCount; i++) {
        const SCustomSkaterPartInfo& p = db.parts[i];
        if (p.bodyGroup < 0 || p.groupItem != choice[p.bodyGroup])
            continue;
        int b = -1;
        for (int k = 0; k < 4; k++)
            if (std::strcmp(p.name, first[k]) == 0)
                b = k;
        builds[size_t(i)] = b >= 0 ? b : next++;
    }
    return builds;
}

class StitchedSkater : public Stitching {
protected:
    void SetUp() override
    {
        Stitching::SetUp();
        WriteCreateData(dir.path() / "data", skater, SampleCretex());
        db = new CustomSkaterPartDatabase(0);
        ASSERT_GE(db->sourceRegion, 0);
        NewBuildRegion();
        const int choice[4] = {0, 0, 1, 0}; // head "std", legs "std"
        Map(db->sourceRegion, Choose(*db, choice));
        Create_StitchModels(db->sourceRegion, build, map);
    }
    void TearDown() override
    {
        FreeBuild();
        delete db;
        Stitching::TearDown();
    }

    // Every ghost of the build as {model, vertex} -> the stitch it is drawn at,
    // counting stitches in drawing order as the model renderer lists them.
    std::map<std::pair<int, int>, std::pair<int, int>> Ghosts()
    {
        std::vector<std::pair<int, int>> stitches;
        std::map<std::pair<int, int>, std::pair<int, int>> ghosts;
        for (int m = 0; m < kBuildModels; m++)
            for (int k = 0; k < Spool_Model(build, m)->NumVerts; k++)
                if (V(m, k).flags & kVertexStitch)
                    stitches.push_back({m, k});
        for (int m = 0; m < kBuildModels; m++)
            for (int k = 0; k < Spool_Model(build, m)->NumVerts; k++)
                if (V(m, k).flags & kVertexGhost) {
                    const size_t n = size_t(V(m, k).x >> 3);
                    ghosts[{m, k}] = n < stitches.size() ? stitches[n] : std::pair<int, int>{-1, -1};
                }
        return ghosts;
    }

    // Poses per build model: the source's first frame, with stomach and chest
    // raised by `raise` and the head by twice that.
    std::vector<SMatrix> Poses(int raise)
    {
        std::vector<SMatrix> poses(kBuildModels);
        for (int b = 0; b < kBuildModels; b++) {
            const Pose& p = skater.poses[size_t(Create_SourceIndex(map, b))];
            std::memcpy(poses[size_t(b)].m, p.m, sizeof p.m);
            for (int r = 0; r < 3; r++)
                poses[size_t(b)].t[r] = p.t[r];
        }
        poses[1].t[1] = int16_t(poses[1].t[1] - raise);
        poses[2].t[1] = int16_t(poses[2].t[1] - raise);
        poses[3].t[1] = int16_t(poses[3].t[1] - 2 * raise);
        return poses;
    }

    // Draws the build in the poses; the runs of drawn pixels down the
    // figure's middle column.
    int DrawAndCountRuns(std::vector<SMatrix>& poses, const char* dumpName)
    {
        auto* s = new CSuper;
        s->mRegion = uint8_t(build);
        s->mFlags |= ITEMFLAGS_ISSUPER | ITEMFLAGS_POSED;
        s->mpPoseBuffer = poses.data();
        s->mPoseCount = int32_t(poses.size());
        s->mpLight = &M3d_DefaultLight;
        s->mPos = CVector(0, 0, 90 * 4096);
        M3d_BuildTransform(s);
        LookFrom(0, -30, 0, 0, 0);
        DrawFrame(nullptr, s);
        Dump(dumpName);
        s->mpPoseBuffer = nullptr;
        delete s;
        int runs = 0;
        bool inRun = false;
        for (int y = 0; y < 240; y++) {
            const bool drawn = Shown(160, y) != 0;
            runs += drawn && !inRun;
            inRun = drawn;
        }
        return runs;
    }

    CreateSkater skater = DefaultCreateSkater();
    CustomSkaterPartDatabase* db = nullptr;
};

TEST_F(StitchedSkater, EveryGhostMeetsTheStitchBesideIt)
{
    Create_FindSeams("rq7def0", db->sourceRegion, build, map);
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();
    EXPECT_EQ(Spool_ModelCount(build), kBuildModels);
    // Pelvis and stomach, chest and head are joined at the seams; the chest
    // keeps its ghosts of the stomach and each shin those of its thigh, all
    // renumbered for the build.
    const std::map<std::pair<int, int>, std::pair<int, int>> expected = {
        {{1, 2}, {0, 0}}, {{1, 3}, {0, 1}},   {{2, 2}, {1, 0}},   {{2, 3}, {1, 1}},   {{3, 2}, {2, 0}},
        {{3, 3}, {2, 1}}, {{11, 0}, {10, 2}}, {{11, 1}, {10, 3}}, {{14, 0}, {13, 2}}, {{14, 1}, {13, 3}},
    };
    EXPECT_EQ(Ghosts(), expected);
}

// The seams hold when the joints move: drawn in the rest pose and with the
// upper body raised, the figure's middle column is one run of drawn pixels
// from head to pelvis (then the board); without the seams it comes apart.
// The frames were looked at (CORVEL_FRAME_DUMP) before the hashes were fixed.
TEST_F(StitchedSkater, StitchedBuildShowsNoGapWhenTheJointsMove)
{
    std::vector<SMatrix> rest = Poses(0), raised = Poses(60);
    EXPECT_EQ(DrawAndCountRuns(rest, "cas_unstitched_rest"), 2);
    EXPECT_EQ(DrawAndCountRuns(raised, "cas_unstitched_raised"), 4) << "the open seams gape";

    Create_FindSeams("rq7def0", db->sourceRegion, build, map);
    EXPECT_EQ(DrawAndCountRuns(rest, "cas_stitched_rest"), 2);
    const uint32_t restHash = FrameHash();
    EXPECT_EQ(DrawAndCountRuns(raised, "cas_stitched_raised"), 2);
    const uint32_t raisedHash = FrameHash();
    EXPECT_EQ(restHash, 0x669EB6BDu);
    EXPECT_EQ(raisedHash, 0x46C4C9FDu);
}

} // namespace
