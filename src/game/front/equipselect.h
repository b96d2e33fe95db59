// The board shop screen of the front end: a deck and a truck setting for the
// next game, in one 3D viewer with two pages (the deck barrel and the spinning
// truck), the shown deck's name, four stat bars and, in career mode, the cash
// and the price. Decks come in lists of the skater table; a deck can be chosen
// only when its list's skater owns it, and in career mode a deck of the
// current skater's own list can be bought.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cclass.h"
#include "game/player.h"
#include "render/font.h"
#include "render/m3ddefs.h"
#include "render/screenelement.h"
#include "world/objects/ob.h"

class D3DSprite;
class LightBar;
class MoneyElement;
class PromptScreenElement;
class SlidingTextElement;
class Sprite2;
class YesNoDialog;

// ---------------------------------------------------------------------------
// The shop's rules and globals.

// What the shop keeps from one visit to the next, as at program start.
struct SEquipSelectState {
    bool CareerMode = false; // the game type given to the shop is career
    int Skater = 0;          // the current skater: player 1's
    int Player = 0;          // the player served: its pad and its board choice
    int ShownSet = -1;       // the deck the viewer shows: its list's skater
    int ShownDeck = 0;       // and its index there
};
extern SEquipSelectState gEquipSelect;

extern bool& EquipSelect_CareerMode;
extern int& EquipSelect_Skater;
extern int& EquipSelect_Player;
extern int& EquipSelect_ShownSet;
extern int& EquipSelect_ShownDeck;

// Deck × 100 dollars, whatever the set; deck 0 is free.
int EquipSelect_DeckPrice(int set, int deck);
// Whether skater `set` (custom slot 0) owns that deck of its list.
bool EquipSelect_OwnsDeck(int set, int deck);
bool EquipSelect_IsOwnSet(int set, int deck);
// A deck of the current skater's list whose price the cash covers.
bool EquipSelect_CanAfford(int set, int deck);
// Skater `set` owns the deck and has paid for it.
void EquipSelect_BuyDeck(int set, int deck);
// The deck record of the skater table; null, reported, for a set outside
// 0..13 or a deck outside its list (8 decks, 20 for the custom skater).
const SSkaterBoard* EquipSelect_DeckRecord(int set, int deck);
// The decks in a set's list: 8, or 20 for the custom skater.
int EquipSelect_DeckCount(int set);

// Runs the shop for a game type and player; 1 when a deck was chosen, -1
// when backed out.
int EquipSelect_Main(int gameType, int player);

// ---------------------------------------------------------------------------
// The deck barrel and the deck-picture spooler.

constexpr int kBarrelSides = 5;
constexpr int kBarrelSideStep = 819;  // the barrel's turn from one side to the next
constexpr int kBarrelListStep = 2000; // world units between two lists
constexpr int kMaxDeckLists = kNumSkaters;
constexpr int kDeckSpoolCapacity = 24;
constexpr const char* kDeckPlaceholder = "r7d__00z.bmp";

// One side of the barrel: its angle (4096 = one turn) and the checksum of the
// texture a deck picture replaces, which the barrel model's data carries.
struct SBarrelFace {
    int angle;
    uint32_t checksum;
};
constexpr SBarrelFace kBarrelFaces[kBarrelSides] = {
    {0, 0x7DEC0000u}, {820, 0x7DEC0001u}, {1639, 0x7DEC0002u}, {2458, 0x7DEC0003u}, {3277, 0x7DEC0004u}};

// The sponsor code of a deck picture name: its 4th and 5th characters.
bool EquipSelect_SameSponsor(const char* a, const char* b);

// One deck's picture: read into memory by the spooler, put onto a side of
// the barrel while the deck is in view.
class DeckImage : public CClass {
public:
    DeckImage(const char* fileName, const char* placeholder, size_t placeholderBytes, bool locked);
    ~DeckImage() override;
    DeckImage(const DeckImage&) = delete;
    DeckImage& operator=(const DeckImage&) = delete;

