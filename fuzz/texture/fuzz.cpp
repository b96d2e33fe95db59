// Palettes and textures read out of files: a palette record, a texture
// record (with its 24-bit replacement file under NEWTEX when replacements are
// on), and two 8-bit BMP images, the second downloaded into an existing
// entry; in hardware or software mode. Accepted textures have sizes a surface
// can have; the lists, surfaces and game heap are back where they were after.
//
// Input: flags byte, palette checksum, texture checksum (32-bit), then the
// palette colours, the texture record and the two BMP images (each 16-bit
// length first), and the replacement file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "pc/d3dinit.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtex.h"
#include "pc/pchost.h"
#include "pc/winmain.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/pal.h"
#include "support.h"
#include "support/exit_trap.h"
#include "support/gameheap.h"
#include "render/texture.h"

namespace {

enum Flags : uint8_t {
    kSoftware = 0x01,
    kHighRes = 0x02,
    kRemap = 0x04,
    kSixteen = 0x08,
    kPowerOf2 = 0x10,
    kSquare = 0x20,
    kNoRelease = 0x40,
    kIntoRecordEntry = 0x80,
};

void stopDisplay()
{
    D3D_ShutDown(true);
    FUZZ_CHECK(plat::LiveSurfaceCount() == 0, "%d surfaces outlive the display", plat::LiveSurfaceCount());
    plat::Display_ResetForTest();
    SoftwareRenderer = 0;
    ScreenWidth = ScreenHeight = 0;
}

// The display stays up from one input to the next while the mode is the same:
// bringing it up costs more than the textures. Every input leaves it as it found it.
void displayFor(bool software)
{
    static int mode = -1;
    if (mode == int(software))
        return;
    if (mode >= 0)
        stopDisplay();
    plat::Display_ResetForTest();
    SoftwareRenderer = software ? 1 : 0;
    ScreenWidth = 320;
    ScreenHeight = 240;
    InitDirectDraw7(plat::CreateMainWindow("Corvel"));
    Direct3D_Init(true);
    D3DTEX_Init();
    mode = int(software);
}

std::vector<uint16_t> words(const std::string& bytes)
{
    std::vector<uint16_t> w((bytes.size() + 1) / 2 + 1, 0);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    return w;
}

void checkEntry(const D3DTextureListEntry* e, const char* what)
{
    FUZZ_CHECK(e->width > 0 && e->height > 0 && e->width <= kTexMaxSurfaceSide && e->height <= kTexMaxSurfaceSide,
               "%s: surface of %d x %d", what, e->width, e->height);
    // A replacement or a stretched download may differ in size from the game's image.
    FUZZ_CHECK(e->orgWidth > 0 && e->orgHeight > 0 && e->orgWidth <= kTexMaxSurfaceSide &&
                   e->orgHeight <= kTexMaxSurfaceSide,
               "%s: image of %d x %d", what, e->orgWidth, e->orgHeight);
    if (SoftwareRenderer)
        FUZZ_CHECK(e->texData != nullptr, "%s: no memory copy in software mode", what);
    else
        FUZZ_CHECK(e->lpddsTexture != nullptr, "%s: no surface", what);
    if (e->lpddsTexture != nullptr)
        FUZZ_CHECK(e->lpddsTexture->Width() == e->width && e->lpddsTexture->Height() == e->height,
                   "%s: surface of %d x %d for an entry of %d x %d", what, e->lpddsTexture->Width(),
                   e->lpddsTexture->Height(), e->width, e->height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    static GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
    fuzz::ClearWorkDir();
    PCinit();
    fuzz::Reader in(data, size);
    const uint8_t flags = in.u8();
    const uint32_t palChecksum = in.u32();
    const uint32_t texChecksum = in.u32();
    const std::string colourBytes = in.sized();
    std::string record = in.sized();
    std::string bmp = in.sized();
    std::string bmp2 = in.sized();
    const std::string replacement = in.rest();
    char name[32];
    std::snprintf(name, sizeof name, "NEWTEX/%08X.BMP", unsigned(texChecksum));
    if (!replacement.empty())
        fuzz::WriteFile(name, replacement);
    const int used0 = Used[0], used1 = Used[1];
    const int fds = fuzz::OpenDescriptorCount();

    // The palette manager's bounded entry point.
    Pal_Init();
    const int colours = (flags & kSixteen) ? 16 : 256;
    std::vector<uint16_t> palColours = words(colourBytes);
    S_Pal* pal =
        Pal_LoadPaletteBounded(palChecksum, palColours.data(), colourBytes.size(),
                               (flags & kSixteen) ? PALETTE_16_ENTRY : PALETTE_256_ENTRY, (flags & kRemap) ? 1 : 0);
    FUZZ_CHECK((pal != nullptr) == (colourBytes.size() >= size_t(colours) * 2), "palette of %zu bytes %s",
               colourBytes.size(), pal ? "accepted" : "refused");
    if (pal != nullptr) {
        FUZZ_CHECK(pal->Checksum == palChecksum && Pal_FindPaletteEntry(palChecksum) == pal, "palette not listed");
        for (int i = 0; i < colours; ++i)
            FUZZ_CHECK(palColours[size_t(i)] == 0 || (palColours[size_t(i)] & 0x8000),
                       "colour %d neither clear nor opaque", i);
        FUZZ_CHECK(pal->RemapIndex < colours, "remap index %d", pal->RemapIndex);
    }
    Pal_RemoveUnusedPalettes();
    FUZZ_CHECK(pPaletteList == nullptr, "an unused palette stays listed");
    Pal_Cleanup();
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game heap bytes in use %d/%d, were %d/%d", Used[0], Used[1],
               used0, used1);

    // The texture manager, in the mode the input asks for.
    try {
        displayFor(flags & kSoftware);
        TexHighRes = (flags & kHighRes) ? 1 : 0;
        TexFormatPowerOf2 = (flags & kPowerOf2) ? 1 : 0;
        TexFormatSquare = (flags & kSquare) ? 1 : 0;
        // A device limit below the largest side, so that rounding can overshoot it;
        // it also keeps a soak from filling 4096 x 4096 surfaces.
        TexFormatMaxWidth = TexFormatMaxHeight = 1024;
        const int baseSurfaces = plat::LiveSurfaceCount();

        std::vector<uint16_t> texColours = words(colourBytes);
        if (colourBytes.size() >= size_t(colours) * 2)
            D3DTEX_AddToPaletteList(palChecksum, texColours.data(), colours);

        Texture texture{};
        texture.Checksum = texChecksum;
        auto* e1 = static_cast<D3DTextureListEntry*>(
            D3DTEX_AddToTextureListBounded(record.data(), record.size(), palChecksum, &texture));
        if (e1 != nullptr) {
            checkEntry(e1, "texture record");
            FUZZ_CHECK(texture.d3dTexture == e1 && e1->sTexture == &texture, "texture and entry not linked");
            FUZZ_CHECK(e1->checksum == texChecksum, "entry checksum %08X", unsigned(e1->checksum));
        } else {
            FUZZ_CHECK(texture.d3dTexture == nullptr, "a refused record is linked");
        }
        FUZZ_CHECK(texCount == (e1 ? 1 : 0), "%d entries after one record", texCount);

        auto* e2 = static_cast<D3DTextureListEntry*>(
            D3DTEX_AddToTextureList3Bounded(bmp.data(), bmp.size(), nullptr, (flags & kNoRelease) ? 1 : 0));
        if (e2 != nullptr)
            checkEntry(e2, "BMP image");
        FUZZ_CHECK(texCount == (e1 ? 1 : 0) + (e2 ? 1 : 0), "%d entries after a BMP image", texCount);

        D3DTextureListEntry* into = (flags & kIntoRecordEntry) ? e1 : e2;
        Texture other{};
        if (into != nullptr) {
            const int w = into->width, h = into->height;
            const bool hadSurface = into->lpddsTexture != nullptr;
            // An entry is downloaded into for the texture it belongs to.
            Texture* owner = into == e1 ? &texture : &other;
            D3DTEX_DownloadBMPToEntryBounded(into, bmp2.data(), bmp2.size(), owner);
            checkEntry(into, "downloaded BMP image");
            if (hadSurface)
                FUZZ_CHECK(into->width == w && into->height == h, "a download changed the surface size");
            FUZZ_CHECK(owner->d3dTexture == nullptr || owner->d3dTexture == into, "download linked another entry");
        }

        D3DTEX_ClearTextureList();
        D3DTEX_ClearPaletteList();
        FUZZ_CHECK(texCount == 0 && texFront == nullptr && texEnd == nullptr && palCount == 0 && palFront == nullptr,
                   "lists not empty after clearing");
        FUZZ_CHECK(texture.d3dTexture == nullptr && other.d3dTexture == nullptr, "a freed entry is still linked");
        FUZZ_CHECK(plat::LiveSurfaceCount() == baseSurfaces, "%d texture surfaces left",
                   plat::LiveSurfaceCount() - baseSurfaces);
    } catch (const ExitCalled& e) {
        FUZZ_CHECK(false, "fatal exit %d", e.code);
    }
    TexHighRes = 0;
    FUZZ_CHECK(fuzz::OpenDescriptorCount() == fds, "file handles left open");
    return 0;
}
