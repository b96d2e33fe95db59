#include "world/m3dutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/fileio.h"
#include "world/objects/ob.h"
#include "render/pal.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/tempdir.h"
#include "world/spool.h"

using namespace fixture;

TEST(ModelUtils, NormalizeCases)
{
    struct Case {
        CVector in, out;
    } cases[] = {
        {{0, 0, 0}, {4096, 0, 0}},
        {{30000, 0, 0}, {4096, 0, 0}},
        {{0, -3, 0}, {0, -4096, 0}},
        {{300, 400, 0}, {2457, 3276, 0}},
    };
    for (const Case& c : cases) {
        CVector v = c.in;
        M3dUtils_Normalize(&v);
        EXPECT_EQ(v, c.out) << c.in.vx << "," << c.in.vy << "," << c.in.vz;
    }
}

TEST(ModelUtils, MatrixToAnglesInvertsRotMatrix)
{
    MATRIX id{};
    id.m[0][0] = id.m[1][1] = id.m[2][2] = 4096;
    CSVector a;
    M3dUtils_MatrixToAngles(&a, &id);
    EXPECT_EQ(a, CSVector(0, 0, 0));
    SVECTOR yaw{0, 512, 0, 0};
    MATRIX m{};
    RotMatrix(&yaw, &m);
    M3dUtils_MatrixToAngles(&a, &m);
    EXPECT_EQ(a.vx, 0);
    EXPECT_NEAR(a.vy, 512, 1);
}

TEST(ModelUtils, ClosestApproachOfCrossingAndParallelSegments)
{
    const int U = 4096;
    CVector p0(-10 * U, 0, 0), p1(10 * U, 0, 0), q0(0, 0, -10 * U), q1(0, 0, 10 * U);
    CVector pp, pq;
    int tp = -1, tq = -1;
    EXPECT_EQ(M3dUtils_ClosestApproach(&p0, &p1, &q0, &q1, &pp, &tp, &pq, &tq), 0);
    EXPECT_EQ(pp, CVector(0, 0, 0));
    EXPECT_EQ(pq, CVector(0, 0, 0));
    EXPECT_EQ(tp, 2048);
    EXPECT_EQ(tq, 2048);
    // One unit apart vertically.
    CVector r0(0, U, -10 * U), r1(0, U, 10 * U);
    EXPECT_EQ(M3dUtils_ClosestApproach(&p0, &p1, &r0, &r1, &pp, &tp, &pq, &tq), 1);
    // Parallel: the far ends.
    CVector s0(-10 * U, 5 * U, 0), s1(10 * U, 5 * U, 0);
    M3dUtils_ClosestApproach(&p0, &p1, &s0, &s1, &pp, &tp, &pq, &tq);
    EXPECT_EQ(pp, p1);
    EXPECT_EQ(pq, s1);
    EXPECT_EQ(tp, 4096);
    EXPECT_EQ(tq, 4096);
}

