/*
 * Saves and loads careers and replays on a memory card. Card_Init must open the events first;
 * Card_Status then moves a small state machine on by one step a call, and Card_WaitReady drives it
 * until the card can be used. An image is a header, whose title also yields the last two
 * characters of the file name, followed by data covered by a checksum. The current file names in
 * gCard are shared: saving, searching and scanning all rewrite them, so a name has to be selected
 * just before the load that uses it. The most recent career is the one with the highest save
 * counter.
 */
#include "game/card.h"

#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/utils.h"
#include "game/career.h"
#include "game/front/rfront.h"
#include "game/replay.h"
#include "pc/pchost.h"
#include "pc/pclibapi.h"
#include "pc/pclibcard.h"
#include "pc/pclibetc.h"
#include "platform/reset.h"
#include "runtime/debug.h"

SCardState gCard;

namespace {

// The order matches kEventSpecs and the event handles. Poll returns the index plus one: 1 done, 2
// error, 3 timeout, 4 new card, and 0 for nothing yet.
enum { EV_DONE, EV_ERROR, EV_TIMEOUT, EV_NEWCARD };
constexpr long kEventSpecs[4] = {0x0004, 0x8000, 0x0100, 0x2000};
constexpr unsigned long kSoftwareEvents = 0xF4000001;
constexpr unsigned long kHardwareEvents = 0xF0000011;
// A software poll that has run this long reports an error.
constexpr int kPollLimit = 120;
// Hardware waits of this platform's card layer never see an event: bounded.
constexpr int kHardwareWaitPolls = 201;
constexpr int kSaveAttempts = 16;
constexpr int kHeaderAttempts = 8;
// Offset of the save counter in a career image.
constexpr int kSaveCounterOffset = kCardDataOffset + 2170;
// Where the player's name starts in a header (inside the title).
constexpr int kTitleNameOffset = 32;

// This program's icons: a framed square, one palette per kind.
constexpr uint16_t kCareerClut[16] = {0x0000, 0x7FFF, 0x5400, 0x2A00};
constexpr uint16_t kReplayClut[16] = {0x0000, 0x7FFF, 0x001F, 0x0010};
// Draws 16 by 16 pixels at 4 bits each into a static buffer, refilled with the same picture on
// each call.
const uint8_t* Icon()
{
    static uint8_t icon[128];
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x += 2) {
            // The border is colour 1 and the inside cycles through 1 to 3. The left pixel goes in
            // the low half of the byte: at y = 1, pixels 2 and 3 are 1 and 2, so byte 9 is 0x21.
            const auto px = [&](int xx) { return (y == 0 || y == 15 || xx == 0 || xx == 15) ? 1 : (xx + y) % 3 + 1; };
            icon[y * 8 + x / 2] = uint8_t(px(x) | px(x + 1) << 4);
        }
    return icon;
}

// Stores the low byte first whatever the host's byte order; Get16 reads it back as a signed value.
void Put16(uint8_t* p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
int16_t Get16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }

int Channel(int port, int slot) { return port * 16 + slot; }

// Tests all four events even after a hit, because testing an event also resets it; if several have
// arrived, the last in the list is returned. Only software polls are counted, so whoever starts a
// software request must set Polls to 0.
int Poll(bool software)
{
    int got = 0;
    for (int e = 0; e < 4; e++)
        if (TestEvent(gCard.Events[(software ? 0 : 4) + e]) == 1)
            got = e + 1;
    if (!software)
        return got;
    const int polls = gCard.Polls++;
    return polls >= kPollLimit ? 2 : got;
}

// Testing an event is what clears it. Run before a request, so that an old result is not taken for
// the new one.
void ClearEvents(bool software)
{
    for (int e = 0; e < 4; e++)
        TestEvent(gCard.Events[(software ? 0 : 4) + e]);
}

// The first hardware event, or 3 (timeout) when none comes.
int WaitHwEvent()
{
    for (int i = 0; i < kHardwareWaitPolls; i++) {
        const int e = Poll(false);
        if (e != 0)
            return e;
        // Spaces the polls one vertical blank apart, which gives the wait a length in time.
        VSync(0);
    }
    return 3;
}

