/*
 * Loads level and model files into a fixed table of regions and hands out pointers into those
 * blocks. A request queued by Spool_PSX goes through Spool_Update in three steps: open and start
 * the read, wait for it, then check and parse. The check proves the offsets and counts and records
 * them as a layout; the parse then rewrites the file in place, turning checksums and indices into
 * texture references. The accessors read that layout, because the words it came from may no longer
 * hold their file values. Textures and palettes are shared between regions through use counts, so
 * clearing a region gives back its uses and a separate pass removes what nobody uses. Before a
 * block is freed, every list or region that points into it is made to forget it.
 */
#include "world/spool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/sysexit.h"
#include "base/fileio.h"
#include "base/mem.h"
#include "base/utils.h"
#include "world/objects/ob.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "pc/pclibgpu.h"
#include "render/pack.h"
#include "render/pal.h"
#include "runtime/prim.h"
#include "world/skater/pelko.h"
#include "world/skater/trick.h"
#include "world/census.h"
#include "world/m3d.h"
#include "world/decomp.h"
#include "world/m3dzone.h"

// The assert site is recorded first so that ASSERTER can report this file and line. Many callers
// test the same condition again right after it and return, so they do not depend on ASSERTER
// stopping the program.
#define SPOOL_ASSERT(cond, ...)                  \
    do {                                         \
        DEBUG_SetAssertSite(__FILE__, __LINE__); \
        ASSERTER((cond), __VA_ARGS__);           \
    } while (0)

// The state other code can reach sits in one struct, so Spool_ResetForTest can reset it with a
// single assignment.
SSpoolState gSpool;

// These names are references to the members of gSpool, not copies: a write through either side
// shows in the other, and assigning a fresh gSpool resets them all.
SPSXRegion (&PSXRegions)[MAXPSXS] = gSpool.PSXRegions;
SSpoolRequest (&SpoolQueue)[kSpoolQueueSize] = gSpool.SpoolQueue;
int& SpoolQueueHead = gSpool.SpoolQueueHead;
int& SpoolQueueTail = gSpool.SpoolQueueTail;
int& SpoolStep = gSpool.SpoolStep;
int (&EnviroRegion)[2] = gSpool.EnviroRegion;
CItem*& EnviroItemList = gSpool.EnviroItemList;
int& EnviroReplaceSlot = gSpool.EnviroReplaceSlot;
uint32_t* (&EnviroChecksums)[2] = gSpool.EnviroChecksums;
int32_t& SpoolChecksumOffset = gSpool.SpoolChecksumOffset;
SSequencerNode*& SequencerList = gSpool.SequencerList;

namespace {

// A level file the load cannot do without ends the program as a missing file does.
constexpr int kLevelFileExitCode = 1;
// Textures with these two checksums are uploaded as tiling even when their record's flag is clear;
// Spool_DownloadTextures compares them with the node's checksum, which already includes
// SpoolChecksumOffset.
constexpr uint32_t kTileAlwaysA = 0xCCE0187Cu;
constexpr uint32_t kTileAlwaysB = 0x68B7B136u;

// Reads a word at a byte offset from the file's start without any bounds test: the caller must
// have proved those four bytes with Has first.
uint32_t W(const uint8_t* file, uint64_t off) { return Psx_Read32(file + off); }

bool ValidRegion(int region) { return region >= 0 && region < MAXPSXS; }

// Four words (flags, colours, palette, texture index) and two 16-bit sizes: 4 * 4 + 2 * 2 = 20.
// The pixels follow directly.
constexpr uint32_t kTexRecordHeaderBytes = 20;

// Bytes of a texture record's pixels: 16 colours pack two to a byte.
uint64_t PixelBytes(uint32_t colours, uint64_t width, uint64_t height)
{
    // A 64 by 32 picture takes 1024 bytes with 16 colours and 2048 otherwise. The 64-bit operands
    // keep the product of two 16-bit sizes from overflowing before it is compared with the file
    // size.
    return colours == 16 ? (width * height) / 2 : width * height;
}

// Where the parts of a checked file lie.
struct PsxLayout {
    // Every offset in the layout is in bytes from the start of the file, so it stays valid
    // wherever the block lies in memory.
    uint32_t numItems = 0;
    uint32_t modelCountOff = 0;
    uint32_t chunkListOff = 0;
    uint32_t numModels = 0;
    uint32_t tailOff = 0; // model checksums
    uint32_t numTextures = 0;
    uint32_t textureListOff = 0;
    uint32_t pal16Off = 0, numPal16 = 0;
    uint32_t pal256Off = 0, numPal256 = 0;
    uint32_t texRecTableOff = 0, numTexRecs = 0;
    uint32_t rgbCount = 0;
    // One past the last byte of the model that reaches furthest. Spool_ShrinkSkaterModel compares
    // it with the chunk list, since it cuts away what lies behind that list.
    uint32_t highestModelEnd = 0;
    // The chunks as checked; the parse walks these, never the words again.
    struct Chunk {
        // `off` is where the chunk's data starts, past its id and length words, and `len` counts
        // the data alone.
        int32_t id;
        uint32_t off, len;
    };
    // A fixed table keeps the layout free of allocations, so it can be copied and reset by
    // assignment. A file with more chunks than this is refused.
    static constexpr int kMaxChunks = 256;
    Chunk chunks[kMaxChunks];
    int numChunks = 0;
};

// Loader state that runs parallel to PSXRegions: each array is indexed by region number. It must
// be cleared along with the region it describes, which ReleaseRegion and FreeRegionData do.
struct State {
    // The layout each parsed file was checked with; parsing rewrites words the
    // check reads, so a parsed file is never checked again.
    PsxLayout layout[MAXPSXS] = {};
    // Dropped when the region is released or freed, and also when DefaultAnimations rebuilds the
    // block, because the old offsets then describe bytes that have moved.
    bool hasLayout[MAXPSXS] = {};
    // Each region's block while its file is memorized.
    void* memorized[MAXPSXS] = {};
    // Colour tables made for a region rather than read from its file: the
    // block (a length word, then the table), freed with the region.
    uint8_t* ownColours[MAXPSXS] = {};
    // The last file the loader refused and why: a stop over a file the level
    // cannot do without tells the player the reason the log holds.
    char refusedName[16] = {};
    // Points at string literals, so it needs no freeing and stays valid after the refused region
    // is gone.
    const char* refusedWhy = nullptr;
    // What the check of the file at hand last found wrong.
    const char* lastFault = nullptr;
    // Regions whose files the level keeps pointers into until it ends, and
    // whether a refused clear of each has been logged since it was kept.
    bool keptForLevel[MAXPSXS] = {};
    // Keeps a clear that is asked for every frame from filling the log; it is reset when the
    // region is kept anew.
    bool keptClearLogged[MAXPSXS] = {};
};
State gState;

// Proves one file before anything is rewritten. The layout is built up in l_ stage by stage, each
// stage relying on the counts the earlier ones proved, so an object serves a single run. It reads
// the file and never writes to it.
class Checker {
public:
    Checker(const uint8_t* file, uint32_t size, const char* name) : f_(file), size_(size), name_(name ? name : "") {}

    bool Run(PsxLayout* out);

private:
    // Returns false in every case, so a check can log its reason and leave in one statement. The
    // reason is also kept for ProcessChecked, which notes it as the cause of the refusal.
    bool Fail(const char* what, uint64_t value = 0)
    {
        DEBUG_printf("PSX %s refused: %s (%llu)\n", name_, what, static_cast<unsigned long long>(value));
        gState.lastFault = what;
        return false;
    }
    // Comparing with `size_ - off` rather than adding avoids wrap-around for huge offsets. With a
    // size of 100, offset 96 and length 4 pass (4 <= 4), while offset 98 and length 4 fail (4 <=
    // 2).
    bool Has(uint64_t off, uint64_t len) const { return off <= size_ && len <= size_ - off; }
    bool Chunks();
    bool Tail();
    bool Models();
    bool Face(const uint8_t* face, uint32_t bytesLeft, const SModel* m);
    bool ChunkContents();
    bool Zones(uint32_t off, uint32_t len);
    bool Anims(uint32_t off, uint32_t len, bool packed);
    bool Wibble(uint32_t off, uint32_t len);
    bool Pulse(uint32_t off, uint32_t len);
    bool Sequencer(uint32_t off, uint32_t len);

    const uint8_t* f_;
    uint32_t size_;
    const char* name_;
    PsxLayout l_;
};

// Runs the stages in the order their inputs become known and fills `out` only when all of them
// pass, so a refused file leaves the caller's layout untouched.
bool Checker::Run(PsxLayout* out)
{
    // Sixteen bytes cover the three header words and the model count of a file without items. The
    // block must be four-byte aligned because models are read through struct pointers into it.
    if (!f_ || size_ < 16 || (reinterpret_cast<uintptr_t>(f_) & 3) != 0)
        return Fail("file too short", size_);
    l_.numItems = W(f_, 8);
    // The extra 4 bytes are the model count, which follows the last item and is read next.
    if (!Has(12, uint64_t(l_.numItems) * kPsxItemBytes + 4))
        return Fail("item count", l_.numItems);
    if (l_.numItems > 0xFFFF)
        return Fail("item count", l_.numItems);
    l_.modelCountOff = 12 + l_.numItems * kPsxItemBytes;
    l_.numModels = W(f_, l_.modelCountOff);
    if (l_.numModels >= 10000 || !Has(l_.modelCountOff + 4, uint64_t(l_.numModels) * 4))
        return Fail("model count", l_.numModels);
    // The order matters: Chunks finds where the tail starts, Tail finds the texture and colour
    // limits, and Models tests its faces and byte ranges against both.
    if (!Chunks() || !Tail() || !Models())
        return false;
    for (uint32_t i = 0; i < l_.numItems; i++) {
        // Byte 22 of an item record is its model index, the same field the parse copies to mModel.
        // Proving it here lets the wibble check below go from an item to its model without another
        // test.
        uint16_t model = Psx_Read16(f_ + 12 + i * kPsxItemBytes + 22);
        if (model >= l_.numModels)
            return Fail("item model index", model);
    }
    // The chunk contents come last because zones, animations and wibbles refer to items and
    // models, which have to be proved first.
    if (!ChunkContents())
        return false;
    *out = l_;
    return true;
}

// Walks the list from the offset in the header's second word. Each chunk is an id, a length and
// its data, and the end marker is an id alone. A list at 0x100 holding one chunk of 16 bytes has
// its marker at 0x118 and the tail at 0x11C.
bool Checker::Chunks()
{
    uint32_t p = W(f_, 4);
    // The chunk list follows the header, the items and the model table.
    if ((p & 3) != 0 || p < l_.modelCountOff + 4 + 4ull * l_.numModels)
        return Fail("chunk list offset", p);
    l_.chunkListOff = p;
    for (;;) {
        // Only the id is proved here, since the end marker may be followed by no length word; the
        // full eight-byte header is proved once the id turns out to be a real chunk.
        if (!Has(p, 4))
            return Fail("chunk list runs past the file", p);
        int32_t id = int32_t(W(f_, p));
        if (id == CHUNK_END)
            break;
        if (!Has(p, 8))
            return Fail("chunk header", p);
        uint32_t len = W(f_, p + 4);
        // Lengths in multiples of four keep every later id aligned. An empty chunk is allowed and
        // still moves the walk on by its 8-byte header, so the loop ends.
        if ((len & 3) != 0 || !Has(p + 8, len))
            return Fail("chunk length", len);
        if (l_.numChunks == PsxLayout::kMaxChunks)
            return Fail("too many chunks", l_.numChunks);
        l_.chunks[l_.numChunks++] = {id, p + 8, len};
        // Faces name colours with one byte, so 256 entries are the most they can reach. If a file
        // has several colour chunks the last count stands, which agrees with the parse keeping the
        // last pointer.
        if (id == CHUNK_RGBS) {
            if (len / 4 > 256)
                return Fail("colour table size", len / 4);
            l_.rgbCount = len / 4;
        }
        p += 8 + len;
    }
    // The tail starts right behind the four-byte end marker.
    l_.tailOff = p + 4;
    return true;
}

// Proves the tables behind the chunk list, in file order: model checksums, texture checksums,
// 16-colour palettes, 256-colour palettes and the texture record offsets. Each part starts where
// the one before ends, so each bounds test also covers the count word that opens the next part.
bool Checker::Tail()
{
    uint64_t p = l_.tailOff;
    if (!Has(p, uint64_t(l_.numModels) * 4 + 4))
        return Fail("model checksums", l_.numModels);
    p += uint64_t(l_.numModels) * 4;
    l_.numTextures = W(f_, p);
    if (l_.numTextures > uint32_t(kMaxTextureChecksums)) {
        DEBUG_printf("Bad Numchecksums %d, region %s\n", int(l_.numTextures), name_);
        return Fail("texture checksum count", l_.numTextures);
    }
    l_.textureListOff = uint32_t(p + 4);
    p += 4 + uint64_t(l_.numTextures) * 4;
    if (!Has(p, 4))
        return Fail("palette count");
    l_.numPal16 = W(f_, p);
    l_.pal16Off = uint32_t(p + 4);
    // A palette record is a checksum word and two bytes per colour: 4 + 16 * 2 = 36 here and 4 +
    // 256 * 2 = 516 for the larger kind below.
    if (!Has(p + 4, uint64_t(l_.numPal16) * 36 + 4))
        return Fail("16-colour palettes", l_.numPal16);
    p += 4 + uint64_t(l_.numPal16) * 36;
    l_.numPal256 = W(f_, p);
    l_.pal256Off = uint32_t(p + 4);
    if (!Has(p + 4, uint64_t(l_.numPal256) * 516 + 4))
        return Fail("256-colour palettes", l_.numPal256);
    p += 4 + uint64_t(l_.numPal256) * 516;
    l_.numTexRecs = W(f_, p);
    l_.texRecTableOff = uint32_t(p + 4);
    if (!Has(p + 4, uint64_t(l_.numTexRecs) * 4))
        return Fail("texture record count", l_.numTexRecs);
    // The table holds file offsets, so records may lie anywhere. The header is proved before its
    // size fields are read, and the pixels only after that, as their length comes from the header.
    for (uint32_t i = 0; i < l_.numTexRecs; i++) {
        uint32_t r = W(f_, l_.texRecTableOff + 4ull * i);
        if (!Has(r, 20))
            return Fail("texture record offset", r);
        uint32_t colours = W(f_, r + 4);
        uint32_t index = W(f_, r + 12);
        // The index selects an entry of the texture list, which the upload later follows to the
        // texture node.
        if (index >= l_.numTextures)
            return Fail("texture record index", index);
        const uint64_t pixels = PixelBytes(colours, Psx_Read16(f_ + r + 16), Psx_Read16(f_ + r + 18));
        if (!Has(r + uint64_t(kTexRecordHeaderBytes), pixels))
            return Fail("texture record pixels", pixels);
    }
    return true;
}

bool Checker::Models()
{
    // The parse rewrites every model in place (vertices, faces and flags set
    // up for drawing): a model that shared bytes with the header, the model
    // table, the chunk list, the tail or another model would change them after
    // their check, and the texture list and chunks the parse rewrites would
    // change the model after its own. Models may lie anywhere else, each in
    // bytes of its own.
    const uint64_t tableEnd = l_.modelCountOff + 4 + 4ull * l_.numModels, chunkList = l_.chunkListOff,
                   tailEnd = l_.texRecTableOff + 4ull * l_.numTexRecs;
    // Takes a half-open byte range and returns the reason it is not allowed, or null. It is asked
    // twice for each model: for the header alone before its counts are believed, then for the full
    // extent once the faces have been walked.
    const auto overFile = [&](uint64_t from, uint64_t to) {
        if (from < tableEnd)
            return "model over the header or the model table";
        return from < tailEnd && to > chunkList ? "model over the chunk list or the tail" : nullptr;
    };
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(l_.numModels);
    for (uint32_t i = 0; i < l_.numModels; i++) {
        uint32_t o = W(f_, l_.modelCountOff + 4 + 4ull * i);
        if ((o & 3) != 0 || !Has(o, sizeof(SModel)))
            return Fail("model offset", o);
        if (const char* why = overFile(o, o + sizeof(SModel)))
            return Fail(why, o);
        const SModel* m = reinterpret_cast<const SModel*>(f_ + o);
        uint64_t p = o + sizeof(SModel);
        // Vertices and normals take 8 bytes each and lie back to back behind the model header. The
        // sum is formed in 64 bits before the multiplication.
        if (!Has(p, (uint64_t(m->NumVerts) + m->NumNormals) * 8))
            return Fail("model vertices", i);
        // 0xFFFF marks the last level of detail; any other value is a model number in the same
        // file.
        if (m->NextLOD != 0xFFFF && m->NextLOD >= l_.numModels)
            return Fail("next level of detail", m->NextLOD);
        const SVertex* v = reinterpret_cast<const SVertex*>(f_ + p);
        for (int k = 0; k < m->NumVerts; k++) {
            // A ghost vertex keeps an index into the stitched vertices in its y field instead of a
            // coordinate, so that field has to stay below kMaxStitchedVerts.
            if ((v[k].flags & VERTFLAGS_GHOST) && (v[k].y < 0 || v[k].y >= kMaxStitchedVerts))
                return Fail("ghost vertex index", uint16_t(v[k].y));
            // A screen-facing vertex keeps byte offsets of two other vertices in x and y. With 8
            // bytes per vertex, a value of 24 names vertex 3, so both are divided by 8 before they
            // are compared with the count.
            if ((v[k].flags & VERTFLAGS_FACING) &&
                (v[k].x < 0 || v[k].y < 0 || v[k].x / 8 >= m->NumVerts || v[k].y / 8 >= m->NumVerts))
                return Fail("screen-facing vertex", k);
        }
        p += (uint64_t(m->NumVerts) + m->NumNormals) * 8;
        for (int k = 0; k < m->NumFaces; k++) {
            // Proves the first word alone, which Face needs in order to learn the face's length.
            if (!Has(p, 4))
                return Fail("face runs past the file", k);
            if (!Face(f_ + p, uint32_t(size_ - p), m))
                return false;
            // The high half of the first word is the face's length in bytes. Face has refused
            // zero, so this always moves forward.
            p += Psx_Read32(f_ + p) >> 16;
        }
        if (const char* why = overFile(o, p))
            return Fail(why, o);
        spans.push_back({o, p});
        l_.highestModelEnd = std::max<uint32_t>(l_.highestModelEnd, uint32_t(p));
    }
    // Once sorted by start, two models that overlap anywhere also show an overlap between
    // neighbours, so one pass is enough. Spans 100 to 200 and 180 to 260 are refused; 100 to 200
    // and 200 to 260 only touch and pass.
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size(); k++)
        if (spans[k].first < spans[k - 1].second)
            return Fail("models share bytes", spans[k].first);
    // Whether [from, to) shares bytes with a model.
    const auto overModel = [&](uint64_t from, uint64_t to) {
        // Finds the last model that starts before `to`. The spans are known not to overlap, so
        // that model also ends furthest, and if it does not reach past `from` no other one does.
        auto after = std::upper_bound(spans.begin(), spans.end(), std::pair<uint64_t, uint64_t>{to, 0});
        return after != spans.begin() && std::prev(after)->second > from;
    };
    // A record's header is read again at every upload: it must lie clear of
    // the texture list, the palettes and the chunks that the load rewrites.
    // Its pixels are only ever read.
    for (uint32_t t = 0; t < l_.numTexRecs; t++) {
        const uint32_t r = W(f_, l_.texRecTableOff + 4ull * t);
        const uint64_t pixels = PixelBytes(W(f_, r + 4), Psx_Read16(f_ + r + 16), Psx_Read16(f_ + r + 18));
        // The pixels count here as well as the header: the parse rewrites the models before it
        // uploads textures, so shared bytes would change the picture.
        if (overModel(r, r + uint64_t(kTexRecordHeaderBytes) + pixels))
            return Fail("texture record over a model", r);
        if (r < tailEnd && r + uint64_t(kTexRecordHeaderBytes) > chunkList)
            return Fail("texture record over the chunk list or the tail", r);
    }
    // Levels of detail end: a chain longer than the model count has a cycle.
    for (uint32_t i = 0; i < l_.numModels; i++) {
        uint32_t at = i;
        // A chain without a cycle visits each model at most once, so more steps than there are
        // models proves a repeat. The links were range-checked in the first loop, so following
        // them here stays inside the table.
        for (uint32_t steps = 0;; steps++) {
            if (steps > l_.numModels)
                return Fail("level-of-detail cycle", i);
            const SModel* m = reinterpret_cast<const SModel*>(f_ + W(f_, l_.modelCountOff + 4 + 4ull * at));
            if (m->NextLOD == 0xFFFF)
                break;
            at = m->NextLOD;
        }
    }
    return true;
}

