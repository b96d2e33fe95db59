// Level harness: every input is level 0's trigger file, and the level is
// launched as the game launches it, in a single session: the shared files
// ("items", and "bits" with the effects' sprites, the button icons and the
// fonts), the skater's animations and model, the trigger file's AUTOEXEC,
// objects and rails, the loading screen, then a few frames of play and
// drawing (the readout cheat on, so that the HUD prints every frame), and the
// level's end. The file's commands load, clear and name object files; its
// script objects bind themselves to files, play their animations and start
// smoke jets; its platforms take models of the object file and break into
// shards; its pick-ups cast shadows, and the skater's landing raises dust.
// Beside level 0's files the folder holds object files, a second sprite file
// whose "Shadow", "smoke" and "Buttons" answer the effects' lookups once it
// is loaded, and a file carrying the jet's texture with a model textured by
// it. Whatever it asks, the launch ends (or stops on a file it refuses) and
// leaves nothing behind: no object, region, trigger file, surface or
// game-heap byte; every model an object takes lies in the file its region's
// model table belongs to; and in every frame nothing live points into a file
// no region holds or at a texture node that is gone (the census).
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/hud.h"
#include "game/init.h"
#include "game/main.h"
#include "level.h"
#include "pc/d3dpoly.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "platform/display.h"
#include "platform/raster_queue.h"
#include "render/db.h"
#include "render/pal.h"
#include "runtime/globals.h"
#include "runtime/sysexit.h"
#include "support.h"
#include "support/crosstap.h"
#include "support/effectfiles.h"
#include "support/endtoend.h"
#include "support/exit_trap.h"
#include "support/gameheap.h"
#include "support/headless_display.h"
#include "support/reset.h"
#include "support/skaterpair.h"
#include "world/census.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/spool.h"

