// Trick and goal objects of the trigger nodes.
#pragma once

#include <cstdint>

#include "base/cclass.h"

// The trick or goal object of a TRICKOB or GOALOB node.
class CTrickOb : public CClass {
public:
    CTrickOb(uint16_t node, int delayLevel);
    ~CTrickOb() override;

    CTrickOb* mpNext;
    uint16_t mNodeIndex;
};
// The trick objects' state as at program start; GTrickObList is its field.
struct STrickObState {
    // Newest first.
    CTrickOb* GTrickObList = nullptr;
};
extern STrickObState gTrickOb;
extern CTrickOb*& GTrickObList;

// A pulse reached a TRICKOB or GOALOB node.
void TrickOb_Pulse(uint16_t node);
class CItem;
class CPelko;

void TrickOb_UpdateColours();
void TrickOb_DeleteAll();
void TrickOb_Cleanup();

// Tests: no trick objects (their blocks went with the game heap).
void TrickOb_ResetForTest();
// A trick object the skater touched during a combo that landed with `value`.
void TrickOb_Hit(CItem* item, CPelko* skater, int value);
