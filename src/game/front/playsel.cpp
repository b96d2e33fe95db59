/*
 * Runs the screen where a player browses skaters, reads their biography and stats, and confirms a
 * choice from a small menu. PlaySel_Main builds a PlaySelScreen and loops over input, update and
 * draw until HandleInput gives a nonzero answer. The parts share no messages about the choice:
 * they read player 0's skater again whenever they need it, so a change shows up in each. The
 * chooser panel owns the 3D preview and the preloader, which calls its refresh() when the current
 * model arrives. The menu reads the pad while it is drawn, so its answer reaches HandleInput one
 * pass later.
 */
#include "game/front/playsel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/pre.h"
#include "base/sfx.h"
#include "game/career.h"
#include "game/competition.h"
#include "game/custom/customskater.h"
#include "game/front/frontend2.h"
#include "game/front/frontloop.h"
#include "game/front/statedit.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/d3dinit.h"
#include "pc/netgame.h"
#include "pc/pad.h"
#include "render/db.h"
#include "render/image.h"
#include "render/pack.h"
#include "render/pal.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "runtime/prim.h"
#include "world/m3d.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "world/spool.h"
#include "world/spooler.h"

namespace {

constexpr int kSoundStep = 144, kSoundAccept = 145, kSoundRefused = 146, kSoundBack = 147;
constexpr int kTurnStep = 30;
// Counted in passes of update(): the arrows show for counts 1 to 20 and are hidden for 21 to 40,
// half of each cycle.
constexpr int kBlinkPeriod = 40, kBlinkShown = 20;
constexpr int kBioTop = 20, kBioLineStep = 10, kBioVisibleBottom = 87, kBioLastLineTop = 72;

constexpr const char* kMainFontName = "r7font1.fnt";
constexpr const char* kPromptFontName = "r7font2.fnt";
constexpr const char* kBioFontName = "r7bio.fnt";
constexpr const char* kArchive = "player.pre";

// Drops unread presses on both pads. Only Triggered is cleared; IsDown stays, so turning the model
// and scrolling the biography by a held button carry on.
void ClearBothPads()
{
    for (int p = 0; p < 2; p++)
        for (SButton* b : {&Pad[p].Triangle, &Pad[p].Square, &Pad[p].Circle, &Pad[p].Cross, &Pad[p].L1, &Pad[p].L2,
                           &Pad[p].R1, &Pad[p].R2, &Pad[p].Left, &Pad[p].Right, &Pad[p].Up, &Pad[p].Down, &Pad[p].L3,
                           &Pad[p].R3, &Pad[p].Start, &Pad[p].Select})
            b->Triggered = 0;
}

// Nonzero in the skater table means the skater may be confirmed. Browsing can still end on one
// that may not, so each way out of the screen tests this again.
bool Selectable(int skater) { return Player_SkaterInfo(skater).Selectable != 0; }

int CurrentSkater() { return Player_GetSkater(0); }

// Clamped because the result indexes PlayerSelectRecords directly; a cursor outside the table
// would otherwise read or write past it.
int SelectCursor() { return std::clamp(PlayerSelectCursor[0], 0, kPlayerSelectRecords - 1); }

void SetUpFont(Font& f, int spacing, int r, int g, int b)
{
    f.mHAlign = 0;
    f.mVAlign = 3;
    f.mDropShadow = 0;
    f.mScale = 4096;
    f.mSpacing = spacing;
    f.setRGB(r, g, b);
}

// Design-space x (512 wide) and y (240 high) in screen pixels.
int PixelX(int x) { return x * ScreenWidth >> 9; }
// Both helpers multiply before they divide, so no precision is lost early: at a ScreenWidth of
// 640, x = 256 gives 256 * 640 >> 9 = 320.
int PixelY(int y) { return y * ScreenHeight / SCREENHEIGHT; }

struct IconDef {
    const char* bitmap;
    int x, y;
};
// The order must match the shown[] table in SkaterScreenElement::update(), which hides or shows
// icon i by entry i. The positions are for the small preview; the large one shifts them by (154,
// 62).
constexpr IconDef kIcons[7] = {{"r7icon1.bmp", -63, 14}, {"r7icon2.bmp", -60, 14}, {"r7icon3.bmp", -52, 79},
                               {"r7icon4.bmp", -53, 76}, {"r7icon7.bmp", -62, 76}, {"r7icon5.bmp", -52, 100},
                               {"r7icon6.bmp", -54, 100}};

} // namespace

// ---------------------------------------------------------------------------
// The biography window.

BioWindow::BioWindow(Font* font, int homeX, int homeY, int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY), mpFont(font)
{
    // The marker goes into the list before the window picture, so that the picture lies behind it.
    // The text lines are not list items: this class updates, draws and deletes them itself.
    mpMarker = new SpriteScreenElement("r7scroll.bmp", 2, 16, 2, 16, 0, 0);
    addItem(mpMarker);
    addItem(new SpriteScreenElement("r7win3.bmp", 0, 0, 0, 0, 0, 0));
}

