#include "world/skater/trickob.h"

#include "platform/reset.h"
#include "runtime/standin.h"

// No trick objects exist yet.
void TrickOb_UpdateColours() { StandIn_Note("TrickOb_UpdateColours"); }

void TrickOb_DeleteAll()
{
    StandIn_Note("TrickOb_DeleteAll");
    while (GTrickObList)
        delete GTrickObList;
}

void TrickOb_Cleanup()
{
    StandIn_Note("TrickOb_Cleanup");
    while (GTrickObList)
        delete GTrickObList;
}

STrickObState gTrickOb;
CTrickOb*& GTrickObList = gTrickOb.GTrickObList;

// Until trick objects are built an object only keeps its node, in the list
// that frees it.
CTrickOb::CTrickOb(uint16_t node, int) : mpNext(GTrickObList), mNodeIndex(node) { GTrickObList = this; }

CTrickOb::~CTrickOb()
{
    for (CTrickOb** p = &GTrickObList; *p; p = &(*p)->mpNext)
        if (*p == this) {
            *p = mpNext;
            break;
        }
}

void TrickOb_Pulse(uint16_t) { StandIn_Note("TrickOb_Pulse"); }

void TrickOb_ResetForTest() { gTrickOb = {}; }
CORVEL_RESET("trickob", 480, TrickOb_ResetForTest)

void TrickOb_Hit(CItem*, CPelko*, int) {}
