// Level harness: every input is level 0's trigger file, and the level is
// launched as the game launches it: the shared files ("items", and "bits" with
// the effects' sprites, the button icons and the fonts), the skater's
// animations and model, the trigger file's AUTOEXEC, objects and rails, the
// loading screen, then a few frames of play and drawing (the readout cheat on,
// so that the HUD prints every frame), and the level's end. The file's
// commands load, clear and name object files; its script objects bind
// themselves to files and play their animations; its platforms take models of
// the object file. Whatever it asks, the launch ends (or stops on a file it
// refuses) and leaves nothing behind: no object, region, trigger file,
// surface or game-heap byte; and every model an object takes lies in the file
// its region's model table belongs to.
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
#include "support/endtoend.h"
#include "support/exit_trap.h"
#include "support/gameheap.h"
#include "support/headless_display.h"
#include "support/reset.h"
#include "support/skaterpair.h"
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

// The level loop's update: the objects' models are checked, and the level
// ends after the harness's frames.
void EveryFrame()
{
    CheckObjectModels();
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

// Level 0's folder as the end-to-end runs have it, a fuller effects file,
// and the object files.
void WriteFolder()
{
    WriteEndToEndFolder(fuzz::WorkDir());
    fuzz::WriteFile("data/bits.psx", Text(fixture::BuildPsx(EffectsFile()).bytes));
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
