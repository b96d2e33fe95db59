// Cars of the trigger nodes (object types 213 to 219): level traffic that
// drives a loop of road nodes, turns to face its way, sounds its horn at a
// skater ahead, knocks skaters over and lets them plant on its roof.
#pragma once

#include <cstdint>

#include "runtime/gte.h"
#include "world/objects/baddy.h"

class CPelko;

// Car constants (12 fractional bits unless said).
constexpr int32_t kCarRideHeight = 450560; // 110 units above the road
constexpr int32_t kCarTopSpeed = 0x50000;  // 80 units a frame
constexpr int32_t kCarAcceleration = 4096; // 1 unit a frame per frame
constexpr int kCarSkaterRadius = 500;      // whole units
constexpr int kCarHornRadius = 2000;       // whole units
constexpr int kCarBoxMargin = 20;          // whole units
constexpr int32_t kCarRoofMargin = 409600; // bus and cable car: 100 units
constexpr int kCarPlantPoints = 1000;
constexpr int kBullPlantPoints = 2000;

// A car's collision box in its own frame, whole units.
struct SCarBox {
    int16_t min[3];
    int16_t max[3];
};

class CCar : public CBaddy {
public:
    // data: the object's data inside node `node`; type chooses the model and sounds.
    CCar(const void* data, uint16_t node, int type);
    ~CCar() override;
    void AI() override;
    // The car runs no script: every word goes on.
    int ExecuteCommand(uint16_t) override { return 1; }

    // Parts of the step.
    static void CheckSkaters(CCar* car);
    static void HitSkater(CCar* car, CPelko* skater, const MATRIX* inverse, const SCarBox& box);
    static void Horn(CCar* car, const CVector& direction);

    uint32_t mRoadNode = 0; // the road node last passed
    int32_t mHornState = 0; // 1 after the horn sounded, until no skater is ahead
    // A broken road chain was reported: the car stays where it is.
    uint8_t mRoadBroken = 0;

private:
    // Drives along the road; the direction of the segment driven last, 4096 = 1.0.
    CVector FollowRoad();
    void Face(const CVector& direction);
};

// The box of the region's model with the largest x-z footprint (the first on
// ties); false when no model has one.
bool Car_LargestBox(int region, SCarBox* box);
// The box of the region's last model; false when it has none or no footprint.
bool Car_LastBox(int region, SCarBox* box);
