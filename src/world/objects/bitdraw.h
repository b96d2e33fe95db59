// What the effect bits' draw pass shares with the bits that draw themselves:
// ordering-table entries, their depth values and linking into the viewport's
// table. Valid only inside the pass (Bit_DisplayAll, declared in bit.h).
#pragma once

#include <cstdint>

// Entry of the viewport's 3D table for a view depth.
inline int BitDraw_Entry(int z) { return (z >> 2) & 0xFFF; }
// The depth value of an entry: -1.0 when the viewport's table is the overlay
// table, else the near distance over four times the entry.
float BitDraw_DepthValue(int entry);
// Links a record into an entry of the viewport's table.
void BitDraw_Link(int entry, void* record);
// The current viewport's near and far distances.
int BitDraw_Near();
int BitDraw_Far();

// Tests: the pass's values as at program start.
void BitDraw_ResetForTest();

// 16-byte packets drawn ahead of effect primitives: the draw mode (command
// word, depth, 0) and the texture window (command word, 0, depth).
struct SBitModePacket {
    uint32_t link;
    uint32_t command;
    float depth;
    uint32_t zero;
};
struct SBitWindowPacket {
    uint32_t link;
    uint32_t command;
    uint32_t zero;
    float depth;
};
static_assert(sizeof(SBitModePacket) == 16 && sizeof(SBitWindowPacket) == 16);
