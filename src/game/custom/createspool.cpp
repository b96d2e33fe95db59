/*
 * Feeds queued texture files one by one through the shared spool manager and passes each result to
 * the custom skater. Queue fills free entries; repeated Update calls poll the running load, hand
 * it over and start the next waiting entry. The done flags separate waiting entries from free
 * ones, while busy and current describe the load in progress.
 */
#include "game/custom/createspool.h"

#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/custom/customskater.h"
#include "runtime/debug.h"
#include "world/spooler.h"

CustomSkaterSpooler::CustomSkaterSpooler() { Reset(); }

CustomSkaterSpooler::~CustomSkaterSpooler() { Reset(); }

void CustomSkaterSpooler::Reset()
{
    for (SPOOLER_ENTRY& e : entries)
        e.done = 1;
    busy = 0;
}

// Waiting entries at 0, 2 and 5 move to 0, 1 and 2, and the result is 3. Their order is kept, so
// files load in the order they were queued.
int CustomSkaterSpooler::compact()
{
    int n = 0;
    for (int i = 0; i < kSpoolerEntries; i++)
        if (!entries[i].done)
            entries[n++] = entries[i];
    // The places behind the moved entries may still hold old copies marked as waiting, which would
    // load twice.
    for (int i = n; i < kSpoolerEntries; i++)
        entries[i].done = 1;
    return n < kSpoolerEntries ? n : -1;
}

bool CustomSkaterSpooler::waiting() const
{
    for (const SPOOLER_ENTRY& e : entries)
        if (!e.done)
            return true;
    return false;
}

void CustomSkaterSpooler::Queue(int checksum, const char* fileName, int texpart, int setId, int split)
{
    ASSERT_HERE(fileName != nullptr, "No file name");
    if (!fileName)
        return;
    // The file being loaded is already marked done, so a new request for its target gets an entry
    // of its own and is applied afterwards.
    for (SPOOLER_ENTRY& e : entries)
        if (!e.done && e.checksum == checksum && e.texpart == texpart) {
            std::strncpy(e.fileName, fileName, sizeof e.fileName - 1);
            e.fileName[sizeof e.fileName - 1] = 0;
            return;
        }
    const int free = compact();
    ASSERT_HERE(free >= 0, "Too many spooler entries");
    if (free < 0)
        return;
    SPOOLER_ENTRY& e = entries[free];
    e = SPOOLER_ENTRY{};
    e.checksum = checksum;
    e.texpart = texpart;
    e.setId = setId;
    e.split = split;
    std::strncpy(e.fileName, fileName, sizeof e.fileName - 1);
    e.done = 0;
}

void CustomSkaterSpooler::start()
{
    compact();
    // Needs at least one waiting entry, which Update checks. Working from a copy lets Queue reuse
    // the entry during the load.
    current = entries[0];
    entries[0].done = 1;
    pSpoolManager->Reset();
    current.spoolId = pSpoolManager->Add(current.fileName, true, BIGHEAP, -1);
    pSpoolManager->Start();
    busy = 1;
}

bool CustomSkaterSpooler::Update(CustomSkater* owner)
{
    ASSERT_HERE(pSpoolManager != nullptr, "No spool manager");
    if (!pSpoolManager)
        return false;
    char saved[32];
    std::strncpy(saved, FileIO_GetSubDir(), sizeof saved - 1);
    saved[sizeof saved - 1] = 0;
    FileIO_SetSubDir("skatedit\\");
    bool result = false;
    if (busy) {
        pSpoolManager->Update();
        // A file that never arrives (a name the spool manager refused, or one
        // it could not read) reaches the skater as a file without data, so the
        // batch still ends.
        const bool loaded = current.spoolId >= 0 && pSpoolManager->IsLoaded(current.spoolId);
        if (loaded || current.spoolId < 0 || pSpoolManager->IsDone()) {
            void* buffer = loaded ? pSpoolManager->TakeBuffer(current.spoolId) : nullptr;
            ASSERT_HERE(owner != nullptr, "No owner");
            if (owner)
                owner->ApplyLoadedTexture(buffer, current.checksum, current.texpart, current.fileName, current.setId,
                                          current.split);
            // TakeBuffer leaves the buffer to this function, so it is valid for the skater only
            // during ApplyLoadedTexture.
            if (buffer)
                Mem_Delete(buffer);
            busy = 0;
            // Must be worked out before start() below marks the next entry done. With two files
            // queued, the first arrival gives false and the second true.
            result = !waiting();
        }
    }
    if (!busy && waiting())
        start();
    FileIO_SetSubDir(saved);
    return result;
}
