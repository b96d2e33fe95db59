/*
 * Loads code images, patches them for the place they land at and keeps a doubly linked list of
 * them, found by the hash of their name. Reloc_Load reads the image and its relocation list, has
 * Reloc_Apply check and patch, and records the module only if that succeeded. The record owns the
 * image until Reloc_UnloadByHash frees both. Since modules are compared by hash alone, two names
 * with equal hashes count as one module.
 */
#include "base/reloc.h"

#include <cstdio>
#include <cstring>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "base/mem.h"
#include "platform/reset.h"

SRelocState gReloc;

reloc_mod*& RelocModules = gReloc.RelocModules;

namespace {

// Read as an entry this would be offset 0xFFFFFFFC, which no 32-bit image size can hold, so it
// cannot hide a valid patch.
constexpr uint32_t kListEnd = 0xFFFFFFFFu;

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: 78 56 34 12
// reads as 0x12345678.
uint32_t readWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeWord(uint8_t* p, uint32_t w)
{
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

// Reloc_Load gives this to each record as its clear function, so unloading such a module makes the
// report before the memory is freed.
void notLoaded(reloc_mod*)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(false, "relocatable function not loaded.");
}

reloc_mod* findModule(uint32_t hash)
{
    for (reloc_mod* m = RelocModules; m; m = m->next)
        if (m->nameHash == hash)
            return m;
    return nullptr;
}

// One pass over the list: checks every entry against the image, and patches
// only when `patch` is set.
bool walkList(const uint8_t* list, uint32_t listBytes, uint8_t* code, uint32_t codeBytes, uint32_t base, bool patch)
{
    uint32_t at = 0;
    for (;;) {
        // Testing the size first keeps listBytes - 4 from wrapping below zero. In an 8-byte list,
        // words may start at 0 and 4.
        if (listBytes < 4 || at > listBytes - 4) {
            DEBUG_printf("Relocation list runs past its %u bytes without its end mark\n", unsigned(listBytes));
            return false;
        }
        const uint32_t entry = readWord(list + at);
        at += 4;
        if (entry == kListEnd)
            return true;
        const uint32_t offset = entry & ~3u;
        const uint32_t kind = entry & 3u;
        if (codeBytes < 4 || offset > codeBytes - 4) {
            DEBUG_printf("Relocation at offset 0x%X lies outside the %u-byte image\n", unsigned(offset),
                         unsigned(codeBytes));
            return false;
        }
        uint32_t target = 0;
        if (kind == 1) {
            if (at > listBytes - 4) {
                DEBUG_printf("Relocation list runs past its %u bytes without its end mark\n", unsigned(listBytes));
                return false;
            }
            // The target word is consumed in the checking pass too, so both passes step through
            // the list alike.
            target = readWord(list + at);
            at += 4;
        }
        if (!patch)
            continue;
        uint8_t* p = code + offset;
        const uint32_t w = readWord(p);
        switch (kind) {
        case 0: writeWord(p, w + base); break;
        // The low half is added as a signed number, so 0x8000 rounds the high half up to make up
        // for it: an address of 0x80018000 needs 0x8002 here, and 0x80020000 - 0x8000 gives it
        // back.
        case 1: writeWord(p, (w & 0xFFFF0000u) | (((target + base + 0x8000u) >> 16) & 0xFFFFu)); break;
        case 2: writeWord(p, (w & 0xFFFF0000u) | ((w + base) & 0xFFFFu)); break;
        // The low 26 bits hold a jump target counted in words, so the base is added divided by 4
        // and the opcode bits above are kept.
        default: writeWord(p, (w & 0xFC000000u) | ((w + base / 4) & 0x03FFFFFFu)); break;
        }
    }
}

bool fileName(char (&out)[256], const char* name, const char* extension)
{
    const int n = std::snprintf(out, sizeof out, "%s%s", name, extension);
    // snprintf returns the length it needed, so 256 or more means the name was cut, and a negative
    // value means it failed.
    return n > 0 && size_t(n) < sizeof out;
}

} // namespace

