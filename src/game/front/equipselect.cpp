/*
 * Runs the shop screen where a player picks or buys a deck and sets the trucks. EquipSelect_Main
 * fills the EquipSelect_ globals before it builds the screen, which reads them; the deck barrel
 * writes the shown set and deck back, and the name, cash and stats panels follow those. Pad input
 * goes from the screen's update() through the viewer to the active page. When the barrel turns or
 * changes list, the spooler gets a new ordered list of decks and reads their pictures one at a
 * time across updates, while each deck puts its own picture or a placeholder on its barrel side.
 */
#include "game/front/equipselect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/sfx.h"
#include "game/career.h"
#include "game/custom/createui.h"
#include "game/front/frontloop.h"
#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "game/front/statedit.h"
#include "game/player_ui.h"
#include "pc/d3dinit.h"
#include "pc/pclibgpu.h"
#include "pc/pad.h"
#include "platform/reset.h"
#include "render/db.h"
#include "render/image.h"
#include "render/texture.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "runtime/prim.h"
#include "world/m3d.h"
#include "world/objects/camera.h"
#include "world/spool.h"

SEquipSelectState gEquipSelect;

// These names are references into gEquipSelect, so resetting that one struct resets them all and
// they stay bound.
bool& EquipSelect_CareerMode = gEquipSelect.CareerMode;
int& EquipSelect_Skater = gEquipSelect.Skater;
int& EquipSelect_Player = gEquipSelect.Player;
int& EquipSelect_ShownSet = gEquipSelect.ShownSet;
int& EquipSelect_ShownDeck = gEquipSelect.ShownDeck;

