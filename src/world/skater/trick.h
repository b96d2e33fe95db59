// Trick input's data: the trick file "tricks.bin" (its header, the key-table
// directory, the grind and bail script lists and the two run-time key tables)
// and the skater animation list a player's skater model is trimmed to.
#pragma once

#include <cstdint>

constexpr int kSkaterAnimListSize = 364;
// The fixed animations every skater needs, before the first -1.
constexpr int kSkaterFixedAnims = 71;
// Room of the extra part: the list less the fixed part and the two -1 marks.
constexpr int kSkaterExtraAnims = kSkaterAnimListSize - kSkaterFixedAnims - 2;

// The file is addressed by signed 16-bit offsets.
constexpr int kTrickFileMaxSize = 32768;
constexpr int kTrickHeaderSize = 10;
// Key-table directory entries: one per skater id; entry 14 holds every trick.
constexpr int kTrickDirectorySize = 21;
constexpr int kAllTricksEntry = 14;
constexpr int kGrindTricks = 208;
// Words of room for a run-time key table.
constexpr int kTrickTableWords = 512;

// The tricks' state as at program start. Other modules read it under the
// names below, which are its fields.
struct STrickState {
    // The fixed animations every skater needs, ended by -1, then the extra part
    // (the animations of the selected skaters' trick scripts), ended by -1.
    int16_t SkaterAnimList[kSkaterAnimListSize] = {};
    // The loaded trick file, null until loaded, and its size in bytes.
    char* GTricks = nullptr;
    int32_t GTricksSize = 0;
    // Tables inside it, at the header's offsets (little-endian 16-bit words,
    // of any alignment): the key-table directory, the grind and bail script
    // lists and the players' run-time key tables.
    char* GTricksKeys = nullptr;
    char* GGrindTricksList = nullptr;
    char* GBailsList = nullptr;
    char* GTrickTable1 = nullptr;
    char* GTrickTable2 = nullptr;
    // Appends to the extra animation list, counted over a rebuild.
    int32_t ExtraAnimCount = 0;
    // The image came from GTricks_Load (tests may lend one of their own).
    bool Loaded = false;
};
extern STrickState gTrick;

extern int16_t (&SkaterAnimList)[kSkaterAnimListSize];
extern char*& GTricks;
extern char*& GTricksKeys;
extern char*& GGrindTricksList;
extern char*& GBailsList;
extern char*& GTrickTable1;
extern char*& GTrickTable2;

// Rebuilds the animation list before a player's skater model is loaded.
void Trick_PrepareSkaterTricks();
// Appends to the extra part of the animation list.
void Trick_AddExtraAnim(int anim);

// Loads the trick file once: 1 when it was loaded now, 0 when already loaded.
// A file that fails its checks is named in the log and ends the program.
int GTricks_Load();
// Frees the trick file.
void GTricks_Unload();

// Checks an image as the loader does; null when sound, else what is wrong.
const char* Trick_CheckFile(const char* image, int size);

// Whether bytes at p lie wholly inside the loaded file.
bool Trick_Inside(const char* p, int bytes);
// A little-endian 16-bit word of the file at p (inside it: the caller checks).
int Trick_Read16(const char* p);
void Trick_Write16(char* p, int value);
// The script at a file offset; null when the offset lies outside the file.
const char* Trick_ScriptAt(int offset);
// The key table of a skater id (0..20) through the directory; null outside.
const char* Trick_KeyTable(int skater);
// The bail script of a bail type; null when the list entry or its script lies
// outside the file.
const char* Trick_BailScript(int type);

// Tests: the tricks' state as at program start (no trick file).
void Trick_ResetForTest();
// Tests: reads the header of an image the test keeps (it is not freed).
void Trick_SetFileForTest(char* image, int size);
