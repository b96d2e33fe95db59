/*
 * Exercises the global archive manager from the outside: images are built in memory, copied into
 * game heap blocks and handed over, and lookups, slot use and log text are then checked. An image
 * is a word holding the entry count, then for each entry a padded name, a size word and padded
 * data. The fixture starts the log, then file I/O, then the manager, which every test shares
 * through gPREManager. Most checks go through adopt and find; tests that need the block's address,
 * or must free a refused block, call Adopt directly.
 */
#include "base/pre.h"

#include <gtest/gtest.h>

#include "support/gameheap.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "support/logfile.h"
#include "support/prefile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

using fixture::Bytes;
using fixture::PreArchive;

// Member order matters: the heap is built from dir, so dir comes first. Members are destroyed only
// after TearDown has run, so the manager is deleted while the heap it used still exists.
class Archives : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        PRE_CreateManager();
    }
    void TearDown() override
    {
        // One test deletes the manager itself and leaves the pointer null, and deleting again
        // would only log a complaint.
        if (gPREManager != nullptr)
            PRE_DeleteManager();
    }

public:
    // A memory block of exactly the image's size, handed to the manager.
    void adopt(const Bytes& image, const char* name)
    {
        // The block has no slack after the image, so its size is the true limit for a lookup. Once
        // the manager has taken it, the test must not free it.
        void* block = Mem_New(unsigned(image.size()), 1, 1, nullptr);
        std::memcpy(block, image.data(), image.size());
        gPREManager->Adopt(block, name, int(image.size()));
    }
    // The named file's bytes as the manager answers them, or "<none>".
    std::string find(const char* name)
    {
        // If a hit left size unwritten, the -1 would become a huge length and std::string would
        // throw, so the mistake cannot pass unnoticed.
        int size = -1;
        void* data = gPREManager->FindFile(name, &size);
        return data == nullptr ? "<none>" : std::string(static_cast<char*>(data), size_t(size));
    }
};

TEST_F(Archives, NamesAndDataArePaddedToWholeWords)
{
    // Offsets worked out by hand: "abc" takes 4 name bytes and its 5 data bytes
    // 8; "abcd" takes 8 name bytes; "x.bmp" 8; "e" 4 and its 1 data byte 4.
    Bytes image = PreArchive({{"abc", "12345"}, {"abcd", ""}, {"x.bmp", "wxyz"}, {"e", "!"}});
    // The count takes 4 bytes, then the entries take 4+4+8, 8+4+0, 8+4+4 and 4+4+4, which makes
    // 60. A four-letter name needs 8 bytes because its terminator starts a second word.
    ASSERT_EQ(image.size(), 60u);
    EXPECT_EQ(image.substr(17, 3), std::string(3, '\0')) << "3 padding bytes after 5 data bytes";
    EXPECT_EQ(image.substr(20, 4), "abcd");

    void* block = Mem_New(unsigned(image.size()), 1, 1, nullptr);
    std::memcpy(block, image.data(), image.size());
    gPREManager->Adopt(block, "pad.pre", int(image.size()));
    const char* base = static_cast<const char*>(block);

    struct Case {
        const char* name;
        int offset;
        int size;
    } cases[] = {{"abc", 12, 5}, {"abcd", 32, 0}, {"x.bmp", 44, 4}, {"e", 56, 1}};
    for (const Case& c : cases) {
        int size = -1;
        const char* data = static_cast<const char*>(gPREManager->FindFile(c.name, &size));
        ASSERT_NE(data, nullptr) << c.name;
        // The difference has meaning only because FindFile answers with a pointer into the adopted
        // block. The empty "abcd" still gets a non-null pointer, at offset 32, where the name of
        // the next entry begins.
        EXPECT_EQ(data - base, c.offset) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
    // Exact names only: no case folding, no prefixes.
    for (const char* miss : {"ABC", "ab", "abcde", "x.BMP", ""})
        EXPECT_EQ(find(miss), "<none>") << miss;
}

TEST_F(Archives, AnEmptyArchiveAnswersNothing)
{
    adopt(PreArchive({}), "empty.pre");
    EXPECT_TRUE(gPREManager->IsLoaded("empty.pre"));
    EXPECT_EQ(find("x.bmp"), "<none>");
    EXPECT_EQ(TestLog().find("PRE empty.pre"), std::string::npos) << "an empty archive is not damaged";
}

TEST_F(Archives, TheHighestSlotAnswersAndFreedSlotsAreReusedFromTheBottom)
{
    // A.pre takes slot 0 and B.pre slot 1, so both hold an x.bmp and the higher slot wins.
    adopt(PreArchive({{"x.bmp", "A"}, {"a.bmp", "a"}}), "A.pre");
    adopt(PreArchive({{"x.bmp", "B"}, {"b.bmp", "b"}}), "B.pre");
    EXPECT_EQ(find("x.bmp"), "B");

    gPREManager->Unload("A.pre");
    EXPECT_FALSE(gPREManager->IsLoaded("A.pre"));
    // C.pre is the newest archive but lands in the freed slot 0. That separates slot order from
    // load order: x.bmp must still come from B.pre in slot 1.
    adopt(PreArchive({{"x.bmp", "C"}, {"c.bmp", "c"}}), "C.pre");

    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"x.bmp", "B"}, // C went into slot 0, below B
        {"b.bmp", "b"},
        {"c.bmp", "c"},
        {"a.bmp", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.name), c.expected) << c.name;
}

