// The loading screen: a picture and hint lines chosen by the game type, the
// loading bar, and the wait for cross before play starts.
#pragma once

#include <cstdint>
#include <functional>

class Sprite2;

// The loading bar: its time span and where it lies on the screen.
struct SLoadScreenBar {
    int32_t Active;
    uint32_t Start; // Vblanks when it started
    int32_t Total;  // ticks
    int32_t X, Y, Width, Height;
    int32_t Elapsed;
};

// The loading screen's state as at program start; LoadScreenBar is its field.
struct SLoadScreenState {
    SLoadScreenBar LoadScreenBar = {};
};
extern SLoadScreenState gLoadScreen;
extern SLoadScreenBar& LoadScreenBar;

// The hint lines of the TAG loading screen, ended by an empty line.
extern const char* const LoadScreenTagLines[];

// Shows the loading screen of the game type being loaded and starts its bar.
void LoadScreen_Show();
// Draws the picture (null: none) and the hint lines (null or ended by an
// empty line) into both display buffers, and keeps the picture and the
// "press X" sprite for LoadScreen_WaitForButton.
void LoadScreen_Draw(const char* picture, const char* const* lines);
// For screens drawn elsewhere (the career's checklist): loads the full-screen
// picture (null: none) and the "press X" sprite that the wait shows and then
// frees, freeing an earlier screen's; returns the sprite.
Sprite2* LoadScreen_TakePictures(const char* picture);
// Draws a frame into each display buffer: the pass's own drawing (pass 0,
// then 1) and under it the picture taken.
void LoadScreen_DrawTwice(const std::function<void(int pass)>& draw);
void LoadScreen_StartBar(int seconds, int y, int width, int height);
void LoadScreen_StopBar();
// One step of the bar; the file channel calls it as a load advances.
void LoadScreen_UpdateBar();
void LoadScreen_CopyBar();
// Shows the screen until cross is pressed and released on both pads, or the
// load is aborted with triangle; then frees the pictures.
void LoadScreen_WaitForButton();
// Frees the picture and the "press X" sprite of a screen that will not wait
// (a load aborted before its wait).
void LoadScreen_Free();

// Tests: no bar, no pictures.
void LoadScreen_ResetForTest();