// The card's file layer: bytes moved, or a failure.
bool CardRead(const char* name, void* buffer, int offset, int bytes)
{
    return PSXSTUB_CardReadFile(0, name, buffer, offset, bytes) == bytes;
}
bool CardWrite(const char* name, const void* buffer, int offset, int bytes)
{
    return PSXSTUB_CardWriteFile(0, name, buffer, offset, bytes) == bytes;
}
bool CardExists(const char* name)
{
    // A file counts as present when its first byte can be read.
    uint8_t byte = 0;
    return CardRead(name, &byte, 0, 1);
}

char* NameOf(int kind) { return kind == CARD_CAREER ? gCard.CareerName : gCard.ReplayName; }

// The hash of a header's title into the name of its kind.
void NameFromHeader(const uint8_t* header, int kind)
{
    char hash[2];
    Card_NameHash(header + 4, hash);
    char* name = NameOf(kind);
    // The two hash characters sit at 22 and 23 here but at 17 and 18 in a directory entry, which
    // lacks the five characters of the "bu00:" device prefix.
    name[22] = hash[0];
    name[23] = hash[1];
}

// A directory entry's hash characters into both names.
void SelectEntry(const SCardDirEntry& e)
{
    for (char* name : {gCard.CareerName, gCard.ReplayName}) {
        name[22] = e.Name[17];
        name[23] = e.Name[18];
    }
}

// Must come after the last change to the data part. Header bytes are outside the sum, so they may
// still change afterwards.
void StoreChecksum(uint8_t* image, int dataBytes)
{
    Put16(image + kCardChecksumOffset, Card_Checksum(image + kCardDataOffset, dataBytes));
}

// Checks the image of one player read into `buffer` (size bytes).
bool LoadImage(const char* name, uint8_t* buffer, int offset, int size, int dataBytes)
{
    // The buffer is overwritten before the checksum is looked at, so after a failure its old
    // contents are gone.
    if (!CardRead(name, buffer, offset, size))
        return false;
    return Card_ImageChecksumOk(buffer, dataBytes);
}

} // namespace

// ---------------------------------------------------------------------------
// Formats.

void Card_BuildHeader(uint8_t* header, int blocks, const uint16_t* clut, const uint8_t* icon)
{
    // Clears the title along with the rest, so Card_BuildTitle has to be called after this
    // function.
    std::memset(header, 0, kCardHeaderBytes);
    header[0] = 'S';
    header[1] = 'C';
    header[2] = 0x11;
    header[3] = uint8_t(blocks);
    for (int i = 0; i < 16; i++)
        Put16(header + 96 + 2 * i, clut[i]);
    // The three animation frames are the same picture, so the icon stands still.
    for (int i = 0; i < 3; i++)
        std::memcpy(header + 128 + 128 * i, icon, 128);
}

void Card_BuildTitle(uint8_t* header, int kind)
{
    uint8_t* t = header + 4;
    std::memset(t, 0, 64);
    int at = 0;
    // Full-width capitals are two bytes in Shift-JIS, 0x82 and then 0x60 upwards: 'C' becomes 0x82
    // 0x62.
    const auto wide = [&](char c) {
        t[at++] = 0x82;
        t[at++] = uint8_t(0x60 + (c - 'A'));
    };
    const auto mark = [&](uint8_t lo) {
        t[at++] = 0x81;
        t[at++] = lo;
    };
    for (char c : {'Z', 'K', 'R', 'L'})
        wide(c);
    mark(0x40);
    // Both words have six letters, and that matters: the fixed part is 14 characters or 28 bytes,
    // which from offset 4 ends exactly at kTitleNameOffset, where the name is copied.
    for (const char* w = kind == CARD_CAREER ? "CAREER" : "REPLAY"; *w; w++)
        wide(*w);
    mark(0x40);
    mark(0x5B);
    mark(0x40);
    char name[2 * kSaveNameLength + 1] = {};
    RFront_AsciiToSjis(name);
    std::memcpy(header + kTitleNameOffset, name, 2 * kSaveNameLength);
}

