// The program's entry and window shell: start-up in a fixed order, the
// message pump, the window procedure, the command line and the options file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pc/d3dinit.h"
#include "pc/wintypes.h"
#include "platform/window.h"

struct CmdSwitchStruct {
    int32_t numPlayers = 1; // local players, 1 or 2
};

// The shell's state as at program start. Other modules read it under the
// names below, which are its fields.
struct SWinMainState {
    CmdSwitchStruct cmdSwitch;
    // The texture manager writes every texture it builds to its dump folder (-D).
    uint8_t DumpTextures = 0;
    // Set once ZKMain has returned.
    uint8_t GameIsDead = 0;
    HWND mainWindow = nullptr;
};
extern SWinMainState gWinMain;

extern CmdSwitchStruct& gCmdSwitch;
extern uint8_t& DumpTextures;
extern uint8_t& GameIsDead;
extern HWND& gMainWindow;
extern const char gOptionsFileName[];

// WinYield's result while no quit message was taken.
constexpr long kWinYieldContinue = 117;

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int showState);
long WinYield();
long WINMAIN_WindowProc(const plat::Message& message);
void WINMAIN_ParseCommandLine(const char* commandLine);
void WINMAIN_LoadOptions();
void WINMAIN_SaveOptions();
// Opens folder/name (the working folder when `folder` is null) through the
// path mapper (PC_OpenFile) with full buffering of `bufferSize` bytes (32768
// when negative); null when it cannot be opened or the path does not fit 256
// characters.
FILE* WINMAIN_OpenFile(const char* folder, const char* name, const char* mode, long bufferSize);
void WINMAIN_ScreenDimensions(long* width, long* height);
// Called at start-up, once the working folder is recorded: with a player at
// the window and no data folder in the working folder, says so in a message
// box (what the folder must hold) and ends the program with the exit code of
// a missing file. Headless runs go on: the shell's own tests run in bare folders.
void WINMAIN_CheckGameData();
// The leak report at the end of the run and after a close request: logs what
// the program still holds of the general-purpose heap (the game's memory
// block, display surfaces and display objects), or that nothing is left.
// Returns the number of kinds found leaked.
int WINMAIN_ReportLeaks();

// Tests: the command-line switches and the window handle as at program start.
void WINMAIN_ResetForTest();
