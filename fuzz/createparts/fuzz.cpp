// The part database's reading of part lists: every input is a part list for
// the default skater "rq7def" (".psh") and one for the animation file
// "anims_fe", read beside a fixed default model. The part, variant and
// animation tables stay inside their bounds, every part's group, variant and
// animation part is one the tables hold, and deleting the database frees its
// region and gives every game-heap byte back.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/custom/createparts.h"
#include "render/pal.h"
#include "support.h"
#include "support/createfiles.h"
#include "support/gameheap.h"
#include "world/spool.h"

namespace {

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    static GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
    static const std::string model = fixture::BuildPsx(fixture::DefaultCreateSkater().model).bytes;
    if (size > 100000)
        return 0;
    fuzz::Reader in(data, size);
    const std::string parts = in.sized();
    const std::string anims = in.rest();
    fuzz::WriteFile("data/rq7def.psx", model);
    fuzz::WriteFile("data/rq7def.psh", parts);
    fuzz::WriteFile("data/anims_fe.psh", anims);
    FileIO_Init();
    Pal_Init();
    Spool_Init();
    const int used0 = Used[0], used1 = Used[1];

    auto* db = new CustomSkaterPartDatabase(0);
    FUZZ_CHECK(db->partCount >= 0 && db->partCount <= kCreateMaxParts, "%d parts", db->partCount);
    for (int g = 0; g < kCreateBodyGroups; g++) {
        FUZZ_CHECK(db->groupItemCounts[g] >= 0 && db->groupItemCounts[g] <= kCreateGroupItems, "group %d has %d", g,
                   db->groupItemCounts[g]);
        for (int i = 0; i < db->groupItemCounts[g]; i++)
            FUZZ_CHECK(Terminated(db->groupItemNames[g][i], kCreatePartNameSize), "variant %d %d runs on", g, i);
    }
    for (int i = 0; i < db->partCount; i++) {
        const SCustomSkaterPartInfo& p = db->parts[i];
        FUZZ_CHECK(Terminated(p.name, sizeof p.name), "part %d name runs on", i);
        FUZZ_CHECK(p.bodyGroup >= -1 && p.bodyGroup < kCreateBodyGroups, "part %d group %d", i, p.bodyGroup);
        FUZZ_CHECK(p.bodyGroup == db->GetPartGroup(p.name), "part %d group differs from its name's", i);
        if (p.bodyGroup < 0)
            FUZZ_CHECK(p.groupItem == -1, "part %d outside the groups has variant %d", i, p.groupItem);
        else
            FUZZ_CHECK(p.groupItem >= -1 && p.groupItem < db->groupItemCounts[p.bodyGroup], "part %d variant %d", i,
                       p.groupItem);
        FUZZ_CHECK(p.animIndex >= 0 && p.animIndex < kCreateAnimParts, "part %d animation part %d", i, p.animIndex);
    }
    const int region = db->sourceRegion;
    FUZZ_CHECK(region >= 0 && region < MAXPSXS, "no source region");
    delete db;
    FUZZ_CHECK(PSXRegions[region].Name[0] == 0, "the default model's region is still held");
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game heap bytes in use %d/%d, were %d/%d", Used[0], Used[1],
               used0, used1);
    Pal_Cleanup();
    return 0;
}
