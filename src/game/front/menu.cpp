/*
 * Lays out, steers and draws vertical menus of items, and drives a text menu from the first pad.
 * Items are added first, then arrange places them and highlights one; after that input, update and
 * draw follow each frame. The current index and the items' highlighted flags describe the same
 * choice, so code that moves one must move the other. Drawing links its records in reverse,
 * because later records at the same table place are processed first.
 */
#include "game/front/menu.h"

#include <cstring>

#include "base/sfx.h"
#include "pc/pad.h"
#include "pc/pclibgpu.h"
#include "render/db.h"
#include "render/font.h"
#include "render/image.h"
#include "runtime/debug.h"
#include "runtime/prim.h"

namespace {

// Texture page value whose semi-transparency is mode 2: background minus foreground.
constexpr int kSubtractivePage = 320;

} // namespace

void Menu_PlaySound(int id) { SFX_PlayX(id, 8192, 0); }

// Taking the trigger makes a press count once. With left and down pressed together, the first call
// returns 0 and leaves down set, so the next call returns 3.
int Menu_GetPadDirection(int pad)
{
    if (pad < 0 || pad >= NUMPADS)
        return -1;
    SControl& p = Pad[pad];
    SButton* const buttons[4] = {&p.Left, &p.Right, &p.Up, &p.Down};
    for (int direction = 0; direction < 4; direction++) {
        if (buttons[direction]->Triggered) {
            buttons[direction]->Triggered = 0;
            return direction;
        }
    }
    return -1;
}

// ---- BasicMenu ----

BasicMenu::BasicMenu(int mx, int my, int w, int h, int just) : x(mx), y(my), width(w), height(h), justification(just) {}

void BasicMenu::setArrows(Sprite2* left, Sprite2* right, int gap)
{
    leftArrow = left;
    rightArrow = right;
    arrowGap = gap;
    if (left != nullptr) {
        left->mXAlign = 2;
        left->mYAlign = 1;
    }
    if (right != nullptr) {
        right->mXAlign = 0;
        right->mYAlign = 1;
    }
}

void BasicMenu::draw()
{
    if (!drawBox || pDoubleBuffer == nullptr || pDoubleBuffer->OT == nullptr)
        return;
    Draw_TransRect(x, y, width, height, 60, 60, 60);
    // Linked after the box, so processed before it: the box subtracts.
    auto* mode = static_cast<DR_MODE*>(Prim_TakeRecord(sizeof(DR_MODE)));
    if (mode == nullptr)
        return;
    std::memset(mode, 0, sizeof *mode);
    PSXSTUB_MakeDrawMode(mode, 0, 0, kSubtractivePage, nullptr);
    mode->depth = -1.0f;
    addPrim(&pDoubleBuffer->OT[0], mode);
}

int BasicMenu::getHighlighted()
{
    for (int i = 0; i < itemCount; i++)
        if (items[i]->highlighted)
            return items[i]->id;
    ASSERT_HERE(false, "No menu item highlighted");
    return -1;
}

void BasicMenu::setHighlighted(int id)
{
    for (int i = 0; i < itemCount; i++) {
        if (items[i]->id != id)
            continue;
        // The old highlight goes before current moves, or two items would be lit and
        // getHighlighted would return the earlier one.
        if (current >= 0 && current < itemCount)
            items[current]->setHighlighted(false);
        current = i;
        items[i]->setHighlighted(true);
        return;
    }
    ASSERT_HERE(false, "requested item does not exist");
}

// The menu stores the pointer and never deletes it, so the item's maker must keep it alive. A null
// item is refused without a report.
bool BasicMenu::append(MenuItem* item)
{
    ASSERT_HERE(itemCount < kMenuSlots, "Out of menu slots");
    if (itemCount >= kMenuSlots || item == nullptr)
        return false;
    items[itemCount++] = item;
    return true;
}

int BasicMenu::leftOffset() const { return arrowGap + (leftArrow != nullptr ? 2 * leftArrow->getWidth() : 0); }

int BasicMenu::itemX(const MenuItem& item) const
{
    return justification == 1 ? x + width / 2 - item.width / 2 : x + leftOffset();
}

void BasicMenu::skipToSelectable(int step)
{
    for (int n = 0; n < itemCount; n++) {
        // Adding itemCount keeps the remainder from going negative: from item 0 of 5 a step of -1
        // gives (0 - 1 + 5) % 5 = 4. The starting item is tested last, so a menu with no other
        // selectable item ends where it began.
        current = (current + step + itemCount) % itemCount;
        if (items[current]->selectable)
            return;
    }
}

// ---- ListMenu ----

