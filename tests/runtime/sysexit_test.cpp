/*
 * Checks how a fatal stop reports itself and ends the program. Sys_Fatal is run with an exit hook
 * that throws, so the test process survives and learns the code. Headless, the report is a single
 * terminal line; with a screen in place it is also a box that stays until OK is clicked or Return
 * is pressed. The last test looks at the box's text alone, as Sys_FatalText builds it.
 */
#include "runtime/sysexit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/debug.h"
#include "support/dialogscreen.h"
#include "support/exit_trap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// A user at the window who clicks OK where it shows, once three frames were shown.
class ClickOkScreen : public ScreenDialogBackend {
public:
    explicit ClickOkScreen(bool click) : click_(click) {}
    bool NextDialogInput(plat::DialogInput* out) override
    {
        // sent_ makes the click two events: 0 gives the press, 1 the release, and from 2 on input
        // comes from the base class again.
        if (click_ && presents >= 3 && sent_ < 2) {
            // The button under the box's last line, not an "OK" that the
            // temporary folder's name in the lines above may hold.
            const auto log = FindFrameText(frame, 640, 480, "The log is ");
            const auto at = log ? FindFrameText(frame, 640, 480, "OK", log->second + kFrameTextRows) : std::nullopt;
            // While the text is not in the frame, sent_ stays as it is, so the click is tried
            // again at the next call.
            if (!at)
                return ScreenDialogBackend::NextDialogInput(out);
            *out = {};
            out->kind = sent_++ == 0 ? plat::DialogInput::Kind::MouseDown : plat::DialogInput::Kind::MouseUp;
            // A few pixels in from the corner of the found text, so the click lands on the
            // button's label.
            out->x = at->first + 5;
            out->y = at->second + 3;
            return true;
        }
        return ScreenDialogBackend::NextDialogInput(out);
    }

private:
    bool click_;
    int sent_ = 0;
};

class FatalStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A value inherited from the shell running the tests would otherwise decide whether a box
        // appears.
        unsetenv("CORVEL_DIALOGS");
        StartTestLog();
        // ThrowExitCalled turns the exit into an ExitCalled exception, which Stop catches.
        // TearDown removes the hook so that it does not reach other tests.
        Sys_SetExitHook(ThrowExitCalled);
    }
    void TearDown() override { Sys_SetExitHook({}); }

    // The exit code Sys_Fatal ends with, and what it wrote to the terminal.
    int Stop(int code, const char* reason, const char* file, std::string* terminal = nullptr)
    {
        ::testing::internal::CaptureStderr();
        // Stays -1 if Sys_Fatal returns without calling the hook, which matches none of the
        // expected codes.
        int got = -1;
        try {
            Sys_Fatal(code, reason, file);
        } catch (const ExitCalled& e) {
            got = e.code;
        }
        // Also gives stderr back, and is reached with or without the exception, so Stop can be
        // called several times in one test.
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (terminal)
            *terminal = err;
        return got;
    }

    TempDir dir_;
    ResetScope reset_;
};

TEST_F(FatalStop, HeadlessTheTerminalLineAloneNamesReasonFileCodeAndLog)
{
    std::string terminal;
    EXPECT_EQ(Stop(3, "a file the game needs is missing", "/x/data/a.psx", &terminal), 3);
    const std::string log = (dir_.path() / "ZKPCERR.LOG").string();
    EXPECT_EQ(terminal, "corvel: the game stopped: a file the game needs is missing: /x/data/a.psx (exit code 3; "
                        "the log is " +
                            log + ")\n");
    EXPECT_EQ(TestLog(), "") << "the caller logs; the stop itself adds nothing";

    // With a null file the line drops the ": path" part and goes straight from the reason to the
    // exit code.
    EXPECT_EQ(Stop(1, "the game ran out of memory", nullptr, &terminal), 1);
    EXPECT_EQ(terminal, "corvel: the game stopped: the game ran out of memory (exit code 1; the log is " + log + ")\n");
}

TEST_F(FatalStop, TheBoxShowsUntilOkWithReasonFileAndLogThenTheCodeEndsTheProgram)
{
    const std::string file = (dir_.path() / "data" / "tricks.bin").string();
    for (bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "click" : "Return");
        // New for each pass, so the frame count and the click start from zero and the first pass's
        // picture cannot satisfy the second.
        ClickOkScreen screen(byClick);
        if (!byClick)
            screen.key(3, plat::KEY_Return);
        std::string terminal;
        EXPECT_EQ(Stop(7, "the trick file was refused (too short)", file.c_str(), &terminal), 7);
        // At least three frames, because neither the click nor the key comes earlier: the box has
        // to stay up until it is answered.
        EXPECT_GE(screen.presents, 3);
        EXPECT_LT(screen.presents, 10) << "OK ended it, not the user giving up";
        for (const std::string& text : {std::string("The game stopped: the trick file was refused (too short)."),
                                        "File: " + file, "The log is " + (dir_.path() / "ZKPCERR.LOG").string()})
            EXPECT_TRUE(FrameHoldsText(screen.frame, 640, 480, text)) << text;
        // A counter-check: a search that matched anything would make the three checks above
        // worthless.
        EXPECT_FALSE(FrameHoldsText(screen.frame, 640, 480, "File: /nowhere")) << "the search tells texts apart";
        EXPECT_EQ(TextLines(terminal).size(), 1u) << terminal;
        // The box's lines go to the log, never to the terminal.
        EXPECT_NE(TestLog().find(
                      "Message box: The game stopped: the trick file was refused (too short).\nFile: " + file + "\n"),
                  std::string::npos)
            << TestLog();
    }
}

TEST(FatalText, LongLinesBreakToFitTheBoxAndLoseNothing)
{
    TempDir dir;
    ResetScope reset;
    // The 120-letter folder name is longer than the 96 characters allowed, so breaking at slashes
    // is not enough and the name itself must be split.
    const std::string deep = "/home/player/games/" + std::string(70, 'a') + "/" + std::string(120, 'b') + "/data/x.psx";
    const std::string more = "first line of more\nsecond line of more";
    const std::string text = Sys_FatalText("the reason", deep.c_str(), more.c_str());
    std::string joined;
    for (const std::string& line : TextLines(text)) {
        EXPECT_LE(line.size(), 96u) << line;
        // Joined without separators, so the path is found below only if the breaks neither drop a
        // character nor add a space or an indent.
        joined += line;
    }
    EXPECT_NE(joined.find("The game stopped: the reason."), std::string::npos);
    EXPECT_NE(joined.find("File: " + deep), std::string::npos) << "a broken path joins up again: " << text;
    // The line breaks already in the extra text are kept, and it stands on lines of its own.
    EXPECT_NE(text.find("\nfirst line of more\nsecond line of more\n"), std::string::npos) << text;
    // The log comes last, and ClickOkScreen relies on that when it looks for the button below this
    // line. The comparison also needs the temporary folder's path to be short enough to stay on
    // one line.
    EXPECT_EQ(TextLines(text).back(), "The log is " + (dir.path() / "ZKPCERR.LOG").string());
}

} // namespace