namespace {

constexpr size_t kMaxInput = 8192;

int gFramesPlayed = 0;

// The loaded region whose file holds `bytes` bytes from `p` whole, or -1.
int FileHolding(const void* p, size_t bytes)
{
    const auto* b = static_cast<const uint8_t*>(p);
    for (int r = 0; r < MAXPSXS; r++) {
        const uint8_t* file = PSXRegions[r].pFile;
        if (file && b >= file && b <= file + PSXRegions[r].FileSize &&
            size_t(file + PSXRegions[r].FileSize - b) >= bytes)
            return r;
    }
    return -1;
}

// A model table's offsets count from the start of the file that holds the
// table: every model an object of the level takes from its region lies in
// that file, whichever region the table is read through (a region may borrow
// another's table).
void CheckRegionModels(int r)
{
    const SPSXRegion& region = PSXRegions[r];
    if (!region.pFile || !region.pModelTable || region.pBuiltModels)
        return;
    const int owner = FileHolding(region.pModelTable, 4);
    FUZZ_CHECK(owner >= 0, "region %d (%.8s) reads its models through a table in no file", r, region.Name);
    const int count = Spool_ModelCount(r);
    for (int i = 0; i < count; i++) {
        const SModel* model = Spool_Model(r, i);
        FUZZ_CHECK(model == nullptr || FileHolding(model, sizeof(SModel)) == owner,
                   "region %d (%.8s) hands out model %d outside the file of its table (%.8s)", r, region.Name, i,
                   PSXRegions[owner].Name);
    }
}

// The regions of the objects drawn, and of the environmental objects, which
// the skater's collision reads whether drawn or not.
void CheckObjectModels()
{
    bool used[MAXPSXS] = {};
    for (CBody* list : {MechList, BaddyList, EnvironmentalObjectList, PowerUpList, BackgroundList})
        for (CItem* it = list; it != nullptr; it = it->mNextItem)
            if (it->mRegion < MAXPSXS && (list == EnvironmentalObjectList || !(it->mFlags & ITEMFLAGS_INACTIVE)))
                used[it->mRegion] = true;
    for (int r = 0; r < MAXPSXS; r++)
        if (used[r])
            CheckRegionModels(r);
}

// Nothing live points into a file no region holds any more, or at a texture
// node the hash no longer has: the census over every pool of live things.
// It runs after the frame's update, before the frame is drawn.
void CheckNothingDangles()
{
    const std::vector<SCensusHold> dangling = Census_Dangling();
    FUZZ_CHECK(dangling.empty(), "%zu live pointers dangle, the first: %s", dangling.size(),
               Census_Describe(dangling.front()).c_str());
}

// The level loop's update: the objects' models and everything live are
// checked, and the level ends after the harness's frames.
void EveryFrame()
{
    CheckObjectModels();
    CheckNothingDangles();
    if (++gFramesPlayed >= triglevel::kFrames)
        EndCode = ENDCODE_PLAYERQUIT;
}

std::string Text(const fixture::Bytes& b) { return std::string(b.begin(), b.end()); }

// The effects file with every sequence the level start takes from it: the
// effect bits' animations, the button icons and both sprite fonts, so that
// shadows, the prompts and the HUD's text draw from it.
fixture::PsxFile EffectsFile()
{
    fixture::PsxFile bits = fixture::EndToEndBits();
    const std::uint32_t frame = 0xF8u | 0xF8u << 8 | 16u << 16 | 16u << 24;
    std::vector<fixture::SeqAnim> sequences;
    for (const char* name : {"SHADOW", "SMOKE", "orbit", "ribbon", "smtile"})
        sequences.push_back({name, {{frame, 0}, {frame, 0}}});
    sequences.push_back({"Buttons", {{frame, 1}, {frame, 1}}});
    for (const char* font : {"Fontsmll", "Font"})
        sequences.push_back({font, std::vector<std::pair<std::uint32_t, std::uint32_t>>(96, {frame, 1})});
    bits.chunks = {fixture::SequencerChunk(sequences)};
    return bits;
}

// The jet's texture file with a model of two faces textured by it, upright
// and facing the camera: a platform of it breaks into shards of that texture.
fixture::PsxFile JetTextureWithModel()
{
    fixture::PsxFile f = fixture::JetTextureFile();
    fixture::PsxModel m;
    m.box[0] = -40, m.box[1] = 40, m.box[2] = -80, m.box[3] = 0, m.box[4] = -4, m.box[5] = 4;
    m.verts = {{-40, -80, 0, 0}, {40, -80, 0, 0}, {-40, 0, 0, 0}, {40, 0, 0, 0}};
    m.normals = {{0, 0, 4096, 0}};
    for (int k = 0; k < 2; k++) {
        fixture::PsxFace face = fixture::Quad(0, 1, 2, 3);
        face.flags = 0x0001; // textured, by the file's texture 0
        face.texture = 0;
        const std::uint8_t uv[8] = {0, 0, 15, 0, 0, 15, 15, 15};
        std::copy(std::begin(uv), std::end(uv), face.uv);
        m.faces.push_back(face);
    }
    f.models = {m};
    return f;
}

// Level 0's folder as the end-to-end runs have it, a fuller effects file,
// the object files, a second sprite file and the jet's texture file.
void WriteFolder()
{
    WriteEndToEndFolder(fuzz::WorkDir());
    fuzz::WriteFile("data/bits.psx", Text(fixture::BuildPsx(EffectsFile()).bytes));
    fuzz::WriteFile(std::string("data/") + triglevel::kSprites + ".psx",
                    Text(fixture::BuildPsx(fixture::SecondSpritesFile()).bytes));
    fuzz::WriteFile(std::string("data/") + triglevel::kJetTexture + ".psx",
                    Text(fixture::BuildPsx(JetTextureWithModel()).bytes));
    for (const auto& [name, parts] : {std::pair{triglevel::kFewParts, triglevel::kFewPartCount},
                                      std::pair{triglevel::kManyParts, triglevel::kManyPartCount}}) {
        // The pair's animation file with a model for each part: an object
        // bound to it draws every part by the animation's poses.
        const fixture::SkaterPair pair = fixture::MakeSkaterPair(fixture::SkaterAnim::Packed, parts, parts);
        fixture::PsxFile file = pair.anims;
        file.models = pair.model.models;
        fuzz::WriteFile(std::string("data/") + name + ".psx", Text(fixture::BuildPsx(file).bytes));
    }
}

// What a level's end must have let go.
void CheckNothingLeft(const int (&usedBefore)[2])
{
    FUZZ_CHECK(Trig_FileData() == nullptr && Trig_NodeCount() == 0, "the trigger file outlived the level");
    const std::pair<const char*, CBody*> lists[] = {
        {"skater", MechList},        {"baddy", BaddyList},   {"environmental object", EnvironmentalObjectList},
        {"pick-up", PowerUpList},    {"camera", CameraList}, {"background", BackgroundList},
        {"suspended", SuspendedList}};
    for (const auto& [what, list] : lists)
        FUZZ_CHECK(list == nullptr, "a %s outlived the level", what);
    for (int r = 0; r < MAXPSXS; r++)
        FUZZ_CHECK(PSXRegions[r].Name[0] == 0 && PSXRegions[r].pFile == nullptr, "region %d (%.8s) outlived the level",
                   r, PSXRegions[r].Name);
    FUZZ_CHECK(Used[0] == usedBefore[0] && Used[BIGHEAP] == usedBefore[1], "game heap bytes left: %d and %d",
               Used[0] - usedBefore[0], Used[BIGHEAP] - usedBefore[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    if (size > kMaxInput)
        return 0;
    static const bool written = (WriteFolder(), true);
    (void)written;
    fuzz::WriteFile("data/SkMar_T.trg", std::string(reinterpret_cast<const char*>(data), size));
    {
        // The level loop's test bed, as the game tests have it: every module
        // at its start, cross tapped for the loading screen, the game heaps,
        // the headless display with Direct3D and the pads.
        ResetScope reset;
        // One drawing thread: the frames' pixels are not what is under test,
        // and handing each small frame to a pool of workers costs more than
        // drawing it.
        plat::SetRasterWorkers(1);
        CrossTapBackend input;
        GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
        StartHeadlessDisplay(320, 240, false);
        D3DPOLY_Startup();
        D3DTEX_Init();
        InitDirectInput(nullptr, nullptr);
        Pad_InitAtStart();
        FileIO_Init();
        input.Arm();
        // The readout cheat on: the HUD prints with the effects file's small
        // font every frame.
        DebugReadout = 1;
        // A single session: the skater rides from the first frame (a
        // contest's intro would hold it for the first 130), so that it lands,
        // rolls and meets the level's objects.
        GGame = GAME_SINGLE;
        gFramesPlayed = 0;
        Main_SetUpdateHookForTest(EveryFrame);
        const int usedBefore[2] = {Used[0], Used[BIGHEAP]};
        bool stopped = false;
        try {
            Main_LaunchLevel(0);
        } catch (const ExitCalled&) {
            // A trigger file or object file the game refuses stops it.
            stopped = true;
        }
        if (!stopped)
            CheckNothingLeft(usedBefore);
        Main_SetUpdateHookForTest(nullptr);
        // As a test's launch ends, stopped or played.
        Init_Reset(0, 16);
        D3DTEX_ClearTextureList();
        Db_FreeBuffers();
        D3D_ShutDown(true);
        FUZZ_CHECK(plat::LiveSurfaceCount() == 0 && plat::LiveDisplayObjectCount() == 0,
                   "%d surfaces and %d display objects outlived the display", plat::LiveSurfaceCount(),
                   plat::LiveDisplayObjectCount());
        Pal_Cleanup();
    }
    // The resets took the exit trap away with the rest.
    Sys_SetExitHook(ThrowExitCalled);
    return 0;
}
