// The memory-card manager: the card in slot 1 (its directory, this game's
// files with their 512-byte save headers, saving, loading, formatting and
// deleting) and the one card screen through which careers, replays and parks
// are saved and loaded. The screen lives inside its caller's own loop.
#pragma once

#include <cstdint>

#include "game/front/menuitem.h"
#include "pc/pclibcard.h"
#include "render/font.h"
#include "render/screenelement.h"

class ListMenu;
class NameControl;
class PromptScreenElement;
class ScrollingMenu;

// Card layer start-up and shut-down.
void MMU_InitCards();
void MMU_StopCards();
// A new career clears the card's two career flags: a career loaded from the
// card, and the one the in-game menu reads.
void MMU_ClearCareerFlags();

// Replay files: one image of kReplayImageSize bytes per player, each starting
// with its replay header.
// Writes the replay buffers (the second when it exists) to the named file in
// the working folder, headers built first. 0 when written; -1 when there is
// no first buffer or the file cannot be created, written or closed (logged).
int MMU_SaveReplayToDisk(const char* name);
// Reads the named replay file from the data folder and takes its first
// header's players, skater ids, level and game type for the level start, and
// its frame count and highlights into the first replay state. Returns the
// players, 0 when the file is not a replay file or its header cannot be played.
int MMU_LoadReplayHeaderFromCD(const char* name);
// Reads the named replay file from the data folder into the given buffers
// (player2 may be null): 0 when read, -1 (nothing copied) when the file is
// missing or not one or two images long.
int MMU_LoadReplayFromCD(void* player1, void* player2, const char* name);

// Save kinds.
constexpr int kMemCardCareer = 1;
constexpr int kMemCardReplay1 = 2;
constexpr int kMemCardReplay2 = 3;
constexpr int kMemCardPark = 4;
constexpr int kMemCardOther = 5;

// Card geometry.
constexpr int kMemCardBlocks = 15;
constexpr int kMemCardBlockBytes = 8192;
constexpr int kMemCardHeaderBytes = 512;
constexpr int kMemCardTransfer = 128; // every transfer is a multiple of this
constexpr int kMemCardMaxBuffers = 4;
constexpr int kMemCardTitleBytes = 15;
constexpr int kMemCardNameBytes = 20;

// Card status.
constexpr int kCardReady = 0;
constexpr int kCardNone = 1;
constexpr int kCardUnformatted = 2;
constexpr int kCardBad = 3;
constexpr int kCardNew = 4;

// Blocks a file of the kind takes; another kind is reported and takes 1.
int MMU_BlocksForKind(int kind);
// Fills a 512-byte save header: "SC", 0x11, the block count, a zeroed title,
// the 32-byte palette and three copies of the 128-byte icon image.
void MMU_BuildSaveHeader(char* header, int blocks, const char* palette, const char* image);
// Writes the kind's full-width title prefix at `title` (the header's 64-byte
// title field); returns its length (28, or 24 for parks).
int MMU_WriteTitlePrefix(char* title, int kind);
int MMU_TitlePrefixLength(int kind);

class MemCard : public CClass {
public:
    MemCard();
    ~MemCard() override = default;

    // The non-blocking poll: keeps a presence check running and takes its
    // result into the card status; clears or sets *scanning.
    void MMU_PollCard(int* scanning);
    void MMU_WaitCard();
    // Reads the directory, keeps this game's files of the kind (0 all) and
    // their titles. 0, or -1 when a title read does not start.
    int MMU_ScanCard(int kind);
    // A directory name for a new file of the kind (room for 20 bytes).
    void MMU_MakeUniqueFileName(char* name, int kind);
    // Index equal to the file count: a new file. True on success.
    bool MMU_SaveFile(const char* title, int index, int kind);
    bool MMU_LoadFile(int index, int kind);
    bool MMU_FormatCard();
    bool MMU_DeleteFile(int index);
    void AddSaveBuffer(void* buffer, int size);

