// The level-picture window of the level select: the shown level's picture,
// with two lines over it that say what unlocks a locked level; on a change the
// old picture grows and flies out sideways over the new one.
#pragma once

#include "render/font.h"
#include "render/screenelement.h"

class Sprite2;

// Whether a level can be played in a game type. The edited park is closed
// only in career; any other level is open when the career has opened it and
// every level before it.
bool GoalWin_IsLevelOpen(int level, int gameType);

class GoalWindow : public ScreenElement {
public:
    static constexpr int kLevels = 2;
    static constexpr int kGrowth = 400; // 4096ths of the picture's size a frame
    enum State { kIdle = 0, kFlyingOut = 1, kSettling = 2 };

    // The owner creates the window after SpoolManager::Reset, starts the
    // spooler after it and pumps SpoolManager::Update once a frame.
    GoalWindow(int level, int homeX, int homeY, int startX, int startY);
    ~GoalWindow() override;
    void update() override;
    void draw(int x, int y) override;
    // Asks for the level's picture; stepBack when the player stepped to the
    // previous level (the old picture then leaves to the right).
    void setLevel(int level, bool stepBack);

    int mGameType = 2; // the owner sets it right after creation
    Font mFont;
    bool mNoticeShown = false;
    char mNotice[2][32] = {};
    int mNoticeX[2] = {}, mNoticeY[2] = {};
    int mWidth = 0, mHeight = 0;
    int mState = kIdle;
    int mCurrentLevel = 0, mPreviousLevel = 0, mRequestedLevel = -1;
    int mCountdown = 0;
    Sprite2* mpPictures[kLevels] = {};
    int mSpoolHandles[kLevels] = {-1, -1};
    int mHalfWidth = 0, mHalfHeight = 0;
    int mOffset = 0, mSpeed = 0, mStartSpeed = 0;

private:
    void makeNotice();
};
