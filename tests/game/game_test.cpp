// The level load: the order of its loads, the custom skaters before the others,
// the models for two players, the effects bank, and the abort with triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/netgame.h"
#include "runtime/globals.h"
#include "pc/pad.h"
#include "game/competition.h"
#include "game/custom/customskater.h"
#include "game/front.h"
#include "game/game.h"
#include "game/init.h"
#include "game/main.h"
#include "game/player.h"
#include "platform/input_events.h"
#include "render/image.h"
#include "game/hud.h"
#include "world/skater/panel.h"
#include "runtime/sysexit.h"
#include "support/bmpfile.h"
#include "support/createfiles.h"
#include "support/exit_trap.h"
#include "support/endtoend.h"
#include "support/level_env.h"
#include "support/panelfiles.h"
#include "support/psxfile.h"
#include "world/objects/bit.h"
#include "world/spool.h"

namespace {

// The first of the parts not found in the text in this order; empty when all are.
std::string MissingInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& p : parts) {
        const size_t found = text.find(p, at);
        if (found == std::string::npos)
            return p;
        at = found + p.size();
    }
    return "";
}

void PressKey(plat::Key key, bool down)
{
    plat::InputEvent e;
    e.kind = plat::InputEvent::Kind::Key;
    e.key = key;
    e.down = down;
    plat::DeliverInputEvent(e);
}

// The file channel lists each file it opens ("\nname(size) ") while L2
// (keypad 1) is held: the name as it appears there.
std::string Listed(const std::string& file) { return "\n" + file + "("; }

class LoadTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        WriteEndToEndFolder(dir_.path());
        fixture::WritePanelFiles(dir_.path() / "data");
        GLevel = 0;
        PressKey(plat::KEY_KP1, true);
    }
    void TearDown() override
    {
        endLaunch();
        Init_Reset(0, 16);
        LevelTest::TearDown();
    }
    // As the launch does it before the load; cross is held and let go for
    // the loading screen. A load before it is ended as the launch ends it.
    void load(bool tapCross = true)
    {
        endLaunch();
        if (tapCross)
            input_.Arm();
        Init_Reset(0, 16);
        Init_PreLevel();
        Game_LoadLevel();
        loaded_ = true;
    }
    // The launch lets the panel's fonts and sprites go after every load,
    // aborted or played.
    void endLaunch()
    {
        if (loaded_)
            Panel_Uninit();
        loaded_ = false;
    }
    // The load, its fatal stop caught: the exit code, -1 when it did not stop.
    int loadCatchingTheStop()
    {
        const int code = ExitCodeOf([this] { load(); });
        loaded_ = false;
        return code;
    }
    bool loaded_ = false;
    std::string modelName(int id, bool twoPlayer) const
    {
        return twoPlayer ? Player_SkaterModelName2P(id, 0) : Player_SkaterModelName(id, 0);
    }
};

