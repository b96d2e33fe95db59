#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/init.h"
#include "game/main.h"
#include "game/player.h"
#include "render/texture.h"
#include "runtime/globals.h"
#include "support/effectfiles.h"
#include "support/endtoend.h"
#include "support/level_env.h"
#include "support/logfile.h"
#include "support/panelfiles.h"
#include "world/census.h"
#include "world/objects/baddy.h"
#include "world/objects/bit.h"
#include "world/objects/dust.h"
#include "world/objects/ob.h"
#include "world/objects/ribbon.h"
#include "world/objects/scriptob.h"
#include "world/objects/shatter.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

using namespace fixture;

namespace {

// The shared effects file's icon texture (EndToEndBits).
constexpr uint32_t kEndToEndBitsIcon = 0x5A0E0002u;

// What one level run saw, pass by pass.
struct CensusRun {
    std::vector<std::string> cleared; // the files the trigger file clears
    int passes = 0;
    int lastPass = 30;
    // The most holds into the cleared files on a pass before they went, and
    // the first pass they were all gone on (-1: they stayed).
    int heldMost = 0;
    int clearedPass = -1;
    // The first dangling hold the census found, and on how many passes.
    std::string firstDangling;
    int danglingPasses = 0;
    // Effects seen live: a shadow, dust clouds, smoke puffs, the jet and a shard.
    bool shadow = false, dust = false, smoke = false, jet = false, shard = false;
};
CensusRun gRun;

CScriptObject* Jet()
{
    for (CItem* it = BaddyList; it; it = it->mNextItem)
        if (auto* o = dynamic_cast<CScriptObject*>(it); o && o->mpJet)
            return o;
    return nullptr;
}

// The effects, as the game makes them during play: the skater's shadow, a
// landing's dust, a smoke trail's puffs and the shards of a face broken with
// the second file's texture (the shared file's while it is not loaded); the
// jet is the trigger file's.
void MakeEffects()
{
    auto* skater = static_cast<CPelko*>(GSkater[0]);
    skater->ShadowOn();
    skater->UpdateShadow();
    skater->mDust.Start(6, DUST_LAND);
    const CVector at = skater->mPos + CVector(0, -(20 << 12), -(100 << 12));
    new CSmokeTrail(at, 0xFFFF, 1, 128, 128, 128, 1, 3, 60, 20);
    Texture* face = Spool_FindTexture(kSecondSpritesSquare);
    if (!face)
        face = Spool_FindTexture(kEndToEndBitsIcon);
    Shatter_Triangle(at, at + CVector(40 << 12, 0, 0), at + CVector(0, -(40 << 12), 0), {0, 0}, {15, 0}, {0, 15}, 0, 1,
                     face);
}

void Watch()
{
    CensusRun& r = gRun;
    ++r.passes;
    if (r.passes == 1)
        MakeEffects();
    r.shadow |= GSkater[0] && static_cast<CBody*>(GSkater[0])->mpShadow != nullptr;
    for (CBit* b = FlatBitList; b; b = b->mpNext) {
        const bool puff = dynamic_cast<CSmokePuff*>(b) != nullptr;
        r.smoke |= puff;
        r.dust |= !puff;
    }
    r.shard |= ChunkBitList != nullptr;
    r.jet |= Jet() != nullptr;
    int held = 0;
    bool gone = true;
    for (const std::string& name : r.cleared) {
        const int region = Spool_FindRegion(name.c_str());
        if (region < 0)
            continue;
        gone = false;
        held += int(Census_HoldsInto(PSXRegions[region].pFile, PSXRegions[region].FileSize).size());
    }
    r.heldMost = std::max(r.heldMost, held);
    if (gone && r.clearedPass < 0)
        r.clearedPass = r.passes;
    const std::vector<SCensusHold> dangling = Census_Dangling();
    if (!dangling.empty()) {
        ++r.danglingPasses;
        if (r.firstDangling.empty())
            r.firstDangling = Census_Describe(dangling[0]);
    }
    if (r.passes == r.lastPass)
        EndCode = ENDCODE_PLAYERQUIT;
}

class CensusLevel : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        WriteEndToEndFolder(dir_.path());
        WritePanelFiles(dir_.path() / "data");
        WriteEffectFiles(dir_.path() / "data");
        GLevel = 0;
        GGame = GAME_SINGLE;
        GNumberOfPlayers = 1;
        Player_SetSkater(0, 0);
        Init_InstallServices();
        Main_SetUpdateHookForTest(Watch);
    }
    void TearDown() override
    {
        Main_SetUpdateHookForTest(nullptr);
        gRun = {};
        Init_Reset(0, 16);
        World_InstallServices(SWorldServices{});
        LevelTest::TearDown();
    }
};

// Level 0 with a shadow, dust, a smoke trail, a smoke jet and shards live,
// their pictures found in a second sprite file and in a file carrying the
// jet's texture, which the trigger file loads after the shared effects file:
// its clear of both, at the AUTOEXEC and from a command point during play,
// goes ahead; every pass after it the census finds nothing live pointing
// into a freed file or at a removed texture node, and the level plays and
// draws on to its end.
TEST_F(CensusLevel, AClearOfTheFilesTheEffectsTookTheirPicturesFromLeavesNothingDangling)
{
    struct Case {
        const char* what;
        std::vector<std::string> atStart, inPlay;
    };
    const std::vector<std::string> files = {kSecondSpritesName, kJetTextureName};
    const Case cases[] = {{"at the AUTOEXEC", files, {}}, {"during play", {}, files}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Init_Reset(0, 16);
        input_.Arm();
        dir_.write("data/SkMar_T.trg", EffectsLevelTriggers(c.atStart, c.inPlay, 10));
        gRun = {};
        gRun.cleared = files;
        Main_LaunchLevel(0);
        const CensusRun r = gRun;
        ASSERT_EQ(r.passes, r.lastPass) << log();
        EXPECT_TRUE(r.shadow && r.dust && r.smoke && r.jet && r.shard)
            << r.shadow << r.dust << r.smoke << r.jet << r.shard;
        EXPECT_GE(r.clearedPass, 1);
        EXPECT_LE(r.clearedPass, r.lastPass - 10) << "ten passes drawn after the clear";
        if (!c.inPlay.empty()) {
            EXPECT_GT(r.heldMost, 0) << "the effects held the files' pictures";
        }
        EXPECT_EQ(r.danglingPasses, 0) << r.firstDangling;
        EXPECT_EQ(log().find("not cleared"), std::string::npos) << log();
    }
}

// The same effects with their pictures from the shared effects file: its
// clear, at the AUTOEXEC and during play, is refused with one line, and
// nothing dangles.
TEST_F(CensusLevel, TheSharedEffectsFileStaysRefusedUnderTheSameEffects)
{
    dir_.write("data/SkMar_T.trg", EffectsLevelTriggers({kSecondSpritesName, kJetTextureName, "bits"}, {"bits"}, 10));
    gRun = {};
    gRun.cleared = {"bits"};
    Main_LaunchLevel(0);
    const CensusRun r = gRun;
    ASSERT_EQ(r.passes, r.lastPass) << log();
    EXPECT_TRUE(r.shadow && r.dust && r.smoke && r.jet && r.shard) << r.shadow << r.dust << r.smoke << r.jet << r.shard;
    EXPECT_EQ(r.clearedPass, -1);
    EXPECT_GT(r.heldMost, 0);
    EXPECT_EQ(r.danglingPasses, 0) << r.firstDangling;
    EXPECT_EQ(Occurrences(log(), "bits.psx is used until the level ends: not cleared\n"), 1) << log();
}

} // namespace
