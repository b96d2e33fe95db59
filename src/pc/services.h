// What the PC layer asks of the layers above it, as one table the game
// installs whole at start-up (Init_InstallServices). Each entry starts as its
// default, declared below with what "not built yet" means; the game replaces
// those it answers. No caller tests an entry.
#pragma once

#include <cstdint>

struct NetStateMsg;
struct NetOptions;

namespace pc_default {
int GameMain();                   // no game: WinMain starts the devices, runs nothing and shuts down
void ReleaseGameBlock();          // no game block to give back
unsigned GameBlockBytes();        // no game block, so no leak of it to report
void ScreenGrab();                // no screen grab
void ModelPathStartup();          // no Direct3D model path to start
bool FillState(NetStateMsg* out); // no local skater: no state message
int ApplyState(const NetStateMsg& state, const char** why); // no remote skater: nothing moved (0)
bool LocalScore(int32_t* score, int32_t* tags);             // no local skater: no score
void ApplyScore(int32_t score, int32_t tags);               // no remote skater to credit
int LevelTime();                                            // no skater: no time left
void ReadOptions(NetOptions* out);                          // skaters 0, level 0, game 0, one level
void ApplyOptions(const NetOptions& peer, bool host);       // nothing to choose
} // namespace pc_default

struct SPcServices {
    // WinMain's game: its main entry (ZKMain), and what a close request gives
    // back (the game's memory block) with the bytes of it still taken.
    int (*gameMain)() = pc_default::GameMain;
    void (*releaseGameBlock)() = pc_default::ReleaseGameBlock;
    unsigned (*gameBlockBytes)() = pc_default::GameBlockBytes;
    // The debug screen grab that Pad_Update runs while the second pad holds
    // L1, L2 and R2.
    void (*screenGrab)() = pc_default::ScreenGrab;
    // The Direct3D model path's start-up, from the primitive renderer's.
    void (*modelPathStartup)() = pc_default::ModelPathStartup;
    // Network play's skater half: the local skater's state message filled,
    // a received one applied to the remote skater (1 applied, 0 without a remote skater, -1 refused with the reason in
    // why), the local score and graffiti tags, the peer's score credited,
    // and the time left in the run.
    bool (*fillState)(NetStateMsg* out) = pc_default::FillState;
    int (*applyState)(const NetStateMsg& state, const char** why) = pc_default::ApplyState;
    bool (*localScore)(int32_t* score, int32_t* tags) = pc_default::LocalScore;
    void (*applyScore)(int32_t score, int32_t tags) = pc_default::ApplyScore;
    int (*levelTime)() = pc_default::LevelTime;
    // The options of a network game: the game's choices (both players'
    // skaters, the level, the game type), and the peer's taken over (on the
    // host player 2's skater; on a client player 1's skater, level and game
    // type); readOptions also gives the size of the level table.
    void (*readOptions)(NetOptions* out) = pc_default::ReadOptions;
    void (*applyOptions)(const NetOptions& peer, bool host) = pc_default::ApplyOptions;
};

void Pc_InstallServices(const SPcServices& services);
const SPcServices& PcServices();

// Tests: the defaults again.
void PcServices_ResetForTest();
