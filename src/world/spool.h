// Level and model files (.psx): the stored records, the check and the parse in
// place, texture records by checksum, 2D frame sets, the spool regions that
// hold loaded files, the load queue with its environment slots, and the
// synchronous loaders of skater models, animations and part names.
//
// A file stays in one memory block while its region lives. Every word the parse
// rewrites stays 32 bits: model offsets stay offsets from the file's start, and
// texture indexes become texture-table references (Texture_Ref). Files are
// little-endian and 4-byte aligned; the check pass proves every offset, count
// and index before the parse uses any of them, so the records below are read in
// place on their natural boundaries.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "render/texture.h"

static_assert(std::endian::native == std::endian::little, "files are read in place");

class CItem;
class CPelko;
struct SCensusHold;

constexpr uint32_t PSXVERSION = 0x20004;

// Tagged chunk ids.
constexpr int32_t CHUNK_TEXWIBBLE = 6;
constexpr int32_t CHUNK_PULSE = 7;
constexpr int32_t CHUNK_ZONES = 10;
constexpr int32_t CHUNK_ANIMS = 42;        // '*'
constexpr int32_t CHUNK_ANIMS_PACKED = 44; // ','
constexpr int32_t CHUNK_SEQUENCER = 69;
constexpr int32_t CHUNK_HIER = 0x52454948; // "HIER"
constexpr int32_t CHUNK_RGBS = 0x73424752; // "RGBs"
constexpr int32_t CHUNK_END = -1;

constexpr int kPsxItemBytes = 36;
constexpr int kMaxTextureChecksums = 1000;
constexpr int kMaxHierarchyParts = 30;
constexpr int kMaxStitchedVerts = 2048;

// Model flags.
enum : uint16_t {
    MODELFLAGS_REFLECTIONMAPPED = 0x0001,
    MODELFLAGS_BREAKSWHOLE = 0x0002, // an explosion bursts all its breakable faces
    MODELFLAGS_LIT = 0x0004,
    MODELFLAGS_NEWBOX = 0x0008,
    MODELFLAGS_NONCOLLIDABLE = 0x0010,
    MODELFLAGS_INVISIBLE = 0x0020,
    MODELFLAGS_SUBDIVIDABLE = 0x0040,
    MODELFLAGS_ALWAYSFACING = 0x0100,
};

// Face flags (word 0, bits 0-15).
enum : uint32_t {
    FACEFLAGS_TEXTURED = 0x0001,
    FACEFLAGS_RELATIVEUVS = 0x0002,
    FACEFLAGS_LIT = 0x0004,
    FACEFLAGS_GOURAUD = 0x0008,
    FACEFLAGS_TRIANGLE = 0x0010,
    FACEFLAGS_TILED = 0x0020,
    FACEFLAGS_TRANSPARENT = 0x0040,
    FACEFLAGS_TRANSRATELO = 0x0080,
    FACEFLAGS_VISIBLE = 0x0080,
    FACEFLAGS_TRANSRATEHI = 0x0100,
    FACEFLAGS_NOBACKFACECULL = 0x0200,
    FACEFLAGS_SUBSORT = 0x0400,
    FACEFLAGS_VERTEXCOLOURS = 0x0800,
    FACEFLAGS_SUBDIVIDABLE = 0x1000,
    FACEFLAGS_PRIORITYPUSH = 0x2000,
    FACEFLAGS_PRIORITYPUSH2 = 0x4000,
    FACEFLAGS_REFLECTIONMAPPED = 0x8000,
};

// Face collision properties (bit k of the face's usage half-word).
enum : uint16_t { FU_NONCOLLIDABLE = 0x1, FU_TRIGGERZONE = 0x2 };

// Vertex flags read at load.
enum : int16_t { VERTFLAGS_STITCHSOURCE = 0x01, VERTFLAGS_GHOST = 0x02, VERTFLAGS_FACING = 0x10 };

