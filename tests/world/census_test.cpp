#include "world/census.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/texture.h"
#include "runtime/globals.h"
#include "support/effectfiles.h"
#include "support/endtoend.h"
#include "support/spool_env.h"
#include "world/objects/bit.h"
#include "world/objects/ribbon.h"
#include "world/objects/shatter.h"
#include "world/spool.h"
#include "world/spritetext.h"

namespace {

class Census : public SpoolTest {
protected:
    void TearDown() override
    {
        Bit_KillAll();
        SpoolTest::TearDown();
    }
    int load(const char* name)
    {
        const int region = Spool_PSX(name, 0, 0, 1);
        SpoolSync();
        return region;
    }
    static bool inFile(const void* p, int region)
    {
        const SPSXRegion& r = PSXRegions[region];
        const auto* at = static_cast<const uint8_t*>(p);
        return r.pFile && at >= r.pFile && at < r.pFile + r.FileSize;
    }
    static std::string dangling()
    {
        std::string text;
        for (const SCensusHold& h : Census_Dangling())
            text += Census_Describe(h) + "\n";
        return text;
    }
};

// The shared effects file, then a second sprite file and the jet's texture
// file, which answer for the pictures of effects made after them: each kind
// of holder of a picture of theirs, then their clear.
TEST_F(Census, AClearedFilesEffectsReFindForgetOrKeepTheirPicturesAndNothingDangles)
{
    dir.write("data/bits.psx", fixture::BuildPsx(fixture::EndToEndBits()).bytes);
    fixture::WriteEffectFiles(dir.path() / "data");
    const int bits = load("bits");
    const int second = load(fixture::kSecondSpritesName);
    const int jet = load(fixture::kJetTextureName);
    ASSERT_GE(bits, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(jet, 0);

    // Sprites whose names the shared file has too, and one it has not.
    auto* puff = new CSmokePuff(CVector(), CVector(), "smoke", 100, 1, 1);
    auto* icons = new CAnimFlatBit(CVector(), "Buttons", 100, 0, 0, -1);
    icons->SetFrame(1);
    auto* shadowSprite = new CAnimFlatBit(CVector(), "Shadow", 100, 0, 0, -1);
    // A trail's protected segments.
    auto* trail = new CSpriteTrail(CVector(), 3, 2, "smoke", "smoke", 100, 1);
    // A shadow, a jet's ribbon and shards: texture nodes.
    auto* shadow = new CQuadBit;
    shadow->SetTexture("Shadow", 0);
    auto* ribbon = new CTexturedRibbon(4, 0);
    ribbon->SetTexture(fixture::kJetTextureChecksum);
    Shatter_Triangle(CVector(0, 0, 0), CVector(40 << 12, 0, 0), CVector(0, 40 << 12, 0), {0, 0}, {15, 0}, {0, 15}, 0, 0,
                     Spool_FindTexture(fixture::kSecondSpritesSquare));
    ASSERT_NE(ChunkBitList, nullptr);
    auto* shard = dynamic_cast<CShardBit*>(ChunkBitList);
    ASSERT_NE(shard, nullptr);

    Texture* puffNode = Spool_FindTexture(fixture::kSecondSpritesPuff);
    Texture* squareNode = Spool_FindTexture(fixture::kSecondSpritesSquare);
    Texture* jetNode = Spool_FindTexture(fixture::kJetTextureChecksum);
    ASSERT_NE(puffNode, nullptr);
    EXPECT_TRUE(inFile(puff->mpFrames, second));
    EXPECT_TRUE(inFile(trail->mppSegments[0]->mpFrames, second));
    EXPECT_EQ(shadow->mpTexture, puffNode);
    EXPECT_EQ(ribbon->mpTexture, jetNode);
    EXPECT_EQ(shard->mpTexture, squareNode);
    // Every one of them is a hold into the second file or at its nodes.
    const std::vector<SCensusHold> into = Census_HoldsInto(PSXRegions[second].pFile, PSXRegions[second].FileSize);
    int framesInto = 0;
    for (const SCensusHold& h : into)
        framesInto += h.mend == CensusMend::ReFind;
    EXPECT_EQ(framesInto, 3 + 3) << "three sprites and three segments";
    EXPECT_EQ(dangling(), "");

    Spool_ClearRegionByName(fixture::kSecondSpritesName);
    Spool_ClearRegionByName(fixture::kJetTextureName);
    EXPECT_EQ(Spool_FindRegion(fixture::kSecondSpritesName), -1);
    EXPECT_EQ(Spool_FindRegion(fixture::kJetTextureName), -1);
    EXPECT_EQ(dangling(), "");
    // Re-found in the shared file by name, at the frame they were on.
    EXPECT_TRUE(inFile(puff->mpFrames, bits));
    EXPECT_TRUE(inFile(icons->mpFrames, bits));
    EXPECT_EQ(icons->GetFrame(), 1);
    EXPECT_EQ(icons->mpFrame, icons->mpFrames + 1);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(inFile(trail->mppSegments[i]->mpFrames, bits));
    // None there: forgotten, not drawn.
    EXPECT_EQ(shadowSprite->mpFrames, nullptr);
    EXPECT_EQ(shadowSprite->mpFrame, nullptr);
    // The nodes stay while the effects hold them.
    EXPECT_EQ(Spool_FindTexture(fixture::kSecondSpritesPuff), puffNode);
    EXPECT_EQ(Spool_FindTexture(fixture::kJetTextureChecksum), jetNode);
    EXPECT_EQ(Spool_FindTexture(fixture::kSecondSpritesSquare), squareNode);
    EXPECT_EQ(shadow->mpTexture, puffNode);
    EXPECT_EQ(ribbon->mpTexture, jetNode);

    // Once the effects go, so do the nodes.
    delete shadow;
    delete ribbon;
    Bit_KillAll();
    Spool_RemoveUnusedTextures();
    EXPECT_EQ(Spool_FindTexture(fixture::kSecondSpritesPuff), nullptr);
    EXPECT_EQ(Spool_FindTexture(fixture::kJetTextureChecksum), nullptr);
    EXPECT_EQ(Spool_FindTexture(fixture::kSecondSpritesSquare), nullptr);
    EXPECT_EQ(dangling(), "");
}

// The check reads no held pointer: it names a frame pointer into no loaded
// file and a texture node no longer in the hash, holder by holder.
TEST_F(Census, TheCheckNamesEveryHoldIntoNoFileOrAtNoNode)
{
    Texture* gone = Spool_NewTextureNode(0x12345678u);
    Spool_DeleteTextureNode(gone);
    auto* quad = new CQuadBit;
    quad->SetTexturePointer(gone);
    auto* sprite = new CSmokePuff(CVector(), CVector(), "smoke", 100, 1, 1);
    SBitFrame frames[2] = {};
    sprite->ReplaceFrames(frames + 1);
    const std::vector<SCensusHold> d = Census_Dangling();
    ASSERT_EQ(d.size(), 2u) << dangling();
    EXPECT_STREQ(d[0].holder, "CFT4Bit::mpFrames");
    EXPECT_EQ(d[0].owner, sprite);
    EXPECT_STREQ(d[1].holder, "CQuadBit::mpTexture");
    EXPECT_EQ(d[1].owner, quad);
    EXPECT_NE(Census_Describe(d[1]).find("CQuadBit::mpTexture"), std::string::npos);
    quad->SetTexturePointer(nullptr);
    sprite->ReplaceFrames(nullptr);
    EXPECT_EQ(dangling(), "");
}

// The level's end clears the shared effects file the level start's lookups
// point into: they are left null, not pointing into the freed file.
TEST_F(Census, TheLevelsEndLeavesTheLevelStartsLookupsNull)
{
    fixture::PsxFile f = fixture::EndToEndBits();
    const uint32_t frame = 0xF8u | 0xF8u << 8 | 16u << 16 | 16u << 24;
    std::vector<fixture::SeqAnim> sequences;
    for (const char* name : {"SHADOW", "SMOKE", "Buttons", "Fontsmll", "Font"})
        sequences.push_back({name, {{frame, 0}, {frame, 1}}});
    f.chunks = {fixture::SequencerChunk(sequences)};
    dir.write("data/bits.psx", fixture::BuildPsx(f).bytes);
    ASSERT_GE(load("bits"), 0);
    Bit_Init();
    Font_Init();
    ASSERT_NE(BitAnims[BITANIM_SHADOW], nullptr);
    ASSERT_NE(ButtonIconAnim, nullptr);
    Spool_ClearAll();
    EXPECT_EQ(Spool_FindRegion("bits"), -1);
    for (const SBitFrame* anim : BitAnims)
        EXPECT_EQ(anim, nullptr);
    EXPECT_EQ(ButtonIconAnim, nullptr);
    EXPECT_EQ(dangling(), "");
}

} // namespace
