/*
 * Turns palettised texture records, glyphs and 8-bit BMP images into 16-bit device textures and
 * keeps them in a linked list, next to a list of palettes found by checksum. D3DTEX_Init must run
 * first, since each colour conversion uses the textureFormat it picks; palettes should be added
 * before the textures that name them. The building paths meet in makeTextureListEntry, which fills
 * a staging surface at source size, blits it to a surface of a size the device takes and, in
 * software mode, copies that to plain memory. An entry and its Texture point at each other through
 * D3DTEX_SetupPointers, and freeing an entry clears the Texture's side while the game is alive.
 * Some entries also keep their source pixels, so that D3DTEX_RecolourEntry can build them again
 * with other colours.
 */
#include "pc/d3dtex.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "pc/d3dinit.h"
#include "pc/d3dscreen.h"
#include "runtime/pathmap.h"
#include "pc/winmain.h"
#include "runtime/texref.h"
#include "platform/reset.h"

// The references below are other names for this object's fields. Resetting assigns to the object
// in place, so they stay valid.
SD3DTexState gD3DTex;

D3DPixelFormat& textureFormat = gD3DTex.textureFormat;
D3DTextureListEntry*& texFront = gD3DTex.texFront;
D3DTextureListEntry*& texEnd = gD3DTex.texEnd;
int& texCount = gD3DTex.texCount;
D3DPaletteListEntry*& palFront = gD3DTex.palFront;
D3DPaletteListEntry*& palEnd = gD3DTex.palEnd;
int& palCount = gD3DTex.palCount;
int& TexHighRes = gD3DTex.TexHighRes;
int& InternalTextureWidth = gD3DTex.InternalTextureWidth;
int& InternalTextureHeight = gD3DTex.InternalTextureHeight;
int& d3dtex_debug = gD3DTex.d3dtex_debug;
float& d3dtex_zoom = gD3DTex.d3dtex_zoom;
D3DTextureListEntry*& d3dtex_dbgEntry = gD3DTex.d3dtex_dbgEntry;

