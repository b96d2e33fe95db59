// Rails of the park: theme chains read per piece, placed and turned with the
// pieces, and joined across neighbouring pieces.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/mem.h"
#include "game/park/levelgen.h"
#include "support/logfile.h"
#include "support/park_env.h"
#include "world/objects/trig.h"

using namespace fixture;

namespace {

struct P {
    int x, y, z;
};

// The string and its points are allocated here and belong to the caller, who either hands the
// string to Merge or deletes it.
SRailString* MakeString(std::initializer_list<P> points, bool loop = false, int ordinal = 0)
{
    auto* s = new SRailString;
    const size_t n = points.size();
    size_t i = 0;
    for (const P& p : points) {
        auto* r = new SRailPoint;
        r->X = int16_t(p.x), r->Y = int16_t(p.y), r->Z = int16_t(p.z);
        r->ModelOrdinal = ordinal;
        // Only the last point of a loop is added with true, since ++i reaches n there: four points
        // give false, false, false, true. For an open string i never moves.
        s->AddPoint(r, loop && ++i == n);
    }
    Countpoints(s);
    return s;
}

std::vector<std::vector<int>> Coords(const SRailString* s)
{
    std::vector<std::vector<int>> out;
    const SRailPoint* p = s->PointList;
    // Count bounds the walk because a loop's last point links back to the first, so a search for
    // null would not end; the null test covers an open string whose Count is too high.
    for (int i = 0; i < s->Count && p; i++, p = p->Next)
        out.push_back({p->X, p->Y, p->Z});
    return out;
}

// Merges the strings as CreateRails does: loops first, then open strings.
std::vector<SRailString*> Merge(std::vector<SRailString*> strings)
{
    // The strings are handed over: callers use and free only what comes back, since a merge can
    // join or drop inputs.
    SRailSet in = {};
    for (SRailString* s : strings)
        in.Append(s);
    SRailString* loops = nullptr;
    RailSet_Merge(&loops, &in, 0);
    in = {};
    for (SRailString* s = loops; s;) {
        // Next is read before Append, which links the string into the set and may overwrite that
        // pointer.
        SRailString* next = s->Next;
        in.Append(s);
        s = next;
    }
    SRailString* out = nullptr;
    RailSet_Merge(&out, &in, 1);
    std::vector<SRailString*> result;
    for (SRailString* s = out; s; s = s->Next)
        result.push_back(s);
    return result;
}

void Free(const std::vector<SRailString*>& strings)
{
    for (SRailString* s : strings)
        delete s;
}

class RailTest : public ParkTest {};

// The limit holds per axis and includes six: (6, 6, -6) is near although it lies about 10.4 units
// away, while seven on a single axis is too far.
TEST_F(RailTest, PointsWithinSixUnitsAreOnePoint)
{
    struct Case {
        P a, b;
        bool near;
    };
    const Case cases[] = {
        {{0, 0, 0}, {6, 0, 0}, true},  {{0, 0, 0}, {7, 0, 0}, false}, {{0, 0, 0}, {0, -6, 6}, true},
        {{0, 0, 0}, {0, 7, 0}, false}, {{0, 0, 0}, {6, 6, -6}, true}, {{0, 0, 0}, {0, 0, -7}, false},
    };
    for (const Case& c : cases) {
        SRailPoint a, b;
        a.X = int16_t(c.a.x), a.Y = int16_t(c.a.y), a.Z = int16_t(c.a.z);
        b.X = int16_t(c.b.x), b.Y = int16_t(c.b.y), b.Z = int16_t(c.b.z);
        EXPECT_EQ(RailPoint_Near(&a, &b), c.near) << c.b.x << "," << c.b.y << "," << c.b.z;
    }
}

// The step from a to b is compared with the step from b to c in the xz plane. With c at (200, 0,
// 90) the second step is (100, 90), just under 45 degrees off the first.
TEST_F(RailTest, SameDirectionIsATurnUnderFortyFiveDegrees)
{
    struct Case {
        P a, b, c;
        bool same;
    };
    const Case cases[] = {
        {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, true},
        {{0, 0, 0}, {100, 0, 0}, {200, 0, 90}, true},   // about 42 degrees
        {{0, 0, 0}, {100, 0, 0}, {200, 0, 110}, false}, // about 48 degrees
        {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, false},
        {{0, 0, 0}, {100, 0, 0}, {200, -500, 0}, true}, // y is not looked at
        {{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, false},     // no length: no direction
    };
    for (const Case& c : cases) {
        SRailPoint a, b, d;
        a.X = int16_t(c.a.x), a.Y = int16_t(c.a.y), a.Z = int16_t(c.a.z);
        b.X = int16_t(c.b.x), b.Y = int16_t(c.b.y), b.Z = int16_t(c.b.z);
        d.X = int16_t(c.c.x), d.Y = int16_t(c.c.y), d.Z = int16_t(c.c.z);
        EXPECT_EQ(RailPoint_SameDirection(&a, &b, &d), c.same) << c.c.x << "," << c.c.y << "," << c.c.z;
    }
}

// The first square runs along the shared edge from z 0 to 340 and the second, closing, from 340 to
// 0, so the two runs cancel. Of 4 + 4 points the two shared corners are kept once each, which
// leaves 6.
TEST_F(RailTest, TwoLoopsSharingAnEdgeBecomeOneLoopWithoutIt)
{
    // Two squares side by side, wound the same way; the edge x = 340 is shared.
    const auto result = Merge({MakeString({{0, 0, 0}, {340, 0, 0}, {340, 0, 340}, {0, 0, 340}}, true),
                               MakeString({{340, 0, 0}, {680, 0, 0}, {680, 0, 340}, {340, 0, 340}}, true)});
    ASSERT_EQ(result.size(), 1u);
    const SRailString* s = result[0];
    EXPECT_TRUE(s->Loop);
    const auto c = Coords(s);
    ASSERT_EQ(c.size(), 6u);
    // No segment runs along the middle edge any more.
    for (size_t i = 0; i < c.size(); i++) {
        const auto& a = c[i];
        // The index wraps so that the closing segment is checked too. One end at 340 is allowed,
        // as the outer edges still pass through those corners.
        const auto& b = c[(i + 1) % c.size()];
        EXPECT_FALSE(a[0] == 340 && b[0] == 340) << i;
    }
    EXPECT_EQ(s->Min[0], 0);
    EXPECT_EQ(s->Max[0], 680);
    Free(result);
}

// Each joint costs one point: 2 + 2 - 1 = 3 when ends meet within six units, and 8 - 4 = 4 for the
// ring, whose last joint closes it. At seven units nothing joins and both strings keep their 2
// points.
TEST_F(RailTest, OpenRailsJoinEndToEndAndARingCloses)
{
    struct Case {
        const char* name;
        std::vector<std::vector<P>> strings;
        size_t count;
        bool loop;
        size_t points;
    };
    const Case cases[] = {
        {"two end to end", {{{0, 0, 0}, {340, 0, 0}}, {{343, 0, 0}, {680, 0, 0}}}, 1, false, 3},
        {"the second one reversed", {{{0, 0, 0}, {340, 0, 0}}, {{680, 0, 0}, {340, 0, 4}}}, 1, false, 3},
        {"seven units apart", {{{0, 0, 0}, {340, 0, 0}}, {{347, 0, 0}, {680, 0, 0}}}, 2, false, 2},
        {"a ring of four",
         {{{0, 0, 0}, {340, 0, 0}},
          {{340, 0, 0}, {340, 0, 340}},
          {{340, 0, 340}, {0, 0, 340}},
          {{0, 0, 340}, {0, 0, 0}}},
         1,
         true,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SRailString*> in;
        for (const auto& pts : c.strings) {
            // Built by hand because MakeString takes an initializer_list, which cannot be made
            // from a vector at run time.
            auto* s = new SRailString;
            for (const P& p : pts) {
                auto* r = new SRailPoint;
                r->X = int16_t(p.x), r->Y = int16_t(p.y), r->Z = int16_t(p.z);
                s->AddPoint(r, false);
            }
            Countpoints(s);
            in.push_back(s);
        }
        const auto result = Merge(in);
        ASSERT_EQ(result.size(), c.count);
        EXPECT_EQ(bool(result[0]->Loop), c.loop);
        EXPECT_EQ(size_t(result[0]->Count), c.points);
        Free(result);
    }
}

// The rail arrives at (0, 0, 0) heading in +x. There the box offers (340, 0, 0), straight on, and
// (0, 0, 340), a right-angle turn, so the rail goes on along the first and the result is one open
// string.
TEST_F(RailTest, ARailAgainstABoxTakesOverItsLedge)
{
    const auto result = Merge({MakeString({{-1000, 0, 0}, {0, 0, 0}}),
                               MakeString({{0, 0, 0}, {340, 0, 0}, {340, 0, 340}, {0, 0, 340}}, true)});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FALSE(result[0]->Loop);
    const auto c = Coords(result[0]);
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c[0], (std::vector<int>{-1000, 0, 0}));
    EXPECT_EQ(c[1], (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(c[2], (std::vector<int>{340, 0, 0})); // the ledge edge that continues the rail
    Free(result);
}

// Cutting away the only segment empties the string, but the object itself stays with the caller: b
// has no points and is still deleted below, and no fragment is made.
TEST_F(RailTest, ACutThatLeavesUnderTwoPointsDeletesTheString)
{
    SRailString* b = MakeString({{0, 0, 0}, {340, 0, 0}});
    SRailString* kill = MakeString({{0, 0, 0}, {340, 0, 0}});
    SRailString* fragment = nullptr;
    EXPECT_TRUE(b->CutAlong(kill, &fragment));
    EXPECT_EQ(b->PointList, nullptr);
    EXPECT_EQ(b->Count, 0);
    EXPECT_EQ(fragment, nullptr);
    delete b;
    delete kill;
    // A cut in the middle leaves the rest as a fragment.
    b = MakeString({{-340, 0, 0}, {0, 0, 0}, {340, 0, 0}, {680, 0, 0}});
    kill = MakeString({{0, 0, 0}, {340, 0, 0}});
    // Both ends of the cut stay as end points: b keeps the two points up to (0, 0, 0) and the
    // fragment gets the two from (340, 0, 0). The fragment is the caller's to delete.
    EXPECT_TRUE(b->CutAlong(kill, &fragment));
    EXPECT_EQ(Coords(b), (std::vector<std::vector<int>>{{-340, 0, 0}, {0, 0, 0}}));
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(Coords(fragment), (std::vector<std::vector<int>>{{340, 0, 0}, {680, 0, 0}}));
    delete fragment;
    delete b;
    delete kill;
}

TEST_F(RailTest, LoopWindingIsNormalisedInOnePass)
{
    // As written, the winding product below is -170 * 340 - (-170) * 0 = -57800, so the loop has
    // to be reversed to come out positive.
    SRailString* s = MakeString({{0, 0, 0}, {0, 0, 340}, {340, 0, 340}, {340, 0, 0}}, true);
    s->NormaliseLoop();
    const auto c = Coords(s);
    const int cx = 170, cz = 170;
    const auto& a = c[0];
    const auto& b = c[1];
    EXPECT_GT((a[0] - cx) * (b[2] - a[2]) - (a[2] - cz) * (b[0] - a[0]), 0);
    EXPECT_TRUE(s->Loop);
    EXPECT_EQ(s->PointList, s->Last()->Next);
    delete s;
    // Every point on one line through the centre: one pass, logged.
    s = MakeString({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, true);
    s->NormaliseLoop();
    EXPECT_NE(TestLog().find("messed up rail loop"), std::string::npos);
    delete s;
}

// Rotation 1 takes (x, z) to (-z, x), 2 to (-x, -z) and 3 to (z, -x); y is not turned. The offset
// is added after the turn, so rotation 1 puts (100, -5, 30) at (970, -175, 2100).
TEST_F(RailTest, TurnedPiecesTurnTheirRails)
{
    const SRailString* src = MakeString({{100, -5, 30}, {-20, -5, 40}});
    struct Case {
        int rotation;
        P first;
    };
    for (const Case c :
         {Case{0, {100, -5, 30}}, Case{1, {-30, -5, 100}}, Case{2, {-100, -5, -30}}, Case{3, {30, -5, -100}}}) {
        SRailString s;
        s.CopyTransformed(src, 1000, -170, 2000, c.rotation, 7);
        ASSERT_EQ(s.Count, 2);
        EXPECT_EQ(Coords(&s)[0], (std::vector<int>{c.first.x + 1000, c.first.y - 170, c.first.z + 2000})) << c.rotation;
        EXPECT_EQ(s.PointList->ModelOrdinal, 7);
    }
    delete src;
}

TEST_F(RailTest, TheThemesChainsAreReadPerPiece)
{
    Start(0, 1);
    const SSourceModel& rail = gen->Sources[kParkRailPiece];
    ASSERT_NE(rail.Rails, nullptr);
    ASSERT_NE(rail.Rails->First, nullptr);
    const SRailString* open = rail.Rails->First;
    EXPECT_FALSE(open->Loop);
    EXPECT_EQ(Coords(open), (std::vector<std::vector<int>>{{-170, -170, 0}, {170, -170, 0}}));
    EXPECT_EQ(open->PointList->Flags, 3);
    const SSourceModel& ledge = gen->Sources[kParkLedgePiece];
    ASSERT_NE(ledge.Rails, nullptr);
    const SRailString* loop = ledge.Rails->First;
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->Loop);
    EXPECT_EQ(loop->Count, 4);
    // Written clockwise, turned round by the loader.
    const auto c = Coords(loop);
    EXPECT_GT(c[0][0] * (c[1][2] - c[0][2]) - c[0][2] * (c[1][0] - c[0][0]), 0);
    EXPECT_EQ(ledge.Rails->StringCount(), 1);
    EXPECT_EQ(ledge.Rails->PointCount(), 4);
    ASSERT_NE(gen->Sources[3].Rails, nullptr); // every piece has a set, most of them empty
    EXPECT_EQ(gen->Sources[3].Rails->First, nullptr);
}

// Neighbouring ledges share an edge, which gives 4 + 4 - 2 = 6 points, and the two rails share an
// end, 2 + 2 - 1 = 3; ledges and rails stand apart, so two strings remain.
TEST_F(RailTest, PlacedPiecesJoinTheirRailsForPlay)
{
    Start(0, 1, true, true);
    ASSERT_TRUE(Place(kParkLedgePiece, 4, 4));
    ASSERT_TRUE(Place(kParkLedgePiece, 5, 4));
    ASSERT_TRUE(Place(kParkRailPiece, 8, 8));
    ASSERT_TRUE(Place(kParkRailPiece, 9, 8));
    ASSERT_NE(gen->GeneratePark(&ParkLevelRegion, true), nullptr);
    ASSERT_EQ(gen->WorldRails.StringCount(), 2);
    const SRailString* ledges = gen->WorldRails.First;
    const SRailString* rails = ledges->Next;
    if (!ledges->Loop)
        std::swap(ledges, rails);
    EXPECT_TRUE(ledges->Loop);
    EXPECT_EQ(ledges->Count, 6);
    EXPECT_FALSE(rails->Loop);
    EXPECT_EQ(rails->Count, 3);
    EXPECT_EQ(rails->PointList->Y, -170);
    EXPECT_NE(TestLog().find("Leaving CreateRails\n"), std::string::npos);
    LevelGen_ReleaseLevel(true);
}

// A park built for play keeps its joined rails only until its node file is
// written: the generator takes them when it goes, as a played park's build
// deletes its generator at once.
TEST_F(RailTest, APlayedParksRailsGoWithItsGenerator)
{
    // Taken before Start, so the theme, the park and the generator must all be given back for the
    // counts to match.
    const int used0 = Used[SMALLHEAP], used1 = Used[BIGHEAP];
    Start(0, 1, true, true);
    ASSERT_TRUE(Place(kParkLedgePiece, 4, 4));
    ASSERT_TRUE(Place(kParkRailPiece, 8, 8));
    ASSERT_NE(gen->GeneratePark(&ParkLevelRegion, true), nullptr);
    ASSERT_EQ(gen->WorldRails.StringCount(), 2);
    gen->GenerateTriggers();
    // The level and the node file are released before the generator is deleted, so what could
    // still be missing below is the generator's own, the joined rails among it.
    LevelGen_ReleaseLevel(true);
    Trig_UnloadFile();
    delete gen;
    gen = nullptr;
    EXPECT_EQ(Used[SMALLHEAP], used0);
    EXPECT_EQ(Used[BIGHEAP], used1);
}

} // namespace
