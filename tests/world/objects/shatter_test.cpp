// Shattering the pane item's faces: glass shards by face shape, textured
// shards, one glass sound a frame, the six-face limit, breakable and broken
// bits, and the faces and indexes a loaded model may hold.
#include "world/objects/shatter.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "base/mem.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "runtime/globals.h"
#include "world/objects/bit.h"
#include "world/objects/ob.h"
#include "world/spool.h"
#include "support/objectfiles.h"
#include "support/spool_env.h"

namespace {

// Breaks faces of a small pane item and judges the result by the pieces on the bit lists, the
// flags left on the faces and the sound ids collected here. The fixture spools the pane in before
// a test; tests then break one face with Shatter_Face or a whole item with Shatter_AtPoint, and
// Shatter_PlaySound gives the frame's sound. Breaking writes into the loaded model, so cases that
// need whole faces again load a copy under another name. Bit_KillAll between cases keeps old
// pieces out of the next count.
std::vector<int> gShatterPlayed;

// Records ids alone, without volume or pitch, and answers each play with the same handle.
class ShatterSounds : public SFXSink {
public:
    int PlayX(int id, short, int) override
    {
        gShatterPlayed.push_back(id);
        return 1;
    }
};

// A bit that died stays linked until it is deleted. By default such bits are left out; pass false
// to count them as well, as needed for a shard that is dead as soon as it is made.
int CountBits(CBit* list, bool liveOnly = true)
{
    int n = 0;
    for (CBit* b = list; b; b = b->mpNext)
        n += !liveOnly || !b->mDead;
    return n;
}

class Shatter : public SpoolTest {
protected:
    void SetUp() override
    {
        SpoolTest::SetUp();
        region = Load("pane", fixture::PaneItemFile());
        ASSERT_GE(region, 0);
        gShatterPlayed.clear();
        SFX_SetSinkForTest(&sink);
        Utils_SeedRandom(312921176);
    }
    void TearDown() override
    {
        // The bits and the sink go first, while the environment that the base class takes down
        // still stands.
        Bit_KillAll();
        SFX_SetSinkForTest(nullptr);
        SpoolTest::TearDown();
    }
    int Load(const std::string& name, const fixture::PsxFile& file)
    {
        dir.write("data/" + name + ".psx", fixture::BuildPsx(file).bytes);
        const int r = Spool_PSX(name.c_str(), 0, 0, 1);
        // The region's items and models are used right after this returns, so the load is
        // completed here.
        SpoolSync();
        return r;
    }
    // A negative region stands for the pane loaded in SetUp.
    CItem* Item(int index, int r = -1) { return &PSXRegions[r < 0 ? region : r].pItems[index]; }
    // Faces vary in length, so the one wanted is reached by stepping over those before it. The
    // index is not checked: the caller must stay within the model, and the lengths on the way must
    // be intact.
    static SFace* FaceOf(CItem* item, int index)
    {
        SFace* f = Model_FirstFace(Spool_GetItemModel(item));
        for (int i = 0; i < index; i++)
            f = Face_Next(f);
        return f;
    }
    // Either of the two bits is enough to count as drawn; breaking a face must leave both clear.
    static bool Drawn(const SFace* f) { return (Face_Flags(f) & 0xC0) != 0; }

