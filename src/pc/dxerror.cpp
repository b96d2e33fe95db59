/*
 * Turns display and sound result codes, and the last errno value, into text for the log, the
 * player or a message box.
 */
#include "pc/dxerror.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/debug.h"
#include "platform/result.h"
#include "platform/window.h"

namespace {
// Keeps null out of the %s conversions and string concatenations, where it would be undefined
// behaviour.
const char* orUnknown(const char* name) { return name ? name : "Unknown"; }
} // namespace

void displayD3DError(long code, const char* file, int line)
{
    // The casts cut a long, which may be 64 bits wide, to the 32 bits that %08x prints.
    DEBUG_printf("D3D Error: [%s], line %d: %s (%08x)\r\n", file, line,
                 orUnknown(plat::DisplayResultName(int32_t(code))), unsigned(uint32_t(code)));
}

void displayDSError(long code, const char* file, int line)
{
    DEBUG_printf("DS Error: [%s], line %d: %s (%08x)\r\n", file, line, orUnknown(plat::SoundResultName(int32_t(code))),
                 unsigned(uint32_t(code)));
}

std::string D3DFailureReason(long code)
{
    return std::string("the display failed (") + orUnknown(plat::DisplayResultName(int32_t(code))) + ")";
}

std::string DSFailureReason(long code)
{
    return std::string("the sound output failed (") + orUnknown(plat::SoundResultName(int32_t(code))) + ")";
}

void DisplayLastWin32Error()
{
    // Taken first: anything called below may change it.
    const int error = errno;
    // Null for a number the C library has no name for.
    const char* name = strerrorname_np(error);
    char text[256];
    // Longer text is cut to 255 characters plus the terminator.
    std::snprintf(text, sizeof text, "%s (%d): %s", name != nullptr ? name : "Unknown", error, std::strerror(error));
    plat::ShowMessageBox("GetLastError", text);
}
