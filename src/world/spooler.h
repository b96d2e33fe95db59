// The background file spooler: the front-end screens queue the files they will
// need next, and the spooler loads them one step per frame while the menu runs.
// Level and model files (.psx) go through the load queue into a region; any
// other file goes into a memory block the caller takes over.
#pragma once

#include "base/cclass.h"

constexpr int kSpoolerMaxEntries = 64;
constexpr int kSpoolerNameSize = 19; // with the terminator

struct SSpoolEntry {
    unsigned char loaded;        // finished and not yet given up
    char name[kSpoolerNameSize]; // a .psx entry without its extension
    int isPSX;
    int region;   // -1 for a plain file and after release
    void* buffer; // the block of a plain file
    int heap;
    int padSize;  // -1, or the block size when larger than the file
    int fileSize; // bytes read into the block of a plain file
};

class SpoolManager : public CClass {
public:
    SpoolManager();
    ~SpoolManager() override;

    // Queues a file; the entry's index, or -1 when it is refused.
    int Add(const char* name, bool forceRaw, int heap, int padSize);
    void Start();
    void Update();
    bool IsDone() const { return current == count; }
    bool IsLoaded(int index) const;
    bool IsLoaded(const char* name) const;
    // Hands the block over: the caller frees it with Mem_Delete.
    void* TakeBuffer(int index);
    void* TakeBuffer(const char* name);
    bool IsQueued(const char* name) const;
    void Reset();
    void Kill(int index);

    SSpoolEntry entries[kSpoolerMaxEntries];
    int count;
    int current;
    int spooling;

private:
    bool beginEntry(SSpoolEntry& e);
    void startFrom();
    bool entryFinished(const SSpoolEntry& e) const;
    bool validIndex(int index) const;
};

// The spooler's state as at program start (no manager); pSpoolManager is its field.
struct SSpoolerState {
    SpoolManager* pSpoolManager = nullptr;
};
extern SSpoolerState gSpooler;
extern SpoolManager*& pSpoolManager;

void SpoolManager_Create();
void SpoolManager_Delete();

// The indices 0..count-1 in the order start, start+1, start-1, start+2, ...,
// each wrapping around the range.
void Spooler_SpiralOrder(int* order, int count, int start);

// Tests: no manager (its block goes with the game heap).
void Spooler_ResetForTest();
