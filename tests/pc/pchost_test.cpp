/*
 * Checks the numbered file handles, from opening and seeking to running out of slots. PCinit must
 * come first; PCopen or PCcreat then gives the index of a slot, the other calls take that index,
 * and PCclose frees the slot for reuse. Failures come back as -1. The slot table is shared between
 * tests, so the fixture closes what a test leaves open.
 */
#include "pc/pchost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class HostFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        ASSERT_EQ(PCinit(), 0);
    }
    TempDir dir;
    // Destroyed before dir, being declared after it, so the handles close while the folder object
    // still lives.
    ResetScope reset; // closes every handle a test leaves open
};

TEST_F(HostFiles, CreatWriteThenOpenReadsItBackFromTheWorkingFolder)
{
    EXPECT_EQ(PCcreat("nofolder\\x.dat", 0), -1) << "folders are not created";

    int h = PCcreat("REPLAY.DAT", 0);
    ASSERT_GE(h, 0);
    const char text[] = "skate or die";
    // sizeof counts the closing zero, so 12 letters and blanks make 13 bytes in the file.
    EXPECT_EQ(PCwrite(h, text, int(sizeof text)), int(sizeof text));
    EXPECT_EQ(PCclose(h), 0);

    // Written in the working folder itself, not in data\.
    EXPECT_EQ(dir.read("REPLAY.DAT"), std::string(text, sizeof text));

    h = PCopen("replay.dat", 0, 0);
    ASSERT_GE(h, 0);
    // Origin 2 is the end of the file, so the position returned is its size. The seek back to 0
    // must follow, or the read would find nothing left.
    EXPECT_EQ(PClseek(h, 0, 2), int(sizeof text));
    EXPECT_EQ(PClseek(h, 0, 0), 0);
    char back[64] = {};
    EXPECT_EQ(PCread(h, back, 64), int(sizeof text)) << "a read returns what the file holds";
    EXPECT_STREQ(back, text);
    EXPECT_EQ(PCclose(h), 0);
}

TEST_F(HostFiles, ModesOpenAsTheirStreamsDo)
{
    dir.write("old.bin", "0123456789");
    struct Case {
        const char* name;
        int mode;
        bool opens;
        std::string contentAfterWritingAB; // "" = not written
    } cases[] = {
        {"old.bin", 0, true, ""},      {"old.bin", 1, true, "AB"},    // truncates
        {"missing.bin", 0, false, ""}, {"missing.bin", 2, false, ""}, // read/write needs the file
        {"new.bin", 1, true, "AB"},    {"old.bin", 3, false, ""},     {"old.bin", -1, false, ""},
    };
    for (const Case& c : cases) {
        // A case in mode 1 leaves "AB" in this file, so it is filled again for each case.
        dir.write("old.bin", "0123456789");
        int h = PCopen(c.name, c.mode, 0);
        EXPECT_EQ(h >= 0, c.opens) << c.name << " mode " << c.mode;
        if (h < 0)
            continue;
        if (!c.contentAfterWritingAB.empty()) {
            EXPECT_EQ(PCwrite(h, "AB", 2), 2);
            PCclose(h);
            EXPECT_EQ(dir.read(c.name), c.contentAfterWritingAB) << c.name;
        } else {
            PCclose(h);
        }
    }
}

TEST_F(HostFiles, ReadWriteModeSwitchesBetweenReadingAndWriting)
{
    dir.write("rw.bin", "abcdef");
    int h = PCopen("rw.bin", 2, 0);
    ASSERT_GE(h, 0);
    char two[2];
    EXPECT_EQ(PCread(h, two, 2), 2);
    // Plain C streams need a seek between a read and a write; callers of these functions need
    // none. The read stops at 2, XY covers 2 and 3, and the next read gives "ef" and ends at 6.
    // One back from there is 5, and two back from the end is 4.
    EXPECT_EQ(PCwrite(h, "XY", 2), 2);
    EXPECT_EQ(PCread(h, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "ef");
    EXPECT_EQ(PClseek(h, -1, 1), 5);
    EXPECT_EQ(PClseek(h, -2, 2), 4);
    EXPECT_EQ(PClseek(h, 0, 3), -1) << "unknown origin";
    PCclose(h);
    EXPECT_EQ(dir.read("rw.bin"), "abXYef");
}

TEST_F(HostFiles, TenHandlesAtOnceAndSlotsAreReused)
{
    dir.write("f.bin", "f");
    std::vector<int> handles;
    for (int i = 0; i < kPCHandles; ++i)
        handles.push_back(PCopen("f.bin", 0, 0));
    for (int i = 0; i < kPCHandles; ++i)
        EXPECT_EQ(handles[size_t(i)], i) << "a handle is the index of its slot";
    EXPECT_EQ(PCopen("f.bin", 0, 0), -1) << "an 11th file";
    EXPECT_EQ(PCcreat("g.bin", 0), -1);

    EXPECT_EQ(PCclose(3), 0);
    EXPECT_EQ(PCopen("f.bin", 0, 0), 3) << "the first empty slot is taken";
}

TEST_F(HostFiles, FreeHandlesAndBadRequestsGiveMinusOne)
{
    dir.write("f.bin", "0123");
    int open = PCopen("f.bin", 2, 0);
    ASSERT_EQ(open, 0);
    char buf[8];
    // Handle 0 is the open one. 1 and 9 are slots in the table with no file, 10 is the first
    // number past it, and the rest lie far outside.
    for (int h : {-1, 1, 9, 10, 1000, -1000}) {
        EXPECT_EQ(PClseek(h, 0, 0), -1) << h;
        EXPECT_EQ(PCread(h, buf, 1), -1) << h;
        EXPECT_EQ(PCwrite(h, buf, 1), -1) << h;
        EXPECT_EQ(PCclose(h), -1) << h;
    }
    // Counts and buffers that would run past memory are refused, not passed on.
    EXPECT_EQ(PCread(open, buf, -1), -1);
    EXPECT_EQ(PCwrite(open, buf, -5), -1);
    EXPECT_EQ(PCread(open, nullptr, 4), -1);
    // Asking for no bytes is a valid request, so it gives 0 and not -1.
    EXPECT_EQ(PCread(open, buf, 0), 0);
    EXPECT_EQ(PCclose(open), 0);
    EXPECT_EQ(PCclose(open), -1) << "closing twice";
}

} // namespace
