// Relocatable modules: the patch list applied inside the image's bounds, the
// name hash, and the loader's records (it never runs code from a file).
#include "base/reloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/tempdir.h"

namespace {

// Ends a patch list. Its low two bits are set, so unless the mark is recognised before an entry is
// split into offset and kind, it would read as a kind 3 patch.
constexpr uint32_t kEnd = 0xFFFFFFFFu;

// Packs each word low byte first whatever the host's byte order, so 0x11223344 becomes 44 33 22
// 11.
std::vector<uint8_t> bytesOf(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

// Reads back what bytesOf packs. Each byte is widened before its shift, because a byte of 0x80 or
// more shifted left by 24 as a plain int would reach the sign bit. The caller keeps offset + 3
// inside the image.
uint32_t wordAt(const std::vector<uint8_t>& image, size_t offset)
{
    return uint32_t(image[offset]) | uint32_t(image[offset + 1]) << 8 | uint32_t(image[offset + 2]) << 16 |
           uint32_t(image[offset + 3]) << 24;
}

class Relocation : public ::testing::Test {
protected:
    void SetUp() override { StartTestLog(); }
    // A list entry is a word's byte offset with the patch kind in the low two bits, so offsets are
    // multiples of four: 16 | 3 is kind 3 at offset 16. Both sizes are passed in bytes, not words.
    bool apply(const std::vector<uint32_t>& list, std::vector<uint8_t>& image, uint32_t base)
    {
        const std::vector<uint8_t> l = bytesOf(list);
        return Reloc_Apply(l.data(), uint32_t(l.size()), image.data(), uint32_t(image.size()), base);
    }
    TempDir dir_;
};

TEST_F(Relocation, ListOfOnlyTheEndMarkChangesNothing)
{
    std::vector<uint8_t> image = bytesOf({0x11111111, 0x22222222});
    const std::vector<uint8_t> before = image;
    EXPECT_TRUE(apply({kEnd}, image, 0x00100000));
    EXPECT_EQ(image, before);
}

TEST_F(Relocation, EveryKindPatchesItsWord)
{
    std::vector<uint8_t> image = bytesOf({0xAAAA0000, 0xBBBB0000, 0x00000010, 0xABCD0010, 0x0C000010, 0xFFFFFFFF});
    // Kind 1 takes the high half of target + base, rounded for a sign-extended low half.
    ASSERT_TRUE(apply({0 | 1, 0x00001234, 4 | 1, 0x00008000, 8 | 0, kEnd}, image, 0x00100000));
    // 0x1234 + 0x100000 + 0x8000 is 0x109234, whose high half is 0x10. The word's own high half,
    // 0xAAAA, stays.
    EXPECT_EQ(wordAt(image, 0), 0xAAAA0010u);
    // 0x8000 + 0x100000 + 0x8000 is 0x110000. A low half of 0x8000 counts as negative once
    // sign-extended, so the high half has to be one more.
    EXPECT_EQ(wordAt(image, 4), 0xBBBB0011u);
    EXPECT_EQ(wordAt(image, 8), 0x00100010u);
    ASSERT_TRUE(apply({12 | 2, 16 | 3, 20 | 3, kEnd}, image, 0x00123456));
    EXPECT_EQ(wordAt(image, 12), 0xABCD3466u); // low half of W + base
    // 0x123456 / 4 drops its remainder and gives 0x48D15; adding the field's 0x10 makes 0x48D25.
    EXPECT_EQ(wordAt(image, 16), 0x0C048D25u); // low 26 bits + base / 4, top 6 kept
    // 0x3FFFFFF + 0x48D15 is 0x4048D14, and the carry into bit 26 is dropped rather than changing
    // the top six bits.
    EXPECT_EQ(wordAt(image, 20), 0xFC048D14u); // the 26-bit field wraps
}

// Each list except the empty one opens with a valid patch at offset 0, so a loader that wrote
// patches before finding the bad entry would leave the image changed.
TEST_F(Relocation, PatchOrListPastItsBoundsIsRefusedWhole)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> list;
        const char* logged;
    };
    const Case cases[] = {
        {"offset at the end", {0 | 0, 16 | 0, kEnd}, "outside the 16-byte image"},
        {"offset far past", {0 | 0, 0xFFFFFFF0u | 2, kEnd}, "outside the 16-byte image"},
        {"no end mark", {0 | 0, 4 | 0}, "without its end mark"},
        {"kind 1 without its target", {0 | 0, 4 | 1}, "without its end mark"},
        {"empty list", {}, "without its end mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartTestLog();
        std::vector<uint8_t> image = bytesOf({1, 2, 3, 4});
        const std::vector<uint8_t> before = image;
        EXPECT_FALSE(apply(c.list, image, 0x00100000));
        EXPECT_EQ(image, before); // the good first entry was not applied either
        EXPECT_NE(TestLog().find(c.logged), std::string::npos) << TestLog();
    }
    // The last whole word still counts as inside: offset 12 plus 4 bytes ends exactly at 16.
    std::vector<uint8_t> image = bytesOf({1, 2, 3, 4});
    EXPECT_TRUE(apply({12 | 0, kEnd}, image, 0x100));
    EXPECT_EQ(wordAt(image, 12), 0x104u);
}

// From tests/base/reloc_hash_expected.py, which follows the hash's steps as
// written, independently of this code.
TEST(RelocNameHash, KnownValuesKeepCase)
{
    // The last name holds a byte above 0x7F, whose value as a plain char depends on the platform's
    // signedness; the fixed hash pins one reading of it.
    const struct {
        const char* name;
        uint32_t hash;
    } cases[] = {
        {"", 0xFFFFFFFFu},         {"a", 0x7D3BFBF0u},           {"MainMenu", 0xAB44F9CEu},
        {"mainmenu", 0xD12AF375u}, {"options\xe9", 0x944D1A3Au},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reloc_NameHash(c.name), c.hash) << c.name;
}

// Adds a game heap and the file channel to the fixture. heap_ can be built from dir_ because base
// class members are constructed before derived ones.
class ModuleLoader : public Relocation {
protected:
    GameHeapScope heap_{dir_};
    void SetUp() override
    {
        Relocation::SetUp();
        FileIO_Init();
    }
    // Runs before heap_ is destroyed, so modules left behind by a failed assertion are unloaded
    // while their memory still exists. The loop relies on each unload by the head's own hash
    // removing a record.
    void TearDown() override
    {
        while (RelocModules)
            Reloc_UnloadByHash(RelocModules->nameHash);
    }
    // Building the strings from iterator pairs keeps zero bytes, which are common in code words
    // and would end a C string early.
    void writeModule(const std::string& name, const std::vector<uint32_t>& code, const std::vector<uint32_t>& rel)
    {
        const std::vector<uint8_t> c = bytesOf(code), r = bytesOf(rel);
        dir_.write("data/" + name + ".bin", std::string(c.begin(), c.end()));
        dir_.write("data/" + name + ".rel", std::string(r.begin(), r.end()));
    }
    static int moduleCount()
    {
        int n = 0;
        for (reloc_mod* m = RelocModules; m; m = m->next)
            ++n;
        return n;
    }
};

TEST_F(ModuleLoader, LoadsRelocatesAndRecordsOnceWithoutRunningTheCode)
{
    const int usedBefore = Used[BIGHEAP], smallBefore = Used[SMALLHEAP];
    writeModule("menu", {0x03E00008, 0x00000040, 0}, {4 | 0, kEnd});
    Reloc_Load("menu", BIGHEAP);
    ASSERT_EQ(moduleCount(), 1);
    reloc_mod* m = RelocModules;
    EXPECT_EQ(m->nameHash, Reloc_NameHash("menu"));
    const uint32_t base = Mem_ArenaOffset(m->code);
    uint32_t patched;
    std::memcpy(&patched, m->code + 4, 4);
    EXPECT_EQ(patched, 0x40u + base);
    for (RelocUserFunction f : m->userFunctions)
        EXPECT_EQ(f, nullptr);

    // The same name again: still one module, not patched twice.
    Reloc_Load("menu", BIGHEAP);
    EXPECT_EQ(moduleCount(), 1);
    // A second patch would leave 0x40 + 2 * base here.
    std::memcpy(&patched, m->code + 4, 4);
    EXPECT_EQ(patched, 0x40u + base);

    writeModule("opts", {0}, {kEnd});
    Reloc_Load("opts", BIGHEAP);
    ASSERT_EQ(moduleCount(), 2);
    EXPECT_EQ(RelocModules->nameHash, Reloc_NameHash("opts")); // newest first
    EXPECT_EQ(RelocModules->next->prev, RelocModules);

    EXPECT_EQ(Reloc_CallUserFunction("menu", 0, 1, 2), 0);
    EXPECT_NE(TestLog().find("Bad user function call"), std::string::npos);
    EXPECT_EQ(Reloc_CallUserFunction("absent", 0, 1, 2), 0);

    // This is the older of the two records, so the removal takes the list's tail and leaves the
    // other as a head without a predecessor.
    Reloc_Unload("menu");
    EXPECT_NE(TestLog().find("relocatable function not loaded."), std::string::npos);
    ASSERT_EQ(moduleCount(), 1);
    EXPECT_EQ(RelocModules->prev, nullptr);
    Reloc_Unload("menu"); // not loaded: nothing
    Reloc_Unload("opts");
    EXPECT_EQ(RelocModules, nullptr);
    EXPECT_EQ(Used[BIGHEAP], usedBefore);
    EXPECT_EQ(Used[SMALLHEAP], smallBefore);
}

// The code is two words, 8 bytes, so offset 64 lies outside it. The unchanged heap count shows
// that a refused module keeps no memory.
TEST_F(ModuleLoader, BadRelocationListLoadsNothing)
{
    const int usedBefore = Used[BIGHEAP];
    writeModule("broken", {1, 2}, {64 | 0, kEnd});
    Reloc_Load("broken", BIGHEAP);
    EXPECT_EQ(RelocModules, nullptr);
    EXPECT_EQ(Used[BIGHEAP], usedBefore);
    EXPECT_NE(TestLog().find("Module broken not loaded"), std::string::npos) << TestLog();
}

} // namespace