ListMenu::ListMenu(int mx, int my, int w, int h, int just, int vCentre, int gap)
    : BasicMenu(mx, my, w, h, just), verticalCentre(vCentre), spacing(gap)
{}

void ListMenu::addItem(MenuItem* item) { append(item); }

void ListMenu::arrange()
{
    if (itemCount == 0)
        return;
    int total = 0;
    // The spacing after the last item counts too. Three items 20 high with spacing 4 total 72, so
    // in a height of 256 the first goes at y + 92 and the next at y + 116.
    for (int i = 0; i < itemCount; i++)
        total += items[i]->height + spacing;
    int top = verticalCentre == 1 ? y + (height - total) / 2 : y;
    for (int i = 0; i < itemCount; i++) {
        MenuItem& item = *items[i];
        item.justification = justification;
        item.setPosition(itemX(item), top);
        top += item.height + spacing;
    }
    current = current >= 0 && current < itemCount ? current : 0;
    if (!items[current]->selectable)
        current = (current + 1) % itemCount;
    items[current]->setHighlighted(true);
}

void ListMenu::input(int direction)
{
    if (itemCount == 0)
        return;
    // The value changes while the item is still highlighted, since OptionMenuItem ignores the
    // change otherwise.
    if (direction == 0 || direction == 1)
        items[current]->changeValue(direction);
    items[current]->setHighlighted(false);
    if (direction == 2)
        skipToSelectable(-1);
    else if (direction == 3)
        skipToSelectable(1);
    items[current]->setHighlighted(true);
}

void ListMenu::draw()
{
    if (itemCount > 0) {
        const MenuItem& item = *items[current];
        const int ay = item.y + item.height / 2 + spacing / 2;
        if (leftArrow != nullptr)
            leftArrow->draw(item.x - arrowGap, ay, 0);
        if (rightArrow != nullptr)
            rightArrow->draw(item.x + item.width + arrowGap, ay, 0);
    }
    for (int i = itemCount - 1; i >= 0; i--)
        items[i]->draw();
    BasicMenu::draw();
}

void ListMenu::update()
{
    for (int i = 0; i < itemCount; i++)
        items[i]->update();
}

// ---- ScrollingMenu ----

ScrollingMenu::ScrollingMenu(int mx, int my, int w, int h, int just, int step, int gap, int pop)
    : BasicMenu(mx, my, w, h, just), scrollStep(step), viewBottom(h), spacing(gap), popEnabled(pop)
{}

void ScrollingMenu::addItem(MenuItem* item)
{
    if (!append(item))
        return;
    // Offsets are running sums in the order of adding, matching the positions arrange gives, so an
    // item's height must be final before the next item is added.
    const int n = itemCount - 1;
    itemOffset[n] = n == 0 ? 0 : itemOffset[n - 1] + items[n - 1]->height + spacing;
}

void ScrollingMenu::arrange()
{
    if (itemCount == 0)
        return;
    // The view's top edge lands on y, so an item's place on screen is y - viewTop + its offset.
    int top = y - viewTop;
    for (int i = 0; i < itemCount; i++) {
        MenuItem& item = *items[i];
        item.justification = justification;
        item.setPosition(itemX(item), top);
        item.popEnabled = popEnabled;
        top += item.height + spacing;
    }
    current = current >= 0 && current < itemCount ? current : 0;
    if (!items[current]->selectable)
        current = (current + 1) % itemCount;
    items[current]->setHighlighted(true);
}

void ScrollingMenu::update()
{
    if (itemCount == 0)
        return;
    // The view is a window of fixed height over the column of items, moved by scrollStep a call
    // and stopped at the current item's edge. With height 80 and step 4, an item spanning 72 to 90
    // takes viewBottom to 84, 88 and then 90 instead of 92, with viewTop at 10.
    const int off = itemOffset[current];
    if (viewTop > off) {
        viewTop -= scrollStep;
        viewBottom -= scrollStep;
        if (viewTop < off) {
            viewTop = off;
            viewBottom = off + height;
        }
    } else {
        const int end = off + items[current]->height;
        if (viewBottom < end) {
            viewTop += scrollStep;
            viewBottom += scrollStep;
            if (viewBottom > end) {
                viewBottom = end;
                viewTop = end - height;
            }
        }
    }
    arrange();
    for (int i = 0; i < itemCount; i++)
        items[i]->update();
}

