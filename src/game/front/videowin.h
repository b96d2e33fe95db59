// The preview window: one picture per level of the level table, loaded in the
// background while a placeholder shows, switched to another level's picture
// on request once the window is idle.
#pragma once

#include "render/screenelement.h"

class Font;
class Sprite2;

class VideoWindow : public ScreenElementList {
public:
    static constexpr int kLevels = 2;
    static constexpr int kLoadingFrames = 32;
    enum State { kLoading = 0, kSettle = 1, kCountDown = 2, kIdle = 3, kSwitch = 4 };

    // The owner creates the window after SpoolManager::Reset, starts the
    // spooler after it and pumps SpoolManager::Update once a frame.
    VideoWindow(int level, bool withFrame, int homeX, int homeY, int startX, int startY);
    ~VideoWindow() override;
    void update() override;
    void draw(int x, int y) override;
    void layout(Font* font) override;
    // Asks for that level's picture; replaces any request not yet taken.
    void setLevel(int level);

    SpriteScreenElement* mpFrame = nullptr; // a child, when made with the frame
    int mShownLevel = 0;
    int mRequestedLevel = -1;
    int mState = kLoading;
    int mCountdown = 0;
    Sprite2* mpPictures[kLevels] = {};
    int mSpoolHandles[kLevels] = {-1, -1};
    int mOffsetX = 10, mOffsetY = 19; // the picture inside the window
};

// The placeholder every level picture of the window must match in size.
constexpr const char* kVideoPlaceholder = "r7rend01.bmp";
