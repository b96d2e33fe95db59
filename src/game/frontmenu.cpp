/*
 * Keeps a fixed array of menu lines, moves the selection among the shown ones and eases their
 * scales, and also draws the button prompts. A menu is filled with Add, then Update and Draw run
 * each frame: Update sets target scales and steps current ones toward them, and Draw reads the
 * result. The repeat counter is shared by all menus rather than held in each. Drawing changes the
 * message font's justification, scale and colour, which stay set for later text.
 */
#include "game/frontmenu.h"

#include <algorithm>
#include <cstring>

#include "base/sfx.h"
#include "base/utils.h"
#include "game/front/rfront.h"
#include "game/hud.h"
#include "pc/pad.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/prim.h"
#include "world/spritetext.h"

namespace {

struct State {
    // Up or down held, shared by every menu.
    SRFrontRepeat repeat;
    // The missing icons were reported: every prompt of every frame asks for
    // them, so the log has it once until they load.
    bool noButtonsReported = false;
};
State gState;

constexpr uint8_t kSelectedRGB[3] = {182, 132, 36};
constexpr uint8_t kUnselectedRGB[3] = {122, 122, 122};
constexpr int kScaleStep = 40;
constexpr int kMoveSound = 6;
constexpr short kMoveVolume = 8192;

constexpr int kPromptScale = 192;
constexpr int kJustifyCentre = 0;
constexpr int kJustifyLeft = 1;
constexpr int kCrossIcon = 0;
constexpr int kTriangleIcon = 1;

// Moves by at most 40 and stops exactly on the target: 200 toward 256 goes 240, then 256.
int StepToward(int value, int target)
{
    return value < target ? std::min(value + kScaleStep, target) : std::max(value - kScaleStep, target);
}

// The icon frame of the "Buttons" sequence, or null when the level has none
// (or too few frames).
const SSpriteFrame* ButtonIcon(int frame)
{
    if (ButtonIconAnim == nullptr) {
        if (!gState.noButtonsReported)
            ASSERT_HERE(false, "no buttons");
        gState.noButtonsReported = true;
        return nullptr;
    }
    gState.noButtonsReported = false;
    uint32_t count;
    // The sequence's frame count is stored in the four bytes just before its first frame.
    std::memcpy(&count, reinterpret_cast<const char*>(ButtonIconAnim) - 4, 4);
    // The unsigned cast makes a negative frame fail this test too.
    if (uint32_t(frame) >= count)
        return nullptr;
    return reinterpret_cast<const SSpriteFrame*>(ButtonIconAnim) + frame;
}

// The text first, so that a primitive buffer too full for both keeps the word.
void DrawPrompt(int icon, int iconX, int iconY, const char* text, int textX, int textY)
{
    Mess_SetJustify(kJustifyLeft);
    Mess_SetScale(kPromptScale);
    Mess_SetRGB(150, 100, 25);
    Mess_DrawString(textX, textY, text);
    const SSpriteFrame* frame = ButtonIcon(icon);
    if (frame == nullptr)
        return;
    POLY_FT4* quad = Panel_AllocSpritePoly(frame);
    if (quad == nullptr)
        return;
    Panel_PlaceSpritePoly(iconX, iconY, quad, frame);
    // The corners are placed in unscaled coordinates first, then converted to the screen's, and
    // the quad is linked once they are final.
    quad->x0 = Draw_ScaleX(quad->x0), quad->y0 = Draw_ScaleY(quad->y0);
    quad->x1 = Draw_ScaleX(quad->x1), quad->y1 = Draw_ScaleY(quad->y1);
    quad->x2 = Draw_ScaleX(quad->x2), quad->y2 = Draw_ScaleY(quad->y2);
    quad->x3 = Draw_ScaleX(quad->x3), quad->y3 = Draw_ScaleY(quad->y3);
    addPrim(&pDoubleBuffer->OT[0], quad);
}

} // namespace

FrontMenu::FrontMenu(int x, int top, int justify, int selectedScale, int unselectedScale, int pitch)
    : mJustify(uint8_t(justify)), mSelection(0), mCount(0), mX(x), mTop(top), mPitch(pitch), mEntries{}
{
    for (SFrontMenuEntry& e : mEntries) {
        std::copy(kSelectedRGB, kSelectedRGB + 3, e.selectedRGB);
        std::copy(kUnselectedRGB, kUnselectedRGB + 3, e.unselectedRGB);
        e.selectedScale = int16_t(selectedScale);
        e.unselectedScale = int16_t(unselectedScale);
    }
    // Must follow the loop, since Select copies the scales set there.
    Select(0);
}

void FrontMenu::Add(const char* text)
{
    ASSERTER(mCount < kFrontMenuEntries, "Too many entries added to menu");
    // An entry beyond the fifteenth is dropped, leaving the array and the count untouched.
    if (mCount >= kFrontMenuEntries)
        return;
    SFrontMenuEntry& e = mEntries[mCount++];
    e.text = text;
    e.shown = 1;
}

int FrontMenu::Find(const char* text)
{
    // When two entries share a text, the earlier one is found, so Enable and Disable reach that
    // one.
    for (int i = 0; i < mCount; i++)
        if (Utils_StrNEqualNoCase(mEntries[i].text, text, -1))
            return i;
    ASSERTER(false, "Entry not found");
    return 0;
}

void FrontMenu::Enable(const char* text) { mEntries[Find(text)].shown = 1; }