// Segments with no crossing answer: the distance is the true least distance
// and both points lie on their segments, whatever the segments' overlap.
TEST(ModelUtils, ClosestApproachOfParallelAndPointSegmentsIsTheLeastDistance)
{
    struct Case {
        const char* name;
        int p0[3], p1[3], q0[3], q1[3];
        int distance;
        int onP[3], onQ[3];
    };
    const Case cases[] = {
        // A move along a rail, 7 above it, ending over its middle.
        {"along, overlapping", {-20, -7, 0}, {0, -7, 0}, {-100, 0, 0}, {100, 0, 0}, 7, {0, -7, 0}, {0, 0, 0}},
        // The same the other way along the rail.
        {"against, overlapping", {20, -7, 0}, {0, -7, 0}, {-100, 0, 0}, {100, 0, 0}, 7, {0, -7, 0}, {0, 0, 0}},
        // Ending short of the rail's start: its start is nearest.
        {"short of it", {-140, 0, 6}, {-108, 0, 6}, {-100, 0, 0}, {100, 0, 0}, 10, {-108, 0, 6}, {-100, 0, 0}},
        // Starting past the rail's end, moving on.
        {"past it", {106, 0, 8}, {130, 0, 8}, {-100, 0, 0}, {100, 0, 0}, 10, {106, 0, 8}, {100, 0, 0}},
        // On the same line: touching.
        {"collinear", {-20, 0, 0}, {0, 0, 0}, {-100, 0, 0}, {100, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}},
        // Standing still beside the rail.
        {"no move", {30, -5, 12}, {30, -5, 12}, {-100, 0, 0}, {100, 0, 0}, 13, {30, -5, 12}, {30, 0, 0}},
        // A rail of no length.
        {"point rail", {-50, 0, 0}, {50, 0, 0}, {10, 0, 9}, {10, 0, 9}, 9, {10, 0, 0}, {10, 0, 9}},
    };
    const auto vec = [](const int c[3]) { return CVector(c[0] * 4096, c[1] * 4096, c[2] * 4096); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CVector p0 = vec(c.p0), p1 = vec(c.p1), q0 = vec(c.q0), q1 = vec(c.q1);
        CVector pp, pq;
        int tp = -1, tq = -1;
        EXPECT_EQ(M3dUtils_ClosestApproach(&p0, &p1, &q0, &q1, &pp, &tp, &pq, &tq), c.distance);
        EXPECT_EQ(pp, vec(c.onP));
        EXPECT_EQ(pq, vec(c.onQ));
        EXPECT_GE(tp, 0);
        EXPECT_LE(tp, 4096);
        EXPECT_GE(tq, 0);
        EXPECT_LE(tq, 4096);
    }
}

namespace {

class Hierarchy : public ::testing::Test {
protected:
    TempDir dir;
    GameHeapScope heap{dir};
    int region = -1;
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
        PsxFile f;
        for (int i = 0; i < 3; i++) {
            f.models.push_back(FlatModel());
            f.items.push_back({0, 0, 0, 0, uint16_t(i)});
        }
        RawAnim a;
        a.frames = 1;
        Pose p0, p1, p2;
        p1.t[0] = 100;
        p2.t[1] = 200;
        a.poses = {p0, p1, p2};
        f.chunks.push_back(RawAnimChunk({a}));
        dir.write("data/hier.psx", BuildPsx(f).bytes);
        region = Spool_PSX("hier", 0, 0, 1);
        SpoolSync();
    }
    void TearDown() override
    {
        Spool_ClearAll();
        Pal_Cleanup();
    }
};

// Uint16 (unused), Uint16 count, then the links.
std::vector<uint8_t> Links(const std::vector<std::pair<uint16_t, uint16_t>>& links)
{
    std::vector<uint8_t> b(4 + 12 * links.size(), 0);
    b[2] = uint8_t(links.size());
    for (size_t i = 0; i < links.size(); i++) {
        SLink l{links[i].first, links[i].second, {0, 0, 0}, 0};
        std::memcpy(&b[4 + 12 * i], &l, 12);
    }
    return b;
}

} // namespace

TEST_F(Hierarchy, LinksFindTheirParentsAndJointsBendTheirParts)
{
    ASSERT_GE(region, 0);
    auto links = Links({{0, 0}, {1, 0}, {2, 7}});
    CSuper* s = new CSuper;
    s->mRegion = uint8_t(region);
    M3dUtils_BuildLinks(s, links.data(), uint32_t(links.size()));
    const SLink* l = static_cast<const SLink*>(s->mpLinks);
    EXPECT_EQ(l[0].parentLink, 0);
    EXPECT_EQ(l[1].parentLink, 0);
    EXPECT_EQ(l[2].parentLink, -1) << "its parent part is absent";
    s->mFlags |= ITEMFLAGS_POSED;
    // The root is moved by its joint; part 1 follows it, part 2 (no parent) does not.
    auto* joints = static_cast<SJoint*>(s->mpJoints);
    joints[0].ox = 7;
    M3dUtils_WalkHierarchy(s);
    EXPECT_EQ(s->mpPoseBuffer[0].t[0], 7);
    EXPECT_EQ(s->mpPoseBuffer[1].t[0], 107);
    EXPECT_EQ(s->mpPoseBuffer[2].t[0], 0);
    EXPECT_EQ(s->mpPoseBuffer[2].t[1], 200);
    delete s;
}

