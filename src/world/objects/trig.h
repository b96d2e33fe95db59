// The trigger layer: the level's table of typed nodes, the pulses and
// signals sent along their links, the command points that trigger faces
// fire, the restart points and the objects the nodes create.
//
// The file stays plain bytes: nodes are reached through the 32-bit offsets
// of its table and fields are read little-endian, each bounded by its node's
// end (a node runs to the next node in byte order, or to the file's end).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/vector.h"

class CBody;
class CPelko;

// Node types.
enum : uint16_t {
    NODE_OBJECTPOINT = 1,
    NODE_CRATE = 2,
    NODE_WAYPOINT = 3,
    NODE_AUTOEXEC = 4,
    NODE_POWERUPPOINT = 5,
    NODE_COMMANDPOINT = 6,
    NODE_SEEDPOINT = 7,
    NODE_RESTARTPOINT = 8,
    NODE_CRATE2 = 9,
    NODE_RAIL = 10,
    NODE_RAIL2 = 11,
    NODE_TRICKOB = 12,
    NODE_CAMERAPOINT = 13,
    NODE_GOALOB = 14,
    NODE_AUTOEXEC2P = 15,
    NODE_TERMINATOR = 255,
    NODE_PROXIMITYPOINT = 500,
    NODE_PROXIMITYPULSEPOINT = 501,
    NODE_SCRIPTPOINT = 1000,
    NODE_SCRIPTPOINT2 = 1001,
};

// Object-node flag bytes.
enum : uint8_t {
    NODEFLAG_CREATE_AT_START = 1,
    NODEFLAG_AWAKE = 2,
    NODEFLAG_NO_RADIAL_SUSPENSION = 4,
};

constexpr int MAX_HORSE_POINTS = 20;

// The trigger module's state as at program start. Other modules read it under
// the names below, which are its fields.
struct STrigState {
    // The skater whose trigger pass is running: set by the skater's collision
    // pass, by replay playback and by the network layer; null otherwise.
    CPelko* TriggerSkater = nullptr;
    // The current region that SetRegion names: objects created afterwards bind
    // their models in it. The index is 255 when the region is not loaded.
    uint8_t ExtraObjectRegion = 0;
    char Trig_ObjectPSXName[13] = {};
    // Restart points: horse points (restart names "H" "o"/"O" "_"), the current
    // restart node (0xFFFF none).
    const char* HorsePoints[MAX_HORSE_POINTS] = {};
    int NumHorsePoints = 0;
    uint16_t CurrentRestart = 0xFFFF;
};
extern STrigState gTrig;

extern CPelko*& TriggerSkater;

// A trigger face with this id (the model checksum of its item) was crossed:
// the matching command point runs once for TriggerSkater.
void Trig_TouchPoly(uint32_t id);
// Around a skater's collision pass: clear that skater's touched bit (mask 1
// or 2) before it, re-arm the points it no longer touches after it.
void Trig_ClearTouchedFlags(int bit);
void Trig_RearmUntouched(int bit);

extern uint8_t& ExtraObjectRegion;
extern char (&Trig_ObjectPSXName)[13];

// Loads "<level>.trg" through the file channel and checks it; a file that
// fails the checks is refused and freed. Trig_UnloadFile frees it. False when
// no file is loaded: it is missing or was refused.
bool Trig_LoadFile(const char* level);
// Stops the game over the file the last Trig_LoadFile could not load, with
// its reason and its path.
[[noreturn]] void Trig_StopOnFile();
// Takes over a node file built in memory (a heap block of `size` bytes) as if
// it had been loaded as `name`: the same checks, and it is freed by
// Trig_UnloadFile (or at once when refused). Restart and horse points are
// counted afresh and the current restart is node 0. False when refused.
bool Trig_InstallFile(uint8_t* block, uint32_t size, const char* name);
void Trig_UnloadFile();
// The loaded file (null when none) and its node count.
const uint8_t* Trig_FileData();
int Trig_NodeCount();
// The node's type, or -1 for a node that does not exist.
int Trig_NodeType(int node);

