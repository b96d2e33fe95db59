// The skater's holder for its blood effect bits: room for 20, emptied when
// the skater drops a combo and when the skater goes.
#pragma once

#include "base/cclass.h"

class CBit;
class CPelko;
class CVector;

class Blood : public CClass {
public:
    enum { MAX_BITS = 20 };

    Blood();
    ~Blood() override;
    // Deletes every held bit and empties the holder.
    void Clear();
    // One physics step of the skater; checks its argument only.
    void Update(CPelko* pelko);
    // Moves v by a random amount within the spread (x and z twice as far as y).
    static void Jitter(CVector* v, int spread);

    CBit* mpBits[MAX_BITS]{};
    int mNumBits{};
    int mLevel{}; // 128 after construction, 0 after Clear; not read
};
