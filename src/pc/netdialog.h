// The two dialogs of network play: "Choose A Connection" (a provider, then
// host a session or join one found) and "DirectPlay Chat" (chat-only mode).
#pragma once

#include "pc/dplay.h"
#include "pc/wintypes.h"
#include "platform/dialogs.h"

// Control ids of the two dialogs.
enum : int {
    IDC_CHAT_TRANSCRIPT = 1000,
    IDC_CHAT_INPUT = 1001,
    IDC_CHAT_SEND = 1002,
    IDC_PROVIDERS = 1003,
    IDC_SESSIONS = 1004,
    IDC_HOST = 1005,
    IDC_JOIN = 1006,
};

void NETGAME_ConnectionDialogProc(plat::Dialog& dialog, const plat::DialogMsg& message, void* conn);
void NETGAME_ChatDialogProc(plat::Dialog& dialog, const plat::DialogMsg& message, void* conn);
// The two dialogs' layouts.
const plat::DialogSpec& NETDIALOG_ConnectionSpec();
const plat::DialogSpec& NETDIALOG_ChatSpec();
// How often the connection dialog has filled its session list (tests).
int NETDIALOG_SessionListFills();
void NETDIALOG_ResetForTest();