// Folds the title into ten bits and writes them as two characters from A-Z and 0-5. A title
// holding only a full-width Z (0x82 0x79) hashes to 0x79 = 121, split into 3 and 25, which is
// "DZ". With 1024 results, different titles can end in the same file name.
void Card_NameHash(const uint8_t* title, char* out)
{
    uint32_t h = 0;
    for (int i = 0; i < 32; i++) {
        const uint32_t u = uint32_t(title[2 * i] | title[2 * i + 1] << 8);
        // An empty pair marks the end of the title, so the zero filling behind it does not enter
        // the hash.
        if (u == 0)
            break;
        h = (((h >> 10) + (h << 2)) ^ (u >> 8)) & 0xFFFF;
    }
    h &= 1023;
    const auto character = [](uint32_t v) { return char(v < 26 ? 'A' + v : '0' + (v - 26)); };
    out[0] = character(h >> 5);
    out[1] = character(h & 31);
}

// Adds each byte as a signed value plus one, modulo 65536. The extra one makes the length count:
// 100 zero bytes sum to 100, not 0.
uint16_t Card_Checksum(const uint8_t* data, int length)
{
    uint16_t sum = 0;
    for (int i = 0; i < length; i++)
        sum = uint16_t(sum + int8_t(data[i]) + 1);
    return sum;
}

bool Card_ImageChecksumOk(const uint8_t* image, int dataBytes)
{
    // Get16 is signed, so the computed sum is cast the same way; otherwise sums from 0x8000 up
    // would not match.
    return Get16(image + kCardChecksumOffset) == int16_t(Card_Checksum(image + kCardDataOffset, dataBytes));
}

void Card_BuildCareerImage(uint8_t* image)
{
    std::memset(image, 0, kCardCareerImageBytes);
    // Player 0's replay buffer, if there is one, supplies the part ahead of the career data. The
    // headers are written over it next, so this copy has to come first.
    if (const uint8_t* a = ReplayStates[0].pBuffer)
        std::memcpy(image, a, kCardDataOffset);
    SReplayHeader h{};
    Replay_BuildSaveHeader(&h, 0);
    Replay_WriteHeader(image + kCardHeaderBytes, h);
    Card_BuildHeader(image, 1, kCareerClut, Icon());
    Card_BuildTitle(image, CARD_CAREER);
    std::memcpy(image + kCardDataOffset, &CareerSave, kCareerSaveBytes);
    StoreChecksum(image, kCardCareerDataBytes);
}

// Makes one player's image; any number other than 1 means the first player. It starts from the
// replay buffer, or from zeros without one, and then replaces the headers.
void Card_BuildReplayImage(uint8_t* image, int player)
{
    const uint8_t* buffer = ReplayStates[player == 1 ? 1 : 0].pBuffer;
    if (buffer != nullptr)
        std::memcpy(image, buffer, kCardReplayImageBytes);
    else
        std::memset(image, 0, kCardReplayImageBytes);
    SReplayHeader h{};
    Replay_BuildSaveHeader(&h, player == 1 ? 1 : 0);
    Replay_WriteHeader(image + kCardHeaderBytes, h);
    // Only the first image carries the card header and title, because the second player's image
    // follows it in the same file. One image counts as 3 blocks, two as 6.
    if (player != 1) {
        const int blocks = ReplayStates[1].pBuffer != nullptr ? 6 : 3;
        Card_BuildHeader(image, blocks, kReplayClut, Icon());
        Card_BuildTitle(image, CARD_REPLAY);
    }
    StoreChecksum(image, kCardReplayDataBytes);
}

// ---------------------------------------------------------------------------
// The card.

