/*
 * Runs the three-page editor for the custom skater: personal details, appearance and stats.
 * SkaterEditor_Main loads the assets, builds the screen, lets Shop_RunScreen drive it and passes
 * back its result. Each page gets a freshly built menu whose rows are found by id. Personal edits
 * go straight into the career record, while the clothes live in mSetIds and mSkinTone and the
 * colours in the menu items until they are stored. HandleInput moves between pages, update changes
 * values within one, and draw shows the model with the page over it. The destructor writes the
 * clothes back to slot 0.
 */
#include "game/custom/creedit.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/mem.h"
#include "base/pre.h"
#include "game/career.h"
#include "game/custom/createui.h"
#include "game/custom/customskater.h"
#include "game/front/frontloop.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/front/namecontrol.h"
#include "game/front/statedit.h"
#include "game/player.h"
#include "game/player_ui.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/image.h"
#include "render/pal.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/prim.h"
#include "world/m3d.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "world/spool.h"
#include "world/spooler.h"

SSkaterEditorState gSkaterEditor;
// A second name for the field inside gSkaterEditor. ResetSkaterEditor assigns to the struct in
// place, so the reference stays bound and sees the reset value.
int& SkaterEditor_SinglePage = gSkaterEditor.SkaterEditor_SinglePage;

namespace {
void ResetSkaterEditor() { gSkaterEditor = {}; }
} // namespace
CORVEL_RESET("creedit", 629, ResetSkaterEditor)

const HSV_VALUE kEditorColourTable[kEditorColours] = {
    {0, 127, 127},   {0, 0, 255},     {80, 33, 127},   {0, 0, 102},     {0, 25, 25},     {30, 127, 255},
    {20, 127, 127},  {10, 229, 229},  {340, 127, 127}, {340, 127, 102}, {290, 102, 153}, {290, 127, 127},
    {290, 153, 102}, {260, 127, 127}, {230, 102, 191}, {230, 127, 127}, {230, 153, 127}, {200, 102, 191},
    {200, 127, 127}, {200, 153, 102}, {210, 102, 191}, {210, 127, 127}, {210, 153, 102}, {160, 127, 127},
    {90, 102, 191},  {90, 127, 127},  {90, 153, 102},  {60, 191, 255},  {70, 191, 255},  {50, 165, 216},
    {25, 165, 216},  {25, 102, 216},  {25, 153, 102},  {110, 127, 127}, {120, 127, 127}, {130, 127, 102},
};