TEST_F(Archives, IsLoadedLooksAtEverySlotAndSixteenIsTheLimit)
{
    const char* names[] = {"s0.pre", "s1.pre", "s2.pre", "s3.pre"};
    for (const char* n : names)
        adopt(PreArchive({{n, n}}), n);
    gPREManager->Unload("s1.pre");
    EXPECT_TRUE(gPREManager->IsLoaded("s3.pre")) << "slot 3 with slot 1 empty";
    EXPECT_FALSE(gPREManager->IsLoaded("s1.pre"));
    EXPECT_EQ(find("s1.pre"), "<none>");

    // Three archives are left, and i running from 4 to 16 adds thirteen, which fills all sixteen
    // slots. The first of them, more4, goes into the freed slot 1, and more16 ends up in slot 15.
    for (int i = 4; i <= PREManager::kSlots; ++i) {
        std::string n = "more" + std::to_string(i);
        adopt(PreArchive({{n, n}}), n.c_str());
    }
    EXPECT_TRUE(gPREManager->IsLoaded("more16")) << "the freed slot 1 was taken again";
    EXPECT_EQ(TestLog().find("Out of PREManager slots"), std::string::npos);

    Bytes extra = PreArchive({{"late", "late"}});
    // Made by hand instead of through adopt, because the pointer is needed to free the block after
    // the refusal.
    void* block = Mem_New(unsigned(extra.size()), 1, 1, nullptr);
    std::memcpy(block, extra.data(), extra.size());
    gPREManager->Adopt(block, "late.pre", int(extra.size()));
    EXPECT_NE(TestLog().find("\nOut of PREManager slots"), std::string::npos);
    EXPECT_FALSE(gPREManager->IsLoaded("late.pre"));
    Mem_Delete(block); // not taken: still the caller's

    dir.write("data/disk.pre", extra);
    // A new log is started so that the second match must come from LoadSync and not from the
    // refused Adopt above.
    StartTestLog();
    gPREManager->LoadSync("disk.pre", 1);
    EXPECT_NE(TestLog().find("\nOut of PREManager slots"), std::string::npos);
    EXPECT_FALSE(gPREManager->IsLoaded("disk.pre"));
}

TEST_F(Archives, LoadsComeThroughTheFileChannelFromDiskOrFromAnotherArchive)
{
    Bytes inner = PreArchive({{"inner.bmp", "deep"}});
    dir.write("data/Outer.PRE", PreArchive({{"inner.pre", inner}, {"top.bmp", "top"}}));

    gPREManager->LoadSync("outer.pre", 1);
    EXPECT_TRUE(gPREManager->IsLoaded("outer.pre"));
    EXPECT_EQ(find("top.bmp"), "top");

    // No disk file of this name was written; it exists only as an entry of outer.pre, so that
    // archive has to be loaded first.
    gPREManager->LoadSync("inner.pre", 0);
    EXPECT_TRUE(gPREManager->IsLoaded("inner.pre"));
    EXPECT_EQ(find("inner.bmp"), "deep");
    EXPECT_EQ(FileIOStatus, 0);

    // A missing archive is logged by name and takes no slot.
    gPREManager->LoadSync("gone.pre", 1);
    EXPECT_FALSE(gPREManager->IsLoaded("gone.pre"));
    EXPECT_NE(TestLog().find("gone.pre not found"), std::string::npos) << TestLog();
}

TEST_F(Archives, LongNamesAreKeptToFifteenCharacters)
{
    adopt(PreArchive({{"f", "f"}}), "a_very_long_archive.pre");
    EXPECT_TRUE(gPREManager->IsLoaded("a_very_long_archive.pre"));
    // This is the first fifteen characters of the full name. Archives whose names agree that far
    // cannot be told apart.
    EXPECT_TRUE(gPREManager->IsLoaded("a_very_long_arc"));
    gPREManager->Unload("a_very_long_archive.pre");
    EXPECT_FALSE(gPREManager->IsLoaded("a_very_long_arc"));
}

