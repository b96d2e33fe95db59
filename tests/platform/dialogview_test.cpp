#include "platform/dialogview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/dialogscreen.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

using plat::ControlKind;
using plat::DialogInput;
using plat::DialogRect;

enum : int { kDrop = 10, kList = 11, kGo = 12, kOff = 13, kEdit = 14, kSend = 15, kTalk = 16 };

const plat::DialogSpec kViewSpec{"Pick one",
                                 200,
                                 140,
                                 {{kDrop, ControlKind::DropDown, "", 7, 7, 120, 60},
                                  {kList, ControlKind::ListBox, "", 7, 27, 120, 50},
                                  {kGo, ControlKind::Button, "Go", 140, 7, 50, 14},
                                  {kOff, ControlKind::Button, "Off", 140, 27, 50, 14},
                                  {kEdit, ControlKind::Edit, "", 7, 85, 120, 14},
                                  {kSend, ControlKind::DefaultButton, "Send", 140, 85, 50, 14},
                                  {kTalk, ControlKind::Transcript, "", 7, 105, 183, 28}}};

// What a dialog procedure set up at its start: a drop-down of three, a list
// of twelve (eight show), a disabled button.
void fill(plat::Dialog& d)
{
    for (const char* s : {"gamma", "alpha", "beta"})
        d.AddItem(kDrop, s, 0);
    for (int i = 0; i < 12; ++i)
        d.AddItem(kList, "entry " + std::to_string(10 + i), uintptr_t(i));
    d.Enable(kOff, false);
}

std::string describe(const plat::DialogMsg& m)
{
    switch (m.event) {
    case plat::DialogEvent::SelChange: return "sel " + std::to_string(m.id);
    case plat::DialogEvent::Command: return "click " + std::to_string(m.id);
    case plat::DialogEvent::Cancel: return "cancel";
    default: return "other";
    }
}

class DialogOnScreen : public ::testing::Test {
protected:
    void SetUp() override { fill(dialog); }

    // What the procedure is told for the inputs, in order.
    std::vector<std::string> send(std::vector<DialogInput> inputs)
    {
        std::vector<std::string> seen;
        for (const DialogInput& in : inputs)
            if (auto m = view.Input(in))
                seen.push_back(describe(*m));
        return seen;
    }
    static DialogInput mouse(DialogInput::Kind kind, DialogRect r)
    {
        DialogInput in;
        in.kind = kind;
        in.x = r.x + r.w / 2;
        in.y = r.y + r.h / 2;
        return in;
    }
    std::vector<std::string> click(DialogRect r)
    {
        return send({mouse(DialogInput::Kind::MouseDown, r), mouse(DialogInput::Kind::MouseUp, r)});
    }
    static DialogInput key(plat::Key k, bool shift = false)
    {
        DialogInput in;
        in.kind = DialogInput::Kind::Key;
        in.key = k;
        in.shift = shift;
        return in;
    }
    static DialogInput text(const std::string& s)
    {
        DialogInput in;
        in.kind = DialogInput::Kind::Text;
        in.text = s;
        return in;
    }
    using Seen = std::vector<std::string>;

    plat::Dialog dialog{kViewSpec};
    plat::DialogView view{dialog};
};