void Card_Init(int mode)
{
    InitCARD(mode);
    StartCARD();
    _bu_init();
    // Events are opened and closed inside a critical section, as the console's kernel requires.
    EnterCriticalSection();
    for (int e = 0; e < 4; e++) {
        // Software events take handles 0 to 3 and hardware events 4 to 7; Poll and ClearEvents
        // pick the group by that offset.
        gCard.Events[e] = OpenEvent(kSoftwareEvents, kEventSpecs[e], 0x2000, nullptr);
        gCard.Events[4 + e] = OpenEvent(kHardwareEvents, kEventSpecs[e], 0x2000, nullptr);
    }
    ExitCriticalSection();
    for (long e : gCard.Events)
        EnableEvent(e);
    gCard.State = 0;
    gCard.Ready = 0;
}

void Card_Exit()
{
    EnterCriticalSection();
    for (long e : gCard.Events)
        CloseEvent(e);
    ExitCriticalSection();
}

// Takes one step per call and returns the last finished result meanwhile. States: 0 asks for the
// card, 1 awaits the answer, 2 starts the directory load, 3 awaits that, 4 publishes. Results are
// 1 for a usable card, 2 for a newly inserted one, -1 for a timeout, -2 when the load reports a
// new card and -3 for other errors.
int Card_Status(int port, int slot)
{
    const int channel = Channel(port, slot);
    switch (gCard.State) {
    case 0:
        _card_info(channel);
        // Restarts the poll limit, so each request gets its full 120 polls.
        gCard.Polls = 0;
        gCard.Result = 0;
        gCard.State = 1;
        break;
    case 1:
        switch (Poll(true)) {
        case 0: return gCard.Result;
        case 1:
            gCard.Pending = 1;
            // A card whose directory is already loaded needs no second load, so its result is
            // published next.
            gCard.State = gCard.Ready ? 4 : 2;
            return gCard.Result;
        case 3:
            gCard.Pending = -1;
            gCard.Ready = 0;
            break;
        case 4:
            // The career in memory did not come from this card, so the mark that says so is
            // dropped.
            gCard.CareerFromCard = 0;
            gCard.Pending = 2;
            // Old hardware events go first, so that WaitHwEvent sees the answer to this clear and
            // not an earlier one.
            ClearEvents(false);
            _card_clear(channel);
            WaitHwEvent();
            gCard.Ready = 0;
            gCard.State = 2;
            return gCard.Result;
        default:
            gCard.Pending = -3;
            gCard.Ready = 0;
            break;
        }
        gCard.State = 4;
        break;
    case 2:
        ClearEvents(true);
        _card_load(channel);
        gCard.Polls = 0;
        gCard.State = 3;
        break;
    case 3:
        switch (Poll(true)) {
        case 0: return gCard.Result;
        // Pending is left alone: it still holds 1 or 2 from state 1, which tells a known card from
        // a new one.
        case 1: gCard.Ready = 1; break;
        case 3:
            gCard.Pending = -1;
            gCard.Ready = 0;
            break;
        case 4:
            gCard.Pending = -2;
            gCard.Ready = 0;
            break;
        default:
            gCard.Pending = -3;
            gCard.Ready = 0;
            break;
        }
        gCard.State = 4;
        break;
    default:
        // Only here does a new result become visible; going back to state 0 makes the next call
        // begin a fresh check.
        gCard.Result = gCard.Pending;
        gCard.State = 0;
        break;
    }
    return gCard.Result;
}

// Returns 0 when the card is ready and 1 when it gives up. Clearing Ready first forces a new
// directory load even if the card was usable a moment ago.
int Card_WaitReady()
{
    gCard.State = 0;
    gCard.Ready = 0;
    for (int i = 0; i < kCardReadyPolls; i++) {
        VSync(0);
        Card_Status(0, 0);
        if (gCard.Ready) {
            // Ready goes up one step before Card_Status would publish the result, so it is set by
            // hand.
            gCard.Result = 1;
            return 0;
        }
    }
    gCard.Result = 0;
    return 1;
}

