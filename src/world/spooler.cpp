/*
 * Loads a list of files one after another in the background, a slice per frame-style call. Add
 * fills the entries, Start begins the first, and each Update advances the current load and starts
 * the next once it is finished. Files with a psx extension go through the region loader and its
 * queue, and others are read into a heap block that TakeBuffer hands to the caller. The file
 * channel's flag stays raised while the list runs and drops when it is exhausted. Reset finishes
 * the load under way, releases what was not taken and empties the list.
 */
#include "world/spooler.h"

#include <cstring>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "base/mem.h"
#include "platform/reset.h"
#include "world/spool.h"

SSpoolerState gSpooler;
SpoolManager*& pSpoolManager = gSpooler.pSpoolManager;

namespace {

// The file channel belongs to the spooler between its calls; its own calls
// run with the flag cleared so they pass the channel's checks.
class ChannelInUse {
public:
    // The destructor raises the flag again on every return path, so code that wants it left at 0
    // must clear it after this object's scope has closed.
    ChannelInUse() { FileIOSpoolerActive = 0; }
    ~ChannelInUse() { FileIOSpoolerActive = 1; }
    ChannelInUse(const ChannelInUse&) = delete;
    ChannelInUse& operator=(const ChannelInUse&) = delete;
};

bool hasPsxExtension(const char* ext) { return std::strcmp(ext, "psx") == 0 || std::strcmp(ext, "PSX") == 0; }

} // namespace

SpoolManager::SpoolManager()
{
    count = current = spooling = 0;
    FileIOSpoolerActive = 0;
    for (SSpoolEntry& e : entries) {
        e = SSpoolEntry{};
        e.region = -1;
        e.padSize = -1;
    }
}

SpoolManager::~SpoolManager() { Reset(); }

bool SpoolManager::validIndex(int index) const
{
    ASSERT_HERE(index >= 0 && index < count, "Bad spool entry %d", index);
    return index >= 0 && index < count;
}

// Returns the entry's index, which stays valid until Reset, or -1 when the entry is refused. A
// file added while the list runs is picked up by it; after the list has run out, Start must be
// called again and resumes at the new entry.
int SpoolManager::Add(const char* name, bool forceRaw, int heap, int padSize)
{
    ASSERT_HERE(count < kSpoolerMaxEntries, "Too many spooled items");
    if (count >= kSpoolerMaxEntries)
        return -1;
    if (name == nullptr)
        name = "";
    const char* dot = std::strchr(name, '.');
    ASSERT_HERE(dot != nullptr, "irregular file name %s", name);
    if (dot == nullptr)
        return -1;
    const bool psx = !forceRaw && hasPsxExtension(dot + 1);
    // A psx entry is stored without its extension: "abc.psx" keeps 3 characters, so later lookups
    // must ask for "abc". With forceRaw, or any other extension, the whole name is kept.
    const size_t stored = psx ? size_t(dot - name) : std::strlen(name);
    ASSERT_HERE(stored < sizeof entries[0].name, "file name %s too long to spool", name);
    if (stored >= sizeof entries[0].name)
        return -1;
    ASSERT_HERE(heap == SMALLHEAP || heap == BIGHEAP, "Unrecognized heap");
    if (heap != SMALLHEAP && heap != BIGHEAP)
        return -1;

    SSpoolEntry& e = entries[count];
    e = SSpoolEntry{};
    std::memcpy(e.name, name, stored);
    e.name[stored] = '\0';
    e.isPSX = psx ? 1 : 0;
    e.region = -1;
    e.heap = heap;
    e.padSize = padSize;
    return count++;
}

// Starts the entry's load. A file that cannot be loaded is reported and left
// unloaded, with no block, so that nobody takes a buffer that holds no file.
bool SpoolManager::beginEntry(SSpoolEntry& e)
{
    ChannelInUse channel;
    if (e.isPSX) {
        // Type 2 is a raw load; the region keeps the data, so this entry's buffer stays null.
        e.region = Spool_PSX(e.name, 2, 1, 1);
        ASSERT_HERE(e.region >= 0, "file %s not found", e.name);
        return e.region >= 0;
    }
    const int size = FileIO_Open(e.name);
    ASSERT_HERE(size > 0, "file %s not found", e.name);
    if (size <= 0) {
        FileIO_Close();
        return false;
    }
    unsigned blockSize = unsigned(size);
    // A padSize of -1 means the block is exactly the file's size. Otherwise a 100-byte file with a
    // pad of 160 gets a 160-byte block, while fileSize stays 100.
    if (e.padSize != -1) {
        ASSERT_HERE(size <= e.padSize, "Specified pad size is smaller than actual file size for %s", e.name);
        // A pad smaller than the file would let the read run past the block.
        if (size <= e.padSize)
            blockSize = unsigned(e.padSize);
    }
    e.buffer = Mem_New(blockSize, e.heap, 1, nullptr);
    ASSERT_HERE(e.buffer != nullptr, "not enough memory for %s", e.name);
    if (e.buffer == nullptr) {
        FileIO_Close();
        return false;
    }
    e.fileSize = size;
    FileIO_Load(e.buffer);
    return true;
}

