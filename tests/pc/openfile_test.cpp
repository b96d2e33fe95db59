// Every way the game opens a file by name goes through the path mapper: a name
// written "DATA\Sub\File.BIN" finds data/sub/file.bin whatever the way in.
#include "runtime/pathmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "pc/pchost.h"
#include "pc/pcinput.h"
#include "pc/soundlib.h"
#include "pc/winmain.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/sound_env.h"
#include "support/tempdir.h"
#include "support/wav_writer.h"

namespace {

// Case and separators both differ from the file SetUp writes, so opening this text as it stands
// misses data/sub/file.bin on a case-sensitive disk.
constexpr const char* kGameName = "DATA\\Sub\\File.BIN";

// Takes over an open stream, which must not be null, and closes it. The loop gathers pieces of up
// to 64 bytes until fread gives 0.
std::string readAll(FILE* f)
{
    std::string bytes;
    char buf[64];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

class OpenFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        ASSERT_EQ(PCinit(), 0);
        dir.write("data/sub/file.bin", "lower");
    }
    TempDir dir;
};

TEST_F(OpenFile, TheGamesNameFindsTheFileOnDiskByEveryWayIn)
{
    struct Way {
        const char* what;
        std::string (*read)();
    } ways[] = {
        {"PC_OpenFile", [] { return readAll(PC_OpenFile(kGameName, "rb")); }},
        {"WINMAIN_OpenFile",
         [] {
             FILE* f = WINMAIN_OpenFile(nullptr, kGameName, "r", -1);
             return f ? readAll(f) : std::string("<none>");
         }},
        {"PCopen",
         [] {
             int h = PCopen(kGameName, 0, 0);
             if (h < 0)
                 return std::string("<none>");
             char buf[16] = {};
             int n = PCread(h, buf, sizeof buf);
             PCclose(h);
             // The count sets the length: 5 for "lower", though 16 bytes are asked for. A negative
             // count is taken as 0, since the cast to size_t would make it huge.
             return std::string(buf, size_t(n < 0 ? 0 : n));
         }},
    };
    for (const Way& w : ways)
        EXPECT_EQ(w.read(), "lower") << w.what;
}

TEST_F(OpenFile, WritingByTheGamesNameReusesTheFileOnDisk)
{
    FILE* f = PC_OpenFile(kGameName, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("rewritten", f);
    std::fclose(f);
    EXPECT_EQ(dir.read("data/sub/file.bin"), "rewritten");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "DATA"));

    // A name that climbs out of the working folder opens nothing.
    EXPECT_EQ(PC_OpenFile("DATA\\..\\..\\x", "wb"), nullptr);
    EXPECT_EQ(PC_OpenFile(kGameName, nullptr), nullptr);
}

TEST_F(OpenFile, AGivenFolderTakesThePlaceOfTheWorkingFolder)
{
    // Same path in another case and with other content: reading "lower" here would mean the
    // working folder was searched instead.
    dir.write("other/Data/SUB/File.bin", "other");
    const std::string other = (dir.path() / "other").string();
    EXPECT_EQ(readAll(PC_OpenFileIn(other.c_str(), kGameName, "rb")), "other");
    EXPECT_EQ(readAll(PC_OpenFileIn((other + "/").c_str(), kGameName, "rb")), "other");
    // Seen from other, this path leads to the file SetUp wrote, so the null comes from the climb
    // and not from a missing file.
    EXPECT_EQ(PC_OpenFileIn(other.c_str(), "..\\data\\sub\\file.bin", "rb"), nullptr);
    EXPECT_EQ(PC_OpenFileIn(nullptr, kGameName, "rb"), nullptr);
    EXPECT_EQ(PC_OpenFileIn("", kGameName, "rb"), nullptr);
}

TEST_F(OpenFile, TheDataChannelFindsItThroughItsSubFolder)
{
    GameHeapScope heap{dir};
    FileIO_Init();
    FileIO_SetSubDir("Sub\\");
    ASSERT_EQ(FileIO_Open("File.BIN"), 5);
    alignas(4) char buf[8] = {};
    FileIO_Load(buf);
    FileIO_Sync();
    EXPECT_EQ(std::string(buf, 5), "lower");
    FileIO_SetSubDir("");
    FileIO_Close();
}

TEST_F(OpenFile, TheOptionsFileIsFoundWhateverItsCase)
{
    dir.write("zk2opt.CFG", "[PCINPUT]\nJoyPad=9,8,7,6,5,4,3,2,1,0\n\n");
    WINMAIN_LoadOptions();
    EXPECT_EQ(JoyPadButtons[0], 9);
    EXPECT_EQ(JoyPadButtons[9], 0);
    WINMAIN_SaveOptions();
    // Written back into the same file, not beside it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Zk2Opt.cfg"));
    EXPECT_NE(dir.read("zk2opt.CFG").find("JoyPad=9,8,7,6,5,4,3,2,1,0\n"), std::string::npos);
    // The bindings are globals and this fixture has no ResetScope, so they are put back by hand
    // for the next test.
    PCINPUT_ResetForTest();
}

TEST_F(OpenFile, TheLogIsFoundWhateverItsCase)
{
    // Leaves zkpcerr.log as the one spelling on disk before the log is reset and written to again.
    std::remove("ZKPCERR.LOG");
    dir.write("zkpcerr.log", "old");
    DEBUG_ResetForTest();
    DEBUG_printf("into the old file\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ZKPCERR.LOG"));
    const std::string log = dir.read("zkpcerr.log");
    // Searching backwards from position 0 can match only at the start, so the text "old" was
    // replaced and not added to.
    EXPECT_EQ(log.rfind("LOG: ", 0), 0u);
    EXPECT_NE(log.find("into the old file\n"), std::string::npos);
}

TEST(OpenFileSounds, ASoundIsFoundByTheGamesName)
{
    SoundEnv env;
    env.dir.write("data/sub/file.bin", wavw::Wav(wavw::Format{}, wavw::Pcm16({1, 2, 3, 4})));
    const int slot = SOUNDLIB_LoadWav(kGameName);
    ASSERT_EQ(slot, 0);
    // Four samples of 16 bits make 8 bytes.
    EXPECT_EQ(SoundSlots[0].buffer->Bytes(), 8u);
    EXPECT_EQ(env.newLog().find("ERROR"), std::string::npos);
}

} // namespace
