// The trigger layer: the level's table of typed nodes, the pulses and
// signals sent along their links, and the command points faces touch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/vector.h"

class CBody;

// Node types.
enum : uint16_t {
    NODE_OBJECTPOINT = 1,
    NODE_CRATE = 2,
    NODE_WAYPOINT = 3,
    NODE_POWERUPPOINT = 5,
    NODE_COMMANDPOINT = 6,
    NODE_SEEDPOINT = 7,
    NODE_RESTARTPOINT = 8,
    NODE_CAMERAPOINT = 13,
    NODE_TERMINATOR = 255,
    NODE_SCRIPTPOINT = 1000,
    NODE_SCRIPTPOINT2 = 1001,
};

// A trigger face with this id (the model checksum of its item) was crossed:
// the matching command point runs once for the skater being tested.
void Trig_TouchPoly(uint32_t id);
// The region that a trigger command loads by name; 0 until set.
extern uint8_t ExtraObjectRegion;
// The PSX file from which the next objects a command creates take their
// models (trigger command 142).
extern char Trig_ObjectPSXName[13];

// Loads "<level>.trg" through the file channel; Trig_UnloadFile frees it.
void Trig_LoadFile(const char* level);
void Trig_UnloadFile();

// Writes the node's position (whole units << 12) and returns the node data
// that follows it; null for a node without one.
const void* Trig_GetPosition(CVector* out, uint16_t node);
// The node's link list: a count, then that many node numbers.
const uint16_t* Trig_GetLinksPointer(int node);
void Trig_PulseLinks(const uint16_t* links);
void Trig_SendPulseToNode(uint16_t node);
// INPUT_SIGNAL on every body of the list whose mNode is that node.
void Trig_SignalNodeObjects(CBody* list, uint16_t node);
// Signals the objects of every linked node of type 1 or 7.
void Trig_SignalLinks(const uint16_t* links);

// Where a node lies in the loaded trigger data: its bytes are [start, end),
// and 32-bit fields are aligned counting from data. False for a node that
// does not exist.
struct STrigNodeSpan {
    const uint8_t* data;
    const uint8_t* start;
    const uint8_t* end;
    uint16_t type;
};
bool Trig_GetNodeSpan(int node, STrigNodeSpan* span);

// Level set-up and clean-up: objects and command points from the nodes, the
// restart points.
void Trig_ParseNodes();
// Right after the file is loaded: the restart points and the start-up commands.
void Trig_SetupRestarts();
// Makes the restart node of that name current.
void Trig_FindRestart(const char* name);
void Trig_DoRestart();
void Trig_FreeCommandPoints();
void Trig_ClearRestartPoints();

void Trig_ResetForTest();
