// Memory-card saves: the career and replays as card files of 8192-byte
// blocks, each with a 512-byte title and icon header; and replay files in the
// card layout read from the data folder.
#pragma once

#include <cstdint>

constexpr int kCardHeaderBytes = 512;
constexpr int kCardBlockBytes = 8192;
constexpr int kCardBlocks = 15;
// The data part of an image starts here; its checksum sits at kCardChecksumOffset.
constexpr int kCardDataOffset = 640;
constexpr int kCardChecksumOffset = 566;
constexpr int kCardCareerImageBytes = 3712;
constexpr int kCardCareerDataBytes = 3072;
constexpr int kCardReplayImageBytes = 24576;
constexpr int kCardReplayDataBytes = kCardReplayImageBytes - kCardDataOffset;
// How many state-machine steps wait for a ready card.
constexpr int kCardReadyPolls = 201;

// A directory entry of the card.
struct SCardDirEntry {
    char Name[20];
    int32_t Attributes;
    int32_t Size;
    uint32_t Next;
    int32_t Head;
    char System[4];
};
static_assert(sizeof(SCardDirEntry) == 40);

// Kinds of directory entries.
enum { CARD_CAREER = 0, CARD_REPLAY = 1, CARD_OTHER = 3 };

// The card module's state as at program start.
struct SCardState {
    int32_t State = 0;
    int32_t Pending = 0;
    int32_t Result = 0;
    int32_t Ready = 0;
    int32_t Polls = 0;
    // Software events done, error, timeout, new card; then the hardware ones.
    long Events[8] = {};
    SCardDirEntry Directory[kCardBlocks] = {};
    int32_t Kinds[kCardBlocks] = {};
    int32_t NextSaveNumber = 0;
    // 1 after a career was loaded from the card; the second flag the in-game
    // menu reads, which nothing sets.
    int32_t CareerFromCard = 0;
    int32_t CareerFlag2 = 0;
    // The file names, their last two characters the title's hash.
    char CareerName[25] = "bu00:BACRVL-00001ZKRLGxx";
    char ReplayName[25] = "bu00:BACRVL-00001ZKRLVxx";
};
extern SCardState gCard;

void Card_Init(int mode);
void Card_Exit();
// One step of the card state machine for port x 16 + slot: 1 card ready, 2 a
// new card was found, -1 no card, -2 a new card during the load, -3 error;
// 0 while no result is published.
int Card_Status(int port, int slot);
// 0 once the card is ready; 1 after kCardReadyPolls steps without it.
int Card_WaitReady();
int Card_SaveExists(int kind);
// Kind 0 career, 1 replay; 0 on success, 1 on failure.
int Card_Save(int kind, int blocks);
int Card_Load(int kind, void* buffer, void* buffer2);
int Card_SaveReplayToHost(int kind, const char* name);
int Card_LoadReplayHeaderFromCD(const char* name);
// 0 when read, 1 (nothing copied) when the file is missing or not one or
// two replay images long.
int Card_LoadReplayFromCD(void* buffer, void* buffer2, const char* name);
int Card_Directory(int port, int slot);
int Card_ReadHeader(const char* name, void* header);
int Card_Check(int port, int slot);
int Card_LoadBestCareer();
void Card_FindNextSaveNumber();
// A new career: neither flag.
void Card_ClearCareerFlags();

// The formats.
void Card_BuildHeader(uint8_t* header, int blocks, const uint16_t* clut, const uint8_t* icon);
// The save's title (kind 0 career, 1 replay) with the save name, into a header.
void Card_BuildTitle(uint8_t* header, int kind);
// Two characters 'A'..'Z', '0'..'5' from the title's 16-bit units up to a zero
// unit (at most the title's 64 bytes).
void Card_NameHash(const uint8_t* title, char* out);
uint16_t Card_Checksum(const uint8_t* data, int length);
// Images as saved: the career (kCardCareerImageBytes) and a player's replay
// (kCardReplayImageBytes, the card header only on the first player's).
void Card_BuildCareerImage(uint8_t* image);
void Card_BuildReplayImage(uint8_t* image, int player);
// The checksum at kCardChecksumOffset matches the data part of that length.
bool Card_ImageChecksumOk(const uint8_t* image, int dataBytes);

// Tests: the module as at program start.
void Card_ResetForTest();
