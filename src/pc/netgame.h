// The network layer's start-up, command-line switch and shut-down. Until
// network play lands, no connection is ever made.
#pragma once

#include "pc/wintypes.h"

// The network layer's state as at program start.
struct NetGameState {
    bool enabled = false;   // network play asked for on the command line
    bool quiet = false;     // Q
    bool chatOnly = false;  // C
    bool host = false;      // H
    bool join = false;      // J
    int connectionKind = 0; // M 2, T 1, X 3
    bool hosting = false;
    bool inSession = false;
    unsigned startVblanks = 0;
    char playerName[200] = {};
    // The index of the local player; 0 outside network play. Other modules
    // read it under the name below.
    int NetLocalPlayer = 0;
};
extern NetGameState gNetGame;

extern int& NetLocalPlayer;

// Takes the command-line text starting at the "-N" switch.
void NETGAME_ParseOptions(const char* text);
void NETGAME_Init(HINSTANCE instance);
void NETGAME_Shutdown();
// The level loop's calls: start and end of a level, the message exchange of a
// frame, the end of a run. Nothing is exchanged without a connection.
void NETGAME_StartLevel();
void NETGAME_Update();
void NETGAME_EndLevel();
void NETGAME_EndOfRun();
// Right before a network game launches, both machines agree on skaters,
// level and game type; the level both play (the argument outside network
// play).
void NETGAME_SyncOptions();
int NETGAME_GetSharedLevel(int level);
// A trigger face the local skater touched, queued for the peer.
void NETGAME_SetLocalTrigger(int id);
// Registers a skater of the level with the network layer.
class CPelko;
void NETGAME_SetupPlayer(CPelko* skater);
// The versus screen shown while a network game's loading screen waits.
void NetMenu_CreateVersusScreen();
void NetMenu_UpdateVersusScreen();
void NetMenu_DeleteVersusScreen();

// The skater's calls. In a local game: the time left in the run (the first
// skater's end time minus the game clock), no skater is the remote one, and
// the reports go nowhere. Their bodies live with the skater
// (pc/netgame_standin.cpp), which reads the skater object.
class CPelko;
int NETGAME_GetLevelTime();
bool NETGAME_IsRemoteSkater(CPelko* skater);
void NETGAME_UpdateRemoteSkater();
void NETGAME_ReportSparks(CPelko* skater);
void NETGAME_ReportObjectHit(CPelko* skater);
void NETGAME_ReportBlood(CPelko* skater, int kind);

// Tests: network play off, local player 0.
void NETGAME_ResetForTest();
