// Trick tips shown to the player during a run.
#pragma once

void TrickTips_Update();
