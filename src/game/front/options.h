// The options menu of the front end.
#pragma once

// The options screen's requests for the shell: control settings, display
// settings (left set when the screen closes; the shell clears them).
struct SOptionsState {
    bool Options_ControlRequest = false;
    bool Options_VideoRequest = false;
};
extern SOptionsState gOptions;
extern bool& Options_ControlRequest;
extern bool& Options_VideoRequest;

// Runs the screen; stores 0, or -1 when backed out, in `*out`.
void Options_DoOptions(const unsigned* in, unsigned* out);
