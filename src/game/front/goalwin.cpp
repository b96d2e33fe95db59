/*
 * Shows the goal picture of one level and, when that level is locked, a two-line notice saying
 * what it needs. Every level starts with a copy of the placeholder, which update() replaces as the
 * spooled files arrive. A level change is only requested by setLevel; update() carries it out by
 * moving from idle to flying out to settling and back to idle. During the flight draw() shows the
 * old picture sliding away over the new one.
 */
#include "game/front/goalwin.h"

#include <cstdio>

#include "base/mem.h"
#include "game/career.h"
#include "game/front/frontloop.h"
#include "game/leveltable.h"
#include "render/db.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "world/spooler.h"

namespace {

constexpr const char* kPlaceholder = "r7levl00.bmp";
constexpr int kCareer = 1;

} // namespace

bool GoalWin_IsLevelOpen(int level, int gameType)
{
    // Level 1 depends on the game type alone.
    if (level == 1)
        return gameType != kCareer;
    // A level counts as open only if every level up to it is open in the career as well, level 1
    // included: level 3 needs 0, 1, 2 and 3.
    for (int l = 0; l <= level; l++)
        if (!Career_IsLevelOpen(l))
            return false;
    return true;
}

GoalWindow::GoalWindow(int level, int homeX, int homeY, int startX, int startY)
    : ScreenElement(homeX, homeY, startX, startY), mFont(FrontLoop_CopyOfLoadedFont("r7font2.fnt", 1, 1, 4096))
{
    mCurrentLevel = level >= 0 && level < kLevels ? level : 0;
    size_t bytes = 0;
    // Without the placeholder the window has no pictures and no size.
    if (char* image = FrontLoop_LoadPlaceholder(kPlaceholder, &bytes)) {
        for (int l = 0; l < kLevels; l++) {
            mpPictures[l] = new Sprite2(image, 0, 64, 64, bytes);
            // The game type is not set yet: the lock is judged as for type 0.
            if (!GoalWin_IsLevelOpen(l, 0))
                mpPictures[l]->GrayClut();
            // Alignment 1 on both axes goes with draw(), which places the pictures by the window's
            // centre.
            mpPictures[l]->mXAlign = 1;
            mpPictures[l]->mYAlign = 1;
        }
        Mem_Delete(image);
        Sprite2* current = mpPictures[mCurrentLevel];
        // Only the picture on show goes into texture memory; the others follow when update() makes
        // them current.
        current->addToVRAM();
        mWidth = current->getWidth();
        mHeight = current->getHeight();
        mHalfWidth = mWidth >> 1;
        mHalfHeight = mHeight >> 1;
    }
    mState = kIdle;
    mRequestedLevel = -1;
    mCountdown = 0;
    int order[kLevels];
    // The order starts from the current level, but handles are stored by level, so update() can
    // pair each one with its picture. The requests are only added here; this constructor does not
    // start the queue.
    Spooler_SpiralOrder(order, kLevels, mCurrentLevel);
    for (int l : order) {
        const SLevelInfo* info = Level_Info(l);
        const char* name = info != nullptr && info->GoalsPicture != nullptr ? info->GoalsPicture : "";
        if (pSpoolManager != nullptr)
            mSpoolHandles[l] = pSpoolManager->Add(name, false, 1, -1);
    }
    mGameType = 2;
}

GoalWindow::~GoalWindow()
{
    for (Sprite2*& picture : mpPictures) {
        delete picture;
        picture = nullptr;
    }
    // Resets the whole shared manager, not just the requests made by this window.
    if (pSpoolManager != nullptr)
        pSpoolManager->Reset();
}

void GoalWindow::setLevel(int level, bool stepBack)
{
    ASSERT_HERE(level >= 0 && level < kLevels, "Bad level %d", level);
    if (level < 0 || level >= kLevels || level == mCurrentLevel)
        return;
    // Kept apart from mSpeed, so a request made during a flight does not turn the picture already
    // moving. A newer request replaces one still waiting.
    mStartSpeed = stepBack ? 1 : -1;
    mRequestedLevel = level;
}

