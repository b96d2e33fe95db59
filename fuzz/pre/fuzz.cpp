// Packed archives: an image adopted by the archive manager, every name in it
// looked up, then unloaded. Answers lie inside the image and agree with a
// plain walk of the format; unloading gives every game-heap byte back.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/pre.h"
#include "support.h"
#include "support/gameheap.h"

namespace {

// An entry as the walk expects the manager to answer for it; offset is where the data begins,
// counted from the start of the image, not where the name does.
struct Entry {
    std::string name;
    size_t offset;
    uint32_t size;
};

// Built byte by byte, so p needs no alignment; the casts come before the shifts so that a top byte
// of 0x80 or more never shifts into an int's sign bit.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The entries a reader can reach before the first one that does not fit.
std::vector<Entry> walk(const uint8_t* image, size_t size)
{
    std::vector<Entry> entries;
    if (size < 4)
        return entries;
    // Signed, so a count with the top bit set gives no entries; one that is too large just runs
    // until the image ends.
    const int32_t count = int32_t(le32(image));
    size_t pos = 4;
    for (int32_t i = 0; i < count && pos < size; ++i) {
        const void* nul = std::memchr(image + pos, 0, size - pos);
        if (nul == nullptr)
            break;
        const size_t nameLen = size_t(static_cast<const uint8_t*>(nul) - (image + pos));
        // The name and its terminator are padded to a multiple of four: "abc" takes 4 bytes,
        // "abcd" takes 8.
        const size_t sizePos = pos + ((nameLen + 4) & ~size_t(3));
        if (sizePos + 4 > size)
            break;
        const uint32_t dataSize = le32(image + sizePos);
        const size_t dataPos = sizePos + 4;
        // The check above keeps dataPos within size, so the subtraction cannot wrap. Sizes over
        // 0x7FFFFFFF end the walk because FindFile reports a size through an int.
        if (dataSize > 0x7FFFFFFFu || dataSize > size - dataPos)
            break;
        entries.push_back({std::string(reinterpret_cast<const char*>(image + pos), nameLen), dataPos, dataSize});
        // The padding may carry pos past the end when the last data is unpadded; the loop
        // condition stops there, before size - pos could wrap.
        pos = dataPos + ((size_t(dataSize) + 3) & ~size_t(3));
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    static GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
    if (size > 1000000)
        return 0;
    // Taken before the manager exists, so the closing check covers its memory as well as the
    // image's.
    const int used0 = Used[0], used1 = Used[1];
    PRE_CreateManager();

    void* block = Mem_New(unsigned(size), BIGHEAP, 0, nullptr);
    FUZZ_CHECK(block != nullptr, "no room for an image of %zu bytes", size);
    if (size > 0)
        std::memcpy(block, data, size);
    // The block is never freed here: it has to go with the unload, or the closing byte count is
    // off.
    gPREManager->Adopt(block, "fuzz.pre", int(size));
    FUZZ_CHECK(gPREManager->IsLoaded("fuzz.pre"), "adopted image not loaded");
    const auto* base = static_cast<const uint8_t*>(block);

    // Walked over the input, not the adopted block, so the expected answers do not depend on what
    // the manager does to its copy.
    const std::vector<Entry> entries = walk(data, size);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // The first entry of a name answers for it.
        size_t first = i;
        // With names A, B, A the third lookup is held to entry 0's offset and size.
        for (size_t j = 0; j < i; ++j)
            if (entries[j].name == e.name) {
                first = j;
                break;
            }
        // An answer that leaves the size unset fails: -1 reads as 0xFFFFFFFF, above any size the
        // walk accepts.
        int found = -1;
        const auto* hit = static_cast<const uint8_t*>(gPREManager->FindFile(e.name.c_str(), &found));
        FUZZ_CHECK(hit != nullptr, "entry %zu \"%s\" not found", i, e.name.c_str());
        FUZZ_CHECK(hit == base + entries[first].offset && uint32_t(found) == entries[first].size,
                   "entry \"%s\" answered at %td, %d bytes; it is at %zu, %u bytes", e.name.c_str(), hit - base, found,
                   entries[first].offset, entries[first].size);
    }
    // Names that are not there, and names cut short or run on.
    const std::string probes[] = {"", "fuzz.pre", "no such file", entries.empty() ? "x" : entries[0].name + "x",
                                  entries.empty() || entries[0].name.empty() ? "y" : entries[0].name.substr(1)};
    for (const std::string& name : probes) {
        // A made-up name may still be in the archive by chance, so the walk's entries decide
        // whether a hit is right.
        bool present = false;
        for (const Entry& e : entries)
            present = present || e.name == name;
        int found = -1;
        const auto* hit = static_cast<const uint8_t*>(gPREManager->FindFile(name.c_str(), &found));
        if (hit == nullptr) {
            FUZZ_CHECK(!present, "\"%s\" is in the archive but not found", name.c_str());
            continue;
        }
        FUZZ_CHECK(hit >= base + 4 && found >= 0 && size_t(hit - base) + size_t(found) <= size,
                   "\"%s\" answered outside the image", name.c_str());
        FUZZ_CHECK(present, "\"%s\" found but not in the archive", name.c_str());
    }

    gPREManager->Unload("fuzz.pre");
    FUZZ_CHECK(!gPREManager->IsLoaded("fuzz.pre"), "unloaded image still loaded");
    FUZZ_CHECK(gPREManager->FindFile(entries.empty() ? "x" : entries[0].name.c_str(), nullptr) == nullptr,
               "an unloaded image still answers");
    PRE_DeleteManager();
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game heap bytes in use %d/%d, were %d/%d", Used[0], Used[1],
               used0, used1);
    return 0;
}
