/*
 * Drives the file channel against small files in a temporary data folder, and checks the name and
 * string helpers beside it. The usual path is FileIO_Open, which returns the size or -1, then
 * FileIO_Load, then FileIO_Sync, which finishes what is pending. The channel, its sub-folder, the
 * archive manager and the exit hook are global, so the fixture sets them up or clears them around
 * each test. Failed checks are looked up in the log, and a program stop arrives as an ExitCalled
 * exception.
 */
#include "base/fileio.h"

#include <gtest/gtest.h>

#include "support/exit_trap.h"

#include "support/gameheap.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/pre.h"
#include "runtime/sysexit.h"
#include "pc/pchost.h"
#include "support/logfile.h"
#include "support/prefile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class FileChannel : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the heap, which was given dir, goes before the
    // folder does.
    TempDir dir;
    ResetScope reset;
    GameHeapScope heap{dir};
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        FileIOSpoolerActive = 0;
        // With this hook a program exit becomes an exception that a test can catch, so the test
        // process lives on.
        previousHook = Sys_SetExitHook(ThrowExitCalled);
    }
    void TearDown() override
    {
        Sys_SetExitHook(previousHook);
        // Some tests leave their archive manager in place, others delete it themselves or never
        // make one.
        if (gPREManager != nullptr)
            PRE_DeleteManager();
        FileIO_SetSubDir("");
        FileIO_Close();
    }
    // Loads through the channel as the game does and returns the bytes.
    std::string openLoad(const char* name)
    {
        char* block = FileIO_OpenLoad(name, 1);
        std::string bytes(block, lastSize);
        Mem_Delete(block);
        return bytes;
    }
    // Opens, loads and syncs in one go; a negative size becomes "<missing>", so tables can list
    // absent files like the others. The buffer limits this to files of at most 256 bytes.
    std::string load(const char* name)
    {
        int size = FileIO_Open(name);
        if (size < 0)
            return "<missing>";
        lastSize = size_t(size);
        alignas(4) static char buffer[256];
        // The buffer is static, so without the fill a load that wrote too little could pass on
        // bytes left by the previous one.
        std::memset(buffer, '#', sizeof buffer);
        FileIO_Load(buffer);
        FileIO_Sync();
        return std::string(buffer, size_t(size));
    }
    size_t lastSize = 0;
    SysExitHook previousHook;
};

TEST_F(FileChannel, LoadedArchivesAnswerBeforeTheDataFolder)
{
    dir.write("data/both.bin", "from disk");
    dir.write("data/disk.bin", "disk only");
    dir.write("data/menu.pre", fixture::PreArchive({{"both.bin", "from archive"}, {"pre.bin", "archive only"}}));
    PRE_CreateManager();
    gPREManager->LoadSync("menu.pre", 1);

    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"both.bin", "from archive"},
        {"pre.bin", "archive only"},
        {"disk.bin", "disk only"},
        {"BOTH.BIN", "from disk" /* archive names match exactly; the disk ignores case */},
        {"nowhere.bin", "<missing>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load(c.name), c.expected) << c.name;

    // An archive hit never touches the disk or the pending-load state.
    ASSERT_EQ(FileIO_Open("pre.bin"), 12);
    alignas(4) char buf[16];
    FileIO_Load(buf);
    // The status is 0 straight after the load, where a disk load would still be at 4 waiting for
    // its close.
    EXPECT_EQ(FileIOStatus, 0);
    EXPECT_EQ(std::string(buf, 12), "archive only");
    FileIO_Sync();

    // Without the manager, files come from disk again.
    PRE_DeleteManager();
    EXPECT_EQ(load("both.bin"), "from disk");
    EXPECT_EQ(load("pre.bin"), "<missing>");
}

