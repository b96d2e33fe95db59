// Park themes from code: the theme model file with one model per piece id,
// its "_L" file, a wall file per park size and an empty node file.
#pragma once

#include <filesystem>
#include <string>

#include "support/bytes.h"
#include "support/psxfile.h"
#include "support/tempdir.h"

namespace fixture {

// A box of `w` by `d` units across and `h` units tall, centred on its origin
// in x and z and standing on it (y up is negative): four upright quads and a
// horizontal top.
PsxModel ParkBoxUnits(int w, int h, int d);
// The same in park cells (340 units) and levels (170 units).
PsxModel ParkBox(int w, int h, int d);

// The theme model file: models and items 0..166 (index = piece id), 1 by 1
// boxes one level tall but for these: quarter pipe 6 "low quad" 2x2, 116
// "low double" 2x1; risers 87 "low quad" 2x2 one level, 88 "medium quad" 2x2
// two levels, 39 "low single" one level, 90 "medium single" two levels, 93
// "high single" three levels; the pool pieces 105, 106, 107, 99 2x2; the
// filler blocks 142, 49 2x2 and 25, 50 2x1.
PsxFile ParkThemeFile();

// The theme's rail chains ("SkEd<number>_T"): an open rail across the top
// of piece kParkRailPiece along x, from -170 to 170 at height 170, and a ledge
// loop round the top of piece kParkLedgePiece through its four corners
// (wound clockwise, so the loader turns it round); each chain's first node
// links its trick object, which names the piece's model.
constexpr int kParkRailPiece = 120;
constexpr int kParkLedgePiece = 110;
// Pieces the tests place by number: a 1 by 1 box one level tall (the
// ledge's piece), a 1 by 1 riser one level tall, a 2 by 2 pool piece and the
// first skater's start.
constexpr int kBench = kParkLedgePiece;
constexpr int kRiser1 = 39;
constexpr int kPoolSide = 105;
constexpr int kStart1 = 138;
Bytes ParkThemeRails();

// Writes "SkEd<number>" (the given theme file), "SkEd<number>_L", the wall
// file "SkEd<number>_W<size + 1>" and the node file "SkEd<number>_T" into
// the data folder.
void WriteParkTheme(const TempDir& dir, int number, int sizeIndex, const PsxFile& theme = ParkThemeFile());
// The same into a data folder by its path.
void WriteParkThemeTo(const std::filesystem::path& data, int number, int sizeIndex,
                      const PsxFile& theme = ParkThemeFile());

} // namespace fixture
