#include <string>

#include "game/park/levelgen.h"
#include "runtime/standin.h"

// No park level is generated yet: the region stays as it was.
void* CLevelGen::GeneratePark(int*, bool)
{
    StandIn_Note("CLevelGen::GeneratePark");
    return nullptr;
}

// No gaps are made yet.
void CLevelGen::RemoveGapsAt(int x, int level, int z)
{
    const std::string note =
        "CLevelGen::RemoveGapsAt(" + std::to_string(x) + "," + std::to_string(level) + "," + std::to_string(z) + ")";
    StandIn_Note(note.c_str());
}

// No rail strings are read: every source keeps its empty set.
void CLevelGen::LoadThemeRails(const char* fileName)
{
    const std::string note = std::string("CLevelGen::LoadThemeRails(") + fileName + ")";
    StandIn_Note(note.c_str());
}

// No gap pieces are made yet.
void CLevelGen::FreeGapPieces() {}
// Gap pieces have no lines to enter in the zone grid yet.
void CLevelGen::EnterGapZones(SZoneWork*, int, const std::function<int(int)>&, int, int) {}

// Nothing is generated yet.
void LevelGen_ReleaseLevel(bool) {}