TEST_F(DialogOnScreen, TheMouseChoosesEntriesAndPressesButtons)
{
    // The drop-down opens on a click and chooses on the next.
    EXPECT_EQ(click(view.ControlRect(kDrop)), Seen{});
    EXPECT_EQ(view.OpenDropDown(), kDrop);
    EXPECT_EQ(click(view.ItemRect(kDrop, 2)), Seen{"sel 10"});
    EXPECT_EQ(dialog.ItemText(kDrop, dialog.Selection(kDrop)), "gamma");
    EXPECT_EQ(view.OpenDropDown(), -1);
    EXPECT_EQ(view.ItemRect(kDrop, 0).w, 0) << "a closed drop-down shows no entries";
    // Opened and clicked beside: closed, nothing chosen, the click goes on.
    click(view.ControlRect(kDrop));
    EXPECT_EQ(click(view.ItemRect(kList, 3)), Seen{"sel 11"});
    EXPECT_EQ(view.OpenDropDown(), -1);
    EXPECT_EQ(dialog.Selection(kList), 3);
    EXPECT_EQ(click(view.ItemRect(kList, 3)), Seen{}) << "the same entry again changes nothing";

    EXPECT_EQ(click(view.ControlRect(kGo)), Seen{"click 12"});
    EXPECT_EQ(view.Focus(), kGo);
    // Let go outside the button: not pressed.
    const DialogRect go = view.ControlRect(kGo);
    const DialogRect away{go.x, go.y + 60, go.w, go.h};
    EXPECT_EQ(send({mouse(DialogInput::Kind::MouseDown, go), mouse(DialogInput::Kind::MouseMove, away),
                    mouse(DialogInput::Kind::MouseUp, away)}),
              Seen{});
    // A disabled button neither presses nor takes the focus.
    EXPECT_EQ(click(view.ControlRect(kOff)), Seen{});
    EXPECT_EQ(view.Focus(), kGo);
    // The caption's close box cancels.
    const DialogRect f = view.Frame();
    EXPECT_EQ(click({f.x + f.w - 12, f.y + 6, 2, 2}), Seen{"cancel"});
}

TEST_F(DialogOnScreen, LongListsScrollByWheelAndKeepTheSelectionInSight)
{
    EXPECT_EQ(view.ItemRect(kList, 8).w, 0) << "eight entries show";
    DialogInput wheel = mouse(DialogInput::Kind::Wheel, view.ControlRect(kList));
    wheel.wheel = -6; // four is as far as it goes
    send({wheel});
    EXPECT_EQ(view.ItemRect(kList, 2).w, 0);
    EXPECT_NE(view.ItemRect(kList, 11).w, 0);
    EXPECT_EQ(view.ItemRect(kList, 11).y, view.ItemRect(kList, 4).y + 7 * (view.ItemRect(kList, 11).h));
    wheel.wheel = 10;
    send({wheel});
    EXPECT_NE(view.ItemRect(kList, 0).w, 0) << "never above the first";
    // Keys walk the selection and the list follows it.
    click(view.ItemRect(kList, 6));
    for (int i = 0; i < 7; ++i)
        send({key(plat::KEY_Down)});
    EXPECT_EQ(dialog.Selection(kList), 11);
    EXPECT_NE(view.ItemRect(kList, 11).w, 0);
    EXPECT_EQ(send({key(plat::KEY_Down)}), Seen{}) << "the end of the list";
    // The transcript (five lines show) scrolls back to its first line and
    // forward to its end again.
    std::string talk;
    for (int i = 1; i <= 8; ++i)
        talk += "line " + std::to_string(i) + "\r\n";
    dialog.SetText(kTalk, talk);
    DialogFrame end, back, forth;
    end.draw(view);
    DialogInput turn = mouse(DialogInput::Kind::Wheel, view.ControlRect(kTalk));
    turn.wheel = 10;
    send({turn});
    back.draw(view);
    turn.wheel = -2;
    send({turn});
    turn.wheel = -1;
    send({turn});
    forth.draw(view);
    EXPECT_NE(back.hash(), end.hash());
    EXPECT_EQ(forth.hash(), end.hash());
    // Emptied by its procedure, the list shows from the top again.
    dialog.ResetContent(kList);
    dialog.AddItem(kList, "one", 0);
    EXPECT_NE(view.ItemRect(kList, 0).w, 0);
}

