/*
 * Keeps the controls, timers and posted lines of a modal dialog as plain data and runs the loop
 * that turns user actions into calls of the dialog's procedure. RunModalDialog sends Init, then on
 * each pass hands over posted lines and due timers before it takes input from the script or the
 * window, until something calls End; Destroy comes last. The script and the position in it sit in
 * gDialogs, shared by all dialogs, so a later dialog goes on with the command after the last one
 * used. None of this state is locked, so a dialog and its procedure belong to one thread.
 */
#include "platform/dialogs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/dialogview.h"
#include "platform/platform.h"
#include "platform/reset.h"

namespace plat {

namespace {

constexpr int kLoopSleepMs = 5;
// On screen, about a hundred frames a second at most.
constexpr int kScreenSleepMs = 10;

struct ScriptLine {
    int number = 0;
    std::string text;
};

struct DialogsState {
    bool scriptRead = false;
    // Stays true when the script has run out or held no commands; a dialog is then cancelled by
    // the script's side rather than shown on screen.
    bool haveScript = false;
    std::vector<ScriptLine> script;
    size_t next = 0;
    void (*log)(const char* line) = nullptr;
};
DialogsState gDialogs;

void logLine(const std::string& line)
{
    if (gDialogs.log != nullptr)
        gDialogs.log(line.c_str());
    else
        std::fprintf(stderr, "%s", line.c_str());
}

uint64_t nowMs() { return SteadyMicros() / 1000; }

void readScript()
{
    if (gDialogs.scriptRead)
        return;
    // Set before the file is opened, so a missing variable or an unreadable file is not tried
    // again.
    gDialogs.scriptRead = true;
    const char* name = std::getenv("CORVEL_DIALOGS");
    if (name == nullptr || *name == '\0')
        return;
    std::ifstream in(name);
    if (!in) {
        logLine(std::string("Dialog script ") + name + " can't be read\n");
        return;
    }
    gDialogs.haveScript = true;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        // A script with CRLF line ends leaves the '\r' on the line, where it would become part of
        // a select or type text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
            continue;
        gDialogs.script.push_back({n, line});
    }
}

// A scripted user: runs the script's next command against the dialog, or
// keeps waiting. Returns the message to give the procedure (Init when none).
struct ScriptDriver {
    // Both fields belong to the command at gDialogs.next: the clock starts on the first step that
    // meets a sleep or wait, and consume clears the flag for the next one.
    uint64_t waitStart = 0;
    bool waiting = false;

    // Ends the dialog with 0 directly, so the procedure gets Destroy but no Cancel.
    void fail(Dialog& d, const std::string& why, int line)
    {
        logLine("Dialog script line " + std::to_string(line) + ": " + why + "\n");
        d.End(0);
    }