BioWindow::~BioWindow()
{
    for (int i = 0; i < mLineCount; i++)
        delete mpLines[i];
}

// Replaces all lines with the skater's biography and works out how far it can scroll. A null
// biography leaves no lines and a range of 20 - 87 = -67, which hides the scroll marker.
void BioWindow::Rebuild(int skater)
{
    for (int i = 0; i < mLineCount; i++) {
        delete mpLines[i];
        mpLines[i] = nullptr;
    }
    mLineCount = 0;
    int y = kBioTop;
    const char* const* bio = Player_SkaterInfo(skater).Biography;
    for (int i = 0; bio != nullptr && bio[i] != nullptr; i++, y += kBioLineStep) {
        // An empty string makes no element, but the loop still advances y by one step, so it
        // leaves a blank line in the text.
        if (bio[i][0] == 0)
            continue;
        ASSERT_HERE(mLineCount < kBioMaxLines, "Too many lines of text");
        // Tested again after the assertion, so that mpLines is never written past its end even if
        // the assertion lets the program go on.
        if (mLineCount >= kBioMaxLines) {
            // The window keeps its first lines; the range ends at the last kept one.
            y -= kBioLineStep;
            break;
        }
        mpLines[mLineCount++] = new TextScreenElement(bio[i], mpFont, 23, y, 23, y);
    }
    // Here y is one step below the last line. Six lines end at y = 80 and give -7, so nothing
    // scrolls; ten end at 120 and give 33.
    mScrollRange = y - kBioVisibleBottom;
    mSkaterShown = skater;
}

void BioWindow::update()
{
    // The biography follows the skater by comparison, not by a call from the chooser, so the lines
    // are only rebuilt on a change.
    if (CurrentSkater() != mSkaterShown)
        Rebuild(CurrentSkater());
    mpMarker->mHidden = mScrollRange <= 0;
    // Maps the scroll position to marker positions 16 to 65. With ten lines the range is 33 and
    // the last line travels from 110 to 72, which is 38 = 33 + 5 steps; the first line is then at
    // -18, and 38 * 49 / 38 + 16 = 65. The test above keeps the divisor positive.
    if (mLineCount > 0 && mScrollRange > 0)
        mpMarker->mHomeY = (kBioTop - mpLines[0]->mHomeY) * 49 / (mScrollRange + 5) + 16;
    for (int i = 0; i < mLineCount; i++)
        mpLines[i]->update();
    ScreenElementList::update();
}

// Moves every line up by one unit per call, so holding the button scrolls smoothly. It stops once
// the last line's top has reached 72; a text that already ends above that never moves.
void BioWindow::ScrollDown()
{
    if (mLineCount == 0 || mpLines[mLineCount - 1]->mHomeY <= kBioLastLineTop)
        return;
    for (int i = 0; i < mLineCount; i++)
        mpLines[i]->mHomeY--;
}

// The reverse of ScrollDown(): the first line's starting place is the limit, so the text cannot be
// pulled below the top of the window.
void BioWindow::ScrollUp()
{
    if (mLineCount == 0 || mpLines[0]->mHomeY >= kBioTop)
        return;
    for (int i = 0; i < mLineCount; i++)
        mpLines[i]->mHomeY++;
}

void BioWindow::draw(int x, int y)
{
    if (mHidden)
        return;
    // Primitives take effect in reverse of the order they are issued, as the frames added last to
    // lie behind the rest show. The area set after the lines is therefore the one that clips them,
    // and this full-screen area comes back into force once they are drawn.
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
    for (int i = 0; i < mLineCount; i++)
        mpLines[i]->draw(x + getX(), y + getY());
    Draw_SetArea(getX() + 23, getY() + 10, 165, 67, false);
    ScreenElementList::draw(x, y);
}

// ---------------------------------------------------------------------------
// Stat bars.

StatDotsElement::StatDotsElement(int homeX, int homeY) : ScreenElementList(homeX, homeY, homeX, homeY)
{
    // Kept out of the item list, because draw() places this one sprite ten times. That is why
    // update and deletion are done by hand.
    mpDots = new SpriteScreenElement("r7dots.bmp", 0, 0, 0, 0, 0, 0);
}

StatDotsElement::~StatDotsElement()
{
    ASSERT_HERE(mpDots != nullptr, "Could not delete mpDots");
    delete mpDots;
}

void StatDotsElement::update() { mpDots->update(); }

// Draws each stat as the same row of dots, cut to length by the drawing area: 12 units for each
// point, so a stat of 7 shows 84 units. Rows are 8 units apart. Without a progress record no row
// is drawn.
void StatDotsElement::draw(int x, int y)
{
    const SCharacterProgress* p = Career_GetProgress(CurrentSkater(), Player_GetCustomSlot(0));
    for (int i = 0; i < 10 && p != nullptr; i++) {
        Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
        mpDots->draw(x + getX(), y + getY() + 8 * i);
        // Issued after the row but in force before it, so it clips this row only. A negative stat
        // is raised to zero and gives an empty area instead of a negative width.
        Draw_SetArea(getX(), 0, 12 * std::max<int>(p->Stats[i], 0), SCREENHEIGHT, false);
    }
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
}

