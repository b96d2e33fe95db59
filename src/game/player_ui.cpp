/*
 * Implements the front-end panel elements on top of the shared screen element classes. Owners set
 * a target or text, update moves the shown state one step towards it, and draw paints it at the
 * parent's offset. MedalPanel feeds two MoneyElement counters from the current career progress and
 * picks medal icons from the goal bits at draw time. PromptScreenElement builds its picture and
 * label only if every argument is usable, so its other methods check that the parts exist.
 */
#include "game/player_ui.h"

#include <cstdio>

#include "game/career.h"
#include "game/leveltable.h"
#include "game/player.h"
#include "render/font.h"
#include "runtime/debug.h"

namespace {

// Goal-word bits of a contest level's medals, best first.
constexpr int kMedalBits[3] = {5, 6, 7};
// Medal icons of successive contest levels stand this far apart.
constexpr int kMedalStep = 68;

} // namespace

// ---- MoneyElement ----

MoneyElement::MoneyElement(int value, Font* font, int homeX, int homeY)
    : ScreenElementList(homeX, homeY, -1, -1), mTarget(value), mpFont(font)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%6d", mShown);
    mpText = new TextScreenElement(text, font, 0, 0, -1, -1);
    addItem(mpText);
}

void MoneyElement::SetValue(int value) { mTarget = value > kMaxShown ? kMaxShown : value; }

void MoneyElement::update()
{
    // Half the distance is added each call, and a distance of 1 or less snaps to the target. From
    // 0 to 100 it shows 50, 75, 87, 93, 96, 98, 99, 100. Without the snap the last 1 would halve
    // to 0 and the counter would stop at 99.
    const int d = mTarget - mShown;
    mShown += d >> 1;
    if (d >= -1 && d <= 1)
        mShown = mTarget;
    ASSERT_HERE(mpText != nullptr, "No score element");
    if (mpText != nullptr) {
        char text[16];
        if (mTarget < 0)
            std::snprintf(text, sizeof text, "$   ---");
        else
            std::snprintf(text, sizeof text, "$%6d", mShown);
        mpText->setString(text);
    }
    slide();
}

void MoneyElement::draw(int x, int y)
{
    // Fixed-width digits, so the amount does not shift while it counts.
    const int fixed = mpFont != nullptr ? mpFont->mFixedPitch : 0;
    // The font is shared with other elements, so its pitch setting is changed only for this draw
    // and put back afterwards.
    if (mpFont != nullptr)
        mpFont->mFixedPitch = 1;
    ScreenElementList::draw(x, y);
    if (mpFont != nullptr)
        mpFont->mFixedPitch = fixed;
}

// ---- MedalPanel ----

MedalPanel::MedalPanel(Font* font, int homeX, int homeY, int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY)
{
    ASSERT_HERE(font != nullptr, "No font");
    mpTotal = new MoneyElement(0, font, 166, 14);
    mpCash = new MoneyElement(0, font, 166, 26);
    addItem(mpTotal);
    addItem(mpCash);
    addItem(new SpriteScreenElement("r7win4.bmp", 0, 0, -1, -1, 0, 0));
    const char* const icons[3] = {"r7medal1.bmp", "r7medal2.bmp", "r7medal3.bmp"};
    // These icons never pass through addItem, so the list does not know them and the destructor
    // here has to delete them.
    for (int i = 0; i < 3; i++)
        mpMedals[i] = new SpriteScreenElement(icons[i], 58, 33, -1, -1, 0, 0);
}

MedalPanel::~MedalPanel()
{
    for (SpriteScreenElement*& icon : mpMedals) {
        ASSERT_HERE(icon != nullptr, "No medal icon to delete");
        delete icon;
        icon = nullptr;
    }
}

void MedalPanel::update()
{
    // With no current progress the counters keep their last targets.
    if (const SCharacterProgress* p = Career_CurrentProgress()) {
        mpTotal->SetValue(p->CareerTotal);
        mpCash->SetValue(p->Cash);
    }
    ScreenElementList::update();
}

void MedalPanel::draw(int x, int y)
{
    const SCharacterProgress* p = Career_CurrentProgress();
    int k = 0;
    for (int level = 0; level < kCareerLevels && p != nullptr; level++) {
        if (!Level_IsContest(level))
            continue;
        const int goals = p->Goals[level];
        for (int m = 0; m < 3; m++) {
            // The bits are tested best first and the loop stops at the first one set, so a level
            // with bits 5 and 6 both set shows only the first icon.
            if (goals >> kMedalBits[m] & 1) {
                if (mpMedals[m] != nullptr)
                    mpMedals[m]->draw(x + mX + kMedalStep * k, y + mY);
                break;
            }
        }
        // Counts contest levels without a medal too, so each contest keeps its own place: the
        // second one always draws 68 to the right of the first.
        k++;
    }
    for (ScreenElement* item : mpItems)
        if (item != nullptr)
            item->draw(x + mX, y + mY);
}

// ---- PromptScreenElement ----

PromptScreenElement::PromptScreenElement(const char* bitmap, const char* text, Font* font, int homeX, int homeY,
                                         int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY)
{
    bool ok = true;
    // Reports only the first problem found. The emptiness checks pass on a null pointer, which the
    // check before them has already reported, and so never dereference it.
    auto check = [&ok](bool good, const char* message) {
        if (ok && !good) {
            ASSERT_HERE(false, "%s", message);
            ok = false;
        }
    };
    check(bitmap != nullptr, "No filename pointer");
    check(bitmap == nullptr || bitmap[0] != '\0', "No filename");
    check(text != nullptr, "No string pointer");
    check(text == nullptr || text[0] != '\0', "No string");
    check(font != nullptr, "No font");
    // A prompt missing any part stays empty: it draws nothing.
    if (!ok)
        return;
    auto* picture = new SpriteScreenElement(bitmap, 0, 0, -1, -1, 1, 0);
    addItem(picture);
    mpLabel = new TextScreenElement(text, font, 0, 0, -1, -1);
    // The label can be placed only once the picture's width is known: a picture 16 wide puts it at
    // 20. width() counts the same gap of 4, so the two must change together.
    mpLabel->mHomeX = picture->mHomeX + picture->width() + 4;
    mpLabel->mHomeY = 6;
    mpLabel->snapToHomeX();
    addItem(mpLabel);
}

int PromptScreenElement::width()
{
    ASSERT_HERE(mpItems[0] != nullptr, "No sprite element");
    ASSERT_HERE(mpItems[1] != nullptr, "No text element");
    if (mpItems[0] == nullptr || mpItems[1] == nullptr)
        return 0;
    return mpItems[1]->width() + mpItems[0]->width() + 4;
}

void PromptScreenElement::SetText(const char* text)
{
    ASSERT_HERE(mpLabel != nullptr, "No text element");
    if (mpLabel != nullptr)
        mpLabel->setString(text);
}

// ---- SlidingTextElement ----

SlidingTextElement::SlidingTextElement(const char* text, Font* font, bool fast, int homeX, int homeY, int startX,
                                       int startY)
    : TextScreenElement(text, font, homeX, homeY, startX, startY), mShift(fast ? 1 : 2)
{}

void SlidingTextElement::update() { slide(mShift); }