namespace {

// The enum below indexes this table and mFonts alike, so the names must stay in its order.
// SkaterEditor_Main also walks the table to load the fonts and unload them again.
constexpr const char* kFontNames[kEditorFonts] = {"r7font1.fnt", "r7skata2.fnt", "r7font2.fnt", "r7menu1.fnt"};
enum : int { kTitleFont = 0, kValueFont = 1, kPromptFont = 2, kMenuFont = 3 };
constexpr const char* kArchive = "create.pre";
constexpr int kTurnStep = 60;
constexpr int kNameLimit = 15;
// Left edge of values printed straight to the screen. The age row is given it less the 42 the menu
// is placed at, 160 - 42 = 118, so moving the menu means changing both.
constexpr int kValueX = 160;
constexpr int kMinWeight = 70;
constexpr int kMaxWeight = 145;
constexpr int kWeightStep = 5;
// The position here is the position in the skater's colourIndex. buildMenu reads that array with
// id - kEditCapColour while StoreColourIndices writes it by this table's index, so the four ids
// must be consecutive and in this order.
constexpr int kColourIds[kCustomColourItems] = {kEditCapColour, kEditShirtColour, kEditSleeveColour, kEditPantsColour};

struct Row {
    int id;
    const char* label;
};
// The blank rows leave room below style and stance, and their separator lines are drawn under the
// blank row instead. Both share one id, so Item finds just the first of them.
constexpr Row kPersonalRows[] = {{kEditName, "name"},   {kEditHometown, "hometown"},
                                 {kEditAge, "age"},     {kEditStyle, "style"},
                                 {kEditBlankRow, ""},   {kEditStance, "stance"},
                                 {kEditBlankRow, ""},   {kEditWeight, "weight"},
                                 {kEditMusic, "music"}, {kEditContinue, "         continue"}};
constexpr Row kAppearanceRows[] = {{kEditSkin, "skin"},
                                   {kEditHead, "head"},
                                   {kEditCapColour, "cap color"},
                                   {kEditTorso, "torso"},
                                   {kEditLogo, "logo"},
                                   {kEditShirtColour, "shirt color"},
                                   {kEditSleeveColour, "sleeve color"},
                                   {kEditLegs, "legs"},
                                   {kEditPantsColour, "pants color"},
                                   {kEditShins, "shins"},
                                   {kEditShoes, "shoes"},
                                   {kEditContinue, "         continue"}};
// Here the ids are plain stat numbers. buildMenu fetches the starting value by row position, not
// by id, so a stat's row must stand at its own number and "continue" must come last.
constexpr Row kStatsRows[] = {{0, "air"},
                              {1, "hang time"},
                              {2, "ollie"},
                              {3, "speed"},
                              {4, "spin"},
                              {5, "landing"},
                              {6, "switch"},
                              {7, "rail bal"},
                              {8, "lip bal"},
                              {9, "manuals"},
                              {kEditContinue, "         continue"}};

// A typed text into a record's field, cut to fit.
template <size_t N>
void CopyField(char (&field)[N], const char* text)
{
    // Stopping at N - 1 keeps a byte for the terminator. With an 8-byte field, "Springfield" is
    // stored as "Springf" and a zero.
    const size_t n = strnlen(text, N - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

// The remainder of a negative number is negative in C++, hence the second step: Wrap(-1, 3) goes
// -1, then 2, then 2. The count must be above zero.
int Wrap(int v, int count) { return ((v % count) + count) % count; }

void SetColour(int (&c)[3], int r, int g, int b)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

// A texture file name carries the skin tone at character 7; '0' is none.
bool HasSkinDigit(const SCreateTexture* t) { return t != nullptr && std::strlen(t->name) > 7 && t->name[7] != '0'; }

// Null for a missing set as well as for an index past its textures, so callers can chain it onto a
// failed lookup. The index must not be negative.
const SCreateTexture* SetTexture(const SCreateTextureSet* s, int i)
{
    return s != nullptr && i < s->textureCount ? s->textures[i] : nullptr;
}

// The next set (direction +1 or -1, wrapping) of the family of `root`: the
// root itself and every set whose root it is.
CRETEX_ID StepInFamily(CreateTextureSetDatabase* db, CRETEX_ID root, CRETEX_ID id, int direction)
{
    if (db == nullptr)
        return id;
    // One place for each set in the database, so db->count must not exceed kCreateMaxSets.
    int family[kCreateMaxSets];
    int n = 0, at = -1;
    for (int i = 0; i < db->count; i++) {
        const SCreateTextureSet& s = db->sets[i];
        if (s.id == root || s.rootId == root) {
            if (s.id == id)
                at = n;
            family[n++] = s.id;
        }
    }
    // An id that doesn't belong to the family is handed back unchanged rather than replaced by
    // some member.
    if (n == 0 || at < 0)
        return id;
    // With the family 4, 9, 12 and the current id 12, a step of +1 gives position 3, which wraps
    // to 0 and yields 4.
    return family[Wrap(at + direction, n)];
}

// The root counts as a member, so 1 means there is nothing to step to. ApplyColourItems opens the
// logo row only above that.
int FamilySize(CreateTextureSetDatabase* db, CRETEX_ID root)
{
    int n = 0;
    for (int i = 0; db != nullptr && i < db->count; i++)
        n += db->sets[i].id == root || db->sets[i].rootId == root ? 1 : 0;
    return n;
}

// The appearance page's rows that the scrolling menu shows.
bool InMenuWindow(const MenuItem* item) { return item->y > 45 && item->y < 198; }

// The camera's distance by the highlighted row: the part being changed fills
// the view.
struct CameraSpot {
    int y, z;
};
// The page is tested first because row ids mean different things on different pages. The
// fallback's z of -288 also tells drawView that this is the full figure, so a new close spot needs
// some other z, and a change to the fallback must be made there too.
CameraSpot SpotFor(int page, int id)
{
    if (page == CREATE_EDITAPPEARANCE) {
        switch (id) {
        case kEditLogo:
        case kEditShirtColour:
        case kEditSleeveColour:
        case kEditTorso: return {-115, -168};
        case kEditShins:
        case kEditShoes: return {-15, -192};
        case kEditCapColour:
        case kEditHead: return {-120, -168};
        case kEditPantsColour:
        case kEditLegs: return {-30, -192};
        default: break;
        }
    }
    return {-65, -288};
}

} // namespace

// The default covers 3, the last value the music setting wraps through, and anything out of range.
const char* SkaterEditor_MusicLabel(int music)
{
    switch (music) {
    case 0: return "Punk";
    case 1: return "Rap";
    case 2: return "Pop";
    default: return "Top 40";
    }
}

// Pounds grow with the square of the stored weight, and multiplying before the division keeps the
// precision. 100 gives 180; the lowest weight, 70, gives 88 and the highest, 145, gives 378, both
// rounded down.
int SkaterEditor_Pounds(int weight) { return weight * weight * 180 / 10000; }

// ---------------------------------------------------------------------------
// Building and tearing down.

SkaterEditorScreen::SkaterEditorScreen(int firstPage, int singlePage)
    : ScreenElementList(0, 0, 0, 0), mPage(firstPage), mSinglePage(singlePage)
{
    for (int i = 0; i < kEditorFonts; i++)
        mFonts[i] = Shop_ScreenFont(kFontNames[i], i == kTitleFont ? 1 : 0);
    Shop_SetUpPreviewLight(mViewport, mLight);

    mpSkater = new CustomSkater;
    mpSkater->LoadFromSlot(0);
    mpSkater->spoolMode = 1;
    // A working copy: the row steps change mSetIds, and the destructor copies it back. Slot 0 is
    // the head, 1 the plain torso, 2 the torso as worn with its logo, 4 the legs, 5 the shins and
    // 6 the shoes.
    std::memcpy(mSetIds, gCustomSkater.info[0].textureSetId, sizeof mSetIds);

    CreateTextureSetDatabase* db = sets();
    ASSERT_HERE(db != nullptr, "Texture set database does not exist");
    const SCreateTextureSet* head = set(0);
    ASSERT_HERE(db == nullptr || head != nullptr, "No texture set found");
    const SCreateTexture* face = SetTexture(head, 0);
    ASSERT_HERE(head == nullptr || face != nullptr, "No texture found");
    ASSERT_HERE(face == nullptr || face->name[0] != 0, "No filename found");
    if (face != nullptr && face->name[0] != 0) {
        ASSERT_HERE(HasSkinDigit(face), "File has no skintone");
        // The digits '1' to '3' become tones 0 to 2, and a higher one wraps, so '4' gives 0.
        // Without a digit mSkinTone keeps the value it had.
        if (HasSkinDigit(face))
            mSkinTone = Wrap(face->name[7] - '1', 3);
    }
    mHeadRoot = mSetIds[0];

    // The order matters from here on: the animation region goes into CreateRegion, the clothes are
    // applied to the region made there, and the body is then attached to the dressed skater.
    mAnimRegion = Spool_LoadSkaterPSX("anims_fe", 0);
    TimeScale = 256;
    Shop_SetUpCamera(-140, -130);
    mpSkater->CreateRegion(mAnimRegion, 0, "rq7def", "anims_fe");
    mpSkater->ApplyTextureSet(CRETEX_HEAD, mSetIds[0], mSkinTone);
    mpSkater->ApplyTorsoAndLegs(mSetIds[2], mSetIds[4], mSetIds[5], mSkinTone);
    mpSkater->ApplyTextureSet(CRETEX_SHOES, mSetIds[6], mSkinTone);
    mpBody = new CSuper;
    mpBody->mpLight = &mLight;
    mpBody->mPos = CVector();
    CustomSkater_Attach(mpSkater, mpBody);
    mpBody->SetAnimSpeed(0x10000);
    mpBody->CycleAnim(0, 1);
    CustomSkater_ScaleWeight(mpBody);

    // These four sprites are not handed to addItem, so the destructor deletes them itself. The
    // arrows and dots are also lent to the menu items.
    mpDots = new Sprite2(const_cast<char*>("r7dots.bmp"), 1, 64, 64);
    mpLeftArrow = new Sprite2(const_cast<char*>("r7arrow6.bmp"), 1, 64, 64);
    mpRightArrow = new Sprite2(const_cast<char*>("r7arrow7.bmp"), 1, 64, 64);
    mpBackground = new Sprite2(const_cast<char*>("r7bgd4.bmp"), 1, 64, 64);

    const SCustomSkaterRecord* record = Record();
    mpName = new TextScreenElement(record != nullptr ? record->Name : "", &mFonts[kTitleFont], 170, 35, 170, 35);
    addItem(mpName);
    // The index is the record's style value. All three icons sit on the same spot, and draw hides
    // those that don't match.
    const char* styleIcons[3] = {"r7icon4.bmp", "r7icon3.bmp", "r7icon7.bmp"};
    for (int i = 0; i < 3; i++) {
        mpStyleIcons[i] = new SpriteScreenElement(styleIcons[i], 202, 87, 202, 87, 0, 0);
        addItem(mpStyleIcons[i]);
    }
    const char* stanceIcons[2] = {"r7icon5.bmp", "r7icon6.bmp"};
    for (int i = 0; i < 2; i++) {
        mpStanceIcons[i] = new SpriteScreenElement(stanceIcons[i], 202, 115, 202, 115, 0, 0);
        addItem(mpStanceIcons[i]);
    }
    // Its home is x 32, but it starts at -256, off the left edge. SetPage puts mX back there so
    // that the title comes in again with the new page.
    mpTitle = new SpriteScreenElement("r7crskw1.bmp", 32, 42, -256, 42, 0, 0);
    addItem(mpTitle);
    struct Prompt {
        const char* bitmap;
        const char* text;
        int x;
    };
    constexpr Prompt prompts[6] = {{"r7prmpt5.bmp", "select", 30},  {"r7prmpt4.bmp", "change", 105},
                                   {"r7prmpt3.bmp", "/", 203},      {"r7prmpt0.bmp", "rotate", 244},
                                   {"r7prmpt1.bmp", "accept", 330}, {"r7prmpt2.bmp", "back", 416}};
    for (const Prompt& p : prompts)
        addItem(new PromptScreenElement(p.bitmap, p.text, &mFonts[kPromptFont], p.x, 220, p.x, SCREENHEIGHT + 20));
    mpPanel = new StatsPanel(&mFonts[kMenuFont], &mFonts[kPromptFont], 301, 161, 301, 161);
    addItem(mpPanel);
    mpLayout = new ScreenElementLayoutEditor(this);

    buildMenu();
    // Needs the finished menu rows as well as the dressed skater, so it comes last.
    ApplyColourItems();
}

SkaterEditorScreen::~SkaterEditorScreen()
{
    if (mAnimRegion >= 0)
        ClearRegion(mAnimRegion, 1, 0);
    // The body was attached to mpSkater, so it goes while the skater still exists.
    delete mpBody;
    mpBody = nullptr;
    mpSkater->SaveToSlot(0);
    // Copied after SaveToSlot so that the editor's own ids have the last word in slot 0. This
    // happens however the screen was left, so backing out keeps the clothes too.
    std::memcpy(gCustomSkater.info[0].textureSetId, mSetIds, sizeof mSetIds);
    // The menu items hold pointers to the dots and arrows, so they are deleted before those
    // sprites.
    deleteMenu();
    delete mpLayout;
    delete mpDots;
    delete mpLeftArrow;
    delete mpRightArrow;
    delete mpBackground;
    delete mpSkater;
    mpSkater = nullptr;
}

// The database belongs to SkaterEditor_Main, which creates it before the screen and frees it
// after; the screen just borrows it.
CreateTextureSetDatabase* SkaterEditorScreen::sets() { return gCustomSkater.textureSets; }

SCreateTextureSet* SkaterEditorScreen::set(int slot)
{
    CreateTextureSetDatabase* db = sets();
    return db != nullptr ? db->FindSet(mSetIds[slot]) : nullptr;
}

// Looked up afresh on each call and possibly null, so callers check the result before using it.
SCustomSkaterRecord* SkaterEditorScreen::Record() { return Career_GetCustomRecord(Player_GetCustomSlot(0)); }

// Null when the current page has no such row, which callers use to skip work for rows that aren't
// there. With a repeated id the first row wins.
MenuItem* SkaterEditorScreen::Item(int id)
{
    for (int i = 0; i < mItemCount; i++)
        if (mpItems[i]->id == id)
            return mpItems[i];
    return nullptr;
}

ColorMenuItem* SkaterEditorScreen::ColourItem(int id)
{
    // The cast below holds only because buildMenu makes a ColorMenuItem for exactly this page and
    // this id range. Change the two conditions together.
    if (mPage != CREATE_EDITAPPEARANCE || id < kEditCapColour || id > kEditPantsColour)
        return nullptr;
    return static_cast<ColorMenuItem*>(Item(id));
}

void SkaterEditorScreen::buildMenu()
{
    // Builds the rows of mPage from nothing. It overwrites the menu, property and item pointers
    // without freeing them, so deleteMenu must have run first if a menu exists.
    mpMenu = new ScrollingMenu(42, 47, 239, 150, 0, 3, 6, 1);
    for (TextMenuProperties*& p : mpProperties)
        p = new TextMenuProperties;
    // Set 0 styles the labels; set 1 styles the age value and the "continue" row. Each holds its
    // own copy of the font, so the colour set below doesn't reach mFonts.
    mpProperties[0]->font = mFonts[kMenuFont];
    mpProperties[1]->font = mFonts[kValueFont];
    for (int i = 0; i < 2; i++) {
        mpProperties[i]->font.setRGB(255, 96, 32);
        SetColour(mpProperties[i]->highlightedColour, 255, 96, 32);
        mpProperties[i]->highlightedScale = 4900;
        mpProperties[i]->normalScale = 4096;
    }
    mpProperties[2]->font = mFonts[kTitleFont];

    TextMenuProperties* labels = mpProperties[0];
    const SCustomSkaterRecord* record = Record();
    const SCharacterProgress* progress = StatsPanel_Progress();
    // The table and its length are picked by the same two tests and must stay in step, or the loop
    // would run past a shorter table.
    const Row* rows = mPage == CREATE_EDITPERSONALINFO ? kPersonalRows
                      : mPage == CREATE_EDITAPPEARANCE ? kAppearanceRows
                                                       : kStatsRows;
    const int count = mPage == CREATE_EDITPERSONALINFO ? int(std::size(kPersonalRows))
                      : mPage == CREATE_EDITAPPEARANCE ? int(std::size(kAppearanceRows))
                                                       : int(std::size(kStatsRows));
    ASSERT_HERE(mPage >= CREATE_EDITPERSONALINFO && mPage <= CREATE_EDITSTATS, "Unrecognized state");
    mItemCount = 0;
    for (int i = 0; i < count && mItemCount < kEditorItems; i++) {
        const Row& row = rows[i];
        MenuItem* item = nullptr;
        // Tested before the stats page's branch: "continue" is row 10 there and would otherwise
        // become a stat item reading Stats[10], past the ten stats.
        if (row.id == kEditContinue)
            item = new TextMenuItem(row.id, row.label, mpProperties[1]);
        else if (mPage == CREATE_EDITSTATS)
            item = new StatMenuItem(row.id, row.label, labels, mpDots, progress != nullptr ? progress->Stats[i] : 0,
                                    mpLeftArrow, mpRightArrow);
        else if (row.id == kEditAge)
            item = new NumberMenuItem(row.id, row.label, record != nullptr ? record->Age : 5, 5, 55, kValueX - 42,
                                      labels, mpProperties[1], mpLeftArrow, mpRightArrow);
        else if (mPage == CREATE_EDITAPPEARANCE && row.id >= kEditCapColour && row.id <= kEditPantsColour) {
            auto* colour = new ColorMenuItem(row.id, row.label, labels, kEditorColourTable, kEditorColours, mpLeftArrow,
                                             mpRightArrow);
            // Brings back the choice StoreColourIndices kept when the page was last left.
            colour->SetIndex(mpSkater->colourIndex[row.id - kEditCapColour]);
            item = colour;
        } else
            item = new TextMenuItem(row.id, row.label, labels);
        // Only the fixed exclusions. ApplyColourItems afterwards shuts or opens the rows that
        // depend on the clothes being worn.
        item->selectable = row.id != kEditBlankRow && row.id != kEditMusic;
        mpItems[mItemCount++] = item;
        mpMenu->addItem(item);
    }
    mpMenu->arrange();
}

void SkaterEditorScreen::deleteMenu()
{
    // Also drops an open name entry or question, so neither outlives its page. The items are freed
    // one by one over the whole array, which relies on unused places being null.
    delete mpMenu;
    mpMenu = nullptr;
    for (TextMenuProperties*& p : mpProperties) {
        delete p;
        p = nullptr;
    }
    for (MenuItem*& item : mpItems) {
        delete item;
        item = nullptr;
    }
    mItemCount = 0;
    delete mpNameEntry;
    mpNameEntry = nullptr;
    delete mpDialog;
    mpDialog = nullptr;
}

void SkaterEditorScreen::SetPage(int page)
{
    // The old rows go first, and the colour choices with them. Whoever leaves the appearance page
    // must therefore call StoreColourIndices beforehand, as HandleInput does.
    deleteMenu();
    mpTitle->mX = -256;
    mPage = page;
    buildMenu();
    ApplyColourItems();
}

void SkaterEditorScreen::StoreColourIndices()
{
    // On any other page ColourItem gives null for each id, so nothing is overwritten.
    for (int i = 0; i < kCustomColourItems; i++)
        if (ColorMenuItem* item = ColourItem(kColourIds[i]))
            mpSkater->colourIndex[i] = item->GetIndex();
}

// Brings the colour rows and the model into line with the clothes: it decides which rows can be
// chosen and paints their colours. Texparts 1, 2, 3 and 6 are the cap, shirt, sleeves and pants.
// It has to run again after each change of page, clothes or colour.
void SkaterEditorScreen::ApplyColourItems()
{
    if (mPage != CREATE_EDITAPPEARANCE)
        return;
    const SCreateTextureSet* head = set(0);
    const SCreateTextureSet* torso = set(2);
    const SCreateTextureSet* legs = set(4);
    // Paints the item's choice on the texpart and shows the part's colour
    // behind the swatch.
    const auto paint = [this](ColorMenuItem* item, int texpart, int split) {
        // GetHSV gives -1, -1, -1 for entry 0, and that goes to SetTexpartColor as it is. The same
        // variables are then refilled with the part's average colour, which becomes the base of
        // the item's swatch.
        int h = 0, s = 0, v = 0;
        item->GetHSV(&h, &s, &v);
        mpSkater->SetTexpartColor(texpart, h, s, v, split);
        mpSkater->GetAverageHSV(texpart, &h, &s, &v, split);
        item->SetBaseHSV(h, s, v);
    };
    if (ColorMenuItem* cap = ColourItem(kEditCapColour)) {
        cap->selectable = head != nullptr && head->flag != 0;
        if (cap->selectable)
            paint(cap, 1, 0);
        mpSkater->AdjustColor(1, 0, 0, 0, 0);
    }
    // Counts the family of the plain torso in slot 1, not of the one worn, so the row stays open
    // while a logo is chosen.
    if (MenuItem* logo = Item(kEditLogo))
        logo->selectable = FamilySize(sets(), mSetIds[1]) > 1;
    if (MenuItem* shins = Item(kEditShins))
        shins->selectable = legs != nullptr && legs->flag != 0;
    const SCreateTexture* shirt = SetTexture(torso, 0);
    const int split = shirt != nullptr ? shirt->splitPalette : 0;
    if (ColorMenuItem* item = ColourItem(kEditShirtColour)) {
        // A shirt texture that comes per skin tone can't be recoloured. A missing texture has no
        // digit either, so it leaves the row open.
        item->selectable = !HasSkinDigit(shirt);
        if (item->selectable)
            paint(item, 2, split);
        mpSkater->AdjustColor(2, 0, 0, 0, split);
        mpSkater->AdjustColor(3, 0, 0, 0, 0);
    }
    if (ColorMenuItem* item = ColourItem(kEditSleeveColour)) {
        // The torso's second texture is the sleeves. A skin digit in its name closes this row
        // independently of the shirt's.
        item->selectable = !HasSkinDigit(SetTexture(torso, 1));
        if (item->selectable)
            paint(item, 3, 0);
        mpSkater->AdjustColor(3, 0, 0, 0, 0);
    }
    if (ColorMenuItem* item = ColourItem(kEditPantsColour)) {
        paint(item, 6, 0);
        mpSkater->AdjustColor(6, 0, 0, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// Input.

int SkaterEditorScreen::HandleInput()
{
    // Returns 0 to stay on the screen, 1 when the editor is finished and 2 when the player backs
    // out.
    SControl& pad = Pad[0];
    if (pad.Up.Triggered || pad.Down.Triggered)
        Shop_Sound(kMenuSoundMove);
    // An open question takes all input, so the page behind it can't change. "No" merely closes it:
    // the points bought stay, and the player is back on the stats page.
    if (mpDialog != nullptr) {
        const int answer = mpDialog->HandleInput(Menu_GetPadDirection(0));
        if (answer == 1) {
            if (SCustomSkaterRecord* r = Record())
                r->NewSkater = 0;
            return 1;
        }
        if (answer == 2) {
            delete mpDialog;
            mpDialog = nullptr;
        }
        return 0;
    }
    const int highlighted = mpNameEntry != nullptr ? kEditName : mpMenu->getHighlighted();
    if (pad.Cross.Triggered) {
        // For these cases cross is not taken here, because personalInput needs the press to open
        // the name entry, and an open entry handles it itself.
        const bool typed = mPage == CREATE_EDITPERSONALINFO &&
                           (mpNameEntry != nullptr || highlighted == kEditName || highlighted == kEditHometown);
        if (!typed) {
            Shop_Take(pad.Cross);
            Shop_Sound(kMenuSoundAccept);
            if (highlighted != kEditContinue) {
                mpMenu->input(3);
                return 0;
            }
            switch (mPage) {
            case CREATE_EDITPERSONALINFO: SetPage(CREATE_EDITAPPEARANCE); return mSinglePage ? 1 : 0;
            case CREATE_EDITAPPEARANCE:
                // Must come before SetPage, which deletes the items that hold the choices.
                StoreColourIndices();
                SetPage(CREATE_EDITSTATS);
                return mSinglePage ? 1 : 0;
            default:
                // With nothing bought there is nothing to ask. Otherwise the skater stays marked
                // as new until the question is answered with "Yes".
                if (!mpPanel->HasChanges()) {
                    if (SCustomSkaterRecord* r = Record())
                        r->NewSkater = 0;
                    return 1;
                }
                ASSERT_HERE(mpDialog == nullptr, "There should be no dialog box");
                mpDialog = new YesNoDialog(&mFonts[kTitleFont], mpPanel->GetConfirmText(), 256, 120);
                return 0;
            }
        }
    }
    if (pad.Triangle.Triggered) {
        if (mPage == CREATE_EDITPERSONALINFO && mpNameEntry != nullptr)
            return 0; // the name entry's own back
        Shop_Take(pad.Triangle);
        Shop_Sound(kMenuSoundBack);
        switch (mPage) {
        case CREATE_EDITPERSONALINFO: return 2;
        case CREATE_EDITAPPEARANCE:
            // Going back keeps the colours as well; the stats page is the one that undoes its
            // changes.
            StoreColourIndices();
            SetPage(CREATE_EDITPERSONALINFO);
            return mSinglePage ? 2 : 0;
        default:
            // Done before the page changes, so the cash and stats are back where they were when
            // the player returns to this page.
            mpPanel->RevertChanges();
            SetPage(CREATE_EDITAPPEARANCE);
            return mSinglePage ? 2 : 0;
        }
    }
    return 0;
}

void SkaterEditorScreen::update()
{
    mpBody->InterleaveAI();
    // Turns for as long as the button is held. The cast lets the angle run round within 16 bits
    // instead of needing a limit.
    if (Pad[0].Square.IsDown)
        mpBody->mAngles.vy = int16_t(mpBody->mAngles.vy + kTurnStep);
    if (Pad[0].Circle.IsDown)
        mpBody->mAngles.vy = int16_t(mpBody->mAngles.vy - kTurnStep);
    // A true result brings a repaint. Away from the appearance page ApplyColourItems returns at
    // once, so the call costs nothing there.
    if (mpSkater->UpdateSpooler(mSkinTone))
        ApplyColourItems();
    switch (mPage) {
    case CREATE_EDITPERSONALINFO: personalInput(); break;
    case CREATE_EDITAPPEARANCE: appearanceInput(); break;
    case CREATE_EDITSTATS: statsInput(); break;
    default: ASSERT_HERE(false, "Unrecognized state"); break;
    }
    ScreenElementList::update();
}

void SkaterEditorScreen::personalInput()
{
    SControl& pad = Pad[0];
    SCustomSkaterRecord* record = Record();
    // While a name is being typed, the menu gets neither input nor updates. Answer 1 stores the
    // text, any other nonzero answer closes the entry without storing, and 0 carries on.
    if (mpNameEntry != nullptr) {
        const int answer = mpNameEntry->update(Menu_GetPadDirection(0));
        if (answer == 1) {
            const char* text = mpNameEntry->getName();
            const bool valid = record != nullptr && text != nullptr;
            ASSERT_HERE(valid, "No valid entry");
            if (valid && mNameEntryField == kEditName) {
                CopyField(record->Name, text);
                mpName->setString(record->Name);
            } else if (valid) {
                CopyField(record->Hometown, text);
            }
        }
        if (answer != 0) {
            // The text came from the entry, so it is deleted only after CopyField has made the
            // record's own copy.
            delete mpNameEntry;
            mpNameEntry = nullptr;
        }
    } else if (record != nullptr) {
        // The press is taken so that the menu doesn't act on it as well, and the age row below is
        // given it back. Left wins if both are pressed.
        int direction = 0;
        if (Shop_Take(pad.Left))
            direction = -1;
        else if (Shop_Take(pad.Right))
            direction = 1;
        if (direction != 0)
            Shop_Sound(kMenuSoundMove);
        const int id = mpMenu->getHighlighted();
        if ((id == kEditName || id == kEditHometown) && Shop_Take(pad.Cross)) {
            // Remembers which field is being typed, since one NameControl serves both and the
            // answer arrives in a later pass.
            mNameEntryField = id;
            mpNameEntry = new NameControl(&mFonts[kTitleFont], kNameLimit, 256, 80, 256, SCREENHEIGHT / 2 + 30);
            mpNameEntry->setName(id == kEditName ? record->Name : record->Hometown);
            mpNameEntry->setTitle(id == kEditName ? "Enter your name:" : "Enter your hometown:", 256, 60);
        }
        auto* age = static_cast<NumberMenuItem*>(Item(kEditAge));
        if (direction != 0) {
            switch (id) {
            case kEditAge:
                // The number item steps itself.
                (direction < 0 ? pad.Left : pad.Right).Triggered = 1;
                break;
            case kEditStyle: {
                // Kept because ChangeStyle reads the new style from the record and has to be told
                // the old one. The modifiers move only while the skater is new; later a change of
                // style leaves the stats alone.
                const int old = record->Style;
                record->Style = int8_t(Wrap(old + direction, 3));
                if (record->NewSkater)
                    mpPanel->ChangeStyle(old);
                break;
            }
            // With two stances either direction simply swaps them.
            case kEditStance: record->Stance = int8_t(Wrap(record->Stance + direction, 2)); break;
            case kEditWeight: {
                // Worked out as an int and limited before it is narrowed to a byte. At 145 a step
                // up gives 150, which is cut back to 145; at 70 a step down stays at 70.
                const int weight = record->Weight + direction * kWeightStep;
                record->Weight = uint8_t(weight < kMinWeight ? kMinWeight : weight > kMaxWeight ? kMaxWeight : weight);
                mpSkater->Rebuild();
                break;
            }
            case kEditMusic: record->Music = int8_t(Wrap(record->Music + direction, 4)); break;
            default: break;
            }
        } else if (id == kEditAge && age != nullptr) {
            age->autoRepeat();
        }
        mpMenu->input(Menu_GetPadDirection(0));
        mpMenu->update();
        // After the item has taken this pass's step, so the record never lags
        // behind the number shown.
        if (age != nullptr)
            record->Age = int8_t(age->getValue());
    }
    // Stands outside both branches so that a pending rescale is carried out while a name is being
    // typed too.
    if (gCustomSkater.rescalePending)
        CustomSkater_ScaleWeight(mpBody);
}

void SkaterEditorScreen::appearanceInput()
{
    SControl& pad = Pad[0];
    // Read before the menu takes its input, so the step below applies to the row that was
    // highlighted when the button was pressed.
    const int id = mpMenu->getHighlighted();
    const int direction = pad.Left.Triggered ? -1 : pad.Right.Triggered ? 1 : 0;
    // Colour rows keep the press, because their item steps itself in changeValue. For the other
    // rows it is cleared, and stepAppearance does the work.
    if (direction != 0 && ColourItem(id) == nullptr) {
        Shop_Sound(kMenuSoundMove);
        pad.Left.Triggered = 0;
        pad.Right.Triggered = 0;
    }
    // Comes before stepAppearance, so a colour item already holds its new index when
    // ApplyColourItems paints it.
    mpMenu->input(Menu_GetPadDirection(0));
    mpMenu->update();
    if (direction != 0)
        stepAppearance(id, direction);
}

void SkaterEditorScreen::stepAppearance(int id, int direction)
{
    CreateTextureSetDatabase* db = sets();
    ASSERT_HERE(db != nullptr, "No database");
    if (db == nullptr)
        return;
    // A rootId of -1 marks a set that is itself a root, so this steps through whole garments and
    // passes over their logo variants.
    const auto root = [db](CRETEX_ID current, int dir) { return db->CycleSet(-1, current, dir); };
    switch (id) {
    case kEditLogo:
        // Steps among the variants of the plain torso in slot 1 and changes just slot 2, the one
        // worn.
        mSetIds[2] = StepInFamily(db, mSetIds[1], mSetIds[2], direction);
        mpSkater->ApplyTextureSet(CRETEX_TORSO, mSetIds[2], mSkinTone);
        break;
    case kEditShins:
        mSetIds[5] = root(mSetIds[5], direction);
        mpSkater->ApplyTextureSet(CRETEX_SHINS, mSetIds[5], mSkinTone);
        break;
    case kEditShoes:
        mSetIds[6] = root(mSetIds[6], direction);
        mpSkater->ApplyTextureSet(CRETEX_SHOES, mSetIds[6], mSkinTone);
        break;
    case kEditShirtColour:
        // A new shirt colour carries over to the sleeves. The sleeve row doesn't do the reverse,
        // so a different sleeve has to be chosen after the shirt.
        if (ColorMenuItem* sleeve = ColourItem(kEditSleeveColour))
            sleeve->SetIndex(ColourItem(kEditShirtColour)->GetIndex());
        break;
    case kEditHead:
        mSetIds[0] = StepInFamily(db, mHeadRoot, mSetIds[0], direction);
        mpSkater->ApplyTextureSet(CRETEX_HEAD, mSetIds[0], mSkinTone);
        break;
    case kEditTorso:
        mSetIds[1] = root(mSetIds[1], direction);
        // A new torso starts plain; equal ids in slots 1 and 2 are what drawAppearance shows as
        // logo "None".
        mSetIds[2] = mSetIds[1];
        mpSkater->ApplyTextureSet(CRETEX_TORSO, mSetIds[2], mSkinTone);
        break;
    case kEditLegs:
        mSetIds[4] = root(mSetIds[4], direction);
        mpSkater->ApplyTextureSet(CRETEX_LEGS, mSetIds[4], mSkinTone);
        // The shoes' file follows long pants or shorts.
        mpSkater->ApplyTextureSet(CRETEX_SHOES, mSetIds[6], mSkinTone);
        break;
    case kEditSkin: {
        mSkinTone = Wrap(mSkinTone + direction, 3);
        const SCreateTextureSet* head = db->FindSet(mSetIds[0]);
        // A head variant is first traced to its root, since the next line cycles among roots: with
        // head 7 whose rootId is 5, the search goes on from 5. The new head then becomes the root
        // that the head row steps around.
        const CRETEX_ID family = head != nullptr && head->rootId != -1 ? head->rootId : mSetIds[0];
        mSetIds[0] = root(family, direction);
        mHeadRoot = mSetIds[0];
        mpSkater->ApplyTextureSet(CRETEX_HEAD, mSetIds[0], mSkinTone);
        // The torso and legs textures depend on the skin tone too, so they are applied again
        // although their ids haven't changed.
        mpSkater->ApplyTorsoAndLegs(mSetIds[2], mSetIds[4], mSetIds[5], mSkinTone);
        break;
    }
    default: break;
    }
    // Reached for colour rows as well: their index has already moved, and this is what puts the
    // new colour on the model.
    ApplyColourItems();
    mpSkater->AttachToSkater(mpBody);
}

void SkaterEditorScreen::statsInput()
{
    // The arrows belong to the question while it is open; without this they would go on changing
    // stats behind it.
    if (mpDialog != nullptr)
        return;
    if (Pad[0].Left.Triggered || Pad[0].Right.Triggered)
        Shop_Sound(kMenuSoundMove);
    mpMenu->input(Menu_GetPadDirection(0));
    mpMenu->update();
    // After the menu's pass, so the panel shows the cash as this pass's step left it.
    mpPanel->refresh();
}

// ---------------------------------------------------------------------------
// Drawing.

void SkaterEditorScreen::drawView()
{
    // Until the skater's composite region has its file there is no model to draw, and the rest of
    // the screen appears without it.
    if (mpSkater->compositeRegion < 0 || PSXRegions[mpSkater->compositeRegion].pFile == nullptr)
        return;
    const MenuItem* current = mpMenu != nullptr ? Item(mpMenu->getHighlighted()) : nullptr;
    const CameraSpot spot = SpotFor(mPage, current != nullptr ? current->id : kEditContinue);
    const bool close = spot.z != -288;
    Shop_SetUpCamera(spot.y, spot.z);
    mViewport.Left = uint16_t(Draw_ScaleX(256));
    mViewport.Right = uint16_t(Draw_ScaleX(512));
    mViewport.Top = uint16_t(close ? Draw_ScaleY(40) : 0);
    mViewport.Bottom = uint16_t(close ? Draw_ScaleY(202) : Draw_ScaleY(SCREENHEIGHT));
    mViewport.Projection = 1706;
    M3d_RenderSetup(&PlayerCamera[0], &mViewport, pDoubleBuffer != nullptr ? pDoubleBuffer->OT3D : nullptr);
    M3d_BuildTransform(mpBody);
    M3d_Render(mpBody);
    M3d_RenderCleanup();
}

// The test is a plain function pointer, so the lambdas passed in can't capture anything; they have
// to decide from the item and its row number.
void SkaterEditorScreen::drawSeparators(bool (*wanted)(const MenuItem* item, int row))
{
    for (int i = 0; i < mItemCount; i++) {
        const MenuItem* item = mpItems[i];
        ASSERT_HERE(item != nullptr, "No menu item");
        if (item != nullptr && wanted(item, i))
            Draw_Rect(item->x, item->y + item->height + 2, 224, 1, 64, 64, 128);
    }
}

void SkaterEditorScreen::drawPersonal()
{
    const SCustomSkaterRecord* record = Record();
    if (record == nullptr)
        return;
    Font& value = mFonts[kValueFont];
    const auto show = [&](int id, const char* text) {
        if (const MenuItem* item = Item(id))
            value.print(kValueX, item->y + item->height / 2, text, 0);
    };
    char text[32];
    show(kEditName, record->Name);
    show(kEditHometown, record->Hometown);
    std::snprintf(text, sizeof text, "%d lbs", SkaterEditor_Pounds(record->Weight));
    show(kEditWeight, text);
    show(kEditMusic, SkaterEditor_MusicLabel(record->Music));
    ASSERT_HERE(record->Style >= 0 && record->Style <= 2, "Bad style");
    ASSERT_HERE(record->Stance >= 0 && record->Stance <= 1, "Bad stance");
    const int highlighted = mpMenu->getHighlighted();
    // A cycle of 60 vblanks with the arrows in its second half: a count of 45 shows them, while 70
    // leaves 10 and hides them.
    const bool blinkOn = GameVblanks.load() % 60 >= 30;
    if (blinkOn && (highlighted == kEditStyle || highlighted == kEditStance)) {
        // Each is 13 below the y of its icons in the constructor, 87 and 115, so the arrows and
        // icons have to be moved together.
        const int y = highlighted == kEditStyle ? 100 : 128;
        mpLeftArrow->draw(162, y, 0);
        mpRightArrow->draw(242, y, 0);
    }
    drawSeparators(
        [](const MenuItem* item, int row) { return row < 10 && item->id != kEditStyle && item->id != kEditStance; });
}

void SkaterEditorScreen::drawAppearance()
{
    CreateTextureSetDatabase* db = sets();
    Font& value = mFonts[kValueFont];
    for (int i = 0; i < mItemCount; i++) {
        const MenuItem* item = mpItems[i];
        const SCreateTextureSet* shown = nullptr;
        const char* text = nullptr;
        // Declared outside the switch because text may point into it until the print after the
        // switch.
        char skin[32];
        switch (item->id) {
        case kEditLogo:
            shown = db != nullptr ? db->FindSet(mSetIds[2]) : nullptr;
            // Equal ids mean the plain torso is worn, so its own display name isn't shown as a
            // logo.
            text = mSetIds[2] == mSetIds[1] || shown == nullptr ? "None" : shown->displayName;
            break;
        case kEditShins:
            shown = set(5);
            // Closed shins show an empty value, unlike the colour rows, which fall to the default
            // and say "UNAVAILABLE".
            text = !item->selectable || shown == nullptr ? "" : shown->displayName;
            break;
        case kEditShoes:
        case kEditHead:
        case kEditTorso:
        case kEditLegs: {
            const int slot = item->id == kEditShoes ? 6 : item->id == kEditHead ? 0 : item->id == kEditTorso ? 1 : 4;
            shown = set(slot);
            text = shown != nullptr ? shown->displayName : "";
            break;
        }
        case kEditSkin:
            std::snprintf(skin, sizeof skin, "type %d", mSkinTone + 1);
            text = skin;
            break;
        case kEditContinue: break;
        default:
            if (!item->selectable)
                text = "UNAVAILABLE";
            break;
        }
        // Rows scrolled out of the menu's window show no value either.
        if (text != nullptr && InMenuWindow(item))
            value.print(kValueX, item->y + item->height / 2, text, 0);
    }
    drawSeparators([](const MenuItem* item, int) { return InMenuWindow(item); });
}

void SkaterEditorScreen::draw(int x, int y)
{
    drawView();
    const SCustomSkaterRecord* record = Record();
    const bool personal = mPage == CREATE_EDITPERSONALINFO && mpNameEntry == nullptr;
    // Visibility is worked out on each draw from the page and the record, so code that changes
    // either needs no call to update the icons.
    for (int i = 0; i < 3; i++)
        mpStyleIcons[i]->mHidden = !(personal && record != nullptr && record->Style == i);
    for (int i = 0; i < 2; i++)
        mpStanceIcons[i]->mHidden = !(personal && record != nullptr && record->Stance == i);
    mpPanel->mHidden = mPage != CREATE_EDITSTATS;
    mpTitle->mHidden = mpNameEntry != nullptr;
    mpName->mHidden = mpNameEntry != nullptr;
    switch (mPage) {
    case CREATE_EDITPERSONALINFO:
        if (mpNameEntry != nullptr)
            mpNameEntry->draw();
        else
            drawPersonal();
        break;
    case CREATE_EDITAPPEARANCE: drawAppearance(); break;
    default:
        if (mpDialog != nullptr)
            mpDialog->Draw();
        drawSeparators([](const MenuItem*, int) { return true; });
        break;
    }
    if (mpNameEntry == nullptr)
        mpMenu->draw();
    ScreenElementList::draw(x + getX(), y + getY());
    if (mpBackground != nullptr)
        mpBackground->draw(0, 0, 1);
}

// ---------------------------------------------------------------------------
// The run.

int SkaterEditor_Main(int firstPage, int singlePage)
{
    // The archive stays loaded until the fonts and the screen, whose constructor loads the sprites
    // and animations, have been made.
    if (gPREManager != nullptr)
        gPREManager->LoadSync(kArchive, 1);
    ASSERT_HERE(gCustomSkater.textureSets == nullptr, "Texture set database already exists");
    delete gCustomSkater.textureSets;
    // Must exist before the screen is built, because the constructor looks up the head set in it.
    gCustomSkater.textureSets = new CreateTextureSetDatabase;
    FrontLoop_FreeUnusedTextures();
    for (const char* name : kFontNames)
        FontManager::LoadFont(name);

    auto* screen = new SkaterEditorScreen(firstPage, singlePage);
    ASSERT_HERE(screen != nullptr, "Invalid custom skater editor.");
    if (gPREManager != nullptr)
        gPREManager->Unload(kArchive);

    // Kept so that the caller's sky colour can be put back after the run.
    const int32_t sky = Db_SkyColor;
    Db_SkyColor = 0x202020;
    Db_UpdateSky();
    const int result = Shop_RunScreen(*screen);

    if (pSpoolManager != nullptr)
        pSpoolManager->Reset();
    // The destructor saves the edited skater to slot 0, so it has to finish before
    // Player_SetSkater selects the custom skater and before the texture sets are freed.
    delete screen;
    Db_SkyColor = sky;
    Player_SetSkater(kCustomSkaterId, 0);
    for (const char* name : kFontNames)
        FontManager::UnloadFont(name);
    Spool_RemoveUnusedTextures();
    Pal_RemoveUnusedPalettes();
    SuperMem_CheckForLeaks();
    delete gCustomSkater.textureSets;
    // Set to null because the next run asserts that no database exists when it starts.
    gCustomSkater.textureSets = nullptr;
    return result;
}

void SkaterEditor_DoSkaterEditor(const unsigned* in, unsigned* out)
{
    // Without input the editor opens on the personal page. The result handed out is the screen's:
    // 1 for finished, 2 for backed out.
    const int page = in != nullptr ? int(*in) : CREATE_EDITPERSONALINFO;
    const int result = SkaterEditor_Main(page, SkaterEditor_SinglePage);
    if (out != nullptr)
        *out = unsigned(result);
}

void SkaterEditor_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, SkaterEditor_RelocatableModuleClear, SkaterEditor_DoSkaterEditor);
}

// Has nothing to release, since SkaterEditor_Main frees what it made before returning. The test
// module registers it too.
void SkaterEditor_RelocatableModuleClear() {}

void SkaterEditorTest_RelocatableModuleInit(reloc_mod* module)
{
    FrontLoop_InitModule(module, SkaterEditor_RelocatableModuleClear, SkaterEditorTest_DoTest);
}

void SkaterEditorTest_DoTest(const unsigned*, unsigned*)
{
    DEBUG_printf("Blimey!  Relocatable module actually worked!\n");
}
