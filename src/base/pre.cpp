/*
 * Keeps whole archive images in memory and serves the files packed in them by name. An image
 * enters a slot either read through the file layer or handed over as a ready block, and the slot
 * then owns it until unloading or destruction passes it to Mem_Delete. Lookups copy nothing: they
 * walk the image and return a pointer into it, so that pointer is good only while the archive
 * stays loaded.
 */
#include "base/pre.h"

#include <cstdint>
#include <cstring>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "base/mem.h"
#include "platform/reset.h"

SPREState gPRE;

PREManager*& gPREManager = gPRE.Manager;

namespace {

// Builds a little-endian value byte by byte, so neither the alignment of p nor the host's byte
// order matters: 10 01 00 00 (hex) gives 272.
std::int32_t readInt32(const unsigned char* p)
{
    std::uint32_t v =
        std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return std::int32_t(v);
}

// Slot names hold 15 characters; longer names are compared by what a slot keeps.
bool sameName(const char* slotName, const char* name)
{
    return std::strncmp(slotName, name, PREManager::kNameSize - 1) == 0;
}

} // namespace

PREManager::~PREManager()
{
    for (void*& buffer : mpBuffers) {
        if (buffer != nullptr)
            Mem_Delete(buffer);
        buffer = nullptr;
    }
}

// Overwrites the slot without freeing what it held, so callers pass an empty one. strncpy leaves
// no terminator when the name fills the field, hence the explicit one.
void PREManager::store(int slot, void* buffer, int size, const char* name)
{
    mpBuffers[slot] = buffer;
    mSizes[slot] = size;
    std::strncpy(mNames[slot], name, kNameSize - 1);
    mNames[slot][kNameSize - 1] = '\0';
}

void PREManager::Load(const char* name, int heap)
{
    int slot = 0;
    while (slot < kSlots && mpBuffers[slot] != nullptr)
        ++slot;
    // Checked before the file is opened, so a full table leaves nothing to undo.
    if (slot == kSlots) {
        DEBUG_printf("\nOut of PREManager slots");
        return;
    }
    if (name == nullptr)
        return;
    int size = FileIO_Open(name);
    // A missing archive must not turn into a 4 GB block; its files may still be on disk.
    if (size < 0) {
        DEBUG_printf("\nPRE file %s not found", name);
        FileIO_Close();
        return;
    }
    void* block = Mem_New(unsigned(size), heap, 1, nullptr);
    if (block == nullptr) {
        DEBUG_printf("\nMemory error loading %s", name);
        return;
    }
    // The slot is taken before the read is issued, so IsLoaded already answers true while the
    // contents may not be there yet; LoadSync adds the wait.
    store(slot, block, size, name);
    FileIO_Load(block);
}

void PREManager::LoadSync(const char* name, int heap)
{
    Load(name, heap);
    FileIO_Sync();
}

// The buffer must come from Mem_New, since the slot later frees it with Mem_Delete. When no slot
// is free, it stays the caller's.
void PREManager::Adopt(void* buffer, const char* name, int size)
{
    ASSERT_HERE(buffer != nullptr, "No PREBuffer");
    ASSERT_HERE(name != nullptr, "No filename");
    if (buffer == nullptr || name == nullptr)
        return;
    ASSERT_HERE(!IsLoaded(name), "File %s is already loaded", name);
    int slot = 0;
    while (slot < kSlots && mpBuffers[slot] != nullptr)
        ++slot;
    if (slot == kSlots) {
        DEBUG_printf("\nOut of PREManager slots");
        return;
    }
    // A negative size means unknown, and the block's size stands in. That is rounded up, so a
    // 10-byte request reports at least 12 and the walk's limit may lie a little past the real
    // data.
    store(slot, buffer, size >= 0 ? size : Mem_GetBlockSize(buffer), name);
}

void PREManager::Unload(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (mNames[slot][0] != '\0' && sameName(mNames[slot], name)) {
            mNames[slot][0] = '\0';
            if (mpBuffers[slot] != nullptr)
                Mem_Delete(mpBuffers[slot]);
            mpBuffers[slot] = nullptr;
            mSizes[slot] = 0;
            return;
        }
    }
}

bool PREManager::IsLoaded(const char* name)
{
    if (name == nullptr)
        return false;
    for (int slot = 0; slot < kSlots; ++slot)
        if (mpBuffers[slot] != nullptr && sameName(mNames[slot], name))
            return true;
    return false;
}

