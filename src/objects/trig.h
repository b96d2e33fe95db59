// Trigger files: the command points that level geometry and objects touch.
#pragma once

#include <cstdint>

// A trigger face with this id (the model checksum of its item) was crossed:
// the matching command point runs once for the skater being tested.
void Trig_TouchPoly(uint32_t id);
// The region that a trigger command loads by name; 0 until set.
extern uint8_t ExtraObjectRegion;
// The PSX file from which the next objects a command creates take their
// models (trigger command 142).
extern char Trig_ObjectPSXName[13];