// Writes the node's position (whole units << 12) and returns the node data
// that follows it; null (and a zero position) for a node without one.
const void* Trig_GetPosition(CVector* out, uint16_t node);
// The node's link list: a count, then that many node numbers. A node without
// one gives an empty list.
const uint16_t* Trig_GetLinksPointer(int node);
void Trig_PulseLinks(const uint16_t* links);
void Trig_SendPulseToNode(uint16_t node);
// INPUT_SIGNAL on every body of the list whose mNode is that node.
void Trig_SignalNodeObjects(CBody* list, uint16_t node);
// Signals the objects of every linked node of type 1 or 7.
void Trig_SignalLinks(const uint16_t* links);
// Flag lists of object nodes: bytes ended by 255, read no further than the
// file's end.
bool Trig_HasNodeFlag(uint8_t flag, const uint8_t* list);
const uint8_t* Trig_SkipNodeFlags(const uint8_t* list);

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
// Rewrites the word after a node's type (a power-up's subtype, with the money
// index the career numbers it by in the high byte). False for a node that
// does not exist or ends before the word.
bool Trig_SetSecondWord(int node, uint16_t word);
// The command list of a COMMANDPOINT, RESTARTPOINT, AUTOEXEC or AUTOEXEC2P
// node (inside the node), or null.
const uint16_t* Trig_GetCommandList(int node);

// One per COMMANDPOINT, CRATE and CRATE2 node, found by trigger id.
struct CommandPoint {
    const uint16_t* mpCommands;
    uint8_t mTouched; // mask pad + 1 of each skater touching it this pass
    uint8_t mFired;   // mask of each skater it has run for, until they leave
    uint8_t mInitialPulsesSet;
    uint8_t mPulseCount;
    uint16_t mPulsesLeft; // 0 none, 0xFFFF unlimited
    uint16_t mNode;
    uint32_t mId;
    CommandPoint* mpNextInBucket;
    CommandPoint* mpNext;
};
// The list every CRATE's command point runs: SendPulse, end.
extern const uint16_t Trig_CrateCommands[2];
CommandPoint* Trig_AddCommandPoint(uint32_t id, uint16_t node, const uint16_t* commands);
// The record of a COMMANDPOINT node; null for any other node.
CommandPoint* Trig_FindCommandPoint(uint16_t node);
void Trig_FreeCommandPoints();

extern const char* (&HorsePoints)[MAX_HORSE_POINTS];
extern int& NumHorsePoints;
extern uint16_t& CurrentRestart;
// The restart node's name, or null.
const char* Trig_GetRestartName(int node);

// Level set-up and clean-up: the AUTOEXEC lists and horse points, objects and
// command points from the nodes, the restart points.
void Trig_SetupRestarts();
void Trig_ParseNodes();
CBody* Trig_CreateObject(uint16_t node);
void Trig_FindRestart(const char* name);
void Trig_DoRestart();
void Trig_ClearRestartPoints();
void Trig_OrientSkater(CPelko* skater);

// Command lists (module trigcmd).
// Runs a list for a node (0xFFFF none); wait 1 lets region loads finish
// before the list goes on.
void Trig_ExecuteCommandList(const uint16_t* commands, uint16_t node, int wait);
// The item after the one at pointer (its operands stepped over); null at the
// end word or where the list runs out of its node.
const uint16_t* SkipCommand(const uint16_t* pointer);
// One record of the level's gap table.
struct STrigGap {
    uint16_t flags; // 8 completes on a rail, 0x40 in a manual
    int16_t id;     // -1 ends the table
    uint16_t score;
    const char* name;
};
// Tests: the command lists and the runner as at program start.
void Trig_ResetCommandsForTest();
// Tests: no trigger file, no command points, no touch recorder.
void Trig_ResetForTest();

// Tests: takes every command list the points run (Trig_ExecuteCommandList) in
// place of running it, so a test of the points reads which lists ran, for
// which node and whether they wait. Null runs them again.
using TrigListRunner = void (*)(const uint16_t* commands, uint16_t node, int wait);
void Trig_SetListRunnerForTest(TrigListRunner runner);

// Tests: takes the collision pass's touch protocol (Trig_TouchPoly,
// Trig_ClearTouchedFlags, Trig_RearmUntouched) in place of acting on it, so a
// test of the collision code reads what it touched and when. Null acts again.
enum class TrigTouchCall { Touch, Clear, Rearm };
using TrigTouchRecorder = void (*)(TrigTouchCall call, uint32_t value);
void Trig_SetTouchRecorderForTest(TrigTouchRecorder recorder);