TEST_F(LoadTest, OnePlayerLoadsTheSharedFilesTheSkaterAndTheLevelInOrderAndWaitsForCross)
{
    GGame = GAME_CAREER;
    load();
    const std::string text = log();
    EXPECT_EQ(
        MissingInOrder(text, {"Normal SFX\n", "VAB OPENED: rokel7.vab", "VAB OPENED: mar.vab", Listed("rq7anim.psx"),
                              Listed(modelName(0, false) + ".psx"), "Loading some sprites\n", Listed("scorep.bmp"),
                              Listed("special.bmp"), Listed("spec_bar.bmp"), Listed("paused.bmp"), Listed("items.psx"),
                              Listed("bits.psx"), "Panel_Init()\n", Listed("time.fnt"), Listed("r7blood.bmp"),
                              "\nSkMar_T.trg"}),
        "")
        << log();
    // Every file of the folder loaded (the level has no trigger file yet).
    EXPECT_EQ(text.find("not found"), std::string::npos) << text;
    EXPECT_EQ(callsAmong({"Trig_LoadFile", "Trig_SetupRestarts", "Trig_ParseNodes", "Rail_Build", "Trig_DoRestart"}),
              (std::vector<std::string>{"Trig_LoadFile", "Trig_SetupRestarts", "Trig_ParseNodes", "Rail_Build",
                                        "Trig_DoRestart"}));
    EXPECT_GE(Spool_FindRegion("rq7anim"), 0);
    EXPECT_EQ(GSkaterRegion[0], Spool_FindRegion(modelName(0, false).c_str()));
    EXPECT_GE(GSkaterRegion[0], 0);
    EXPECT_EQ(GSkaterRegion[1], -1);
    EXPECT_EQ(GItemsRegion, Spool_FindRegion("items"));
    EXPECT_EQ(GBitsRegion, Spool_FindRegion("bits"));
    EXPECT_GE(GItemsRegion, 0);
    EXPECT_GE(GBitsRegion, 0);
    ASSERT_NE(PanelSprites.ScorePlate, nullptr);
    EXPECT_EQ(PanelSprites.ScorePlate->mWidth, 64);
    ASSERT_NE(PanelSprites.Paused, nullptr);
    EXPECT_EQ(PanelSprites.Paused->mXAlign, 1);
    EXPECT_NE(PanelSprites.Special, nullptr);
    EXPECT_NE(PanelSprites.SpecialBar, nullptr);
    // The skaters are made and the screen waited for cross, which was let go.
    EXPECT_NE(GSkater[0], nullptr);
    EXPECT_EQ(GSkater[1], nullptr);
    EXPECT_FALSE(input_.Armed());
    EXPECT_EQ(GLoadAborted, 0);

    // The hard cleanup deletes the sprites.
    Init_Reset(0, 16);
    EXPECT_EQ(PanelSprites.ScorePlate, nullptr);
    EXPECT_EQ(PanelSprites.Paused, nullptr);
}

TEST_F(LoadTest, CustomSkatersLoadFirstBetweenTheDefinitionsLoadAndTheirRelease)
{
    fixture::WriteCreateData(dir_.path() / "data", fixture::DefaultCreateSkater(), fixture::TexturedCretex());
    dir_.write("data/" + modelName(0, true) + ".psx", fixture::BuildPsx(fixture::EndToEndSkater()).bytes);
    GGame = GAME_SINGLE;
    GNumberOfPlayers = 2;
    Player_SetSkater(0, 0);
    Player_SetSkater(kCustomSkaterId, 1);
    load();
    // Player 2's custom skater before player 1's two-player model.
    EXPECT_EQ(MissingInOrder(log(), {Listed("rq7anim.psx"), Listed("rq7def.psx"), Listed(modelName(0, true) + ".psx")}),
              "")
        << log();
    EXPECT_EQ(count("CustomSkater_Create"), 1);
    EXPECT_EQ(count("Competition::LoadCompetitorModel"), 0);
    EXPECT_EQ(Spool_FindRegion("rq7def"), -1) << "the definitions are released after the custom models";
}

// The custom skater is built from the default skater's model and its part
// list: without either there is no skater to play.
TEST_F(LoadTest, ACustomSkaterWithoutTheDefaultSkatersFilesStopsTheGameNamingTheFile)
{
    for (const char* file : {"rq7def.psx", "rq7def.psh"}) {
        SCOPED_TRACE(file);
        Init_Reset(0, 16);
        fixture::WriteCreateData(dir_.path() / "data", fixture::DefaultCreateSkater(), fixture::TexturedCretex());
        std::filesystem::remove(dir_.path() / "data" / file);
        StartTestLog();
        GGame = GAME_SINGLE;
        Player_SetSkater(kCustomSkaterId, 0);
        EXPECT_EQ(loadCatchingTheStop(), 1);
        EXPECT_NE(log().find("Level file " + std::string(file) + " can't be used: the game stops\n"), std::string::npos)
            << log();
        EXPECT_EQ(count("Trig_DoRestart"), 0) << "no level played";
        EXPECT_EQ(GSkater[0], nullptr);
    }
}

