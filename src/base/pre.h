// Packed archives: whole ".pre" files held in memory whose entries answer the
// file channel's lookups before the disk.
#pragma once

#include "base/cclass.h"

class PREManager : public CClass {
public:
    static constexpr int kSlots = 16;
    static constexpr int kNameSize = 16; // 15 characters and the terminator

    ~PREManager() override;

    // Loads an archive through the file channel into the first empty slot; it
    // may be searched once the load has finished (FileIO_Sync).
    void Load(const char* name, int heap);
    void LoadSync(const char* name, int heap);
    // Takes ownership of an archive image the caller loaded. `size` bounds
    // every lookup in it; -1 takes the memory block's size.
    void Adopt(void* buffer, const char* name, int size = -1);
    void Unload(const char* name);
    bool IsLoaded(const char* name);
    // The data of the entry with that exact name in the highest slot holding
    // it, its size in *size; null when no archive holds it.
    void* FindFile(const char* fileName, int* size);

private:
    friend void PRE_Check(const char* label);

    void store(int slot, void* buffer, int size, const char* name);
    void* findIn(int slot, const char* fileName, int* size);

    void* mpBuffers[kSlots];
    char mNames[kSlots][kNameSize];
    // Bytes of each slot's image that lookups may read.
    int mSizes[kSlots];
};

// What other modules read, as at program start: no manager.
struct SPREState {
    PREManager* Manager = nullptr; // the one archive manager, null while none exists
};
extern SPREState gPRE;

extern PREManager*& gPREManager;

void PRE_CreateManager();
void PRE_DeleteManager();
// Debug report of the manager.
void PRE_Check(const char* label);

// Tests: no manager. Its memory lies in the game heap and goes with it.
void PRE_ResetForTest();
