// Trick and goal objects of the trigger nodes: items that react when a
// skater lands a combo that touched them (goals in a career, tags in graffiti).
#pragma once

#include <cstdint>

#include "base/cclass.h"

class CItem;
class CPelko;

// The trick or goal object of a TRICKOB or GOALOB node.
class CTrickOb : public CClass {
public:
    CTrickOb(uint16_t node, int delayLevel);
    ~CTrickOb() override;

    uint32_t mChecksum = 0; // 0: an object made from a bad node, never matched
    uint16_t mNodeIndex = 0;
    uint8_t mHit = 0;
    uint8_t mOwner = 0;
    uint16_t mTagValue = 0;
    CTrickOb* mpNext = nullptr;
    CItem* mpItem = nullptr;
};
// The trick objects' state as at program start; the globals are its fields.
struct STrickObState {
    // Newest first: an object's position from the head is its replay index.
    CTrickOb* GTrickObList = nullptr;
    // 1 while a hit pulses a linked node that is not a trick object.
    int GTrickObForwarding = 0;
    int GLastTrickObPlayer = 0;
    int GLastTrickObValue = 0;
};
extern STrickObState gTrickOb;
extern CTrickOb*& GTrickObList;
extern int& GTrickObForwarding;
extern int& GLastTrickObPlayer;
extern int& GLastTrickObValue;

// A pulse reached a TRICKOB or GOALOB node.
void TrickOb_Pulse(uint16_t node);
// Tags the node's object with the last hit's player and value (graffiti).
void TrickOb_Mark(uint16_t node);
bool TrickOb_IsGoalNode(uint16_t node);

void TrickOb_UpdateColours();
void TrickOb_DeleteAll();
void TrickOb_Cleanup();

// Tests: no trick objects (their blocks went with the game heap).
void TrickOb_ResetForTest();
// A trick object the skater touched during a combo that landed with `value`
// (-1: a grind started on a rail linked to it, in a career).
void TrickOb_Hit(CItem* item, CPelko* skater, int value);
