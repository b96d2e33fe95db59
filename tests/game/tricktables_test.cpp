// The players' run-time key tables through the services the game installs:
// the selected skater and its custom slot, and its career record's slots.
#include <gtest/gtest.h>

#include "base/fileio.h"
#include "game/career.h"
#include "game/init.h"
#include "game/player.h"
#include "runtime/globals.h"
#include "support/gameheap.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "support/trickfile.h"
#include "world/services.h"
#include "world/skater/trick.h"
#include "world/skater/trickdb.h"

using namespace fixture;

namespace {

TEST(TrickTables, ATrickInASlotOfPlayerOnesRecordIsInHisTable)
{
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap(dir);
    Init_InstallServices();
    FileIO_Init();
    const TrickFile f = StandardTrickFile();
    const TrickLayout lay = f.layout();
    dir.write("data/tricks.bin", f.bytes());
    GTricks_Load();
    SCharacterProgress* p = Career_GetProgress(Get_Selected_Skater(-1), Player_GetCustomSlot(-1));
    ASSERT_NE(p, nullptr);
    // Catalogue index 1 is the grab; slot 14 is Up and Square.
    p->AssignedTricks[14] = 1;
    Trick_BuildTables();
    EXPECT_EQ(Trick_KeyTable(Get_Selected_Skater(-1)), GTrickTable1);
    bool found = false;
    for (const char* e = GTrickTable1; Trick_Read16(e) != 0; e += 2 * (Trick_Read16(e) + 3))
        found |= Trick_Read16(e) == 2 && Trick_Read16(e + 2) == kTrickUp && Trick_Read16(e + 4) == kTrickSquare &&
                 Trick_Read16(e + 6) == lay.labels.at("grab");
    EXPECT_TRUE(found);
    GTricks_Unload();
    World_InstallServices({});
}

} // namespace
