#include "game/custom/customskater.h"

#include "game/player.h"

CustomSkater* PlayerCustomSkater[2] = {nullptr, nullptr};

bool CustomSkater_IsCustom(int skaterId) { return skaterId == kCustomSkaterId; }

void CustomSkater_ResetForTest() { PlayerCustomSkater[0] = PlayerCustomSkater[1] = nullptr; }
