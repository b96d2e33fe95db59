// The custom skater's texture spooler: texture files queued for a skater being
// built load one at a time through the background spool manager, and each
// arrived file is handed to its skater.
#pragma once

#include <cstdint>

#include "base/cclass.h"

class CustomSkater;

constexpr int kSpoolerEntries = 32;

struct SPOOLER_ENTRY {
    int checksum;      // the target texture
    char fileName[16]; // in the skatedit folder
    int spoolId;       // the spool manager's entry (of the load in progress)
    int texpart;       // 0..8
    int done;          // 1: free (never used or started); 0: waiting
    int split;         // handed on to the skater
    int setId;         // handed on to the skater
};

class CustomSkaterSpooler : public CClass {
public:
    CustomSkaterSpooler();
    ~CustomSkaterSpooler() override;

    // Every entry free, nothing busy. A load in progress is not cancelled.
    void Reset();
    // Queues a texture file for a texpart; a waiting request for the same
    // target and texpart only takes the new file name.
    void Queue(int checksum, const char* fileName, int texpart, int setId, int split);
    // One frame of loading; true only in the call that applied the last
    // waiting file. The file layer's sub-folder is as it was on return.
    bool Update(CustomSkater* owner);

    uint8_t busy = 0;
    SPOOLER_ENTRY entries[kSpoolerEntries] = {};
    SPOOLER_ENTRY current = {};

private:
    // Moves the waiting entries to the front in order; the first free entry
    // after them, or -1 when all wait.
    int compact();
    bool waiting() const;
    void start();
};