    // Queries by file index; an index outside the list is reported and refused.
    const char* MMU_GetTitle(int index);
    int MMU_GetFileKind(int index);
    bool MMU_GetFileDescription(int index, char* description, int* blocks);
    bool MMU_FindTitle(const char* title);
    bool MMU_FindFileName(const char* name);
    int MMU_IndexOfFileName(const char* name);
    int MMU_CountFilesOfKind(int kind);
    int fileCount() const { return mFileCount; }
    int freeBlocks() const { return mFreeBlocks; }
    int cardStatus() const { return mCardStatus; }

    DIRENTRY mDirectory[kMemCardBlocks] = {};
    int32_t mKind[kMemCardBlocks] = {};
    char mTitle[kMemCardBlocks][kMemCardTitleBytes + 1] = {};
    int32_t mFileCount = 0;
    int32_t mCardStatus = kCardNone;
    int32_t mFreeBlocks = 0;
    int32_t mBufferCount = 0;
    void* mBuffers[kMemCardMaxBuffers] = {};
    int32_t mSizes[kMemCardMaxBuffers] = {};

private:
    bool IndexOk(int index) const;
    bool WriteAll(const char* name, int kind, int blocks, const char* title);
};

// The button prompts along the foot of the card screen.
class MemCardPromptBar : public ScreenElementList {
public:
    MemCardPromptBar();
    ~MemCardPromptBar() override;
    // Bits 2 select, 4 delete, 8 accept, 16 back: set bits slide into view.
    void setMask(int mask);

    Font font;
    PromptScreenElement* prompts[4] = {};
};

class MemCardScreen : public ScreenElementList {
public:
    MemCardScreen(int kind, int action, int withPrompts);
    ~MemCardScreen() override;
    MemCardScreen(const MemCardScreen&) = delete;
    MemCardScreen& operator=(const MemCardScreen&) = delete;

    void update() override;
    void draw(int x, int y) override;
    // 0 running, 1 done, 2 back: a triggered back button is taken here.
    int result();

    void browse();
    void buildFileList();
    void updateTexts();
    void setPromptMask(int mask);
    void setBanner(const char* text) { banner->setString(text); }
    void askYesNo(int state);

    MemCard card;
    Font font;
    TextScreenElement* banner;
    TextScreenElement* blocksNeeded;
    TextScreenElement* blocksFree;
    ScrollingMenu* fileList = nullptr;
    TextMenuProperties ownKind;
    TextMenuProperties otherKind;
    MenuItem* fileItems[kMemCardBlocks + 1] = {};
    int fileItemCount = 0;
    int scanning = 1;
    int displayState = 0;
    int kind;
    ListMenu* yesNo;
    MenuItem* yesNoItems[2] = {};
    NameControl* nameEntry;
    int busyDelay = 0;
    int action; // 1 save, 0 load
    int countdown = 0;
    int resultCode = 0;
    MemCardPromptBar* promptBar = nullptr;

private:
    bool busyOperation();
};

// The card screen. Opened to save the career, the replay of one or two
// players or a park, or to load a career or a park; the caller alternates
// update (0 running, 1 done, 2 back) and draw until the update ends it, then
// frees it with that result, which gives the caller's done or back code.
void MMU_InitSaveCareerScreen(int backCode, int doneCode, int withPrompts);
void MMU_InitSaveReplayScreen(int backCode, int doneCode, int players, int withPrompts);
// Codes 18 (back) and 14 (done).
void MMU_InitSaveParkScreen(void* buffer, int size, int withPrompts);
void MMU_InitLoadCareerScreen();
void MMU_InitLoadParkScreen(void* buffer, int size);
int MMU_UpdateIngameScreen();
void MMU_DrawIngameScreen();
int MMU_FreeIngameScreen(int result);
// Tests: the current card screen, or null.
MemCardScreen* MMU_CurrentScreen();