TEST_F(LoadTest, ModelsPerPlayersAndGameType)
{
    struct Case {
        const char* name;
        int players;
        int game;
        std::vector<int> loaded; // skater ids whose models load, in order
        bool twoPlayerModels;
    };
    const Case cases[] = {
        {"one player", 1, GAME_SINGLE, {3}, false},
        {"two players", 2, GAME_SINGLE, {3, 5}, true},
        {"HORSE loads both one-player models", 2, GAME_HORSE, {3, 5}, false},
        {"a contest loads the competitor alone", 2, GAME_CONTEST, {3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls_.clear();
        StartTestLog();
        GGame = c.game;
        GNumberOfPlayers = c.players;
        Player_SetSkater(3, 0);
        Player_SetSkater(5, 1);
        for (int id : {3, 5})
            for (bool two : {false, true}) {
                const std::string name = modelName(id, two);
                dir_.write("data/" + name + ".psx", fixture::BuildPsx(fixture::EndToEndSkater()).bytes);
            }
        // The front end resets the contest before it launches one.
        if (c.game == GAME_CONTEST)
            Competition::Reset();
        load();
        std::vector<std::string> expected;
        for (int id : c.loaded)
            expected.push_back(Listed(modelName(id, c.twoPlayerModels) + ".psx"));
        EXPECT_EQ(MissingInOrder(log(), expected), "") << log();
        for (int id : {3, 5})
            for (bool two : {false, true}) {
                const bool wanted =
                    two == c.twoPlayerModels && std::find(c.loaded.begin(), c.loaded.end(), id) != c.loaded.end();
                EXPECT_EQ(log().find(Listed(modelName(id, two) + ".psx")) != std::string::npos, wanted)
                    << modelName(id, two);
            }
    }
}

TEST_F(LoadTest, TheEffectsBankFollowsThePlayersAndTheFirstSkatersVoice)
{
    struct Case {
        int players;
        int skater;
        const char* bank;
        const char* logged;
    };
    // Skater 10 speaks with voice 0xA000.
    ASSERT_EQ(SkaterTable[10].Voice, 0xA000);
    const Case cases[] = {
        {2, 0, "rokel7p.vab", "2P SFX\n"},
        {2, 10, "rokel7p.vab", "2P SFX\n"},
        {1, 10, "rokel7g.vab", "Alternative SFX for Skater 10\n"},
        {1, 0, "rokel7.vab", "Normal SFX\n"},
        {1, 9, "rokel7.vab", "Normal SFX\n"},
        {1, kCustomSkaterId, "rokel7.vab", "Normal SFX\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " players, skater " + std::to_string(c.skater));
        StartTestLog();
        GNumberOfPlayers = c.players;
        Player_SetSkater(c.skater, 0);
        EXPECT_STREQ(Game_ChooseSoundBank(), c.bank);
        EXPECT_EQ(log().find(c.logged) != std::string::npos, true) << log();
    }
}

// Triangle (V) pressed on the first pad while the screen waits: the load is
// aborted, and the launch plays no pass and sends the shell back.
TEST_F(LoadTest, TriangleWhileTheScreenWaitsAbortsTheLoadAndTheLaunch)
{
    input_.Disarm();
    PressKey(plat::KEY_V, true);
    GGame = GAME_SINGLE;
    LaunchGame();
    EXPECT_EQ(Occurrences(log(), "NETGAME_EndLevel()\n"), 0);
    EXPECT_EQ(FrontNextScreen, 1);
    EXPECT_EQ(GLoadAborted, 0) << "the launch clears it";
    EXPECT_NE(log().find("Loading some sprites\n"), std::string::npos);

    // Seen by the load itself: GLoadAborted stays set.
    calls_.clear();
    load(false);
    EXPECT_EQ(GLoadAborted, 1);
}

TEST_F(LoadTest, TriangleBeforeTheWaitSkipsTheSkatersAndTheWait)
{
    input_.Disarm();
    // The screen's picture is freed although its wait does not come: no
    // surface outlives the display (checked when the display goes).
    fixture::BmpLayout picture;
    picture.width = 16;
    picture.height = 8;
    picture.palette = {0xFF0000};
    dir_.write("data/load_tag.bmp", fixture::Bmp(picture));
    GGame = GAME_TAG;
    GLoadAborted = 1;
    load(false);
    EXPECT_EQ(GSkater[0], nullptr);
    EXPECT_EQ(count("Trig_DoRestart"), 0);
    EXPECT_NE(log().find("Loading some sprites\n"), std::string::npos);
}

TEST_F(LoadTest, AMissingFileIsLoggedByNameAndTheLoadGoesOn)
{
    for (const std::string& file : EndToEndLoadFiles()) {
        if (file == "rq7anim.psx")
            continue; // no skater without it: the stop's own test
        SCOPED_TRACE(file);
        Init_Reset(0, 16);
        WriteEndToEndFolder(dir_.path());
        std::filesystem::remove(dir_.path() / "data" / file);
        StartTestLog();
        GGame = GAME_SINGLE;
        load();
        EXPECT_NE(log().find(file), std::string::npos) << log();
        EXPECT_FALSE(input_.Armed()) << "the screen still waited for cross";
    }
}

// The sprite animations, the button icons, the fonts and the live bits point
// into the bits file until the level ends: the trigger file's clear of it is
// refused, with one log line however often it asks, and the level's end
// (its hard cleanup, before the spool starts afresh and forgets every region
// whether cleared or not) clears it.
TEST_F(LoadTest, ATriggerFilesClearOfTheBitsFileIsRefusedWithOneLineUntilTheLevelEnds)
{
    dir_.write("data/SkMar_T.trg", EndToEndTriggers("bits"));
    GGame = GAME_CAREER;
    load();
    ASSERT_GE(GBitsRegion, 0);
    EXPECT_EQ(Spool_FindRegion("bits"), GBitsRegion) << log();
    const SPSXRegion& bits = PSXRegions[GBitsRegion];
    auto inBits = [&bits](const void* p) {
        const auto* at = static_cast<const uint8_t*>(p);
        return bits.pFile != nullptr && at >= bits.pFile && at < bits.pFile + bits.FileSize;
    };
    EXPECT_TRUE(inBits(ButtonIconAnim));
    EXPECT_TRUE(inBits(BitAnims[BITANIM_SMOKE]));
    EXPECT_NE(Bit_FrameTexture(BitAnims[BITANIM_SMOKE]), nullptr);
    const std::string text = log();
    const std::string line = "bits.psx is used until the level ends: not cleared\n";
    const size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
    const int region = GBitsRegion;
    Init_Cleanup(0);
    EXPECT_EQ(Spool_FindRegion("bits"), -1);
    EXPECT_EQ(PSXRegions[region].pFile, nullptr) << "the file's block is given back";
    Init_Reset(0, 16);
}

// A file of the load that is there but refused, or one the level cannot do
// without that is missing, stops the game through its one fatal path, naming
// the file; the load goes no further.
TEST_F(LoadTest, ARefusedFileOfTheLoadOrAMissingSkaterStopsTheGameNamingIt)
{
    struct Case {
        std::string file;
        bool missing;
        int players = 1; // two: the second player's skater is skater 1
    };
    const Case cases[] = {{"rq7anim.psx", false},
                          {modelName(0, false) + ".psx", false},
                          {"items.psx", false},
                          {"bits.psx", false},
                          {"SkMar_T.trg", false},
                          {"rq7anim.psx", true},
                          {modelName(0, false) + ".psx", true},
                          {modelName(1, true) + ".psx", true, 2}};
    for (const Case& c : cases) {
        const std::string& file = c.file;
        SCOPED_TRACE(file + (c.missing ? " missing" : " refused"));
        Init_Reset(0, 16);
        WriteEndToEndFolder(dir_.path());
        if (c.missing)
            std::filesystem::remove(dir_.path() / "data" / file);
        else
            std::filesystem::resize_file(dir_.path() / "data" / file, 8);
        StartTestLog();
        GGame = GAME_SINGLE;
        GNumberOfPlayers = c.players;
        Player_SetSkater(0, 0);
        Player_SetSkater(1, 1);
        EXPECT_EQ(loadCatchingTheStop(), 1);
        const std::string stops = (file.find(".trg") != std::string::npos ? "Trigger file " : "Level file ") + file +
                                  " can't be used: the game stops\n";
        EXPECT_NE(log().find(stops), std::string::npos) << log();
        EXPECT_EQ(count("Trig_DoRestart"), 0) << "no level played";
        EXPECT_EQ(GSkater[0], nullptr);
    }
}

} // namespace
