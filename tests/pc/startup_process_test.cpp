// Runs the real program headless in an empty folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/corvel_process.h"

namespace {

using StartupRun = CorvelRun;

StartupRun runStartup(const TempDir& dir, const std::string& script, const std::string& args)
{
    return RunCorvel(dir, script, args);
}

// Each text is found after the previous one.
void expectInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& p : parts) {
        size_t found = text.find(p, at);
        // The ASSERT leaves only this helper, not the calling test. It must come before the next
        // line, where npos plus a length would wrap round to a small position.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << p << "\n" << text;
        // Moving past the match means that a text listed twice must also appear twice.
        at = found + p.size();
    }
}

TEST(Startup, F12OrCloseEndsCleanlyAfterTheStartUpLines)
{
    for (const char* script : {"3 key F12 down\n", "3 close\n", "0 key F12 down\n"}) {
        SCOPED_TRACE(script);
        TempDir dir;
        StartupRun r = runStartup(dir, script, "");
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        // rfind with position 0 can match only at the very start, so this is a starts-with check.
        EXPECT_EQ(r.log.rfind("LOG: ", 0), 0u);
        expectInOrder(r.log, {"EXE RAN FROM: " + dir.path().string() + "\r\n", "Video Mode 640x480x16bpp\r\n",
                              "DirectX and Direct3D Are Up\r\n"});
        // The script for 0 is left out, so the test says nothing there about the main line. This
        // call searches from the top again and lists the Direct3D line once more to hold the order
        // between the two.
        if (script[0] != '0')
            expectInOrder(r.log, {"DirectX and Direct3D Are Up\r\n", "Running ZKMain\r\n"});
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "Zk2Opt.cfg"));
    }
}

TEST(Startup, ACloseRequestEndsWithTheLeakReport)
{
    TempDir dir;
    StartupRun r = runStartup(dir, "3 close\n", "");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    expectInOrder(r.log, {"Running ZKMain\r\n", "No memory leaks detected.\r\n"});
}

TEST(Startup, SoftwareRendererAtTheGivenSize)
{
    TempDir dir;
    StartupRun r = runStartup(dir, "2 key F12 down\n", "-S -R800,600");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    expectInOrder(r.log, {"Video Mode 800x600x16bpp\r\n", "D3D Device: RGB software device\n",
                          "DirectX and Direct3D Are Up\r\n", "Running ZKMain\r\n"});
    // The software renderer takes no z-buffer, so the line that names one must be absent.
    EXPECT_EQ(r.log.find("Got ZBuffer"), std::string::npos);
}

TEST(Startup, AModeTheDisplayDoesNotOfferEndsWithItsCode)
{
    TempDir dir;
    StartupRun r = runStartup(dir, "2 key F12 down\n", "-R700,500");
    // DDERR_INVALIDMODE is 0x88760070; a process status keeps its low 8 bits.
    EXPECT_EQ(r.exitCode, 0x70);
    // The start and end of the error line are searched for separately, so the text inside the
    // brackets is not checked.
    EXPECT_NE(r.log.find("D3D Error: ["), std::string::npos);
    EXPECT_NE(r.log.find(": DDERR_INVALIDMODE (88760070)\r\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("DirectX and Direct3D Are Up"), std::string::npos);
    // The terminal says it as the shell sees it.
    EXPECT_NE(
        r.errors.find("corvel: the game stopped: the display failed (DDERR_INVALIDMODE) (exit code 112; the log is "),
        std::string::npos)
        << r.errors;
}

TEST(Startup, ABadEventScriptNamesItsLine)
{
    TempDir dir;
    StartupRun r = runStartup(dir, "1 key F12 down\n\n3 key Bogus down\n", "");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("line 3"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("Bogus"), std::string::npos) << r.errors;
}

} // namespace