int Card_SaveExists(int kind)
{
    const int k = kind == CARD_CAREER ? CARD_CAREER : CARD_REPLAY;
    uint8_t header[kCardHeaderBytes];
    // The block count does not matter here: only the title is hashed into the file name. As a side
    // effect that name becomes the current one for its kind.
    Card_BuildHeader(header, 1, k == CARD_CAREER ? kCareerClut : kReplayClut, Icon());
    Card_BuildTitle(header, k);
    NameFromHeader(header, k);
    if (Card_WaitReady() != 0)
        return 0;
    return CardExists(NameOf(k)) ? 1 : 0;
}

int Card_Save(int kind, int blocks)
{
    ASSERT_HERE(kind == CARD_CAREER || kind == CARD_REPLAY, "not implemented");
    if (kind != CARD_CAREER && kind != CARD_REPLAY)
        return 1;
    if (Card_WaitReady() != 0)
        return 1;
    const bool career = kind == CARD_CAREER;
    const bool two = !career && ReplayStates[1].pBuffer != nullptr;
    const int imageBytes = career ? kCardCareerImageBytes : kCardReplayImageBytes;
    auto* images = static_cast<uint8_t*>(Mem_New(imageBytes * (two ? 2 : 1), BIGHEAP, 1, nullptr));
    if (career) {
        // The search loads every career on the card and so changes the current name; the name for
        // this save is therefore set afterwards, from the finished header.
        Card_FindNextSaveNumber();
        CareerSave.SaveCounter = int16_t(gCard.NextSaveNumber);
        Card_BuildCareerImage(images);
    } else {
        Card_BuildReplayImage(images, 0);
        if (two)
            Card_BuildReplayImage(images + imageBytes, 1);
    }
    // The caller's block count replaces the one the image builder wrote.
    images[3] = uint8_t(blocks);
    NameFromHeader(images, kind);
    const char* name = NameOf(kind);
    int result = 1;
    for (int attempt = 0; attempt < kSaveAttempts && result != 0; attempt++) {
        if (!career)
            erase(name);
        if (PSXSTUB_CardCreateFile(0, name, blocks) != 0) {
            // The file could not be created: wait, move the card check on a step and try again. A
            // failed write, in contrast, ends the loop with result 1.
            Pause(2);
            Card_Status(0, 0);
            continue;
        }
        ClearEvents(true);
        const int total = imageBytes * (two ? 2 : 1);
        result = CardWrite(name, images, 0, total) ? 0 : 1;
        break;
    }
    Mem_Delete(images);
    return result;
}

// Returns 0 on success, for kind 3 without touching the card. The file read is the one currently
// named for the kind, so SelectEntry, Card_SaveExists or Card_Save decides which save this is.
int Card_Load(int kind, void* buffer, void* buffer2)
{
    if (kind == 3)
        return 0;
    if (Card_WaitReady() != 0)
        return 1;
    const char* name = NameOf(kind == CARD_CAREER ? CARD_CAREER : CARD_REPLAY);
    ClearEvents(true);
    auto* b = static_cast<uint8_t*>(buffer);
    switch (kind) {
    case 0:
        ASSERT_HERE(buffer2 == nullptr, "error");
        return LoadImage(name, b, 0, kCardCareerImageBytes, kCardCareerDataBytes) ? 0 : 1;
    case 1:
        if (!LoadImage(name, b, 0, kCardReplayImageBytes, kCardReplayDataBytes))
            return 1;
        // The second player's image lies directly behind the first and has its own checksum.
        if (buffer2 != nullptr && !LoadImage(name, static_cast<uint8_t*>(buffer2), kCardReplayImageBytes,
                                             kCardReplayImageBytes, kCardReplayDataBytes))
            return 1;
        return 0;
    // Reads only the part ahead of the data, so there is no checksum to test.
    case 2: return CardRead(name, b, 0, kCardDataOffset) ? 0 : 1;
    default: return 1;
    }
}