    // show: put onto the side with that checksum (kept when it is -1); else
    // leave its side.
    void request(bool show, uint32_t checksum);
    void refresh();
    // The picture read for it, now its own.
    void takeData(char* data, size_t bytes);
    void freeData();
    int key() const { return mDistanceAlong + 2 * mDistanceBetween; }

    uint8_t mDistanceAlong = 0;
    uint8_t mDistanceBetween = 0;
    char* mpData = nullptr;
    size_t mDataBytes = 0;
    char mFileName[16] = {};
    bool mInMemory = false;
    bool mLocked = false;
    bool mShowRequest = false;
    bool mHideRequest = false;
    bool mAssigned = false;
    bool mShowsOwn = false;
    // A picture that cannot be read or shown: the spooler passes it by.
    bool mRefused = false;
    const char* mpPlaceholder = nullptr;
    size_t mPlaceholderBytes = 0;
    uint32_t mSideChecksum = 0xFFFFFFFFu;

private:
    void putOnSide(bool own);
};

// Reads deck pictures one at a time through the file channel, nearest first,
// and keeps at most `capacity` of them in memory.
class DeckSpooler : public CClass {
public:
    struct Node {
        DeckImage* deck;
        Node* next;
    };
    enum { kIdle = 0, kReading = 1, kRestart = 2 };

    explicit DeckSpooler(int capacity);
    ~DeckSpooler() override;
    DeckSpooler(const DeckSpooler&) = delete;
    DeckSpooler& operator=(const DeckSpooler&) = delete;

    void clear();
    void insert(DeckImage* deck);
    void finish();
    void startNext();
    void poll();
    // Reports every node whose deck holds that data.
    void checkList(const char* data);

    int mCapacity;
    Node* mpHead = nullptr;
    Node* mpCurrent = nullptr;
    Node* mpCutOff = nullptr;
    char* mpSpoolBuf = nullptr;
    size_t mSpoolBytes = 0;
    int mState = kIdle;

private:
    void freeNode(Node* node);
};

// A page of the board viewer; it slides in from 600 to 0 and out to -600.
class BoardPage : public CClass {
public:
    enum { kEntering = 0, kShown = 1, kLeaving = 2, kHidden = 3 };
    ~BoardPage() override = default;
    virtual void update() {}
    virtual void draw(int, int) {}
    // 0 right, 1 up, 2 left, 3 down.
    virtual void handleDirection(int) {}

    void setActive(bool active);
    void slide();

    bool mSingleList = false;
    bool mActive = false;
    int mSlideState = kHidden;
    int mPosition = 600;
    int mTarget = 0;
};

class DeckBarrel : public BoardPage {
public:
    struct DeckList {
        int skater;
        int count;
        int current; // the deck in front when the list was last left
        DeckImage* decks[kCustomDecks];
    };

    DeckBarrel();
    ~DeckBarrel() override;
    DeckBarrel(const DeckBarrel&) = delete;
    DeckBarrel& operator=(const DeckBarrel&) = delete;

    void update() override;
    void draw(int x, int y) override;
    void handleDirection(int dir) override;
    void unlockDeck(int set, int deck);
    void buildLists();
    // turn -1, 0 or +1.
    void refreshSides(int turn);
    bool atRest() const { return mCurrentAngle == mTargetAngle && mCurrentY == mTargetY; }
    // The icon drawn now: 0 none, 1..3 the three pictures.
    int iconShown() const;

    bool mFirstRefresh = false;
    Sprite2* mpIcons[3] = {};
    char* mpPlaceholder = nullptr;
    size_t mPlaceholderBytes = 0;
    int TargetSlot = 0;
    int mFrontSide = 0;
    int mTargetAngle = 0;
    int mCurrentAngle = 0;
    int mSideStep = kBarrelSideStep;
    int mRegion = -1;
    CItem mSides[kBarrelSides];
    DeckList mLists[kMaxDeckLists] = {};
    int mListCount = 0;
    int mTargetList = 0;
    int mCurrentList = 0;
    int mTargetY = 0;
    int mCurrentY = 0;
    DeckSpooler* mpSpooler = nullptr;
    int mShownDeck = 0;
};