// ---------------------------------------------------------------------------
// The choose-player label.

ChoosePlayerLabel::ChoosePlayerLabel(Font* font, int homeX, int homeY, int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY)
{
    mpPlayer = new TextScreenElement("player 1", font, 64, 6, 64, 6);
    addItem(mpPlayer);
    addItem(new TextScreenElement("choose skater", font, 26, 22, 26, 22));
}

ChoosePlayerLabel::~ChoosePlayerLabel() = default;

void ChoosePlayerLabel::update()
{
    ASSERT_HERE(PlayerSelectCursor[0] >= 0 && PlayerSelectCursor[0] < kPlayerSelectRecords, "Invalid list count");
    char text[32];
    // The cursor counts from 0 and the label from 1, so cursor 0 reads "player 1". The clamped
    // cursor keeps the number within the record table.
    std::snprintf(text, sizeof text, "player %d", SelectCursor() + 1);
    mpPlayer->setString(text);
    ScreenElementList::update();
}

// ---------------------------------------------------------------------------
// The skater menu.

SkaterMenuElement::SkaterMenuElement(Font* font, int gameType, int homeX, int homeY)
    : ScreenElementList(homeX, homeY, homeX, homeY)
{
    // The career menu has five entries against four elsewhere, so it starts ten units higher.
    mpMenu = new ScrollingMenu(39, gameType == GAME_CAREER ? 130 : 140, 256, 100, 1, 3, 2, 1);
    mpProperties = new TextMenuProperties;
    if (font != nullptr)
        mpProperties->font = *font;
    // Highlighted text is drawn at 5120 / 4096 = 1.25 times the normal size.
    mpProperties->highlightedScale = 5120;
    mpProperties->normalScale = 4096;
    struct Entry {
        int id;
        const char* text;
    };
    const Entry entries[] = {
        {1, "continue"}, {2, "appearance"}, {3, "edit stats"}, {4, "edit tricks"}, {5, "skateshop"}};
    int n = 0;
    for (const Entry& e : entries) {
        // Stats can be edited in career only. The skipped entry comes after the second one, so
        // mpItems[1] is the appearance entry in every game type, which draw() relies on.
        if (e.id == 3 && gameType != GAME_CAREER)
            continue;
        auto* item = new TextMenuItem(e.id, e.text, mpProperties);
        // The shop, stat editor, trick selection and skater editor stay closed.
        item->selectable = e.id == 1;
        mpItems[n++] = item;
        mpMenu->addItem(item);
    }
    mpMenu->arrange();
}

// The properties are shared by all the items, so they are deleted last, after the items and the
// menu.
SkaterMenuElement::~SkaterMenuElement()
{
    for (MenuItem*& item : mpItems) {
        delete item;
        item = nullptr;
    }
    delete mpMenu;
    delete mpProperties;
}

// Also runs the menu's input, so a hidden menu neither moves its highlight nor takes the Cross
// button. The second entry's text is set anew on each pass: "appearance" for a custom skater,
// otherwise the style held in the current player's record.
void SkaterMenuElement::draw(int x, int y)
{
    if (mHidden)
        return;
    auto* second = static_cast<TextMenuItem*>(mpItems[1]);
    if (Player_IsCustomSkater()) {
        second->setText("appearance");
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "style %s", PlayerSelectRecords[SelectCursor()][2] ? "B" : "A");
        second->setText(text);
    }
    mpMenu->draw();
    mpMenu->input(Menu_GetPadDirection(0));
    mpMenu->update();
    // Cleared on each visible pass, so a choice lasts for one HandleInput() call only. That call
    // comes on the next pass, since input is handled before drawing.
    mSelected = 0;
    if (FrontLoop_Take(Pad[0].Cross)) {
        FrontLoop_Sound(kSoundAccept);
        mSelected = mpMenu->getHighlighted();
    }
    ScreenElementList::draw(x, y);
}

// ---------------------------------------------------------------------------
// The skater chooser.

