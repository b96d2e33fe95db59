// The front-end preloader: a closing screen loads the next screen's packed
// archive in the background and darkens step by step until the archive is in
// and handed to the archive manager; a screen that loads nothing closes after
// a short countdown instead.
#pragma once

#include "base/cclass.h"

// The archives a screen can preload: {id, file name}, ended by a null name.
struct SFrontPreArchive {
    int id;
    const char* fileName;
};
extern const SFrontPreArchive FrontPre_Archives[];

class FrontPreLoader : public CClass {
public:
    static constexpr int kCountdown = 3;
    FrontPreLoader() = default;
    ~FrontPreLoader() override = default;

    // Starts loading the archive with that id. 1 while a load runs (started
    // now or before: one load per object), 0 for an id the table lacks.
    int BeginLoad(int id);
    // Once a pass while the screen closes: 1 when it may close.
    int DoneLoading();

    char fileName[32] = {};
    int spoolRequest = -1;
    int countdown = kCountdown;
    int fade = 0; // 0..255, the overlay's strength
    int loading = 0;

private:
    void drawOverlay();
};