// The truck page: the truck spins, stops, drops, twists to the new setting
// and rises again.
class TruckPage : public BoardPage {
public:
    TruckPage();
    ~TruckPage() override;
    TruckPage(const TruckPage&) = delete;
    TruckPage& operator=(const TruckPage&) = delete;

    void update() override;
    void draw(int x, int y) override;
    void handleDirection(int dir) override;

    Font mFont;
    CItem mItems[2];
    int mRegion = -1;
    int mSetting = 1;
    int mShownSetting = 1;
    int mState = 0;
    int mDrop = -120;
    int mSpin = 0;
    int mTwist = 0;
};

// The 3D viewer on the right with its arrows; its mode is the page shown.
class BoardViewer : public ScreenElement {
public:
    BoardViewer(int homeX, int homeY);
    ~BoardViewer() override;
    BoardViewer(const BoardViewer&) = delete;
    BoardViewer& operator=(const BoardViewer&) = delete;

    void update() override;
    void draw(int x, int y) override;
    void handleDirection(int dir);
    void setMode(int mode);
    void onPurchase(int set, int deck);

    BoardPage* mpPages[2] = {};
    int mWidth = 250;
    int mHeight = 180;
    Sprite2* mpArrows[4] = {};
    int mBlink = 0;
    int mMode = 0;
    SViewport mViewport{};
};

// The cash and the shown deck's price, in career mode.
class EquipCashPanel : public ScreenElementList {
public:
    EquipCashPanel(int homeX, int homeY, int startX, int startY);
    ~EquipCashPanel() override = default;
    void update() override;
    void show(bool shown);

    int mRememberedHomeX;
    bool mShown = true;
    Font mLabelFont;
    Font mAmountFont;
    MoneyElement* mpCash = nullptr;
    MoneyElement* mpCost = nullptr;
    int mLastSet = -1, mLastDeck = -1, mLastCash = -1;
};

// Four bars: the shown deck's three stats against the best owned deck's, and
// the truck setting.
class EquipStatsPanel : public ScreenElement {
public:
    EquipStatsPanel(int homeX, int homeY);
    ~EquipStatsPanel() override;
    EquipStatsPanel(const EquipStatsPanel&) = delete;
    EquipStatsPanel& operator=(const EquipStatsPanel&) = delete;
    void update() override;
    void draw(int x, int y) override;

    LightBar* mpBars[4] = {};
    Sprite2* mpDots = nullptr;
    Font mFont;
};

// The shown deck's name, which slides off to the left and back with the next.
class DeckNamePanel : public ScreenElementList {
public:
    enum { kSwap = 0, kIdle = 1, kLeaving = 3 };
    DeckNamePanel(int homeX, int homeY);
    ~DeckNamePanel() override = default;
    void follow(int set, int deck);

    SlidingTextElement* mpText = nullptr;
    Font mFont;
    int mRememberedHomeX;
    int mShownSet = 0, mShownDeck = 0;
    int mTargetSet = -1, mTargetDeck = -1;
    int mPhase = kIdle;
};

class EquipSelectScreen : public ScreenElementList {
public:
    EquipSelectScreen();
    ~EquipSelectScreen() override;
    EquipSelectScreen(const EquipSelectScreen&) = delete;
    EquipSelectScreen& operator=(const EquipSelectScreen&) = delete;

    void update() override;
    // The dialog, the elements and the background behind them.
    void drawScreen();
    // Done once a deck was chosen or triangle pressed; *out 1 or -1.
    bool isDone(int* out);

    int mMode = 0;
    BoardViewer* mpViewer = nullptr;
    DeckNamePanel* mpName = nullptr;
    EquipCashPanel* mpCash = nullptr;
    int mDialogState = 0;
    bool mDone = false;
    YesNoDialog* mpDialog = nullptr;
    Font mScreenFont;
    Font mDialogFont;
    D3DSprite* mpBackground = nullptr;
    PromptScreenElement* mpPrompts[6] = {};
    ScreenElementLayoutEditor* mpLayoutEditor = nullptr;
};
