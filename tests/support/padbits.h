// The pad word's bits of the buttons, written out from the pad bit table
// rather than taken from the game's header, so that a wrong bit there shows.
#pragma once

#include <cstdint>

constexpr std::uint16_t kL2 = 0x0001, kR2 = 0x0002, kL1 = 0x0004, kR1 = 0x0008, kTri = 0x0010, kCir = 0x0020,
                        kCross = 0x0040, kSq = 0x0080, kSel = 0x0100, kStart = 0x0800, kUp = 0x1000, kRight = 0x2000,
                        kDown = 0x4000, kLeft = 0x8000;