SkaterScreenElement::SkaterScreenElement(bool largePreview, Font* font, int homeX, int homeY, int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY), mpFont(font), mLargePreview(largePreview)
{
    // The preloader fills this object's faces and part lists and calls its refresh(), so it must
    // know its owner before the first UpdateLoading().
    mSpool.SetOwner(this);
    mViewport.Left = 0;
    mViewport.Top = 0;
    mViewport.Right = uint16_t(ScreenWidth);
    mViewport.Bottom = uint16_t(SCREENHEIGHT * ScreenHeight / 240);
    Shop_SetUpPreviewLight(mViewport, mLight);

    mpArrows[0] = new SpriteScreenElement("r7arrow1.bmp", -68, 40, -68, 40, 0, 0);
    mpArrows[1] =
        new SpriteScreenElement("r7arrow2.bmp", largePreview ? 80 : 150, 40, largePreview ? 80 : 150, 40, 0, 0);
    addItem(mpArrows[0]);
    addItem(mpArrows[1]);
    SetupModel();

    auto* camera = &PlayerCamera[0];
    ZKSTUB_IdentityMatrix(&camera->CameraMatrix);
    VECTOR t{0, largePreview ? -74 : -64, largePreview ? -284 : -404, 0};
    TransMatrix(&camera->CameraMatrix, &t);
    // The renderer places models relative to the camera's position.
    camera->PosX = t.vx;
    camera->PosY = t.vy;
    camera->PosZ = t.vz;
    mViewport.Projection = largePreview ? 1706 : 873;
    M3d_SetFog(10, 6000, 2048);
    M3d_Init();

    // Slot 7 is the loading text; slots 0 to 6 are the pictures. update() controls the two groups
    // separately.
    mpIcons[7] = new TextScreenElement("Loading...", font, largePreview ? -15 : 36, 56, largePreview ? -15 : 36, 56);
    const int dx = largePreview ? 154 : 0, dy = largePreview ? 62 : 0;
    for (int i = 0; i < 7; i++)
        mpIcons[i] = new SpriteScreenElement(kIcons[i].bitmap, kIcons[i].x + dx, kIcons[i].y + dy, kIcons[i].x + dx,
                                             kIcons[i].y + dy, 0, 0);
    for (ScreenElement* icon : mpIcons)
        addItem(icon);
    if (!largePreview) {
        // The frame goes in last so that it is drawn behind the rest.
        mpWindow = new SpriteScreenElement("r7win1.bmp", 0, 0, 0, 0, 0, 0);
        addItem(mpWindow);
    }
    mpDefaultFace = new Sprite2(const_cast<char*>("r7face0.bmp"), 1, 64, 64);
    mpDefaultFace->removeFromMemory();
}

// Builds the preview from two regions: one holds the shared front-end animations, the other
// receives each skater's model file. The object is bound once here and bound again by refresh()
// whenever the file under it changes.
void SkaterScreenElement::SetupModel()
{
    if (!Selectable(CurrentSkater()))
        Player_SetSkater(0, 0);
    mpModel = new CSuper;
    mAnimRegion = Spool_LoadSkaterPSX(kPlayerSpoolAnimFile, 0);
    CustomSkater_CreateMany(mAnimRegion, 1, mpCustom);
    animPartText =
        Spool_LoadPSH(kPlayerSpoolAnimFile, animPartNames, nullptr, &animPartCount, kPlayerSpoolMaxPartNames);
    mModelRegion = Spool_NewRegion();
    if (mModelRegion >= 0) {
        SPSXRegion& r = PSXRegions[mModelRegion];
        std::snprintf(r.Name, sizeof r.Name, "GENERIC");
        if (mAnimRegion >= 0) {
            const SPSXRegion& a = PSXRegions[mAnimRegion];
            // These pointers are borrowed, not copied: the animation region still owns the data.
            // It must outlive this use, and the destructor clears the pointers before it clears
            // the model region.
            r.pAnims = a.pAnims;
            r.AnimBytes = a.AnimBytes;
            r.HasAnims = a.HasAnims;
            r.pHierarchy = a.pHierarchy;
            r.HierarchyBytes = a.HierarchyBytes;
            r.NumParts = a.NumParts;
        }
    }
    mpModel->mpLight = &mLight;
    mpModel->mPos = CVector();
    mpModel->mAngles.vy = int16_t(Player_SkaterInfo(0).PreviewAngle);
    // A failed region is -1, which would become 255 as a uint8_t; it is raised to region 0
    // instead.
    mpModel->BindFile(uint8_t(std::max(mModelRegion, 0)), 0);
    TimeScale = 256;
    mpModel->SetAnimSpeed(0x10000);
    mpModel->CycleAnim(0, 1);
    mpModel->mExtraFlags |= EXTRAFLAGS_FLIPANIM;
}

SkaterScreenElement::~SkaterScreenElement()
{
    // The custom skater goes first: its composite borrows the animation
    // region's file, cleared below. Its own destructor frees its model.
    delete mpCustom[0];
    mpCustom[0] = nullptr;
    for (Sprite2*& face : faces) {
        delete face;
        face = nullptr;
    }
    delete mpDefaultFace;
    if (mModelRegion >= 0) {
        SPSXRegion& r = PSXRegions[mModelRegion];
        // The animations belong to the animation region.
        r.pAnims = nullptr;
        r.pHierarchy = nullptr;
        r.AnimBytes = r.HierarchyBytes = 0;
        // Left before the preloader brought a model, the region holds nothing
        // to clear: it is only let go.
        if (r.State != 0)
            ClearRegion(mModelRegion, 1, 0);
        PSXRegions[mModelRegion].Name[0] = 0;
    }
    if (animPartText != nullptr)
        Mem_Delete(animPartText);
    animPartText = nullptr;
    delete mpModel;
    if (mAnimRegion >= 0) {
        ClearRegion(mAnimRegion, 1, 0);
        PSXRegions[mAnimRegion].Name[0] = 0;
    }
}

