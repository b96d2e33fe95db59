#include "game/main.h"

#include <cstddef>

#include "base/debug.h"
#include "base/fileio.h"
#include "base/mem.h"
#include "pc/d3dtex.h"
#include "render/pal.h"
#include "world/texture.h"

int Main_DownloadTextureFile(uint32_t checksum, const char* fileName)
{
    Texture* t = Spool_FindTexture(checksum);
    if (t == nullptr || fileName == nullptr)
        return 0;
    const int size = FileIO_Open(fileName);
    if (size <= 0) {
        DEBUG_printf("Main_DownloadTextureFile: can't read %s\n", fileName);
        FileIO_Close();
        return 0;
    }
    auto* image = static_cast<char*>(Mem_New(unsigned(size), BIGHEAP, 1, nullptr));
    FileIO_Load(image);
    FileIO_Sync();

    // The picture's depth must match the texture's palette.
    if (t->pPalette != nullptr && size >= 30) {
        const auto* b = reinterpret_cast<const uint8_t*>(image);
        const int bits = b[28] | b[29] << 8;
        if (t->pPalette->flags == PALETTE_256_ENTRY)
            ASSERT_HERE(bits == 8, "not eight bits!");
        else if (t->pPalette->flags == PALETTE_16_ENTRY)
            ASSERT_HERE(bits == 4, "not four bits!");
    }
    D3DTEX_DownloadBMPToEntryBounded(t->d3dTexture, image, size_t(size), t);
    Mem_Delete(image);
    return 1;
}