TEST_F(Hierarchy, LinksStayInsideTheirHierarchy)
{
    ASSERT_GE(region, 0);
    // A count of three links over hierarchies that hold fewer; the bytes after
    // each are not its own.
    struct Case {
        uint32_t bytes;
        int links;
    } cases[] = {
        {4 + 2 * sizeof(SLink), 2},
        {4 + sizeof(SLink) + 6, 1},
        {3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto links = Links({{0, 0}, {1, 0}, {2, 1}});
        std::fill(links.begin() + c.bytes, links.end(), uint8_t(0x77));
        const std::vector<uint8_t> past(links.begin() + c.bytes, links.end());
        CSuper* s = new CSuper;
        s->mRegion = uint8_t(region);
        M3dUtils_BuildLinks(s, links.data(), c.bytes);
        EXPECT_EQ(std::vector<uint8_t>(links.begin() + c.bytes, links.end()), past) << "nothing written past it";
        EXPECT_EQ(s->mJointCount, c.links);
        const SLink* l = static_cast<const SLink*>(s->mpLinks);
        for (int i = 0; i < c.links; i++)
            EXPECT_EQ(l[i].parentLink, 0) << i;
        // The walk reads the links it was given and poses every part.
        s->mFlags |= ITEMFLAGS_POSED;
        M3dUtils_WalkHierarchy(s);
        EXPECT_EQ(s->mpPoseBuffer[1].t[0], 100);
        delete s;
    }
}

TEST_F(Hierarchy, HookPositionsFollowThePose)
{
    ASSERT_GE(region, 0);
    CSuper* s = new CSuper;
    s->mRegion = uint8_t(region);
    s->mPos = CVector(0, 0, 0);
    s->mTransform.m[0][0] = s->mTransform.m[1][1] = s->mTransform.m[2][2] = 4096;
    uint8_t table[4 + 8] = {1, 0, 0, 0};
    SHook h{16, 0, 0, 1};
    std::memcpy(table + 4, &h, 8);
    M3dUtils_SetHookTable(s, table);
    CVector out;
    M3dUtils_GetHookPosition(&out, s, 0);
    // Part 1 sits at 100 sixteenths, the hook 16 sixteenths further: 116 / 16 units.
    EXPECT_EQ(out.vx, 116 * 4096 / 16);
    // Mirrored by the flip bit, whatever other bits are set (the skater always
    // has the matrix bit); the transform is left as it was.
    struct Case {
        uint32_t flags;
        int x;
    } cases[] = {
        {EXTRAFLAGS_FLIPANIM, -116}, {EXTRAFLAGS_USEMATRIX | EXTRAFLAGS_FLIPANIM, -116}, {EXTRAFLAGS_USEMATRIX, 116}};
    for (const Case& c : cases) {
        s->mExtraFlags = c.flags;
        M3dUtils_GetHookPosition(&out, s, 0);
        EXPECT_EQ(out.vx, c.x * 4096 / 16) << c.flags;
        EXPECT_EQ(s->mTransform.m[0][0], 4096);
    }
    s->mExtraFlags = 0;
    SHook bad{0, 0, 0, 9};
    M3dUtils_GetDynamicHookPosition(&out, s, &bad);
    EXPECT_NE(TestLog().find("Bad part number sent to M3dUtils_GetDynamicHookPosition"), std::string::npos);
    delete s;
}