    // Called once a pass. True means out holds a message for the procedure; false means the
    // command was dealt with here, is still waiting, or failed and ended the dialog. A waiting
    // command is parsed afresh on each pass.
    bool step(Dialog& d, DialogMsg* out)
    {
        if (gDialogs.next >= gDialogs.script.size()) {
            logLine("Dialog script: no more commands; the dialog is cancelled\n");
            *out = {DialogEvent::Cancel};
            return true;
        }
        // The reference stays on this command after consume moves the index, so a failure can
        // still quote its text and number.
        const ScriptLine& line = gDialogs.script[gDialogs.next];
        std::istringstream in(line.text);
        std::string verb;
        in >> verb;
        int id = 0;
        auto rest = [&in] {
            std::string r;
            std::getline(in, r);
            const size_t start = r.find_first_not_of(" \t");
            return start == std::string::npos ? std::string() : r.substr(start);
        };
        auto consume = [&] {
            gDialogs.next++;
            waiting = false;
        };
        if (verb == "cancel") {
            consume();
            *out = {DialogEvent::Cancel};
            return true;
        }
        if (verb == "sleep") {
            long ms = -1;
            if (!(in >> ms) || ms < 0) {
                consume();
                fail(d, "sleep needs milliseconds", line.number);
                return false;
            }
            if (!waiting) {
                waiting = true;
                waitStart = nowMs();
            }
            if (nowMs() - waitStart >= uint64_t(ms))
                consume();
            return false;
        }
        if (!(in >> id)) {
            consume();
            fail(d, "\"" + line.text + "\" is no command", line.number);
            return false;
        }
        if (verb == "click") {
            consume();
            // An unknown ID counts as disabled too. The command is used up all the same, so the
            // script goes on.
            if (!d.Enabled(id)) {
                logLine("Dialog script line " + std::to_string(line.number) + ": button " + std::to_string(id) +
                        " is disabled\n");
                return false;
            }
            *out = {DialogEvent::Command, id};
            return true;
        }
        if (verb == "type") {
            consume();
            d.SetText(id, rest());
            return false;
        }
        if (verb == "select" || verb == "pick") {
            consume();
            std::string what = rest();
            int index = verb == "select" ? d.FindItem(id, what) : std::atoi(what.c_str());
            if (index < 0 || index >= d.ItemCount(id)) {
                fail(d, "no entry " + what + " in list " + std::to_string(id), line.number);
                return false;
            }
            d.Select(id, index);
            *out = {DialogEvent::SelChange, id};
            return true;
        }
        if (verb == "wait" || verb == "waittext") {
            double seconds = 0;
            if (!(in >> seconds) || seconds < 0) {
                consume();
                fail(d, "a wait needs seconds", line.number);
                return false;
            }
            const std::string text = verb == "waittext" ? rest() : std::string();
            if (!waiting) {
                waiting = true;
                waitStart = nowMs();
            }
            // The condition is tested before the clock, so one that already holds passes at once
            // even with 0 seconds. With 1.5 seconds the limit is 1500 ms, and the wait fails on
            // the first pass after that.
            const bool met = verb == "wait" ? d.ItemCount(id) > 0 : d.Text(id).find(text) != std::string::npos;
            if (met) {
                consume();
            } else if (nowMs() - waitStart > uint64_t(seconds * 1000)) {
                consume();
                fail(d, "the wait timed out", line.number);
            }
            return false;
        }
        consume();
        fail(d, "\"" + verb + "\" is no command", line.number);
        return false;
    }
};

} // namespace

// Takes its own copy of the spec, but the caption and control texts in it remain pointers, so
// those strings must outlive the dialog. Edits, transcripts and lists start with empty text
// whatever their spec says.
Dialog::Dialog(const DialogSpec& spec) : spec_(spec)
{
    for (const DialogControlSpec& c : spec.controls) {
        Control control;
        control.spec = c;
        if (c.kind == ControlKind::Button || c.kind == ControlKind::DefaultButton || c.kind == ControlKind::Label)
            control.text = c.text;
        controls_.push_back(std::move(control));
    }
}

// The first control with the id wins, so ids have to be unique within a dialog. The pointer leads
// into controls_, which does not grow after the constructor.
Dialog::Control* Dialog::find(int id)
{
    for (Control& c : controls_)
        if (c.spec.id == id)
            return &c;
    return nullptr;
}

const Dialog::Control* Dialog::find(int id) const { return const_cast<Dialog*>(this)->find(id); }

static bool isList(ControlKind k) { return k == ControlKind::DropDown || k == ControlKind::ListBox; }

// Finds the place by binary search, comparing bytes, so capitals sort before small letters; an
// equal text goes after those already there. Later insertions can shift an index returned earlier.
int Dialog::AddItem(int id, const std::string& text, uintptr_t data)
{
    Control* c = find(id);
    if (c == nullptr || !isList(c->spec.kind))
        return -1;
    auto at = std::upper_bound(c->items.begin(), c->items.end(), text,
                               [](const std::string& t, const auto& item) { return t < item.first; });
    const int index = int(at - c->items.begin());
    c->items.insert(at, {text, data});
    // Keeps the same entry selected when the new one lands at or before it: with a and c held and
    // c selected (1), adding b returns 1 and moves the selection to 2. No selection (-1) stays as
    // it is.
    if (c->selection >= index)
        c->selection++;
    return index;
}

void Dialog::ResetContent(int id)
{
    if (Control* c = find(id)) {
        c->items.clear();
        c->selection = -1;
    }
}

int Dialog::ItemCount(int id) const
{
    const Control* c = find(id);
    return c != nullptr ? int(c->items.size()) : 0;
}

int Dialog::Selection(int id) const
{
    const Control* c = find(id);
    return c != nullptr ? c->selection : -1;
}

// An index outside the list clears the selection. The procedure is not told; whoever acts for the
// user sends SelChange.
void Dialog::Select(int id, int index)
{
    if (Control* c = find(id))
        c->selection = index >= 0 && index < int(c->items.size()) ? index : -1;
}

