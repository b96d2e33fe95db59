// Reports of failing display and sound results, by the result's name.
#pragma once

#include <string>

// Logs "D3D Error: [file], line N: NAME (xxxxxxxx)\r\n"; unknown codes are named "Unknown".
void displayD3DError(long code, const char* file, int line);
// Logs "DS Error: [file], line N: NAME (xxxxxxxx)\r\n" for sound results.
void displayDSError(long code, const char* file, int line);
// The player's words for a display or sound result that stops the game:
// "the display failed (NAME)", "the sound output failed (NAME)".
std::string D3DFailureReason(long code);
std::string DSFailureReason(long code);
// Shows the calling thread's last system error (errno) in a modal box captioned
// "GetLastError": its name, number and the system's text for it.
void DisplayLastWin32Error();
