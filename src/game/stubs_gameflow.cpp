#include "game/stubs_gameflow.h"

#include "render/db.h"
#include "render/prim.h"

int32_t GNumberOfPlayers = 1;
int32_t GLevel = 0;

// One level with no extra primitive space until the real table lands.
SLevelTableEntry LevelTable[] = {{0, 0}};
const int LevelTableCount = int(sizeof LevelTable / sizeof LevelTable[0]);

void CalcPolyBufferEnd()
{
    PolyBufferEnd = (pDoubleBuffer && pDoubleBuffer->PolyBuffer) ? pDoubleBuffer->PolyBuffer + Db_PolyBufferSize()
                                                                 : nullptr;
}

void PollHost() {}