uintptr_t Dialog::ItemData(int id, int index) const
{
    const Control* c = find(id);
    return c != nullptr && index >= 0 && index < int(c->items.size()) ? c->items[size_t(index)].second : 0;
}

std::string Dialog::ItemText(int id, int index) const
{
    const Control* c = find(id);
    return c != nullptr && index >= 0 && index < int(c->items.size()) ? c->items[size_t(index)].first : "";
}

int Dialog::FindItem(int id, const std::string& text) const
{
    const Control* c = find(id);
    if (c == nullptr)
        return -1;
    for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i].first == text)
            return int(i);
    return -1;
}

void Dialog::Enable(int id, bool on)
{
    if (Control* c = find(id))
        c->enabled = on;
}

bool Dialog::Enabled(int id) const
{
    const Control* c = find(id);
    return c != nullptr && c->enabled;
}

void Dialog::SetText(int id, const std::string& text)
{
    if (Control* c = find(id))
        c->text = text;
}

std::string Dialog::Text(int id) const
{
    const Control* c = find(id);
    return c != nullptr ? c->text : "";
}

void Dialog::AppendText(int id, const std::string& text)
{
    if (Control* c = find(id))
        c->text += text;
}

// Starting a timer that already runs replaces it, so an id has one entry at most and its period
// begins anew.
void Dialog::StartTimer(int timerId, uint32_t periodMs)
{
    StopTimer(timerId);
    timers_.push_back({timerId, periodMs, nowMs() + periodMs});
}

void Dialog::StopTimer(int timerId)
{
    std::erase_if(timers_, [&](const Timer& t) { return t.id == timerId; });
}

bool Dialog::TimerRunning(int timerId) const
{
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == timerId; });
}

void Dialog::PostLine(const char* line) { lines_.emplace_back(line != nullptr ? line : ""); }

// Swaps the queue out, so lines posted while these are handled wait for the next pass instead of
// changing the vector under the loop.
std::vector<std::string> Dialog::TakeLines()
{
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
}

// The first result stands and later calls are ignored.
void Dialog::End(int result)
{
    if (ended_)
        return;
    ended_ = true;
    result_ = result;
}

namespace {

// Posted lines and due timers go to the procedure; false once it ended the dialog.
bool serviceDialog(Dialog& d, DialogProc proc, void* user)
{
    for (const std::string& line : d.TakeLines()) {
        // The text pointer is good only for the length of this call; a procedure that keeps the
        // line must copy it.
        proc(d, {DialogEvent::AppendLine, 0, line.c_str()}, user);
        if (d.Ended())
            return false;
    }
    const uint64_t now = nowMs();
    // Goes by index and asks for the size each time because the procedure may start or stop timers
    // during the loop.
    for (size_t i = 0; i < d.Timers().size() && !d.Ended(); ++i) {
        Dialog::Timer& t = d.Timers()[i];
        if (now >= t.dueMs) {
            // The next due time is counted from now, so a late timer fires once and does not catch
            // up: period 100, due at 1000 and seen at 1350 gives 1450. It is set before the call,
            // after which t may no longer refer to a timer.
            t.dueMs = now + t.periodMs;
            proc(d, {DialogEvent::Timer, t.id}, user);
        }
    }
    return !d.Ended();
}

// The user at the screen answers: the dialog drawn in the window, the
// backend's mouse and keys applied to it.
void runOnScreen(Dialog& d, DialogProc proc, void* user)
{
    Backend& backend = GetBackend();
    DialogView view(d);
    std::vector<uint16_t> frame(size_t(kDialogFrameWidth) * kDialogFrameHeight);
    while (serviceDialog(d, proc, user)) {
        DialogInput in;
        while (!d.Ended() && backend.NextDialogInput(&in))
            if (std::optional<DialogMsg> m = view.Input(in))
                proc(d, *m, user);
        if (d.Ended())
            break;
        view.Draw(frame.data(), kDialogFrameWidth, kDialogFrameHeight, kDialogFrameWidth * 2);
        backend.Present(frame.data(), kDialogFrameWidth, kDialogFrameHeight, kDialogFrameWidth * 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(kScreenSleepMs));
    }
}

} // namespace

