// The skater's dust clouds: puffs out of dusty ground on landing, bailing and
// braking.
#pragma once

#include <cstdint>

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
    // Starts an effect of a type for a terrain: only its cloud count is kept,
    // the look of each cloud is read again when it is made.
    void Start(int terrain, int type);
    // The per-frame step for the owning skater: held clouds grow, fade, drift
    // and rise; one new cloud while the effect has any left to emit.
    void Update(CPelko* skater);

    // The six values of the terrain table for the dust's type; a terrain the
    // table leaves out gives all six 0.
    void GetTerrainParameters(int terrain, int16_t* scale, uint8_t* tint, int16_t* fadeDecay, int16_t* scaleDecay,
                              int* numClouds, int* randomOffset);
    void get_land_terrain_parameters(int terrain, int16_t* scale, uint8_t* tint, int16_t* fadeDecay,
                                     int16_t* scaleDecay, int* numClouds, int* randomOffset);
    void get_bail_terrain_parameters(int terrain, int16_t* scale, uint8_t* tint, int16_t* fadeDecay,
                                     int16_t* scaleDecay, int* numClouds, int* randomOffset);
    void get_brake_terrain_parameters(int terrain, int16_t* scale, uint8_t* tint, int16_t* fadeDecay,
                                      int16_t* scaleDecay, int* numClouds, int* randomOffset);
    // Puts a new cloud into the next slot; once all are held, into the slot of
    // the dimmest (the lowest such slot), which is deleted.
    void InsertCloud(CFlatBit* cloud);
    // x and z each moved by a random (-2 range .. 2 range - 1) << shift.
    static void RandomOffset(CVector* v, int range, int shift);

    CFlatBit* mpClouds[MAX_CLOUDS]{};
    int mCount{};
    int mType{};
    int mToEmit{};
};