TEST_F(FileChannel, TheSubFolderSitsBetweenDataAndTheName)
{
    dir.write("data/Logos/A.BMP", "logo");
    dir.write("data/a.bmp", "top");
    // This is the path that "logos" without its backslash and "a.bmp" run together into.
    dir.write("data/logosa.bmp", "glued");
    dir.write("data/menu.pre", fixture::PreArchive({{"a.bmp", "archived"}}));

    struct Case {
        const char* subdir;
        const char* name;
        std::string expected;
        const char* logged; // "" = no check fails
    } cases[] = {
        {"logos\\", "a.bmp", "logo", ""},
        {"", "a.bmp", "top", ""},
        {"logos\\", "b.bmp", "<missing>", "PClseek failed for b.bmp, size -1, error -1"},
        // Logged, and used as it stands.
        {"logos", "a.bmp", "glued", "Last character in subdir name needs to be a backslash"},
        // Too long to keep: logged, and the sub-folder stays as it was.
        {"sixteen_chars_x\\", "a.bmp", "glued", "Too many characters in sub directory name"},
    };
    // The order of the cases matters: the last sub-folder, 16 characters with its backslash, is
    // refused, so "logos" from the case before still applies and a.bmp again gives "glued".
    for (const Case& c : cases) {
        StartTestLog();
        FileIO_SetSubDir(c.subdir);
        EXPECT_EQ(load(c.name), c.expected) << c.subdir << c.name;
        if (c.logged[0] != '\0')
            EXPECT_NE(TestLog().find(c.logged), std::string::npos) << TestLog();
        else
            EXPECT_EQ(TestLog().find("ASSERT!"), std::string::npos) << TestLog();
    }
    EXPECT_STREQ(FileIO_GetSubDir(), "logos");

    // Archives answer by the bare name, whatever the sub-folder.
    FileIO_SetSubDir("logos\\");
    PRE_CreateManager();
    // menu.pre lies directly in data, so the sub-folder is emptied while the archive loads and set
    // again afterwards.
    FileIO_SetSubDir("");
    gPREManager->LoadSync("menu.pre", 1);
    FileIO_SetSubDir("logos\\");
    // On disk this name and sub-folder lead to "logo", so "archived" can only come from the
    // archive.
    EXPECT_EQ(load("a.bmp"), "archived");
}

TEST_F(FileChannel, ADiskLoadReadsInOneStepAndClosesInTheNext)
{
    dir.write("data/level.psx", "0123456789");
    ASSERT_EQ(FileIO_Open("LEVEL.PSX"), 10);
    alignas(4) char buf[12] = {};
    FileIO_Load(buf);
    EXPECT_EQ(FileIOStatus, 4) << "read, not yet closed";
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    // The load left the bytes in the buffer but the file open; this step does the close and brings
    // the status from 4 to 0.
    FileIO_Continue();
    EXPECT_EQ(FileIOStatus, 0);

    // The file was closed: all ten host handles are free again.
    for (int i = 0; i < kPCHandles; ++i)
        EXPECT_EQ(PCopen("data\\level.psx", 0, 0), i);
    // The opens above expect handles 0 to 9 in turn, so one still held would break the sequence.
    // They are given back here for whatever runs next.
    for (int i = 0; i < kPCHandles; ++i)
        PCclose(i);
}

