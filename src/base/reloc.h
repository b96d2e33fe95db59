// Relocatable modules: code images loaded with a list of the words to patch
// for the address they land at. Every front-end screen offers the entries of
// such a module, but on this platform all of them are linked in, so only the
// start-up hook runs and nothing loads a module.
#pragma once

#include <cstdint>

struct reloc_mod;
using RelocClearFunction = void (*)(reloc_mod* module);
using RelocUserFunction = int (*)(int a, int b);
constexpr int kRelocUserFunctions = 8;

// One loaded module, allocated from heap 0; the newest is at the front of the list.
struct reloc_mod {
    RelocClearFunction clear;                             // run at unload
    char* code;                                           // the relocated image
    uint32_t nameHash;                                    // Reloc_NameHash of the module name
    RelocUserFunction userFunctions[kRelocUserFunctions]; // null = absent
    reloc_mod* next;
    reloc_mod* prev;
};

// What other modules read, as at program start: nothing loaded.
struct SRelocState {
    reloc_mod* RelocModules = nullptr; // the loaded modules, newest first; null when none
};
extern SRelocState gReloc;

extern reloc_mod*& RelocModules;

// The start-up hook: nothing to do here.
void Reloc_Init();
// CRC-style hash of a name, case kept.
uint32_t Reloc_NameHash(const char* name);
// Loads name.bin and name.rel from the data folder into heap `heap`, relocates
// the image and records the module; a name already loaded is left alone. Code
// read from a file is never run: the module keeps the clear function that
// reports it was not loaded and no user functions. A relocation list that does
// not fit the image is refused and nothing is recorded.
void Reloc_Load(const char* name, int heap);
// Runs the module's clear function, frees its image and its record. A name not
// loaded does nothing.
void Reloc_Unload(const char* name);
void Reloc_UnloadByHash(uint32_t hash);
// The module's user function `index` with (a, b), or 0 after the report "Bad
// user function call" when there is none.
int Reloc_CallUserFunction(const char* name, int index, int a, int b);
// Patches the code image (codeBytes long) for an image at 32-bit address
// `base`. The list is little-endian words (listBytes long), each an offset in
// bits 2..31 and a kind in bits 0..1 (kind 1 is followed by its target word),
// ending with 0xFFFFFFFF. A patch outside the image, or a list without its end
// mark, is logged and refused: the image is then left as it was. True when applied.
bool Reloc_Apply(const void* relocList, uint32_t listBytes, void* code, uint32_t codeBytes, uint32_t base);

// Tests: no module recorded (the records lay in the game heap and go with it).
void Reloc_ResetForTest();