namespace {

// palEntry's mark for a texture built from a 24-bit replacement file.
D3DPaletteListEntry* const kReplacementPalette = reinterpret_cast<D3DPaletteListEntry*>(uintptr_t(1));

// A record holds its width at byte 16, its height at byte 18 and its pixels from byte 20.
constexpr size_t kRecordHeaderBytes = 20;
// A 14-byte file header followed by a 40-byte info header. In an 8-bit image the palette is read
// from directly behind them.
constexpr size_t kBmpHeaderBytes = 54;
constexpr int kMaxEnumeratedFormats = 16;

// There is no system sound to give on this platform; the log line that
// follows says the same.
void MessageBeep(int) {}

// Assembled byte by byte, low byte first, so the source needs no alignment: 34 12 reads as 0x1234.
uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Keeps the top bits of an 8-bit value and moves them to their place in the texel: 255 with 5 bits
// and shift 10 gives 31 << 10, or 0x7C00. A channel the format lacks contributes 0.
uint16_t channel(unsigned c8, int bits, int shift)
{
    if (bits <= 0)
        return 0;
    bits = std::min(bits, 8);
    return uint16_t(((c8 & 0xFFu) >> (8 - bits)) << shift);
}

uint16_t convertRGBA(unsigned r, unsigned g, unsigned b, unsigned a)
{
    const D3DPixelFormat& f = textureFormat;
    return uint16_t(channel(r, f.rBits, f.rShift) | channel(g, f.gBits, f.gShift) | channel(b, f.bBits, f.bShift) |
                    channel(a, f.aBits, f.aShift));
}

// Red sits in the low five bits, then green, then blue, with bit 15 as alpha. Times 8 widens five
// bits to eight, and 128 is enough to set a one-bit alpha. With red at shift 10 and alpha at 15,
// 0x801F becomes 0xFC00.
uint16_t convertConsoleColour(uint16_t c)
{
    return convertRGBA((c & 0x1Fu) * 8, ((c >> 5) & 0x1Fu) * 8, ((c >> 10) & 0x1Fu) * 8, ((c >> 15) & 1u) * 128);
}

// 100 gives 128, 128 stays 128, and anything up to 1 gives 1.
int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The device's rounding rules: powers of two, then square.
void roundToDevice(int* w, int* h)
{
    // Where both rules hold, 100 x 60 first becomes 128 x 64 and then 128 x 128.
    if (TexFormatPowerOf2) {
        *w = powerOfTwoAtLeast(*w);
        *h = powerOfTwoAtLeast(*h);
    }
    if (TexFormatSquare)
        *w = *h = std::max(*w, *h);
}

// Zero and negative sides are refused too, so sizes that pass can be multiplied and used as loop
// bounds.
bool sideFits(long side) { return side > 0 && side <= kTexMaxSurfaceSide; }

// The caller owns the one reference returned. Staging surfaces ask for system memory; the surfaces
// that are drawn from do not.
plat::Surface* createSurface(int width, int height, bool systemMemory)
{
    plat::SurfaceDesc desc;
    desc.kind = plat::SurfaceKind::Texture;
    desc.width = width;
    desc.height = height;
    desc.format = textureFormat.format;
    desc.systemMemory = systemMemory;
    plat::Surface* s = nullptr;
    D3D_CHECK(lpDirectDraw7->CreateSurface(desc, &s));
    return s;
}

// Drops one reference of a texture surface. The device's stage 0 may still
// hold it; that binding is dropped too. Any other holder is a fault.
void releaseTextureSurface(plat::Surface* s)
{
    uint32_t left = s->Release();
    if (left == 1 && lpDirect3DDevice7 != nullptr && lpDirect3DDevice7->Texture(0) == s) {
        D3D_CHECK(lpDirect3DDevice7->SetTexture(0, nullptr));
        // Unbinding made the device drop the last reference, so the count taken before it is out
        // of date.
        left = 0;
    }
    if (left != 0)
        D3D_FailAndExit(long(left), __FILE__, __LINE__);
}

void appendEntry(D3DTextureListEntry* e)
{
    e->prev = texEnd;
    e->next = nullptr;
    if (texEnd != nullptr)
        texEnd->next = e;
    else
        texFront = e;
    texEnd = e;
    ++texCount;
}

// The sole entry of a list has neither neighbour, so the front pointer is compared as well.
bool isLinked(const D3DTextureListEntry* e) { return e->prev != nullptr || e->next != nullptr || texFront == e; }

void unlinkEntry(D3DTextureListEntry* e)
{
    // An entry already out of the list is left alone; otherwise its null links would overwrite
    // texFront and texEnd and texCount would be lowered twice.
    if (!isLinked(e))
        return;
    if (e->prev != nullptr)
        e->prev->next = e->next;
    else
        texFront = e->next;
    if (e->next != nullptr)
        e->next->prev = e->prev;
    else
        texEnd = e->prev;
    e->next = e->prev = nullptr;
    --texCount;
}

// Forgets an entry that is about to be freed: the Texture's link and the viewer.
void forgetEntry(D3DTextureListEntry* e)
{
    // Once GameIsDead is set the Texture is no longer written to. Before that, its pointer must be
    // cleared or it would lead to freed memory.
    if (!GameIsDead && e->sTexture != nullptr)
        D3DTEX_SetupPointers(e->sTexture, nullptr);
    if (d3dtex_dbgEntry == e)
        d3dtex_dbgEntry = nullptr;
}

// The first match in list order wins. D3DTEX_AddToPaletteList relies on this when it replaces an
// entry in place instead of appending.
D3DPaletteListEntry* findPalette(uint32_t checksum)
{
    for (D3DPaletteListEntry* p = palFront; p != nullptr; p = p->next)
        if (p->checksum == checksum)
            return p;
    return nullptr;
}

// The palette a texture is built with: by checksum, else (logged) the first.
D3DPaletteListEntry* paletteFor(uint32_t checksum)
{
    D3DPaletteListEntry* p = findPalette(checksum);
    if (p == nullptr) {
        DEBUG_printf("Palette Checksum not found %x\n", checksum);
        // This is null when no palette has been added at all, so callers have to allow for that.
        p = palFront;
    }
    return p;
}

// Bytes of one stored row of 4- or 8-bit texture pixels.
size_t pixelRowBytes(int width, int numColors)
{
    // At width 5, 16 colours take 8 padded pixels at two per byte, which is 4 bytes; 256 colours
    // take 6 bytes.
    return numColors == 16 ? size_t(((width + 3) & ~3) / 2) : size_t((width + 1) & ~1);
}

// Keeps an entry's source pixels (rows of pixelRowBytes) and colours for
// later recolouring, replacing what it kept before.
void keepIndex(D3DTextureListEntry* e, const uint8_t* pixels, const uint16_t* colours, int numColors)
{
    std::free(e->indexData);
    e->indexData = nullptr;
    e->indexColours = 0;
    if (pixels == nullptr || colours == nullptr || (numColors != 16 && numColors != 256))
        return;
    // One block holds the colours first and the pixel rows straight after them. For 16 colours and
    // 5 x 2 pixels that is 32 + 8 = 40 bytes. The size comes from orgWidth and orgHeight, so those
    // must already describe these pixels.
    const size_t bytes = pixelRowBytes(e->orgWidth, numColors) * size_t(e->orgHeight);
    auto* block = static_cast<uint16_t*>(std::malloc(size_t(numColors) * 2 + bytes));
    std::memcpy(block, colours, size_t(numColors) * 2);
    std::memcpy(block + numColors, pixels, bytes);
    e->indexData = block;
    e->indexColours = numColors;
}

void dropIndex(D3DTextureListEntry* e)
{
    std::free(e->indexData);
    e->indexData = nullptr;
    e->indexColours = 0;
}

// Checksum 0x1A2B in folder TEX with suffix -O gives TEX\00001A2B-O.BMP below CurrentPath.
std::string dataName(const char* folder, uint32_t checksum, const char* suffix)
{
    char name[kCurrentPathSize + 48];
    std::snprintf(name, sizeof name, "%s\\%s\\%08X%s.BMP", CurrentPath, folder, unsigned(checksum), suffix);
    return name;
}

FILE* openExternalTexture(uint32_t checksum) { return PC_OpenFile(dataName("NEWTEX", checksum, "").c_str(), "rb"); }

// The header fields of a replacement file that decide whether it is used.
struct Bmp24Header {
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t compression = 0, dataOffset = 0;
};

// Leaves the file position at the end, so a caller that wants pixels must seek to dataOffset. A
// file shorter than the headers fails here.
bool readBmp24Header(FILE* f, Bmp24Header* h, long* fileSize)
{
    uint8_t b[kBmpHeaderBytes];
    if (std::fread(b, 1, sizeof b, f) != sizeof b)
        return false;
    h->dataOffset = read32(b + 10);
    h->width = int32_t(read32(b + 18));
    h->height = int32_t(read32(b + 22));
    h->bits = read16(b + 28);
    h->compression = read32(b + 30);
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    *fileSize = std::ftell(f);
    return *fileSize >= 0;
}

// Rows of a BMP file are padded to 4 bytes: width 5 has 15 bytes of colour and takes 16.
int bmp24RowBytes(int width) { return (width * 3 + 3) & ~3; }

// A replacement is used only when it is what it claims: 24 bits, no
// compression, a size a surface can have, and every row in the file.
bool usableReplacement(const Bmp24Header& h, long fileSize)
{
    if (h.bits != 24 || h.compression != 0 || !sideFits(h.width) || !sideFits(h.height))
        return false;
    // A smaller offset would have header bytes read as pixels.
    if (h.dataOffset < kBmpHeaderBytes)
        return false;
    // Computed in 64 bits, so that a large offset from the file cannot wrap round and seem to fit.
    uint64_t need = uint64_t(h.dataOffset) + uint64_t(bmp24RowBytes(h.width)) * uint64_t(h.height);
    return need <= uint64_t(fileSize);
}

void fillFromReplacement(plat::Surface* surface, D3DTextureListEntry* e)
{
    void* bits = nullptr;
    int32_t pitch = 0;
    D3D_CHECK(surface->Lock(nullptr, &bits, &pitch));
    uint8_t* out = static_cast<uint8_t*>(bits);
    // Cleared first, so rows that cannot be read from the file stay zero.
    for (int y = 0; y < e->orgHeight; ++y)
        std::memset(out + size_t(y) * size_t(pitch), 0, size_t(e->orgWidth) * 2);

    FILE* f = openExternalTexture(e->checksum);
    Bmp24Header h;
    long fileSize = 0;
    // The file is opened anew here, so its size is compared again with the one addRecord took from
    // it; on a mismatch the surface stays zero.
    if (f != nullptr && readBmp24Header(f, &h, &fileSize) && h.width == e->orgWidth && h.height == e->orgHeight &&
        std::fseek(f, long(h.dataOffset), SEEK_SET) == 0) {
        std::vector<uint8_t> row(size_t(bmp24RowBytes(e->orgWidth)));
        // The file stores the bottom row first, so its first row goes to the last line of the
        // surface.
        for (int y = e->orgHeight - 1; y >= 0; --y) {
            std::fill(row.begin(), row.end(), uint8_t(0));
            if (std::fread(row.data(), 1, row.size(), f) != row.size())
                break;
            uint8_t* dst = out + size_t(y) * size_t(pitch);
            for (int x = 0; x < e->orgWidth; ++x) {
                const uint8_t* p = &row[size_t(x) * 3];
                uint16_t texel = 0;
                // Pure black becomes texel 0, while any other colour gets bit 15 set. The file's
                // bytes run blue, green, red, hence p[2] as red.
                if (p[0] != 0 || p[1] != 0 || p[2] != 0)
                    texel = uint16_t(convertRGBA(p[2], p[1], p[0], 0) | 0x8000);
                std::memcpy(dst + size_t(x) * 2, &texel, 2);
            }
        }
    }
    if (f != nullptr)
        std::fclose(f);
    D3D_CHECK(surface->Unlock());
}

// Looks up each pixel's index in a palette that already holds device texels. isOpaque is only ever
// lowered here, so callers set it to 1 before building.
void fillFrom8or4bit(plat::Surface* surface, D3DTextureListEntry* e, const uint8_t* pixels,
                     const D3DPaletteListEntry* palette)
{
    void* bits = nullptr;
    int32_t pitch = 0;
    D3D_CHECK(surface->Lock(nullptr, &bits, &pitch));
    const size_t rowBytes = pixelRowBytes(e->orgWidth, palette->numColors);
    for (int y = 0; y < e->orgHeight; ++y) {
        const uint8_t* src = pixels + size_t(y) * rowBytes;
        uint8_t* dst = static_cast<uint8_t*>(bits) + size_t(y) * size_t(pitch);
        for (int x = 0; x < e->orgWidth; ++x) {
            // Two 4-bit pixels share a byte, the left one in the low half: 0x21 gives index 1 at
            // even x and 2 at odd x.
            unsigned index = palette->numColors == 16 ? (src[x / 2] >> ((x & 1) * 4)) & 0xFu : src[x];
            uint16_t texel = palette->pal[index];
            if ((texel & 0x8000) == 0)
                e->isOpaque = 0;
            std::memcpy(dst + size_t(x) * 2, &texel, 2);
        }
    }
    D3D_CHECK(surface->Unlock());
}

void dumpTexture(const D3DTextureListEntry* e, plat::Surface* surface, int width, int height, const char* suffix)
{
    // The checksum is the file name, so textures without one are not written.
    if (!DumpTextures || e->checksum == 0)
        return;
    D3DTEX_SaveSurfaceAsBMP(dataName("TEX", e->checksum, suffix).c_str(), surface, width, height);
}

// Software mode: the rasteriser reads textures from a plain copy.
void makeSoftwareRendererTexture(D3DTextureListEntry* e, int noRelease)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(SoftwareRenderer != 0, "Software texture copy outside software mode");
    // The copy has no gaps between rows: they are width * 2 bytes apart, whatever the pitch of the
    // surface.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size_t(e->width) * size_t(e->height) * 2));
    void* bits = nullptr;
    int32_t pitch = 0;
    D3D_CHECK(e->lpddsTexture->Lock(nullptr, &bits, &pitch));
    for (int y = 0; y < e->height; ++y)
        std::memcpy(copy + size_t(y) * size_t(e->width) * 2, static_cast<uint8_t*>(bits) + size_t(y) * size_t(pitch),
                    size_t(e->width) * 2);
    D3D_CHECK(e->lpddsTexture->Unlock());
    // Overwrites the pointer without freeing it; makeTextureListEntry has set it to null just
    // before.
    e->texData = copy;
    // With noRelease the surface stays beside the copy, which D3DTEX_BreakUpTexture needs if it
    // has to slice the entry in software mode.
    if (!noRelease) {
        releaseTextureSurface(e->lpddsTexture);
        e->lpddsTexture = nullptr;
    }
}

