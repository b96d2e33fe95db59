#include "game/game.h"

#include <string>

#include "base/fileio.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "pc/pad.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "game/custom/customskater.h"
#include "game/competition.h"
#include "game/leveltable.h"
#include "game/loadscreen.h"
#include "game/main.h"
#include "game/player.h"
#include "world/objects/bit.h"
#include "world/objects/trig.h"
#include "game/park/leveleditor.h"
#include "pc/d3dtex.h"
#include "render/db.h"
#include "render/image.h"
#include "world/spritetext.h"
#include "game/hud.h"
#include "world/skater/panel.h"
#include "world/skater/rail.h"
#include "world/dynlogo.h"
#include "world/spool.h"
#include "platform/reset.h"

SGameState gGame;

int32_t (&GSkaterRegion)[2] = gGame.GSkaterRegion;
int32_t& GItemsRegion = gGame.GItemsRegion;
int32_t& GBitsRegion = gGame.GBitsRegion;
SPanelSprites& PanelSprites = gGame.PanelSprites;

namespace {

constexpr int kAltVoice = 0xA000;

// The player's chosen model variant: the style flag of its selection record.
int ModelStyle(int player) { return PlayerSelectRecords[player == 0 ? 0 : 1][2]; }

Sprite2* LoadPanelSprite(const char* name)
{
    auto* s = new Sprite2(const_cast<char*>(name), 1, 64, 64);
    // Its texture holds the picture now; the file's bytes are not kept.
    s->removeFromMemory();
    return s;
}

} // namespace

const char* Game_ChooseSoundBank()
{
    if (GNumberOfPlayers == 2) {
        DEBUG_printf("2P SFX\n");
        return "rokel7p.vab";
    }
    const int id = Get_Selected_Skater(0);
    if (id >= 0 && id < kNumSkaters && SkaterTable[id].Voice == kAltVoice) {
        DEBUG_printf("Alternative SFX for %s\n", SkaterTable[id].DisplayName);
        return "rokel7g.vab";
    }
    DEBUG_printf("Normal SFX\n");
    return "rokel7.vab";
}

namespace {

// A shared model file of the load (the pick-ups, the effects) that is there
// but refused stops the game; a missing one is logged and the level plays
// without what it draws.
void StopIfRefused(const char* name)
{
    const std::string file = std::string(name) + ".psx";
    if (FileIO_Exists(file.c_str()))
        Spool_StopOnLevelFile(name);
}

} // namespace

int Game_LoadAborted()
{
    Pad_Update();
    if (Pad[0].Triangle.Triggered)
        GLoadAborted = 1;
    return GLoadAborted;
}

void Game_LoadSkaterModel(int player, int twoPlayerModels, int animRegion)
{
    const int slot = player == 0 ? 0 : 1;
    const int id = Get_Selected_Skater(slot);
    if (Competition_IsActive()) {
        Competition::LoadCompetitorModel(animRegion);
        return;
    }
    if (CustomSkater_IsCustom(id)) {
        // Built from the default skater's parts, which its part list names:
        // without either there is no skater.
        if (!FileIO_Exists("rq7def.psh"))
            Spool_StopOnFile("rq7def.psh");
        PlayerCustomSkater[slot] = CustomSkater_Create(animRegion, 0);
        GSkaterRegion[slot] = PlayerCustomSkater[slot] != nullptr ? PlayerCustomSkater[slot]->GetRegion() : -1;
        if (GSkaterRegion[slot] < 0)
            Spool_StopOnLevelFile("rq7def");
        return;
    }
    if (id < 0 || id >= kNumSkaters) {
        DEBUG_printf("Bad skater id %d for player %d\n", id, player);
        GSkaterRegion[slot] = -1;
        return;
    }
    const char* name =
        twoPlayerModels ? Player_SkaterModelName2P(id, ModelStyle(slot)) : Player_SkaterModelName(id, ModelStyle(slot));
    DEBUG_printf("Skater model %s.psx for player %d\n", name, slot + 1);
    GSkaterRegion[slot] = Spool_LoadModelWithAnims(name, animRegion);
    if (GSkaterRegion[slot] < 0) {
        DEBUG_printf("Skater model %s not loaded\n", name);
        // No level can be played without its skater, missing or refused.
        Spool_StopOnLevelFile(name);
    }
}

