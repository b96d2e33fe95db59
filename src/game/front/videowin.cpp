/*
 * Draws one level's preview picture and steps through a small state machine shared by update and
 * draw. The constructor queues the pictures, update collects them while loading, and a later
 * request passes through switch, settle and countdown. Since draw makes the final move to idle,
 * both must run each frame or a request is never taken.
 */
#include "game/front/videowin.h"

#include "base/mem.h"
#include "game/front/frontloop.h"
#include "game/leveltable.h"
#include "pc/pad.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "world/spooler.h"

VideoWindow::VideoWindow(int level, bool withFrame, int homeX, int homeY, int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY)
{
    size_t bytes = 0;
    // Without the placeholder the window has no pictures and draws none.
    if (char* image = FrontLoop_LoadPlaceholder(kVideoPlaceholder, &bytes)) {
        for (Sprite2*& picture : mpPictures)
            picture = new Sprite2(image, 1, 64, 64, bytes);
        // Both sprites are built from this one buffer, so it is freed after the loop.
        Mem_Delete(image);
    }
    if (withFrame) {
        mpFrame = new SpriteScreenElement("r7win5.bmp", 0, 0, 0, 0, 0, 0);
        addItem(mpFrame);
    }
    // An out-of-range level falls back to 0, so draw can index mpPictures without a check.
    mShownLevel = level >= 0 && level < kLevels ? level : 0;
    mRequestedLevel = -1;
    mState = kLoading;
    mCountdown = kLoadingFrames;

    int order[kLevels];
    Spooler_SpiralOrder(order, kLevels, mShownLevel);
    // Handles are stored by level, not by queue position, so each one pairs with the picture of
    // the same index.
    for (int l : order) {
        const SLevelInfo* info = Level_Info(l);
        const char* name = info != nullptr && info->PreviewPicture != nullptr ? info->PreviewPicture : "";
        ASSERT_HERE(name[0] != 0, "zero video image for %s\n", info != nullptr ? info->Country : "");
        if (pSpoolManager != nullptr)
            mSpoolHandles[l] = pSpoolManager->Add(name, false, 1, -1);
    }
}

VideoWindow::~VideoWindow()
{
    for (Sprite2*& picture : mpPictures) {
        delete picture;
        picture = nullptr;
    }
}

void VideoWindow::setLevel(int level)
{
    ASSERT_HERE(level >= 0 && level < kLevels, "Bad level %d", level);
    // A bad level leaves any pending request as it was.
    if (level >= 0 && level < kLevels)
        mRequestedLevel = level;
}

void VideoWindow::update()
{
    switch (mState) {
    case kLoading:
        for (int l = 0; l < kLevels; l++)
            FrontLoop_TakeSpooledPicture(mSpoolHandles[l], mpPictures[l]);
        if (mCountdown > 0)
            mCountdown--;
        // Loading lasts at least 32 updates; after that the count stays at 0 and the spooler is
        // asked again on each update.
        if (mCountdown == 0 && (pSpoolManager == nullptr || pSpoolManager->IsDone()))
            mState = kSettle;
        break;
    case kSettle:
        mState = kCountDown;
        // After the settling update, two more updates bring this to 0, and the draw that follows
        // sets idle.
        mCountdown = 2;
        break;
    case kCountDown:
        if (mCountdown > 0)
            mCountdown--;
        break;
    case kIdle:
        if (mRequestedLevel != -1)
            mState = kSwitch;
        break;
    case kSwitch:
        mShownLevel = mRequestedLevel;
        mRequestedLevel = -1;
        mState = kSettle;
        break;
    default: break;
    }
    ScreenElementList::update();
}

void VideoWindow::draw(int x, int y)
{
    if (Sprite2* picture = mpPictures[mShownLevel])
        picture->draw(x + getX() + mOffsetX, y + getY() + mOffsetY, 0);
    // The move to idle waits for the draw of the frame whose update ended the count.
    if (mState == kCountDown && mCountdown == 0)
        mState = kIdle;
    ScreenElementList::draw(x, y);
}

void VideoWindow::layout(Font* font)
{
    SControl& pad = Pad[0];
    if (pad.Circle.IsDown) {
        struct Step {
            SButton& button;
            int dx, dy;
        };
        const Step steps[] = {{pad.Up, 0, -1}, {pad.Down, 0, 1}, {pad.Left, -1, 0}, {pad.Right, 1, 0}};
        for (const Step& s : steps) {
            if (!s.button.IsDown)
                continue;
            mOffsetX += s.dx;
            mOffsetY += s.dy;
            // The step holds a reference, so this clears the pad's own button and later readers do
            // not see the same press.
            s.button.IsDown = 0;
            s.button.Triggered = 0;
            DEBUG_printf("video window at %d,%d\n", mOffsetX, mOffsetY);
        }
    }
    ScreenElementList::layout(font);
}