// Builds an entry's surface from its source: the replacement file when
// palEntry is the replacement mark, else `pixels` with the entry's palette.
void makeTextureListEntry(D3DTextureListEntry* e, uint32_t palChecksum, int noRelease, const uint8_t* pixels)
{
    // palChecksum matters only when the caller left palEntry empty. Callers must also have freed
    // any memory copy the entry owned, since texData is overwritten further down.
    if (e->palEntry == nullptr)
        e->palEntry = paletteFor(palChecksum);

    // Texels are written at source size in system memory; the blit below then stretches them to
    // the size of the device surface.
    plat::Surface* staging = createSurface(e->orgWidth, e->orgHeight, true);
    if (e->palEntry == kReplacementPalette)
        fillFromReplacement(staging, e);
    else
        fillFrom8or4bit(staging, e, pixels, e->palEntry);

    dumpTexture(e, staging, e->orgWidth, e->orgHeight, "-O");

    // An entry that still has a surface keeps it along with its width and height, so a new image
    // or new colours are blitted into the old size.
    if (e->lpddsTexture == nullptr) {
        int w = e->orgWidth, h = e->orgHeight;
        roundToDevice(&w, &h);
        // A texture over the device's limits keeps its source size here. D3DTEX_BreakUpTexture
        // compares with the same limits and cuts such an entry into slices.
        if (w > TexFormatMaxWidth || h > TexFormatMaxHeight) {
            DEBUG_printf("\tTEX too big. Better be used by D3DSprite...\n");
            w = e->orgWidth;
            h = e->orgHeight;
        }
        e->width = w;
        e->height = h;
        e->lpddsTexture = createSurface(w, h, false);
    }
    D3D_CHECK(e->lpddsTexture->Blt(nullptr, staging, nullptr));
    staging->Release();

    dumpTexture(e, e->lpddsTexture, e->width, e->height, "");

    // From here texData is null or the entry's own memory copy.
    e->texData = nullptr;
    if (SoftwareRenderer)
        makeSoftwareRendererTexture(e, noRelease);

    // Back to the record's own size, which addRecord saved before the build, although the surface
    // was made from the replacement's size. This has to wait until here, because filling and
    // scaling use the replacement's size.
    if (e->palEntry == kReplacementPalette) {
        e->orgWidth = InternalTextureWidth;
        e->orgHeight = InternalTextureHeight;
    }
}

