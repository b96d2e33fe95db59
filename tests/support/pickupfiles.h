// The pick-up models of the shared "items" file, each under the checksum the
// pick-ups bind by: the five letters, the tape, the bonuses, the cash and the
// goal pick-ups' own model.
#pragma once

#include <cstdint>
#include <vector>

#include "support/psxfile.h"

namespace fixture {

struct PickUpModel {
    std::uint32_t checksum;
    std::uint32_t colour; // of its two faces, red in the low byte
};

// A goal pick-up model of a level's own, beside the default (the letter K's).
constexpr std::uint32_t kFixtureGoalPickupModel = 0x60A1B0C7;
// Half the side of every pick-up model's square, in whole units.
constexpr int kPickUpModelHalf = 20;

const std::vector<PickUpModel>& PickUpModels();
// Adds the pick-up models to an items file (checksums are given for every
// model the file already holds, as the builder's defaults).
void AddPickUpModels(PsxFile& items);
// The items file: the smallest file of one model and item, then the pick-up models.
PsxFile PickUpItems();

} // namespace fixture