void GoalWindow::makeNotice()
{
    const int level = mCurrentLevel;
    if (GoalWin_IsLevelOpen(level, mGameType)) {
        mNoticeShown = false;
        return;
    }
    if (level == 1) {
        std::snprintf(mNotice[0], sizeof mNotice[0], "can't play custom park");
        std::snprintf(mNotice[1], sizeof mNotice[1], "in career mode");
    } else {
        // The sign selects the currency: 5000 reads "need 5000 dollars", -1 "need 1 medal" and -3
        // "need 3 medals".
        const int r = Career_GetLevelRequirement(level);
        if (r >= 0)
            std::snprintf(mNotice[0], sizeof mNotice[0], "need %d dollars", r);
        else if (r == -1)
            std::snprintf(mNotice[0], sizeof mNotice[0], "need 1 medal");
        else
            std::snprintf(mNotice[0], sizeof mNotice[0], "need %d medals", -r);
        std::snprintf(mNotice[1], sizeof mNotice[1], "to unlock level");
    }
    mNoticeX[0] = mNoticeX[1] = mHalfWidth;
    // Puts the lines either side of the middle: with mHalfHeight 40 and text 12 high, they go to y
    // 32 and 48.
    mNoticeY[0] = mHalfHeight - (mFont.getHeight(mNotice[0]) >> 1) - 2;
    mNoticeY[1] = mHalfHeight + (mFont.getHeight(mNotice[1]) >> 1) + 2;
    mNoticeShown = true;
}

void GoalWindow::update()
{
    // The arriving file replaces the grayed placeholder, so a locked level must be grayed again,
    // this time judged by the game type now set.
    for (int l = 0; l < kLevels; l++)
        if (FrontLoop_TakeSpooledPicture(mSpoolHandles[l], mpPictures[l]) && !GoalWin_IsLevelOpen(l, mGameType))
            mpPictures[l]->GrayClut();
    switch (mState) {
    case kIdle:
        if (mRequestedLevel != -1) {
            mPreviousLevel = mCurrentLevel;
            mCurrentLevel = mRequestedLevel;
            mRequestedLevel = -1;
            if (mpPictures[mCurrentLevel] != nullptr)
                mpPictures[mCurrentLevel]->addToVRAM();
            mSpeed = mStartSpeed;
            mOffset = 0;
            mState = kFlyingOut;
        }
        break;
    case kFlyingOut: {
        Sprite2* old = mpPictures[mPreviousLevel];
        int scale = 4096;
        if (old != nullptr) {
            old->mScale += kGrowth;
            scale = old->mScale;
        }
        mOffset += mSpeed;
        // Speeds up by about half each update: from 1 the speeds run 1, 2, 4, 7, 11. Going left
        // the shift rounds down, so they run -1, -3, -6, -10.
        mSpeed += mSpeed > 0 ? (mSpeed >> 1) + 1 : (mSpeed >> 1) - 1;
        // Half the scaled picture plus half the window, the distance at which the picture has
        // wholly left. With width 128 that is 128 at scale 4096 and 192 at scale 8192.
        const int a = (scale * mWidth >> 13) + mHalfWidth;
        if (mOffset > a || mOffset < -a) {
            mCountdown = 2;
            mState = kSettling;
        }
        break;
    }
    case kSettling:
        if (mCountdown != 0)
            mCountdown--;
        if (mCountdown == 0) {
            if (Sprite2* old = mpPictures[mPreviousLevel]) {
                // Undoes the growth of the flight, so the picture has its normal size when its
                // level is chosen again.
                old->mScale = 4096;
                old->removeFromVRAM();
            }
            mState = kIdle;
            makeNotice();
        }
        break;
    default: break;
    }
    ScreenElement::update();
}

void GoalWindow::draw(int x, int y)
{
    const int wx = getX() + x, wy = getY() + y;
    if (mNoticeShown) {
        mFont.print(wx + mNoticeX[0], wy + mNoticeY[0], mNotice[0], 0);
        mFont.print(wx + mNoticeX[1], wy + mNoticeY[1], mNotice[1], 0);
    }
    // Primitives linked later are walked first, so read this function from the bottom up: the
    // window's clip area is set, the current picture is drawn, the leaving one covers it, the full
    // area returns and the notice goes on top.
    Draw_SetArea(0, 0, 512, 256, false);
    if (mState == kFlyingOut && mpPictures[mPreviousLevel] != nullptr)
        mpPictures[mPreviousLevel]->draw(wx + mHalfWidth + mOffset, wy + mHalfHeight, 0);
    if (mpPictures[mCurrentLevel] != nullptr)
        mpPictures[mCurrentLevel]->draw(wx + mHalfWidth, wy + mHalfHeight, 0);
    Draw_SetArea(wx, wy, mWidth, mHeight, false);
}