D3DTextureListEntry* newListEntry()
{
    // Zeroed memory means no surface, no palette and no kept source. The entry is in the list from
    // here on, so a failing caller must unlink it before freeing it.
    auto* e = static_cast<D3DTextureListEntry*>(std::calloc(1, sizeof(D3DTextureListEntry)));
    appendEntry(e);
    return e;
}

void freeD3DTexture(D3DTextureListEntry* e)
{
    if (e->lpddsTexture != nullptr) {
        plat::Surface* s = e->lpddsTexture;
        // Cleared before the release, so the entry does not point at a surface that is going away.
        e->lpddsTexture = nullptr;
        releaseTextureSurface(s);
    }
    forgetEntry(e);
    unlinkEntry(e);
    std::free(e->texData);
    dropIndex(e);
    std::free(e);
}

void freeD3DPalette(D3DPaletteListEntry* p)
{
    if (p->prev != nullptr)
        p->prev->next = p->next;
    else
        palFront = p->next;
    if (p->next != nullptr)
        p->next->prev = p->prev;
    else
        palEnd = p->prev;
    --palCount;
    // Colours that were not copied by D3DTEX_ForgetMemory belong to whoever passed them in, so
    // they are left alone.
    if (p->ownsPal)
        std::free(p->pal);
    std::free(p);
}

bool haveDisplay(const char* what)
{
    if (lpDirectDraw7 != nullptr)
        return true;
    DEBUG_printf("D3DTEX: no display for %s\n", what);
    return false;
}

// Checks a record, makes its entry and builds the surface from a replacement file or from the
// record's pixels. A refusal returns null, leaves no entry behind and does not touch the Texture's
// link.
void* addRecord(char* record, size_t recordBytes, uint32_t palChecksum, void* texture)
{
    if (record == nullptr || recordBytes < kRecordHeaderBytes) {
        DEBUG_printf("D3DTEX: texture record of %zu bytes refused\n", record == nullptr ? size_t(0) : recordBytes);
        return nullptr;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    const int width = read16(bytes + 16), height = read16(bytes + 18);
    auto* tex = static_cast<Texture*>(texture);
    const uint32_t checksum = tex != nullptr ? tex->Checksum : 0;
    if (!sideFits(width) || !sideFits(height)) {
        DEBUG_printf("D3DTEX: texture %08X of %i x %i refused\n", unsigned(checksum), width, height);
        return nullptr;
    }
    if (!haveDisplay("texture"))
        return nullptr;

    D3DTextureListEntry* e = newListEntry();
    // Borrowed for now: the build resets texData to null before it could be freed as the entry's
    // own. For the same reason the refusals below free the entry but not this pointer.
    e->texData = record;
    e->orgWidth = width;
    e->orgHeight = height;
    e->isOpaque = 1;
    e->checksum = checksum;

    if (TexHighRes) {
        if (FILE* f = openExternalTexture(checksum)) {
            Bmp24Header h;
            long fileSize = 0;
            bool ok = readBmp24Header(f, &h, &fileSize) && usableReplacement(h, fileSize);
            std::fclose(f);
            // A replacement file that exists but does not qualify refuses the whole texture; the
            // record's own pixels are not used instead.
            if (!ok) {
                DEBUG_printf("ERROR!: %s is not in correct 24-bit BMP format\r\n",
                             dataName("NEWTEX", checksum, "").c_str());
                unlinkEntry(e);
                std::free(e);
                return nullptr;
            }
            // The record's size is put aside because orgWidth and orgHeight carry the file's size
            // during the build.
            InternalTextureWidth = width;
            InternalTextureHeight = height;
            e->orgWidth = h.width;
            e->orgHeight = h.height;
            e->palEntry = kReplacementPalette;
        }
    }

    if (e->palEntry == nullptr) {
        // The palette decides the depth and so the bytes the record must hold.
        e->palEntry = paletteFor(palChecksum);
        // A 64 x 32 record needs 20 + 32 * 32 = 1044 bytes with 16 colours and 20 + 64 * 32 = 2068
        // with 256.
        uint64_t need = uint64_t(kRecordHeaderBytes);
        if (e->palEntry != nullptr)
            need += uint64_t(pixelRowBytes(width, e->palEntry->numColors)) * uint64_t(height);
        if (e->palEntry == nullptr || need > recordBytes) {
            DEBUG_printf("D3DTEX: texture %08X of %i x %i does not fit its %zu bytes, refused\n", unsigned(checksum),
                         width, height, recordBytes);
            unlinkEntry(e);
            std::free(e);
            return nullptr;
        }
    }

    makeTextureListEntry(e, palChecksum, 0, bytes + kRecordHeaderBytes);
    // Kept for D3DTEX_RecolourEntry. A replacement has no palette indices to keep, and without a
    // Texture the source is not kept either.
    if (texture != nullptr && e->palEntry != kReplacementPalette && e->palEntry != nullptr)
        keepIndex(e, bytes + kRecordHeaderBytes, e->palEntry->pal, e->palEntry->numColors);
    D3DTEX_SetupPointers(texture, e);
    return e;
}

// Builds an entry from an 8-bit BMP image, into the entry passed in or a new one. The checks come
// before any change, so a refused image leaves a passed entry as it was.
void* addBmp(char* bmpImage, size_t imageBytes, void* entryArg, int noRelease, bool keepSource = false)
{
    const auto* bmp = reinterpret_cast<const uint8_t*>(bmpImage);
    if (bmp == nullptr || imageBytes < kBmpHeaderBytes) {
        DEBUG_printf("D3DTEX: BMP image of %zu bytes refused\n", bmp == nullptr ? size_t(0) : imageBytes);
        return nullptr;
    }
    const int32_t width = int32_t(read32(bmp + 18)), height = int32_t(read32(bmp + 22));
    const int bits = read16(bmp + 28);
    const uint32_t dataOffset = read32(bmp + 10);
    if (bits != 8) {
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(false, "Non-8 bit, %i-bit texture in AddToTextureTable3", bits);
    }
    // Rows are read as 8-bit rows padded to 4 bytes, whatever the header says.
    const long paddedWidth = (long(width) + 3) & ~3L;
    // Width 5 is padded to 8, so with 4 rows and pixels at byte 1078 the image must have 1110
    // bytes. The padded width is checked against the surface limit too, since it becomes the width
    // of the texture.
    const uint64_t need = uint64_t(dataOffset) + uint64_t(std::max(paddedWidth, 0L)) * uint64_t(std::max(height, 0));
    if (!sideFits(width) || !sideFits(paddedWidth) || !sideFits(height) || need > imageBytes) {
        DEBUG_printf("D3DTEX: BMP image of %li x %li from byte %u does not fit its %zu bytes, refused\n", long(width),
                     long(height), unsigned(dataOffset), imageBytes);
        return nullptr;
    }
    if (!haveDisplay("BMP image"))
        return nullptr;

    // A passed entry keeps its place in the list and, if it still has one, its surface.
    auto* e = static_cast<D3DTextureListEntry*>(entryArg);
    if (e == nullptr)
        e = newListEntry();
    std::free(e->texData); // the memory copy of the previous image, if any
    e->texData = nullptr;

    uint16_t colours[256];
    // A short image may end before its 256th colour; the colours that are not there become opaque
    // black instead of being read past the end.
    const size_t available = std::min<size_t>(256, (imageBytes - kBmpHeaderBytes) / 4);
    for (size_t i = 0; i < 256; ++i) {
        if (i >= available) {
            colours[i] = convertRGBA(0, 0, 0, 255);
            continue;
        }
        const uint8_t* p = bmp + kBmpHeaderBytes + i * 4;
        unsigned b = p[0], g = p[1], r = p[2];
        // Magenta marks a transparent pixel: red and blue of at least 248 with green 0 give texel
        // 0. Other colours are opaque.
        colours[i] = (r >= 248 && g == 0 && b >= 248) ? convertRGBA(0, 0, 0, 0) : convertRGBA(r, g, b, 255);
    }
    D3DPaletteListEntry palette{0, 256, colours, nullptr, nullptr, false};

    const size_t rowBytes = size_t(paddedWidth);
    // Zeroed, because just the real width of each row is copied below: the padding columns keep
    // index 0 and show the first colour.
    auto* pixels = static_cast<uint8_t*>(std::calloc(rowBytes * size_t(height), 1));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = bmp + dataOffset + size_t(height - 1 - y) * rowBytes;
        std::memcpy(pixels + size_t(y) * rowBytes, src, size_t(width));
    }

    e->orgWidth = int(paddedWidth);
    e->orgHeight = height;
    e->checksum = 0;
    e->isOpaque = 1;
    // Lent to the entry for the build, which resets texData before returning, so freeing pixels
    // below leaves no pointer to it in the entry.
    e->texData = pixels;
    e->palEntry = &palette;
    makeTextureListEntry(e, 0, noRelease, pixels);
    e->palEntry = nullptr; // the palette lived for this call only
    if (keepSource)
        keepIndex(e, pixels, colours, 256);
    else
        dropIndex(e);
    std::free(pixels);
    return e;
}

} // namespace