int Card_SaveReplayToHost(int kind, const char* name)
{
    ASSERT_HERE(kind == CARD_REPLAY, "not implemented");
    if (kind != CARD_REPLAY || name == nullptr)
        return 1;
    const bool two = ReplayStates[1].pBuffer != nullptr;
    // One image buffer is enough, as each player's image is written before the next is built.
    auto* image = static_cast<uint8_t*>(Mem_New(kCardReplayImageBytes, BIGHEAP, 1, nullptr));
    PCinit();
    const int file = PCcreat(name, 0);
    bool ok = file >= 0 && PClseek(file, 0, 0) == 0;
    for (int player = 0; ok && player < (two ? 2 : 1); player++) {
        Card_BuildReplayImage(image, player);
        ok = PCwrite(file, image, kCardReplayImageBytes) == kCardReplayImageBytes;
    }
    // An opened file is closed even after a failed write, and a failing close makes the whole save
    // fail.
    if (file >= 0)
        ok = PCclose(file) == 0 && ok;
    Mem_Delete(image);
    if (!ok)
        DEBUG_printf("Could not write %s\n", name);
    return ok ? 0 : 1;
}

int Card_LoadReplayHeaderFromCD(const char* name)
{
    int size = 0;
    uint8_t* file = Replay_LoadFile(name, kCardReplayImageBytes, &size);
    if (file == nullptr)
        return 0;
    const int players = Replay_TakeHeader(file + kCardHeaderBytes, name);
    Mem_Delete(file);
    return players;
}

int Card_LoadReplayFromCD(void* buffer, void* buffer2, const char* name)
{
    if (buffer == nullptr)
        return 1;
    int size = 0;
    uint8_t* file = Replay_LoadFile(name, kCardReplayImageBytes, &size);
    if (file == nullptr)
        return 1;
    std::memcpy(buffer, file, kCardReplayImageBytes);
    // A wrong checksum is only reported; the copied data stays in the buffer and the call still
    // returns 0.
    if (!Card_ImageChecksumOk(file, kCardReplayDataBytes))
        DEBUG_printf("\nChecksum error for 1P in Card_LoadReplayFromCD()");
    // The second buffer is filled only when the file is exactly two images long; otherwise it
    // keeps its contents.
    if (buffer2 != nullptr && size == 2 * kCardReplayImageBytes) {
        const uint8_t* second = file + kCardReplayImageBytes;
        std::memcpy(buffer2, second, kCardReplayImageBytes);
        if (!Card_ImageChecksumOk(second, kCardReplayDataBytes))
            DEBUG_printf("\nChecksum error for 2P in Card_LoadReplayFromCD()");
    }
    Mem_Delete(file);
    return 0;
}

// Records the files with their kinds and returns the number of free blocks: a one-block and a
// three-block file leave kCardBlocks - 4.
int Card_Directory(int port, int slot)
{
    // Slots past the last file keep old directory entries, so resetting every kind is what stops
    // callers from using them.
    for (int32_t& k : gCard.Kinds)
        k = CARD_OTHER;
    char pattern[16];
    std::snprintf(pattern, sizeof pattern, "bu%1d%1d:*", port & 0xF, slot & 0xF);
    int64_t total = 0;
    SCardDirEntry entry{};
    // The library fills the entry through this view, so SCardDirEntry must keep the layout of
    // DIRENTRY.
    auto* e = reinterpret_cast<DIRENTRY*>(&entry);
    // The card holds at most 15 files: a scan that finds more stops there.
    DIRENTRY* found = firstfile(pattern, e);
    for (int i = 0; found != nullptr && i < kCardBlocks; i++, found = nextfile(e)) {
        entry.Name[sizeof entry.Name - 1] = '\0';
        // Copied out because nextfile writes the next file into the same entry.
        gCard.Directory[i] = entry;
        total += entry.Size;
        if (Utils_StrNEqualNoCase(entry.Name, "BACRVL-00001ZKRLG", 17))
            gCard.Kinds[i] = CARD_CAREER;
        else if (Utils_StrNEqualNoCase(entry.Name, "BACRVL-00001ZKRLV", 17))
            gCard.Kinds[i] = CARD_REPLAY;
    }
    return kCardBlocks - int(total / kCardBlockBytes);
}

