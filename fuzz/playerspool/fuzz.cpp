// The skater select's model cache: every input is a skater model file and its
// part list. The compaction stays inside the model block and either refuses
// the file or leaves one that loads, keeping the colour table the level's
// load keeps (the last); the part mapping stays inside the animation file's
// parts; a refused model is never cached. A cached model is installed in turn
// with a well-formed skater sharing its palette checksum: after each install
// every listed palette is live, and clearing the region gives back every
// game-heap byte taken since it was made, so the install kept nothing of the
// file before it.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/front/playerspool.h"
#include "pc/d3dtex.h"
#include "render/pal.h"
#include "support.h"
#include "support/drawpalettes.h"
#include "support/gameheap.h"
#include "support/psxfile.h"
#include "world/spool.h"
#include "world/spooler.h"

namespace {

struct Owner : PlayerSpoolOwner {
    void refresh() override {}
};

// Skater 1: a model that loads, on the seeds' palette checksum 0x16 in colours
// of its own.
std::string SecondSkater()
{
    fixture::PsxFile f = fixture::MinimalPsx();
    f.chunks.push_back(fixture::RgbsChunk({0x00208020}));
    fixture::AddTwoSmallTextures(f);
    f.palettes16 = {fixture::PaletteRecord(0x16, std::vector<std::uint16_t>(16, 0x83E0))};
    const fixture::Bytes b = fixture::BuildPsx(f).bytes;
    return std::string(b.begin(), b.end());
}

// The bytes of the last colour table chunk (id, length, colours) of a model
// file's chunk list, empty without one.
std::string LastColourChunk(const std::string& file)
{
    const auto word = [&](uint64_t at) { return at + 4 <= file.size() ? Psx_Read32(file.data() + at) : 0u; };
    std::string last;
    uint64_t p = word(4);
    while (p + 8 <= file.size() && int32_t(word(p)) != CHUNK_END) {
        const uint64_t length = word(p + 4);
        if (int32_t(word(p)) == CHUNK_RGBS)
            last = file.substr(p, size_t(std::min<uint64_t>(8 + length, file.size() - p)));
        p += 8 + length;
    }
    return last;
}

// The palettes listed: how many, and whether each lies in a loaded file or
// holds its own copy.
int PalettesLive()
{
    int count = 0;
    for (D3DPaletteListEntry* p = palFront; p != nullptr; p = p->next, count++)
        FUZZ_CHECK(DrawingPaletteLive(*p), "palette %x points into freed memory", p->checksum);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    static GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
    if (size > 100000)
        return 0;
    fuzz::Reader in(data, size);
    const std::string model = in.sized();
    const std::string parts = in.rest();
    FileIO_Init();
    Pal_Init();
    Spool_Init();

    // The compaction alone, in a block of the spooler's size.
    if (model.size() <= size_t(kPlayerSpoolModelBytes)) {
        std::string block(size_t(kPlayerSpoolModelBytes), '\0');
        std::memcpy(block.data(), model.data(), model.size());
        const int bytes = PlaySel_CompactSkaterPSX(block.data(), model.size());
        FUZZ_CHECK(bytes == -1 || (bytes >= 8 && size_t(bytes) <= model.size()), "compacted to %d bytes", bytes);
        FUZZ_CHECK(block.find_first_not_of('\0', model.size()) == std::string::npos, "written past the file");
        if (bytes != -1) {
            const std::string kept = LastColourChunk(model);
            const size_t list = Psx_Read32(model.data() + 4);
            FUZZ_CHECK(block.compare(list, kept.size(), kept) == 0, "the compaction kept another colour table");
            FUZZ_CHECK(int32_t(Psx_Read32(block.data() + list + kept.size())) == CHUNK_END,
                       "the compacted chunk list holds more than the colour table");
        }
    }

    // The whole path: the file read as skater 0's model with its part list.
    const std::string name = Player_SkaterModelName(0, 0);
    fuzz::WriteFile("data/" + name + ".psx", model);
    fuzz::WriteFile("data/" + name + ".psh", parts);
    static const std::string second = SecondSkater();
    const std::string name1 = Player_SkaterModelName(1, 0);
    fuzz::WriteFile("data/" + name1 + ".psx", second);
    static const fixture::Bytes secondParts = fixture::PshFile(name1, {{"a", "hips"}});
    fuzz::WriteFile("data/" + name1 + ".psh", std::string(secondParts.begin(), secondParts.end()));
    const int used0 = Used[0], used1 = Used[1];
    SpoolManager_Create();
    {
        Owner owner;
        static char hips[] = "hips", head[] = "head";
        owner.animPartNames[0] = hips;
        owner.animPartNames[1] = head;
        owner.animPartCount = 2;
        PlayerSpool spool;
        spool.SetOwner(&owner);
        for (int pass = 0; pass < 80 && (spool.IsBusy() || spool.LoadingSkater() != 13); pass++)
            spool.Update(0);
        for (int i = 0; i < kPlayerSpoolRenderParts; i++)
            FUZZ_CHECK(spool.AnimOrder(i, 0) >= 0 && spool.AnimOrder(i, 0) < 2, "part %d order %d", i,
                       spool.AnimOrder(i, 0));
        FUZZ_CHECK(owner.modelPartCount[0] >= 0 && owner.modelPartCount[0] <= kPlayerSpoolMaxPartNames, "%d parts",
                   owner.modelPartCount[0]);
        FUZZ_CHECK(spool.CachedModel(1) != nullptr, "the second skater was not cached");
        if (spool.CachedModel(0) != nullptr) {
            // A cached model installs (its models may still be refused by the
            // loader's checks), in turn with the second skater: the second
            // round leaves as many palettes listed as the first.
            const int region = Spool_NewRegion();
            FUZZ_CHECK(region >= 0, "no region");
            std::strcpy(PSXRegions[region].Name, "GENERIC");
            const int empty0 = Used[0], empty1 = Used[1];
            int listed[2] = {};
            for (int round = 0; round < 2; round++) {
                for (int skater : {0, 1}) {
                    spool.InstallModel(region, skater);
                    PalettesLive();
                    // What the region holds is cleared, the heap checked, and
                    // the same skater installed again for the next install
                    // to go over.
                    if (PSXRegions[region].pFile != nullptr)
                        ClearRegion(region, 1, 0);
                    FUZZ_CHECK(Used[0] == empty0 && Used[1] == empty1,
                               "skater %d's install kept game heap bytes: %d %d", skater, Used[0] - empty0,
                               Used[1] - empty1);
                    std::strcpy(PSXRegions[region].Name, "GENERIC");
                    spool.InstallModel(region, skater);
                }
                listed[round] = PalettesLive();
            }
            FUZZ_CHECK(listed[1] == listed[0], "palettes listed grew from %d to %d", listed[0], listed[1]);
            ClearRegion(region, 1, 0);
            PalettesLive();
        } else {
            std::string block(size_t(kPlayerSpoolModelBytes), '\0');
            std::memcpy(block.data(), model.data(), std::min(model.size(), block.size()));
            FUZZ_CHECK(model.size() > size_t(kPlayerSpoolModelBytes) || model.empty() ||
                           PlaySel_CompactSkaterPSX(block.data(), model.size()) == -1,
                       "an accepted model was not cached");
        }
    }
    SpoolManager_Delete();
    Spool_ClearAll();
    Pal_Cleanup();
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game heap bytes left: %d %d", Used[0] - used0, Used[1] - used1);
    return 0;
}