// Picks the 16-bit format with alpha that later surfaces use and stores the width and shift of its
// channels in textureFormat. It must run before any colour is converted.
void D3DTEX_Init()
{
    plat::PixelFormatDesc formats[kMaxEnumeratedFormats];
    int count = 0;
    if (lpDirect3DDevice7 != nullptr) {
        D3D_CHECK(lpDirect3DDevice7->EnumTextureFormats([&](const plat::PixelFormatDesc& f) {
            formats[count++] = f;
            // Returning false ends the enumeration once the array is full.
            return count < kMaxEnumeratedFormats;
        }));
    }

    const plat::PixelFormatDesc* argb1555 = nullptr;
    const plat::PixelFormatDesc* abgr1555 = nullptr;
    const plat::PixelFormatDesc* argb4444 = nullptr;
    plat::PixelFormat unused;
    for (int i = 0; i < count; ++i) {
        const plat::PixelFormatDesc& f = formats[i];
        if ((f.flags & plat::PF_RGB) == 0)
            continue;
        const int a = D3D_CountBits(f.aMask), r = D3D_CountBits(f.rMask), g = D3D_CountBits(f.gMask),
                  b = D3D_CountBits(f.bMask);
        const int as = D3D_CountLeadingZeroBits(f.aMask), rs = D3D_CountLeadingZeroBits(f.rMask),
                  gs = D3D_CountLeadingZeroBits(f.gMask), bs = D3D_CountLeadingZeroBits(f.bMask);
        const bool alpha = (f.flags & plat::PF_ALPHAPIXELS) != 0;
        if (f.bitCount == 16 && alpha) {
            DEBUG_printf("D3DTEX: got ARGB %2i - %i,%i,%i,%i - \r\n", int(f.bitCount), a, r, g, b);
            // The display makes surfaces only in formats it knows.
            const bool usable = plat::FormatFromDesc(f, &unused);
            if (usable && r == 5 && g == 5 && b == 5 && a == 1) {
                // The shifts tell the two orders apart: red at 10 and blue at 0 is ARGB, the
                // reverse ABGR.
                if (rs > bs)
                    argb1555 = &f;
                else
                    abgr1555 = &f;
            } else if (usable && r == 4 && g == 4 && b == 4 && a == 4) {
                argb4444 = &f;
            }
            DEBUG_printf("%2i,%2i,%2i,%2i\r\n", as, rs, gs, bs);
        } else if (f.bitCount == 16) {
            DEBUG_printf("D3DTEX: got  RGB %2i -   %i,%i,%i - \r\n", int(f.bitCount), r, g, b);
            DEBUG_printf("%2i,%2i,%2i,%2i\r\n", as, rs, gs, bs);
        } else {
            DEBUG_printf("D3DTEX: got ARGB %2i - %i,%i,%i,%i - \r\n", int(f.bitCount), a, r, g, b);
            DEBUG_printf("%2i,%2i,%2i,%2i - NOT USED\r\n", as, rs, gs, bs);
        }
    }

    // One bit of alpha with five bits per colour is preferred to 4-4-4-4, and red on top to blue
    // on top.
    const plat::PixelFormatDesc* chosen = argb1555 ? argb1555 : abgr1555 ? abgr1555 : argb4444;
    if (chosen == nullptr) {
        MessageBeep(-1);
        // With no match, the first format listed is taken, whatever it is. If none was listed,
        // textureFormat stays unchanged.
        if (count > 0)
            chosen = &formats[0];
        DEBUG_printf("D3DTEX: Did not find acceptable 16-bit Alpha format\r\n");
    }
    if (chosen == nullptr)
        return;
    plat::FormatFromDesc(*chosen, &textureFormat.format);
    // For red mask 0x7C00 this gives 5 bits at shift 10, the two numbers channel() needs.
    textureFormat.rBits = D3D_CountBits(chosen->rMask);
    textureFormat.gBits = D3D_CountBits(chosen->gMask);
    textureFormat.bBits = D3D_CountBits(chosen->bMask);
    textureFormat.aBits = D3D_CountBits(chosen->aMask);
    textureFormat.rShift = D3D_CountLeadingZeroBits(chosen->rMask);
    textureFormat.gShift = D3D_CountLeadingZeroBits(chosen->gMask);
    textureFormat.bShift = D3D_CountLeadingZeroBits(chosen->bMask);
    textureFormat.aShift = D3D_CountLeadingZeroBits(chosen->aMask);
}