void ScrollingMenu::input(int direction)
{
    if (itemCount == 0)
        return;
    const int before = current;
    items[current]->setHighlighted(false);
    if (direction == 0 || direction == 1)
        items[current]->changeValue(direction);
    if (direction == 2) {
        for (int i = current - 1; i >= 0; i--)
            if (items[i]->selectable) {
                current = i;
                break;
            }
    } else if (direction == 3) {
        for (int i = current + 1; i < itemCount; i++)
            if (items[i]->selectable) {
                current = i;
                break;
            }
    }
    items[current]->setHighlighted(true);
    // Starts the pop only on a real move; the item's draw counts it down, and it shows only when
    // popEnabled is set.
    if (current != before)
        items[current]->popCount = 4;
}

void ScrollingMenu::draw()
{
    if (itemCount > 0) {
        const MenuItem& item = *items[current];
        // The current item can lie outside the view while it scrolls into place, so the arrows are
        // held to the rectangle: 80 to 159 for y 80 and height 80.
        int ay = item.y + item.height / 2;
        if (ay > y + height - 1)
            ay = y + height - 1;
        if (ay < y)
            ay = y;
        if (leftArrow != nullptr)
            leftArrow->draw(item.x - arrowGap, ay, 0);
        if (rightArrow != nullptr)
            rightArrow->draw(item.x + item.width + arrowGap, ay, 0);
    }
    // Linked before the items, so processed after them, this lifts their clip again; the arrows,
    // linked earlier still, are drawn unclipped.
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
    for (int i = itemCount - 1; i >= 0; i--) {
        MenuItem& item = *items[i];
        if (item.y < y - height || item.y > y + height)
            continue;
        item.draw();
        if (underline)
            Draw_Rect(item.x, item.y + item.height + 2, width, 1, 64, 64, 128);
        // Linked after the item, so processed before it: the item is clipped.
        Draw_SetArea(x, y, width, height, false);
    }
    BasicMenu::draw();
}

// ---- TextMenuWrapper ----

TextMenuWrapper::TextMenuWrapper(char** texts, int* ids, int count, char* fontName, bool scrolling)
{
    if (scrolling) {
        menu = new ScrollingMenu(128, 80, 256, 80, 1, 4, 0, 0);
        menu->drawBox = true;
    } else {
        menu = new ListMenu(0, 0, 512, 256, 1, 1, 4);
    }
    // The font is copied, so the scale and shadow set for this wrapper do not touch the loaded
    // font. An unknown name leaves the default one.
    if (const Font* f = FontManager::GetFont(fontName))
        properties.font = *f;
    const bool inGame = fontName != nullptr && std::strcmp(fontName, "ingame1.fnt") == 0;
    // Must be set before the items are made, because their constructors measure at
    // highlightedScale. Other fonts get three quarters of the size: 4900 becomes 3675 and 4096
    // becomes 3072.
    properties.highlightedScale = inGame ? 4900 : 3675;
    properties.normalScale = inGame ? 4096 : 3072;
    properties.font.mShadowDX = 2;
    properties.font.mShadowDY = 2;

    ASSERT_HERE(count <= kWrapperItems, "Too many strings for a menu wrapper");
    itemCount = count < 0 ? 0 : count > kWrapperItems ? kWrapperItems : count;
    for (int i = 0; i < itemCount; i++) {
        if (ids[i] == -1)
            items[i] = new HeadingMenuItem(ids[i], texts[i], &properties);
        else
            items[i] = new TextMenuItem(ids[i], texts[i], &properties);
        menu->addItem(items[i]);
    }
    menu->arrange();
}

TextMenuWrapper::~TextMenuWrapper()
{
    // The menu holds plain pointers to these items, so deleting it does not free them.
    for (int i = 0; i < itemCount; i++)
        delete items[i];
    delete menu;
}

void TextMenuWrapper::update()
{
    const int direction = Menu_GetPadDirection(0);
    if (direction == 2 || direction == 3)
        Menu_PlaySound(kMenuSoundMove);
    menu->input(direction);
    menu->update();
}

bool TextMenuWrapper::isDone()
{
    SControl& p = Pad[0];
    // Both triggers are taken together, so pressing the two at once accepts only once. The caller
    // must act on this true result, as the next call starts afresh.
    if (p.Cross.Triggered || p.Start.Triggered) {
        p.Cross.Triggered = p.Start.Triggered = 0;
        selection = -1;
        for (int i = 0; i < itemCount; i++)
            if (items[i]->highlighted) {
                selection = items[i]->id;
                break;
            }
        Menu_PlaySound(kMenuSoundAccept);
        return true;
    }
    if (p.Triangle.Triggered) {
        p.Triangle.Triggered = 0;
        selection = -1;
        Menu_PlaySound(kMenuSoundBack);
        return true;
    }
    return false;
}