// Takes the count and the menu state as arguments, so the rule can be tried without a screen.
// Count 0 is hidden, as are 21 and up, and an open menu hides the arrows throughout.
bool SkaterScreenElement::ArrowsShownAt(int blink, bool menuOpen)
{
    return !menuOpen && blink >= 1 && blink <= kBlinkShown;
}

bool SkaterScreenElement::ArrowsShown() const { return ArrowsShownAt(mBlink, mMenuOpen != 0); }

void SkaterScreenElement::update()
{
    if (FrontLoop_Take(Pad[0].R2))
        DEBUG_printf("Skaters' Angle: %d %d %d\n", mpModel->mAngles.vx, mpModel->mAngles.vy, mpModel->mAngles.vz);
    mBlink++;
    for (SpriteScreenElement* arrow : mpArrows)
        arrow->mHidden = !ArrowsShown();
    if (mBlink >= kBlinkPeriod)
        mBlink = 0;
    const int skater = CurrentSkater();
    const bool custom = skater == kCustomSkaterId;
    // The loading text shows while the custom skater's textures are pending or a selectable
    // skater's model has not arrived. A skater that cannot be selected does not show it for a
    // missing model.
    mpIcons[7]->mHidden = !((mCustomTexturesPending && custom) || (!mSpool.IsModelReady(skater) && Selectable(skater)));
    const SSkaterInfo& info = Player_SkaterInfo(skater);
    // Entry i decides icon i of kIcons. The first two exclude each other, the next three follow
    // Styles and the last two Stance; a value outside those tested shows no icon of its group.
    const bool shown[7] = {custom,           !custom,          info.Styles == 1, info.Styles == 0,
                           info.Styles == 2, info.Stance == 0, info.Stance == 1};
    for (int i = 0; i < 7; i++)
        mpIcons[i]->mHidden = !shown[i];
    ScreenElementList::update();
    mpModel->InterleaveAI();
}

// Runs on each change of skater and again when the preloader brings the current model, so it must
// cope with a model that is not there yet.
void SkaterScreenElement::refresh()
{
    const int skater = CurrentSkater();
    const bool custom = skater == kCustomSkaterId;
    // The custom skater has no file of its own here, so skater 0's goes into the region and the
    // composite is attached below.
    mSpool.InstallModel(mModelRegion, custom ? 0 : skater);
    // The object stays while the file under it changes: a bind all the same.
    // (A move to the custom skater's region binds again as it attaches.)
    mpModel->BindFile(mpModel->mRegion, mpModel->mModel);
    const SSkaterInfo& info = Player_SkaterInfo(skater);
    mpModel->mAngles.vy = int16_t(info.PreviewAngle);
    if (custom) {
        if (mpCustom[0] != nullptr)
            CustomSkater_Attach(mpCustom[0], mpModel);
    } else {
        mpModel->BindFile(uint8_t(std::max(mModelRegion, 0)), 0);
        mSpool.ApplyAnimOrder(mpModel, skater);
    }
    // Started after the bind and the animation order are in place, because both change what the
    // object plays.
    mpModel->CycleAnim(info.PreviewAnim, 1);
}

// Steps to the next selectable skater in the given direction. From the custom skater it takes a
// single step and does not test where it lands, so the new skater may be one that cannot be
// confirmed.
void SkaterScreenElement::CycleSkater(int step)
{
    if (CurrentSkater() == kCustomSkaterId) {
        Player_CycleSkater(step);
        return;
    }
    // At most one round: a table with nothing selectable ends where it began.
    for (int tries = 0; tries < kNumSkaters; tries++) {
        // The custom skater is stepped over, so browsing from an ordinary skater does not stop
        // there.
        if (Player_CycleSkater(step) == kCustomSkaterId)
            Player_CycleSkater(step);
        if (Selectable(CurrentSkater()))
            return;
    }
}

// One kind of loading at a time: while custom textures are pending, the preloader gets no pass.
// The flag is cleared once CustomSkater_UpdateLoading() returns true.
void SkaterScreenElement::UpdateLoading()
{
    if (mCustomTexturesPending)
        mCustomTexturesPending = !CustomSkater_UpdateLoading(1, mpCustom);
    else
        mSpool.Update(CurrentSkater());
}