// The selection is not moved here; the next Update passes it on if the hidden entry was selected.
void FrontMenu::Disable(const char* text) { mEntries[Find(text)].shown = 0; }

bool FrontMenu::IsShown(const char* text) { return mEntries[Find(text)].shown != 0; }

bool FrontMenu::IsCurrent(const char* text) { return Utils_StrNEqualNoCase(mEntries[mSelection].text, text, -1); }

const char* FrontMenu::GetCurrentText() { return mEntries[mSelection].text; }

void FrontMenu::Select(int index)
{
    // An index outside the entries would name memory past them.
    mSelection = uint8_t(index >= 0 && index < kFrontMenuEntries ? index : 0);
    // Covers the unused slots as well, because Add does not set scales and relies on the ones left
    // here.
    for (int i = 0; i < kFrontMenuEntries; i++) {
        SFrontMenuEntry& e = mEntries[i];
        e.currentScale = e.targetScale = i == mSelection ? e.selectedScale : e.unselectedScale;
    }
}

void FrontMenu::Centre()
{
    int shown = 0;
    for (int i = 0; i < mCount; i++)
        shown += mEntries[i].shown;
    // With a pitch of 20 and 4 shown entries this gives (240 - 60) / 2 = 90, so the lines fall at
    // 90, 110, 130 and 150. The result is not kept up to date: call Centre again after Enable or
    // Disable.
    mTop = (240 - mPitch * (shown - 1)) / 2;
}

void FrontMenu::Step(int direction)
{
    SFrontMenuEntry& from = mEntries[mSelection];
    from.targetScale = from.unselectedScale;
    int s = mSelection;
    for (int n = 0; n < mCount; n++) {
        // Adding mCount keeps the remainder from going negative: up from entry 0 of 5 gives 4. The
        // last try is the starting entry, so a lone shown entry is selected again.
        s = (s + direction + mCount) % mCount;
        if (mEntries[s].shown)
            break;
    }
    mSelection = uint8_t(s);
    // Also restores the target lowered above when the search ends where it began.
    mEntries[s].targetScale = mEntries[s].selectedScale;
    SFX_PlayX(kMoveSound, kMoveVolume, 0);
}

void FrontMenu::Update()
{
    // Also keeps the remainders here and in Step from dividing by zero.
    if (mCount == 0)
        return;
    // One round of the entries at most: a menu with none shown keeps its selection.
    for (int n = 0; n < mCount && !mEntries[mSelection].shown; n++) {
        // The hidden entry snaps to its resting scale, while its successor starts small and grows
        // over the following updates.
        SFrontMenuEntry& from = mEntries[mSelection];
        from.currentScale = from.targetScale = from.unselectedScale;
        mSelection = uint8_t((mSelection + 1) % mCount);
        SFrontMenuEntry& to = mEntries[mSelection];
        to.targetScale = to.selectedScale;
        to.currentScale = to.unselectedScale;
    }

    // Up is applied before down when both are held.
    const bool up = Pad[0].Up.IsDown || Pad[1].Up.IsDown;
    const bool down = Pad[0].Down.IsDown || Pad[1].Down.IsDown;
    // Called on every update, held or not, so the counter also sees the release. With both held,
    // the two steps cancel out and the selection ends where it was.
    if (RFront_RepeatDue(&gState.repeat, up || down)) {
        if (up)
            Step(-1);
        if (down)
            Step(1);
    }

    for (int i = 0; i < mCount; i++) {
        SFrontMenuEntry& e = mEntries[i];
        e.currentScale = int16_t(StepToward(e.currentScale, e.targetScale));
    }
}

void FrontMenu::Draw()
{
    Mess_SetJustify(mJustify);
    int y = mTop;
    for (int i = 0; i < mCount; i++) {
        const SFrontMenuEntry& e = mEntries[i];
        // A hidden entry is skipped before y advances and so takes no room, whereas one with a
        // scale of 0 still keeps its line.
        if (!e.shown)
            continue;
        if (e.currentScale > 0) {
            const uint8_t* rgb = i == mSelection ? e.selectedRGB : e.unselectedRGB;
            Mess_SetScale(e.currentScale);
            Mess_SetRGB(rgb[0], rgb[1], rgb[2]);
            // An entry above its resting scale gets mode 0, which includes the previous selection
            // while it is still shrinking.
            Mess_SetSortMode(e.currentScale > e.unselectedScale ? 0 : 1);
            Mess_DrawString(mX, y, e.text);
        }
        y += mPitch;
    }
}

void Front_DrawButtonPrompt(const char* text) { DrawPrompt(kCrossIcon, 192, 219, text, 227, 222); }

void Front_DrawSelectPrompt()
{
    DrawPrompt(kCrossIcon, 320, 211, "select", 348, 214);
    // DrawPrompt leaves the font left-justified, so centring is set again for the text that
    // follows.
    Mess_SetJustify(kJustifyCentre);
}

void Front_DrawBackPrompt()
{
    DrawPrompt(kTriangleIcon, 64, 211, "go back", 92, 214);
    Mess_SetJustify(kJustifyCentre);
}

void Front_DrawMenuPrompts()
{
    Front_DrawBackPrompt();
    Front_DrawSelectPrompt();
}

void FrontMenu_ResetForTest() { gState = {}; }
CORVEL_RESET("frontmenu", 540, FrontMenu_ResetForTest)
