// Loader harness: every input is a level file loaded as an environment through
// the load queue, read back, then cleared, and then a skater's animation file
// and the model that joins it, whose hierarchical object is drawn. An input
// that starts "PAIR" holds the two files of a skater (the animation file's
// length, the animation file, the model file); any other input is all three
// files. Nothing may outlive the input. A refused environment stops the game:
// the stop unwinds back here.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/init.h"
#include "pc/d3dscreen.h"
#include "world/objects/ob.h"
#include "render/db.h"
#include "render/m3ddefs.h"
#include "render/pal.h"
#include "runtime/globals.h"
#include "world/decomp.h"
#include "world/m3d.h"
#include "world/m3dzone.h"
#include "world/spool.h"
#include "support.h"
#include "support/exit_trap.h"
#include "support/skaterpair.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "psx fuzz: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what)
{
    if (!ok)
        Fail(what);
}

// The shared working folder, whose making also traps the exit function.
struct Environment {
    Environment()
    {
        std::filesystem::create_directories(fuzz::WorkDir() / "data");
        // The game heaps, a headless display and the display buffers, for
        // the draws.
        fuzz::StartTwoD();
        FileIO_Init();
        Pal_Init();
        Spool_Init();
        M3d_Init();
        camera.CameraMatrix = MATRIX{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
        viewport = SViewport{640, 480, 0, 0, 10, 30000, 3413, 0, 0, 0};
    }
    SCamera camera{};
    SViewport viewport{};
};

void WriteInput(const char* path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        Fail("cannot write the input");
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// The input's word at `at`, or `fallback` past its end.
uint32_t InputWord(const uint8_t* data, size_t size, uint64_t at, uint32_t fallback = 0)
{
    return at + 4 <= size ? Psx_Read32(data + at) : fallback;
}

// Where the input's chunk list ends: the byte after its end mark; with
// `colours`, the colours of its last colour table (the one the load keeps),
// and with `coloursAt`, where that table's colours begin (0 without one).
uint64_t InputTail(const uint8_t* data, size_t size, int* colours = nullptr, uint64_t* coloursAt = nullptr)
{
    uint64_t p = InputWord(data, size, 4, uint32_t(size));
    while (p + 8 <= size && int32_t(Psx_Read32(data + p)) != CHUNK_END) {
        if (int32_t(Psx_Read32(data + p)) == CHUNK_RGBS) {
            if (colours)
                *colours = int(Psx_Read32(data + p + 4) / 4);
            if (coloursAt)
                *coloursAt = p + 8;
        }
        p += 8ull + Psx_Read32(data + p + 4);
    }
    return p + 4;
}

// What an accepted file's check read and the load must leave as it was: the
// header, the items and the model table byte for byte, and the counts the
// region's readers give.
void ReadBackLayout(int region, const uint8_t* data, size_t size)
{
    const SPSXRegion& r = PSXRegions[region];
    const uint64_t countOff = 12 + 36ull * InputWord(data, size, 8);
    const uint32_t models = InputWord(data, size, countOff);
    const uint64_t tableEnd = countOff + 4 + 4ull * models;
    Check(tableEnd <= size && tableEnd <= r.FileSize, "model table outside the file");
    for (uint64_t k = 0; k < tableEnd; k++)
        Check(r.pFile[k] == data[k], "the load rewrote the header, an item or the model table");
    Check(uint32_t(Spool_ModelCount(region)) == models, "model count differs from the input");
    const uint64_t p = InputTail(data, size) - 4;
    const uint32_t textures = InputWord(data, size, p + 4 + 4ull * models, ~0u);
    Check(uint32_t(Spool_TextureCount(region)) == textures, "texture count differs from the input");
}

void ReadBack(int region, const uint8_t* data, size_t size)
{
    const SPSXRegion& r = PSXRegions[region];
    const int items = Spool_ItemCount(region);
    Check(size >= 12 && uint32_t(items) == Psx_Read32(data + 8), "item count differs from the input");
    ReadBackLayout(region, data, size);
    int chained = 0;
    for (CItem* it = r.pItems; it && chained <= items; it = it->mNextItem, chained++) {
        Check(it == &r.pItems[chained], "items chained out of order");
        Check(it->mRegion == region, "item region");
        Check(Spool_GetItemModel(it) != nullptr, "item model");
    }
    Check(chained == items, "item chain length");
    for (int m = 0; m < Spool_ModelCount(region); m++) {
        SModel* model = Spool_Model(region, m);
        Check(reinterpret_cast<uint8_t*>(model) + sizeof(SModel) <= r.pFile + r.FileSize, "model outside the file");
        SFace* f = Model_FirstFace(model);
        for (int k = 0; k < model->NumFaces; k++, f = Face_Next(f)) {
            Check(reinterpret_cast<uint8_t*>(f) + Face_Bytes(f) <= r.pFile + r.FileSize, "face outside the file");
            for (int c = 0; c < 4; c++)
                Check(f->Vert[c] < model->NumVerts, "face vertex");
            if (Face_Flags(f) & FACEFLAGS_TEXTURED)
                Check(f->Texture == 0 || Face_Texture(f) != nullptr, "face texture");
        }
    }
    for (int x = 0; x < kZoneMaxCells; x++)
        for (int z = 0; z < kZoneMaxCells; z++)
            for (int k = 0; k < M3dZone_CellCount(x, z); k++) {
                CItem* it = M3dZone_CellItem(x, z, k);
                Check(it >= r.pItems && it < r.pItems + items, "zone item outside the items");
            }
    Spool_FindSequencerAnim("font");
    if (r.pAnims) {
        CSuper* s = new CSuper;
        s->mRegion = uint8_t(region);
        const uint32_t count = Psx_Read32(r.pAnims);
        for (uint32_t a = 0; a < count && a < 4; a++) {
            s->mAnim = uint16_t(a);
            s->mFrame = 0;
            Decomp_GetAnimTransform(s);
            s->mFrame = 1;
            Decomp_GetAnimTransform(s);
        }
        delete s;
    }
}

// What the game does with a loaded level's words after its load: the chunk
// walks, the model lookups by checksum, every texture's colours counted, two
// frames of colour pulses and texture wibbles, and a second upload after the
// textures left video memory, which must leave the file as it was.
void PlayTheRegion(int region, const uint8_t* data, size_t size)
{
    SPSXRegion& r = PSXRegions[region];
    auto* file = reinterpret_cast<uint32_t*>(r.pFile);
    const uint8_t* tail = r.pFile + InputTail(data, size);
    Check(reinterpret_cast<uint8_t*>(Spool_SkipChunks(file)) == tail, "the chunk walk ends where the input's does not");
    Check(reinterpret_cast<uint8_t*>(r.pModelChecksums) == tail, "the checksums do not follow the input's chunk list");
    const uint32_t* rgbs = Spool_FindRGBsChunk(reinterpret_cast<uint32_t*>(r.pFile + Psx_Read32(r.pFile + 4)));
    Check((rgbs != nullptr) == (r.pRGBs != nullptr), "colour table found by the walk and the load differ");
    int colours = 0;
    uint64_t coloursAt = 0;
    InputTail(data, size, &colours, &coloursAt);
    Check(Spool_RGBCount(region) == colours, "colour count differs from the input's table");
    Check(r.pRGBs == (coloursAt != 0 ? r.pFile + coloursAt : nullptr), "the load kept another colour table");
    for (int m = 0; m < Spool_ModelCount(region); m++) {
        const int found = Spool_GetModel(r.pModelChecksums[m], region);
        Check(found >= 0 && found <= m, "model lookup by checksum");
    }
    for (CItem* it = EnviroItemList; it; it = it->mNextItem)
        Check(Spool_FindEnvItemByModel(Spool_ItemModelChecksum(it)) != nullptr, "item lookup by model");
    // Read for the sanitizers: the count has nothing of the input's to be
    // held to.
    for (int i = 0; i < Spool_TextureCount(region); i++)
        if (Texture* t = Spool_RegionTexture(region, i); t && t->InVRAM)
            Spool_CountTextureColours(t->Checksum);
    for (int frame = 0; frame < 2; frame++) {
        M3d_PrevRenderTime = M3d_RenderTime;
        M3d_RenderTime += 41;
        M3d_PreprocessPulsingColours(region);
        M3d_PreprocessWibblyTextures(region);
    }
    const std::vector<uint8_t> before(r.pFile, r.pFile + r.FileSize);
    Spool_ReleaseVRAMTextures(region);
    Spool_DownloadTextures(region, 0);
    Check(std::equal(before.begin(), before.end(), r.pFile), "a second upload changed the file");
}

// Draws a hierarchical object of the model region as the game draws a
// skater, full and quick, with each of its first animations (whatever their
// kind: stored, tweened or packed) at its first frames.
void DrawTheSkater(int region, SCamera& camera, SViewport& viewport)
{
    const SPSXRegion& r = PSXRegions[region];
    if (!r.pAnims || r.AnimBytes < 4)
        return;
    CSuper* s = fixture::NewPairSkater(region);
    const uint32_t count = Psx_Read32(r.pAnims);
    for (uint32_t a = 0; a < count && a < 4; a++)
        for (int frame = 0; frame < 3; frame++) {
            s->mAnim = uint16_t(a);
            s->mFrame = int16_t(frame);
            Db_BeginFrame();
            pDoubleBuffer->ViewOT = pDoubleBuffer->OT3D + 4096 * RenderingPlayer;
            M3d_RenderSetup(&camera, &viewport, pDoubleBuffer->ViewOT);
            M3d_RenderSuperItem(s);
            M3d_RenderSuperItemQuick(s);
            M3d_RenderCleanup();
            D3D_BeginScene();
            Db_EndFrame();
            D3D_EndSceneAndFlip();
        }
    delete s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Environment env;
    if (size > 1 << 20)
        return 0;
    // The stop's terminal line for every refused input stays off the terminal.
    fuzz::Run run;
    const bool pair = size >= 8 && std::memcmp(data, "PAIR", 4) == 0;
    const uint8_t *animData = data, *modelData = data;
    size_t animSize = size, modelSize = size;
    if (pair) {
        animData = data + 8;
        animSize = std::min<size_t>(Psx_Read32(data + 4), size - 8);
        modelData = animData + animSize;
        modelSize = size - 8 - animSize;
    }
    WriteInput("data/fuzz.psx", animData, animSize);
    const int used0 = Used[0], used1 = Used[1];
    int region = -1;
    // A pair's animation file is no level: only the skater's loads read it.
    if (!pair)
        try {
            // Its textures kept in memory, so they can be uploaded again.
            region = Spool_PSX("fuzz", 1, 1, 1);
            SpoolSync();
        } catch (const ExitCalled& e) {
            // Only a refused (or empty) file stops, and it is let go first.
            Check(e.code == 1, "a stop with another exit code");
            Check(Spool_FindRegion("fuzz") < 0, "a refused file was kept");
            region = -1;
        }
    if (size == 0)
        Check(region < 0 || PSXRegions[region].Name[0] == 0, "an empty file was kept");
    if (region >= 0 && PSXRegions[region].State == 1) {
        ReadBack(region, data, size);
        PlayTheRegion(region, data, size);
    }

    Spool_ClearAll();

    // A skater's animation file, then the model that joins those animations
    // (the two loaders that rewrite blocks in place), drawn as the game draws
    // a skater.
    const int anims = Spool_LoadSkaterPSX("fuzz", 0);
    if (anims >= 0) {
        Check(PSXRegions[anims].State == 2, "animation region not data only");
        Check(PSXRegions[anims].FileSize <= animSize, "animation block grew");
        WriteInput("data/fuzzm.psx", modelData, modelSize);
        const int model = Spool_LoadModelWithAnims("fuzzm", anims);
        if (model >= 0) {
            Check(PSXRegions[model].FileSize <= modelSize, "model block grew");
            ReadBack(model, modelData, modelSize);
            DrawTheSkater(model, env.camera, env.viewport);
        }
    }
    Spool_ClearAll();
    Spool_FreeSequencerList();
    Pal_RemoveUnusedPalettes();
    EnviroReplaceSlot = 0;
    Check(Spool_FirstTexture() == nullptr, "texture records left behind");
    Check(pPaletteList == nullptr, "palettes left behind");
    for (const SPSXRegion& r : PSXRegions)
        Check(r.Name[0] == 0 && r.pFile == nullptr, "a region left behind");
    Check(EnviroItemList == nullptr && EnviroRegion[0] == -1 && EnviroRegion[1] == -1, "environment left behind");
    Check(ZoneGrid.Loaded == 0, "zone grid left behind");
    Check(SequencerList == nullptr, "frame sets left behind");
    Check(Used[0] == used0 && Used[1] == used1, "game-heap bytes left behind");
    return 0;
}
