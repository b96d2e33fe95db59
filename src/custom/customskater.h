// Create-a-skater: the custom skater models of the two players.
#pragma once

void CustomSkater_Delete(int player);