// The image is an entry count, then per entry a NUL-terminated name padded to 4 bytes, a 32-bit
// data size and the data, padded likewise. *size is written only on a match.
void* PREManager::findIn(int slot, const char* fileName, int* size)
{
    // Every read stays inside the slot's image: a truncated archive or an entry
    // that claims more bytes than the image holds ends the walk with a log line.
    const auto* base = static_cast<const unsigned char*>(mpBuffers[slot]);
    const std::int64_t limit = mSizes[slot];
    const std::size_t wanted = std::strlen(fileName);
    if (limit < 4) {
        DEBUG_printf("PRE %s: archive of %d bytes has no entry count\n", mNames[slot], mSizes[slot]);
        return nullptr;
    }
    std::int32_t count = readInt32(base);
    std::int64_t pos = 4;
    for (std::int32_t entry = 0; entry < count; ++entry) {
        if (pos >= limit) {
            DEBUG_printf("PRE %s: entry %d of %d lies past the end\n", mNames[slot], entry, count);
            return nullptr;
        }
        const void* nul = std::memchr(base + pos, 0, std::size_t(limit - pos));
        if (nul == nullptr) {
            DEBUG_printf("PRE %s: entry %d has no name end\n", mNames[slot], entry);
            return nullptr;
        }
        std::int64_t nameLen = static_cast<const unsigned char*>(nul) - (base + pos);
        // Adds the NUL and rounds up: a 5-character name at 4 takes 8 bytes, so its size sits at
        // 12 and its data at 16.
        std::int64_t sizePos = pos + ((nameLen + 1 + 3) & ~std::int64_t(3));
        if (sizePos + 4 > limit) {
            DEBUG_printf("PRE %s: entry %d has no size\n", mNames[slot], entry);
            return nullptr;
        }
        std::int32_t dataSize = readInt32(base + sizePos);
        std::int64_t dataPos = sizePos + 4;
        // The sum is in 64 bits, so a huge size cannot wrap past the check; data ending exactly at
        // the limit is accepted.
        if (dataSize < 0 || dataPos + dataSize > limit) {
            DEBUG_printf("PRE %s: entry %d claims %d bytes past the end\n", mNames[slot], entry, dataSize);
            return nullptr;
        }
        if (std::size_t(nameLen) == wanted && std::memcmp(base + pos, fileName, wanted) == 0) {
            *size = dataSize;
            return const_cast<unsigned char*>(base + dataPos);
        }
        // With 10 data bytes at 16, the next entry starts at 28. This may pass the limit after the
        // last entry, which does no harm as the loop then ends.
        pos = dataPos + ((std::int64_t(dataSize) + 3) & ~std::int64_t(3));
    }
    return nullptr;
}

void* PREManager::FindFile(const char* fileName, int* size)
{
    if (fileName == nullptr)
        return nullptr;
    int dummy = 0;
    if (size == nullptr)
        size = &dummy;
    // The highest slot wins when several archives hold the same file. Loading fills the lowest
    // empty slot, so an archive put into a freed slot 0 is searched last, however recent it is.
    for (int slot = kSlots - 1; slot >= 0; --slot) {
        if (mpBuffers[slot] == nullptr)
            continue;
        if (void* data = findIn(slot, fileName, size))
            return data;
    }
    return nullptr;
}

void PRE_CreateManager()
{
    ASSERT_HERE(gPREManager == nullptr, "PRE Manager already created");
    // The earlier manager could never be reached again: free it and its archives.
    delete gPREManager;
    gPREManager = new PREManager;
}

void PRE_DeleteManager()
{
    ASSERT_HERE(gPREManager != nullptr, "no PRE Manager to delete");
    delete gPREManager;
    gPREManager = nullptr;
}

void PRE_Check(const char* label)
{
    DEBUG_printf("\n====================\n");
    DEBUG_printf("Checking PRE: %s\n", label != nullptr ? label : "");
    // The cast keeps the low 32 bits of the address, which is what %x takes.
    DEBUG_printf("this PREManager is at %x\n", unsigned(reinterpret_cast<std::uintptr_t>(gPREManager)));
    bool anyLoaded = false;
    if (gPREManager != nullptr)
        for (int slot = 0; slot < PREManager::kSlots; ++slot)
            anyLoaded = anyLoaded || gPREManager->mpBuffers[slot] != nullptr;
    if (anyLoaded)
        DEBUG_printf("Not all slots are empty!!!\n");
    DEBUG_printf("====================\n");
}

void PRE_ResetForTest() { gPRE = {}; }
CORVEL_RESET("pre", 270, PRE_ResetForTest)
