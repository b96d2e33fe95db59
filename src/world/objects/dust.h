// The skater's dust clouds: puffs out of dusty ground on landing, bailing and
// braking.
#pragma once

#include "base/cclass.h"

class CFlatBit;
class CPelko;
class CVector;

enum { DUST_LAND = 0, DUST_BAIL = 1, DUST_BRAKE = 2 };

class Dust : public CClass {
public:
    enum { MAX_CLOUDS = 12 };

    Dust();
    ~Dust() override;
    // Starts an effect of a type for a terrain.
    void Start(int terrain, int type);
    // The per-frame step for the owning skater.
    void Update(CPelko* skater);

    CFlatBit* mpClouds[MAX_CLOUDS]{};
    int mCount{};
    int mType{};
    int mToEmit{};
};