// The model header as stored; vertices, normals and faces follow it.
struct SModel {
    uint16_t Flags;
    uint16_t NumVerts;
    uint16_t NumNormals;
    uint16_t NumFaces;
    int32_t Radius;      // 12 fractional bits
    int16_t Box[6];      // per axis one pair; read through Model_GetBox
    int16_t LODDistance; // -1: the default distance
    uint16_t NextLOD;    // model index of the coarser level, 0xFFFF none
};
static_assert(sizeof(SModel) == 28);

struct SVertex {
    int16_t x, y, z, flags;
};
static_assert(sizeof(SVertex) == 8);

// One face record: word 0 is the flags and the length in bytes; a face holds
// only the words its flags call for (4 plain, 7 textured, 8 with a window).
struct SFace {
    uint32_t FlagsLength;
    uint8_t Vert[4];
    uint32_t Colour;  // r, g, b; or four colour-table indexes
    uint16_t Normal;  // normal index; a byte offset after load
    uint16_t Usage;   // collision properties
    uint32_t Texture; // texture index in the file; a texture-table reference after load
    uint8_t UV[8];
    uint32_t TexWin;
};
static_assert(sizeof(SFace) == 32);

inline uint32_t Face_Flags(const SFace* f) { return f->FlagsLength & 0xFFFF; }
inline uint32_t Face_Bytes(const SFace* f) { return f->FlagsLength >> 16; }
// Bytes a face with these flags must hold.
uint32_t Face_MinBytes(uint32_t flags);
inline Texture* Face_Texture(const SFace* f) { return Texture_FromRef(f->Texture); }

inline SVertex* Model_Verts(SModel* m) { return reinterpret_cast<SVertex*>(m + 1); }
inline SVertex* Model_Normals(SModel* m) { return Model_Verts(m) + m->NumVerts; }
inline SFace* Model_FirstFace(SModel* m) { return reinterpret_cast<SFace*>(Model_Normals(m) + m->NumNormals); }
inline SFace* Face_Next(SFace* f) { return reinterpret_cast<SFace*>(reinterpret_cast<uint8_t*>(f) + Face_Bytes(f)); }

// The model's box with each axis ordered: whichever way round a writer put a
// pair, min[a] <= max[a].
void Model_GetBox(const SModel* m, int16_t min[3], int16_t max[3]);

// Little-endian reads and writes of file words.
inline uint32_t Psx_Read32(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline uint16_t Psx_Read16(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | b[1] << 8);
}
inline void Psx_Write32(void* p, uint32_t v)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// ---------------------------------------------------------------------------
// Regions and the load queue.

constexpr int MAXPSXS = 40;
constexpr int kSpoolQueueSize = 20;

struct SPSXRegion {
    char Name[9]; // without extension; empty = free
    uint8_t HasAnims;
    uint8_t State; // 0 not usable, 1 usable, 2 data only
    uint8_t Persistent;
    uint32_t* pModelChecksums; // inside the file; the texture list follows
    CItem* pItems;             // the placed items (array new)
    uint32_t* pModelTable;     // model offsets inside the file; count in the word before
    uint8_t* pFile;
    uint8_t* pAnims;       // animation chunk data; the chunk id is 8 bytes before
    uint8_t* pHierarchy;   // "HIER" chunk data: one Uint16 parent per part
    const uint8_t* pHooks; // the hook table (count, then hooks) that M3dUtils_SetHookTable set
    uint8_t* pRGBs;
    uint8_t* pTexWib;
    uint8_t* pPulse;
    uint16_t NumParts;
    uint8_t SimpleModels;
    uint8_t TexturesInRAM;
    uint8_t KeepTexturesInRAM;
    uint8_t Heap;
    int16_t BoardOffset;
    uint32_t FileSize;
    // Bytes behind pAnims and pHierarchy, so every reader stays inside them.
    uint32_t AnimBytes;
    uint32_t HierarchyBytes;
    // A model table made in memory rather than read from a file (a custom
    // skater's composite): native model pointers, BuiltModelCount of them, read
    // in place of pModelTable while set. Its owner frees it and the models.
    SModel** pBuiltModels;
    uint32_t BuiltModelCount;
};