// Draws the 3D model only when its file is in place, then the face and the list's items. Until the
// skater's own face has arrived, the default one stands in.
void SkaterScreenElement::draw(int x, int y)
{
    const int skater = CurrentSkater();
    const bool custom = skater == kCustomSkaterId;
    // The model draws from its own region: the cached file's, or the custom
    // skater's composite.
    if (mSpool.IsModelReady(skater) && !(mCustomTexturesPending && custom) && mModelRegion >= 0 &&
        PSXRegions[mpModel->mRegion].pFile != nullptr) {
        int left, right, top, bottom;
        if (mLargePreview) {
            left = 226;
            right = 482;
            top = SCREENHEIGHT / 2 - 115;
            bottom = SCREENHEIGHT / 2 + 95;
        } else {
            // The small preview follows its frame as the panel moves. At rest at (340, 16) the
            // model area runs from 346 to 477 across and from 31 to 143 down.
            left = x + getX() + (mpWindow ? mpWindow->getX() : 0) + 6;
            right = left + 131;
            top = y + getY() + (mpWindow ? mpWindow->getY() : 0) + 15;
            bottom = top + 112;
        }
        // The viewport fields are unsigned 16-bit. The panel starts at y = -200, so top can be
        // -185, which would wrap to a huge number without the lower limit of 0.
        mViewport.Left = uint16_t(std::max(PixelX(left), 0));
        mViewport.Right = uint16_t(std::max(PixelX(right), 0));
        mViewport.Top = uint16_t(std::max(PixelY(top), 0));
        mViewport.Bottom = uint16_t(std::max(PixelY(bottom), 0));
        M3d_RenderSetup(&PlayerCamera[0], &mViewport, pDoubleBuffer != nullptr ? pDoubleBuffer->OT3D : nullptr);
        M3d_BuildTransform(mpModel);
        // The pulse limits are globals, so they are put back after this one model; otherwise later
        // rendering would use the preview's narrow range.
        const int16_t savedLow = M3d_FacePulseLow, savedHigh = M3d_FacePulseHigh;
        M3d_FacePulseLow = -32;
        M3d_FacePulseHigh = 32;
        M3d_Render(mpModel);
        M3d_FacePulseLow = savedLow;
        M3d_FacePulseHigh = savedHigh;
        M3d_RenderCleanup();
    }
    const int ox = mLargePreview ? 132 : 0, oy = mLargePreview ? 62 : 0;
    Sprite2* face = faces[skater] != nullptr ? faces[skater] : mpDefaultFace;
    if (face != nullptr && !mHidden)
        face->draw(x + getX() + ox - 38, y + getY() + oy + 32, 0);
    ScreenElementList::draw(x, y);
}

// ---------------------------------------------------------------------------
// The screen.

bool PlaySel_IsMulti(int gameType)
{
    return gameType != GAME_CAREER && gameType != GAME_PRACTICE && gameType != GAME_SINGLE;
}

// How many players choose in a multiplayer game type. The screen leaves the cursor at this count
// minus one when a choice is accepted: 1 for the four types listed, 7 for others.
int PlaySel_ChooserCount(int gameType)
{
    switch (gameType) {
    case GAME_TRICK:
    case GAME_HORSE:
    case GAME_GRAFFITI:
    case GAME_TAG: return 2;
    default: return 8;
    }
}

