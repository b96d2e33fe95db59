/*
 * Checks the depth sort that puts a park's models in order for a view given as an x and a z sign.
 * The fixture appends bare models to the generator's Placed and FloorModels lists, raises Resort
 * and repeats SortStep until SortFinished. The result is the first SortListEnd entries of
 * SortList, and it counts as an order when SortUsable agrees. SortCompare judges one pair: 1 puts
 * its first argument ahead, 2 its second, and 0 means the two have no order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/park/levelgen.h"
#include "support/logfile.h"
#include "support/park_env.h"

namespace {

// Depth sort over models made by hand: only their cells, footprints and
// heights matter.
class DepthSortTest : public ParkTest {
protected:
    void SetUp() override
    {
        ParkTest::SetUp();
        gen = new CLevelGen(false);
    }
    // Appends at the tail of the chosen list, so the list order is the order of the calls. The
    // tests rely on this to show that insertion order does not decide.
    EditorOutModel* Add(int x, int z, int w = 1, int d = 1, int level = 0, int real = 1, bool floor = false)
    {
        auto* m = new EditorOutModel(&gen->Sources[0]);
        m->X = uint8_t(x);
        m->Z = uint8_t(z);
        m->Width = int8_t(w);
        m->Depth = int8_t(d);
        m->Level = uint8_t(level);
        m->RealHCell = int8_t(real);
        EditorOutModel** list = floor ? &gen->FloorModels : &gen->Placed;
        while (*list)
            list = &(*list)->Next;
        *list = m;
        return m;
    }
    // Resort has to be raised first, or models added since the last sort could be missed. The loop
    // ends on SortFinished alone, so an overfull list must report itself finished too.
    void Sort(int sx, int sz)
    {
        gen->Resort = true;
        while (!gen->SortFinished())
            gen->SortStep(sx, sz);
    }
    std::vector<EditorOutModel*> List() const { return {gen->SortList, gen->SortList + gen->SortListEnd}; }
};

TEST_F(DepthSortTest, FortyModelsTakeThreeSteps)
{
    for (int i = 0; i < 30; i++)
        Add(i % 6, i / 6);
    for (int i = 0; i < 10; i++)
        Add(i, 10, 1, 1, 0, 1, true);
    gen->Resort = true;
    // 30 placed models and 10 floor models make 40. Two steps take 16 each and the third takes the
    // remaining 8.
    const int expected[] = {16, 32, 40};
    for (int step = 0; step < 3; step++) {
        EXPECT_FALSE(gen->SortFinished());
        gen->SortStep(1, -1);
        EXPECT_EQ(gen->SortListEnd, expected[step]);
    }
    EXPECT_TRUE(gen->SortFinished());
    EXPECT_TRUE(gen->SortUsable());
    EXPECT_EQ(gen->SortListIndex, 2);
    const std::vector<EditorOutModel*> before = List();
    // A step for another view after the sort has finished records the view in SortX and SortZ but
    // leaves the sorted list as it was.
    gen->SortStep(-1, 1);
    EXPECT_EQ(List(), before);
    EXPECT_EQ(gen->SortX, -1);
    EXPECT_EQ(gen->SortZ, 1);
}

// Side by side along one axis the view decides; the order of insertion does not.
TEST_F(DepthSortTest, SideBySideModelsOrderByTheView)
{
    struct Case {
        int sx, sz;
        bool firstAhead; // the first model added (the lower x or z) comes first
        bool alongX;
    };
    // A positive sign puts the higher coordinate first. With view 1, 0 the model at x 5 leads the
    // one at x 4, so SortCompare(low, high) gives 2.
    for (const Case c : {Case{1, 0, false, true}, {-1, 0, true, true}, {0, 1, false, false}, {0, -1, true, false}}) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.sx << "," << c.sz << (reversed ? " reversed" : ""));
            gen->FreeModels();
            EditorOutModel* low = nullptr;
            EditorOutModel* high = nullptr;
            if (reversed) {
                high = c.alongX ? Add(5, 4) : Add(4, 5);
                low = Add(4, 4);
            } else {
                low = Add(4, 4);
                high = c.alongX ? Add(5, 4) : Add(4, 5);
            }
            Sort(c.sx, c.sz);
            ASSERT_EQ(gen->SortListEnd, 2);
            EXPECT_EQ(gen->SortList[0], c.firstAhead ? low : high);
            EXPECT_EQ(gen->SortCompare(low, high), c.firstAhead ? 1 : 2);
        }
    }
}

TEST_F(DepthSortTest, TheLowerOfTwoStackedModelsComesFirst)
{
    EditorOutModel* top = Add(3, 3, 1, 1, 2, 1);
    EditorOutModel* riser = Add(3, 3, 1, 1, 0, 2);
    Sort(1, 1);
    ASSERT_EQ(gen->SortListEnd, 2);
    EXPECT_EQ(gen->SortList[0], riser);
    EXPECT_EQ(gen->SortList[1], top);
    // Equal tops: the one standing higher comes later.
    EXPECT_EQ(gen->SortCompare(Add(0, 0, 1, 1, 1, 1), Add(0, 0, 1, 1, 0, 2)), 2);
}

TEST_F(DepthSortTest, AnUnrelatedModelIsAppended)
{
    // Viewed along both axes, a model behind along x but ahead along z has
    // no order against the others.
    EditorOutModel* a = Add(5, 2);
    EditorOutModel* b = Add(9, 2);
    EditorOutModel* apart = Add(0, 10);
    Sort(1, 1);
    EXPECT_EQ(gen->SortCompare(apart, a), 0);
    EXPECT_EQ(gen->SortCompare(apart, b), 0);
    // b leads a because its x, 9 against 5, is higher in a view with positive x.
    EXPECT_EQ(List(), (std::vector<EditorOutModel*>{b, a, apart}));
}

TEST_F(DepthSortTest, AParkOfTooManyModelsIsLeftUnsorted)
{
    // Thirty by thirty cells fill one level, and the level rises after 900 models, so no two
    // models share a place.
    for (int i = 0; i < CLevelGen::kMaxSortModels + 5; i++)
        Add(i % 30, (i / 30) % 30, 1, 1, i / 900);
    Sort(1, 1);
    EXPECT_EQ(gen->SortListEnd, CLevelGen::kMaxSortModels);
    EXPECT_TRUE(gen->SortFinished());
    EXPECT_FALSE(gen->SortUsable());
    EXPECT_NE(TestLog().find("out of models in sort list"), std::string::npos);
    // A smaller park sorts again.
    gen->FreeModels();
    Add(1, 1);
    Sort(1, 1);
    EXPECT_TRUE(gen->SortUsable());
    EXPECT_EQ(gen->SortListEnd, 1);
}

} // namespace
