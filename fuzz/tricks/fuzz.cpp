// Trick-file harness: every input is "tricks.bin". It is loaded (a refused
// file ends the program through the exit function and leaves nothing behind),
// every key table is walked, the catalogue is built, both players' run-time
// tables are built from career records, and the animation list is made. Every
// read must stay inside the file, the run-time tables inside their room, the
// animation list inside its array, and the file must be gone after.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/init.h"
#include "runtime/globals.h"
#include "support.h"
#include "support/exit_trap.h"
#include "world/services.h"
#include "world/skater/trick.h"
#include "world/skater/trickdb.h"
#include "world/skater/trickscript.h"

namespace {

constexpr size_t kMaxInput = kTrickFileMaxSize + 16;

// Career records with some slots and specials filled, keys past the table's too.
uint8_t gAssigned[kMaxTrickSlots];
uint8_t gSpecial[kSpecialTrickSlots];
uint8_t gKeys[kSpecialTrickSlots];

void InstallServices()
{
    for (int i = 0; i < kMaxTrickSlots; i++)
        gAssigned[i] = uint8_t(i % 3 == 0 ? 255 : i * 7);
    for (int i = 0; i < kSpecialTrickSlots; i++) {
        gSpecial[i] = uint8_t(i == 3 ? 255 : i);
        gKeys[i] = uint8_t(i * 13);
    }
    SWorldServices w;
    w.playerSkater = [](int player) { return player == 1 ? 3 : 0; };
    w.trickProgress = [](int, int, STrickProgress* out) {
        *out = {gAssigned, gSpecial, gKeys};
        return true;
    };
    World_InstallServices(w);
}

// A key table's entries lie inside the file and are well formed up to its end.
void WalkTable(const char* table)
{
    const char* p = table;
    int entries = 0;
    while (Trick_Inside(p, 2) && Trick_Read16(p) != 0) {
        const int n = Trick_Read16(p);
        FUZZ_CHECK(n >= 1 && n <= 4 && Trick_Inside(p, 2 * (n + 3)), "a key entry leaves the file");
        FUZZ_CHECK(Trick_ScriptAt(Trick_Read16(p + 2 * (n + 1))) != nullptr, "a key script outside the file");
        p += 2 * (n + 3);
        FUZZ_CHECK(++entries < kTrickFileMaxSize, "a key table without end");
    }
    FUZZ_CHECK(Trick_Inside(p, 2), "a key table runs past the end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::TakeGameBlock();
    if (size > kMaxInput)
        return 0;
    Init_SetupHeaps(16);
    Trick_ResetForTest();
    InstallServices();
    fuzz::WriteFile("data/tricks.bin", std::string(reinterpret_cast<const char*>(data), size));
    FileIO_Init();
    const int freeBefore = Mem_GetFree(0) + Mem_GetFree(1);
    bool loaded = false;
    try {
        loaded = GTricks_Load() == 1;
    } catch (const ExitCalled&) {
        FUZZ_CHECK(GTricks == nullptr, "a refused file is kept");
        FUZZ_CHECK(Mem_GetFree(0) + Mem_GetFree(1) == freeBefore, "a refused file was not freed");
        FUZZ_CHECK(Trick_CheckFile(reinterpret_cast<const char*>(data), int(size)) != nullptr,
                   "a sound file was refused");
    }
    if (loaded) {
        for (int s = 0; s < kTrickDirectorySize; s++)
            WalkTable(Trick_KeyTable(s));
        {
            CTrickDB db;
            FUZZ_CHECK(db.mNumTricks >= 0 && db.mNumTricks <= kMaxTrickRecords, "catalogue count");
            for (int i = 0; i < db.mNumTricks; i++) {
                FUZZ_CHECK(std::memchr(db.mTricks[i].name, 0, kTrickNameSize) != nullptr, "a name without its end");
                FUZZ_CHECK(Trick_ScriptAt(db.mTricks[i].key) != nullptr, "a record's script outside the file");
            }
        }
        for (int players = 1; players <= 2; players++) {
            GNumberOfPlayers = players;
            Trick_BuildTables();
            fuzz::CheckRunTimeTable(GTrickTable1);
            if (players == 2)
                fuzz::CheckRunTimeTable(GTrickTable2);
            for (int s = 0; s < kTrickDirectorySize; s++)
                WalkTable(Trick_KeyTable(s));
            Trick_PrepareSkaterTricks();
            FUZZ_CHECK(SkaterAnimList[kSkaterFixedAnims] == -1 && SkaterAnimList[kSkaterAnimListSize - 1] == -1,
                       "the animation list lost its ends");
        }
        GTricks_Unload();
    }
    FUZZ_CHECK(GTricks == nullptr, "the file outlived its unload");
    FUZZ_CHECK(Mem_GetFree(0) + Mem_GetFree(1) == freeBefore, "the file's memory outlived it");
    GNumberOfPlayers = 1;
    World_InstallServices({});
    return 0;
}
