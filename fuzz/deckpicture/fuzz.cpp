// Deck pictures of the board shop: every input is the file of one deck, read
// through the shop's picture spooler and put onto a side of a loaded barrel
// model through Image_ReplaceTextureBounded. A picture is either shown with
// the side's size or refused and freed; the side's texture keeps a size a
// surface can have; nothing stays behind in the game heap.
#include <cstdint>
#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/front/equipselect.h"
#include "pc/d3dtex.h"
#include "render/pal.h"
#include "render/texture.h"
#include "support.h"
#include "support/storefiles.h"
#include "world/spool.h"

namespace {

constexpr int kW = 32, kH = 64;
constexpr const char* kDeck = "r7dAb01a.bmp";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::StartTwoD();
    if (size > 200000)
        return 0;
    static bool written = false;
    if (!written) {
        std::vector<uint32_t> checksums;
        for (const SBarrelFace& f : kBarrelFaces)
            checksums.push_back(f.checksum);
        fuzz::WriteFile("data/barrel.psx", fixture::BarrelPsx(checksums, kW, kH));
        written = true;
    }
    fuzz::WriteFile(std::string("data/") + kDeck, std::string(reinterpret_cast<const char*>(data), size));
    FileIO_Init();
    Spool_Init();
    const int region = Spool_PSX("barrel", 0, 0, 1);
    SpoolSync();
    FUZZ_CHECK(region >= 0, "the barrel did not load");
    const int used0 = Used[0], used1 = Used[1];
    {
        const std::string placeholder = fixture::DeckPicture(kW, kH, 0x808080);
        auto* deck = new DeckImage(kDeck, placeholder.data(), placeholder.size(), false);
        auto* spooler = new DeckSpooler(kDeckSpoolCapacity);
        spooler->insert(deck);
        spooler->finish();
        for (int pass = 0; pass < 8 && spooler->mState != DeckSpooler::kIdle; pass++)
            spooler->poll();
        FUZZ_CHECK(spooler->mState == DeckSpooler::kIdle, "the read never ended");
        FUZZ_CHECK(spooler->mpSpoolBuf == nullptr, "a read buffer is left");
        FUZZ_CHECK(deck->mInMemory == (size > 0) && deck->mRefused == (size == 0), "read %d refused %d of %zu bytes",
                   int(deck->mInMemory), int(deck->mRefused), size);
        FUZZ_CHECK(!deck->mInMemory || deck->mDataBytes == size, "%zu bytes held of %zu", deck->mDataBytes, size);
        const uint32_t side = kBarrelFaces[2].checksum;
        deck->request(true, side);
        deck->refresh();
        deck->refresh();
        FUZZ_CHECK(deck->mAssigned, "the deck never went onto its side");
        FUZZ_CHECK(deck->mShowsOwn != deck->mRefused, "shown %d refused %d", int(deck->mShowsOwn), int(deck->mRefused));
        FUZZ_CHECK(!deck->mRefused || deck->mpData == nullptr, "a refused picture keeps its data");
        const Texture* t = Spool_FindTexture(side);
        FUZZ_CHECK(t != nullptr && t->d3dTexture != nullptr, "the side lost its texture");
        const D3DTextureListEntry* e = t->d3dTexture;
        FUZZ_CHECK(e->width > 0 && e->height > 0 && e->width <= kTexMaxSurfaceSide && e->height <= kTexMaxSurfaceSide,
                   "side texture %d x %d", e->width, e->height);
        if (deck->mShowsOwn)
            FUZZ_CHECK(e->orgWidth == kW && e->orgHeight == kH, "shown picture %d x %d", e->orgWidth, e->orgHeight);
        delete spooler;
        delete deck;
    }
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game heap bytes left: %d %d", Used[0] - used0, Used[1] - used1);
    Spool_ClearAll();
    return 0;
}