// Converts the caller's array in place and keeps a pointer to it, so the same colours must not be
// passed twice without being reloaded. Before their memory is freed, D3DTEX_ForgetMemory has to be
// called.
void D3DTEX_AddToPaletteList(unsigned checksum, uint16_t* colours, int numColors)
{
    for (int i = 0; i < numColors; ++i)
        colours[i] = convertConsoleColour(colours[i]);
    // The lookup takes the first entry of a checksum: one whose file went (it
    // holds its own copy) gives way to the live file's colours, so a file
    // loaded again or another file of the same checksum is not drawn with the
    // colours of one that is gone.
    for (D3DPaletteListEntry* p = palFront; p != nullptr; p = p->next) {
        // An entry whose colours are still borrowed is not replaced; the new palette then goes to
        // the end of the list, behind it.
        if (p->checksum != checksum || !p->ownsPal)
            continue;
        std::free(p->pal);
        p->pal = colours;
        p->numColors = numColors;
        // The entry borrows again, so freeD3DPalette must not free these colours.
        p->ownsPal = false;
        return;
    }
    auto* p = static_cast<D3DPaletteListEntry*>(std::calloc(1, sizeof(D3DPaletteListEntry)));
    p->checksum = checksum;
    p->numColors = numColors;
    p->pal = colours;
    p->prev = palEnd;
    if (palEnd != nullptr)
        palEnd->next = p;
    else
        palFront = p;
    palEnd = p;
    ++palCount;
}

// Call this while the block is still readable, because palettes inside it are copied out.
void D3DTEX_ForgetMemory(const void* block, size_t bytes)
{
    if (block == nullptr || bytes == 0)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(block), end = begin + bytes;
    auto overlaps = [&](const void* p, size_t n) {
        const auto at = reinterpret_cast<uintptr_t>(p);
        // Both ranges exclude their end. For a block from 1000 to 1100, 32 bytes at 1096 overlap
        // it and 32 bytes at 1100 do not.
        return p != nullptr && at < end && at + n > begin;
    };
    // A palette stays findable after its file goes: textures built later
    // with its checksum take the same colours.
    for (D3DPaletteListEntry* p = palFront; p != nullptr; p = p->next) {
        const size_t n = size_t(std::max(p->numColors, 0));
        if (p->ownsPal || !overlaps(p->pal, n * 2))
            continue;
        // At least one colour is allocated, since malloc of 0 bytes may return null.
        auto* copy = static_cast<uint16_t*>(std::malloc(std::max<size_t>(n, 1) * 2));
        std::memcpy(copy, p->pal, n * 2);
        p->pal = copy;
        p->ownsPal = true;
    }
}

// Unlike D3DTEX_AddToPaletteList, this sets bit 15 on each colour other than 0, so only 0 stays
// transparent. 0x001F is converted as 0x801F.
void D3DTEX_ConvertPalette(uint16_t* colours, int n)
{
    for (int i = 0; i < n; ++i) {
        uint16_t c = colours[i] != 0 ? uint16_t(colours[i] | 0x8000) : 0;
        colours[i] = convertConsoleColour(c);
    }
}

void* D3DTEX_AddToTextureList(char* record, unsigned palChecksum, void* texture)
{
    // SIZE_MAX switches the length check off in effect, so the caller must be sure that the record
    // holds all its rows.
    return addRecord(record, SIZE_MAX, palChecksum, texture);
}

void* D3DTEX_AddToTextureListBounded(char* record, size_t recordBytes, unsigned palChecksum, void* texture)
{
    return addRecord(record, recordBytes, palChecksum, texture);
}

// Builds from bare pixels and a palette of 16 or 256 colours. The colours are used as they are, so
// they must already be in device format, as D3DTEX_ConvertPalette leaves them. No source is kept,
// so D3DTEX_RecolourEntry does nothing for such an entry.
void* D3DTEX_AddToTextureList2(char* pixels, int width, int height, char* clut, int numColors, void* texture)
{
    if (pixels == nullptr || clut == nullptr || !sideFits(width) || !sideFits(height) ||
        (numColors != 16 && numColors != 256)) {
        DEBUG_printf("D3DTEX: glyph of %i x %i with %i colours refused\n", width, height, numColors);
        return nullptr;
    }
    if (!haveDisplay("glyph"))
        return nullptr;
    D3DTextureListEntry* e = newListEntry();
    // Borrowed from the caller; the build resets it to null, so the entry never frees it.
    e->texData = pixels;
    e->orgWidth = width;
    e->orgHeight = height;
    e->isOpaque = 1;
    e->checksum = 0;
    D3DPaletteListEntry palette{0xFFFFFFFFu, numColors, reinterpret_cast<uint16_t*>(clut), nullptr, nullptr, false};
    e->palEntry = &palette;
    makeTextureListEntry(e, palette.checksum, 0, reinterpret_cast<const uint8_t*>(pixels));
    e->palEntry = nullptr; // the palette lived for this call only
    D3DTEX_SetupPointers(texture, e);
    return e;
}

void* D3DTEX_AddToTextureList3(char* bmpImage, void* entry, int noRelease)
{
    // The image length is unknown here, so the header's sizes have to be true for the memory
    // passed in.
    return addBmp(bmpImage, SIZE_MAX, entry, noRelease);
}

void* D3DTEX_AddToTextureList3Bounded(char* bmpImage, size_t imageBytes, void* entry, int noRelease)
{
    return addBmp(bmpImage, imageBytes, entry, noRelease);
}

void D3DTEX_DownloadBMPToEntry(void* entry, char* bmpImage, void* texture)
{
    D3DTEX_DownloadBMPToEntryBounded(entry, bmpImage, SIZE_MAX, texture);
}

