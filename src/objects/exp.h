// Exploding items: only what the trigger commands use so far.
#pragma once

#include <cstdint>

class CItem;
struct SFace;

// Breaks an environment item, or one face of it (null: the whole item).
void Exp_ExplodeEnvItem(CItem* item, SFace* face, int damage);
