// Start-up of the game systems, the cleanups between levels and the teardown,
// and the game's memory: the 4 MB block the memory manager divides.
#pragma once

class CBody;

constexpr unsigned kGameBlockSize = 4u * 1024u * 1024u;

// Start-up's state as at program start; GameMemoryBlock is its field.
struct SInitState {
    // The block taken from the general-purpose heap, or null while none is held.
    char* GameMemoryBlock = nullptr;
};
extern SInitState gInit;
extern char*& GameMemoryBlock;

// Takes the zero-filled 4 MB block from the general-purpose heap (once; a second
// call keeps the block already held). False when the heap cannot supply it.
bool Init_TakeGameBlock();
// Heap 0 is the first `smallHeapSize` bytes of the block, heap 1 the rest; then the
// memory manager builds its free lists. The game passes 16.
void Init_SetupHeaps(int smallHeapSize);
// Gives the block back (end of program or close request). The heaps are emptied
// with it, so a stray free afterwards is refused instead of touching freed memory.
// Safe to call when no block is held.
void Init_ReleaseGameBlock();
// Bytes of the game block still taken (0 once given back), for the leak report.
unsigned Init_GameBlockBytes();

// Once at program start: the block, the heaps, pads, geometry, display, sound,
// files and the 3D set-up. Ends the program when the block cannot be had.
void Init_Startup();
// Once at program end; gives the block back last.
void Init_AtEnd();
// A hard cleanup and re-initialisation (the arguments are not used).
void Init_Reset(int, int);
// Level-independent set-up before a level loads.
void Init_PreLevel();
// mode 0 hard: everything of the level goes; 1 soft: the loaded level stays
// but its environment models and all objects go; 2 tweak: the environment
// models and the zone grid stay too.
void Init_Cleanup(int mode);
void Init_KillAllObjects();
// Deletes every body of the list that is not protected, unlinking it first.
void Init_KillList(CBody** list);

// Installs the services tables of the layers below the game (pc, base, render
// and world): what each lower layer asks of the game, answered by the game's
// modules; an entry not set here keeps its default. The shell calls it before
// WinMain.
void Init_InstallServices();

// Tests: frees the game block and forgets the heaps in it.
void Init_ResetForTest();