    int region = -1;
    ShatterSounds sink;
};

TEST_F(Shatter, GlassFacesBurstBySideCountAndArmOneSoundForTheFrame)
{
    struct Case {
        int face;
        int shards;
        int result;
    } cases[] = {{fixture::kPaneGlassTriangle, 15, SHATTER_GLASSED}, {fixture::kPaneGlassQuad, 30, SHATTER_GLASSED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        Bit_KillAll();
        EXPECT_EQ(Shatter_Face(Item(0), FaceOf(Item(0), c.face), 0, 0, 1, 1, 1), c.result);
        EXPECT_EQ(CountBits(GlassList), c.shards);
    }
    // Two faces burst, one sound, once.
    Shatter_PlaySound();
    // The first call used up the armed sound, so this one must add nothing to the list.
    Shatter_PlaySound();
    EXPECT_EQ(gShatterPlayed, std::vector<int>{42});
    // Bursting also takes the transparent flag off the face.
    EXPECT_EQ(Face_Flags(FaceOf(Item(0), fixture::kPaneGlassQuad)) & FACEFLAGS_TRANSPARENT, 0u);
}

TEST_F(Shatter, AnItemBreaksItsBreakableFacesOnlyAndIsHiddenThenBrokenFacesStayBroken)
{
    CItem* pane = Item(0);
    EXPECT_EQ(Shatter_AtPoint(pane, 1, 1), 1);
    // 15 shards from the glass triangle and 30 from the glass quad.
    EXPECT_EQ(CountBits(GlassList), 45);
    EXPECT_GE(CountBits(ChunkBitList, false), 3) << "a quad's two triangles and the triangle";
    EXPECT_NE(pane->mFlags & ITEMFLAGS_INACTIVE, 0);
    // The breakable faces come first in the model and the unbreakable one follows them, so its
    // index bounds the loop. Breaking swaps the breakable bit for the broken one, which is what
    // stops a second break.
    for (int i = 0; i < fixture::kPaneUnbreakable; i++) {
        SCOPED_TRACE(i);
        const SFace* f = FaceOf(pane, i);
        EXPECT_EQ(f->Usage & (FACEUSAGE_BREAKABLE | FACEUSAGE_BROKEN), FACEUSAGE_BROKEN);
        EXPECT_FALSE(Drawn(f));
    }
    const SFace* kept = FaceOf(pane, fixture::kPaneUnbreakable);
    EXPECT_EQ(kept->Usage, 0);
    EXPECT_TRUE(Drawn(kept));

    // Nothing breakable is left: the second blow breaks nothing.
    Bit_KillAll();
    // The first blow hid the item; clearing its flags lets the check below show that a blow
    // without effect does not hide it again.
    pane->mFlags = 0;
    EXPECT_EQ(Shatter_AtPoint(pane, 1, 1), 0);
    EXPECT_EQ(CountBits(GlassList) + CountBits(ChunkBitList), 0);
    EXPECT_EQ(pane->mFlags & ITEMFLAGS_INACTIVE, 0);

    // An item without a breakable face is left as it was, drawn.
    CItem* plain = Item(1);
    EXPECT_EQ(Shatter_AtPoint(plain, 1, 1), 0);
    EXPECT_EQ(plain->mFlags & ITEMFLAGS_INACTIVE, 0);
    EXPECT_TRUE(Drawn(FaceOf(plain, 0)));
}

TEST_F(Shatter, AfterSixFacesBrokeWithoutGlassLaterFacesMakeNoPieces)
{
    struct Case {
        int textured;
        // After five textured faces the glass one still gives a triangle's 15 shards; after six
        // the limit is met and it gives none.
        int glass;
    } cases[] = {{5, 15}, {6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textured);
        fixture::PsxFile f;
        f.models.push_back(fixture::TexturedThenGlassModel(c.textured));
        f.items.push_back({0, 0, 0, 0, 0});
        fixture::AddTwoSmallTextures(f);
        const int r = Load(c.textured == 5 ? "five" : "six", f);
        ASSERT_GE(r, 0);
        Bit_KillAll();
        CItem* item = Item(0, r);
        EXPECT_EQ(Shatter_AtPoint(item, 1, 1), 1);
        EXPECT_EQ(CountBits(GlassList), c.glass);
        // The glass face follows the textured ones, so their number is its index.
        const SFace* glass = FaceOf(item, c.textured);
        EXPECT_EQ(glass->Usage & FACEUSAGE_BROKEN, FACEUSAGE_BROKEN) << "broken all the same";
        EXPECT_FALSE(Drawn(glass));
    }
}

TEST_F(Shatter, AShardAtTheFaceCentreDiesAtOnce)
{
    // A three-sided face split no further is one shard centred on the face.
    EXPECT_EQ(Shatter_Face(Item(0), FaceOf(Item(0), fixture::kPaneTexturedTriangle), 0, 0, 1, 1, 1), SHATTER_BROKE);
    // Counted with dead bits the shard is there, counted without them it is not: it was made and
    // marked dead in the same call.
    ASSERT_EQ(CountBits(ChunkBitList, false), 1);
    EXPECT_EQ(CountBits(ChunkBitList), 0);

    // The four-sided face's halves lie off its centre: they fly.
    Bit_KillAll();
    EXPECT_EQ(Shatter_Face(Item(0), FaceOf(Item(0), fixture::kPaneTexturedQuad), 0, 0, 1, 1, 1), SHATTER_BROKE);
    ASSERT_EQ(CountBits(ChunkBitList), 2);
    for (CBit* b = ChunkBitList; b; b = b->mpNext) {
        auto* shard = static_cast<CShardBit*>(b);
        // Down is positive y, as the fall below shows, so a launch must have a vy of zero or less.
        EXPECT_LE(shard->mVel.vy, 0) << "never launched downwards";
        EXPECT_GE(shard->mLife, 45);
        EXPECT_LT(shard->mLife, 75);
        EXPECT_NE(shard->mpTexture, nullptr);
        // Copied before the update because the move uses the old speed; gravity, 20500 or about 5
        // units, is added for the next one.
        const CVector before = shard->mPos, speed = shard->mVel;
        shard->Update();
        EXPECT_EQ(shard->mPos, before + speed);
        EXPECT_EQ(shard->mVel.vy, speed.vy + 20500) << "falling";
    }
}

TEST_F(Shatter, ShardsFallUntilTheirLifeEndsAndTakeTheirTrailsWithThem)
{
    // Both textured faces of several panes: some shards trail a ribbon.
    for (int i = 0; i < 4; i++)
        for (int face : {fixture::kPaneTexturedQuad, fixture::kPaneTexturedTriangle})
            Shatter_Face(Item(0), FaceOf(Item(0), face), 1, 0, 0, 0, 1);
    // Dead shards are counted too, since they may still hold a trail.
    int trails = 0;
    for (CBit* b = ChunkBitList; b; b = b->mpNext)
        trails += static_cast<CShardBit*>(b)->mpTrail != nullptr;
    EXPECT_GT(trails, 0);
    EXPECT_EQ(CountBits(NonRenderedBitList), trails);
    // Shard lives stay below 75 updates, so 80 frames outlast the longest. Dead bits are deleted
    // in each frame, as in the order update, then delete.
    for (int frame = 0; frame < 80; frame++) {
        Bit_UpdateAll();
        Bit_DeleteDead();
    }
    EXPECT_EQ(ChunkBitList, nullptr) << "every shard's life ran out";
    EXPECT_EQ(NonRenderedBitList, nullptr) << "and its trail went with it";
    EXPECT_EQ(Linked2EndedBitList, nullptr);
}

TEST_F(Shatter, UnderLowMemoryOrWhileReplayFramesAreSkippedFacesBreakWithoutPieces)
{
    // Low memory suppresses shards, chunks and sound alike; replay skipping still makes the chunks
    // but neither glass nor sound.
    struct Case {
        const char* what;
        bool lowMemory, skipping;
        int glassBits;
        bool chunks, sound;
    } cases[] = {{"low memory", true, false, 0, false, false},
                 {"skipping", false, true, 0, true, false},
                 {"neither", false, false, 45, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Broken faces stay broken, so each case gets its own copy, named after the first letter
        // of its label.
        const int r = Load(c.what[0] == 'l' ? "pane1" : c.what[0] == 's' ? "pane2" : "pane3", fixture::PaneItemFile());
        ASSERT_GE(r, 0);
        Bit_KillAll();
        gShatterPlayed.clear();
        // Set after the load, which thus runs under normal conditions, and put back before the
        // checks.
        LowMemory = c.lowMemory;
        GReplaySkipping = c.skipping ? 1 : 0;
        EXPECT_EQ(Shatter_AtPoint(Item(0, r), 1, 1), 1);
        Shatter_PlaySound();
        GReplaySkipping = 0;
        LowMemory = false;
        EXPECT_EQ(CountBits(GlassList), c.glassBits);
        EXPECT_EQ(CountBits(ChunkBitList, false) > 0, c.chunks);
        EXPECT_EQ(gShatterPlayed == std::vector<int>{42}, c.sound);
        for (int i = 0; i < fixture::kPaneUnbreakable; i++)
            EXPECT_EQ(FaceOf(Item(0, r), i)->Usage & FACEUSAGE_BROKEN, FACEUSAGE_BROKEN) << i;
    }
}

TEST_F(Shatter, FlatAndGouraudFacesGiveTheirColour)
{
    fixture::PsxFile f;
    f.models.push_back(fixture::FlatModel(1));
    f.items.push_back({0, 0, 0, 0, 0});
    // Entries 0 to 3 are pure red, pure green, pure blue and a dark grey, each channel at 0x30 or
    // 0x10.
    f.chunks.push_back(fixture::RgbsChunk({0x00000030, 0x00003000, 0x00300000, 0x00101010}));
    const int r = Load("colours", f);
    ASSERT_GE(r, 0);
    SFace face{};
    // A flat face holds its colour directly, red in the low byte. With vertex colours the bytes
    // are table indexes to average: four corners give red (0x30 + 0 + 0 + 0x10) >> 2 = 16, and
    // three give 0x30 / 3 = 16. In the last case index 0xFF replaces blue, so blue falls to 0
    // while the divisor stays 3.
    struct Case {
        uint32_t flags, colour;
        uint8_t rgb[3];
    } cases[] = {
        {0, 0x00302010, {0x10, 0x20, 0x30}},
        {FACEFLAGS_VERTEXCOLOURS, 0x03020100, {(0x30 + 0x10) >> 2, (0x30 + 0x10) >> 2, (0x30 + 0x10) >> 2}},
        {FACEFLAGS_VERTEXCOLOURS | FACEFLAGS_TRIANGLE, 0x00020100, {0x30 / 3, 0x30 / 3, 0x30 / 3}},
        // An index past the table counts as black.
        {FACEFLAGS_VERTEXCOLOURS | FACEFLAGS_TRIANGLE, 0x00FF0100, {0x30 / 3, 0x30 / 3, 0}},
    };
    for (const Case& c : cases) {
        // Flags fill the low half of the word and the face's length, 16 here, the upper half.
        face.FlagsLength = c.flags | 16u << 16;
        face.Colour = c.colour;
        uint8_t rgb[3];
        Shatter_FaceColour(Item(0, r), &face, rgb);
        EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(c.rgb, c.rgb + 3)) << std::hex << c.colour;
    }
}

TEST_F(Shatter, TheWalkStopsAtAFaceOfNoLengthAndCornersOutsideTheModelMakeNoPieces)
{
    CItem* pane = Item(0);
    // A corner index past the vertices: the face breaks, nothing flies.
    SFace* triangle = FaceOf(pane, fixture::kPaneGlassTriangle);
    triangle->Vert[1] = 200;
    // The result is SHATTER_BROKE and not SHATTER_GLASSED, although the face is glass, because no
    // shard was made.
    EXPECT_EQ(Shatter_Face(pane, triangle, 0, 0, 1, 1, 1), SHATTER_BROKE);
    EXPECT_EQ(CountBits(GlassList), 0);

    // A length of 0 on the glass quad ends the walk there.
    SFace* quad = FaceOf(pane, fixture::kPaneGlassQuad);
    // Fetched before the length is cleared: FaceOf steps by that length and could not get past the
    // quad afterwards.
    const SFace* after = FaceOf(pane, fixture::kPaneTexturedQuad);
    quad->FlagsLength &= 0xFFFF;
    // The triangle is already broken and the walk gets no further than the quad, so nothing is
    // left to break and the result is 0.
    EXPECT_EQ(Shatter_AtPoint(pane, 1, 1), 0);
    EXPECT_EQ(CountBits(GlassList) + CountBits(ChunkBitList, false), 0);
    EXPECT_NE(after->Usage & FACEUSAGE_BREAKABLE, 0) << "the walk ended before the faces after it";
}

} // namespace