PlaySelScreen::PlaySelScreen(int gameType) : ScreenElementList(0, 0, 0, 0), mGameType(gameType)
{
    if (pSpoolManager != nullptr)
        pSpoolManager->Reset();
    mMulti = PlaySel_IsMulti(gameType);
    // The second cursor value sets the starting state: 1 opens the menu, 0 starts with browsing. A
    // pending return to this screen forces the menu and is used up here.
    mState = PlayerSelectCursor[1];
    if (FrontEnd2_ReturnToSkaterSelect) {
        FrontEnd2_ReturnToSkaterSelect = false;
        mState = 1;
    }
    // The archive may already be loaded; if not, it is read now, before the fonts and pictures are
    // made. It is let go only after the last element has been built.
    if (gPREManager != nullptr && !gPREManager->IsLoaded(kArchive)) {
        DEBUG_printf("loading pre file manually\n");
        gPREManager->LoadSync(kArchive, 1);
    }
    mPromptFont = FrontLoop_CopyOfFont(kPromptFontName);
    mMainFont = FrontLoop_CopyOfFont(kMainFontName);
    mBioFont = FrontLoop_CopyOfFont(kBioFontName);
    SetUpFont(mPromptFont, 0, 128, 128, 128);
    SetUpFont(mMainFont, -1, 128, 128, 128);
    SetUpFont(mBioFont, 1, 255, 255, 255);
    mBioFont.mCharMap = 2;
    if (char* image = FrontLoop_LoadPicture("r7bgd1.bmp"))
        mpBackground = new D3DSprite(image, false, false);
    ASSERT_HERE(mpBackground != nullptr, "No background");

    if (mMulti) {
        mChooserCount = PlaySel_ChooserCount(gameType);
        // Brings back the skater recorded for this player before any element is built, since the
        // name label and the chooser read the current skater in their constructors.
        Player_SetSkater(PlayerSelectRecords[SelectCursor()][0], 0);
    }
    // Start height for the prompts, 20 units below the screen; their home is at 220. Other panels
    // start off the left, right or top edge in the same way.
    const int below = SCREENHEIGHT + 20;
    addItem(new PromptScreenElement("r7prmpt4.bmp", "select", &mPromptFont, 15, 220, 15, below));
    addItem(new PromptScreenElement("r7prmpt5.bmp", "scroll bio", &mPromptFont, 106, 220, 106, below));
    addItem(new PromptScreenElement("r7prmpt3.bmp", "/", &mPromptFont, 218, 220, 218, below));
    addItem(new PromptScreenElement("r7prmpt0.bmp", "rotate", &mPromptFont, 259, 220, 259, below));
    // The label starts with the skater shown; an empty text is refused.
    mpName = new TextScreenElement(Player_SkaterInfo(CurrentSkater()).DisplayName, &mMainFont, 66, 35, 66, 35);
    addItem(mpName);
    addItem(new StatDotsElement(154, 45));
    addItem(new PromptScreenElement("r7prmpt2.bmp", "back", &mPromptFont, 431, 220, 431, below));
    if (mMulti) {
        mpChoose = new ChoosePlayerLabel(&mMainFont, 270, 163, 512, 163);
        addItem(mpChoose);
    } else if (gameType != GAME_PRACTICE && gameType != GAME_SINGLE) {
        mpMedals = new MedalPanel(&mPromptFont, 244, 144, 512, 144);
        addItem(mpMedals);
    }
    mpBio = new BioWindow(&mBioFont, 65, 127, -512, 127);
    addItem(mpBio);
    mpMenu = new SkaterMenuElement(&mMainFont, gameType, 65, 127);
    addItem(mpMenu);
    addItem(new PromptScreenElement("r7prmpt1.bmp", "accept", &mPromptFont, 345, 220, 345, below));
    const bool large = gameType == GAME_PRACTICE || gameType == GAME_SINGLE;
    mpChooser = new SkaterScreenElement(large, &mPromptFont, 340, 16, 340, -200);
    addItem(mpChooser);
    if (gPREManager != nullptr)
        gPREManager->Unload(kArchive);
    // Must come last: it needs the chooser, and it puts the current skater's angle and animation
    // on the preview.
    refresh();
}

PlaySelScreen::~PlaySelScreen()
{
    delete mpBackground;
    // Each copy above took a load of its own: give the slots back.
    FontManager::UnloadFont(kPromptFontName);
    FontManager::UnloadFont(kMainFontName);
    FontManager::UnloadFont(kBioFontName);
    Spool_RemoveUnusedTextures();
    Pal_RemoveUnusedPalettes();
    Pack_DefragmentFully();
}

void PlaySelScreen::refresh()
{
    ASSERT_HERE(mpChooser != nullptr, "No skater screen element");
    if (mpChooser != nullptr)
        mpChooser->refresh();
}

void PlaySelScreen::update()
{
    const int skater = CurrentSkater();
    // The custom skater's own name comes with its record; until then the table's.
    mpName->setString(Player_SkaterInfo(skater).DisplayName);
    // Loading runs before the elements update, so a model that arrives in this pass is installed
    // before it is animated and drawn.
    mpChooser->UpdateLoading();
    ScreenElementList::update();
}