void D3DTEX_DownloadBMPToEntryBounded(void* entry, char* bmpImage, size_t imageBytes, void* texture)
{
    if (entry == nullptr) {
        DEBUG_printf("D3DTEX: no texture entry to download a BMP image to\n");
        return;
    }
    auto* e = static_cast<D3DTextureListEntry*>(entry);
    auto* t = static_cast<Texture*>(texture);
    // A refused image returns before any link changes. The source is kept for recolouring when a
    // Texture is given.
    if (addBmp(bmpImage, imageBytes, entry, 0, t != nullptr) == nullptr)
        return;
    // The links stay one to one: the Texture that showed this entry and the
    // entry this Texture showed would otherwise point at what another record
    // frees.
    if (e->sTexture != nullptr && e->sTexture != t && e->sTexture->d3dTexture == e)
        e->sTexture->d3dTexture = nullptr;
    // The entry this Texture showed before is not freed, it merely loses its link. Otherwise
    // freeing it later would clear this Texture's new pointer.
    if (t != nullptr && t->d3dTexture != nullptr && t->d3dTexture != e && t->d3dTexture->sTexture == t)
        t->d3dTexture->sTexture = nullptr;
    D3DTEX_SetupPointers(texture, entry);
}

// Builds an entry again from its kept pixels with new console colours. Entries without kept source
// and those built from a replacement file are left unchanged.
void D3DTEX_RecolourEntry(void* entry, const uint16_t* colours, int numColors)
{
    auto* e = static_cast<D3DTextureListEntry*>(entry);
    if (e == nullptr || e->indexData == nullptr || colours == nullptr || e->palEntry == kReplacementPalette ||
        !haveDisplay("recolour"))
        return;
    const int n = e->indexColours;
    // The kept colours are changed in place. If 4 colours are passed for a 16-colour entry, the
    // other 12 stay as the last build had them.
    for (int i = 0; i < n && i < numColors; ++i)
        e->indexData[i] = convertConsoleColour(colours[i]);
    D3DPaletteListEntry palette{0, n, e->indexData, nullptr, nullptr, false};
    D3DPaletteListEntry* built = e->palEntry;
    std::free(e->texData); // the software copy is made again
    e->texData = nullptr;
    e->isOpaque = 1;
    e->palEntry = &palette;
    // The pixel rows start right after the n colours, as keepIndex laid them out.
    makeTextureListEntry(e, 0, 0, reinterpret_cast<const uint8_t*>(e->indexData + n));
    // The palette above is a local, so the entry must not keep pointing at it.
    e->palEntry = built;
}

// Sets whichever side is not null. Former partners are not told, so a caller that moves a link has
// to clear the old ones itself, as the BMP download does.
void D3DTEX_SetupPointers(void* texture, void* entry)
{
    auto* t = static_cast<Texture*>(texture);
    auto* e = static_cast<D3DTextureListEntry*>(entry);
    if (t != nullptr)
        t->d3dTexture = e;
    if (e != nullptr)
        e->sTexture = t;
}

void D3DTEX_FreeTextureEntry(void* entry)
{
    if (entry != nullptr)
        freeD3DTexture(static_cast<D3DTextureListEntry*>(entry));
}

// Returns the number of slices, with both arrays owned by the caller. An entry within the limits
// yields one slice and lives on; one that gets cut is freed, so after a result above 1 its pointer
// must not be used. A result of 0 leaves the entry in place.
int D3DTEX_BreakUpTexture(D3DTextureListEntry* entry, D3DTextureListEntry** slices, plat::Rect** rects)
{
    *slices = nullptr;
    *rects = nullptr;
    if (entry == nullptr)
        return 0;
    const int maxW = TexFormatMaxWidth, maxH = TexFormatMaxHeight;

    if (entry->width <= maxW && entry->height <= maxH) {
        auto* copy = static_cast<D3DTextureListEntry*>(std::calloc(1, sizeof(D3DTextureListEntry)));
        *copy = *entry;
        // The copy is not in the texture list, so it must not carry links into it.
        copy->next = copy->prev = nullptr;
        // Two owners of one block would free it twice.
        copy->indexData = nullptr; // the entry keeps its source
        copy->indexColours = 0;
        auto* rect = static_cast<plat::Rect*>(std::calloc(1, sizeof(plat::Rect)));
        *rect = plat::Rect{0, 0, entry->orgWidth, entry->orgHeight};
        // The slice and the entry each release the surface they hold; in
        // software mode the slice draws from the shared memory copy instead.
        if (copy->lpddsTexture != nullptr) {
            if (SoftwareRenderer)
                copy->lpddsTexture = nullptr;
            else
                copy->lpddsTexture->AddRef();
        }
        *slices = copy;
        *rects = rect;
        return 1;
    }

    // The pixels are taken from the surface, which a software mode entry has only if it was built
    // with noRelease.
    if (maxW <= 0 || maxH <= 0 || entry->lpddsTexture == nullptr) {
        DEBUG_printf("D3DTEX: cannot slice a %i x %i texture without its surface or limits\n", entry->width,
                     entry->height);
        return 0;
    }
    // Rounds up: width 600 with a limit of 256 gives 855 / 256 = 3 columns.
    const int nx = (entry->width + maxW - 1) / maxW, ny = (entry->height + maxH - 1) / maxH;
    const int n = nx * ny;
    if (n <= 0)
        return 0;

    // A copy in system memory takes over as the source, so the oversized surface can be released
    // before the slices are created.
    plat::Surface* whole = createSurface(entry->width, entry->height, true);
    D3D_CHECK(whole->Blt(nullptr, entry->lpddsTexture, nullptr));
    releaseTextureSurface(entry->lpddsTexture);
    entry->lpddsTexture = nullptr;

    auto* out = static_cast<D3DTextureListEntry*>(std::calloc(size_t(n), sizeof(D3DTextureListEntry)));
    auto* outRects = static_cast<plat::Rect*>(std::calloc(size_t(n), sizeof(plat::Rect)));
    for (int col = 0; col < nx; ++col) {
        for (int row = 0; row < ny; ++row) {
            // Slices run down each column first: with 2 rows, column 1 row 0 is slice 2.
            const int i = col * ny + row;
            plat::Rect r{col * maxW, row * maxH, 0, 0};
            // The last column and row take what is left. For width 600 and limit 256 the third
            // slice spans 512 to 600, 88 pixels.
            r.right = std::min(r.left + maxW, entry->width);
            r.bottom = std::min(r.top + maxH, entry->height);
            outRects[i] = r;
            D3DTextureListEntry* s = &out[i];
            s->isOpaque = entry->isOpaque;
            // Slices carry the size of the whole texture here; their own part is in the rectangle.
            s->orgWidth = entry->orgWidth;
            s->orgHeight = entry->orgHeight;
            int w = r.right - r.left, h = r.bottom - r.top;
            // An 88-pixel slice becomes 128 wide on a device that wants powers of two, and the
            // blit stretches the part to fill it.
            roundToDevice(&w, &h);
            s->width = w;
            s->height = h;
            s->lpddsTexture = createSurface(w, h, false);
            D3D_CHECK(s->lpddsTexture->Blt(nullptr, whole, &r));
            if (SoftwareRenderer)
                makeSoftwareRendererTexture(s, 0);
        }
    }

    // Taken apart by hand, as the surface has already been released above.
    std::free(entry->texData);
    dropIndex(entry);
    forgetEntry(entry);
    unlinkEntry(entry);
    std::free(entry);
    whole->Release();
    *slices = out;
    *rects = outRects;
    return n;
}

