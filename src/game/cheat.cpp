/*
 * Polls the first pad for one newly triggered button per call, updates the shared hash through
 * Cheat_FoldInput and runs Apply on a match with a compile-time value. The state is a single word,
 * so no list of presses is kept, and a match leaves it unchanged. As the values are reckoned from
 * 0, a sequence reaches its own value only if the hash is 0 before its first press.
 */
#include "game/cheat.h"

#include <climits>

#include "game/career.h"
#include "game/hud.h"
#include "game/player.h"
#include "pc/pad.h"
#include "platform/reset.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"

SCheatState gCheat;
uint32_t& CheatHash = gCheat.CheatHash;

namespace {

constexpr int kCheatMoney = 2000;
constexpr int kNarrowPercent = 60;
constexpr int kWidePercent = 150;

// The values must tell the cheats apart, and no cheat may fire on the way
// through another's sequence.
constexpr bool ValuesDistinct()
{
    for (int i = 0; i < NUM_CHEATS; i++)
        for (int j = i + 1; j < NUM_CHEATS; j++)
            if (kCheatValues[i] == kCheatValues[j])
                return false;
    return true;
}
static_assert(ValuesDistinct());
constexpr bool NoValueOnTheWay()
{
    for (const SCheatSequence& s : kCheatSequences) {
        uint32_t hash = 0;
        // The bound leaves out the last press: of six presses the first five hashes are checked,
        // as the sixth must equal the cheat's own value.
        for (int i = 0; i + 1 < s.length; i++) {
            hash = Cheat_Fold(hash, kCheatButtonKeys[s.buttons[i]]);
            for (uint32_t v : kCheatValues)
                if (hash == v)
                    return false;
        }
    }
    return true;
}
static_assert(NoValueOnTheWay());

// Money beyond the largest count stays there rather than turning negative.
void AddMoney(int32_t& value) { value = value > INT32_MAX - kCheatMoney ? INT32_MAX : value + kCheatMoney; }

void Apply(int cheat)
{
    // The cast gives null when the list is empty or its head is no CPelko, and the scaling cheats
    // then do nothing.
    CPelko* first = dynamic_cast<CPelko*>(MechList);
    switch (cheat) {
    case CHEAT_READOUT: DebugReadout = DebugReadout ? 0 : 1; break;
    case CHEAT_NARROW:
        if (first != nullptr)
            first->ScaleModel(kNarrowPercent);
        break;
    case CHEAT_MONEY:
        if (SCharacterProgress* p = Career_CurrentProgress()) {
            AddMoney(p->CareerTotal);
            AddMoney(p->Cash);
        }
        break;
    case CHEAT_WIDE:
        if (first != nullptr)
            first->ScaleModel(kWidePercent);
        break;
    default: break;
    }
}

} // namespace

void Cheat_FoldInput(uint32_t key) { CheatHash = Cheat_Fold(CheatHash, key); }

int Cheat_CheckInput()
{
    const SControl& pad = Pad[0];
    const SButton* const order[NUM_CHEAT_BUTTONS] = {&pad.Up,       &pad.Right,  &pad.Down,  &pad.Left,
                                                     &pad.Triangle, &pad.Circle, &pad.Cross, &pad.Square};
    int taken = 0;
    // The array follows ECheatButton, so the index found also picks the key. With Right and Cross
    // triggered together, index 1 wins and Cross is not folded.
    while (taken < NUM_CHEAT_BUTTONS && !order[taken]->Triggered)
        taken++;
    if (taken == NUM_CHEAT_BUTTONS)
        return 0;
    Cheat_FoldInput(kCheatButtonKeys[taken]);
    for (int cheat = 0; cheat < NUM_CHEATS; cheat++)
        if (CheatHash == kCheatValues[cheat]) {
            Apply(cheat);
            return 1;
        }
    return 0;
}

void Cheat_ResetForTest() { gCheat = {}; }
CORVEL_RESET("cheat", 545, Cheat_ResetForTest)