void SpoolManager::startFrom()
{
    // An entry that cannot start is passed over with loaded still 0, so one bad file does not hold
    // up those behind it.
    while (current < count) {
        if (beginEntry(entries[current]))
            return;
        ++current;
    }
    spooling = 0;
    FileIOSpoolerActive = 0;
}

void SpoolManager::Start()
{
    spooling = 1;
    FileIOSpoolerActive = 1;
    startFrom();
}

// A .psx entry is done once the load queue has also parsed and retired its
// request; before that, releasing its region would leave the request behind.
bool SpoolManager::entryFinished(const SSpoolEntry& e) const
{
    if (FileIOStatus != 0)
        return false;
    return !e.isPSX || !Spool_IsBusy();
}

void SpoolManager::Update()
{
    if (spooling != 1 || current >= count)
        return;
    SSpoolEntry& e = entries[current];
    {
        ChannelInUse channel;
        FileIO_Continue();
        if (e.isPSX)
            Spool_Update();
    }
    // The channel object's scope has ended by here. startFrom must run after it, because the 0 it
    // writes to the flag at the end of the list would otherwise be overwritten with 1.
    if (!entryFinished(e))
        return;
    e.loaded = 1;
    ++current;
    startFrom();
}

bool SpoolManager::IsLoaded(int index) const { return validIndex(index) && entries[index].loaded != 0; }

bool SpoolManager::IsLoaded(const char* name) const
{
    for (int i = 0; i < count; i++)
        if (name && std::strcmp(entries[i].name, name) == 0)
            return entries[i].loaded != 0;
    ASSERT_HERE(false, "file %s not in spool queue", name ? name : "(null)");
    return false;
}

void* SpoolManager::TakeBuffer(int index)
{
    if (!validIndex(index))
        return nullptr;
    SSpoolEntry& e = entries[index];
    ASSERT_HERE(!e.isPSX, "can't get buffer for %s, not right file type", e.name);
    if (e.isPSX)
        return nullptr;
    // The caller owns the block from here on. Clearing loaded makes Kill pass the entry over, and
    // IsLoaded reports false for it afterwards.
    void* block = e.buffer;
    e.buffer = nullptr;
    e.loaded = 0;
    return block;
}

void* SpoolManager::TakeBuffer(const char* name)
{
    // Entries already taken are skipped, so a name queued twice yields its second block on the
    // second call.
    for (int i = 0; i < count; i++)
        if (name && entries[i].loaded && std::strcmp(entries[i].name, name) == 0)
            return TakeBuffer(i);
    ASSERT_HERE(false, "file %s not available for consumption", name ? name : "(null)");
    return nullptr;
}

bool SpoolManager::IsQueued(const char* name) const
{
    for (int i = 0; i < count; i++)
        if (name && std::strcmp(entries[i].name, name) == 0)
            return true;
    return false;
}

void SpoolManager::Kill(int index)
{
    if (index < 0 || index >= kSpoolerMaxEntries)
        return;
    SSpoolEntry& e = entries[index];
    if (!e.loaded)
        return;
    if (e.isPSX) {
        ASSERT_HERE(e.buffer == nullptr, "file %s still being loaded", e.name);
        if (e.region >= 0) {
            Spool_ProcessPSX(e.region);
            Spool_ClearRegionByName(e.name);
            SpoolSync();
        }
        e.region = -1;
        e.loaded = 0;
        return;
    }
    ASSERT_HERE(e.buffer != nullptr, "can't kill file %s, no memory buffer", e.name);
    if (e.buffer != nullptr)
        Mem_Delete(e.buffer);
    e.buffer = nullptr;
    e.loaded = 0;
}

void SpoolManager::Reset()
{
    // The current load is completed rather than abandoned, since its block or region is still
    // being filled. Marking it loaded lets the Kill loop below release it.
    if (spooling && current < count) {
        SSpoolEntry& e = entries[current];
        FileIOSpoolerActive = 0;
        if (e.isPSX)
            SpoolSync();
        else
            FileIO_Sync();
        e.loaded = 1;
    }
    for (int i = 0; i < kSpoolerMaxEntries; i++)
        Kill(i);
    count = current = spooling = 0;
    FileIOSpoolerActive = 0;
}

void SpoolManager_Create()
{
    ASSERT_HERE(pSpoolManager == nullptr, "Spool Manager already created");
    if (pSpoolManager != nullptr)
        return;
    pSpoolManager = new SpoolManager();
}

void SpoolManager_Delete()
{
    if (pSpoolManager == nullptr)
        return;
    delete pSpoolManager;
    pSpoolManager = nullptr;
}

void Spooler_SpiralOrder(int* order, int count, int start)
{
    if (order == nullptr || count <= 0)
        return;
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder: with count 5, -1 becomes 4.
    auto wrap = [count](int i) { return ((i % count) + count) % count; };
    int n = 0;
    order[n++] = wrap(start);
    // Steps outwards from start, upper neighbour first: count 5 and start 1 give 1, 2, 0, 3, 4.
    // The inner test stops an even count from writing one index too many.
    for (int k = 1; n < count; k++) {
        order[n++] = wrap(start + k);
        if (n < count)
            order[n++] = wrap(start - k);
    }
}

// The manager's block goes with the game heap, which the memory reset drops.
void Spooler_ResetForTest() { gSpooler = {}; }
CORVEL_RESET("spooler", 420, Spooler_ResetForTest)
