// What the PC layer asks of the layers above it, as one table the game
// installs whole at start-up (Init_InstallServices). Each entry starts as its
// default, declared below with what "not built yet" means; the game replaces
// those it answers. No caller tests an entry.
#pragma once

namespace pc_default {
int GameMain();            // no game: WinMain starts the devices, runs nothing and shuts down
void ReleaseGameBlock();   // no game block to give back
unsigned GameBlockBytes(); // no game block, so no leak of it to report
void ScreenGrab();         // no screen grab
void ModelPathStartup();   // no Direct3D model path to start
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
};

void Pc_InstallServices(const SPcServices& services);
const SPcServices& PcServices();

// Tests: the defaults again.
void PcServices_ResetForTest();
