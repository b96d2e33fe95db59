/*
 * Runs modal dialogs from a script of commands instead of a user. Each test hands a script to
 * run(), which writes it to a temporary file, names that file in CORVEL_DIALOGS and runs the
 * dialog until its procedure ends it. The outcome is checked in three places: the number given to
 * End, the events the procedure noted in gSeen, and the text collected in gLog.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/reset.h"
#include "support/tempdir.h"

namespace {

// Global because the log callbacks capture nothing and proc gets a null user pointer.
std::string gLog;
std::vector<std::string> gSeen;

const plat::DialogSpec kSpec{"Test",
                             100,
                             100,
                             {{1, plat::ControlKind::ListBox, "", 0, 0, 10, 10},
                              {2, plat::ControlKind::Button, "Go", 0, 0, 10, 10},
                              {3, plat::ControlKind::Edit, "", 0, 0, 10, 10},
                              {4, plat::ControlKind::Button, "Off", 0, 0, 10, 10},
                              {5, plat::ControlKind::Button, "Post", 0, 0, 10, 10}}};

// Records what it is told; fills its list on the second timer tick; ends on
// the Go button (2) or a cancel.
void proc(plat::Dialog& d, const plat::DialogMsg& m, void*)
{
    switch (m.event) {
    case plat::DialogEvent::Init:
        d.Enable(4, false);
        d.StartTimer(7, 20);
        gSeen.push_back("init");
        break;
    case plat::DialogEvent::Timer:
        // On the first tick the last entry is still "init", so the list stays empty until the
        // second. This gives "wait 1 2" something to wait for. The count check keeps later ticks
        // from adding the entries again.
        if (d.ItemCount(1) == 0 && gSeen.back() == "tick")
            for (const char* s : {"pear", "apple"})
                d.AddItem(1, s, 5);
        gSeen.push_back("tick");
        break;
    case plat::DialogEvent::SelChange: gSeen.push_back("sel " + d.ItemText(1, d.Selection(1))); break;
    case plat::DialogEvent::Command:
        gSeen.push_back("click " + std::to_string(m.id));
        if (m.id == 2)
            d.End(1);
        else
            d.PostLine("line\r\n");
        break;
    case plat::DialogEvent::AppendLine: d.AppendText(3, m.text); break;
    case plat::DialogEvent::Cancel:
        gSeen.push_back("cancel");
        d.End(0);
        break;
    case plat::DialogEvent::Destroy: gSeen.push_back("destroy"); break;
    }
}

class DialogScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        gSeen.clear();
        plat::SetDialogLog([](const char* line) { gLog += line; });
    }
    // Keeps later tests in the same process from being answered by this script.
    void TearDown() override { unsetenv("CORVEL_DIALOGS"); }
    int run(const std::string& script)
    {
        dir.write("d.txt", script);
        setenv("CORVEL_DIALOGS", (dir.path() / "d.txt").c_str(), 1);
        plat::Dialogs_ResetForTest();
        // Set once more after the reset, so that the log is in place for the run whatever was
        // cleared.
        plat::SetDialogLog([](const char* line) { gLog += line; });
        return plat::RunModalDialog(kSpec, proc, nullptr);
    }
    TempDir dir;
    ResetScope reset;
};

TEST_F(DialogScript, CommandsWaitSelectTypeAndClick)
{
    EXPECT_EQ(run("wait 1 2\nselect 1 pear\ntype 3 typed \nclick 4\nclick 2\n"), 1);
    // The disabled button is not pressed; timer ticks come between.
    std::vector<std::string> seen;
    // The number of ticks depends on timing, so they are left out of the comparison.
    for (const std::string& s : gSeen)
        if (s != "tick")
            seen.push_back(s);
    EXPECT_EQ(seen, (std::vector<std::string>{"init", "sel pear", "click 2", "destroy"}));
    EXPECT_NE(gLog.find("button 4 is disabled"), std::string::npos);
    EXPECT_NE(gLog.find("Dialog \"Test\" ended with 1\n  3: typed \n"), std::string::npos) << gLog;
}

TEST_F(DialogScript, AWaitThatTimesOutABadLineOrTheEndCancel)
{
    struct Case {
        const char* script;
        const char* logged;
    };
    // Each script ends in a cancel, for which the procedure returns 0. "pick 1 4" fails because
    // the list has no such entry, and the empty script because it runs out of commands.
    for (const Case c : {Case{"waittext 3 0.1 never\n", "line 1: the wait timed out"},
                         Case{"jump 3\n", "line 1: \"jump\" is no command"},
                         Case{"pick 1 4\n", "line 1: no entry 4 in list 1"}, Case{"", "no more commands"}}) {
        SCOPED_TRACE(c.script);
        gLog.clear();
        EXPECT_EQ(run(c.script), 0);
        EXPECT_NE(gLog.find(c.logged), std::string::npos) << gLog;
    }
}

TEST_F(DialogScript, PostedLinesReachTheProcedure)
{
    // The sleep lets the two posted lines arrive before the cancel. They follow the typed "a"
    // directly, hence "aline".
    EXPECT_EQ(run("type 3 a\nclick 5\nclick 5\nsleep 30\ncancel\n"), 0);
    EXPECT_NE(gLog.find("  3: aline\r\nline\r\n\n"), std::string::npos) << gLog;
}

} // namespace
