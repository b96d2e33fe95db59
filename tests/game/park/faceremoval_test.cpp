#include "game/park/faceremoval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/park_env.h"

namespace {

class FaceRemovalTest : public ParkTest {
protected:
    void SetUp() override
    {
        ParkTest::SetUp();
        FaceRemoval_AllocPoints();
    }
    void TearDown() override
    {
        FaceRemoval_FreePoints();
        ParkTest::TearDown();
    }
    // A closed ring of (x, y) points at `depth`, from the point buffer.
    SFPObject* Ring(const std::vector<std::pair<int, int>>& pts, int depth = 0)
    {
        SFPObject* first = nullptr;
        SFPObject* last = nullptr;
        for (auto [x, y] : pts) {
            SFPObject* p = FaceRemoval_NewPoint();
            *p = {x, y, depth, 1, nullptr, nullptr};
            (last ? last->Next : first) = p;
            last = p;
        }
        last->Next = first;
        return first;
    }
    static std::vector<std::pair<int, int>> Square(int x0, int y0, int x1, int y1)
    {
        return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    }
};

TEST_F(FaceRemovalTest, OverlapOfSquaresInOnePlane)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> a, b;
        int depthB;
        int area;
    };
    const std::vector<Case> cases = {
        {"equal squares", Square(0, 0, 340, 170), Square(0, 0, 340, 170), 0, 340 * 170},
        {"the low inside the tall", Square(0, 0, 340, 170), Square(0, -170, 340, 170), 1, 340 * 170},
        {"half across", Square(0, 0, 200, 200), Square(100, 0, 300, 200), 0, 100 * 200},
        {"apart", Square(0, 0, 100, 100), Square(200, 0, 300, 100), 0, 0},
        {"planes two units apart", Square(0, 0, 340, 170), Square(0, 0, 340, 170), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceRemoval_ResetPoints();
        SFPObject* a = Ring(c.a);
        SFPObject* b = Ring(c.b, c.depthB);
        EXPECT_EQ(FaceRemoval_OverlapArea(a, b), c.area);
    }
}

// Neighbours whose faces are not exact copies: the walk outlines more than
// either face (4060 for the jittered pair, all 40000 of the square for the
// skewed one); the overlap counts no more than the smaller face, so the
// square, more than half of it in view, keeps 9543 and stays visible.
TEST_F(FaceRemovalTest, AnOverlapThatTheWalkOverrunsCountsAtMostTheSmallerFace)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> a, b;
        int areaB;
    };
    const std::vector<Case> cases = {
        {"a copy with its corners moved by up to 3",
         Square(0, 0, 100, 40),
         {{3, 3}, {103, 0}, {103, 41}, {0, 40}},
         3957},
        {"a skewed face over the square's top",
         Square(0, 0, 200, 200),
         {{4, 80}, {143, 81}, {96, 298}, {-44, 300}},
         30457},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceRemoval_ResetPoints();
        ASSERT_EQ(FaceRemoval_PolygonArea(Ring(c.b)), c.areaB);
        ASSERT_LT(c.areaB, FaceRemoval_PolygonArea(Ring(c.a)));
        FaceRemoval_ResetPoints();
        SFPObject* a = Ring(c.a);
        SFPObject* b = Ring(c.b);
        EXPECT_EQ(FaceRemoval_OverlapArea(a, b), c.areaB);
    }
}

TEST_F(FaceRemovalTest, PolygonAreaEitherWindingAndTheHelpers)
{
    EXPECT_EQ(FaceRemoval_PolygonArea(Ring(Square(0, 0, 10, 20))), 200);
    EXPECT_EQ(FaceRemoval_PolygonArea(Ring({{0, 0}, {0, 20}, {10, 20}, {10, 0}})), 200);
    // An area past 32 bits saturates; wrapped, it would come out negative.
    EXPECT_EQ(FaceRemoval_PolygonArea(Ring(Square(-32768, -32768, 32767, 32767))), INT32_MAX);
    SFPObject a{0, 0, 0, 1, nullptr, nullptr}, b{3, -3, 3, 1, nullptr, nullptr}, c{4, 0, 0, 1, nullptr, nullptr};
    EXPECT_TRUE(FaceRemoval_SamePoint(&a, &b));
    EXPECT_FALSE(FaceRemoval_SamePoint(&a, &c));
}

TEST_F(FaceRemovalTest, CrossingEdgesMeetOnceAndNearlyParallelOnesNever)
{
    FaceRemoval_ResetPoints();
    SFPObject* p = Ring({{0, 0}, {100, 100}});
    SFPObject* q = Ring({{0, 100}, {100, 0}});
    SFPObject* x = FaceRemoval_Intersect(p, q);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->Next, nullptr);
    EXPECT_NEAR(x->X, 50, 1);
    EXPECT_NEAR(x->Y, 50, 1);
    // A divisor below 16 shifts to 0: treated as parallel, no point.
    FaceRemoval_ResetPoints();
    p = Ring({{0, 0}, {1, 0}});
    q = Ring({{0, -5}, {1, 5}});
    EXPECT_EQ(FaceRemoval_Intersect(p, q), nullptr);
    // Collinear: the ends of q within p are copied.
    FaceRemoval_ResetPoints();
    p = Ring({{0, 0}, {100, 0}});
    q = Ring({{20, 0}, {60, 0}});
    x = FaceRemoval_Intersect(p, q);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->Next, nullptr);
    EXPECT_EQ(x->X, 20);
    EXPECT_EQ(x->Next->X, 60);
}

TEST_F(FaceRemovalTest, TheFortyFirstPointOverflowsAndTheBufferIsNeverPassed)
{
    FaceRemoval_ResetPoints();
    for (int i = 0; i < kFPPointLimit; i++)
        ASSERT_NE(FaceRemoval_NewPoint(), nullptr);
    EXPECT_FALSE(FaceRemoval_Overflowed());
    EXPECT_NE(FaceRemoval_NewPoint(), nullptr);
    EXPECT_TRUE(FaceRemoval_Overflowed());
    int more = 0;
    while (FaceRemoval_NewPoint())
        more++;
    EXPECT_EQ(kFPPointLimit + 1 + more, kFPPoints);
}

// Random rings in one plane: never a fault, the overlap never above either
// ring's area, and 0 once the point limit is passed.
TEST_F(FaceRemovalTest, RandomRingsStayWithinTheirAreas)
{
    std::mt19937 rng(53);
    std::uniform_int_distribution<int> coord(-400, 400), count(3, 4);
    for (int round = 0; round < 20000; round++) {
        FaceRemoval_ResetPoints();
        std::vector<std::pair<int, int>> pa, pb;
        for (int i = count(rng); i > 0; i--)
            pa.push_back({coord(rng), coord(rng)});
        for (int i = count(rng); i > 0; i--)
            pb.push_back({coord(rng), coord(rng)});
        const int areaA = FaceRemoval_PolygonArea(Ring(pa));
        const int areaB = FaceRemoval_PolygonArea(Ring(pb));
        FaceRemoval_ResetPoints();
        SFPObject* a = Ring(pa);
        SFPObject* b = Ring(pb);
        const int overlap = FaceRemoval_OverlapArea(a, b);
        ASSERT_GE(overlap, 0) << round;
        ASSERT_LE(overlap, std::min(areaA, areaB)) << round;
        if (FaceRemoval_Overflowed()) {
            ASSERT_EQ(overlap, 0);
        }
    }
}

} // namespace