namespace {

void ResetEquipSelect() { gEquipSelect = {}; }
CORVEL_RESET("equipselect", 640, ResetEquipSelect)

constexpr int kFileLoadPending = 4;
constexpr int kBackgroundEntry = 2047; // where full-screen pictures are linked
constexpr int kWorld = 12;             // world units to fixed point
constexpr int kHalfStep = kBarrelSideStep >> 1;

constexpr const char* kScreenFontName = "r7font2.fnt";
constexpr const char* kDialogFontName = "r7font1.fnt";
constexpr const char* kMenuFontName = "r7menu1.fnt";
constexpr const char* kTruckNames[3] = {"loose", "medium", "tight"};

// Any player number other than 1 reads the first pad.
SControl& PlayerPad() { return Pad[EquipSelect_Player == 1 ? 1 : 0]; }

// The second modulo brings negative values into range: Wrap(-1, 5) is 4. An empty range gives 0
// rather than a division by zero.
int Wrap(int v, int n) { return n <= 0 ? 0 : ((v % n) + n) % n; }

// The distance between a and b going round a circle of n.
int CircularDistance(int a, int b, int n)
{
    // In a circle of 5, going from 4 to 0 gives d = 1 and the other way 4, so the distance is 1.
    const int d = Wrap(a - b, n);
    return std::min(d, n - d);
}

SCharacterProgress* ShopProgress(int set) { return Career_GetProgress(set, 0); }

void SetUpFont(Font& f, int hAlign, int vAlign, int spacing)
{
    f.mHAlign = hAlign;
    f.mVAlign = vAlign;
    f.mSpacing = spacing;
    f.mScale = 4096;
}

// Layout coordinates assume a screen 512 wide; on one 1024 pixels wide, x = 256 becomes 512.
int PixelX(int x) { return x * ScreenWidth / 512; }
int PixelY(int y) { return y * ScreenHeight / SCREENHEIGHT; }

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A deck picture that can replace a side: an 8-bit BMP whose rows lie inside
// it and, when the side's texture is loaded, of that texture's size.
bool PictureFits(const char* data, size_t bytes, uint32_t side, const char* name)
{
    constexpr size_t kHeader = 54;
    const auto* b = reinterpret_cast<const uint8_t*>(data);
    if (b == nullptr || bytes < kHeader || b[0] != 'B' || b[1] != 'M' || Read16(b + 28) != 8) {
        DEBUG_printf("deck picture %s is not an 8-bit picture\n", name);
        return false;
    }
    const uint32_t w = Read32(b + 18), h = Read32(b + 22), offset = Read32(b + 10);
    // BMP rows are padded to four bytes, so a width of 61 takes 64. The product is 64 bits wide,
    // so large header values cannot wrap round and pass the size test below.
    const uint64_t rows = uint64_t((w + 3) & ~3u) * h;
    // The height is read as unsigned, so a negative one, which BMP uses for top-down rows, becomes
    // huge and is refused here.
    if (w == 0 || h == 0 || w > 1024 || h > 1024 || offset < kHeader || offset + rows > bytes) {
        DEBUG_printf("deck picture %s does not fit its %zu bytes\n", name, bytes);
        return false;
    }
    // Texture corners are inclusive, hence the + 1. When the side's texture is not found, the size
    // comparison is skipped.
    if (const Texture* t = Spool_FindTexture(side)) {
        const uint32_t tw = uint32_t(t->u1 - t->u0 + 1), th = uint32_t(t->v2 - t->v0 + 1);
        if (w != tw || h != th) {
            DEBUG_printf("deck picture %s is %u x %u, not %u x %u\n", name, unsigned(w), unsigned(h), unsigned(tw),
                         unsigned(th));
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The shop's rules.

int EquipSelect_DeckPrice(int, int deck) { return deck * 100; }

// Each deck is one bit of BoardsOwned: a value of 5 means decks 0 and 2. The range test comes
// before the shift, which is undefined for a 32-bit value from 32 up.
bool EquipSelect_OwnsDeck(int set, int deck)
{
    const SCharacterProgress* p = ShopProgress(set);
    return p != nullptr && deck >= 0 && deck < 32 && ((p->BoardsOwned >> deck) & 1u) != 0;
}

bool EquipSelect_IsOwnSet(int set, int) { return set == EquipSelect_Skater; }

// Only decks of the chosen skater's own set can be bought, and it is that skater's cash that
// counts. Having exactly the price is enough.
bool EquipSelect_CanAfford(int set, int deck)
{
    const SCharacterProgress* p = ShopProgress(EquipSelect_Skater);
    return EquipSelect_IsOwnSet(set, deck) && p != nullptr && p->Cash >= EquipSelect_DeckPrice(set, deck);
}

// Sets the ownership bit and takes the price from the same progress record. Funds are not tested
// here, so EquipSelect_CanAfford has to be asked first.
void EquipSelect_BuyDeck(int set, int deck)
{
    SCharacterProgress* p = ShopProgress(set);
    if (p == nullptr || deck < 0 || deck >= 32)
        return;
    p->BoardsOwned |= 1u << deck;
    p->Cash -= EquipSelect_DeckPrice(set, deck);
}

int EquipSelect_DeckCount(int set) { return set == kCustomSkaterId ? kCustomDecks : kDecksPerSkater; }

// Returns a pointer into the shared tables, not a copy, or null when the set or deck is out of
// range; callers have to allow for null.
const SSkaterBoard* EquipSelect_DeckRecord(int set, int deck)
{
    if (set < 0 || set >= kNumSkaters) {
        ASSERT_HERE(false, "illegal set number");
        return nullptr;
    }
    if (deck < 0 || deck >= EquipSelect_DeckCount(set)) {
        ASSERT_HERE(false, "illegal deck number");
        return nullptr;
    }
    // Only the custom skater gets this far with such a number, because the count tested above is
    // kDecksPerSkater for everyone else.
    if (deck >= kDecksPerSkater)
        return &CustomSkaterDecks[deck - kDecksPerSkater];
    return &Player_SkaterInfo(set).Boards[deck];
}

// Compares the fourth and fifth characters of two bitmap names, so "abcXY1" and "defXY2" match. A
// null name or one shorter than five characters matches nothing, not even itself.
bool EquipSelect_SameSponsor(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr || std::strlen(a) < 5 || std::strlen(b) < 5)
        return false;
    return a[3] == b[3] && a[4] == b[4];
}

// ---------------------------------------------------------------------------
// Deck pictures.

DeckImage::DeckImage(const char* fileName, const char* placeholder, size_t placeholderBytes, bool locked)
    : mLocked(locked), mpPlaceholder(placeholder), mPlaceholderBytes(placeholderBytes)
{
    // The name is copied, so the caller's string need not outlive the image; the placeholder is
    // only pointed to and has to.
    std::snprintf(mFileName, sizeof mFileName, "%s", fileName != nullptr ? fileName : "");
}

DeckImage::~DeckImage() { freeData(); }

// Records a wish that refresh() carries out later. A second request before then replaces the
// first, which lets refreshSides() hide every deck and then show the few it needs. A checksum of
// 0xFFFFFFFF keeps the side given earlier.
void DeckImage::request(bool show, uint32_t checksum)
{
    if (checksum != 0xFFFFFFFFu)
        mSideChecksum = checksum;
    mShowRequest = show;
    mHideRequest = !show;
}

// Takes over the buffer: from here on it is freed by freeData(), through the spooler or the
// destructor, and the caller must drop its pointer.
void DeckImage::takeData(char* data, size_t bytes)
{
    ASSERT_HERE(mpData == nullptr, "deck data already in memory");
    if (mpData != nullptr)
        Mem_Delete(mpData);
    mpData = data;
    mDataBytes = bytes;
    mInMemory = true;
}

void DeckImage::freeData()
{
    if (mpData != nullptr)
        Mem_Delete(mpData);
    mpData = nullptr;
    mDataBytes = 0;
    mInMemory = false;
}

// Replaces the side's texture with the deck's own picture or the placeholder. mShowsOwn records
// which one was chosen, so refresh() can tell when the two need exchanging.
void DeckImage::putOnSide(bool own)
{
    if (own && !PictureFits(mpData, mDataBytes, mSideChecksum, mFileName)) {
        // Shown as the placeholder from now on, and never read again.
        freeData();
        // startNext() passes over refused decks, so a bad file is not loaded again at every turn
        // of the barrel.
        mRefused = true;
        own = false;
    }
    if (own)
        Image_ReplaceTextureBounded(mSideChecksum, mpData, mDataBytes);
    else if (mpPlaceholder != nullptr)
        Image_ReplaceTextureBounded(mSideChecksum, const_cast<char*>(mpPlaceholder), mPlaceholderBytes);
    mShowsOwn = own;
}

// Called for every deck on each barrel update. It first follows changes in what is loaded, then
// carries out the last request.
void DeckImage::refresh()
{
    if (mAssigned) {
        // The picture arrived, or the deck was unlocked, while its side was already showing the
        // placeholder.
        if (mpData != nullptr && !mShowsOwn && !mLocked)
            putOnSide(true);
        else if (mpData == nullptr && mShowsOwn)
            putOnSide(false);
    }
    if (!mAssigned && mShowRequest) {
        // A locked deck gets the placeholder even when its picture is in memory.
        putOnSide(mpData != nullptr && !mLocked);
        mAssigned = true;
        mShowRequest = mHideRequest = false;
        return;
    }
    // Letting go only clears the flags; the texture keeps its picture until a deck is put on that
    // side again.
    if (mAssigned && mHideRequest) {
        mAssigned = false;
        mShowsOwn = false;
    }
    mShowRequest = mHideRequest = false;
}

// ---------------------------------------------------------------------------
// The spooler.

DeckSpooler::DeckSpooler(int capacity) : mCapacity(capacity) {}

DeckSpooler::~DeckSpooler()
{
    // A load may still be writing into mpSpoolBuf, so it has to end before the buffer is freed.
    FileIO_Sync();
    if (mpSpoolBuf != nullptr)
        Mem_Delete(mpSpoolBuf);
    mpSpoolBuf = nullptr;
    // With no current node and an idle state, clear() frees every node and does not ask for a
    // restart.
    mState = kIdle;
    mpCurrent = nullptr;
    clear();
}

void DeckSpooler::freeNode(Node* node) { Mem_DeleteAligned(node); }

// Empties the list but keeps the node whose file is being read, because poll() still has to hand
// the data to that deck. The list is then in an in-between state that finish() must resolve before
// the next poll(). The decks themselves are not freed.
void DeckSpooler::clear()
{
    for (Node* n = mpHead; n != nullptr;) {
        Node* next = n->next;
        if (n != mpCurrent)
            freeNode(n);
        n = next;
    }
    mpHead = nullptr;
    mpCutOff = nullptr;
    if (mpCurrent != nullptr)
        mpCurrent->next = nullptr;
    if (mState == kReading) {
        ASSERT_HERE(mpCurrent != nullptr, "should be spooling something");
        mState = kRestart;
    }
}

// Keeps the list sorted by key, smallest first, with equal keys in order of insertion. The deck
// being read is left out: its node survived clear() and finish() puts it back, so a second node
// would list it twice.
void DeckSpooler::insert(DeckImage* deck)
{
    if (deck == nullptr || (mpCurrent != nullptr && mpCurrent->deck == deck))
        return;
    // Nodes hold pointers: the heap's 4-byte boundaries are too little.
    auto* node = static_cast<Node*>(Mem_NewAligned(sizeof(Node), 0, 1));
    node->deck = deck;
    node->next = nullptr;
    Node** at = &mpHead;
    // Walking a pointer to the link rather than to the node lets an insert at the head or into an
    // empty list work like any other.
    while (*at != nullptr && (*at)->deck->key() <= deck->key())
        at = &(*at)->next;
    node->next = *at;
    *at = node;
}

// Closes a round of clear() and insert(): frees the pictures past the capacity and gets reading
// under way. With a capacity of 10 and 13 nodes, positions 0 to 9 may stay loaded, positions 10 to
// 12 are freed and node 10 becomes the cut-off.
void DeckSpooler::finish()
{
    ASSERT_HERE(mpHead != nullptr, "nothing in stack");
    int position = 0;
    mpCutOff = nullptr;
    for (Node* n = mpHead; n != nullptr; n = n->next, position++) {
        if (position < mCapacity)
            continue;
        n->deck->freeData();
        if (mpCutOff == nullptr)
            mpCutOff = n;
    }
    if (mState == kRestart) {
        if (mpCurrent == nullptr) {
            mState = kIdle;
        } else {
            // The read under way cannot be redirected, so its node goes in front and the new list
            // follows it. poll() moves on to the new head when that read ends.
            mpCurrent->next = mpHead;
            mpHead = mpCurrent;
            mState = kReading;
            return;
        }
    }
    // Nothing is being read, so start at the head; startNext() passes over what is already loaded.
    if (mState == kIdle) {
        mpCurrent = mpHead;
        mState = kReading;
        startNext();
    }
}

// Looks for the next deck that needs its picture and opens one read for it. A deck that cannot be
// read is marked refused and the search goes on; at the cut-off or the end of the list the spooler
// falls idle.
void DeckSpooler::startNext()
{
    ASSERT_HERE(mState == kReading, "invalid spool state");
    ASSERT_HERE(mpCurrent != nullptr, "no spooling item pointed to");
    for (;;) {
        while (mpCurrent != nullptr && mpCurrent != mpCutOff &&
               (mpCurrent->deck->mInMemory || mpCurrent->deck->mRefused))
            mpCurrent = mpCurrent->next;
        if (mpCurrent == nullptr || mpCurrent == mpCutOff) {
            mpCurrent = nullptr;
            mState = kIdle;
            return;
        }
        DeckImage* deck = mpCurrent->deck;
        const int size = FileIO_Open(deck->mFileName);
        if (size <= 0) {
            // Marking the deck matters for the loop as well: without it the same node would be
            // tried again for ever.
            ASSERT_HERE(false, "file %s not found", deck->mFileName);
            deck->mRefused = true;
            continue;
        }
        ASSERT_HERE(mpSpoolBuf == nullptr, "mpSpoolBuf should be NULL at this point");
        if (mpSpoolBuf != nullptr)
            Mem_Delete(mpSpoolBuf);
        // From the bottom of the big heap, which can answer "no room" where
        // the small heap's top allocation would stop the program.
        mpSpoolBuf = static_cast<char*>(Mem_New(unsigned(size), BIGHEAP, 0, nullptr));
        if (mpSpoolBuf == nullptr) {
            DEBUG_printf("not enough memory for %s\n", deck->mFileName);
            // The file is already open at this point and has to be closed before the next one is
            // tried.
            FileIO_Close();
            deck->mRefused = true;
            continue;
        }
        mSpoolBytes = size_t(size);
        FileIO_Load(mpSpoolBuf);
        return;
    }
}

// Has to be called regularly while reading, since this is what moves the load along. When it is
// done, the buffer goes to the deck and the next read starts.
void DeckSpooler::poll()
{
    if (mState == kIdle)
        return;
    // Any status other than pending counts as finished.
    FileIO_Continue();
    if (FileIOStatus == kFileLoadPending)
        return;
    ASSERT_HERE(mpSpoolBuf != nullptr, "mpSpoolBuf is NULL");
    if (mpCurrent != nullptr && mpSpoolBuf != nullptr)
        mpCurrent->deck->takeData(mpSpoolBuf, mSpoolBytes);
    else if (mpSpoolBuf != nullptr)
        Mem_Delete(mpSpoolBuf);
    // The deck owns the buffer now. Dropping the pointer keeps the destructor from freeing it a
    // second time and meets the check in startNext().
    mpSpoolBuf = nullptr;
    mSpoolBytes = 0;
    mpCurrent = mpCurrent != nullptr ? mpCurrent->next : nullptr;
    if (mpCurrent != nullptr && mpCurrent != mpCutOff) {
        startNext();
    } else {
        mpCurrent = nullptr;
        mState = kIdle;
    }
}

void DeckSpooler::checkList(const char* data)
{
    for (Node* n = mpHead; n != nullptr; n = n->next)
        ASSERT_HERE(n->deck->mpData != data, "deck %s holds that data", n->deck->mFileName);
}

// ---------------------------------------------------------------------------
// Board pages.

void BoardPage::setActive(bool active)
{
    // A page switched on while still leaving only has its wish noted here; slide() brings it back
    // in once it has gone.
    mActive = active;
    if (active && mSlideState == kHidden) {
        mSlideState = kEntering;
        mTarget = 0;
    } else if (!active && mSlideState != kHidden) {
        mSlideState = kLeaving;
        mTarget = -600;
    }
}

// Moves the page left by 55 an update, both coming in and going out. From 600 to 0 takes 11
// updates: ten steps reach 50, and the eleventh would pass 0 and is set to it.
void BoardPage::slide()
{
    if (mSlideState != kEntering && mSlideState != kLeaving)
        return;
    mPosition -= 55;
    if (mPosition > mTarget)
        return;
    mPosition = mTarget;
    if (mSlideState == kEntering) {
        mSlideState = kShown;
        return;
    }
    mSlideState = kHidden;
    // Pages leave on the left and come in from the right, so a hidden page is put back at the
    // right-hand start.
    mPosition = 600;
    mTarget = 0;
    // It was switched on again while on its way out.
    if (mActive)
        mSlideState = kEntering;
    mActive = false;
}

// ---------------------------------------------------------------------------
// The deck barrel.

namespace {

Sprite2* LoadIcon(const char* name)
{
    auto* s = new Sprite2(const_cast<char*>(name), 1, 64, 64);
    return s;
}

// Spools a model file of the shop and waits for it.
int SpoolAndWait(const char* name)
{
    const int region = Spool_PSX(name, 0, 0, 1);
    SpoolSync();
    return region;
}

void ReleaseRegion(int region)
{
    if (region < 0 || region >= MAXPSXS)
        return;
    ClearRegion(region, 1, 0);
    PSXRegions[region].Name[0] = 0;
}

} // namespace

DeckBarrel::DeckBarrel()
{
    for (int i = 0; i < 3; i++) {
        static constexpr const char* kIcons[3] = {"r7eqicn1.bmp", "r7eqicn2.bmp", "r7eqicn3.bmp"};
        mpIcons[i] = LoadIcon(kIcons[i]);
    }
    mRegion = SpoolAndWait("barrel");
    mSideStep = kBarrelSideStep;
    for (int i = 0; i < kBarrelSides; i++) {
        CItem& s = mSides[i];
        s.mFlags = 0;
        s.mPos = CVector(0, 0, 230 << kWorld);
        s.mAngles = CSVector();
        // A failed spool gives a negative region, which must not be cast to an unsigned byte;
        // region 0 is used instead.
        s.BindFile(uint8_t(std::max(mRegion, 0)), uint16_t(i));
        s.mFrame = 0;
        s.mTintIndex = 0;
        s.mAnim = 0;
        s.mRGB = 0xFF00;
        // Chaining the sides lets draw() pass just the first one to the renderer.
        s.mNextItem = i + 1 < kBarrelSides ? &mSides[i + 1] : nullptr;
    }
    const int size = FileIO_Open(kDeckPlaceholder);
    if (size > 0) {
        mpPlaceholder = static_cast<char*>(Mem_New(unsigned(size), 0, 1, nullptr));
        mPlaceholderBytes = size_t(size);
        FileIO_Load(mpPlaceholder);
        // The images built below point at this buffer, so it has to be filled before any of them
        // is shown.
        FileIO_Sync();
    } else {
        DEBUG_printf("file %s not found\n", kDeckPlaceholder);
    }
    mFrontSide = TargetSlot = 0;
    mTargetAngle = mCurrentAngle = 0;
    mSingleList = false;
    // Comes after the placeholder is loaded, because each image receives its pointer, and before
    // the lines below, which need the list's count.
    buildLists();
    mpSpooler = new DeckSpooler(kDeckSpoolCapacity);
    mShownDeck = Wrap(EquipSelect_ShownDeck, mLists[mCurrentList].count);
    mCurrentY = mTargetY = mCurrentList * kBarrelListStep;
    // The first refreshSides() is left to update(), so the constructor starts no deck reads.
    mFirstRefresh = true;
}

DeckBarrel::~DeckBarrel()
{
    // The spooler goes first: its nodes point at the decks, and its destructor waits for a read
    // still under way.
    delete mpSpooler;
    for (int l = 0; l < mListCount; l++)
        for (DeckImage*& d : mLists[l].decks) {
            delete d;
            d = nullptr;
        }
    // All the images shared this one buffer, so it is freed here and not by them.
    if (mpPlaceholder != nullptr)
        Mem_Delete(mpPlaceholder);
    ReleaseRegion(mRegion);
    for (Sprite2*& icon : mpIcons) {
        delete icon;
        icon = nullptr;
    }
}

// Makes one list for each skater whose first deck has the same sponsor characters as the chosen
// skater's first deck. Ownership is copied into each image as its lock at this moment, so a later
// purchase has to go through unlockDeck().
void DeckBarrel::buildLists()
{
    const SSkaterBoard* own = EquipSelect_DeckRecord(EquipSelect_Skater, 0);
    mListCount = 0;
    mTargetList = mCurrentList = 0;
    for (int id = 0; id < kNumSkaters && own != nullptr; id++) {
        const SSkaterBoard* first = EquipSelect_DeckRecord(id, 0);
        if (first == nullptr || !EquipSelect_SameSponsor(first->BitmapFile, own->BitmapFile))
            continue;
        DeckList& list = mLists[mListCount];
        list.skater = id;
        list.count = EquipSelect_DeckCount(id);
        list.current = 0;
        for (int k = 0; k < list.count; k++) {
            ASSERT_HERE(mpPlaceholder != nullptr, "must set default image");
            list.decks[k] = new DeckImage(EquipSelect_DeckRecord(id, k)->BitmapFile, mpPlaceholder, mPlaceholderBytes,
                                          !EquipSelect_OwnsDeck(id, k));
        }
        // Opens on the set shown last; if it has no list here, the first list stays current.
        if (id == EquipSelect_ShownSet)
            mTargetList = mCurrentList = mListCount;
        mListCount++;
    }
    mSingleList = mListCount == 1;
    DEBUG_printf("skater is %d, current set is %d\n", mLists[mCurrentList].skater, mCurrentList);
}

// Directions 0 and 2 turn the barrel to the next or previous side, 1 and 3 move to another
// skater's list. Only targets are set here; update() does the moving and notices when a new side
// or list has come to the front.
void DeckBarrel::handleDirection(int dir)
{
    if (mSingleList && (dir == 1 || dir == 3))
        return;
    switch (dir) {
    case 0:
        TargetSlot = TargetSlot + 1 > 4 ? 0 : TargetSlot + 1;
        ASSERT_HERE(TargetSlot >= 0 && TargetSlot < kBarrelSides, "incorrect TargetSlot");
        mTargetAngle = kBarrelFaces[TargetSlot].angle;
        // Keeps the target ahead of the current angle, so the barrel turns the way that was
        // pressed: from 3000 to a face at 0 the target becomes 4096.
        if (mTargetAngle < mCurrentAngle)
            mTargetAngle += 4096;
        break;
    case 2:
        TargetSlot = TargetSlot - 1 < 0 ? 4 : TargetSlot - 1;
        ASSERT_HERE(TargetSlot >= 0 && TargetSlot < kBarrelSides, "incorrect TargetSlot");
        mTargetAngle = kBarrelFaces[TargetSlot].angle;
        // The same for the other way: from 0 to a face at 3000 the target becomes -1096.
        if (mTargetAngle > mCurrentAngle)
            mTargetAngle -= 4096;
        break;
    case 1:
    case 3:
        // Stops a turn in progress by squaring the barrel up on its front side, so it does not
        // turn while moving between lists.
        TargetSlot = mFrontSide;
        mTargetAngle = mCurrentAngle = kBarrelFaces[mFrontSide].angle;
        if (dir == 1) {
            mTargetList = mTargetList - 1 < 0 ? mListCount - 1 : mTargetList - 1;
            mTargetY -= kBarrelListStep;
        } else {
            mTargetList = mTargetList + 1 >= mListCount ? 0 : mTargetList + 1;
            mTargetY += kBarrelListStep;
        }
        break;
    default: break;
    }
}

// Moves the front side and the shown deck together by turn, gives the sides their decks and hands
// the spooler a new order. A turn of 0 deals everything out again after a list change.
void DeckBarrel::refreshSides(int turn)
{
    mFrontSide = Wrap(mFrontSide + turn, kBarrelSides);
    DeckList& current = mLists[mCurrentList];
    mShownDeck = Wrap(mShownDeck + turn, current.count);
    for (int l = 0; l < mListCount; l++) {
        ASSERT_HERE(mLists[l].count >= 0 && mLists[l].count <= kCustomDecks, "screwy number of decks in set %d, %d", l,
                    mLists[l].count);
        // Every deck is asked to hide first; the requests below override that for the decks around
        // the front.
        for (int k = 0; k < mLists[l].count; k++)
            mLists[l].decks[k]->request(false, 0xFFFFFFFFu);
    }
    for (int i = mFrontSide - 2; i <= mFrontSide + 2; i++) {
        const int side = Wrap(i, kBarrelSides);
        // With side 0 in front, deck 0 shown and 10 decks, i runs from -2 to 2 and picks decks 8,
        // 9, 0, 1 and 2.
        const int deck = Wrap(i + mShownDeck - mFrontSide, current.count);
        current.decks[deck]->request(true, kBarrelFaces[side].checksum);
    }
    mpSpooler->clear();
    for (int l = 0; l < mListCount; l++) {
        const DeckList& list = mLists[l];
        // Distances in another list are counted from the deck that list will show when it is
        // returned to.
        const int reference = l == mCurrentList ? mShownDeck : list.current;
        for (int k = 0; k < list.count; k++) {
            DeckImage* d = list.decks[k];
            d->mDistanceBetween = uint8_t(CircularDistance(l, mCurrentList, mListCount));
            d->mDistanceAlong = uint8_t(CircularDistance(k, reference, list.count));
            // Both distances are set before the insert, since the list is sorted as each deck goes
            // in.
            mpSpooler->insert(d);
        }
    }
    mpSpooler->finish();
    // The panels and the purchase code read the shown deck from these globals, and the next visit
    // can open on it.
    EquipSelect_ShownDeck = mShownDeck;
    EquipSelect_ShownSet = current.skater;
}

void DeckBarrel::update()
{
    if (mFirstRefresh) {
        refreshSides(0);
        mFirstRefresh = false;
    }
    slide();
    mpSpooler->poll();
    for (int l = 0; l < mListCount; l++)
        for (int k = 0; k < mLists[l].count; k++) {
            ASSERT_HERE(k < kCustomDecks, "illegal number of decks");
            mLists[l].decks[k]->refresh();
        }

    // Far from the target the barrel turns by 128, closer in by 64, and within 64 it lands
    // exactly. A difference of 200 goes 136, 72, 8, 0, and no step passes the target.
    const int d = mTargetAngle - mCurrentAngle;
    if (d < -1024)
        mCurrentAngle -= 128;
    else if (d > 1024)
        mCurrentAngle += 128;
    else if (d < -64)
        mCurrentAngle -= 64;
    else if (d > 64)
        mCurrentAngle += 64;
    else
        mCurrentAngle = mTargetAngle;
    // Both angles shift by a full turn together, so the current one stays within 0 to 4095 and the
    // distance left to go is unchanged.
    if (mCurrentAngle >= 4096) {
        mCurrentAngle -= 4096;
        mTargetAngle -= 4096;
    } else if (mCurrentAngle < 0) {
        mCurrentAngle += 4096;
        mTargetAngle += 4096;
    }

    // Here the last step may pass the target: 60 away, a step of 100 leaves -40, and the next
    // update lands on it.
    const int e = mTargetY - mCurrentY;
    if (e < -50)
        mCurrentY -= 100;
    else if (e > 50)
        mCurrentY += 100;
    else
        mCurrentY = mTargetY;
    // The lists form a loop of this height. Moving position and target by the whole loop lets the
    // step up from the first list arrive at the last one without running back through the others.
    const int span = mListCount * kBarrelListStep;
    if (mCurrentY < -1000) {
        mCurrentY += span;
        mTargetY += span;
    } else if (mCurrentY >= span - 1000) {
        mCurrentY -= span;
        mTargetY -= span;
    }

    for (int i = 0; i < kBarrelSides; i++) {
        CItem& s = mSides[i];
        s.mAngles.vy = int16_t(Wrap(mCurrentAngle - kBarrelSideStep * i, 4096));
        // The same sides serve every list. The offset is measured from the current list, so when
        // that changes halfway the barrel jumps to the other side of the window and comes in with
        // the new decks.
        s.mPos.vy = (mCurrentList * kBarrelListStep - mCurrentY) << kWorld;
        s.mPos.vx = mPosition << kWorld;
    }
    if (Pad[1].Up.IsDown || Pad[1].Down.IsDown)
        DEBUG_printf("mCurrentY is %d\n", mCurrentY >> 12);

    int m = mCurrentAngle;
    // The stretch past the last face belongs to face 0. Taking off a full turn makes it a small
    // negative angle that can be compared with face 0's window.
    if (m >= kBarrelFaces[4].angle + kHalfStep)
        m -= 4096;
    int front = mFrontSide;
    for (int i = 0; i < kBarrelSides; i++)
        if (kBarrelFaces[i].angle - kHalfStep <= m && m < kBarrelFaces[i].angle + kHalfStep)
            front = i;
    if (front != mFrontSide) {
        int turn;
        // Across the seam between sides 4 and 0 the index moves against the direction of the turn,
        // so comparing the numbers would give the wrong sign.
        if (front == 4 && mFrontSide == 0)
            turn = -1;
        else if (front == 0 && mFrontSide == 4)
            turn = 1;
        else
            turn = front < mFrontSide ? -1 : 1;
        refreshSides(turn);
    }

    for (int j = 0; j < mListCount; j++) {
        // The bounds are exclusive, so exactly halfway no list matches and the current one stays.
        if (!(j * kBarrelListStep - 1000 < mCurrentY && mCurrentY < j * kBarrelListStep + 1000))
            continue;
        if (j != mCurrentList) {
            // Remembers where this list was left, so coming back to it shows the same deck.
            mLists[mCurrentList].current = mShownDeck;
            mCurrentList = j;
            mShownDeck = mLists[j].current;
            refreshSides(0);
        }
        break;
    }
}

// Chooses the icon for the shown deck in career mode: 0 for none, 1 when it belongs to another
// skater, 2 when it can be bought and 3 when the cash is short. Nothing is shown while the barrel
// moves or for a deck already owned.
int DeckBarrel::iconShown() const
{
    if (!EquipSelect_CareerMode || mSlideState != kShown || !atRest())
        return 0;
    const int s = mLists[mCurrentList].skater, d = mShownDeck;
    if (EquipSelect_OwnsDeck(s, d))
        return 0;
    if (s != EquipSelect_Skater)
        return 1;
    return EquipSelect_CanAfford(s, d) ? 2 : 3;
}

void DeckBarrel::draw(int x, int y)
{
    if (const int icon = iconShown())
        if (mpIcons[icon - 1] != nullptr)
            mpIcons[icon - 1]->draw(x, y, 0);
    M3d_Render(&mSides[0]);
}

// Lifts the lock copied in buildLists(). If the picture is in memory, the next refresh() puts it
// on the side in place of the placeholder.
void DeckBarrel::unlockDeck(int set, int deck)
{
    for (int l = 0; l < mListCount; l++)
        if (mLists[l].skater == set && deck >= 0 && deck < mLists[l].count)
            mLists[l].decks[deck]->mLocked = false;
}

// ---------------------------------------------------------------------------
// The truck page.

TruckPage::TruckPage()
{
    mSingleList = true;
    mFont = FrontLoop_CopyOfFont(kScreenFontName);
    SetUpFont(mFont, 1, 1, 1);
    mFont.setRGB(255, 255, 255);
    mRegion = SpoolAndWait("truck");
    for (int i = 0; i < 2; i++) {
        CItem& t = mItems[i];
        t.mFlags = 0;
        t.mPos = CVector(0, i == 0 ? -120 << kWorld : 0, -120 << kWorld);
        t.mAngles = CSVector();
        t.BindFile(uint8_t(std::max(mRegion, 0)), uint16_t(i));
        t.mRGB = 0xFF00;
        t.mNextItem = i == 0 ? &mItems[1] : nullptr;
    }
}

TruckPage::~TruckPage() { ReleaseRegion(mRegion); }

// Plays a setting change as a small sequence. State 0 turns both parts slowly, 1 brings them back
// to straight, 2 moves the first part to the second, 3 twists it and 4 moves it away again.
void TruckPage::update()
{
    slide();
    for (CItem& t : mItems) {
        t.mPos.vx = mPosition << kWorld;
        t.mAngles.vy = int16_t(Wrap(mSpin, 4096));
    }
    // The first part's twist comes on top of the spin both parts share.
    mItems[0].mAngles.vy = int16_t(Wrap(mItems[0].mAngles.vy + mTwist, 4096));
    mItems[0].mPos.vy = mDrop << kWorld;
    // Stored on every update, so the setting holds even when the screen is left without accepting.
    // The stats panel reads it from here.
    PlayerTruckSetting[EquipSelect_Player == 1 ? 1 : 0] = uint8_t(mSetting);
    switch (mState) {
    case 0:
        mSpin += 16;
        // Keeps the spin within -2048 to 2047, so straightening in state 1 takes the shorter way
        // round.
        if (mSpin >= 2048)
            mSpin -= 4096;
        break;
    case 1:
        mSpin >>= 1;
        // Halving a negative number by shifting ends at -1 and never reaches 0, so both count as
        // straight.
        if (mSpin == 0 || mSpin == -1)
            mState = 2;
        break;
    case 2:
        // From -120 to 5 in steps of 15 takes nine updates, the last one cut short at 5.
        mDrop += 15;
        if (mDrop >= 5) {
            mDrop = 5;
            mState = 3;
        }
        break;
    case 3:
        // The setting was changed back before the twist was complete, so there is nothing left to
        // show.
        if (mSetting == mShownSetting) {
            mTwist = 0;
            mState = 4;
            break;
        }
        // A higher setting turns one way, a lower one the other. A full turn of 4096 in steps of
        // 160 takes 26 updates.
        mTwist += mSetting > mShownSetting ? 160 : -160;
        if (mTwist >= 4096 || mTwist <= -4096) {
            mTwist = 0;
            mShownSetting = mSetting;
            mState = 4;
        }
        break;
    case 4:
        mDrop -= 15;
        if (mDrop <= -120) {
            mDrop = -120;
            mState = 0;
        }
        break;
    default: break;
    }
}

void TruckPage::handleDirection(int dir)
{
    if (dir == 0 || dir == 2) {
        // Right goes through 0, 1, 2 and back to 0, left the other way. A press during the
        // sequence changes only the setting, which state 3 compares when it gets there.
        mSetting = dir == 0 ? (mSetting + 1 > 2 ? 0 : mSetting + 1) : (mSetting - 1 < 0 ? 2 : mSetting - 1);
        if (mState == 0)
            mState = 1;
        return;
    }
    const SControl& pad = PlayerPad();
    if (pad.Up.IsDown)
        for (CItem& t : mItems)
            t.mPos.vz += 5 << kWorld;
    else if (pad.Down.IsDown)
        for (CItem& t : mItems)
            t.mPos.vz -= 5 << kWorld;
    DEBUG_printf("z position is %d\n", mItems[0].mPos.vz >> kWorld);
}

void TruckPage::draw(int x, int y)
{
    if (mSlideState == kShown)
        mFont.print(x, y + 48, kTruckNames[std::clamp(mSetting, 0, 2)], 0);
    M3d_Render(&mItems[0]);
}

// ---------------------------------------------------------------------------
// The board viewer.

BoardViewer::BoardViewer(int homeX, int homeY) : ScreenElement(homeX, homeY, homeX, homeY)
{
    static constexpr const char* kArrows[4] = {"r7arrow1.bmp", "r7arrow2.bmp", "r7arrow4.bmp", "r7arrow5.bmp"};
    for (int i = 0; i < 4; i++)
        mpArrows[i] = new Sprite2(const_cast<char*>(kArrows[i]), 1, 64, 64);
    Shop_SetUpCamera(0, -300);
    mViewport.Near = 10;
    mViewport.Far = 30000;
    mViewport.Projection = 1706;
    mpPages[0] = new DeckBarrel;
    mpPages[1] = new TruckPage;
    // Needs both pages, since it switches one on and the other off.
    setMode(0);
}

BoardViewer::~BoardViewer()
{
    for (BoardPage*& page : mpPages) {
        delete page;
        page = nullptr;
    }
    for (Sprite2*& arrow : mpArrows) {
        delete arrow;
        arrow = nullptr;
    }
}

void BoardViewer::setMode(int mode)
{
    mMode = mode;
    for (int i = 0; i < 2; i++)
        mpPages[i]->setActive(i == mode);
}

void BoardViewer::handleDirection(int dir) { mpPages[mMode == 1 ? 1 : 0]->handleDirection(dir); }

// The cast relies on the constructor putting the barrel in slot 0; the two pages must not trade
// places.
void BoardViewer::onPurchase(int set, int deck) { static_cast<DeckBarrel*>(mpPages[0])->unlockDeck(set, deck); }

void BoardViewer::update()
{
    // Both pages are updated whichever is active: the one leaving has to finish its slide, and
    // deck pictures go on loading while the trucks are shown.
    for (BoardPage* page : mpPages)
        page->update();
    ScreenElement::update();
}

void BoardViewer::draw(int x, int y)
{
    const int cx = x + getX(), cy = y + getY();
    const int l = cx - mWidth / 2, t = cy - mHeight / 2, r = l + mWidth, b = t + mHeight;
    // The counter runs from 40 down to 1. The arrows show from 40 to 11, which is 30 frames, and
    // are gone for the other 10.
    if (mBlink == 0)
        mBlink = 40;
    if (mBlink > 10) {
        mpArrows[0]->draw(l + 30, (t + b) / 2, 0);
        mpArrows[1]->draw(r - 30, (t + b) / 2, 0);
        if (!mpPages[mMode == 1 ? 1 : 0]->mSingleList) {
            mpArrows[2]->draw((l + r) / 2, t - 8, 0);
            mpArrows[3]->draw((l + r) / 2, b + 8, 0);
        }
    }
    mBlink--;
    // Cut off at 0 before the cast, because a negative edge such as -8 would become 65528.
    mViewport.Left = uint16_t(std::max(PixelX(l), 0));
    mViewport.Top = uint16_t(std::max(PixelY(t), 0));
    mViewport.Right = uint16_t(std::max(PixelX(r), 0));
    mViewport.Bottom = uint16_t(std::max(PixelY(b), 0));
    M3d_RenderSetup(&PlayerCamera[0], &mViewport, pDoubleBuffer != nullptr ? pDoubleBuffer->OT3D : nullptr);
    // What is added later is met first when drawing. The window set after the pages therefore
    // clips them, and this area, added before them, opens the screen again afterwards.
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
    for (BoardPage* page : mpPages)
        page->draw(cx, cy);
    Draw_SetArea(l + 30, t - 8, mWidth - 60, mHeight + 16, true);
    M3d_RenderCleanup();
    if (mHidden) {
        AddLineF2(l, t, r, t, 0xA000);
        AddLineF2(r, t, r, b, 0xA000);
        AddLineF2(r, b, l, b, 0xA000);
        AddLineF2(l, b, l, t, 0xA000);
    }
}

// ---------------------------------------------------------------------------
// The panels.

EquipCashPanel::EquipCashPanel(int homeX, int homeY, int startX, int startY)
    : ScreenElementList(homeX, homeY, startX, startY), mRememberedHomeX(homeX)
{
    mLabelFont = FrontLoop_CopyOfFont(kMenuFontName);
    SetUpFont(mLabelFont, 0, 3, 0);
    mLabelFont.setRGB(128, 128, 128);
    mAmountFont = FrontLoop_CopyOfFont(kScreenFontName);
    SetUpFont(mAmountFont, 0, 3, 0);
    mAmountFont.setRGB(128, 128, 128);
    addItem(new TextScreenElement("Cash", &mLabelFont, 0, 12, 0, 12));
    mpCash = new MoneyElement(0, &mAmountFont, 84, 12);
    addItem(mpCash);
    addItem(new TextScreenElement("Cost", &mLabelFont, 0, 24, 0, 24));
    mpCost = new MoneyElement(0, &mAmountFont, 84, 24);
    addItem(mpCost);
    addItem(new SpriteScreenElement("r7win6.bmp", -20, -10, -20, -10, 0, 0));
}

// Only the home position changes; hidden, that is 180 left of the origin, and the remembered one
// brings the panel back.
void EquipCashPanel::show(bool shown)
{
    mShown = shown;
    mHomeX = shown ? mRememberedHomeX : -180;
}

void EquipCashPanel::update()
{
    const SCharacterProgress* p = Career_GetProgress(EquipSelect_Skater, 0);
    const int cash = p != nullptr ? p->Cash : 0;
    // The texts are set again only when the deck or the cash has changed; a purchase is noticed
    // through the cash.
    if (EquipSelect_ShownSet != mLastSet || EquipSelect_ShownDeck != mLastDeck || cash != mLastCash) {
        mLastSet = EquipSelect_ShownSet;
        mLastDeck = EquipSelect_ShownDeck;
        mLastCash = cash;
        mpCash->SetValue(cash);
        // A deck of another skater's set is not for sale here and gets -1 instead of a price.
        mpCost->SetValue(EquipSelect_IsOwnSet(mLastSet, mLastDeck) ? EquipSelect_DeckPrice(mLastSet, mLastDeck) : -1);
    }
    ScreenElementList::update();
}

EquipStatsPanel::EquipStatsPanel(int homeX, int homeY) : ScreenElement(homeX, homeY, homeX, homeY)
{
    mpDots = new Sprite2(const_cast<char*>("r7dots.bmp"), 1, 64, 64);
    for (int i = 0; i < 4; i++)
        mpBars[i] = new LightBar(i, mpDots, 4 + i, 10);
    mFont = FrontLoop_CopyOfFont(kScreenFontName);
    SetUpFont(mFont, 0, 0, 1);
    mFont.setRGB(255, 255, 255);
}

EquipStatsPanel::~EquipStatsPanel()
{
    // The bars were given the one dots sprite, so it is deleted after them.
    for (LightBar*& bar : mpBars) {
        delete bar;
        bar = nullptr;
    }
    delete mpDots;
}

void EquipStatsPanel::update()
{
    const SCharacterProgress* p = Career_GetProgress(EquipSelect_Skater, 0);
    int best = -1;
    // Leaves the highest-numbered owned deck in best, or -1 when none is owned.
    for (int d = 0; d < kCustomDecks && p != nullptr; d++)
        if ((p->BoardsOwned >> d) & 1u)
            best = d;
    // Without a usable best deck the record stays null and the bars below get a minimum of 0.
    const SSkaterBoard* bestDeck = best >= 0 && best < EquipSelect_DeckCount(EquipSelect_Skater)
                                       ? EquipSelect_DeckRecord(EquipSelect_Skater, best)
                                       : nullptr;
    const SSkaterBoard* shown = EquipSelect_DeckRecord(EquipSelect_ShownSet, EquipSelect_ShownDeck);
    for (int i = 0; i < 4; i++) {
        int minimum = 0, value = 0;
        // The first three bars compare the shown deck with the best owned one; the fourth turns
        // the truck setting 0, 1 or 2 into 0, 5 or 10.
        if (i < 3) {
            minimum = bestDeck != nullptr ? bestDeck->Values[kDeckStatFirst + i] : 0;
            value = shown != nullptr ? shown->Values[kDeckStatFirst + i] : 0;
        } else {
            value = PlayerTruckSetting[EquipSelect_Player == 1 ? 1 : 0] * 5;
        }
        mpBars[i]->setRange(minimum, value);
    }
    ScreenElement::update();
}

void EquipStatsPanel::draw(int x, int y)
{
    const int px = x + getX(), py = y + getY();
    for (int i = 0; i < 4; i++)
        mpBars[i]->draw(px, py + 8 * i);
    mFont.print(px, py + 32, "88A 56mm", 0);
}

DeckNamePanel::DeckNamePanel(int homeX, int homeY) : ScreenElementList(homeX, homeY, homeX, homeY)
{
    mFont = FrontLoop_CopyOfFont(kDialogFontName);
    SetUpFont(mFont, 0, 3, 0);
    mFont.setRGB(128, 128, 128);
    mpText = new SlidingTextElement(" ", &mFont, false, -262, 0, -262, 0);
    addItem(mpText);
    mRememberedHomeX = homeX;
}

// Called on every update with the deck on show. A change sends the old name out to the left, and
// once it is out the text is exchanged and slides back in. Further changes on the way only replace
// the target, so names passed over quickly are never shown.
void DeckNamePanel::follow(int set, int deck)
{
    if (set != mTargetSet || deck != mTargetDeck) {
        mTargetSet = set;
        mTargetDeck = deck;
        const SSkaterBoard* next = set >= 0 ? EquipSelect_DeckRecord(set, deck) : nullptr;
        const int shownWidth = mpText->width();
        const int nextWidth = next != nullptr && next->Name != nullptr ? mFont.getWidth(next->Name) : 0;
        // Far enough out for the wider of the two names: with widths 100 and 140 and the panel at
        // 61, the text goes to -211.
        mpText->mHomeX = -std::max(shownWidth, nextWidth) - getX() - 10;
        mPhase = kLeaving;
    }
    if (mPhase == kSwap) {
        // The target is read only now, so the newest deck wins.
        mShownSet = mTargetSet;
        mShownDeck = mTargetDeck;
        mpText->mHomeX = 0;
        const SSkaterBoard* shown = mShownSet >= 0 ? EquipSelect_DeckRecord(mShownSet, mShownDeck) : nullptr;
        mpText->setString(shown != nullptr && shown->Name != nullptr ? shown->Name : " ");
        mHomeX = mX = mRememberedHomeX;
        mPhase = kIdle;
    } else if (mPhase == kLeaving && mpText->getX() == mpText->mHomeX) {
        mPhase = kSwap;
    }
    ScreenElementList::update();
}

// ---------------------------------------------------------------------------
// The screen.

namespace {

// Indices into mpPrompts; the order has to match the prompts table in the constructor.
enum { kPromptSelect, kPromptSponsor, kPromptTrucks, kPromptAccept, kPromptBack, kPromptDecks };

} // namespace

EquipSelectScreen::EquipSelectScreen() : ScreenElementList(0, 0, 0, 0)
{
    if (char* image = FrontLoop_LoadPicture("r7bgd5.bmp"))
        mpBackground = new D3DSprite(image, false, false);
    mScreenFont = FrontLoop_CopyOfFont(kScreenFontName);
    SetUpFont(mScreenFont, 0, 3, 0);
    mScreenFont.setRGB(128, 128, 128);
    mDialogFont = FrontLoop_CopyOfFont(kDialogFontName);
    SetUpFont(mDialogFont, 1, 3, 0);
    const int below = SCREENHEIGHT + 20;
    struct PromptDef {
        const char* bitmap;
        const char* text;
        int x, y, startY;
    };
    // The first five slide up from below the screen. The last one has its home below it and trades
    // places with the trucks prompt when the mode changes.
    const PromptDef prompts[6] = {{"r7prmpt4.bmp", "select ", 7, 220, below},
                                  {"r7prmpt5.bmp", "sponsor ", 108, 220, below},
                                  {"r7prmpt0.bmp", "set trucks ", 211, 220, below},
                                  {"r7prmpt1.bmp", "accept ", 343, 220, below},
                                  {"r7prmpt2.bmp", "back", 439, 220, below},
                                  {"r7prmpt0.bmp", "set decks  ", 211, SCREENHEIGHT + 40, SCREENHEIGHT + 40}};
    for (int i = 0; i < 6; i++) {
        const PromptDef& p = prompts[i];
        mpPrompts[i] = new PromptScreenElement(p.bitmap, p.text, &mScreenFont, p.x, p.y, p.x, p.startY);
        addItem(mpPrompts[i]);
    }
    auto* stats = new EquipStatsPanel(146, 46);
    mpName = new DeckNamePanel(61, 36);
    mpCash = new EquipCashPanel(75, 164, -180, 164);
    mpCash->show(EquipSelect_CareerMode);
    mpViewer = new BoardViewer(370, 121);
    addItem(mpCash);
    addItem(mpViewer);
    addItem(stats);
    addItem(mpName);
    mpLayoutEditor = new ScreenElementLayoutEditor(this);
}

EquipSelectScreen::~EquipSelectScreen()
{
    delete mpBackground;
    delete mpLayoutEditor;
    delete mpDialog;
}

// Gives -1 when backing out and 1 otherwise. Backing out leaves the stored deck choice alone, but
// decks bought and the truck setting have been stored already.
bool EquipSelectScreen::isDone(int* out)
{
    *out = 1;
    if (Shop_Take(PlayerPad().Triangle)) {
        Shop_Sound(kMenuSoundBack);
        *out = -1;
        mDone = true;
    }
    return mDone;
}

void EquipSelectScreen::update()
{
    SControl& pad = PlayerPad();
    mpLayoutEditor->layout(&mScreenFont);
    if (mpDialog != nullptr) {
        mpDialog->Update();
        // 1 accepts the purchase, 2 declines it, and 0 keeps the dialog open for the next update.
        const int answer = mpDialog->HandleInput(Menu_GetPadDirection(0));
        if (answer == 1) {
            Shop_Sound(kMenuSoundAccept);
            mpViewer->onPurchase(EquipSelect_ShownSet, EquipSelect_ShownDeck);
            EquipSelect_BuyDeck(EquipSelect_ShownSet, EquipSelect_ShownDeck);
        } else if (answer == 2) {
            Shop_Sound(kMenuSoundBack);
        }
        if (answer != 0) {
            delete mpDialog;
            mpDialog = nullptr;
            mDialogState = 0;
        }
    }
    if (Shop_Take(pad.Left))
        mpViewer->handleDirection(2);
    if (Shop_Take(pad.Right))
        mpViewer->handleDirection(0);
    if (Shop_Take(pad.Up))
        mpViewer->handleDirection(1);
    if (Shop_Take(pad.Down))
        mpViewer->handleDirection(3);
    if (Shop_Take(pad.Circle)) {
        // Flips between 0 for decks and 1 for trucks. The prompts only get new home positions
        // here, and the cost panel shows just for decks.
        mMode = 1 - mMode;
        const bool decks = mMode == 0;
        mpPrompts[kPromptSponsor]->mHomeY = decks ? 220 : SCREENHEIGHT + 40;
        mpPrompts[kPromptTrucks]->mHomeY = decks ? 220 : SCREENHEIGHT + 40;
        mpPrompts[kPromptDecks]->mHomeY = decks ? SCREENHEIGHT + 40 : 220;
        if (EquipSelect_CareerMode)
            mpCash->show(decks);
        mpViewer->setMode(mMode);
    }
    // Works in both modes and always concerns the deck on show. It waits while a dialog is open.
    if (mpDialog == nullptr && (pad.Cross.Triggered || pad.Start.Triggered)) {
        pad.Cross.Triggered = pad.Start.Triggered = 0;
        const int set = EquipSelect_ShownSet, deck = EquipSelect_ShownDeck;
        const int p = EquipSelect_Player == 1 ? 1 : 0;
        // An owned deck is stored for the player and ends the screen. Buying does not choose the
        // deck: once bought, it takes another press to get here.
        if (EquipSelect_OwnsDeck(set, deck)) {
            PlayerBoardDeck[p] = uint8_t(deck);
            PlayerBoardSet[p] = int8_t(set);
            Shop_Sound(kMenuSoundAccept);
            mDone = true;
        } else if (EquipSelect_CareerMode && EquipSelect_CanAfford(set, deck)) {
            Shop_Sound(kMenuSoundAccept);
            char question[64];
            std::snprintf(question, sizeof question, "spend $%d on deck?", EquipSelect_DeckPrice(set, deck));
            mpDialog = new YesNoDialog(&mDialogFont, question, 256, 120);
            mDialogState = 1;
        } else {
            // Not owned and either too expensive, from another skater's set, or not in career
            // mode.
            Shop_Sound(kMenuSoundRefused);
        }
    }
    mpName->follow(EquipSelect_ShownSet, EquipSelect_ShownDeck);
    ScreenElementList::update();
}

void EquipSelectScreen::drawScreen()
{
    // Added before the elements and so met after them, which puts the dialog over them.
    if (mpDialog != nullptr)
        mpDialog->Draw();
    ScreenElementList::draw(0, 0);
    if (mpBackground != nullptr && pDoubleBuffer != nullptr)
        mpBackground->Draw(pDoubleBuffer->OT, 0, 0);
    // The viewer clips its models to its window; the clip holds until the
    // next area, so the frame's 2D drawing starts by opening the whole screen
    // again: at the background's entry (met before the others) and at the
    // elements' (added last, so met first among them).
    if (pDoubleBuffer != nullptr && pDoubleBuffer->OT != nullptr)
        if (auto* area = static_cast<DR_AREA*>(Prim_TakeRecord(sizeof(DR_AREA)))) {
            const RECT16 whole{0, int16_t(pDoubleBuffer->OriginY), 512, int16_t(SCREENHEIGHT)};
            PSXSTUB_MakeDrawArea(area, &whole);
            area->depth = -1.0f;
            addPrim(&pDoubleBuffer->OT[kBackgroundEntry], area);
        }
    Draw_SetArea(0, 0, 512, SCREENHEIGHT, false);
}

int EquipSelect_Main(int gameType, int player)
{
    EquipSelect_Skater = Player_GetSkater(-1);
    EquipSelect_Player = player;
    DEBUG_printf("The player is %d\n", player);
    // The last visit may have ended on another skater's set or with a different skater, where its
    // deck number means nothing; otherwise the shop opens on the deck shown last.
    if (EquipSelect_ShownSet != EquipSelect_Skater)
        EquipSelect_ShownDeck = 0;
    EquipSelect_ShownSet = EquipSelect_Skater;
    // Has to be set, like the values above, before the screen is built, because its constructors
    // read them.
    EquipSelect_CareerMode = gameType == GAME_CAREER;
    const int32_t sky = FrontLoop_Begin();
    FrontLoop_FreeUnusedTextures();
    // The panels copy these fonts while they are constructed, so loading comes first and unloading
    // waits until the screen is deleted.
    FontManager::LoadFont(kScreenFontName);
    FontManager::LoadFont(kDialogFontName);
    FontManager::LoadFont(kMenuFontName);
    auto* screen = new EquipSelectScreen;
    FrontLoop_ClearTriggers();
    const int result = FrontLoop_RunUntilDone(*screen);
    FrontLoop_End(sky);
    delete screen;
    FontManager::UnloadFont(kDialogFontName);
    FontManager::UnloadFont(kScreenFontName);
    FontManager::UnloadFont(kMenuFontName);
    return result;
}
