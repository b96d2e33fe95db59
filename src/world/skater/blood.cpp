/*
 * Holds an array of bit pointers with a count, deletes them on Clear and on destruction, and
 * nudges a vector at random.
 */
#include "world/skater/blood.h"

#include "runtime/debug.h"
#include "base/utils.h"
#include "runtime/vector.h"
#include "world/objects/bit.h"

Blood::Blood()
{
    for (CBit*& b : mpBits)
        b = nullptr;
    mNumBits = 0;
    mLevel = 128;
}

Blood::~Blood() { Clear(); }

void Blood::Clear()
{
    // The MAX_BITS test keeps the loop inside the array whatever the count says.
    for (int i = 0; i < mNumBits && i < MAX_BITS; i++) {
        delete mpBits[i];
        mpBits[i] = nullptr;
    }
    mNumBits = 0;
    mLevel = 0;
}

void Blood::Update(CPelko* pelko) { ASSERTER(pelko != nullptr, "No Pelko"); }

void Blood::Jitter(CVector* v, int spread)
{
    v->vx += (Utils_Random(spread) - (spread >> 1)) * 4;
    v->vy += (Utils_Random(spread) - (spread >> 1)) * 2;
    v->vz += (Utils_Random(spread) - (spread >> 1)) * 4;
}
