// The options file: read as the program starts (the shell's header line, then
// the input module's settings), saved, and read again. Every joystick binding
// is a button the joystick has, and the saved file gives the same bindings.
#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/pchost.h"
#include "pc/pcinput.h"
#include "pc/winmain.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    PCinit();
    const int fds = fuzz::OpenDescriptorCount();
    fuzz::WriteFile(gOptionsFileName, std::string(reinterpret_cast<const char*>(data), size));

    PCINPUT_ResetForTest();
    WINMAIN_LoadOptions();
    int loaded[kJoyPadBindings];
    for (int i = 0; i < kJoyPadBindings; ++i) {
        FUZZ_CHECK(JoyPadButtons[i] >= 0 && JoyPadButtons[i] < kJoystickButtonCount, "binding %d is %d", i,
                   JoyPadButtons[i]);
        loaded[i] = JoyPadButtons[i];
    }

    WINMAIN_SaveOptions();
    // Every binding different before the saved file is read, so none can pass unread.
    PCINPUT_ResetForTest();
    for (int i = 0; i < kJoyPadBindings; ++i)
        JoyPadButtons[i] = (loaded[i] + 1) % kJoystickButtonCount;
    WINMAIN_LoadOptions();
    for (int i = 0; i < kJoyPadBindings; ++i)
        FUZZ_CHECK(JoyPadButtons[i] == loaded[i], "binding %d reads back as %d, saved as %d", i, JoyPadButtons[i],
                   loaded[i]);

    // Saving what was read back writes the same file again.
    const std::string saved = fuzz::ReadFile(fuzz::WorkDir() / gOptionsFileName);
    WINMAIN_SaveOptions();
    FUZZ_CHECK(fuzz::ReadFile(fuzz::WorkDir() / gOptionsFileName) == saved, "saving twice differs");
    PCINPUT_ResetForTest();
    FUZZ_CHECK(fuzz::OpenDescriptorCount() == fds, "file handles left open");
    return 0;
}
