#include "game/player.h"

#include <algorithm>
#include <initializer_list>

int16_t SkaterAnimList[kSkaterAnimListSize];

// Until the selection state and the trick tables exist: skater 0, the fixed
// default list and an empty extra list.
int Get_Selected_Skater(int)
{
    static const int16_t defaults[] = {
        0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  16,  17,  25,
        26,  27,  35,  36,  37,  38,  39,  40,  41,  42,  44,  45,  46,  47,  48,  49,  54,  55,
        56,  57,  58,  65,  66,  67,  68,  69,  70,  71,  72,  93,  94,  95,  99,  100, 101, 102,
        103, 104, 128, 129, 132, 133, 130, 131, 136, 138, 137, 69,  145, 162, 163, 175, 177};
    int n = 0;
    for (int16_t a : defaults)
        SkaterAnimList[n++] = a;
    SkaterAnimList[n++] = -1;
    SkaterAnimList[n++] = -1;
    std::fill(SkaterAnimList + n, SkaterAnimList + kSkaterAnimListSize, int16_t(-1));
    return 0;
}

// Until the selection state exists: skater 0 for both players.
int Player_GetSkater(int) { return 0; }

// Until the skaters' data exists: no logos, so the placeholders keep their pictures.
namespace {
const char* const kNoLogos[] = {nullptr};
}
const char* const* SkaterLogoLists[kSkaterCount] = {kNoLogos, kNoLogos, kNoLogos, kNoLogos, kNoLogos,
                                                    kNoLogos, kNoLogos, kNoLogos, kNoLogos, kNoLogos,
                                                    kNoLogos, kNoLogos, kNoLogos, kNoLogos};