TEST_F(Archives, DamagedArchivesAreRefusedWithoutReadingPastTheirEnd)
{
    // A good archive in the lowest slot: a damaged one above it must not hide it.
    adopt(PreArchive({{"big.bin", "good"}}), "good.pre");

    const Bytes whole = PreArchive({{"a.bin", "AAAA"}, {"big.bin", "12345"}});
    // whole: count 0..3, "a.bin" 4..11, size 12..15, data 16..19,
    //        "big.bin" 20..27, size 28..31, data 32..36, padding 37..39.
    auto withWord = [&](size_t at, std::uint32_t v) {
        Bytes b = whole;
        // Stores the word low byte first: 1000 becomes E8 03 00 00.
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = char(v >> (8 * i));
        return b;
    };
    // An entry that ends before the damage is still answered: a cut at 24 leaves a.bin whole,
    // since it ends at 19. A cut at 35 leaves three of the five bytes of big.bin, and no partial
    // data may be returned. With the count raised to 3 and the length cut to 37, only padding is
    // lost, so big.bin is still found. The last image is split into two literals because the b of
    // big.bin would otherwise be read as part of the hex escape.
    struct Case {
        const char* what;
        Bytes image;
        const char* aBin;   // what a lookup of a.bin gives
        const char* bigBin; // "good" when the damaged archive is passed over
    } cases[] = {
        {"empty file", whole.substr(0, 0), "<none>", "good"},
        {"half a count", whole.substr(0, 2), "<none>", "good"},
        {"cut inside the first name", whole.substr(0, 7), "<none>", "good"},
        {"cut inside the first size", whole.substr(0, 14), "<none>", "good"},
        {"cut inside the first data", whole.substr(0, 18), "<none>", "good"},
        {"cut inside the second name", whole.substr(0, 24), "AAAA", "good"},
        {"cut inside the data sought", whole.substr(0, 35), "AAAA", "good"},
        {"count larger than the entries", withWord(0, 3).substr(0, 37), "AAAA", "12345"},
        {"size past the end", withWord(28, 1000), "AAAA", "good"},
        {"size of 2 GB", withWord(28, 0x7FFFFFFF), "AAAA", "good"},
        {"negative size", withWord(28, 0x80000000u), "AAAA", "good"},
        {"name with no end",
         Bytes("\x01\x00\x00\x00"
               "big.bin",
               11),
         "<none>", "good"},
    };
    int slotName = 0;
    for (const Case& c : cases) {
        StartTestLog();
        std::string name = "bad" + std::to_string(slotName++) + ".pre";
        adopt(c.image, name.c_str());
        EXPECT_EQ(find("big.bin"), c.bigBin) << c.what;
        // A name that matches nothing makes the search go on through every counted entry. With the
        // count raised to 3, this is the lookup that must get past big.bin to the missing third
        // entry.
        EXPECT_EQ(find("nothere"), "<none>") << c.what;
        EXPECT_EQ(find("a.bin"), c.aBin) << c.what;
        EXPECT_NE(TestLog().find("PRE " + name + ": "), std::string::npos) << c.what << "\n" << TestLog();
        // Frees the slot, so the next damaged archive again sits directly above good.pre and
        // cannot be answered for by an earlier case.
        gPREManager->Unload(name.c_str());
    }
}

TEST_F(Archives, ManagerChecksAreLogged)
{
    // The lambdas capture nothing, which lets them convert to plain function pointers; the fixture
    // is passed in as an argument instead.
    struct Case {
        void (*call)(Archives&);
        const char* logged;
    } cases[] = {
        {[](Archives&) { PRE_CreateManager(); }, "PRE Manager already created"},
        {[](Archives&) { gPREManager->Adopt(nullptr, "x.pre"); }, "No PREBuffer"},
        {[](Archives& t) {
             Bytes b = PreArchive({});
             void* block = Mem_New(unsigned(b.size()), 1, 1, nullptr);
             std::memcpy(block, b.data(), b.size());
             // Refused for lack of a name, so the block stays with the caller and is freed here.
             gPREManager->Adopt(block, nullptr);
             Mem_Delete(block);
             (void)t;
         },
         "No filename"},
        {[](Archives& t) {
             t.adopt(PreArchive({{"v", "1"}}), "twice.pre");
             t.adopt(PreArchive({{"v", "2"}}), "twice.pre");
         },
         "File twice.pre is already loaded"},
        {[](Archives&) {
             // The first call removes the fixture's manager and the second finds none. This case
             // has to stay last, since the earlier ones need a live manager.
             PRE_DeleteManager();
             PRE_DeleteManager();
         },
         "no PRE Manager to delete"},
    };
    for (const Case& c : cases) {
        StartTestLog();
        c.call(*this);
        EXPECT_NE(TestLog().find(c.logged), std::string::npos) << c.logged << "\n" << TestLog();
    }
    EXPECT_EQ(gPREManager, nullptr);
}

TEST_F(Archives, TheDebugReportSaysWhetherSlotsAreInUse)
{
    PRE_Check("front end");
    std::string log = TestLog();
    EXPECT_NE(log.find("\n====================\nChecking PRE: front end\nthis PREManager is at "), std::string::npos);
    EXPECT_EQ(log.find("Not all slots are empty!!!"), std::string::npos);
    // An archive without entries still occupies a slot, which is enough to change the report.
    adopt(PreArchive({}), "x.pre");
    PRE_Check("after");
    EXPECT_NE(TestLog().find("Not all slots are empty!!!\n====================\n"), std::string::npos);
}

} // namespace
