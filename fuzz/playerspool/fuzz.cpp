// The skater select's model cache: every input is a skater model file and its
// part list. The compaction stays inside the model block and either refuses
// the file or leaves one that loads; the part mapping stays inside the
// animation file's parts; a refused model is never cached.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/front/playerspool.h"
#include "render/pal.h"
#include "support.h"
#include "support/gameheap.h"
#include "world/spool.h"
#include "world/spooler.h"

namespace {

struct Owner : PlayerSpoolOwner {
    void refresh() override {}
};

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
    }

    // The whole path: the file read as skater 0's model with its part list.
    const std::string name = Player_SkaterModelName(0, 0);
    fuzz::WriteFile("data/" + name + ".psx", model);
    fuzz::WriteFile("data/" + name + ".psh", parts);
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
        for (int pass = 0; pass < 40 && (spool.IsBusy() || spool.LoadingSkater() != 1); pass++)
            spool.Update(0);
        for (int i = 0; i < kPlayerSpoolRenderParts; i++)
            FUZZ_CHECK(spool.AnimOrder(i, 0) >= 0 && spool.AnimOrder(i, 0) < 2, "part %d order %d", i,
                       spool.AnimOrder(i, 0));
        FUZZ_CHECK(owner.modelPartCount[0] >= 0 && owner.modelPartCount[0] <= kPlayerSpoolMaxPartNames, "%d parts",
                   owner.modelPartCount[0]);
        if (spool.CachedModel(0) != nullptr) {
            // A cached model installs (its models may still be refused by the loader's checks).
            const int region = Spool_NewRegion();
            FUZZ_CHECK(region >= 0, "no region");
            std::strcpy(PSXRegions[region].Name, "GENERIC");
            spool.InstallModel(region, 0);
            ClearRegion(region, 1, 0);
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