void Reloc_Init() {}

uint32_t Reloc_NameHash(const char* name)
{
    uint32_t h = 0xFFFFFFFFu;
    for (const char* p = name; p && *p; ++p) {
        // Only the low 8 bits of b are tested, one a round, so the sign bits shifted in from above
        // never count.
        int8_t b = int8_t(uint8_t(*p) ^ uint8_t(h));
        for (int i = 0; i < 8; ++i) {
            h = (h << 1) | (h >> 31);
            if (b & 1)
                h ^= 0xEDB88320u;
            b = int8_t(b >> 1);
        }
    }
    return h;
}

bool Reloc_Apply(const void* relocList, uint32_t listBytes, void* code, uint32_t codeBytes, uint32_t base)
{
    if (!code || (!relocList && listBytes != 0))
        return false;
    const auto* list = static_cast<const uint8_t*>(relocList);
    auto* image = static_cast<uint8_t*>(code);
    // Checked whole before the first patch, so a bad list changes nothing.
    if (!walkList(list, listBytes, image, codeBytes, base, false))
        return false;
    return walkList(list, listBytes, image, codeBytes, base, true);
}

void Reloc_Load(const char* name, int heap)
{
    if (!name)
        return;
    const uint32_t hash = Reloc_NameHash(name);
    if (findModule(hash))
        return;
    char binName[256], relName[256];
    if (!fileName(binName, name, ".bin") || !fileName(relName, name, ".rel")) {
        DEBUG_printf("Module name too long: %s\n", name);
        return;
    }
    char* code = FileIO_OpenLoad(binName, heap);
    char* list = FileIO_OpenLoad(relName, heap);
    // The blocks are at least as long as their files.
    const uint32_t codeBytes = uint32_t(Mem_GetBlockSize(code));
    // A block longer than its file does no harm to the list, as the walk stops at the end mark.
    const uint32_t listBytes = uint32_t(Mem_GetBlockSize(list));
    // The image's place in the game's memory block stands for its address.
    const uint32_t base = Mem_ArenaOffset(code);
    const bool applied = Reloc_Apply(list, listBytes, code, codeBytes, base);
    // The list serves only the patching and is freed whether or not it was accepted.
    Mem_Delete(list);
    if (!applied) {
        DEBUG_printf("Module %s not loaded: bad relocation list\n", name);
        Mem_Delete(code);
        return;
    }
    auto* m = static_cast<reloc_mod*>(Mem_NewAligned(sizeof(reloc_mod), SMALLHEAP, 1));
    // The zeros leave the user functions absent and prev null, as the front of the list requires.
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->clear = notLoaded;
    m->code = code;
    m->nameHash = hash;
    m->next = RelocModules;
    if (RelocModules)
        RelocModules->prev = m;
    RelocModules = m;
}

void Reloc_Unload(const char* name)
{
    if (name)
        Reloc_UnloadByHash(Reloc_NameHash(name));
}

void Reloc_UnloadByHash(uint32_t hash)
{
    reloc_mod* m = findModule(hash);
    if (!m)
        return;
    // The clear function runs while the record and its image still exist; the record goes last
    // because its links are read until then.
    if (m->clear)
        m->clear(m);
    Mem_Delete(m->code);
    if (m->prev)
        m->prev->next = m->next;
    else
        RelocModules = m->next;
    if (m->next)
        m->next->prev = m->prev;
    Mem_DeleteAligned(m);
}

int Reloc_CallUserFunction(const char* name, int index, int a, int b)
{
    reloc_mod* m = name ? findModule(Reloc_NameHash(name)) : nullptr;
    // The index is tested before the table is read; a missing module, a bad index and an absent
    // function all end in the same report.
    if (m && index >= 0 && index < kRelocUserFunctions && m->userFunctions[index])
        return m->userFunctions[index](a, b);
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(false, "Bad user function call");
    return 0;
}

void Reloc_ResetForTest() { gReloc = {}; }
CORVEL_RESET("reloc", 290, Reloc_ResetForTest)