// Returns 0 to stay, 1 when the choice is accepted and 2 to go back. State 0 browses skaters and
// scrolls the biography; in any other state the menu's last answer decides. The model can be
// turned in both.
int PlaySelScreen::HandleInput()
{
    SControl& pad = Pad[0];
    PlayerSelectPad = 0;
    if (mMulti) {
        // Set on each pass, so the label and the records always refer to the local player of the
        // game.
        PlayerSelectCursor[0] = NetLocalPlayer;
        if (FrontLoop_Take(pad.Select)) {
            FrontLoop_Sound(kSoundAccept);
            return 1;
        }
    }
    if (pad.Circle.IsDown)
        mpChooser->mpModel->mAngles.vy = int16_t(mpChooser->mpModel->mAngles.vy - kTurnStep);
    if (pad.Square.IsDown)
        mpChooser->mpModel->mAngles.vy = int16_t(mpChooser->mpModel->mAngles.vy + kTurnStep);
    const int skater = CurrentSkater();
    if (mState == 0) {
        // Scrolling reads IsDown and repeats on each pass while held; changing the skater takes a
        // trigger and moves once per press.
        if (pad.Down.IsDown)
            mpBio->ScrollDown();
        else if (pad.Up.IsDown)
            mpBio->ScrollUp();
        if (FrontLoop_Take(pad.Left)) {
            FrontLoop_Sound(kSoundStep);
            mpChooser->CycleSkater(-1);
            refresh();
        } else if (FrontLoop_Take(pad.Right)) {
            FrontLoop_Sound(kSoundStep);
            mpChooser->CycleSkater(1);
            refresh();
        }
        if (FrontLoop_Take(pad.Cross)) {
            // Tests the skater as it is now, since Left or Right may have changed it earlier in
            // this same pass.
            if (!Selectable(CurrentSkater())) {
                FrontLoop_Sound(kSoundRefused);
                return 0;
            }
            FrontLoop_Sound(kSoundAccept);
            // The menu always opens on "continue", whatever was highlighted before.
            mpMenu->mpMenu->setHighlighted(1);
            mState = 1;
            return 0;
        }
        if (FrontLoop_Take(pad.Triangle)) {
            FrontLoop_Sound(kSoundBack);
            if (mMulti)
                PlayerSelectCursor[0] = 0;
            // Leaving on a skater that cannot be selected would carry that choice out of the
            // screen, so skater 0 takes its place.
            if (!Selectable(CurrentSkater()))
                Player_SetSkater(0, 0);
            return 2;
        }
        // Presses that nothing above took are dropped, so they cannot act on a later pass.
        ClearBothPads();
        return 0;
    }
    switch (mpMenu->mSelected) {
    case 0:
        if (FrontLoop_Take(pad.Triangle))
            mState = 0;
        else
            ClearBothPads();
        return 0;
    case 1:
        if (!mMulti) {
            FrontEnd2_Screen = 2;
            if (!Selectable(skater))
                Player_SetSkater(0, 0);
            // Read afresh rather than taken from the local variable, because the lines above may
            // just have replaced the skater with 0.
            PlayerSelectRecords[0][0] = CurrentSkater();
            return 1;
        }
        // The order matters: the record is stored before the cursor moves, since the cursor picks
        // the record, and before players 0 and 1 are set from records 0 and 1, one of which may be
        // this one.
        PlayerSelectRecords[SelectCursor()][0] = skater;
        if (mpChoose != nullptr)
            mpChoose->mHomeX = 512;
        PlayerSelectCursor[0] = mChooserCount - 1;
        Player_SetSkater(PlayerSelectRecords[0][0], 0);
        Player_SetSkater(PlayerSelectRecords[1][0], 1);
        FrontEnd2_Screen = 2;
        return 1;
    default: return 0;
    }
}

// The biography and the menu share one place on the screen, so exactly one is shown. The flags are
// set before drawing because a hidden menu also ignores the pad.
void PlaySelScreen::drawScreen()
{
    const bool menu = mState == 1;
    mpBio->mHidden = menu;
    mpMenu->mHidden = !menu;
    if (mpChoose != nullptr)
        mpChoose->mHidden = menu;
    mpChooser->mMenuOpen = menu;
    ScreenElementList::draw(0, 0);
    // Issued last so that it lies behind everything else.
    if (mpBackground != nullptr && pDoubleBuffer != nullptr)
        mpBackground->Draw(pDoubleBuffer->OT, 0, 0);
}

// Runs the whole screen and returns 0 when a choice was accepted or -1 when the player went back.
// The fonts loaded here are separate from the loads the screen makes for its copies, so each of
// the two has its own matching unloads.
int PlaySel_Main(int gameType)
{
    const int32_t sky = FrontLoop_Begin();
    FontManager::LoadFont(kMainFontName);
    FontManager::LoadFont(kPromptFontName);
    FontManager::LoadFont(kBioFontName);
    auto* screen = new PlaySelScreen(gameType);
    FrontLoop_ClearTriggers();
    int answer = 0;
    for (;;) {
        FrontLoop_Tick();
        // Input comes before update and draw, so the menu choice handled here was made while the
        // previous pass was drawn.
        answer = screen->HandleInput();
        // The pass that ends the screen is not drawn.
        if (answer != 0)
            break;
        FrontLoop_StartPass();
        screen->update();
        screen->drawScreen();
        FrontLoop_EndPass();
    }
    if (pSpoolManager != nullptr)
        pSpoolManager->Reset();
    FrontLoop_End(sky);
    delete screen;
    FontManager::UnloadFont(kMainFontName);
    FontManager::UnloadFont(kPromptFontName);
    FontManager::UnloadFont(kBioFontName);
    // Copied after both answers, accepted or back, so the contest list always matches the records.
    for (int i = 0; i < kNumCompetitors; i++)
        ContestSkaters[i] = PlayerSelectRecords[i][0];
    return answer == 2 ? -1 : 0;
}

void PlaySel_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, PlaySel_RelocatableModuleClear, PlaySel_DoPlaySel);
}

void PlaySel_RelocatableModuleClear() {}

// Entry point with untyped arguments: `in` points to the game type and `out` receives the result.
// A null `in` means a single game and a null `out` drops the result; going back stores -1 as an
// unsigned value, 0xFFFFFFFF with 32 bits.
void PlaySel_DoPlaySel(const unsigned* in, unsigned* out)
{
    const int result = PlaySel_Main(in != nullptr ? int(*in) : GAME_SINGLE);
    if (out != nullptr)
        *out = unsigned(result);
}