TEST_F(FileChannel, AZeroLengthFileLoadsIntoASmallBlockWithTheSizeCheckLogged)
{
    dir.write("data/empty.bin", "");
    char* block = FileIO_OpenLoad("empty.bin", 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(FileIOStatus, 0);
    // The size check only logs: the call still returns a block, which the caller has to delete.
    EXPECT_NE(TestLog().find("Bad Size returned from FileIO_Open"), std::string::npos);
    Mem_Delete(block);
}

TEST_F(FileChannel, AMissingFileLoadsNothingAndOpenLoadEndsTheProgramNamingIt)
{
    ASSERT_EQ(FileIO_Open("ghost.bmp"), -1);
    EXPECT_NE(TestLog().find("PClseek failed for ghost.bmp, size -1, error -1"), std::string::npos);
    alignas(4) char buf[8] = {'k', 'e', 'e', 'p'};
    // Loading after a failed open leaves the buffer as it was and nothing pending.
    FileIO_Load(buf);
    EXPECT_EQ(FileIOStatus, 0) << "ends at once";
    EXPECT_EQ(std::string(buf, 4), "keep");

    // The failed open above already logged ghost.bmp; a fresh log makes sure the name found below
    // comes from FileIO_OpenLoad.
    StartTestLog();
    try {
        FileIO_OpenLoad("ghost.bmp", 1);
        FAIL() << "a missing file must stop the program";
    } catch (const ExitCalled& e) {
        EXPECT_NE(e.code, 0);
    }
    EXPECT_NE(TestLog().find("ghost.bmp"), std::string::npos) << TestLog();
}

TEST_F(FileChannel, ANameThatDoesNotFitThePathIsNotFoundRatherThanCut)
{
    // "data\" and the name fill the 256-character path with its terminator at 250.
    const std::string fits(250, 'n');
    dir.write("data/" + fits, "whole");
    struct Case {
        std::string name;
        int size; // -1: not found
        bool refused;
    } cases[] = {
        {fits, 5, false},
        {fits + "n", -1, true}, // cut to the 250 it would open the file above
        {fits + "nn", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        StartTestLog();
        EXPECT_EQ(FileIO_Open(c.name.c_str()), c.size);
        EXPECT_EQ(TestLog().find("FileIO: no usable name") != std::string::npos, c.refused) << TestLog();
        // FileIO_Exists must agree with FileIO_Open, also for the names that are too long.
        EXPECT_EQ(FileIO_Exists(c.name.c_str()), c.size >= 0);
        FileIO_Close();
    }
}

TEST_F(FileChannel, AShortReadIsAFailureAndIsNotRetriedForEver)
{
    // Larger than any stream buffer, so the lost bytes cannot come from one.
    dir.write("data/shrink.bin", std::string(100000, 'x'));
    ASSERT_EQ(FileIO_Open("shrink.bin"), 100000);
    // The file loses bytes between the size query and the read.
    std::filesystem::resize_file(dir.path() / "data/shrink.bin", 4);
    // 25000 words make the 100000 bytes and give the 4-byte alignment that FileIO_Load checks for.
    std::vector<std::uint32_t> buf(100000 / 4);
    FileIO_Load(buf.data());
    EXPECT_NE(TestLog().find("read 4 of 100000 bytes of shrink.bin"), std::string::npos)
        << "fewer bytes than the file's size is no whole file";
    try {
        // The first failed read happened in FileIO_Load; the sync repeats it until the limit, then
        // stops the program. The log holds three attempts in all.
        FileIO_Sync();
        FAIL() << "a read that keeps failing must stop the program";
    } catch (const ExitCalled& e) {
        EXPECT_NE(e.code, 0);
    }
    std::string log = TestLog();
    size_t attempts = 0;
    // Stepping one past each match lets the next search find the following line instead of the
    // same one.
    for (size_t at = 0; (at = log.find("read 4 of 100000 bytes of shrink.bin", at)) != std::string::npos; ++at)
        ++attempts;
    EXPECT_EQ(attempts, 3u) << log;
    EXPECT_NE(log.find("can't read shrink.bin"), std::string::npos) << log;

    // The handle was given back.
    for (int i = 0; i < kPCHandles; ++i)
        EXPECT_EQ(PCopen("data\\shrink.bin", 0, 0), i);
    for (int i = 0; i < kPCHandles; ++i)
        PCclose(i);
}

TEST_F(FileChannel, FilesOpenedOnlyForTheirSizeDoNotUseUpHandles)
{
    dir.write("data/pic.bmp", "BM");
    // Thirty opens with neither load nor close between them: if each kept its handle, the ten
    // would be gone after the tenth.
    for (int i = 0; i < 3 * kPCHandles; ++i)
        ASSERT_EQ(FileIO_Open("pic.bmp"), 2) << i;
    EXPECT_EQ(load("pic.bmp"), "BM");
}

TEST_F(FileChannel, SavesThroughTheHostServerAreFoundOnlyUnderData)
{
    std::filesystem::create_directory(dir.path() / "data");
    // The host server takes names from the root folder while the channel puts "data\" in front, so
    // only the second file is within its reach.
    for (const char* name : {"park0.prk", "data\\park1.prk"}) {
        int h = PCcreat(name, 0);
        ASSERT_GE(h, 0);
        PCwrite(h, "park", 4);
        PCclose(h);
    }
    EXPECT_EQ(FileIO_Open("park0.prk"), -1);
    EXPECT_EQ(load("park1.prk"), "park");
    EXPECT_TRUE(FileIO_Exists("park1.prk"));
    EXPECT_FALSE(FileIO_Exists("park0.prk"));
}

TEST_F(FileChannel, ChannelChecksAreLoggedAndTheCallGoesOn)
{
    dir.write("data/x.bin", "abcd");
    // Set by hand to act as a busy spooler; the open logs the check and still returns the size, 4.
    FileIOSpoolerActive = 1;
    EXPECT_EQ(FileIO_Open("x.bin"), 4);
    FileIOSpoolerActive = 0;
    EXPECT_NE(TestLog().find("Can't call FileIO_Open, spooler is using it"), std::string::npos);

    alignas(4) char buf[12];
    // One byte past an aligned buffer is off the 4-byte grid, which is logged, yet the four bytes
    // arrive in the right place.
    FileIO_Load(buf + 1);
    FileIO_Sync();
    EXPECT_NE(TestLog().find("Destination pointer not lword aligned"), std::string::npos);
    EXPECT_EQ(std::string(buf + 1, 4), "abcd");

    // The sync above finished the previous file, so this load finds none open; it logs that and
    // leaves the status at 0.
    FileIO_Load(buf);
    EXPECT_NE(TestLog().find("FileIO_Load called without a file open"), std::string::npos);
    EXPECT_EQ(FileIOStatus, 0);
}

TEST(FileNames, HashIgnoresCase)
{
    // Expected values from fileio_hash_answers.py.
    struct Case {
        const char* name;
        std::uint32_t hash;
    } cases[] = {
        {"", 0xFFFFFFFFu},     {"a", 0x7D3BFBF0u},          {"abc", 0xC982A9EEu},
        {"ABC", 0xC982A9EEu},  {"r7bgd0.bmp", 0x71B9CF70u}, {"Data\\Logos\\A1.BMP", 0xAF43F733u},
        {"z[`{", 0xBCB87ACCu}, // only A-Z fold: '[' and '{' stay apart from '`'
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileIO_HashName(c.name), c.hash) << c.name;
    // The table pins the lower-case name to a fixed value, so this ties the upper-case one to it
    // as well.
    EXPECT_EQ(FileIO_HashName("R7BGD0.BMP"), FileIO_HashName("r7bgd0.bmp"));
}

TEST(FileNames, StringRoutines)
{
    struct Find {
        const char* text;
        const char* pattern;
        int at; // -1 = null
    } finds[] = {
        {"Skater.PSX", ".psx", 6}, {"Skater.PSX", "", -1}, {"Skater.PSX", "SKATER", 0},
        {"abc", "abcd", -1},       {"a[b", "A{B", -1},     {"xxpart_", "PART_", 2},
    };
    for (const Find& f : finds) {
        // An empty pattern gives null here, unlike strstr, which would return the start of the
        // text. Only letters fold, so '[' does not match '{'.
        char* r = Str_FindNoCase(f.text, f.pattern);
        EXPECT_EQ(r == nullptr ? -1 : int(r - f.text), f.at) << f.text << " / " << f.pattern;
    }

    char text[] = "MiXeD Case [Z]";
    char* end = Str_ToLower(text);
    EXPECT_STREQ(text, "mixed case [z]");
    // The returned pointer is the terminator's place, so a caller can append there.
    EXPECT_EQ(end, text + std::strlen(text));

    // The x after the space does not matter, so this is no test of the whole text; a newline and
    // an empty string do not count as blank.
    EXPECT_TRUE(Str_IsBlank(" x"));
    EXPECT_TRUE(Str_IsBlank("\t"));
    EXPECT_FALSE(Str_IsBlank("\n"));
    EXPECT_FALSE(Str_IsBlank(""));
}

} // namespace
