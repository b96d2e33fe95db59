// The texture list file "cretex.bin": any image is read into the texture and
// texture-set tables, through the file channel and from memory alike. The
// tables stay inside their bounds, every name inside its field, every set's
// textures in the texture table and every family root before its members;
// the lookups answer ids of the table, and freeing the database gives every
// game-heap byte back.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/custom/cretexset.h"
#include "support.h"
#include "support/gameheap.h"

namespace {

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

void CheckTables(CreateTextureSetDatabase& db)
{
    const CreateTextureDatabase& t = db.textureDatabase;
    FUZZ_CHECK(t.count >= 0 && t.count <= kCreateMaxTextures, "%d textures", t.count);
    for (int i = 0; i < t.count; i++) {
        FUZZ_CHECK(t.textures[i].index == i, "texture %d has index %d", i, t.textures[i].index);
        FUZZ_CHECK(Terminated(t.textures[i].name, sizeof t.textures[i].name), "texture %d name runs on", i);
        for (const char* c = t.textures[i].name; *c; c++)
            FUZZ_CHECK(!(*c >= 'A' && *c <= 'Z'), "texture %d name not lower case", i);
    }
    FUZZ_CHECK(db.count >= 0 && db.count <= kCreateMaxSets, "%d sets", db.count);
    FUZZ_CHECK(db.legsOptionCount >= 0 && db.legsOptionCount <= kCreateMaxLegsOptions, "%d legs options",
               db.legsOptionCount);
    for (int i = 0; i < db.count; i++) {
        const SCreateTextureSet& s = db.sets[i];
        FUZZ_CHECK(s.id == i, "set %d has id %d", i, s.id);
        FUZZ_CHECK(s.type == 0 || s.type == 1 || s.type == 4 || s.type == 5 || s.type == 6, "set %d type %d", i,
                   s.type);
        FUZZ_CHECK(Terminated(s.variantName, sizeof s.variantName) && Terminated(s.displayName, sizeof s.displayName),
                   "set %d name runs on", i);
        FUZZ_CHECK(s.textureCount >= 0 && s.textureCount <= kCreateSetTextures, "set %d has %d textures", i,
                   s.textureCount);
        for (int k = 0; k < s.textureCount; k++)
            FUZZ_CHECK(s.textures[k] >= t.textures && s.textures[k] < t.textures + t.count,
                       "set %d texture %d outside the table", i, k);
        if (s.rootId != -1) {
            FUZZ_CHECK(s.rootId >= 0 && s.rootId < i, "set %d root %d", i, s.rootId);
            FUZZ_CHECK(db.sets[s.rootId].type == s.type && db.sets[s.rootId].rootId == -1, "set %d root is no root", i);
        }
        // Lookups answer ids of the table and come round.
        const CRETEX_ID root = db.FindRoot(-1, i);
        FUZZ_CHECK(root >= 0 && root <= i && db.sets[root].type == s.type, "set %d found root %d", i, root);
        for (int d : {1, -1}) {
            const CRETEX_ID next = db.CycleSet(s.rootId, i, d);
            FUZZ_CHECK(next >= 0 && next < db.count && db.sets[next].type == s.type, "set %d cycled to %d", i, next);
        }
    }
    for (int type = 0; type < 8; type++) {
        const CRETEX_ID first = db.FindFirstOfType(type);
        FUZZ_CHECK(first == -1 || (first >= 0 && first < db.count), "first of type %d is %d", type, first);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    static GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
    if (size > 200000)
        return 0;
    FileIO_Init();
    const int used0 = Used[0], used1 = Used[1];
    fuzz::WriteFile("data/cretex.bin", std::string(reinterpret_cast<const char*>(data), size));

    auto* fromFile = new CreateTextureSetDatabase;
    CheckTables(*fromFile);
    auto* fromMemory = new CreateTextureSetDatabase;
    fromMemory->Parse(data, size);
    FUZZ_CHECK(fromMemory->count == fromFile->count &&
                   fromMemory->textureDatabase.count == fromFile->textureDatabase.count,
               "the file and memory disagree");
    for (int i = 0; i < fromFile->count; i++)
        FUZZ_CHECK(fromMemory->sets[i].textureCount == fromFile->sets[i].textureCount &&
                       std::strcmp(fromMemory->sets[i].displayName, fromFile->sets[i].displayName) == 0,
                   "set %d differs", i);
    // A second read of the same data gives the same tables, not more.
    fromMemory->Parse(data, size);
    FUZZ_CHECK(fromMemory->count == fromFile->count, "a second read counts %d sets, not %d", fromMemory->count,
               fromFile->count);
    delete fromFile;
    delete fromMemory;
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game heap bytes in use %d/%d, were %d/%d", Used[0], Used[1],
               used0, used1);
    return 0;
}
