// The rail network the skaters grind on.
#pragma once

#include <cstdint>

void Rail_Build();
void Rail_Cleanup();
void Rail_DeleteAll();
// Switch on the rail whose chain holds the node (a trigger pulse).
void Rail_Activate(uint16_t node);
// A trigger command switches off the rail whose chain holds the node.
void Rail_Deactivate(uint16_t node);
// Rail switches of the trigger commands: they change nothing.
void Rail_SetSwitch(int on);
