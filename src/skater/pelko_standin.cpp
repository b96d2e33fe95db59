#include "skater/pelko.h"

#include "base/standin.h"

// The render order arrives with the skater object; until then parts are
// their own index.
int CPelko::FindPart(int part) { return part; }

CPelko* pCurrentPelko = nullptr;

// No skater is drawn yet: its matrix, blood splat and board stay as they are.
void CPelko::UpdateMatrix() { StandIn_Note("CPelko::UpdateMatrix"); }
void CPelko::RestoreMatrix() { StandIn_Note("CPelko::RestoreMatrix"); }
void CPelko::UpdateBloodSplat() { StandIn_Note("CPelko::UpdateBloodSplat"); }
void CPelko::SetBoardOffset(int) { StandIn_Note("CPelko::SetBoardOffset"); }

// No combo is open and no spins are pending until the skater's physics exist.
void CPelko::ScoreTrick(const char*, int, int, int) { StandIn_Note("CPelko::ScoreTrick"); }
void CPelko::DropCombo() { StandIn_Note("CPelko::DropCombo"); }
void CPelko::ClearSpins() { StandIn_Note("CPelko::ClearSpins"); }