struct SSpoolRequest {
    char FileName[13]; // the name with ".psx"
    uint8_t Used;
    uint8_t Type; // 0 normal, 1 environment, 2 raw
    uint8_t Region;
    uint8_t KeepTextures;
};

struct SSequencerNode;

// The spool's state as at program start. Other modules read it under the
// names below, which are its fields.
struct SSpoolState {
    SPSXRegion PSXRegions[MAXPSXS] = {};
    SSpoolRequest SpoolQueue[kSpoolQueueSize] = {};
    int SpoolQueueHead = 0;
    int SpoolQueueTail = 0;
    int SpoolStep = 0;
    int EnviroRegion[2] = {-1, -1};
    CItem* EnviroItemList = nullptr;
    int EnviroReplaceSlot = 0;
    uint32_t* EnviroChecksums[2] = {nullptr, nullptr};
    int32_t SpoolChecksumOffset = 0;
    SSequencerNode* SequencerList = nullptr;
};
extern SSpoolState gSpool;

extern SPSXRegion (&PSXRegions)[MAXPSXS];
extern SSpoolRequest (&SpoolQueue)[kSpoolQueueSize];
extern int& SpoolQueueHead;
extern int& SpoolQueueTail;
extern int& SpoolStep;
extern int (&EnviroRegion)[2];
extern CItem*& EnviroItemList;
extern int& EnviroReplaceSlot;
extern uint32_t* (&EnviroChecksums)[2];
extern int32_t& SpoolChecksumOffset;

// Region accessors (all bounds-safe for a parsed region).
int Spool_ItemCount(int region);
int Spool_ModelCount(int region);
SModel* Spool_Model(int region, int index); // null when out of range
int Spool_TextureCount(int region);
Texture* Spool_RegionTexture(int region, int index); // null when out of range
// Colours in the region's "RGBs" table (0 without one).
int Spool_RGBCount(int region);
// The length of the chunk whose data starts at `data` in `region`'s file (in
// whichever region's file holds it when `region` is -1), as the file's check
// proved it; 0 when no checked chunk starts there.
uint32_t Spool_ChunkBytes(int region, const uint8_t* data);

void Spool_Init();
int Spool_FindFreeRegion();
int Spool_NewRegion();
int Spool_FindRegion(const char* name);
int Spool_PSX(const char* name, int type, int keepTextures, int heap);
void Spool_Update();
void SpoolSync();
bool Spool_IsBusy();
int Spool_EnviroSlot(int region);
void AttachNewEnviro(int region);
void Spool_DetachEnviro(int slot);
void ClearRegion(int region, int removeUnused, int keepData);
void Spool_ClearRegionByName(const char* name);
// The level keeps a pointer to `data` (a sprite frame set, a font) inside a
// loaded file until it ends: a clear of that file's region before then is
// refused, with one log line; Spool_ClearAll, the level's end, releases it.
// Null, or data in no file or in an environment's: nothing.
void Spool_KeepForLevel(const void* data);
void Spool_ClearAll();
// A level image built in memory (the layout of a loaded level file: 32-bit
// model offsets, texture references, the chunk list ended by -1, the model
// checksums and the texture list), checked against `size` and taken over with
// its item array (array new) as region `region` under `name`: state usable,
// textures in memory, heap 1. False (logged, nothing taken) when a count or
// offset leaves the image.
bool Spool_AdoptLevelImage(int region, const char* name, uint8_t* image, uint32_t size, CItem* items);
// A colour table of `colours` words made for the region and owned by it
// (freed when the region is cleared, once); its old one goes first. The
// current colour table never keeps pointing at a freed one. Null for a bad
// region.
uint32_t* Spool_NewColourTable(int region, int colours);
void Spool_ClearEnviros();
void Spool_ClearUnusedRegions();
// The census's walker of what the regions hold: the frame sets listed, each
// region's pointers into files (its own and a lent one's), the environments'
// checksums and the colour table being drawn.
void Spool_CensusWalk(void (*report)(const SCensusHold& hold, void* context), void* context);
// Tests: forgets every region, request and environment slot.
void Spool_ResetForTest();
int Spool_LoadSkaterPSX(const char* name, int isPlayer);
void DefaultAnimations(int region, const int16_t* lists);
void Spool_ShrinkSkaterModel(int region);
int Spool_LoadModelWithAnims(const char* name, int animRegion);
char* Spool_LoadPSH(const char* name, char** names, char** parts, int* count, int max);
void Spool_ParsePSH(char* text, int bytes, const char* name, char** names, char** parts, int* count, int max);
uint32_t Spool_FindBoardTexture(CPelko* skater);
int Spool_CollectModelTextures(int region, int model, uint32_t* checksums, int* count, int max);
int Spool_CountTextureColours(uint32_t checksum);
void Spool_Memorize(int region);
void Spool_Restore(int region);
void Spool_ReleaseVRAMTextures(int region);

