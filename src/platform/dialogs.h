// Modal dialogs: a caption, a few controls (drop-down and list boxes, buttons,
// edit fields), timers and a message that appends a line to the dialog. A
// dialog procedure answers every event; the dialog runs until it calls End.
// Who plays the user: a dialog script named by CORVEL_DIALOGS when there is
// one; else a backend with a screen (SDL) draws the dialog in the game's
// window (platform/dialogview.h) and feeds it the mouse and keys; else
// (headless, no script) the dialog is cancelled. A script has one command a line:
//   select ID TEXT      choose the entry TEXT of list ID
//   pick ID N           choose entry N (from 0) of list ID
//   click ID            press button ID (a disabled one is not pressed)
//   type ID TEXT        set the text of edit ID
//   wait ID SECONDS     until list ID holds an entry
//   waittext ID SECONDS TEXT   until the text of control ID holds TEXT
//   sleep MS
//   cancel
// A wait that times out, a script that ends or a line that does not parse
// cancels the dialog, with a log line. Scripted dialogs log their message
// boxes and the final texts of their edit fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Label: a line of static text (the message box's).
enum class ControlKind : uint8_t { DropDown, ListBox, Button, DefaultButton, Edit, Transcript, Label };

struct DialogControlSpec {
    int id = 0;
    ControlKind kind = ControlKind::Button;
    const char* text = "";
    int x = 0, y = 0, w = 0, h = 0; // dialog units
};

struct DialogSpec {
    const char* caption = "";
    int w = 0, h = 0;
    std::vector<DialogControlSpec> controls;
};

enum class DialogEvent : uint8_t { Init, Command, SelChange, Timer, AppendLine, Cancel, Destroy };

struct DialogMsg {
    DialogEvent event = DialogEvent::Init;
    int id = 0;                 // Command, SelChange: the control; Timer: the timer
    const char* text = nullptr; // AppendLine: the line
};

class Dialog {
public:
    explicit Dialog(const DialogSpec& spec);

    const DialogSpec& Spec() const { return spec_; }
    // Lists (drop-down and list boxes keep their entries sorted by text).
    // AddItem returns the entry's index, or -1 for a control that is no list.
    int AddItem(int id, const std::string& text, uintptr_t data);
    void ResetContent(int id);
    int ItemCount(int id) const;
    int Selection(int id) const; // -1: none
    void Select(int id, int index);
    uintptr_t ItemData(int id, int index) const;
    std::string ItemText(int id, int index) const;
    int FindItem(int id, const std::string& text) const;
    void Enable(int id, bool on);
    bool Enabled(int id) const;
    void SetText(int id, const std::string& text);
    std::string Text(int id) const;
    void AppendText(int id, const std::string& text);
    // Timers fire on real time while the dialog runs.
    void StartTimer(int timerId, uint32_t periodMs);
    void StopTimer(int timerId);
    bool TimerRunning(int timerId) const;
    // Queues the "append this line" message for the dialog's procedure.
    void PostLine(const char* line);
    void End(int result);
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    // The modal loop's side.
    struct Timer {
        int id = 0;
        uint32_t periodMs = 0;
        uint64_t dueMs = 0;
    };
    std::vector<Timer>& Timers() { return timers_; }
    std::vector<std::string> TakeLines();

private:
    struct Control {
        DialogControlSpec spec;
        bool enabled = true;
        std::string text;
        std::vector<std::pair<std::string, uintptr_t>> items;
        int selection = -1;
    };
    Control* find(int id);
    const Control* find(int id) const;

    DialogSpec spec_;
    std::vector<Control> controls_;
    std::vector<Timer> timers_;
    std::vector<std::string> lines_;
    bool ended_ = false;
    int result_ = 0;
};

// What the user does to a dialog on screen, in the dialog frame's pixels.
struct DialogInput {
    enum class Kind : uint8_t { MouseDown, MouseUp, MouseMove, Wheel, Key, Text, Close };
    Kind kind = Kind::Close;
    int x = 0, y = 0; // the mouse's position (Wheel too)
    int wheel = 0;    // Wheel: steps turned, away from the user > 0
    uint16_t key = 0; // Key: the plat::Key pressed
    bool shift = false;
    std::string text; // Text: what was typed (UTF-8)
};

using DialogProc = void (*)(Dialog& dialog, const DialogMsg& message, void* user);

// Runs the dialog until its procedure ends it; returns the result it ended with.
int RunModalDialog(const DialogSpec& spec, DialogProc proc, void* user);
// Shows a message box (OK only); scripted runs log its text.
void DialogMessageBox(const char* text);
// Whether someone answers dialogs: a dialog script, or a user at the window.
bool DialogsHaveUser();
// Where scripted dialogs write their log lines (the caller's log).
void SetDialogLog(void (*log)(const char* line));
// The machine's and the user's names; false when there is none.
bool ComputerName(char* out, size_t size);
bool UserName(char* out, size_t size);

// Tests: forget the script read so far (the next dialog reads CORVEL_DIALOGS again).
void Dialogs_ResetForTest();

} // namespace plat
