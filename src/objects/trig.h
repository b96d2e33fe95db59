// Trigger files: the command points that level geometry and objects touch.
#pragma once

#include <cstdint>

// A trigger face with this id (the model checksum of its item) was crossed:
// the matching command point runs once for the skater being tested.
void Trig_TouchPoly(uint32_t id);
