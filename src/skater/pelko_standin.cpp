#include "skater/pelko.h"

#include "base/debug.h"
#include "base/pad.h"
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
namespace {
// Skater objects alive now; the first created reads the first pad.
int gPelkoCount = 0;
} // namespace

// The least of the skater's construction: it rides on its own matrix, lives
// in MechList and is never suspended by distance.
CPelko::CPelko()
{
    mExtraFlags |= EXTRAFLAGS_USEMATRIX;
    for (int i = 0; i < 3; i++)
        mMatrix.m[i][i] = -4096;
    mRight = CVector(-4096, 0, 0);
    mUp = CVector(0, -4096, 0);
    mForward = CVector(0, 0, -4096);
    AttachTo(&MechList);
    gPelkoCount++;
    ASSERT_HERE(gPelkoCount < 3, "3 or more CPelkos");
    mCBodyFlags &= uint16_t(~CBODY_RADIALSUSPENSION);
    mpPad = &Pad[gPelkoCount == 1 ? 0 : 1];
}

CPelko::~CPelko()
{
    DeleteFrom(&MechList);
    gPelkoCount--;
}

// The hook table of the skater's model arrives with the skater object.
void CPelko::InitModel(const char* name) { InitItem(name); }

void Pelko_ResetForTest() { gPelkoCount = 0; }