int RunModalDialog(const DialogSpec& spec, DialogProc proc, void* user)
{
    readScript();
    Dialog d(spec);
    proc(d, {DialogEvent::Init}, user);
    if (!gDialogs.haveScript && !d.Ended()) {
        if (GetBackend().DialogsOnScreen()) {
            runOnScreen(d, proc, user);
        } else {
            logLine(std::string("Dialog \"") + spec.caption + "\": no dialog script (CORVEL_DIALOGS); cancelled\n");
            // The procedure sees Cancel first and can choose a result; the End(0) after it counts
            // only if the procedure did not end the dialog.
            proc(d, {DialogEvent::Cancel}, user);
            d.End(0);
        }
    }
    ScriptDriver script;
    // Without a script the dialog has ended by now, so the body runs for scripted dialogs only.
    while (serviceDialog(d, proc, user)) {
        DialogMsg m;
        if (script.step(d, &m) && !d.Ended())
            proc(d, m, user);
        if (!d.Ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(kLoopSleepMs));
    }
    // Destroy can still change the texts logged below, but not the result, which End has fixed.
    proc(d, {DialogEvent::Destroy}, user);
    std::string final = std::string("Dialog \"") + spec.caption + "\" ended with " + std::to_string(d.Result()) + "\n";
    for (const DialogControlSpec& c : spec.controls)
        if ((c.kind == ControlKind::Edit || c.kind == ControlKind::Transcript) && !d.Text(c.id).empty())
            final += "  " + std::to_string(c.id) + ": " + d.Text(c.id) + "\n";
    logLine(final);
    return d.Result();
}

namespace {

constexpr int kMessageOk = 1;

// The message box on screen: its text and OK, sized to the text.
DialogSpec messageBoxSpec(const char* text)
{
    int widest = 0, lines = 0;
    const std::string s = text;
    for (size_t start = 0; start <= s.size(); ++lines) {
        const size_t end = std::min(s.find('\n', start), s.size());
        widest = std::max(widest, DialogTextWidth(s.substr(start, end - start)));
        start = end + 1;
    }
    // Dialog units are two pixels; lines are ten pixels apart.
    const int w = std::clamp(widest / 2 + 14, 80, kDialogFrameWidth / 2 - 8);
    // Five units are ten pixels a line. The 35 units besides the text are 7 above it, 7 below it,
    // 14 for the button and 7 under that: two lines give a height of 45 with OK at 24. An empty
    // text counts as one line.
    const int textH = lines * 5;
    return DialogSpec{"",
                      w,
                      textH + 35,
                      {{kMessageOk, ControlKind::DefaultButton, "OK", (w - 50) / 2, textH + 14, 50, 14},
                       {0, ControlKind::Label, text, 7, 7, w - 14, textH}}};
}

void messageBoxProc(Dialog& d, const DialogMsg& m, void*)
{
    if (m.event == DialogEvent::Cancel || (m.event == DialogEvent::Command && m.id == kMessageOk))
        d.End(kMessageOk);
}

} // namespace

void DialogMessageBox(const char* text)
{
    readScript();
    logLine(std::string("Message box: ") + text + "\n");
    // A scripted run shows nothing and uses no command for the box; the log line stands in for it.
    if (gDialogs.haveScript)
        return;
    if (GetBackend().DialogsOnScreen())
        RunModalDialog(messageBoxSpec(text), messageBoxProc, nullptr);
    else
        GetBackend().ShowMessageBox("", text);
}

bool DialogsHaveUser()
{
    readScript();
    return gDialogs.haveScript || GetBackend().DialogsOnScreen();
}

void SetDialogLog(void (*log)(const char* line)) { gDialogs.log = log; }

bool ComputerName(char* out, size_t size)
{
    // gethostname may leave a cut name without its terminator, hence the zero written below; size
    // 0 is refused first because size - 1 would wrap.
    if (size == 0 || gethostname(out, size) != 0)
        return false;
    out[size - 1] = '\0';
    return out[0] != '\0';
}

bool UserName(char* out, size_t size)
{
    if (size == 0)
        return false;
    // getlogin_r can fail, for instance without a controlling terminal; the password entry of the
    // effective user is asked then.
    if (getlogin_r(out, size) == 0 && out[0] != '\0')
        return true;
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr && pw->pw_name[0] != '\0') {
        std::snprintf(out, size, "%s", pw->pw_name);
        return true;
    }
    return false;
}

// Drops the log function along with the script and its position, so a test that wants one has to
// set it again.
void Dialogs_ResetForTest() { gDialogs = {}; }
CORVEL_RESET("dialogs", 40, Dialogs_ResetForTest)

} // namespace plat
