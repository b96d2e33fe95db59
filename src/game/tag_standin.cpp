#include "game/tag.h"

#include "runtime/standin.h"

// The arrow is built and drawn with the TAG rules; until then it is a bare body.
CTagArrow::CTagArrow(int, int) { StandIn_Note("CTagArrow::CTagArrow"); }
CTagArrow::~CTagArrow() = default;

void Tag_Init() { StandIn_Note("Tag_Init"); }

// No chase to start yet.
void Tag_StartSequence() { StandIn_Note("Tag_StartSequence"); }

// No chase, so no skater's clock is dimmed.
bool Tag_ClockDimmed(const CPelko*) { return false; }

// No chase, so no results to show.
void Tag_ShowResults() { StandIn_Note("Tag_ShowResults"); }