void D3DTEX_ClearTextureList()
{
    // freeD3DTexture unlinks the entry, which moves texFront on and ends the loop.
    while (texFront != nullptr)
        freeD3DTexture(texFront);
}

void D3DTEX_ClearPaletteList()
{
    while (palFront != nullptr)
        freeD3DPalette(palFront);
}

void D3DTEX_ShutDown()
{
    // Textures go first because their palEntry may point into the palette list.
    D3DTEX_ClearTextureList();
    D3DTEX_ClearPaletteList();
}

// Writes a surface as a 24-bit BMP file, reading its pixels as 16-bit values through the masks of
// its format. The whole file is put together in memory and written in one go.
void D3DTEX_SaveSurfaceAsBMP(const char* fileName, plat::Surface* surface, int width, int height)
{
    if (surface == nullptr)
        return;
    const plat::PixelFormatDesc pf = surface->GetPixelFormat();
    if (pf.bitCount < 16)
        return;
    // Never read past the surface, whatever size the caller asks for.
    width = std::clamp(width, 0, surface->Width());
    height = std::clamp(height, 0, surface->Height());

    FILE* f = PC_OpenFile(fileName, "wb");
    if (f == nullptr) {
        DEBUG_printf("SaveSurfaceAsBMP(): Problems creating: %s...\r\n", fileName);
        return;
    }
    // Row length padded to 4 bytes: width 5 gives 16.
    const uint32_t line = uint32_t(width * 3 + 3) & ~3u;
    const uint32_t image = uint32_t(height) * line;
    std::vector<uint8_t> out;
    out.reserve(kBmpHeaderBytes + image);
    auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    put32(uint32_t(kBmpHeaderBytes) + image);
    put16(0);
    put16(0);
    put32(uint32_t(kBmpHeaderBytes));
    put32(40);
    put32(uint32_t(width));
    put32(uint32_t(height));
    put16(1);
    put16(24);
    put32(0);
    put32(image);
    // Four unused fields bring the info header to its full 40 bytes, so the pixels start at byte
    // 54 as stated above.
    for (int i = 0; i < 4; ++i)
        put32(0);

    void* bits = nullptr;
    int32_t pitch = 0;
    plat::Result r = surface->Lock(nullptr, &bits, &pitch);
    if (r != plat::OK) {
        // The file is closed first, because the failure call ends the process.
        std::fclose(f);
        D3D_FailAndExit(r, __FILE__, __LINE__);
    }
    struct Channel {
        uint32_t mask;
        int shift, bits;
    };
    auto channelOf = [](uint32_t mask) { return Channel{mask, D3D_CountLeadingZeroBits(mask), D3D_CountBits(mask)}; };
    const Channel red = channelOf(pf.rMask), green = channelOf(pf.gMask), blue = channelOf(pf.bMask);
    auto expand = [](uint16_t pixel, const Channel& c) {
        // A channel that is missing or wider than 8 bits is written as 0.
        if (c.bits == 0 || c.bits > 8)
            return uint8_t(0);
        // The low bits are left at zero, so a full 5-bit channel of 31 is written as 248, not 255.
        return uint8_t(((pixel & c.mask) >> c.shift) << (8 - c.bits));
    };
    // BMP rows are stored from the bottom up, so the last line is written first.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = static_cast<const uint8_t*>(bits) + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; ++x) {
            uint16_t p;
            std::memcpy(&p, row + size_t(x) * 2, 2);
            out.push_back(expand(p, blue));
            out.push_back(expand(p, green));
            out.push_back(expand(p, red));
        }
        for (uint32_t pad = uint32_t(width) * 3; pad < line; ++pad)
            out.push_back(0);
    }
    r = surface->Unlock();
    if (r != plat::OK) {
        std::fclose(f);
        D3D_FailAndExit(r, __FILE__, __LINE__);
    }
    if (std::fwrite(out.data(), 1, out.size(), f) != out.size())
        DEBUG_printf("SaveSurfaceAsBMP(): Problems creating: %s...\r\n", fileName);
    std::fclose(f);
}

// With this at 0, D3D_BeginScene starts the polygon scene again.
void D3DTEX_DbgShow() { d3dtex_debug = 0; }

// Moves the viewer to the next or prior entry that has a checksum. Running off either end, or
// starting with nothing selected, continues at texFront.
void D3DTEX_DbgImg(int mode)
{
    if (mode != D3DTEX_DBGIMG_NEXT && mode != D3DTEX_DBGIMG_PRIOR)
        return;
    D3DTextureListEntry* e = d3dtex_dbgEntry;
    // One lap of the list at most: entries without a checksum are passed over.
    for (int steps = 0; steps <= texCount + 1; ++steps) {
        if (e != nullptr)
            e = mode == D3DTEX_DBGIMG_NEXT ? e->next : e->prev;
        if (e == nullptr)
            e = texFront;
        if (e == nullptr || e->checksum != 0)
            break;
    }
    // After a lap without a checksum nothing is selected, so the viewer never holds an entry it
    // should pass over.
    d3dtex_dbgEntry = (e != nullptr && e->checksum != 0) ? e : nullptr;
}

void D3DTEX_DbgZoom(int mode)
{
    if (mode == D3DTEX_DBGZOOM_IN && d3dtex_zoom < 20.0f)
        d3dtex_zoom += 1.0f;
    else if (mode == D3DTEX_DBGZOOM_OUT && d3dtex_zoom > 1.0f)
        d3dtex_zoom -= 1.0f;
}

void D3DTEX_ResetForTest()
{
    // The lists are freed before the state is overwritten, since their front pointers are lost
    // with it.
    D3DTEX_ShutDown();
    gD3DTex = {};
}
CORVEL_RESET("d3dtex", 160, D3DTEX_ResetForTest)
