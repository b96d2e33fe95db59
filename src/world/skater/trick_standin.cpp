#include "world/skater/trick.h"

#include "platform/reset.h"
#include "runtime/standin.h"

#include <algorithm>
#include <initializer_list>

STrickState gTrick;
int16_t (&SkaterAnimList)[kSkaterAnimListSize] = gTrick.SkaterAnimList;

// Until the trick file is read: the fixed list and an empty extra part.
void Trick_PrepareSkaterTricks()
{
    static const int16_t fixed[] = {0,   1,   2,   3,   4,   5,  6,   7,   8,   9,   10,  11,  12,  13,  14,
                                    16,  17,  25,  26,  27,  35, 36,  37,  38,  39,  40,  41,  42,  44,  45,
                                    46,  47,  48,  49,  54,  55, 56,  57,  58,  65,  66,  67,  68,  69,  70,
                                    71,  72,  93,  94,  95,  99, 100, 101, 102, 103, 104, 128, 129, 132, 133,
                                    130, 131, 136, 138, 137, 69, 145, 162, 163, 175, 177};
    int n = 0;
    for (int16_t a : fixed)
        SkaterAnimList[n++] = a;
    SkaterAnimList[n++] = -1;
    SkaterAnimList[n++] = -1;
    std::fill(SkaterAnimList + n, SkaterAnimList + kSkaterAnimListSize, int16_t(-1));
}

// The trick table is never loaded yet.
void GTricks_Unload() { StandIn_Note("GTricks_Unload"); }

// No trick file is read and no trick table built yet.
int GTricks_Load()
{
    StandIn_Note("GTricks_Load");
    return 0;
}

void Trick_BuildTables() { StandIn_Note("Trick_BuildTables"); }
// No trick file is loaded yet: a bail finds no script.
char*& GTricks = gTrick.GTricks;
int16_t*& GBailsList = gTrick.GBailsList;

void Trick_ResetForTest() { gTrick = {}; }
CORVEL_RESET("trick", 485, Trick_ResetForTest)