void Game_LoadPanelSprites()
{
    DEBUG_printf("Loading some sprites\n");
    Game_DeletePanelSprites();
    PanelSprites.ScorePlate = LoadPanelSprite("scorep.bmp");
    PanelSprites.Special = LoadPanelSprite("special.bmp");
    PanelSprites.SpecialBar = LoadPanelSprite("spec_bar.bmp");
    PanelSprites.Paused = LoadPanelSprite("paused.bmp");
    // The paused sprite is drawn centred on its x.
    PanelSprites.Paused->mXAlign = 1;
}

void Game_DeletePanelSprites()
{
    for (Sprite2** s :
         {&PanelSprites.ScorePlate, &PanelSprites.Special, &PanelSprites.SpecialBar, &PanelSprites.Paused}) {
        delete *s;
        *s = nullptr;
    }
}

void Game_LoadLevel()
{
    Pad[0].Triangle.Triggered = 0;
    LoadScreen_Show();

    const bool known = GLevel >= 0 && GLevel < kNumLevels;
    if (!known)
        DEBUG_printf("Level %d is not in the level table\n", int(GLevel));
    const char* trigFile = known ? LevelTable[GLevel].FileName : "";
    Utils_SeedRandom(312921176);

    SFX_OpenVAB(Game_ChooseSoundBank());
    if (known)
        SFX_OpenLevelVAB(LevelTable[GLevel].ShortName);
    SFX_SetLevelSoundMode(0);

    if (PlayingEditedPark) {
        Db_FreeBuffers();
        LevelEditor_LoadModule();
        LevelEditor_CallModule(1);
        LevelEditor_UnloadModule();
        Trig_FindRestart("ack");
        Trig_ParseNodes();
        Rail_Build();
    }

    int models = (GNumberOfPlayers == 2 && GGame != GAME_CONTEST) ? 2 : 1;
    if (Competition_IsActive())
        models = 1;
    const int twoPlayerModels = (models > 1 && GGame != GAME_HORSE) ? 1 : 0;

    // Without its animations no skater can be built.
    const int anims = Spool_LoadSkaterPSX("rq7anim", 1);
    if (anims < 0) {
        DEBUG_printf("Skater animations rq7anim not loaded\n");
        Spool_StopOnLevelFile("rq7anim");
    }

    // Custom skaters first, while their definitions are loaded.
    bool definitions = false;
    for (int i = 0; i < models; i++) {
        if (!CustomSkater_IsCustom(Get_Selected_Skater(i)))
            continue;
        if (!definitions) {
            Spool_PSX("rq7def", 0, 0, 1);
            SpoolSync();
            definitions = true;
        }
        Game_LoadSkaterModel(i, twoPlayerModels, anims);
    }
    if (definitions)
        Spool_ClearRegionByName("rq7def");
    for (int i = 0; i < models; i++)
        if (!CustomSkater_IsCustom(Get_Selected_Skater(i)))
            Game_LoadSkaterModel(i, twoPlayerModels, anims);

    Game_LoadPanelSprites();

    GItemsRegion = Spool_PSX("items", 0, 0, 1);
    GBitsRegion = Spool_PSX("bits", 0, 0, 1);
    SpoolSync();
    // The pick-ups, the shadow and the effects are drawn from these.
    for (const char* shared : {"items", "bits"})
        if (Spool_FindRegion(shared) < 0 || PSXRegions[Spool_FindRegion(shared)].State != 1)
            StopIfRefused(shared);

    Panel_Init();
    Font_Init();
    Bit_Init();

    if (!PlayingEditedPark) {
        // The trigger file loads the level's geometry and places the skater.
        if (!Trig_LoadFile(trigFile))
            Trig_StopOnFile();
        Trig_SetupRestarts();
        Trig_ParseNodes();
        Rail_Build();
    }

    D3DTEX_DbgShow();

    if (GLoadAborted) {
        // The screen's pictures are freed by its wait, which does not come.
        LoadScreen_Free();
        return;
    }
    Main_CreateSkaters();
    DynamicLogo_ReplaceLogos();
    Trig_DoRestart();
    LoadScreen_WaitForButton();
    Game_LoadAborted();
}

// The sprites' memory lies in the game heap and goes with it.
void Game_ResetForTest() { gGame = {}; }
CORVEL_RESET("game", 630, Game_ResetForTest)
