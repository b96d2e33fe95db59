// Trigger files and the trigger command lists.
#pragma once

#include <cstdint>

// The region that a trigger command loads by name; 0 until set.
extern uint8_t ExtraObjectRegion;
// The PSX file from which the next objects a command creates take their
// models (trigger command 142).
extern char Trig_ObjectPSXName[13];
