/*
 * Checks PC_MapPath, which turns a name as the game writes it into a path under the folder in
 * CurrentPath. The fixture fills a temporary folder with mixed-case files, and each test feeds a
 * table of names through the mapper and compares the whole result. Names that cannot be mapped
 * come back as an empty string. A separate test without the fixture covers an empty CurrentPath.
 */
#include "runtime/pathmap.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/pchost.h"
#include "support/logfile.h"
#include "support/tempdir.h"

namespace {

class PathMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        ASSERT_EQ(PCinit(), 0);
        dir.write("data/Logos/A.bmp", "a");
        dir.write("data/Logos/readme.TXT", "r");
        dir.write("DATA2/x.bin", "x");
        // Two names that differ only in case: the exact one must win.
        dir.write("Case/File.dat", "upper");
        dir.write("Case/file.dat", "lower");
        dir.write("Case/FILE.DAT", "shout");
    }
    // Reads CurrentPath at the time of the call, so the expected paths follow the working folder
    // that is set then.
    std::string under(const std::string& rel) const { return std::string(CurrentPath) + "/" + rel; }
    TempDir dir;
};

TEST_F(PathMap, GameNamesFindTheFilesOnDiskWhateverTheirCase)
{
    struct Case {
        const char* name;
        const char* expected; // relative to the working folder
    } cases[] = {
        {"data\\logos\\a.bmp", "data/Logos/A.bmp"},
        {"DATA\\LOGOS\\README.txt", "data/Logos/readme.TXT"},
        {"data/Logos/A.bmp", "data/Logos/A.bmp"},
        {"data2\\X.BIN", "DATA2/x.bin"},
        {"\\data\\logos\\a.bmp", "data/Logos/A.bmp"},
        // An exact match wins; otherwise the first in byte order.
        {"case\\file.dat", "Case/file.dat"},
        {"case\\File.dat", "Case/File.dat"},
        {"case\\fILE.dat", "Case/FILE.DAT"},
        // Missing components are kept as written, so new files can be created.
        {"data\\logos\\new.BMP", "data/Logos/new.BMP"},
        {"saves\\Park0.prk", "saves/Park0.prk"},
        {".\\data\\.\\logos\\a.bmp", "data/Logos/A.bmp"},
        {"data\\\\logos\\a.bmp", "data/Logos/A.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PC_MapPath(c.name), under(c.expected)) << c.name;
}

TEST_F(PathMap, DriveLettersAndTheWorkingFolderItselfLandInsideTheWorkingFolder)
{
    std::string wd = CurrentPath;
    // Host separators in front and game separators behind: the working folder's own prefix must be
    // recognised and taken off, and only the rest matched without regard to case.
    std::string withBackslashes = wd + "\\DATA\\logos\\a.bmp";
    struct Case {
        std::string name;
        std::string expected;
    } cases[] = {
        {"c:\\psx\\rq7\\pic000.bmp", "psx/rq7/pic000.bmp"},
        {"C:\\data\\logos\\a.BMP", "data/Logos/A.bmp"},
        {"d:data\\logos\\a.bmp", "data/Logos/A.bmp"},
        {wd + "/data/logos/a.bmp", "data/Logos/A.bmp"},
        {withBackslashes, "data/Logos/A.bmp"},
        // A host path outside the working folder is taken under it all the same.
        {"/etc/passwd", "etc/passwd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PC_MapPath(c.name.c_str()), under(c.expected)) << c.name;
}

TEST_F(PathMap, NamesThatClimbOutOrNameNothingAreRefused)
{
    // The last name would end up inside the folder again, yet it is refused too: a ".." component
    // is not resolved, it rejects the name. "c:" and "\\" have nothing left once the drive or the
    // leading separator is gone.
    const char* refused[] = {"", "\\", "c:", "c:\\", ".", "..\\secret", "data\\..\\..\\x", "data/../data/logos/a.bmp"};
    for (const char* name : refused)
        EXPECT_EQ(PC_MapPath(name), "") << name;
    EXPECT_EQ(PC_MapPath(nullptr), "");
}

TEST(PathMapNoWorkingFolder, FallsBackToTheCurrentFolderNeverTheRoot)
{
    TempDir dir;
    StartTestLog();
    // With an empty folder, plain joining would give "/Data/A.bmp", a path from the root. The
    // result has to start with "." instead.
    CurrentPath[0] = '\0';
    dir.write("Data/A.bmp", "a");
    EXPECT_EQ(PC_MapPath("data\\a.bmp"), "./Data/A.bmp");
    EXPECT_EQ(PC_MapPath("c:\\x"), "./x");
}

} // namespace