TEST_F(DialogOnScreen, KeysMoveTheFocusTypeChooseAndPress)
{
    // Tab order is the controls' order, past the disabled button and the
    // read-only transcript, round and back.
    EXPECT_EQ(view.Focus(), kDrop);
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        send({key(plat::KEY_Tab)});
        order.push_back(view.Focus());
    }
    EXPECT_EQ(order, (std::vector<int>{kList, kGo, kEdit, kSend, kDrop}));
    send({key(plat::KEY_Tab, true)});
    EXPECT_EQ(view.Focus(), kSend);

    struct Case {
        int focus;
        std::vector<DialogInput> inputs;
        Seen seen;
    };
    const Case cases[] = {
        {kDrop, {key(plat::KEY_Down)}, {"sel 10"}}, // alpha chosen from none
        {kDrop, {key(plat::KEY_Up)}, {}},           // already the first
        {kList, {key(plat::KEY_Down), key(plat::KEY_Down)}, {"sel 11", "sel 11"}},
        {kGo, {key(plat::KEY_Return)}, {"click 12"}},
        {kGo, {key(plat::KEY_Space)}, {"click 12"}},
        {kEdit, {key(plat::KEY_Return)}, {"click 15"}}, // the default button
        {kEdit, {key(plat::KEY_Space)}, {}},            // typed, not pressed
        {kEdit, {key(plat::KEY_Escape)}, {"cancel"}},
        {kList, {DialogInput{}}, {"cancel"}}, // the window closed
    };
    for (const Case& c : cases) {
        click(view.ControlRect(c.focus));
        view.Input(key(plat::KEY_Escape)); // an opened drop-down closes again
        EXPECT_EQ(view.Focus(), c.focus);
        EXPECT_EQ(send(c.inputs), c.seen) << c.focus;
    }

    click(view.ControlRect(kEdit));
    send({text("hi there"), key(plat::KEY_Backspace), text("\xC3\xA9!")});
    EXPECT_EQ(dialog.Text(kEdit), "hi ther?!") << "the font's lack shows as '?'";
    send({key(plat::KEY_Tab), text("x")});
    EXPECT_EQ(dialog.Text(kEdit), "hi ther?!") << "text goes to the focused edit only";

    // An open drop-down: keys move within it, Escape only closes it, Return chooses.
    click(view.ControlRect(kDrop));
    EXPECT_EQ(send({key(plat::KEY_Down), key(plat::KEY_Escape)}), Seen{});
    EXPECT_EQ(view.OpenDropDown(), -1);
    click(view.ControlRect(kDrop));
    EXPECT_EQ(send({key(plat::KEY_Down), key(plat::KEY_Down), key(plat::KEY_Return)}), Seen{"sel 10"});
    EXPECT_EQ(dialog.ItemText(kDrop, dialog.Selection(kDrop)), "gamma");
}

// The dialog with its drop-down open over the list, an entry of the list
// chosen and in sight, the disabled button greyed, text typed with the caret,
// a transcript.
TEST_F(DialogOnScreen, GoldenFrameOfTheControls)
{
    click(view.ItemRect(kList, 5));
    click(view.ControlRect(kEdit));
    view.Input(text("typed"));
    dialog.SetText(kTalk, "first line\r\nsecond\tline\r\nthird line\r\n");
    click(view.ControlRect(kDrop));
    DialogFrame frame;
    frame.draw(view);
    frame.dump("dialog_controls");

    const DialogRect f = view.Frame();
    EXPECT_EQ(frame.at(0, 0), frame.at(639, 479)) << "the backdrop";
    EXPECT_NE(frame.at(0, 0), frame.at(f.x + f.w / 2, f.y + f.h / 2));
    // Ink in the buttons: black for Go, none black for the disabled one.
    auto inked = [&](DialogRect r, uint16_t colour) {
        int n = 0;
        for (int y = r.y + 3; y < r.y + r.h - 3; ++y)
            for (int x = r.x + 3; x < r.x + r.w - 3; ++x)
                n += frame.at(x, y) == colour ? 1 : 0;
        return n;
    };
    EXPECT_GT(inked(view.ControlRect(kGo), 0), 10);
    EXPECT_EQ(inked(view.ControlRect(kOff), 0), 0);
    EXPECT_GT(inked(view.ControlRect(kOff), 0x8410), 10) << "grey text";
    // The list's chosen entry is lit; the open drop-down hides the top entries.
    const DialogRect lit = view.ItemRect(kList, 5);
    EXPECT_EQ(frame.at(lit.x + lit.w - 4, lit.y + 1), frame.at(lit.x + lit.w - 4, lit.y + lit.h - 2));
    EXPECT_NE(frame.at(lit.x + lit.w - 4, lit.y + 1), 0xFFFF);
    const DialogRect shown = view.ItemRect(kDrop, 0);
    EXPECT_EQ(shown.y, view.ControlRect(kDrop).y + view.ControlRect(kDrop).h + 1);
    // The transcript's three lines, tabs stepping to the fourth cell.
    const DialogRect talk = view.ControlRect(kTalk);
    EXPECT_GT(inked({talk.x, talk.y, talk.w, talk.h}, 0), 50);
    EXPECT_EQ(frame.hash(), 0x86614bc8u) << std::hex << frame.hash();
}