int Card_ReadHeader(const char* name, void* header)
{
    char full[32];
    std::snprintf(full, sizeof full, "bu00:%s", name != nullptr ? name : "");
    for (int attempt = 0; attempt < kHeaderAttempts; attempt++) {
        if (!CardExists(full)) {
            // Marks the header as not found in its first two bytes. A later attempt that reads the
            // file overwrites the mark; after eight misses it remains and the call returns 1.
            Put16(static_cast<uint8_t*>(header), 0x6666);
            Pause(1);
            Card_Status(0, 0);
            continue;
        }
        ClearEvents(true);
        return CardRead(full, header, 0, kCardHeaderBytes) ? 0 : 1;
    }
    return 1;
}

// Formats the card in the given slot, which wipes the files on it. Returns 1 when done, -1 when no
// event came in time and -3 for other failures.
int Card_Check(int port, int slot)
{
    ClearEvents(false);
    char device[8];
    std::snprintf(device, sizeof device, "bu%1d%1d:", port & 0xF, slot & 0xF);
    const int formatted = format(device);
    const int event = WaitHwEvent();
    if (event == 1)
        return formatted ? 1 : -3;
    return event == 3 ? -1 : -3;
}

// Leaves one more than the highest counter among the valid careers: counters 3 and 7 give 8. It
// stays 0 when there are none or the card is not ready; careers that fail to load are skipped.
void Card_FindNextSaveNumber()
{
    gCard.NextSaveNumber = 0;
    if (Card_WaitReady() != 0)
        return;
    Card_Directory(0, 0);
    auto* block = static_cast<uint8_t*>(Mem_New(kCardCareerImageBytes, BIGHEAP, 1, nullptr));
    for (int i = 0; i < kCardBlocks; i++) {
        if (gCard.Kinds[i] != CARD_CAREER)
            continue;
        SelectEntry(gCard.Directory[i]);
        if (Card_Load(CARD_CAREER, block, nullptr) != 0)
            continue;
        const int counter = Get16(block + kSaveCounterOffset);
        if (counter >= gCard.NextSaveNumber)
            gCard.NextSaveNumber = counter + 1;
    }
    Mem_Delete(block);
}

int Card_LoadBestCareer()
{
    // Starts from a new career, so CareerSave is usable even when the card gives nothing.
    Career_New();
    if (Card_WaitReady() != 0)
        return 0;
    Card_Directory(0, 0);
    auto* block = static_cast<uint8_t*>(Mem_New(kCardCareerImageBytes, BIGHEAP, 1, nullptr));
    int found = 0, taken = -1;
    for (int i = 0; i < kCardBlocks; i++) {
        if (gCard.Kinds[i] != CARD_CAREER)
            continue;
        SelectEntry(gCard.Directory[i]);
        if (Card_Load(CARD_CAREER, block, nullptr) != 0)
            continue;
        found = 1;
        gCard.CareerFromCard = 1;
        gCard.CareerFlag2 = 0;
        // The new career's own counter is the first one to beat. Ties go to the later entry: of 3,
        // 7 and 7, the last is kept.
        if (Get16(block + kSaveCounterOffset) >= CareerSave.SaveCounter) {
            std::memcpy(&CareerSave, block + kCardDataOffset, kCareerSaveBytes);
            RFront_SjisToAscii(reinterpret_cast<const char*>(block + kTitleNameOffset), RFront_SaveName);
            taken = i;
        }
    }
    Mem_Delete(block);
    if (taken >= 0) {
        // The loop leaves the last career it tried selected, so the names are pointed back at the
        // one that was kept.
        SelectEntry(gCard.Directory[taken]);
        Career_Unpack();
        Career_Pack();
    }
    return found;
}

void Card_ClearCareerFlags() { gCard.CareerFromCard = gCard.CareerFlag2 = 0; }

// Forgets the event handles without closing them; that is Card_Exit's work.
void Card_ResetForTest() { gCard = {}; }
CORVEL_RESET("card", 592, Card_ResetForTest)
