// Stand-in for the console graphics call the file channel uses, until the
// console-interface stubs exist.
#pragma once

// A video-memory rectangle.
struct RECT {
    short x, y, w, h;
};

// Clears a video-memory rectangle: draws nothing on this platform; returns 0.
int PSXSTUB_ClearRect(RECT* rect, int r, int g, int b);