// ---------------------------------------------------------------------------
// The file layer of the loaded regions.

// Checks every count, offset, length and index of a file before any of it is
// used; logs the first fault with the file's name and returns false for it.
bool Spool_CheckPSX(const uint8_t* file, uint32_t size, const char* name);
// A "HIER" parent table for `parts` parts: at most 30, one root, all reachable.
bool Spool_CheckHierarchy(const uint8_t* hier, uint32_t bytes, int parts);

void Spool_ProcessPSX(int region);
// Stops the game over the level file `name` (without ".psx") that a load
// cannot do without: it is missing, or the loader refused it (the reason it
// logged is told). An environment load stops so by itself.
[[noreturn]] void Spool_StopOnLevelFile(const char* name);
// The same for a file named whole (`fileName` with its extension).
[[noreturn]] void Spool_StopOnFile(const char* fileName);
void Spool_DownloadTextures(int region, int defragment);
// Copies `bytes` bytes of texture pixels to `out` with the palette indices 0
// and `remap` exchanged (at 16 colours, in both halves of every byte).
void Spool_ExchangeKeyColour(uint8_t* out, const uint8_t* in, uint64_t bytes, int colours, uint8_t remap);
// Past the chunk list's end of a loaded region's file (its checksums); null
// for a block no region holds or a list that runs past its block.
uint32_t* Spool_SkipChunks(uint32_t* file);
// The "RGBs" data from `chunk` on in a loaded region's file; null when the
// list ends or runs past its block first.
uint32_t* Spool_FindRGBsChunk(uint32_t* chunk);
void DecrementTextureUsage(int region);
void Spool_RemoveUnusedTextures();
int Spool_GetModel(uint32_t checksum, int region);
uint32_t Spool_ItemModelChecksum(CItem* item);
CItem* Spool_FindEnvItemByModel(uint32_t checksum);
SModel* Spool_GetItemModel(CItem* item);

// 2D frame sets. A frame is {Uint32 value, Uint32 texture-table reference};
// the frame count is the word before the first frame.
struct SSequencerNode {
    uint8_t* pData; // chunk-69 data
    SSequencerNode* pNext;
};
extern SSequencerNode*& SequencerList;
// `chunk` points at the chunk's id word, in the checked file of a loaded region.
void Spool_AttachSequencer(uint32_t* file, uint32_t* chunk);
uint32_t* Spool_FindSequencerAnim(const char* name);
// The same, passing over the frame sets whose data lies in [block, block + bytes).
uint32_t* Spool_FindSequencerAnimOutside(const char* name, const void* block, size_t bytes);
// The name (up to 8 characters) of the listed animation whose first frame is
// `frames`; false when no listed animation starts there.
bool Spool_SequencerAnimName(const void* frames, char name[9]);
// Frees the nodes (the hard level cleanup does this after Spool_ClearAll).
void Spool_FreeSequencerList();