// Checks one face record. The low half of its first word holds the flags and the high half its
// length; corner vertex indices sit at bytes 4 to 7, colour indices at 8 to 11, the normal index
// at 12 and the texture index at 16.
bool Checker::Face(const uint8_t* face, uint32_t bytesLeft, const SModel* m)
{
    uint32_t w0 = Psx_Read32(face);
    uint32_t flags = w0 & 0xFFFF, bytes = w0 >> 16;
    if (bytes == 0) {
        DEBUG_printf("Zero face length\n");
        return Fail("zero face length");
    }
    // The minimum length depends on the flags and covers each field read below, so no further
    // bounds test is needed after it.
    if ((bytes & 3) != 0 || bytes < Face_MinBytes(flags) || bytes > bytesLeft)
        return Fail("face length", bytes);
    // A triangle's fourth index is ignored rather than checked, as it may hold anything.
    int corners = (flags & FACEFLAGS_TRIANGLE) ? 3 : 4;
    for (int c = 0; c < corners; c++) {
        if (face[4 + c] >= m->NumVerts)
            return Fail("face vertex index", face[4 + c]);
        if ((flags & FACEFLAGS_VERTEXCOLOURS) && face[8 + c] >= l_.rgbCount)
            return Fail("face colour index", face[8 + c]);
    }
    if (Psx_Read16(face + 12) >= m->NumNormals)
        return Fail("face normal index", Psx_Read16(face + 12));
    // Only textured faces have a word at byte 16; their minimum length is at least 28, so it is
    // present.
    if ((flags & FACEFLAGS_TEXTURED) && Psx_Read32(face + 16) >= l_.numTextures)
        return Fail("face texture index", Psx_Read32(face + 16));
    return true;
}

