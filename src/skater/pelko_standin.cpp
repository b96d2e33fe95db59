#include "skater/pelko.h"

// The render order arrives with the skater object; until then parts are
// their own index.
int CPelko::FindPart(int part) { return part; }

CPelko* pCurrentPelko = nullptr;
