// The BMP reader of the 2D layer: any file image either becomes a picture no
// larger than its header claims, with a texture, or is refused leaving the
// sprite inert; drawing stays inside the primitive buffer; background
// sprites cut from it give back their slices; nothing is left behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "runtime/debug.h"
#include "base/mem.h"
#include "game/init.h"
#include "pc/d3dinit.h"
#include "pc/d3dpoly.h"
#include "pc/d3dtex.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/prim.h"
#include "support.h"

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "bmp fuzz: %s\n", what);
    std::abort();
}

uint32_t read16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Background sprites take their image from the game heap; larger inputs
// are only read as sprites.
constexpr size_t kMaxBackgroundBytes = 1 << 20;

int gBaseSurfaces = 0;
int gBaseUsed[kMemHeapCount];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static bool done = false;
    if (done)
        return 0;
    done = true;
    fuzz::StartTwoD();
    gBaseSurfaces = plat::LiveSurfaceCount();
    std::memcpy(gBaseUsed, Used, sizeof gBaseUsed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    LLVMFuzzerInitialize(nullptr, nullptr);
    Db_FlipClear();
    // The reader works on its own copy, so a read past the input is caught.
    char* image = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (size != 0)
        std::memcpy(image, data, size);

    auto* sprite = new Sprite2(image, 1, 64, 64, size);
    if (pPendingTextureEntry != nullptr)
        fail("texture entry left pending");
    if (sprite->mWidth != 0) {
        const int bits = int(read16(data + 28));
        if (size < 54 || (bits != 4 && bits != 8))
            fail("picture from a refused depth");
        if (sprite->mWidth > int(read16(data + 18)) || sprite->mHeight != int(read16(data + 22)))
            fail("picture larger than its header");
        if (sprite->mTexture.d3dTexture == nullptr)
            fail("picture without texture");
    } else if (sprite->mHeight != 0 || sprite->mTexture.d3dTexture != nullptr) {
        fail("refused picture not inert");
    }
    for (int align = 0; align < 3; ++align) {
        sprite->mXAlign = sprite->mYAlign = uint8_t(align);
        sprite->mScale = 2048 << align;
        sprite->draw(256, 120, align & 1);
    }
    if (sprite->mWidth != 0) {
        sprite->loadPixelsBounded(image, size);
        if (sprite->mTexture.d3dTexture == nullptr)
            fail("reloaded picture lost its texture");
    }
    delete sprite;

    if (size <= kMaxBackgroundBytes) {
        auto* block = static_cast<char*>(Mem_New(unsigned(size == 0 ? 1 : size), 1, 1, nullptr));
        if (size != 0)
            std::memcpy(block, data, size);
        auto* bg = new D3DSprite(block, (size & 1) != 0, true);
        if (bg->mNumSlices < 0 || (bg->mNumSlices > 0 && bg->mpTextures == nullptr))
            fail("background slices without records");
        bg->Draw(pDoubleBuffer->OT, 0, 0);
        delete bg;
    }
    if (PolyBufferNext > PolyBufferEnd)
        fail("primitive buffer passed");

    D3DTEX_ClearTextureList();
    std::free(image);
    if (plat::LiveSurfaceCount() != gBaseSurfaces)
        fail("surfaces left behind");
    if (std::memcmp(gBaseUsed, Used, sizeof gBaseUsed) != 0)
        fail("game-heap bytes left behind");
    return 0;
}
