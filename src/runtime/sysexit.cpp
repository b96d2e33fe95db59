#include "runtime/sysexit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/debug.h"
#include "platform/dialogs.h"
#include "platform/reset.h"

namespace {

// The box's label holds about a hundred characters of the built-in font.
constexpr size_t kBoxColumns = 96;

struct State {
    SysExitHook exitHook;
    // A fatal stop while the box of another is up shows no second box.
    bool inFatal = false;
};
State gState;

// Breaks a line longer than the box after its last blank or '/' that fits;
// one without either is cut into pieces.
void appendWrapped(std::string& out, std::string line)
{
    while (line.size() > kBoxColumns) {
        size_t cut = line.find_last_of(" /", kBoxColumns - 1);
        cut = cut == std::string::npos || cut == 0 ? kBoxColumns : cut + 1;
        std::string head = line.substr(0, cut);
        while (!head.empty() && head.back() == ' ')
            head.pop_back();
        out += head + "\n";
        line.erase(0, cut);
    }
    out += line + "\n";
}

void logDialogLine(const char* line) { DEBUG_printf("%s", line); }

} // namespace

void Sys_Exit(int code)
{
    if (gState.exitHook)
        gState.exitHook(code);
    DEBUG_ReportFailedChecks();
    std::fflush(nullptr);
    std::exit(code);
}

std::string Sys_FatalText(const char* reason, const char* file, const char* more)
{
    std::string text;
    appendWrapped(text, std::string("The game stopped: ") + (reason != nullptr ? reason : "a fatal error") + ".");
    if (file != nullptr && *file != '\0')
        appendWrapped(text, std::string("File: ") + file);
    if (more != nullptr && *more != '\0') {
        const std::string lines = more;
        for (size_t start = 0; start < lines.size();) {
            const size_t end = std::min(lines.find('\n', start), lines.size());
            appendWrapped(text, lines.substr(start, end - start));
            start = end + 1;
        }
    }
    appendWrapped(text, "The log is " + DEBUG_LogPath());
    text.pop_back();
    return text;
}

void Sys_Fatal(int code, const char* reason, const char* file, const char* more)
{
    const bool hasFile = file != nullptr && *file != '\0';
    // The code as the shell sees it: a process status keeps its low 8 bits.
    DEBUG_Terminal("corvel: the game stopped: %s%s%s (exit code %d; the log is %s)\n", reason != nullptr ? reason : "",
                   hasFile ? ": " : "", hasFile ? file : "", code & 0xFF, DEBUG_LogPath().c_str());
    if (!gState.inFatal && plat::DialogsHaveUser()) {
        gState.inFatal = true;
        // The box's own lines (its text, how it ended) belong in the log, not on the terminal.
        plat::SetDialogLog(logDialogLine);
        plat::DialogMessageBox(Sys_FatalText(reason, file, more).c_str());
        gState.inFatal = false;
    }
    Sys_Exit(code);
}

SysExitHook Sys_SetExitHook(SysExitHook hook) { return std::exchange(gState.exitHook, std::move(hook)); }

void Sys_ResetForTest() { gState = {}; }
CORVEL_RESET("sysexit", 90, Sys_ResetForTest)
