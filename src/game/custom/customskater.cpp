#include "game/custom/customskater.h"

#include "game/player.h"
#include "platform/reset.h"

SCustomSkaterState gCustomSkater;
CustomSkater* (&PlayerCustomSkater)[2] = gCustomSkater.PlayerCustomSkater;

bool CustomSkater_IsCustom(int skaterId) { return skaterId == kCustomSkaterId; }

void CustomSkater_ResetForTest() { gCustomSkater = {}; }
CORVEL_RESET("customskater", 570, CustomSkater_ResetForTest)