// Sends each chunk to the check for its id. Unknown ids pass unread, and the parse ignores them in
// the same way.
bool Checker::ChunkContents()
{
    for (int i = 0; i < l_.numChunks; i++) {
        const PsxLayout::Chunk& c = l_.chunks[i];
        bool ok = true;
        switch (c.id) {
        case CHUNK_ZONES: ok = Zones(c.off, c.len); break;
        case CHUNK_ANIMS: ok = Anims(c.off, c.len, false); break;
        case CHUNK_ANIMS_PACKED: ok = Anims(c.off, c.len, true); break;
        case CHUNK_TEXWIBBLE: ok = Wibble(c.off, c.len); break;
        case CHUNK_PULSE: ok = Pulse(c.off, c.len); break;
        case CHUNK_SEQUENCER: ok = Sequencer(c.off, c.len); break;
        case CHUNK_HIER:
            // The hierarchy needs one parent for each item, so a file without items has nothing to
            // compare it with and skips the test.
            if (l_.numItems > 0 && !Spool_CheckHierarchy(f_ + c.off, c.len, int(l_.numItems)))
                ok = Fail("hierarchy");
            break;
        default: break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// A zone chunk has a 20-byte header and then a record for each grid cell: 12 bytes whose third
// word is the item count, that many item indices, and one closing word.
bool Checker::Zones(uint32_t off, uint32_t len)
{
    if (len < 20)
        return Fail("zone header", len);
    int32_t minX = int32_t(W(f_, off)), maxX = int32_t(W(f_, off + 8));
    // Both grid sizes share one word, the width in its low half and the height in its high half,
    // read as signed so that negative values fail the range test.
    int16_t width = int16_t(W(f_, off + 16) & 0xFFFF), height = int16_t(W(f_, off + 16) >> 16);
    if (width < 1 || width > 20 || height < 1 || height > 20)
        return Fail("zone grid size", uint32_t(W(f_, off + 16)));
    // Cells must be at least one unit wide: a span of 9 over 10 columns divides to 0 and is
    // refused. The difference is taken in 64 bits because two far-apart 32-bit limits would
    // overflow.
    if ((int64_t(maxX) - minX) / width < 1)
        return Fail("zone cell size", uint64_t(int64_t(maxX) - minX));
    uint64_t p = off, end = uint64_t(off) + len;
    p += 20;
    for (int n = 0; n < width * height; n++) {
        if (p + 12 > end)
            return Fail("zone cell", n);
        uint32_t count = W(f_, p + 8);
        p += 12;
        // Works in whole words left so that a huge count cannot wrap. With 5 words left a count of
        // 4 passes, since one word remains to close the cell, and a count of 5 fails.
        if (count > (end - p) / 4 || (end - p) / 4 - count < 1)
            return Fail("zone cell item count", count);
        for (uint32_t k = 0; k < count; k++)
            if (W(f_, p + 4ull * k) >= l_.numItems)
                return Fail("zone item index", W(f_, p + 4ull * k));
        p += 4ull * count + 4;
    }
    return true;
}

// The chunk opens with a count and a table of eight-byte entries, an offset and an info word.
// Offsets are relative to the chunk's data, not to the file, and an info word of 0 marks an empty
// entry that is skipped.
bool Checker::Anims(uint32_t off, uint32_t len, bool packed)
{
    if (len < 4)
        return Fail("animation table", len);
    uint32_t n = W(f_, off);
    // Dividing the room by the entry size avoids multiplying a count that has not been proved yet.
    if (n > (len - 4) / 8)
        return Fail("animation count", n);
    int parts = int(l_.numItems);
    for (uint32_t k = 0; k < n; k++) {
        uint32_t at = W(f_, off + 4 + 8ull * k), info = W(f_, off + 8 + 8ull * k);
        if (info == 0)
            continue;
        if (at > len)
            return Fail("animation offset", at);
        // Animation files carry no items; their bodies are proved against the
        // model that plays them.
        if (parts == 0)
            continue;
        if (!Decomp_AnimFits(f_ + off, len, k, parts, packed))
            return Fail("animation body", k);
    }
    return true;
}

// Entries have a 16-byte head and 16 bytes for each face, and a zero word ends the list. Each
// round either returns or moves on by at least 16 bytes, so the walk cannot stand still.
bool Checker::Wibble(uint32_t off, uint32_t len)
{
    uint64_t p = off, end = uint64_t(off) + len;
    for (;;) {
        if (p + 4 > end)
            return Fail("wibble list end");
        int32_t itemOffset = int32_t(W(f_, p));
        if (itemOffset == 0)
            return true;
        if (p + 16 > end)
            return Fail("wibble entry");
        uint32_t faces = Psx_Read16(f_ + p + 12);
        // An entry names its item by the byte offset of the item record in the file. Only offsets
        // that fall exactly on a record are taken: 12 is item 0 and 12 + kPsxItemBytes is item 1.
        if (itemOffset < 12 || (itemOffset - 12) % kPsxItemBytes != 0 ||
            uint32_t((itemOffset - 12) / kPsxItemBytes) >= l_.numItems)
            return Fail("wibble item", uint32_t(itemOffset));
        uint32_t item = uint32_t((itemOffset - 12) / kPsxItemBytes);
        uint16_t model = Psx_Read16(f_ + 12 + item * kPsxItemBytes + 22);
        const SModel* m = reinterpret_cast<const SModel*>(f_ + W(f_, l_.modelCountOff + 4 + 4ull * model));
        // An entry may not list more faces than the item's model has. The item's model index and
        // the model's offset were both proved before this runs.
        if (faces > m->NumFaces || p + 16 + 16ull * faces > end)
            return Fail("wibble faces", faces);
        p += 16 + 16ull * faces;
    }
}

// Each entry is four bytes (colour index, number of keys, current key and one more) and then four
// bytes per key. The current key has to be one of the keys, so an entry without keys is refused.
bool Checker::Pulse(uint32_t off, uint32_t len)
{
    uint64_t p = off, end = uint64_t(off) + len;
    while (p < end) {
        if (p + 4 > end)
            return Fail("pulse entry");
        uint8_t colour = f_[p], keys = f_[p + 1], current = f_[p + 2];
        if (keys == 0 || current >= keys || colour >= l_.rgbCount || p + 4 + 4ull * keys > end)
            return Fail("pulse entry", keys);
        // The last byte of a key is its interval, which has to be at least 1.
        for (int k = 0; k < keys; k++)
            if (f_[p + 4 + 4 * k + 3] < 1)
                return Fail("pulse interval");
        p += 4 + 4ull * keys;
    }
    return true;
}

// After the animation count, each record has an 8-byte name, a frame count and 8 bytes per frame.
// The second word of a frame is a texture index, which AttachSequencer later replaces by a texture
// reference.
bool Checker::Sequencer(uint32_t off, uint32_t len)
{
    if (len < 4)
        return Fail("sequencer");
    uint32_t anims = W(f_, off);
    if (anims >= 200) {
        DEBUG_printf("Got a vast number of anims in sequencer PSX\n");
        return Fail("sequencer animations", anims);
    }
    uint64_t p = off + 4ull, end = uint64_t(off) + len;
    for (uint32_t a = 0; a < anims; a++) {
        if (p + 12 > end)
            return Fail("sequencer record", a);
        uint32_t frames = W(f_, p + 8);
        if (frames >= 1000) {
            DEBUG_printf("Got a vast number of frames in sequencer PSX\n");
            return Fail("sequencer frames", frames);
        }
        p += 12;
        if (p + 8ull * frames > end)
            return Fail("sequencer frames", frames);
        for (uint32_t k = 0; k < frames; k++)
            if (W(f_, p + 8 * k + 4) >= l_.numTextures)
                return Fail("sequencer texture index", W(f_, p + 8 * k + 4));
        p += 8ull * frames;
    }
    return true;
}

// Uses a fresh Checker for each file, since its layout and chunk count build up during the run. On
// failure `out` is left unwritten.
bool CheckFile(const uint8_t* file, uint32_t size, const char* name, PsxLayout* out)
{
    Checker c(file, size, name);
    return c.Run(out);
}

// The layout a region's file was checked with; null when it has none.
const PsxLayout* Checked(int region)
{
    // The file pointer is tested as well as the flag, because ForgetPointersInto can take the
    // block away from a region that borrowed it without touching the region's flag.
    if (region < 0 || region >= MAXPSXS || !gState.hasLayout[region] || !PSXRegions[region].pFile)
        return nullptr;
    return &gState.layout[region];
}

// Hands out a copy, so a caller such as Spool_ShrinkSkaterModel can go on reading the old offsets
// while it rewrites the stored layout.
bool Layout(int region, PsxLayout* out)
{
    const PsxLayout* l = Checked(region);
    if (l)
        *out = *l;
    return l != nullptr;
}

// The region whose file block holds `p`, or -1.
int RegionHolding(const void* p)
{
    const auto* at = static_cast<const uint8_t*>(p);
    for (int i = 0; i < MAXPSXS; i++) {
        const SPSXRegion& r = PSXRegions[i];
        if (r.pFile && at >= r.pFile && at < r.pFile + r.FileSize)
            return i;
    }
    return -1;
}

// The checked length of the chunk whose data starts at `data` in `region`'s
// file; false when no checked chunk starts there.
bool CheckedChunk(int region, const uint8_t* data, PsxLayout::Chunk* out)
{
    const PsxLayout* l = Checked(region);
    if (!l || !data || data < PSXRegions[region].pFile)
        return false;
    const uint64_t off = uint64_t(data - PSXRegions[region].pFile);
    for (int i = 0; i < l->numChunks; i++)
        if (l->chunks[i].off == off) {
            *out = l->chunks[i];
            return true;
        }
    return false;
}

} // namespace

// An untextured face ends after its normal index, within 16 bytes. A texture brings it to 28, and
// one more word is needed when the face is both tiled and has relative texture coordinates.
uint32_t Face_MinBytes(uint32_t flags)
{
    if (!(flags & FACEFLAGS_TEXTURED))
        return 16;
    if ((flags & (FACEFLAGS_RELATIVEUVS | FACEFLAGS_TILED)) == (FACEFLAGS_RELATIVEUVS | FACEFLAGS_TILED))
        return 32;
    return 28;
}

// Box holds two values for each axis in either order, so they are sorted here: a pair of 50 and
// -30 gives a minimum of -30 and a maximum of 50.
void Model_GetBox(const SModel* m, int16_t min[3], int16_t max[3])
{
    for (int a = 0; a < 3; a++) {
        int16_t p = m->Box[2 * a], q = m->Box[2 * a + 1];
        min[a] = std::min(p, q);
        max[a] = std::max(p, q);
    }
}

// Checks without loading anything; the layout is thrown away. The bytes must be as read from disk,
// since the parse replaces indices that this check compares with table sizes.
bool Spool_CheckPSX(const uint8_t* file, uint32_t size, const char* name)
{
    PsxLayout l;
    return CheckFile(file, size, name, &l);
}

// The hierarchy is a 16-bit parent index for each part, and the root is the part that names
// itself. There has to be exactly one root and every part must lead to it: parents {0, 0, 1} pass,
// while {0, 2, 1} fail because parts 1 and 2 point at each other.
bool Spool_CheckHierarchy(const uint8_t* hier, uint32_t bytes, int parts)
{
    // The upper limit on `parts` also keeps the local array below from being overrun.
    if (!hier || parts < 1 || parts > kMaxHierarchyParts || bytes / 2 < uint32_t(parts))
        return false;
    int root = -1;
    uint16_t parent[kMaxHierarchyParts];
    for (int p = 0; p < parts; p++) {
        parent[p] = Psx_Read16(hier + 2 * p);
        if (parent[p] >= parts)
            return false;
        if (parent[p] == p) {
            if (root >= 0)
                return false;
            root = p;
        }
    }
    if (root < 0)
        return false;
    // Every part reaches the root within `parts` steps.
    for (int p = 0; p < parts; p++) {
        int at = p;
        for (int steps = 0; at != root; steps++) {
            if (steps >= parts)
                return false;
            at = parent[at];
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Region accessors.

// Counts come from the layout the file was checked with wherever a region's
// tables are still its file's own; only tables a region borrows or was given
// read their count from the word before them.

int Spool_ItemCount(int region)
{
    if (const PsxLayout* l = Checked(region))
        return int(l->numItems);
    // Without a layout the count is read from the header's third word, which needs 12 bytes.
    // DefaultAnimations drops the layout but leaves these 12 bytes in place, so the count still
    // reads right for a data-only region.
    if (!ValidRegion(region) || !PSXRegions[region].pFile || PSXRegions[region].FileSize < 12)
        return 0;
    return int(Psx_Read32(PSXRegions[region].pFile + 8));
}

namespace {

// The checked model count of whichever region's file holds `table` as its model table.
bool CheckedModelCount(int region, const uint32_t* table, uint32_t* count)
{
    const PsxLayout* l = Checked(region);
    if (!l || table != reinterpret_cast<const uint32_t*>(PSXRegions[region].pFile + l->modelCountOff + 4))
        return false;
    *count = l->numModels;
    return true;
}

// The region whose file holds `region`'s model table: itself, or for a table
// it borrows (an animation region's, from its joined model) the lender, whose
// file the table's offsets and checksums describe; -1 when none holds it.
int ModelTableOwner(int region)
{
    const SPSXRegion& r = PSXRegions[region];
    const auto* table = reinterpret_cast<const uint8_t*>(r.pModelTable);
    if (r.pFile && table >= r.pFile && table < r.pFile + r.FileSize)
        return region;
    return RegionHolding(table);
}

// The model checksums that go with `region`'s model table.
const uint32_t* ModelChecksums(int region)
{
    if (!ValidRegion(region))
        return nullptr;
    if (PSXRegions[region].pBuiltModels || !PSXRegions[region].pModelTable)
        return PSXRegions[region].pModelChecksums;
    const int owner = ModelTableOwner(region);
    return owner >= 0 ? PSXRegions[owner].pModelChecksums : nullptr;
}

} // namespace

// Tries the sources in order: the built list, the layout of the region itself, the layout of the
// region whose file holds a borrowed table, and last the count word that sits directly before the
// table.
int Spool_ModelCount(int region)
{
    if (ValidRegion(region) && PSXRegions[region].pBuiltModels)
        return int(PSXRegions[region].BuiltModelCount);
    if (!ValidRegion(region) || !PSXRegions[region].pModelTable)
        return 0;
    const uint32_t* table = PSXRegions[region].pModelTable;
    uint32_t count = 0;
    if (CheckedModelCount(region, table, &count) || CheckedModelCount(RegionHolding(table), table, &count))
        return int(count);
    return int(table[-1]);
}

// Table entries are offsets from the start of the file they came from. For a borrowed table they
// must be added to the lender's block, not to the region's own.
SModel* Spool_Model(int region, int index)
{
    if (index < 0 || index >= Spool_ModelCount(region))
        return nullptr;
    if (PSXRegions[region].pBuiltModels)
        return PSXRegions[region].pBuiltModels[index];
    const int owner = ModelTableOwner(region);
    if (owner < 0)
        return nullptr;
    return reinterpret_cast<SModel*>(PSXRegions[owner].pFile + PSXRegions[region].pModelTable[index]);
}

// The texture count is the word right after the model checksums. The layout is used only while the
// pointer still names this file's own tail; otherwise the word is read at the position given by
// the model count.
int Spool_TextureCount(int region)
{
    if (!ValidRegion(region) || !PSXRegions[region].pModelChecksums)
        return 0;
    const PsxLayout* l = Checked(region);
    if (l && PSXRegions[region].pModelChecksums == reinterpret_cast<uint32_t*>(PSXRegions[region].pFile + l->tailOff))
        return int(l->numTextures);
    return int(PSXRegions[region].pModelChecksums[Spool_ModelCount(region)]);
}

// After the parse the texture list holds references instead of checksums. It starts behind the
// model checksums and the count word, so with 5 models texture 0 is word 6.
Texture* Spool_RegionTexture(int region, int index)
{
    if (index < 0 || index >= Spool_TextureCount(region))
        return nullptr;
    return Texture_FromRef(PSXRegions[region].pModelChecksums[Spool_ModelCount(region) + 1 + index]);
}

// The layout's count holds only for colours that lie in the region's own file. For a table made by
// Spool_NewColourTable, or a borrowed one, the word before the colours gives their length in
// bytes, so 1024 means 256 colours.
int Spool_RGBCount(int region)
{
    if (!ValidRegion(region) || !PSXRegions[region].pRGBs)
        return 0;
    const SPSXRegion& r = PSXRegions[region];
    const PsxLayout* l = Checked(region);
    const uint8_t* own = gState.ownColours[region];
    if (l && (!own || r.pRGBs != own + 4) && r.pRGBs >= r.pFile && r.pRGBs < r.pFile + r.FileSize)
        return int(l->rgbCount);
    return int(Psx_Read32(r.pRGBs - 4) / 4);
}

// An invalid region number means the caller does not know the region, so it is looked up from the
// pointer. The result is 0 when no checked chunk starts exactly at `data`.
uint32_t Spool_ChunkBytes(int region, const uint8_t* data)
{
    PsxLayout::Chunk c{};
    if (!ValidRegion(region))
        region = RegionHolding(data);
    return CheckedChunk(region, data, &c) ? c.len : 0;
}

// ---------------------------------------------------------------------------
// The parse.

namespace {

// The words are checksums until ProcessChecked has run over them and texture references
// afterwards; callers must know which side of the parse they are on.
uint32_t* TextureList(uint8_t* file, const PsxLayout& l)
{
    return reinterpret_cast<uint32_t*>(file + l.textureListOff);
}

// A texture record's header, read where the check proved its table entry.
struct TexRecord {
    uint8_t* rec = nullptr;
    uint32_t flags = 0, colours = 0, palette = 0, index = 0;
    int width = 0, height = 0;
    uint64_t pixelBytes = 0;
};

// Record `i` of a checked file, its bounds proved again; false when it is not whole.
bool ReadRecord(uint8_t* file, uint32_t size, const PsxLayout& l, uint32_t i, TexRecord* out)
{
    if (i >= l.numTexRecs)
        return false;
    const uint32_t off = Psx_Read32(file + l.texRecTableOff + 4ull * i);
    if (uint64_t(off) + kTexRecordHeaderBytes > size)
        return false;
    TexRecord& t = *out;
    t.rec = file + off;
    t.flags = Psx_Read32(t.rec);
    t.colours = Psx_Read32(t.rec + 4);
    t.palette = Psx_Read32(t.rec + 8);
    t.index = Psx_Read32(t.rec + 12);
    t.width = Psx_Read16(t.rec + 16);
    t.height = Psx_Read16(t.rec + 18);
    t.pixelBytes = PixelBytes(t.colours, uint64_t(t.width), uint64_t(t.height));
    // The pixel length is tested in 64 bits against the block's present size, which may have
    // shrunk since the file was checked.
    return t.index < l.numTextures && uint64_t(off) + kTexRecordHeaderBytes + t.pixelBytes <= size;
}

// Walks the list by the address of each link, so removing the first node needs no special case. It
// has to run before the block is freed, since the nodes point into it.
void ForgetSequencersIn(const uint8_t* block, uint32_t size)
{
    SSequencerNode** link = &SequencerList;
    while (*link) {
        SSequencerNode* n = *link;
        if (n->pData >= block && n->pData < block + size) {
            *link = n->pNext;
            Mem_DeleteAligned(n);
        } else {
            link = &n->pNext;
        }
    }
}

// A joined model and animation region point into each other's blocks, and a
// custom skater's region borrows its animation region's block as its own
// file: a block about to be freed takes every such pointer with it.
void ForgetPointersInto(int region, const uint8_t* block, uint32_t size)
{
    auto inside = [&](const void* p) {
        return p && static_cast<const uint8_t*>(p) >= block && static_cast<const uint8_t*>(p) < block + size;
    };
    for (SPSXRegion& other : PSXRegions) {
        if (&other == &PSXRegions[region])
            continue;
        if (other.pFile == block) {
            other.pFile = nullptr;
            other.FileSize = 0;
        }
        if (inside(other.pModelChecksums))
            other.pModelChecksums = nullptr;
        if (inside(other.pRGBs))
            other.pRGBs = nullptr;
        if (inside(other.pTexWib))
            other.pTexWib = nullptr;
        if (inside(other.pPulse))
            other.pPulse = nullptr;
        if (inside(other.pAnims)) {
            other.pAnims = nullptr;
            other.AnimBytes = 0;
            other.HasAnims = 0;
        }
        if (inside(other.pHierarchy)) {
            other.pHierarchy = nullptr;
            other.HierarchyBytes = 0;
        }
        if (inside(other.pModelTable))
            other.pModelTable = nullptr;
    }
}

// Frees the colour table made for a region, if there is one. The block begins with a length word,
// so users hold `block + 4`, and that is the address compared with the global colour table and the
// region's pointer before both are cleared.
void FreeOwnColours(int region)
{
    uint8_t*& block = gState.ownColours[region];
    if (!block)
        return;
    if (pColourTable == reinterpret_cast<uint32_t*>(block + 4)) {
        pColourTable = nullptr;
        pColourTableCount = 0;
    }
    if (PSXRegions[region].pRGBs == block + 4)
        PSXRegions[region].pRGBs = nullptr;
    Mem_Delete(block);
    block = nullptr;
}

// Gives a refused or missing file's region back: no block, no name, no slot.
void ReleaseRegion(int region)
{
    gState.hasLayout[region] = false;
    gState.keptForLevel[region] = gState.keptClearLogged[region] = false;
    Decomp_RegionReleased(region);
    FreeOwnColours(region);
    SPSXRegion& r = PSXRegions[region];
    if (r.pFile) {
        // Everything that might still point into the block is told before the memory goes. After
        // Mem_Delete the same addresses could belong to a new block.
        Census_BlockGoing(r.pFile, r.FileSize);
        ForgetSequencersIn(r.pFile, r.FileSize);
        ForgetPointersInto(region, r.pFile, r.FileSize);
        D3DTEX_ForgetMemory(r.pFile, r.FileSize);
        Mem_Delete(r.pFile);
    }
    // An environment slot was given to the region when its read started, so a refusal has to empty
    // the slot again or it would name a free region.
    for (int s = 0; s < 2; s++)
        if (EnviroRegion[s] == region) {
            M3dZone_Clear(s);
            EnviroRegion[s] = -1;
            EnviroChecksums[s] = nullptr;
        }
    r = SPSXRegion{};
    r.Heap = 1;
}

// The request at the head stays marked as used until its file has been processed, so during a
// queued parse this tells what kind of file is at hand.
bool HeadIsEnvironment()
{
    const SSpoolRequest& q = SpoolQueue[SpoolQueueHead];
    return q.Used && q.Type == 1;
}

// Registers a chunk-69 frame set of a checked file; every word is read again
// under the chunk's bounds, as parsing may have rewritten words it shares.
void AttachSequencer(uint8_t* file, const PsxLayout& l, uint8_t* data, uint32_t len)
{
    SPOOL_ASSERT(l.numItems == 0 && l.numModels == 0, "Sequencer PSX contains items or models!");
    auto* node = static_cast<SSequencerNode*>(Mem_NewAligned(sizeof(SSequencerNode), SMALLHEAP, 1));
    node->pData = data;
    node->pNext = SequencerList;
    SequencerList = node;
    const uint32_t* list = TextureList(file, l);
    const uint32_t anims = len >= 4 ? Psx_Read32(data) : 0;
    bool whole = len >= 4;
    uint64_t p = 4;
    for (uint32_t a = 0; a < anims && whole; a++) {
        if (p + 12 > len) {
            whole = false;
            break;
        }
        const uint32_t frames = Psx_Read32(data + p + 8);
        p += 12;
        // Compares in whole 8-byte frames, which keeps a large count from overflowing the
        // position.
        if (frames > (len - p) / 8) {
            whole = false;
            break;
        }
        for (uint32_t k = 0; k < frames; k++, p += 8) {
            const uint32_t index = Psx_Read32(data + p + 4);
            // The index word is replaced by a reference, or by 0 when it is out of range, so the
            // chunk is usable after one pass and must not be passed through here twice.
            const uint32_t ref = index < l.numTextures ? list[index] : 0;
            Psx_Write32(data + p + 4, ref);
            if (Texture* t = Texture_FromRef(ref)) {
                // Bit 5 of tpage selects the additive blend mode, and the far corners move out by
                // one texel: a 64-wide texture goes from u1 = 63 to 64. This works on values the
                // upload has set, so the upload must come first.
                t->tpage |= 0x20;
                t->u1++;
                t->v2++;
                t->u3++;
                t->v3++;
            }
        }
    }
    // The lookup walks the chunk by its own counts: only a chunk they keep
    // inside is registered.
    if (!whole) {
        // The node is still the head of the list, so taking it off again needs no search.
        SequencerList = node->pNext;
        Mem_DeleteAligned(node);
    }
}

// Remembers the last refusal only; a new one replaces it. StopOnFile compares the name before it
// shows the reason.
void NoteRefusal(const char* name, const char* why)
{
    std::snprintf(gState.refusedName, sizeof gState.refusedName, "%s", name);
    gState.refusedWhy = why;
}

// Stops the game over `fileName` ("name.psx"): missing, or refused for the
// reason last noted for it.
[[noreturn]] void StopOnFile(const char* fileName)
{
    const char* dot = std::strrchr(fileName, '.');
    const std::string name(fileName, dot ? size_t(dot - fileName) : std::strlen(fileName));
    std::string reason = "a file the game needs is missing";
    if (FileIO_Exists(fileName)) {
        const bool noted = gState.refusedWhy != nullptr && Utils_StrNEqualNoCase(gState.refusedName, name.c_str(), 0);
        reason =
            std::string("the level file was refused (") + (noted ? gState.refusedWhy : "the loader refused it") + ")";
    }
    DEBUG_printf("Level file %s can't be used: the game stops\n", fileName);
    Sys_Fatal(kLevelFileExitCode, reason.c_str(), FileIO_HostPath(fileName).c_str());
}

// The parse of a file that passed the check; false (region freed) when it did not.
bool ProcessChecked(int region)
{
    if (!ValidRegion(region))
        return false;
    SPSXRegion& r = PSXRegions[region];
    PsxLayout l;
    // Set in advance because a region without a block never reaches the checker, which would
    // otherwise set the reason.
    gState.lastFault = "no file block";
    if (!r.pFile || !CheckFile(r.pFile, r.FileSize, r.Name, &l)) {
        DEBUG_printf("PSX file %s refused, region %d left free\n", r.Name, region);
        NoteRefusal(r.Name, gState.lastFault);
        ReleaseRegion(region);
        return false;
    }
    // The item count comes from the file: an array that cannot fit the heap
    // refuses the file instead of ending the program.
    const uint64_t itemBytes = uint64_t(l.numItems) * sizeof(CItem) + 64;
    // A negative free size counts as none; cast straight to unsigned it would look like an
    // enormous amount of room.
    if (l.numItems > 0 && itemBytes > uint64_t(std::max(Mem_GetFree(BIGHEAP), 0))) {
        DEBUG_printf("PSX file %s refused: %u items do not fit, region %d left free\n", r.Name, l.numItems, region);
        NoteRefusal(r.Name, "its items do not fit the heap");
        ReleaseRegion(region);
        return false;
    }
    // Stored before the parse begins: Spool_DownloadTextures asks for this layout, and the model
    // accessors prefer it.
    gState.layout[region] = l;
    gState.hasLayout[region] = true;
    uint8_t* file = r.pFile;

    if (l.numItems > 0) {
        r.pItems = new CItem[l.numItems];
        for (uint32_t i = 0; i < l.numItems; i++) {
            // The item record holds the flags in its first two bytes, the position in three words
            // from byte 4 and the model index at byte 22.
            const uint8_t* rec = file + 12 + i * kPsxItemBytes;
            CItem& it = r.pItems[i];
            it.mFlags = Psx_Read16(rec);
            it.mPos.vx = int32_t(Psx_Read32(rec + 4));
            it.mPos.vy = int32_t(Psx_Read32(rec + 8));
            it.mPos.vz = int32_t(Psx_Read32(rec + 12));
            it.mModel = Psx_Read16(rec + 22);
        }
    }
    if (HeadIsEnvironment() && l.numItems == 0) {
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "Environmental PSX has no geometry");
    }
    // Both pointers lead into the file itself, so they are valid only as long as the block is.
    r.pModelTable = reinterpret_cast<uint32_t*>(file + l.modelCountOff + 4);
    r.pModelChecksums = reinterpret_cast<uint32_t*>(file + l.tailOff);

    uint32_t* list = TextureList(file, l);
    // Each list entry takes one use of its texture, repeated entries included, and
    // DecrementTextureUsage gives back the same number. A texture that another file already
    // brought in is shared instead of created again.
    for (uint32_t i = 0; i < l.numTextures; i++) {
        uint32_t checksum = list[i] + uint32_t(SpoolChecksumOffset);
        Texture* t = Spool_FindTexture(checksum);
        if (!t)
            t = Spool_NewTextureNode(checksum);
        t->Usage++;
        list[i] = Texture_Ref(t);
    }
    // Turns each textured face's list index into the texture reference just stored there, so this
    // has to follow the loop above. After it a face no longer holds an index.
    for (uint32_t m = 0; m < l.numModels; m++) {
        SModel* model = reinterpret_cast<SModel*>(file + r.pModelTable[m]);
        SFace* f = Model_FirstFace(model);
        for (int k = 0; k < model->NumFaces; k++, f = Face_Next(f))
            if (Face_Flags(f) & FACEFLAGS_TEXTURED)
                f->Texture = f->Texture < l.numTextures ? list[f->Texture] : 0; // words may share bytes
    }

    // Runs after this file's textures have been counted, so a texture shared with a file cleared
    // just before survives. It runs before the upload, so the video memory of unused textures is
    // free for packing.
    Spool_RemoveUnusedTextures();
    // Follows the texture pass because removing an uploaded texture gives back its use of a
    // palette.
    Pal_RemoveUnusedPalettes();

    // Round 0 handles 16-colour palettes and round 1 those with 256. The colours start after the
    // checksum word, so they take 36 - 4 = 32 or 516 - 4 = 512 bytes.
    for (int kind = 0; kind < 2; kind++) {
        const uint32_t count = kind == 0 ? l.numPal16 : l.numPal256;
        const uint32_t recBytes = kind == 0 ? 36 : 516;
        const int colours = kind == 0 ? 16 : 256;
        uint8_t* rec = file + (kind == 0 ? l.pal16Off : l.pal256Off);
        for (uint32_t i = 0; i < count; i++, rec += recBytes) {
            uint32_t checksum = Psx_Read32(rec) + uint32_t(SpoolChecksumOffset);
            // A palette that is already loaded under this checksum is shared, and this file's copy
            // is skipped.
            if (Pal_FindPaletteEntry(checksum))
                continue;
            auto* c = reinterpret_cast<uint16_t*>(rec + 4);
            if (Pal_LoadPaletteBounded(checksum, c, recBytes - 4, uint8_t(kind + 1), 1))
                D3DTEX_AddToPaletteList(checksum, c, colours);
        }
    }

    r.TexturesInRAM = 1;
    // Needs TexturesInRAM and the palettes from above. It must come before the chunks, because
    // attaching a frame set changes the tpage and corner values that the upload writes.
    Spool_DownloadTextures(region, 0);
    M3d_PreprocessModels(region);

    r.HasAnims = 0;
    r.pTexWib = r.pPulse = r.pRGBs = nullptr;
    // Walks the recorded chunks rather than the file's words, which the parse may have changed. If
    // an id appears twice, the later chunk's pointer stays.
    for (int i = 0; i < l.numChunks; i++) {
        const uint32_t len = l.chunks[i].len;
        uint8_t* data = file + l.chunks[i].off;
        switch (l.chunks[i].id) {
        case CHUNK_TEXWIBBLE:
            r.pTexWib = data;
            M3d_SetupTexWibbleBounded(data, len);
            break;
        case CHUNK_PULSE: r.pPulse = data; break;
        // The slot was assigned in StartHeadRequest before the read began, so the zone data goes
        // to the slot this environment now holds.
        case CHUNK_ZONES: M3dZone_BuildBounded(Spool_EnviroSlot(region), reinterpret_cast<uint32_t*>(data), len); break;
        case CHUNK_ANIMS:
        case CHUNK_ANIMS_PACKED:
            r.pAnims = data;
            r.AnimBytes = len;
            r.HasAnims = 1;
            break;
        case CHUNK_SEQUENCER: AttachSequencer(file, l, data, len); break;
        case CHUNK_HIER:
            r.pHierarchy = data;
            r.HierarchyBytes = len;
            break;
        case CHUNK_RGBS: r.pRGBs = data; break;
        default: break;
        }
    }
    // State 1 marks the region as usable. It is set at the end, so lookups that test the state do
    // not see a half-parsed region.
    r.State = 1;
    if (l.numModels > 0 && region != 2 && region != 3)
        D3DPOLY_DbgOff();
    return true;
}

} // namespace

// Drops the result; after a refusal the region has already been given back.
void Spool_ProcessPSX(int region) { ProcessChecked(region); }

void Spool_StopOnLevelFile(const char* name)
{
    char fileName[32];
    std::snprintf(fileName, sizeof fileName, "%s.psx", name != nullptr ? name : "");
    StopOnFile(fileName);
}

void Spool_StopOnFile(const char* fileName) { StopOnFile(fileName != nullptr ? fileName : ""); }

// Uploads each texture of a checked file that is not in video memory yet and fills in its node.
// Calling it again is harmless for uploaded textures, which are skipped, and it brings back those
// that Spool_ReleaseVRAMTextures has taken out.
void Spool_DownloadTextures(int region, int defragment)
{
    if (!ValidRegion(region))
        return;
    SPSXRegion& r = PSXRegions[region];
    SPOOL_ASSERT(r.TexturesInRAM, "Textures not in RAM");
    PsxLayout l;
    if (!r.TexturesInRAM || !Layout(region, &l))
        return;
    if (defragment)
        Pack_DefragmentFully();
    uint8_t* file = r.pFile;
    uint32_t* list = TextureList(file, l);
    // The key colour is exchanged in the upload's copy: the file keeps its
    // pixels, so a second upload exchanges the same ones again.
    std::vector<uint8_t> exchanged;
    for (uint32_t i = 0; i < l.numTexRecs; i++) {
        TexRecord t;
        if (!ReadRecord(file, r.FileSize, l, i, &t))
            continue;
        if (t.colours != 16 && t.colours != 256) {
            SPOOL_ASSERT(false, "Bad value %d for NumColours in %s.PSX", int(t.colours), r.Name);
            continue;
        }
        Texture* node = Texture_FromRef(list[t.index]);
        if (!node)
            continue;
        // The palette checksum gets the same offset that was added when the palette was loaded, or
        // it would not be found.
        S_Pal* pal = Pal_FindPaletteEntry(t.palette + uint32_t(SpoolChecksumOffset));
        bool tiled = (t.flags & 1) != 0;
        // The texture came in with another file or an earlier record, so its pixels stay where
        // they are. Only the tiling mode is compared, because the first upload settled how it was
        // packed.
        if (node->InVRAM) {
            SPOOL_ASSERT(!(tiled && !node->IsTiling),
                         "Duplicate texture not tiled in first usage, but is in second\n   Checksum =%lx",
                         static_cast<unsigned long>(node->Checksum));
            continue;
        }
        if (node->Checksum == kTileAlwaysA || node->Checksum == kTileAlwaysB)
            tiled = true;
        const int width = t.width, height = t.height;
        D3DTEX_AddToTextureListBounded(reinterpret_cast<char*>(t.rec), r.FileSize - (t.rec - file), t.palette, node);
        int x = 0, y = 0;
        const uint8_t* pixels = t.rec + kTexRecordHeaderBytes;
        RECT16 rect{};
        // Video memory is counted in 16-bit units, which hold two 8-bit or four 4-bit pixels: a
        // 64-wide picture takes 32 units with 256 colours and 16 units with 16. The width passed
        // to the packer is rounded up to whole units, so 33 becomes 34 or 36.
        if (t.colours == 256) {
            Pack_Pack(0, (width + 1) & ~1, height, &x, &y, 8, tiled ? 2 : 0, int(node->Checksum));
            rect = {int16_t(x), int16_t(y), int16_t(width / 2), int16_t(height)};
        } else {
            Pack_Pack(0, (width + 3) & ~3, height, &x, &y, 4, tiled ? 2 : 0, int(node->Checksum));
            rect = {int16_t(x), int16_t(y), int16_t(width / 4), int16_t(height)};
        }
        // In a 16-colour picture a pixel has four bits, so a remap index of 16 or more cannot be
        // stored; such a texture is uploaded with its pixels unchanged.
        if (pal && t.colours == 16 && pal->RemapIndex >= 16) {
            SPOOL_ASSERT(false, "Illegal 16 color remap (%d)", pal->RemapIndex);
        } else if (pal && pal->RemapIndex != 0) {
            exchanged.resize(size_t(t.pixelBytes));
            Spool_ExchangeKeyColour(exchanged.data(), pixels, t.pixelBytes, int(t.colours), pal->RemapIndex);
            pixels = exchanged.data();
        }
        PSXSTUB_UploadRect(&rect, pixels);
        // The uploaded texture holds one use of its palette, which is given back when it is
        // removed or leaves video memory.
        if (pal)
            pal->Usage++;
        node->pPalette = pal;
        node->clut = pal ? pal->Clut : 0;
        node->x = uint16_t(x);
        node->y = uint16_t(y);
        // Packs the page word: bits 0 to 3 hold x / 64, bit 4 the 256 step of y, bit 7 the 8-bit
        // colour mode and bit 11 the 512 step of y. With 256 colours at x 640, y 256 this gives
        // 0x80 | 0x10 | 10 = 0x9A.
        node->tpage =
            uint16_t((t.colours == 256 ? 0x80 : 0) | ((y & 0x100) >> 4) | ((x & 0x3FF) >> 6) | ((y & 0x200) << 2));
        // Corners run top left, top right, bottom left, bottom right, and the far edges are
        // inclusive: a 64 by 32 texture gets u1 = 63 and v2 = 31.
        node->u0 = node->v0 = 0;
        node->u1 = uint8_t(width - 1);
        node->v1 = 0;
        node->u2 = 0;
        node->v2 = uint8_t(height - 1);
        node->u3 = node->u1;
        node->v3 = node->v2;
        // Builds the GPU's texture window command. The negated size gives a mask in steps of 8
        // texels that makes a power-of-two texture repeat. For 64 by 32 the masks are 0xC0 >> 3 =
        // 0x18 and 0xE0 << 2 = 0x380, so the word is 0xE2000398.
        const uint16_t w16 = uint16_t(-width), h16 = uint16_t(-height);
        node->TexWin = 0xE2000000u | ((node->v0 & 0xF8u) << 12) | ((node->u0 & 0xF8u) << 7) | ((h16 & 0xF8u) << 2) |
                       ((w16 & 0xF8u) >> 3);
        node->InVRAM = 1;
        node->IsTiling = tiled ? 1 : 0;
    }
}

// Exchanges colour index 0 with `remap` and leaves the others alone. With 16 colours both halves
// of a byte are treated separately: with remap 5, 0x50 becomes 0x05. Applying it twice gives the
// original pixels back.
void Spool_ExchangeKeyColour(uint8_t* out, const uint8_t* in, uint64_t bytes, int colours, uint8_t remap)
{
    const auto swap = [remap](uint8_t v) -> uint8_t { return v == 0 ? remap : v == remap ? 0 : v; };
    for (uint64_t k = 0; k < bytes; k++)
        out[k] = colours == 16 ? uint8_t(swap(in[k] >> 4) << 4 | swap(in[k] & 0xF)) : swap(in[k]);
}

// The chunk walks below go no further than the block of the region that holds
// them; a loaded file's walk ends where its check found the list's end.

uint32_t* Spool_SkipChunks(uint32_t* file)
{
    const int region = RegionHolding(file);
    if (region < 0 || reinterpret_cast<uint8_t*>(file) != PSXRegions[region].pFile)
        return nullptr;
    if (const PsxLayout* l = Checked(region))
        return reinterpret_cast<uint32_t*>(PSXRegions[region].pFile + l->tailOff);
    auto* bytes = reinterpret_cast<uint8_t*>(file);
    const uint64_t size = PSXRegions[region].FileSize;
    // Without a layout the list is walked by its own words. A missing header or a cut-off chunk
    // moves the position past the end, so the loop stops and the result is null.
    uint64_t p = size >= 8 ? Psx_Read32(bytes + 4) : size;
    while (p + 4 <= size && int32_t(Psx_Read32(bytes + p)) != CHUNK_END)
        p += p + 8 <= size ? 8ull + Psx_Read32(bytes + p + 4) : size;
    return p + 4 <= size ? reinterpret_cast<uint32_t*>(bytes + p + 4) : nullptr;
}

// Starts at any chunk header, not just the first, and returns the colours themselves, past the id
// and length words. It gives null at the end marker or when a chunk would run past the block.
uint32_t* Spool_FindRGBsChunk(uint32_t* chunk)
{
    const int region = RegionHolding(chunk);
    if (region < 0)
        return nullptr;
    const uint8_t* end = PSXRegions[region].pFile + PSXRegions[region].FileSize;
    for (auto* at = reinterpret_cast<uint8_t*>(chunk); end - at >= 4;) {
        const int32_t id = int32_t(Psx_Read32(at));
        if (id == CHUNK_END || end - at < 8)
            return nullptr;
        if (id == CHUNK_RGBS)
            return reinterpret_cast<uint32_t*>(at + 8);
        const uint32_t len = Psx_Read32(at + 4);
        // The room left is compared as a 64-bit value, so a length near the 32-bit limit is
        // refused before it can move the pointer.
        if (len > uint64_t(end - at) - 8)
            return nullptr;
        at += 8 + len;
    }
    return nullptr;
}

// Gives back the uses that the parse took, one for each entry of the texture list. It frees
// nothing itself: textures that reach 0 stay until Spool_RemoveUnusedTextures runs. It needs the
// checksum list, so it must be called before that pointer is cleared.
void DecrementTextureUsage(int region)
{
    SPOOL_ASSERT(ValidRegion(region), "Bad Region number %d in DecrementTextureUsage", region);
    if (!ValidRegion(region))
        return;
    SPSXRegion& r = PSXRegions[region];
    SPOOL_ASSERT(r.Name[0] != 0, "Region %d has null filename", region);
    SPOOL_ASSERT(r.State != 0, "Region %d (%s) not usable\n  Maybe SpoolSync Missing? ", region, r.Name);
    // Only a region in state 1 holds texture uses; a data-only region gave its uses back when its
    // animations were cut down.
    if (r.State != 1 || !r.pModelChecksums)
        return;
    int models = Spool_ModelCount(region);
    SPOOL_ASSERT(models < 10000, "Illegal NumModels (%d) in Decrement Texture Usage", models);
    int count = Spool_TextureCount(region);
    if (count > kMaxTextureChecksums) {
        SPOOL_ASSERT(false, "Bad Numchecksums %d, region %s", count, r.Name);
        return;
    }
    for (int i = 0; i < count; i++) {
        Texture* t = Spool_RegionTexture(region, i);
        if (!t)
            continue;
        SPOOL_ASSERT(t->Usage < 10, "Too much texture usage");
        SPOOL_ASSERT(t->Usage != 0, "Tried to decrement zero usage");
        if (t->Usage > 0)
            t->Usage--;
    }
}

void Spool_RemoveUnusedTextures()
{
    // A live effect that took the node (a shadow, a jet, a shard) keeps it
    // until it goes: its picture stays drawable after its file is cleared.
    CensusHeldTextures held;
    // Nodes are deleted while the walk is under way, so Spool_NextTexture must be able to go on
    // after the current node is gone.
    for (Texture* t = Spool_FirstTexture(); t; t = Spool_NextTexture()) {
        if (t->Usage != 0 || held.Holds(t))
            continue;
        // Gives back what the upload took, the palette's use and the packed area. The palette
        // itself goes in a later Pal_RemoveUnusedPalettes.
        if (t->InVRAM) {
            if (t->pPalette) {
                SPOOL_ASSERT(t->pPalette->Usage != 0, "Palette usage counter error!");
                if (t->pPalette->Usage > 0)
                    t->pPalette->Usage--;
            }
            Pack_Unpack(short(t->x), short(t->y));
        }
        if (t->d3dTexture)
            D3DTEX_FreeTextureEntry(t->d3dTexture);
        Spool_DeleteTextureNode(t);
    }
}

// Returns the index of the first model with this checksum, or -1. For a region with a borrowed
// model table the checksums come from the lender's file, so the index fits the table Spool_Model
// uses.
int Spool_GetModel(uint32_t checksum, int region)
{
    SPOOL_ASSERT(ValidRegion(region), "Bad region number sent to Spool_GetModel");
    if (!ValidRegion(region))
        return -1;
    SPOOL_ASSERT(PSXRegions[region].State != 0, "PSX not usable in call to Spool_GetModel");
    const uint32_t* sums = ModelChecksums(region);
    if (PSXRegions[region].State == 0 || !sums)
        return -1;
    int models = Spool_ModelCount(region);
    for (int i = 0; i < models; i++)
        if (sums[i] == checksum)
            return i;
    SPOOL_ASSERT(false, "Model checksum not found in call to Spool_GetModel");
    return -1;
}

// Gives 0 when the region has no checksums or the item's model index is past their end.
uint32_t Spool_ItemModelChecksum(CItem* item)
{
    const uint32_t* sums = ModelChecksums(item->mRegion);
    if (!sums || item->mModel >= Spool_ModelCount(item->mRegion))
        return 0;
    return sums[item->mModel];
}

CItem* Spool_FindEnvItemByModel(uint32_t checksum)
{
    int lastRegion = -1;
    const uint32_t* sums = nullptr;
    int models = 0;
    for (CItem* it = EnviroItemList; it; it = it->mNextItem) {
        // The checksum list and model count are fetched again only when the region changes along
        // the list, which saves the lookups for runs of items from the same file.
        if (it->mRegion != lastRegion) {
            lastRegion = it->mRegion;
            sums = ModelChecksums(lastRegion);
            models = Spool_ModelCount(lastRegion);
        }
        if (sums && it->mModel < models && sums[it->mModel] == checksum)
            return it;
    }
    return nullptr;
}

// A region that is still loading, state 0, gives null, since its model table may not be set yet.
SModel* Spool_GetItemModel(CItem* item)
{
    int region = item->mRegion;
    if (!ValidRegion(region))
        return nullptr;
    SPOOL_ASSERT(PSXRegions[region].State != 0, "Tried to get model pointer when PSX was still spooling");
    SPOOL_ASSERT(PSXRegions[region].pModelTable != nullptr, "No model table");
    if (PSXRegions[region].State == 0)
        return nullptr;
    return Spool_Model(region, item->mModel);
}

// ---------------------------------------------------------------------------
// 2D frame sets.

void Spool_AttachSequencer(uint32_t* file, uint32_t* chunk)
{
    // Only a chunk of a checked file is taken: its length and texture list
    // are the ones its check proved.
    const int region = RegionHolding(file);
    PsxLayout l;
    PsxLayout::Chunk c{};
    // `chunk` points at the chunk's header; its data starts two words later, behind the id and the
    // length.
    auto* data = reinterpret_cast<uint8_t*>(chunk + 2);
    if (region < 0 || reinterpret_cast<uint8_t*>(file) != PSXRegions[region].pFile || !Layout(region, &l) ||
        !CheckedChunk(region, data, &c) || c.id != CHUNK_SEQUENCER) {
        SPOOL_ASSERT(false, "Sequencer chunk outside a loaded file");
        return;
    }
    AttachSequencer(PSXRegions[region].pFile, l, data, c.len);
}

namespace {

// The newest listed animation of that name (case aside) that lies outside
// [skip, skip + skipBytes).
uint32_t* FindSequencerAnim(const char* name, const uint8_t* skip, size_t skipBytes)
{
    if (!name)
        return nullptr;
    for (SSequencerNode* n = SequencerList; n; n = n->pNext) {
        if (skip && n->pData >= skip && n->pData < skip + skipBytes)
            continue;
        uint32_t anims = Psx_Read32(n->pData);
        uint8_t* p = n->pData + 4;
        for (uint32_t a = 0; a < anims; a++) {
            bool match = true;
            // Names are 8 bytes and need not end in a zero. A shorter name has to end at the same
            // place on both sides, and only the first 8 characters of a longer one are compared.
            for (int i = 0; i < 8; i++) {
                char x = name[i], y = char(p[i]);
                if (x == 0 || y == 0) {
                    match = x == 0 && y == 0;
                    break;
                }
                // Clearing bit 0x20 maps a lower-case letter to its capital: 'a' (0x61) becomes
                // 0x41. It also makes a few pairs of other characters equal.
                if ((x & ~0x20) != (y & ~0x20)) {
                    match = false;
                    break;
                }
            }
            // The result points at the first frame; the frame count is the word directly before it
            // and the name lies 12 bytes before it.
            if (match)
                return reinterpret_cast<uint32_t*>(p + 12);
            p += 12 + 8ull * Psx_Read32(p + 8);
        }
    }
    return nullptr;
}

} // namespace

uint32_t* Spool_FindSequencerAnim(const char* name) { return FindSequencerAnim(name, nullptr, 0); }

uint32_t* Spool_FindSequencerAnimOutside(const char* name, const void* block, size_t bytes)
{
    return FindSequencerAnim(name, static_cast<const uint8_t*>(block), bytes);
}

// Reverses the lookup: `frames` must be the exact address a find returned, not a later frame. The
// buffer needs 9 bytes because a full 8-byte name has no terminator of its own.
bool Spool_SequencerAnimName(const void* frames, char name[9])
{
    for (SSequencerNode* n = SequencerList; n; n = n->pNext) {
        const uint32_t anims = Psx_Read32(n->pData);
        const uint8_t* p = n->pData + 4;
        for (uint32_t a = 0; a < anims; a++) {
            if (p + 12 == frames) {
                std::memcpy(name, p, 8);
                name[8] = 0;
                return true;
            }
            p += 12 + 8ull * Psx_Read32(p + 8);
        }
    }
    return false;
}

// Frees the list nodes alone; the frame data they point at belongs to the regions' file blocks.
void Spool_FreeSequencerList()
{
    while (SequencerList) {
        SSequencerNode* n = SequencerList;
        SequencerList = n->pNext;
        Mem_DeleteAligned(n);
    }
}

// ---------------------------------------------------------------------------
// Regions, the load queue and the environment slots.

namespace {

bool NameFits(const char* name) { return name && name[0] != 0 && std::strlen(name) <= 8; }

// The field is cleared first because strncpy writes no terminator after a name of the full 8
// characters.
void SetName(SPSXRegion& r, const char* name)
{
    std::memset(r.Name, 0, sizeof r.Name);
    std::strncpy(r.Name, name, 8);
}

// Reads a whole file into a new block of the region; false (reported) when the
// file is missing.
bool LoadWhole(int region, const char* fileName, int heap)
{
    int size = FileIO_Open(fileName);
    if (size <= 0) {
        DEBUG_printf("Spool: file %s not found\n", fileName);
        return false;
    }
    SPSXRegion& r = PSXRegions[region];
    r.pFile = static_cast<uint8_t*>(Mem_New(unsigned(size), heap, 1, nullptr));
    r.FileSize = uint32_t(size);
    FileIO_Load(r.pFile);
    FileIO_Sync();
    return true;
}

// Frees the head's place in the ring and sets the step back to 0, so the next update opens the
// following request.
void FinishHeadRequest()
{
    SpoolQueue[SpoolQueueHead].Used = 0;
    SpoolQueueHead = (SpoolQueueHead + 1) % kSpoolQueueSize;
    SpoolStep = 0;
}

// Step 0 of a request: finds the region the file will live in, allocates its block and starts the
// read. Nothing may touch the block's contents until the read has finished in step 1.
void StartHeadRequest()
{
    SSpoolRequest& q = SpoolQueue[SpoolQueueHead];
    if (q.Type > 2) {
        SPOOL_ASSERT(false, "Unknown file type in spool queue");
        FinishHeadRequest();
        return;
    }
    int size = FileIO_Open(q.FileName);
    if (size <= 0) {
        // Nothing to read: the request goes and its region stays free. A
        // level without its geometry would have no floor: that stops.
        DEBUG_printf("Spool: file %s not found\n", q.FileName);
        // The name is copied because the request's place in the queue is given up before the name
        // is used for the message.
        const std::string fileName = q.FileName;
        const bool environment = q.Type == 1;
        ReleaseRegion(q.Region);
        FinishHeadRequest();
        if (environment)
            StopOnFile(fileName.c_str());
        return;
    }
    int region = q.Region;
    if (q.Type == 1) {
        // Saved here because clearing the region below sets its heap back to 1, and in the
        // replacing case the region itself changes.
        const uint8_t heap = PSXRegions[region].Heap;
        if (EnviroRegion[0] != -1 && EnviroRegion[1] != -1) {
            // The slot being replaced keeps its region; the one reserved at
            // queue time is given back.
            int slot = EnviroReplaceSlot & 1;
            int replaced = EnviroRegion[slot];
            if (replaced != region)
                ReleaseRegion(region);
            // Unused textures are not removed here. The parse does that after the new file has
            // counted its own, so pictures both environments use stay in video memory.
            ClearRegion(replaced, 0, 0);
            // ClearRegion has emptied the slot, so the region is entered again. From here the file
            // lives in the replaced region, and the request is changed to match, because the later
            // steps take the region from it.
            EnviroRegion[slot] = replaced;
            region = replaced;
            q.Region = uint8_t(region);
        } else {
            EnviroRegion[EnviroRegion[0] == -1 ? 0 : 1] = region;
        }
        const char* dot = std::strchr(q.FileName, '.');
        size_t len = dot ? size_t(dot - q.FileName) : std::strlen(q.FileName);
        SPOOL_ASSERT(len <= 8, "Env PSX file name too long");
        // Written again because the clear wiped the replaced region's name, and a region without a
        // name counts as free.
        std::memset(PSXRegions[region].Name, 0, sizeof PSXRegions[region].Name);
        std::memcpy(PSXRegions[region].Name, q.FileName, std::min<size_t>(len, 8));
        PSXRegions[region].Heap = heap;
    }
    SPSXRegion& r = PSXRegions[region];
    SPOOL_ASSERT(r.Heap == 0 || r.Heap == 1, "Uninitialized heap type");
    if (r.Heap > 1)
        r.Heap = 1;
    r.pFile = static_cast<uint8_t*>(Mem_New(unsigned(size), r.Heap, 1, nullptr));
    r.FileSize = uint32_t(size);
    FileIO_Load(r.pFile);
    r.KeepTexturesInRAM = q.KeepTextures;
    // The read runs on in the background; step 1 waits until FileIOStatus drops to 0.
    SpoolStep = 1;
}

// Step 2 of a request, run once the read is complete. Type 0 files are parsed, type 1 files are
// parsed and joined to the environment list, and type 2 files are left just as they were read.
void ProcessHeadRequest()
{
    SSpoolRequest& q = SpoolQueue[SpoolQueueHead];
    int region = q.Region;
    switch (q.Type) {
    case 0: ProcessChecked(region); break;
    case 1:
        // The level's geometry: without it the skater has no floor.
        if (!ProcessChecked(region)) {
            const std::string fileName = q.FileName;
            FinishHeadRequest();
            StopOnFile(fileName.c_str());
        }
        // The items exist only after the parse, so they are linked into the environment list here.
        AttachNewEnviro(region);
        if (const int slot = Spool_EnviroSlot(region); slot >= 0)
            EnviroChecksums[slot] = PSXRegions[region].pModelChecksums;
        break;
    case 2: break;
    default: SPOOL_ASSERT(false, "Unknown file type for pre-processing"); break;
    }
    // Done last, because the parse looks at the head request to tell whether it is working on an
    // environment.
    FinishHeadRequest();
}

} // namespace

// Empties the queue, the regions and the environment slots. Items are deleted before their region
// is overwritten, since the assignment would lose the pointer to them.
void Spool_Init()
{
    for (SSpoolRequest& q : SpoolQueue)
        q.Used = 0;
    SpoolQueueHead = SpoolQueueTail = 0;
    SpoolStep = 0;
    std::fill(std::begin(gState.hasLayout), std::end(gState.hasLayout), false);
    std::fill(std::begin(gState.keptForLevel), std::end(gState.keptForLevel), false);
    for (SPSXRegion& r : PSXRegions) {
        if (r.pItems)
            delete[] r.pItems;
        r = SPSXRegion{};
        r.Heap = 1;
    }
    Spool_InitTextureHash();
    SequencerList = nullptr;
    EnviroRegion[0] = EnviroRegion[1] = -1;
    EnviroChecksums[0] = EnviroChecksums[1] = nullptr;
    EnviroItemList = nullptr;
    EnviroReplaceSlot = 0;
    std::fill(std::begin(gState.memorized), std::end(gState.memorized), nullptr);
    D3DTEX_ClearTextureList();
    D3DTEX_ClearPaletteList();
}

// A region is free when its name is empty. The search reserves nothing, so the caller must write a
// name before the next search or both get the same region.
int Spool_FindFreeRegion()
{
    for (int i = 0; i < MAXPSXS; i++)
        if (PSXRegions[i].Name[0] == 0)
            return i;
    SPOOL_ASSERT(false, "Too many PSX files loaded, increase MAXPSXS in spool");
    return -1;
}

// Resets the region and its layout flag but does not name it, so it is still free to others until
// SetName is called.
int Spool_NewRegion()
{
    int region = Spool_FindFreeRegion();
    if (region < 0)
        return -1;
    PSXRegions[region] = SPSXRegion{};
    PSXRegions[region].Heap = 1;
    gState.hasLayout[region] = false;
    return region;
}

// Compares without regard to ASCII case and needs both names to end at the same character, so a
// prefix does not match.
int Spool_FindRegion(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < MAXPSXS; i++) {
        const char* a = PSXRegions[i].Name;
        if (a[0] == 0)
            continue;
        int k = 0;
        for (; a[k] && name[k]; k++) {
            char x = a[k], y = name[k];
            if (x >= 'A' && x <= 'Z')
                x = char(x + 32);
            if (y >= 'A' && y <= 'Z')
                y = char(y + 32);
            if (x != y)
                break;
        }
        if (k < 9 && a[k] == 0 && name[k] == 0)
            return i;
    }
    return -1;
}

// Queues a load and returns its region at once; the contents are ready only after Spool_Update or
// SpoolSync has worked through the request. A name that is already loaded or queued returns the
// existing region, and the other arguments are then ignored.
int Spool_PSX(const char* name, int type, int keepTextures, int heap)
{
    if (!name || !name[0])
        return -1;
    int loaded = Spool_FindRegion(name);
    if (loaded >= 0)
        return loaded;
    const size_t len = std::strlen(name);
    // The character after the compared part must be the dot of the extension, so `ab` does not
    // match a queued `abc.psx`. Unlike Spool_FindRegion this comparison respects case.
    for (const SSpoolRequest& q : SpoolQueue)
        if (q.Used && std::strncmp(q.FileName, name, len) == 0 && q.FileName[len] == '.')
            return q.Region;
    if (len > 8) {
        SPOOL_ASSERT(false, "File name too long in Spool_PSX");
        return -1;
    }
    int region = Spool_FindFreeRegion();
    if (region < 0)
        return -1;
    SPSXRegion& r = PSXRegions[region];
    // Every request names its region at once, environments too, so a request
    // queued behind it cannot be handed the same region.
    r = SPSXRegion{};
    SetName(r, name);
    r.Heap = uint8_t(heap);
    // The queue is a ring, so a tail entry still in use means it is full. The name just written is
    // taken back, which frees the region.
    if (SpoolQueue[SpoolQueueTail].Used) {
        SPOOL_ASSERT(false, "Spool queue overflow");
        r = SPSXRegion{};
        r.Heap = 1;
        return -1;
    }
    SSpoolRequest& q = SpoolQueue[SpoolQueueTail];
    std::snprintf(q.FileName, sizeof q.FileName, "%s.psx", name);
    // Values other than 0 and 2 are all treated as type 1, an environment.
    q.Type = uint8_t(type == 0 || type == 2 ? type : 1);
    q.Region = uint8_t(region);
    q.KeepTextures = uint8_t(keepTextures);
    q.Used = 1;
    SpoolQueueTail = (SpoolQueueTail + 1) % kSpoolQueueSize;
    return region;
}

// Does one step of the head request on each call, so a load spreads over several frames. While the
// read is running, step 1 does nothing but look at its status.
void Spool_Update()
{
    if (!SpoolQueue[SpoolQueueHead].Used)
        return;
    switch (SpoolStep) {
    case 0: StartHeadRequest(); break;
    case 1:
        if (FileIOStatus == 0)
            SpoolStep = 2;
        break;
    case 2: ProcessHeadRequest(); break;
    default: SPOOL_ASSERT(false, "Bad spooling mode"); break;
    }
}

// Blocks until the queue is empty and no read is running. Pointers into existing regions may
// change under it, as an environment waiting in the queue can replace a loaded one.
void SpoolSync()
{
    while (SpoolQueue[SpoolQueueHead].Used || FileIOStatus != 0) {
        Spool_Update();
        FileIO_Continue();
    }
}

bool Spool_IsBusy() { return FileIOStatus != 0 || SpoolQueue[SpoolQueueHead].Used; }

int Spool_EnviroSlot(int region)
{
    // Empty slots hold -1, so without this test a region of -1 would seem to own one.
    if (region < 0)
        return -1;
    if (EnviroRegion[0] == region)
        return 0;
    if (EnviroRegion[1] == region)
        return 1;
    return -1;
}

// Puts the region's items in front of the environment list: the last item is linked to the old
// head and the first becomes the new head. The links between items of the array are not set here.
void AttachNewEnviro(int region)
{
    if (region < 0 || region >= MAXPSXS || Spool_EnviroSlot(region) < 0) {
        SPOOL_ASSERT(false, "Bad region sent to AttachNewEnviro");
        return;
    }
    int n = Spool_ItemCount(region);
    CItem* items = PSXRegions[region].pItems;
    if (!items || n <= 0)
        return;
    items[n - 1].mNextItem = EnviroItemList;
    EnviroItemList = &items[0];
}

// Takes one environment's items off the list. It has to run while the slot still names its region
// and the items still exist, which is why ClearRegion calls it before either is dropped.
void Spool_DetachEnviro(int slot)
{
    if (slot != 0 && slot != 1) {
        SPOOL_ASSERT(false, "Bad index");
        return;
    }
    if (EnviroRegion[slot] == -1) {
        SPOOL_ASSERT(false, "Trying to detach void enviro");
        return;
    }
    CItem* mine = PSXRegions[EnviroRegion[slot]].pItems;
    int otherRegion = EnviroRegion[slot ^ 1];
    CItem* other = otherRegion == -1 ? nullptr : PSXRegions[otherRegion].pItems;
    // New environments go to the front. If no other one is loaded the list becomes empty, if this
    // one is in front the list starts at the other's items, and if it lies behind them the link
    // leading to it is cut.
    if (!other) {
        EnviroItemList = nullptr;
    } else if (mine && EnviroItemList == mine) {
        EnviroItemList = other;
    } else if (mine) {
        SPOOL_ASSERT(other == EnviroItemList, "Confused enviro lists");
        SPOOL_ASSERT(false, "Pathicng Enviro list, when there should never be 2 enviros");
        for (CItem* it = EnviroItemList; it; it = it->mNextItem)
            if (it->mNextItem == mine) {
                it->mNextItem = nullptr;
                break;
            }
    }
}

namespace {

// Frees a region's items and block and marks it as free by clearing its name. Everything that may
// point into the block is told before the memory goes.
void FreeRegionData(SPSXRegion& r)
{
    const int region = int(&r - PSXRegions);
    gState.hasLayout[region] = false;
    gState.keptForLevel[region] = gState.keptClearLogged[region] = false;
    Decomp_RegionReleased(region);
    FreeOwnColours(region);
    if (r.pItems)
        delete[] r.pItems;
    if (r.pFile) {
        Census_BlockGoing(r.pFile, r.FileSize);
        ForgetSequencersIn(r.pFile, r.FileSize);
        ForgetPointersInto(region, r.pFile, r.FileSize);
        D3DTEX_ForgetMemory(r.pFile, r.FileSize);
        Mem_Delete(r.pFile);
    }
    r.pItems = nullptr;
    r.pFile = nullptr;
    r.FileSize = 0;
    // A data-only region comes here without the clear's own reset: nothing
    // of the freed block stays behind on the free region.
    r.pAnims = r.pHierarchy = r.pRGBs = r.pTexWib = r.pPulse = nullptr;
    r.pModelTable = r.pModelChecksums = nullptr;
    r.AnimBytes = r.HierarchyBytes = 0;
    r.HasAnims = 0;
    std::memset(r.Name, 0, sizeof r.Name);
    r.State = 0;
}

} // namespace

// Clears a region, or with `keepData` only gives back its texture uses and leaves its file in
// place. Textures without uses stay in video memory unless `removeUnused` is set, so a caller that
// clears several regions can pass 0 and sweep once at the end.
void ClearRegion(int region, int removeUnused, int keepData)
{
    if (region == -1)
        return;
    if (!ValidRegion(region)) {
        SPOOL_ASSERT(false, "Bad region number sent to ClearRegion");
        return;
    }
    SPSXRegion& r = PSXRegions[region];
    if (r.Name[0] == 0)
        return;
    if (gState.keptForLevel[region]) {
        // A trigger may ask for this every frame: one line says it was refused.
        if (!gState.keptClearLogged[region])
            DEBUG_printf("%s.psx is used until the level ends: not cleared\n", r.Name);
        gState.keptClearLogged[region] = true;
        return;
    }
    if (r.State == 2) {
        // A data-only region holds no texture references.
        FreeRegionData(r);
        return;
    }
    // Reads the texture list through the region's pointers, so it has to run before they are reset
    // below.
    DecrementTextureUsage(region);
    if (!keepData) {
        int slot = Spool_EnviroSlot(region);
        if (slot >= 0) {
            // The slot is emptied last, since detaching looks up the region's items through it.
            M3dZone_Clear(slot);
            Spool_DetachEnviro(slot);
            EnviroRegion[slot] = -1;
            EnviroChecksums[slot] = nullptr;
        }
        FreeOwnColours(region);
        r.pAnims = r.pPulse = r.pTexWib = r.pHierarchy = r.pRGBs = nullptr;
        r.pHooks = nullptr;
        r.pModelTable = nullptr;
        r.pModelChecksums = nullptr;
        r.pBuiltModels = nullptr;
        r.BuiltModelCount = 0;
        r.AnimBytes = r.HierarchyBytes = 0;
        r.Persistent = 0;
        r.TexturesInRAM = 0;
        r.KeepTexturesInRAM = 0;
        r.Heap = 1;
        FreeRegionData(r);
    }
    if (removeUnused) {
        Spool_RemoveUnusedTextures();
        Pal_RemoveUnusedPalettes();
    }
}

// A region that is still loading, state 0, is left alone.
void Spool_ClearRegionByName(const char* name)
{
    int region = Spool_FindRegion(name);
    if (region >= 0 && PSXRegions[region].State != 0)
        ClearRegion(region, 1, 0);
}

// Both environments are cleared first and the unused textures removed once afterwards. The replace
// slot returns to 0 for the next level.
void Spool_ClearEnviros()
{
    for (int s = 0; s < 2; s++)
        if (EnviroRegion[s] != -1)
            ClearRegion(EnviroRegion[s], 0, 0);
    EnviroRegion[0] = EnviroRegion[1] = -1;
    Spool_RemoveUnusedTextures();
    EnviroReplaceSlot = 0;
}

// Reports each stored address that can lead into a loaded block, with the name of the field that
// holds it. Null pointers are left out, and so are colour tables made by Spool_NewColourTable,
// which do not lie in a file.
void Spool_CensusWalk(void (*report)(const SCensusHold& hold, void* context), void* context)
{
    auto hold = [&](const char* holder, void* owner, const void* at, int index) {
        if (!at)
            return;
        SCensusHold h;
        h.holder = holder;
        h.owner = owner;
        h.at = at;
        h.mend = CensusMend::Elsewhere;
        h.index = index;
        report(h, context);
    };
    auto ownColours = [](const void* p) {
        for (const uint8_t* block : gState.ownColours)
            if (block && p == block + 4)
                return true;
        return false;
    };
    // Forgotten by ForgetSequencersIn.
    for (SSequencerNode* n = SequencerList; n; n = n->pNext)
        hold("SSequencerNode::pData", n, n->pData, 0);
    // Forgotten by the region's own clear, or by ForgetPointersInto for a
    // region that borrows or lends.
    for (SPSXRegion& r : PSXRegions) {
        hold("SPSXRegion::pModelChecksums", &r, r.pModelChecksums, 0);
        hold("SPSXRegion::pModelTable", &r, r.pModelTable, 1);
        hold("SPSXRegion::pAnims", &r, r.pAnims, 2);
        hold("SPSXRegion::pHierarchy", &r, r.pHierarchy, 3);
        hold("SPSXRegion::pTexWib", &r, r.pTexWib, 4);
        hold("SPSXRegion::pPulse", &r, r.pPulse, 5);
        if (!ownColours(r.pRGBs))
            hold("SPSXRegion::pRGBs", &r, r.pRGBs, 6);
    }
    // Forgotten by the environment's clear.
    for (int s = 0; s < 2; s++)
        hold("EnviroChecksums", nullptr, EnviroChecksums[s], s);
    // Set from a region before each draw; a file's clear forgets it.
    if (pColourTable && !ownColours(pColourTable)) {
        SCensusHold h;
        h.holder = "pColourTable";
        h.at = pColourTable;
        // Whatever replacement is offered, the global table pointer is cleared together with its
        // count, so the count never describes a missing table.
        h.set = [](const SCensusHold&, const void*) {
            pColourTable = nullptr;
            pColourTableCount = 0;
        };
        report(h, context);
    }
}

void Spool_ResetForTest()
{
    // The heaps the regions pointed into are dropped by the memory manager's
    // reset: forget them without freeing.
    gSpool = {};
    gState = {};
}
CORVEL_RESET("spool", 410, Spool_ResetForTest)

void Spool_KeepForLevel(const void* data)
{
    // A pointer to any byte of a block is enough to mark its region. From then on ClearRegion
    // refuses that region until Spool_ClearAll removes the marks. A null pointer marks nothing.
    const auto* at = static_cast<const uint8_t*>(data);
    for (int i = 0; i < MAXPSXS && at; i++) {
        const SPSXRegion& r = PSXRegions[i];
        // A persistent region (a custom skater's, borrowing the block) is
        // freed by its owner, not cleared; an environment slot is replaced as
        // the skater moves on.
        if (!r.pFile || at < r.pFile || at >= r.pFile + r.FileSize || r.Persistent || r.Name[0] == 0 ||
            Spool_EnviroSlot(i) >= 0)
            continue;
        if (!gState.keptForLevel[i])
            gState.keptClearLogged[i] = false;
        gState.keptForLevel[i] = true;
    }
}

void Spool_ClearAll()
{
    // Finishes outstanding loads first, so no read is still writing into a block that is about to
    // be freed.
    SpoolSync();
    // The level ends: what it kept goes with it.
    for (int i = 0; i < MAXPSXS; i++)
        gState.keptForLevel[i] = false;
    Spool_ClearEnviros();
    for (int i = 0; i < MAXPSXS; i++)
        if (!PSXRegions[i].Persistent)
            ClearRegion(i, 1, 0);
    Spool_RemoveUnusedTextures();
}

namespace {

// Bytes of a model record from its header to the end of its last face; 0 when
// it does not fit in `room` bytes.
uint64_t ModelSpan(const uint8_t* model, uint64_t room)
{
    if (room < sizeof(SModel))
        return 0;
    const auto* m = reinterpret_cast<const SModel*>(model);
    uint64_t at = sizeof(SModel) + 8ull * (uint64_t(m->NumVerts) + m->NumNormals);
    for (int k = 0; k < m->NumFaces; k++) {
        if (at + 4 > room)
            return 0;
        const uint32_t bytes = Psx_Read32(model + at) >> 16;
        if (bytes < 16 || (bytes & 3) != 0 || bytes > room - at)
            return 0;
        for (int c = 0; c < 4; c++)
            if (model[at + 4 + c] >= m->NumVerts && (c < 3 || !(Psx_Read32(model + at) & FACEFLAGS_TRIANGLE)))
                return 0;
        at += bytes;
    }
    return at <= room ? at : 0;
}

// Returns false in every case, so a refusal can be reported and returned in one statement.
bool RefuseImage(const char* name, const char* what, uint64_t value)
{
    SPOOL_ASSERT(false, "level image %s refused: %s (%llu)", name, what, static_cast<unsigned long long>(value));
    return false;
}

} // namespace

// Takes over a level image that is already in memory. On success the region owns both `image` and
// `items`: a later clear frees the first with Mem_Delete and the second with delete[], so they
// must have been allocated to match. A refusal happens before the region is touched and leaves
// ownership with the caller.
bool Spool_AdoptLevelImage(int region, const char* name, uint8_t* image, uint32_t size, CItem* items)
{
    if (!ValidRegion(region) || !image || !NameFits(name))
        return RefuseImage(name ? name : "", "region or name", uint64_t(region));
    const uint64_t n = size >= 12 ? Psx_Read32(image + 8) : 0;
    if (size < 12 || Psx_Read32(image) != PSXVERSION)
        return RefuseImage(name, "header", size);
    const uint64_t countOff = 12 + uint64_t(kPsxItemBytes) * n;
    if (countOff + 4 > size)
        return RefuseImage(name, "item count", n);
    const uint64_t models = Psx_Read32(image + countOff);
    if (models > (size - countOff - 4) / 4)
        return RefuseImage(name, "model count", models);
    const uint64_t chunkOff = Psx_Read32(image + 4);
    if (chunkOff < countOff + 4 + 4 * models || chunkOff > size - 4)
        return RefuseImage(name, "chunk list", chunkOff);
    for (uint64_t i = 0; i < models; i++) {
        const uint64_t at = Psx_Read32(image + countOff + 4 + 4 * i);
        // Models must lie between the model table and the chunk list here, which is stricter than
        // the check for files read from disk.
        if (at < countOff + 4 + 4 * models || at >= chunkOff || ModelSpan(image + at, chunkOff - at) == 0)
            return RefuseImage(name, "model", i);
    }
    // The chunks up to the -1, then the checksums and the texture list.
    uint64_t p = chunkOff;
    for (;;) {
        if (p + 4 > size)
            return RefuseImage(name, "chunk list end", p);
        if (int32_t(Psx_Read32(image + p)) == CHUNK_END)
            break;
        // When the chunk's header is cut short the length becomes all ones, which the test below
        // refuses.
        const uint64_t len = p + 8 <= size ? Psx_Read32(image + p + 4) : ~0ull;
        if (len > size - p - 8 || (len & 3) != 0)
            return RefuseImage(name, "chunk", p);
        if (int32_t(Psx_Read32(image + p)) == CHUNK_ZONES && len < 20)
            return RefuseImage(name, "zone chunk", len);
        p += 8 + len;
    }
    const uint64_t tail = p + 4;
    if (models > (size - tail) / 4 || tail + 4 * models + 4 > size)
        return RefuseImage(name, "checksum list", models);
    const uint64_t textures = Psx_Read32(image + tail + 4 * models);
    if (textures > kMaxTextureChecksums || textures > (size - tail - 4 * models - 4) / 4)
        return RefuseImage(name, "texture list", textures);
    if (n > 0 && !items)
        return RefuseImage(name, "items", n);

    SPSXRegion& r = PSXRegions[region];
    SetName(r, name);
    r.pFile = image;
    r.FileSize = size;
    r.pItems = items;
    r.pModelTable = reinterpret_cast<uint32_t*>(image + countOff + 4);
    // The texture list behind the checksums is not converted here, and Spool_RegionTexture reads
    // its words as texture references.
    r.pModelChecksums = reinterpret_cast<uint32_t*>(image + tail);
    r.pAnims = r.pHierarchy = nullptr;
    r.AnimBytes = r.HierarchyBytes = 0;
    r.HasAnims = 0;
    r.pBuiltModels = nullptr;
    r.BuiltModelCount = 0;
    r.TexturesInRAM = 1;
    r.Heap = 1;
    r.State = 1;
    PsxLayout& l = gState.layout[region];
    // Starts from an empty layout and fills in only the tables checked above. The chunk and
    // texture record counts stay 0, so Spool_ChunkBytes finds no chunk in this region and
    // Spool_DownloadTextures has nothing to upload.
    l = PsxLayout{};
    l.numItems = uint32_t(n);
    l.modelCountOff = uint32_t(countOff);
    l.numModels = uint32_t(models);
    l.chunkListOff = uint32_t(chunkOff);
    l.tailOff = uint32_t(tail);
    l.numTextures = uint32_t(textures);
    l.textureListOff = uint32_t(tail + 4 * models + 4);
    gState.hasLayout[region] = true;
    return true;
}

// Gives a region a colour table of its own, in place of any it was given before. The block starts
// with the length in bytes, as a colour chunk does: 256 colours take 1028 bytes with 1024 in the
// first word, which Spool_RGBCount turns back into 256. The colours themselves are left for the
// caller to write.
uint32_t* Spool_NewColourTable(int region, int colours)
{
    if (!ValidRegion(region) || colours < 1 || colours > 65536)
        return nullptr;
    FreeOwnColours(region);
    auto* block = static_cast<uint8_t*>(Mem_New(unsigned(4 + 4 * colours), 1, 1, nullptr));
    Psx_Write32(block, uint32_t(4 * colours));
    gState.ownColours[region] = block;
    PSXRegions[region].pRGBs = block + 4;
    return reinterpret_cast<uint32_t*>(block + 4);
}

// Clears loaded regions except the environments and the persistent ones; ClearRegion itself
// refuses those kept for the level. Textures are swept once at the end.
void Spool_ClearUnusedRegions()
{
    for (int i = 0; i < MAXPSXS; i++)
        if (PSXRegions[i].pFile && Spool_EnviroSlot(i) < 0 && !PSXRegions[i].Persistent)
            ClearRegion(i, 0, 0);
    Spool_RemoveUnusedTextures();
}

// Loads a skater's file without the queue and cuts it down to the animations wanted by default. A
// region that is already loaded is used again, and the cut does nothing when it has been made
// before.
int Spool_LoadSkaterPSX(const char* name, int isPlayer)
{
    int region = Spool_FindRegion(name);
    if (region < 0) {
        if (!NameFits(name)) {
            SPOOL_ASSERT(false, "File name too long in Spool_PSX");
            return -1;
        }
        region = Spool_NewRegion();
        if (region < 0)
            return -1;
        SPSXRegion& r = PSXRegions[region];
        SPOOL_ASSERT(r.pFile == nullptr, "Possible memory leak");
        SetName(r, name);
        char fileName[16];
        std::snprintf(fileName, sizeof fileName, "%s.psx", name);
        if (!LoadWhole(region, fileName, isPlayer ? 1 : 0)) {
            ReleaseRegion(region);
            return -1;
        }
        // A refused file has already had its region released, so there is nothing left to clean
        // up.
        if (!ProcessChecked(region))
            return -1;
    }
    // Two lists in one array, each ended by -1: animations 0 and 1, then an empty list of extras.
    static const int16_t otherSkater[] = {0, 1, -1, -1};
    const int16_t* lists = otherSkater;
    if (isPlayer) {
        Trick_PrepareSkaterTricks();
        lists = SkaterAnimList;
    }
    DefaultAnimations(region, lists);
    // State 2 marks a region that holds animation data only. ClearRegion frees such a region
    // without giving back texture uses, which DefaultAnimations has already done.
    PSXRegions[region].State = 2;
    return region;
}

// Rebuilds a region's block so that it holds only the animations named in `lists`, plus the
// hierarchy, and then shrinks it. `lists` is two runs of animation numbers, each ended by -1. The
// texture uses are given back first, while the texture list can still be read.
void DefaultAnimations(int region, const int16_t* lists)
{
    SPOOL_ASSERT(lists != nullptr, "No list of default animations");
    if (!lists || !ValidRegion(region) || PSXRegions[region].State == 2)
        return;
    SPSXRegion& r = PSXRegions[region];
    DecrementTextureUsage(region);
    Spool_RemoveUnusedTextures();
    Pal_RemoveUnusedPalettes();
    if (!r.pAnims || !r.pFile)
        return;

    bool wanted[512] = {};
    const int16_t* p = lists;
    for (; *p != -1; p++) {
        if (*p < 0 || *p >= 512)
            SPOOL_ASSERT(false, "Bad Anim number in DefaultAnimations");
        else
            wanted[*p] = true;
    }
    // Steps over the first list's -1 and reads on to the second one's.
    for (p++; *p != -1; p++) {
        if (*p < 0 || *p >= 512)
            SPOOL_ASSERT(false, "Bad Anim number %d in Extra Animations (Pointer is %lx)", *p,
                         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
        else
            wanted[*p] = true;
    }

    // The chunk's id and length as its check proved them.
    PsxLayout::Chunk checked{};
    if (!CheckedChunk(region, r.pAnims, &checked) || checked.len != r.AnimBytes) {
        SPOOL_ASSERT(false, "Animations of %s are not a checked chunk", r.Name);
        return;
    }
    // The block is rebuilt as animation data alone: nothing else in it stays valid.
    gState.hasLayout[region] = false;
    Census_BlockGoing(r.pFile, r.FileSize);
    ForgetSequencersIn(r.pFile, r.FileSize);
    D3DTEX_ForgetMemory(r.pFile, r.FileSize);
    r.pModelTable = nullptr;
    r.pModelChecksums = nullptr;
    r.pRGBs = r.pTexWib = r.pPulse = nullptr;
    uint8_t* src = r.pAnims;
    const uint32_t len = r.AnimBytes;
    const int32_t id = checked.id;
    const uint32_t count = std::min<uint32_t>(Psx_Read32(src), len >= 4 ? (len - 4) / 8 : 0);
    struct Entry {
        uint32_t off, info;
    };
    Entry* table = static_cast<Entry*>(std::malloc(sizeof(Entry) * (count ? count : 1)));
    // The table is copied out first, because the rebuilt one is written lower in the same block
    // and may cover the original.
    for (uint32_t k = 0; k < count; k++)
        table[k] = {Psx_Read32(src + 4 + 8 * k), Psx_Read32(src + 8 + 8 * k)};
    // Bodies are contiguous in table order; the last runs to the chunk's end.
    uint32_t expected = 4 + 8 * count;
    // Makes sure that the bodies follow one another without gaps, as their lengths are worked out
    // from the next used entry's offset. With 3 entries the first body must start at 4 + 3 * 8 =
    // 28. Nothing in the block has been moved yet, so returning here leaves the data as it was.
    for (uint32_t k = 0; k < count; k++) {
        if (table[k].info == 0)
            continue;
        if (table[k].off != expected) {
            SPOOL_ASSERT(false, "pSourceBytes %lx not matching %lx calculated ",
                         static_cast<unsigned long>(table[k].off), static_cast<unsigned long>(expected));
            std::free(table);
            return;
        }
        uint32_t end = len;
        for (uint32_t j = k + 1; j < count; j++)
            if (table[j].info != 0) {
                end = table[j].off;
                break;
            }
        if (end < table[k].off || end > len) {
            SPOOL_ASSERT(false, "pSourceBytes %lx not matching %lx calculated ", static_cast<unsigned long>(end),
                         static_cast<unsigned long>(table[k].off));
            std::free(table);
            return;
        }
        expected = end;
    }

    // The hierarchy moves last; keep it aside in case it lay before the bodies.
    uint8_t* hierCopy = nullptr;
    if (r.pHierarchy) {
        hierCopy = static_cast<uint8_t*>(std::malloc(r.HierarchyBytes ? r.HierarchyBytes : 1));
        std::memcpy(hierCopy, r.pHierarchy, r.HierarchyBytes);
    }
    uint8_t* base = r.pFile;
    // The first 12 bytes of the file stay, so the item count can still be read. The rebuilt chunk
    // follows with its id at 12, its length at 16 and its data at 20.
    uint8_t* dst = base + 12;
    uint8_t* newData = dst + 8;
    uint32_t at = 4 + 8 * count;
    Psx_Write32(newData, count);
    for (uint32_t k = 0; k < count; k++) {
        // An animation that is not wanted keeps its place in the table with both words 0, so the
        // numbers of the others do not change.
        uint32_t newOff = 0, newInfo = 0;
        if (table[k].info != 0 && k < 512 && wanted[k]) {
            uint32_t end = len;
            for (uint32_t j = k + 1; j < count; j++)
                if (table[j].info != 0) {
                    end = table[j].off;
                    break;
                }
            uint32_t bytes = end - table[k].off;
            // Bodies are copied in order and each lands no higher than it was, so a copy cannot
            // run over a body that is still to be moved. The source and target may overlap, hence
            // memmove.
            std::memmove(newData + at, src + table[k].off, bytes);
            newOff = at;
            newInfo = table[k].info;
            at += bytes;
        }
        Psx_Write32(newData + 4 + 8 * k, newOff);
        Psx_Write32(newData + 8 + 8 * k, newInfo);
    }
    std::free(table);
    // Rounds up to a multiple of four, so 101 becomes 104 and the hierarchy behind it starts
    // aligned.
    at = (at + 3) & ~3u;
    Psx_Write32(dst, uint32_t(id));
    Psx_Write32(dst + 4, at);
    uint8_t* hier = newData + at;
    if (hierCopy) {
        std::memcpy(hier, hierCopy, r.HierarchyBytes);
        std::free(hierCopy);
        r.pHierarchy = hier;
    }
    r.pAnims = newData;
    r.AnimBytes = at;
    uint32_t newSize = uint32_t(hier - base) + (r.pHierarchy ? r.HierarchyBytes : 0);
    // The region's pointers into the block are kept as they are, so the shrink must leave the
    // block at the same address.
    Mem_Shrink(base, newSize);
    r.FileSize = newSize;
}

// Cuts a parsed model down once its textures are uploaded. The header and the models stay in
// place; behind them go the colour table, the end marker, the model checksums and the texture
// list, while palettes, texture records and other chunks are dropped.
void Spool_ShrinkSkaterModel(int region)
{
    if (!ValidRegion(region) || !PSXRegions[region].pFile || PSXRegions[region].State != 1)
        return;
    SPSXRegion& r = PSXRegions[region];
    uint8_t* file = r.pFile;
    PsxLayout l;
    if (!Layout(region, &l))
        return;
    const uint32_t chunkList = l.chunkListOff;
    SPOOL_ASSERT(!r.pHierarchy || file + chunkList < r.pHierarchy, "Anim %lx after Hierachy %lx in skater model",
                 static_cast<unsigned long>(chunkList),
                 static_cast<unsigned long>(r.pHierarchy ? r.pHierarchy - file : 0));
    SPOOL_ASSERT(r.pModelChecksums == Spool_SkipChunks(reinterpret_cast<uint32_t*>(file)),
                 "Model Checksums not after packets");
    if (r.KeepTexturesInRAM) {
        // Dropping the texture records would take data the region must keep.
        SPOOL_ASSERT(false, "Trying to shrink textures that are supposed to be kept in RAM");
        return;
    }
    // Everything behind the chunk list is about to be overwritten, so a model that reaches past it
    // would be lost.
    if (l.highestModelEnd > chunkList) {
        DEBUG_printf("Spool: models of %s lie past its chunk list; not shrunk\n", r.Name);
        return;
    }
    // Everything after the chunk list is rewritten or cut, the palettes included.
    D3DTEX_ForgetMemory(file + chunkList, r.FileSize - chunkList);
    // What lies past the models is rewritten: nothing live may point there.
    Census_BlockGoing(file + chunkList, r.FileSize - chunkList);
    uint8_t* w = file + chunkList;
    uint8_t* rgbs = nullptr;
    if (r.pRGBs) {
        uint32_t bytes = l.rgbCount * 4;
        SPOOL_ASSERT(bytes / 4 >= 1 && bytes / 4 <= 256, "Bad Numcolors %d", int(bytes / 4));
        // The colours are moved before the two header words are written. They come from a chunk in
        // this list, so with the header and the end marker they end no later than the old tail,
        // which is still unread at this point.
        std::memmove(w + 8, r.pRGBs, bytes);
        Psx_Write32(w, uint32_t(CHUNK_RGBS));
        Psx_Write32(w + 4, bytes);
        rgbs = w + 8;
        w += 8 + bytes;
    }
    Psx_Write32(w, uint32_t(CHUNK_END));
    w += 4;
    // Every model's checksum stays, so the texture count keeps its place after them.
    const uint32_t keep = (l.numModels + 1 + l.numTextures) * 4;
    std::memmove(w, file + l.tailOff, keep);
    r.pModelChecksums = reinterpret_cast<uint32_t*>(w);
    r.pRGBs = rgbs;
    ForgetSequencersIn(file + chunkList, r.FileSize - chunkList);
    r.pAnims = r.pHierarchy = r.pTexWib = r.pPulse = nullptr;
    r.AnimBytes = r.HierarchyBytes = 0;
    w += keep;
    // The layout says what the shrunk block holds: its chunk table is the
    // colour table alone, where it now lies.
    PsxLayout& shrunk = gState.layout[region];
    // The offsets are updated by hand because the block cannot be checked again after the parse.
    // The record and palette counts drop to 0, so later uploads and colour counts find nothing to
    // read here.
    shrunk.tailOff = uint32_t(reinterpret_cast<uint8_t*>(r.pModelChecksums) - file);
    shrunk.textureListOff = shrunk.tailOff + 4 * (l.numModels + 1);
    shrunk.numPal16 = shrunk.numPal256 = shrunk.numTexRecs = 0;
    shrunk.numChunks = 0;
    if (rgbs)
        shrunk.chunks[shrunk.numChunks++] = {CHUNK_RGBS, uint32_t(rgbs - file), l.rgbCount * 4};
    uint32_t newSize = uint32_t(w - file);
    Mem_Shrink(file, newSize);
    r.FileSize = newSize;
}

// Loads a model and joins it to an animation region: the model borrows the hierarchy and
// animations, and the animation region borrows the model table in return. If either is cleared,
// ForgetPointersInto removes what the other borrowed. A model that is already loaded is returned
// as it is.
int Spool_LoadModelWithAnims(const char* name, int animRegion)
{
    SPOOL_ASSERT(name != nullptr, "No model file pointer");
    if (!name)
        return -1;
    SPOOL_ASSERT(name[0] != 0, "No model file");
    SPOOL_ASSERT(animRegion != -1, "No anim region");
    if (!name[0] || !ValidRegion(animRegion))
        return -1;
    int region = Spool_FindRegion(name);
    if (region >= 0)
        return region;
    region = Spool_PSX(name, 0, 0, 1);
    if (region < 0)
        return -1;
    // The model is needed at once, so the queue is run to its end; a missing or refused file then
    // shows as a state other than 1.
    SpoolSync();
    if (PSXRegions[region].State != 1)
        return -1;
    // Has to come before the joining, because shrinking clears the region's animation and
    // hierarchy pointers.
    Spool_ShrinkSkaterModel(region);
    SPSXRegion& model = PSXRegions[region];
    SPSXRegion& anims = PSXRegions[animRegion];
    model.pHierarchy = anims.pHierarchy;
    model.HierarchyBytes = anims.HierarchyBytes;
    model.pAnims = anims.pAnims;
    model.AnimBytes = anims.AnimBytes;
    model.HasAnims = anims.pAnims != nullptr;
    anims.pModelTable = model.pModelTable;
    anims.State = 2;
    return region;
}

// Finds the entries that start with the given name and `part_` and splits them in place. For a
// name of `bob`, `bobpart_head_12` gives the part `head` and the value `12`. The results point
// into `text`, which must outlive them, and it is turned to lower case.
void Spool_ParsePSH(char* text, int bytes, const char* name, char** names, char** parts, int* count, int max)
{
    int found = 0;
    if (bytes > 0) {
        // The text has no terminator of its own, so its last byte is given up for one.
        text[bytes - 1] = 0;
        Str_ToLower(text);
        char key[32];
        std::snprintf(key, sizeof key, "%spart_", name);
        Str_ToLower(key);
        const size_t keyLen = std::strlen(key);
        char* at = text;
        while (char* hit = Str_FindNoCase(at, key)) {
            if (found == max) {
                SPOOL_ASSERT(false, "Too many pieces in %s.psh", name);
                break;
            }
            char* part = hit + keyLen;
            char* underscore = std::strchr(part, '_');
            if (!underscore)
                break;
            *underscore = 0;
            if (parts)
                parts[found] = part;
            char* value = underscore + 1;
            // The value ends at a blank or at its line's end, never in the next line.
            char* end = value;
            while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r')
                end++;
            names[found++] = value;
            if (*end == 0)
                break;
            // Looked at before the character is overwritten: when the value ended its line the
            // search goes on in the next one, otherwise the rest of the line is skipped first.
            const bool lineEnd = *end == '\n';
            *end = 0;
            at = end + 1;
            if (!lineEnd) {
                char* next = std::strchr(at, '\n');
                if (!next)
                    break;
                at = next + 1;
            }
        }
        if (found == 0)
            SPOOL_ASSERT(false, "No %s parts found in %s.PSH file!", key, name);
    }
    *count = found;
}

// Returns the file's text, which the caller owns and has to keep for as long as it uses `names` or
// `parts`, since they point into it. A missing file gives null and a count of 0.
char* Spool_LoadPSH(const char* name, char** names, char** parts, int* count, int max)
{
    SPOOL_ASSERT(name != nullptr, "No filename pointer");
    if (!name)
        return nullptr;
    SPOOL_ASSERT(name[0] != 0, "No filename");
    SPOOL_ASSERT(std::strlen(name) < 9, "Filename is too long");
    SPOOL_ASSERT(names != nullptr, "No space for names");
    SPOOL_ASSERT(count != nullptr, "No space for part count");
    if (!name[0] || std::strlen(name) >= 9 || !names || !count)
        return nullptr;
    char fileName[16];
    std::snprintf(fileName, sizeof fileName, "%s.psh", name);
    int size = FileIO_Open(fileName);
    if (size <= 0) {
        DEBUG_printf("Spool: file %s not found\n", fileName);
        *count = 0;
        return nullptr;
    }
    char* text = static_cast<char*>(Mem_New(unsigned(size), SMALLHEAP, 1, nullptr));
    FileIO_Load(text);
    FileIO_Sync();
    Spool_ParsePSH(text, size, name, names, parts, count, max);
    return text;
}

// Adds the checksums of the textures a model's faces use, without repeats. `count` is both input
// and output and is not reset, so the caller sets it to 0 first or lets several models add to one
// list.
int Spool_CollectModelTextures(int region, int model, uint32_t* checksums, int* count, int max)
{
    SPOOL_ASSERT(ValidRegion(region), "No region.");
    SPOOL_ASSERT(count != nullptr, "Need checksum count.");
    SPOOL_ASSERT(checksums != nullptr, "Need checksum list.");
    if (!ValidRegion(region) || !count || !checksums)
        return 0;
    SModel* m = Spool_Model(region, model);
    SPOOL_ASSERT(m != nullptr, "No model to search.");
    SPOOL_ASSERT(PSXRegions[region].pModelChecksums != nullptr, "No region?");
    if (!m)
        return *count;
    const int textures = Spool_TextureCount(region);
    SFace* f = Model_FirstFace(m);
    for (int k = 0; k < m->NumFaces; k++, f = Face_Next(f)) {
        if (!(Face_Flags(f) & FACEFLAGS_TEXTURED))
            continue;
        Texture* found = nullptr;
        for (int i = 0; i < textures && !found; i++) {
            Texture* t = Spool_RegionTexture(region, i);
            // Faces hold texture references after the parse, so the texture is found by comparing
            // references. A tiled face long enough to have a window word must agree with the
            // texture's window too.
            if (t && Texture_Ref(t) == f->Texture &&
                (!(Face_Flags(f) & FACEFLAGS_TILED) || Face_Bytes(f) < 32 || f->TexWin == t->TexWin))
                found = t;
        }
        if (!found) {
            SPOOL_ASSERT(false, "Couldn't reverse-engineer texture checksum!\n");
            continue;
        }
        bool seen = false;
        for (int i = 0; i < *count; i++)
            seen |= checksums[i] == found->Checksum;
        if (seen)
            continue;
        if (*count >= max) {
            SPOOL_ASSERT(false, "Too many checksums!");
            continue;
        }
        checksums[(*count)++] = found->Checksum;
    }
    return *count;
}

// Counts how many different palette indices a texture's pixels use, not how many distinct colours
// they show. The first loaded file with a record for the texture decides the result, and it is 0
// when no file still holds one.
int Spool_CountTextureColours(uint32_t checksum)
{
    Texture* node = Spool_FindTexture(checksum);
    if (!node) {
        SPOOL_ASSERT(false, "Board texture not found\n");
        return 0;
    }
    // Video memory gives nothing back here: the pixels come from a loaded
    // file that still holds the texture's record.
    for (int region = 0; region < MAXPSXS; region++) {
        PsxLayout l;
        if (PSXRegions[region].State != 1 || !Layout(region, &l))
            continue;
        uint8_t* file = PSXRegions[region].pFile;
        uint32_t* list = TextureList(file, l);
        for (uint32_t i = 0; i < l.numTexRecs; i++) {
            TexRecord t;
            if (!ReadRecord(file, PSXRegions[region].FileSize, l, i, &t) || Texture_FromRef(list[t.index]) != node)
                continue;
            const uint8_t* pixels = t.rec + kTexRecordHeaderBytes;
            bool used[256] = {};
            for (uint64_t k = 0; k < t.pixelBytes; k++) {
                // With 16 colours each byte holds two pixels, so both halves are marked.
                if (t.colours == 16) {
                    used[pixels[k] & 0xF] = true;
                    used[pixels[k] >> 4] = true;
                } else {
                    used[pixels[k]] = true;
                }
            }
            return int(std::count(std::begin(used), std::end(used), true));
        }
    }
    return 0;
}

// Picks, among the textures on the skater's board part, the one whose pixels use the most palette
// indices. On a tie the first one found wins.
uint32_t Spool_FindBoardTexture(CPelko* skater)
{
    if (!skater || skater->mSkater == 13)
        return 0;
    int region = skater->mRegion;
    int part = skater->FindPart(16);
    if (part < 0 || part >= Spool_ModelCount(region)) {
        SPOOL_ASSERT(false, "model index out of range");
        return 0;
    }
    uint32_t sums[32];
    int count = 0;
    Spool_CollectModelTextures(region, part, sums, &count, 32);
    uint32_t best = 0;
    // Starts below 0 so that a texture whose colours cannot be counted, which gives 0, can still
    // be chosen.
    int bestColours = -1;
    for (int i = 0; i < count; i++) {
        int c = Spool_CountTextureColours(sums[i]);
        if (c > bestColours) {
            bestColours = c;
            best = sums[i];
        }
    }
    return best;
}

// Saves the first 30000 bytes of the file, or all of it if it is shorter. A second call replaces
// the earlier copy.
void Spool_Memorize(int region)
{
    if (!ValidRegion(region) || !PSXRegions[region].pFile)
        return;
    if (gState.memorized[region])
        Mem_Delete(gState.memorized[region]);
    gState.memorized[region] = Mem_New(30000, BIGHEAP, 1, nullptr);
    std::memcpy(gState.memorized[region], PSXRegions[region].pFile,
                std::min<uint32_t>(30000, PSXRegions[region].FileSize));
}

// Copies the saved bytes back and frees the copy, so each restore needs its own Spool_Memorize
// before it. If the region's file has gone in the meantime, the copy is just freed.
void Spool_Restore(int region)
{
    if (!ValidRegion(region))
        return;
    SPOOL_ASSERT(gState.memorized[region] != nullptr, "Spool_resore called un memorized region");
    if (!gState.memorized[region])
        return;
    if (PSXRegions[region].pFile)
        std::memcpy(PSXRegions[region].pFile, gState.memorized[region],
                    std::min<uint32_t>(30000, PSXRegions[region].FileSize));
    Mem_Delete(gState.memorized[region]);
    gState.memorized[region] = nullptr;
}

// Takes a region's textures out of video memory but keeps their nodes and use counts. It acts only
// on regions that keep their textures in RAM, because the pixels must still be there for the next
// upload.
void Spool_ReleaseVRAMTextures(int region)
{
    if (!ValidRegion(region) || !PSXRegions[region].KeepTexturesInRAM)
        return;
    // A texture leaves video memory with what its upload took: its palette's
    // use and its drawing copy. The next upload takes both again.
    for (int i = 0; i < Spool_TextureCount(region); i++)
        if (Texture* t = Spool_RegionTexture(region, i)) {
            if (t->InVRAM && t->pPalette && t->pPalette->Usage > 0)
                t->pPalette->Usage--;
            if (t->d3dTexture) {
                D3DTEX_FreeTextureEntry(t->d3dTexture);
                t->d3dTexture = nullptr;
            }
            Pack_Unpack(short(t->x), short(t->y));
            // With this cleared, Spool_DownloadTextures no longer skips the texture and uploads it
            // again.
            t->InVRAM = 0;
        }
}