// Runs of whole dialogs on the screen backend.
std::vector<std::string> gViewSeen;

void viewProc(plat::Dialog& d, const plat::DialogMsg& m, void*)
{
    switch (m.event) {
    case plat::DialogEvent::Init:
        fill(d);
        d.StartTimer(1, 10);
        break;
    case plat::DialogEvent::Timer:
        if (gViewSeen.empty() || gViewSeen.back() != "tick")
            gViewSeen.push_back("tick");
        break;
    case plat::DialogEvent::Command:
        gViewSeen.push_back(describe(m));
        if (m.id == kGo)
            d.End(d.Selection(kList) + 100);
        else
            d.PostLine(("said " + d.Text(kEdit) + "\r\n").c_str());
        break;
    case plat::DialogEvent::AppendLine: d.AppendText(kTalk, m.text); break;
    case plat::DialogEvent::Cancel:
        gViewSeen.push_back("cancel");
        d.End(0);
        break;
    default: gViewSeen.push_back(describe(m)); break;
    }
}

class DialogRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        gViewSeen.clear();
        log.clear();
        plat::SetDialogLog([](const char* line) { log += line; });
    }
    void TearDown() override { unsetenv("CORVEL_DIALOGS"); }
    ResetScope reset;
    TempDir dir;
    // Where things are on screen once the procedure filled the dialog.
    plat::Dialog layout{kViewSpec};
    plat::DialogView geometry{(fill(layout), layout)};
    ScreenDialogBackend screen;
    static std::string log;
};
std::string DialogRun::log;

TEST_F(DialogRun, TheUserAtTheScreenAnswersTheDialog)
{
    screen.click(2, geometry.ItemRect(kList, 4));
    screen.click(3, geometry.ControlRect(kEdit));
    screen.type(3, "hello");
    screen.key(3, plat::KEY_Return);
    // A few frames later, for the timer and the posted line.
    screen.click(20, geometry.ControlRect(kGo));
    EXPECT_EQ(plat::RunModalDialog(kViewSpec, viewProc, nullptr), 104);
    EXPECT_NE(std::find(gViewSeen.begin(), gViewSeen.end(), "sel 11"), gViewSeen.end());
    EXPECT_NE(std::find(gViewSeen.begin(), gViewSeen.end(), "click 15"), gViewSeen.end());
    EXPECT_NE(std::find(gViewSeen.begin(), gViewSeen.end(), "tick"), gViewSeen.end());
    EXPECT_GE(screen.presents, 20);
    EXPECT_NE(log.find("Dialog \"Pick one\" ended with 104\n  14: hello\n  16: said hello\r\n"), std::string::npos)
        << log;
}

TEST_F(DialogRun, MessageBoxesShowOnTheScreenUntilOk)
{
    screen.key(2, plat::KEY_Return);
    plat::DialogMessageBox("Something to say\nover two lines.");
    EXPECT_NE(log.find("Message box: Something to say\nover two lines.\n"), std::string::npos);
    EXPECT_EQ(screen.presents, 2);
    if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
        DumpPixelsPng(screen.frame.data(), 640, 480, std::string(folder) + "/message_box.png");
    // The box's text, black on the face colour, in the middle of the frame.
    int ink = 0;
    for (int y = 200; y < 280; ++y)
        for (int x = 220; x < 420; ++x)
            ink += screen.frame[size_t(y) * 640 + size_t(x)] == 0 ? 1 : 0;
    EXPECT_GT(ink, 100);
}

TEST_F(DialogRun, AScriptStillAnswersWhenThereIsOne)
{
    dir.write("d.txt", "pick 11 2\nclick 12\n");
    setenv("CORVEL_DIALOGS", (dir.path() / "d.txt").c_str(), 1);
    plat::Dialogs_ResetForTest();
    plat::SetDialogLog([](const char* line) { log += line; });
    EXPECT_EQ(plat::RunModalDialog(kViewSpec, viewProc, nullptr), 102);
    EXPECT_EQ(screen.presents, 0);
}

} // namespace
