/*
 * Saves and loads replays as disk files, and careers, replays and parks as memory card files
 * through an in-game screen. MemCard does the card work on a list of registered buffers, while
 * MemCardScreen is a state machine that polls the card, lets the player pick a file and runs the
 * operation. An MMU_Init...Screen call creates the one screen held in gScreens.
 * MMU_UpdateIngameScreen and MMU_DrawIngameScreen then run in turn until a non-zero result, which
 * goes to MMU_FreeIngameScreen. gFiles outlives the screens and remembers the last career file, so
 * that a later career save can go straight to it.
 */
#include "game/front/mmu.h"

#include "game/front/frontloop.h"

#include <cstdint>
#include <cstring>

#include <cstdio>

#include "base/fileio.h"
#include "base/mem.h"
#include "game/card.h"
#include "game/career.h"
#include "game/front/menu.h"
#include "game/front/namecontrol.h"
#include "game/front/rfront.h"
#include "game/player_ui.h"
#include "game/replay.h"
#include "pc/pad.h"
#include "pc/pchost.h"
#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/prim.h"

void MMU_ClearCareerFlags() { Card_ClearCareerFlags(); }

// Refreshes the save headers inside the live replay buffers, then writes one image of
// kReplayImageSize bytes per player, back to back. Returns 0 on success and -1 on failure,
// including a null name or a missing first buffer.
int MMU_SaveReplayToDisk(const char* name)
{
    DEBUG_printf("\nSaving video replay buffer to disk\n\n");
    uint8_t* first = ReplayStates[0].pBuffer;
    uint8_t* second = ReplayStates[1].pBuffer;
    ASSERT_HERE(first != nullptr, "player 1 header does not exist");
    if (first == nullptr || name == nullptr)
        return -1;
    SReplayHeader header{};
    Replay_ReadHeader(first, &header);
    Replay_BuildSaveHeader(&header, 0);
    Replay_WriteHeader(first, header);
    DEBUG_printf("numFrames = %d\n", header.FrameCount);
    if (second != nullptr) {
        DEBUG_printf("player 2 buffer exists\n");
        Replay_ReadHeader(second, &header);
        Replay_BuildSaveHeader(&header, 1);
        Replay_WriteHeader(second, header);
    }
    PCinit();
    const int file = PCcreat(name, 0);
    if (file < 0) {
        DEBUG_printf("Could not create %s\n", name);
        return -1;
    }
    // From here a failed step makes the later writes drop out through the short circuit, but
    // control still reaches the close, so the file handle is not leaked.
    bool written = PClseek(file, 0, 0) == 0;
    DEBUG_printf("\nWriting the data buffer, size %d", kReplayImageSize);
    written = written && PCwrite(file, first, kReplayImageSize) == kReplayImageSize;
    if (second != nullptr) {
        DEBUG_printf("\nWriting the 2 player data buffer, size %d", kReplayImageSize);
        written = written && PCwrite(file, second, kReplayImageSize) == kReplayImageSize;
    }
    // Closing can fail too, and then the file counts as not written even if the writes reported
    // full length.
    const bool closed = PCclose(file) == 0;
    if (!written || !closed) {
        DEBUG_printf("Could not write %s\n", name);
        return -1;
    }
    return 0;
}

// Loads the whole file into a temporary buffer just to take its header, and returns what
// Replay_TakeHeader reports, or 0 when the file can't be loaded.
int MMU_LoadReplayHeaderFromCD(const char* name)
{
    int size = 0;
    uint8_t* file = Replay_LoadFile(name, kReplayImageSize, &size);
    if (file == nullptr)
        return 0;
    const int players = Replay_TakeHeader(file, name);
    Mem_Delete(file);
    return players;
}

// Copies a replay file into the callers' buffers, each of which must hold kReplayBufferSize bytes
// because the tail after the image is cleared as well. Returns 0 on success and -1 without a first
// buffer or a loadable file.
int MMU_LoadReplayFromCD(void* player1, void* player2, const char* name)
{
    if (player1 == nullptr)
        return -1;
    int size = 0;
    uint8_t* file = Replay_LoadFile(name, kReplayImageSize, &size);
    if (file == nullptr)
        return -1;
    // What follows an image in the buffer is not part of the file: cleared.
    auto* a = static_cast<uint8_t*>(player1);
    std::memcpy(a, file, kReplayImageSize);
    std::memset(a + kReplayImageSize, 0, kReplayBufferSize - kReplayImageSize);
    // The second image is taken only when the file is exactly two images long. With a one-player
    // file player2 stays untouched and the call still succeeds.
    if (player2 != nullptr && size == 2 * kReplayImageSize) {
        auto* b = static_cast<uint8_t*>(player2);
        std::memcpy(b, file + kReplayImageSize, kReplayImageSize);
        std::memset(b + kReplayImageSize, 0, kReplayBufferSize - kReplayImageSize);
    }
    Mem_Delete(file);
    return 0;
}

// ---- Card files ----

namespace {

// 16 characters. With the kind letter and two more from MMU_MakeUniqueFileName a name has 19,
// which with its terminator fills 20 bytes.
constexpr const char* kNameStem = "BACRVL-00001ZKRL";

// What differs between the kinds of file. Kinds count from 1, so kind k is found at kKinds[k - 1].
struct KindInfo {
    int blocks;
    // Follows the stem in the file name. Both replay kinds share 'V' and are told apart by their
    // size, and 0 means the kind has no letter of its own.
    char letter;
    const char* word;
    const char* titleStem; // the default title's prefix
};
// The order must match the kind numbers, since the table is indexed by them. The 3 and 6 blocks of
// the replay rows are also the sizes MMU_ScanCard uses to recognise them.
constexpr KindInfo kKinds[] = {
    {1, 'G', "CAREER", "CAREER "}, {3, 'V', "REPLAY", "REPLAY "}, {6, 'V', "REPLAY", "REPLAY "},
    {1, 'P', "PARK", "PARK "},     {1, 0, "OTHER", ""},
};
// Null for a kind outside 1 to 5, so callers need a fallback.
const KindInfo* Kind(int kind) { return kind >= 1 && kind <= 5 ? &kKinds[kind - 1] : nullptr; }

// Icons: a 16-colour palette of 15-bit colours and a 16 by 16 image of 4-bit
// pixels; one for replays, one shared by careers and parks.
struct Icon {
    char palette[32];
    char image[128];
};
// Builds the palette and image at compile time. The palette is a 16-step ramp, stored low byte
// first: for hue 0 and i = 15, level is 30 and the colour 0x7BCF, stored as CF 7B.
constexpr Icon MakeIcon(int hue)
{
    Icon icon{};
    for (int i = 0; i < 16; i++) {
        const int level = i * 2;
        const int colour = hue == 0 ? (level << 10) | (level << 5) | (level >> 1) : (level >> 1) << 10 | level;
        icon.palette[2 * i] = char(colour & 0xFF);
        icon.palette[2 * i + 1] = char(colour >> 8);
    }
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x += 2) {
            const int a = (x + y) & 15, b = (x + 1 + y) & 15;
            // Two pixels share a byte, the left one in the low half. For x = 2 and y = 3, a is 5
            // and b is 6, so byte 25 becomes 0x65. The sum x + y gives diagonal stripes that wrap
            // after 16.
            icon.image[y * 8 + x / 2] = char(a | b << 4);
        }
    return icon;
}
constexpr Icon kSaveIcon = MakeIcon(0);
constexpr Icon kReplayIcon = MakeIcon(1);

// Full-width Shift-JIS for a capital letter.
void PutWide(char*& out, char c)
{
    *out++ = char(0x82);
    *out++ = char(0x60 + (c - 'A'));
}
// Writes a two-byte character given as raw bytes, for characters outside the capital letters that
// the other overload computes.
void PutWide(char*& out, uint8_t lead, uint8_t trail)
{
    *out++ = char(lead);
    *out++ = char(trail);
}

// Tells by stem and kind letter whether a directory entry belongs to the game. The match ignores
// case and accepts the pattern anywhere in the name.
bool IsOurs(const char* name, char letter)
{
    char pattern[24];
    std::snprintf(pattern, sizeof pattern, "%s%c", kNameStem, letter);
    return Str_FindNoCase(name, pattern) != nullptr;
}

// The remembered career file, kept for the whole run.
struct CardFiles {
    // careerName has meaning only while this is set.
    bool careerValid = false;
    char careerName[kMemCardNameBytes + 1] = {};
};
CardFiles gFiles;
void ResetFiles() { gFiles = {}; }

// Called after a career was saved or loaded. The next career save screen looks for this name on
// the card and, if it is there, saves to it without asking.
void RememberCareer(const char* name)
{
    gFiles.careerValid = true;
    std::snprintf(gFiles.careerName, sizeof gFiles.careerName, "%s", name);
}

// A directory name as a terminated string (names fill all 20 bytes).
void NameOf(const DIRENTRY& entry, char* out)
{
    // out must have room for kMemCardNameBytes + 1 characters, since the terminator goes after the
    // full name.
    std::memcpy(out, entry.name, kMemCardNameBytes);
    out[kMemCardNameBytes] = '\0';
}

} // namespace
CORVEL_RESET("mmu", 626, ResetFiles)

int MMU_BlocksForKind(int kind)
{
    // The range check keeps the table index valid. Other kinds assert and count as one block.
    if (kind >= kMemCardCareer && kind <= kMemCardPark)
        return kKinds[kind - 1].blocks;
    ASSERT_HERE(false, "Unsupported file type");
    return 1;
}

// Bytes that MMU_WriteTitlePrefix puts before the player's own title, two per character. For a
// park that is 4 + 1 + 4 + 3 = 12 characters or 24 bytes, for the six-letter words 14 characters
// or 28 bytes. A change to the prefix must be made in both places, or MMU_ScanCard cuts titles at
// the wrong spot.
int MMU_TitlePrefixLength(int kind) { return kind == kMemCardPark ? 24 : 28; }

// Fills 512 bytes: 4 lead bytes, 92 for the title, 32 of palette at 96 and three copies of the
// 128-byte image at 128, 256 and 384. The title area is only cleared here, so the title has to be
// written after this call.
void MMU_BuildSaveHeader(char* header, int blocks, const char* palette, const char* image)
{
    header[0] = 'S';
    header[1] = 'C';
    header[2] = 0x11;
    header[3] = char(blocks);
    std::memset(header + 4, 0, 92);
    std::memcpy(header + 96, palette, 32);
    for (int copy = 0; copy < 3; copy++)
        std::memcpy(header + 128 + copy * 128, image, 128);
}

// Writes the wide-character prefix without a terminator and returns its length in bytes, which is
// where the caller appends the player's title.
int MMU_WriteTitlePrefix(char* title, int kind)
{
    const KindInfo* info = Kind(kind);
    const char* word = info != nullptr ? info->word : "OTHER";
    char* out = title;
    for (const char* c = "ZKRL"; *c != '\0'; c++)
        PutWide(out, *c);
    PutWide(out, 0x81, 0x40);
    for (const char* c = word; *c != '\0'; c++)
        PutWide(out, *c);
    PutWide(out, 0x81, 0x40);
    PutWide(out, 0x81, 0x5B);
    PutWide(out, 0x81, 0x40);
    return int(out - title);
}

// Lets a command that is still running finish, then starts a presence check whose answer
// MMU_PollCard picks up later.
MemCard::MemCard()
{
    MMU_WaitCard();
    PSXSTUB_CardExist(0);
}

// Waits for the current card command and throws its result away. Code that needs the result has to
// call PSXSTUB_CardSync itself.
void MemCard::MMU_WaitCard()
{
    long command = 0, result = 0;
    PSXSTUB_CardSync(0, &command, &result);
}

// Checks on the card once without waiting and turns the result into mCardStatus. Status and
// *scanning stay as they were while a command is running, and also when a new presence check has
// just been started.
void MemCard::MMU_PollCard(int* scanning)
{
    long command = 0, result = 0;
    const int sync = PSXSTUB_CardSync(1, &command, &result);
    // A finished read says nothing about the card's presence, so it is handled like an idle card:
    // the next check is started and its answer comes with a later poll.
    if ((sync == 1 && command == kCardCommandRead) || sync == -1) {
        PSXSTUB_CardExist(0);
        return;
    }
    if (sync != 1)
        return;
    switch (result) {
    case 0: mCardStatus = kCardReady; break;
    case 1: mCardStatus = kCardNone; break;
    case 2: mCardStatus = kCardBad; break;
    case 3:
        // A changed card need not hold the remembered career, so the name is dropped rather than
        // matched against another card's files. Scanning stays at 1 until a later poll brings a
        // settled status.
        gFiles = {};
        PSXSTUB_CardAccept(0);
        mCardStatus = kCardNew;
        *scanning = 1;
        return;
    case 4: mCardStatus = kCardUnformatted; break;
    default: ASSERT_HERE(false, "unrecognized result code 0x%lx", result); return;
    }
    *scanning = 0;
}

// Lists the game's files of one kind, or of every kind when kind is 0, in two passes: first the
// directory, then each file's header for its title. Asking for either replay kind lists both.
// Returns -1 if a header read is refused, with mFileCount already set and the titles from that
// file on not refreshed.
int MemCard::MMU_ScanCard(int kind)
{
    ASSERT_HERE(mCardStatus == kCardReady, "Card not ready");
    DIRENTRY entries[kMemCardBlocks] = {};
    int count = 0;
    PSXSTUB_CardGetDirEntry(0, "*", entries, &count, 0, kMemCardBlocks);
    // The layer's count is not trusted past the entries there is room for.
    if (count < 0 || count > kMemCardBlocks) {
        DEBUG_printf("Directory count %d out of range\n", count);
        count = count < 0 ? 0 : kMemCardBlocks;
    }
    // Files of other programs take up blocks too, so this sum runs over the whole directory before
    // any filtering. Files of 8192 and 24576 bytes give 32768 / 8192 = 4 used blocks.
    int64_t used = 0;
    for (int i = 0; i < count; i++) {
        const int32_t size = entries[i].size;
        ASSERT_HERE(size % kMemCardBlockBytes == 0, "File size not a multiple of 8192");
        if (size > 0)
            used += size;
    }
    const int64_t freeBlocks = kMemCardBlocks - used / kMemCardBlockBytes;
    // Odd directory sizes could add up to more than the card holds, and the free count then stops
    // at 0.
    mFreeBlocks = int32_t(freeBlocks < 0 ? 0 : freeBlocks);

    mFileCount = 0;
    for (int i = 0; i < count; i++) {
        char name[kMemCardNameBytes + 1];
        NameOf(entries[i], name);
        int fileKind = 0;
        if (IsOurs(name, 'G') && (kind == 0 || kind == kMemCardCareer))
            fileKind = kMemCardCareer;
        else if (IsOurs(name, 'V') && (kind == 0 || kind == kMemCardReplay1 || kind == kMemCardReplay2)) {
            // A replay's kind comes from its size: 24576 bytes are 3 blocks and one player, 49152
            // bytes are 6 blocks and two players.
            const int blocks = entries[i].size / kMemCardBlockBytes;
            ASSERT_HERE(blocks == 3 || blocks == 6, "Wrong number of blocks %d", blocks);
            fileKind = blocks == 3 ? kMemCardReplay1 : kMemCardReplay2;
        } else if (IsOurs(name, 'P') && (kind == 0 || kind == kMemCardPark))
            fileKind = kMemCardPark;
        if (fileKind == 0)
            continue;
        // mDirectory, mKind and mTitle are parallel arrays that share the index mFileCount hands
        // out here. That index is also the id of the file's menu item.
        mDirectory[mFileCount] = entries[i];
        std::memcpy(mDirectory[mFileCount].name, name, kMemCardNameBytes);
        mKind[mFileCount] = fileKind;
        mFileCount++;
    }

    for (int i = 0; i < mFileCount; i++) {
        char name[kMemCardNameBytes + 1];
        NameOf(mDirectory[i], name);
        char header[kMemCardHeaderBytes] = {};
        // One command has to end before the next starts, and the wait after the read makes sure
        // the header has arrived before its title is decoded.
        MMU_WaitCard();
        if (PSXSTUB_CardReadFile(0, name, header, 0, kMemCardHeaderBytes) != 1)
            return -1;
        MMU_WaitCard();
        char ascii[kSaveNameLength + 1] = {};
        // Skips the 4 lead bytes and the fixed prefix, so only the player's part of the title is
        // kept.
        RFront_SjisToAscii(header + 4 + MMU_TitlePrefixLength(mKind[i]), ascii);
        ascii[kSaveNameLength] = '\0';
        std::snprintf(mTitle[i], sizeof mTitle[i], "%s", ascii);
    }
    return 0;
}

// Tries the endings AA, BA, CA and so on, the first letter changing fastest, and keeps the first
// one not in the directory list. With AA and BA taken the result ends in CA. It compares with the
// last scan only, so that scan must have covered this kind.
void MemCard::MMU_MakeUniqueFileName(char* name, int kind)
{
    const KindInfo* info = Kind(kind);
    const char letter = info != nullptr && info->letter != 0 ? info->letter : 'G';
    for (char second = 'A'; second <= 'Z'; second++)
        for (char first = 'A'; first <= 'Z'; first++) {
            std::snprintf(name, kMemCardNameBytes, "%s%c%c%c", kNameStem, letter, first, second);
            if (!MMU_FindFileName(name))
                return;
            ASSERT_HERE(first != 'Z' || second != 'A',
                        "we should never get to the point where we can't find 26 names on a card");
        }
}

// Registers a piece of the file's data for both saving and loading. Only the pointer is kept, so
// the memory must stay valid until the operation is over. The order of calls is the order in the
// file, so a load must register the same layout as the save did.
void MemCard::AddSaveBuffer(void* buffer, int size)
{
    ASSERT_HERE(mBufferCount < kMemCardMaxBuffers, "Too many save buffers");
    if (mBufferCount >= kMemCardMaxBuffers)
        return;
    mBuffers[mBufferCount] = buffer;
    mSizes[mBufferCount] = size;
    mBufferCount++;
}

// Guards the accesses to the parallel file arrays. The empty slot's id equals mFileCount and
// therefore fails here, so MMU_SaveFile has to handle it first.
bool MemCard::IndexOk(int index) const
{
    const bool ok = index >= 0 && index < mFileCount;
    ASSERT_HERE(ok, "file index out of range");
    return ok;
}

// The header and then every registered buffer, each write waited for; a
// retry after a failure goes through all of them again.
bool MemCard::WriteAll(const char* name, int kind, int blocks, const char* title)
{
    char header[kMemCardHeaderBytes] = {};
    const Icon& icon = kind == kMemCardReplay1 || kind == kMemCardReplay2 ? kReplayIcon : kSaveIcon;
    MMU_BuildSaveHeader(header, blocks, icon.palette, icon.image);
    const int prefix = MMU_WriteTitlePrefix(header + 4, kind);
    // RFront_AsciiToSjis is handed only a destination, and the text travels through
    // RFront_SaveName. It is padded with spaces to full length, longer titles are cut and a null
    // title gives a blank one.
    std::memset(RFront_SaveName, ' ', kSaveNameLength);
    RFront_SaveName[kSaveNameLength] = '\0';
    for (int i = 0; i < kSaveNameLength && title != nullptr && title[i] != '\0'; i++)
        RFront_SaveName[i] = title[i];
    RFront_AsciiToSjis(header + 4 + prefix);
    DEBUG_printf("the file name is %s %s\n", name, RFront_SaveName);

    long command = 0, result = 0;
    if (PSXSTUB_CardWriteFile(0, name, header, 0, kMemCardHeaderBytes) != 1)
        return false;
    if (PSXSTUB_CardSync(0, &command, &result) == 1 && result != 0)
        return false;
    // The buffers follow the header without gaps. MMU_LoadFile computes its offsets the same way,
    // and the two must stay in step.
    int offset = kMemCardHeaderBytes;
    for (int i = 0; i < mBufferCount; i++) {
        ASSERT_HERE(mBuffers[i] != nullptr, "No save buffer");
        ASSERT_HERE(mSizes[i] % kMemCardTransfer == 0, "data size is not a multiple of 128");
        ASSERT_HERE(offset % kMemCardTransfer == 0, "currOffset is not a multiple of 128");
        if (mBuffers[i] == nullptr || mSizes[i] <= 0 || mSizes[i] % kMemCardTransfer != 0)
            return false;
        if (PSXSTUB_CardWriteFile(0, name, mBuffers[i], offset, mSizes[i]) != 1)
            return false;
        command = result = 0;
        PSXSTUB_CardSync(0, &command, &result);
        if (result != 0)
            return false;
        offset += mSizes[i];
    }
    return result == 0;
}

// Saves the registered buffers under a title. An index equal to mFileCount stands for the empty
// slot and creates a new file, while a smaller one overwrites that file under its old name.
bool MemCard::MMU_SaveFile(const char* title, int index, int kind)
{
    MMU_WaitCard();
    const int blocks = MMU_BlocksForKind(kind);
    int64_t dataSize = 0;
    for (int i = 0; i < mBufferCount; i++)
        dataSize += mSizes[i];
    DEBUG_printf("data size = %d\n", int(dataSize));
    // Checked before anything touches the card, so data that is too large leaves no new file
    // behind and no old one half overwritten. For a career, 3072 bytes and the header must fit
    // into 1 * 8192.
    ASSERT_HERE(dataSize + kMemCardHeaderBytes <= int64_t(blocks) * kMemCardBlockBytes, "File overflows block size");
    if (dataSize + kMemCardHeaderBytes > int64_t(blocks) * kMemCardBlockBytes)
        return false;

    char name[kMemCardNameBytes + 1] = {};
    if (index == mFileCount) {
        MMU_MakeUniqueFileName(name, kind);
        DEBUG_printf("The unique filename is %s\n", name);
        if (PSXSTUB_CardCreateFile(0, name, blocks) != 0)
            return false;
    } else {
        if (!IndexOk(index))
            return false;
        NameOf(mDirectory[index], name);
    }
    const bool saved = WriteAll(name, kind, blocks, title);
    // Only a complete save is remembered, so a failed one does not become the target of the next
    // automatic save.
    if (saved && kind == kMemCardCareer)
        RememberCareer(name);
    ASSERT_HERE(saved, "Save failed");
    return saved;
}

// Reads the file's data straight into the registered buffers, skipping the header. A failure in a
// later buffer leaves the earlier ones already overwritten, so data that must survive a failed
// load needs a separate transfer buffer.
bool MemCard::MMU_LoadFile(int index, int kind)
{
    MMU_WaitCard();
    if (!IndexOk(index))
        return false;
    char name[kMemCardNameBytes + 1];
    NameOf(mDirectory[index], name);
    int offset = kMemCardHeaderBytes;
    long result = 0;
    for (int i = 0; i < mBufferCount; i++) {
        ASSERT_HERE(mBuffers[i] != nullptr, "No load buffer");
        ASSERT_HERE(mSizes[i] % kMemCardTransfer == 0, "data size is not a multiple of 128");
        if (mBuffers[i] == nullptr || mSizes[i] <= 0 || mSizes[i] % kMemCardTransfer != 0)
            return false;
        if (PSXSTUB_CardReadFile(0, name, mBuffers[i], offset, mSizes[i]) != 1)
            return false;
        long command = 0;
        result = 0;
        const int sync = PSXSTUB_CardSync(0, &command, &result);
        ASSERT_HERE(sync == 1 && command == kCardCommandRead, "not complete");
        ASSERT_HERE(result == 0, "Load failed");
        if (sync != 1 || command != kCardCommandRead || result != 0)
            return false;
        offset += mSizes[i];
    }
    // The career just loaded becomes the file that the next career save goes to.
    if (kind == kMemCardCareer)
        RememberCareer(name);
    return result == 0;
}

bool MemCard::MMU_FormatCard()
{
    MMU_WaitCard();
    return PSXSTUB_CardFormat(0) == 0;
}

// The file lists are not updated here, so indexes are stale after a successful delete until the
// card has been scanned again.
bool MemCard::MMU_DeleteFile(int index)
{
    MMU_WaitCard();
    if (!IndexOk(index))
        return false;
    char name[kMemCardNameBytes + 1];
    NameOf(mDirectory[index], name);
    return PSXSTUB_CardDeleteFile(0, name) == 0;
}

const char* MemCard::MMU_GetTitle(int index) { return IndexOk(index) ? mTitle[index] : ""; }

// 0 is no file's kind and marks an index out of range.
int MemCard::MMU_GetFileKind(int index) { return IndexOk(index) ? mKind[index] : 0; }

// The description buffer needs at least 7 bytes, for six-letter words such as CAREER and their
// terminator. Nothing is written when the call returns false.
bool MemCard::MMU_GetFileDescription(int index, char* description, int* blocks)
{
    ASSERT_HERE(description != nullptr, "No description buffer");
    ASSERT_HERE(blocks != nullptr, "No block ptr");
    if (description == nullptr || blocks == nullptr || !IndexOk(index))
        return false;
    const KindInfo* info = Kind(mKind[index]);
    std::strcpy(description, info != nullptr ? info->word : "OTHER");
    ASSERT_HERE(mDirectory[index].size % kMemCardBlockBytes == 0, "Invalid file size");
    *blocks = mDirectory[index].size / kMemCardBlockBytes;
    return true;
}

// Compares whole titles with case, among the files of the last scan. The card itself is not read.
bool MemCard::MMU_FindTitle(const char* title)
{
    ASSERT_HERE(title != nullptr, "no name to check");
    for (int i = 0; title != nullptr && i < mFileCount; i++)
        if (std::strcmp(mTitle[i], title) == 0)
            return true;
    return false;
}

bool MemCard::MMU_FindFileName(const char* name) { return MMU_IndexOfFileName(name) >= 0; }

// Gives the file's index in the last scan, or -1 for a null or unknown name. Unlike IsOurs it
// wants the whole name in the same case.
int MemCard::MMU_IndexOfFileName(const char* name)
{
    ASSERT_HERE(name != nullptr, "no name to check");
    for (int i = 0; name != nullptr && i < mFileCount; i++) {
        char own[kMemCardNameBytes + 1];
        NameOf(mDirectory[i], own);
        if (std::strcmp(own, name) == 0)
            return i;
    }
    return -1;
}

int MemCard::MMU_CountFilesOfKind(int kind)
{
    int n = 0;
    for (int i = 0; i < mFileCount; i++)
        n += mKind[i] == kind ? 1 : 0;
    return n;
}

// ---- The card screen ----

namespace {

constexpr const char* kScreenFont = "r7tricks.fnt";
constexpr const char* kPromptFont = "r7font2.fnt";
constexpr int kCareerPadded = 3072; // the career block padded to whole transfers
// The counter must fall below 0, so the success message goes away by itself on the 46th update.
constexpr int kSuccessFrames = 45;

// State shared by the MMU_ screen functions. The codes are kept here so that MMU_FreeIngameScreen
// can return one of them after the screen is gone.
struct Screens {
    MemCardScreen* screen = nullptr;
    int backCode = 0;
    int doneCode = 0;
    uint8_t* careerLoad = nullptr; // the career transfer buffer of a load
    // Static storage, so the pointer registered with the card stays valid for as long as the save
    // screen needs it.
    uint8_t careerSave[kCareerPadded] = {};
};
Screens gScreens;
// The screen and buffer live on the game heap, which is reset on its own.
void ResetScreens() { gScreens = {}; }

// Only one screen exists at a time: one left over is deleted before the new one is made. gScreens
// keeps ownership, and callers merely register buffers on the returned pointer.
MemCardScreen* NewScreen(int kind, int action, int withPrompts)
{
    ASSERT_HERE(gScreens.screen == nullptr, "Possible memory leak");
    delete gScreens.screen;
    gScreens.screen = new MemCardScreen(kind, action, withPrompts);
    return gScreens.screen;
}

// A buffer of `size` bytes with its header must fit one block.
bool ParkBufferFits(void* buffer, int size, const char* missing)
{
    ASSERT_HERE(buffer != nullptr, "%s", missing);
    if (buffer == nullptr)
        return false;
    // Rounding a size up would read or write past the caller's buffer: refused.
    const bool whole = size > 0 && size % kMemCardTransfer == 0;
    ASSERT_HERE(whole, "data size must be a multiple of 128 bytes");
    // The header shares the block with the data, so the largest buffer is kMemCardBlockBytes -
    // kMemCardHeaderBytes.
    const bool fits = size + kMemCardHeaderBytes <= kMemCardBlockBytes;
    ASSERT_HERE(fits, "File overflows block size");
    return whole && fits;
}

// A null colour leaves the colour already in p alone.
void SetLook(TextMenuProperties& p, const Font& font, const int* highlighted, const int* normal)
{
    p.font = font;
    p.highlightedScale = p.normalScale = 4096;
    if (highlighted != nullptr)
        std::memcpy(p.highlightedColour, highlighted, sizeof p.highlightedColour);
    if (normal != nullptr)
        std::memcpy(p.normalColour, normal, sizeof p.normalColour);
}

} // namespace
CORVEL_RESET("mmu_screen", 627, ResetScreens)

MemCardPromptBar::MemCardPromptBar() : ScreenElementList(0, 0, 0, 0), font(FrontLoop_CopyOfFont(kPromptFont))
{
    font.setRGB(128, 128, 128);
    font.mScale = 4096;
    font.mVAlign = 3;
    static constexpr struct {
        const char* bitmap;
        const char* text;
        int x;
    } kPrompts[4] = {{"r7prmpt5.bmp", "select", 70},
                     {"r7prmpt3.bmp", "delete", 165},
                     {"r7prmpt1.bmp", "accept", 269},
                     {"r7prmpt2.bmp", "back", 375}};
    // The prompts start below the visible screen, and setMask brings up the ones that apply.
    for (int i = 0; i < 4; i++) {
        prompts[i] = new PromptScreenElement(kPrompts[i].bitmap, kPrompts[i].text, &font, kPrompts[i].x,
                                             SCREENHEIGHT + 20, kPrompts[i].x, SCREENHEIGHT + 20);
        addItem(prompts[i]);
    }
}

// Gives back the font the constructor asked for by the same name.
MemCardPromptBar::~MemCardPromptBar() { FontManager::UnloadFont(kPromptFont); }

// Bit 2 << i belongs to prompt i: 2 is select, 4 delete, 8 accept and 16 back. A mask of 26 = 2 +
// 8 + 16 therefore shows all but delete, and prompts without their bit go back below the screen.
void MemCardPromptBar::setMask(int mask)
{
    for (int i = 0; i < 4; i++)
        prompts[i]->mHomeY = (mask & (2 << i)) != 0 ? 220 : SCREENHEIGHT + 20;
}

// kind is the sort of file handled and action is 1 for saving, 0 for loading. The banner and block
// texts join the element list, while yesNo and nameEntry do not: updateTexts draws them in the
// states that need them and the destructor deletes them.
MemCardScreen::MemCardScreen(int kind_, int action_, int withPrompts)
    : ScreenElementList(0, 0, 0, 0), font(FrontLoop_CopyOfFont(kScreenFont)),
      banner(new TextScreenElement("banner", &font, 256, 38, 256, 38)),
      blocksNeeded(new TextScreenElement("blocks needed message", &font, 256, 185, 256, 185)),
      blocksFree(new TextScreenElement("blocks free message", &font, 256, 200, 256, 200)), kind(kind_),
      yesNo(new ListMenu(0, 100, 512, 140, 1, 0, 3)),
      nameEntry(new NameControl(&font, kSaveNameLength, 256, 80, 256, SCREENHEIGHT / 2 + 40)), action(action_)
{
    font.setRGB(128, 128, 128);
    font.mScale = 4096;
    font.mHAlign = 1;
    // Files of another kind still appear in a save list, and these colours set them apart from the
    // ones that can be chosen.
    static constexpr int kOtherHighlighted[3] = {96, 64, 16};
    static constexpr int kOtherNormal[3] = {64, 64, 64};
    SetLook(ownKind, font, nullptr, nullptr);
    SetLook(otherKind, font, kOtherHighlighted, kOtherNormal);
    addItem(banner);
    addItem(blocksNeeded);
    addItem(blocksFree);
    // The ids carry the answer: update takes 1 as yes and anything else as no.
    yesNoItems[0] = new TextMenuItem(1, "Yes", &ownKind);
    yesNoItems[1] = new TextMenuItem(0, "No", &ownKind);
    yesNo->addItem(yesNoItems[0]);
    yesNo->addItem(yesNoItems[1]);
    yesNo->arrange();
    if (withPrompts != 0) {
        promptBar = new MemCardPromptBar();
        addItem(promptBar);
    }
}

MemCardScreen::~MemCardScreen()
{
    // The items are deleted separately from the menus that show them, as in buildFileList.
    for (int i = 0; i < fileItemCount; i++)
        delete fileItems[i];
    delete fileList;
    delete yesNo;
    delete yesNoItems[0];
    delete yesNoItems[1];
    delete nameEntry;
    FontManager::UnloadFont(kScreenFont);
}

// Screens made without prompts have no bar, and the mask is then ignored.
void MemCardScreen::setPromptMask(int mask)
{
    if (promptBar != nullptr)
        promptBar->setMask(mask);
}

void MemCardScreen::askYesNo(int state)
{
    // Resets the highlight, because all questions share this menu and it would otherwise keep the
    // last answer.
    yesNo->setHighlighted(0);
    displayState = state;
}

// Gives 0 while the screen runs, 1 when it is done and 2 when the player backs out. It must run
// before update, which clears the pad triggers and would swallow the Triangle press.
int MemCardScreen::result()
{
    // The questions and the name entry take back for themselves; an
    // unformatted card's question lets the player leave.
    const bool question = displayState >= 2 && displayState <= 5;
    if (question && !(displayState == 2 && card.mCardStatus == kCardUnformatted))
        return 0;
    if (Pad[0].Triangle.Triggered) {
        Pad[0].Triangle.Triggered = 0;
        resultCode = 2;
    }
    return resultCode;
}

// Rebuilds the list from the last scan. Each item's id is its file index, so the highlighted id
// can be passed straight to the MemCard calls.
void MemCardScreen::buildFileList()
{
    for (int i = 0; i < fileItemCount; i++)
        delete fileItems[i];
    fileItemCount = 0;
    delete fileList;
    fileList = new ScrollingMenu(16, 45, 496, SCREENHEIGHT / 2, 0, 3, 0, 0);
    for (int i = 0; i < card.mFileCount; i++) {
        TextMenuProperties* look = card.mKind[i] == kind ? &ownKind : &otherKind;
        auto* item = new ColumnTextMenuItem(i, card.mTitle[i], look, 3, nullptr, nullptr);
        char word[8] = {};
        int blocks = 0;
        card.MMU_GetFileDescription(i, word, &blocks);
        item->setColumn(word, 1, 196, nullptr);
        char count[24];
        std::snprintf(count, sizeof count, "%d BLOCK%s", blocks, blocks != 1 ? "s" : "");
        item->setColumn(count, 2, 328, nullptr);
        fileItems[fileItemCount++] = item;
        fileList->addItem(item);
    }
    // The empty slot is offered only for saving and only when a whole file of this kind fits. Its
    // id is mFileCount, the index MMU_SaveFile takes as a request for a new file.
    if (action == 1 && card.mFreeBlocks >= MMU_BlocksForKind(kind)) {
        auto* empty = new TextMenuItem(card.mFileCount, "--Empty slot--", &ownKind);
        fileItems[fileItemCount++] = empty;
        fileList->addItem(empty);
    }
    if (fileItemCount > 0)
        fileList->arrange();
}

// Runs the file list. Cross saves or loads and Square asks about deleting, which is possible only
// on a save screen. Triggers that are acted on are cleared at once.
void MemCardScreen::browse()
{
    if (fileList == nullptr)
        return;
    fileList->input(Menu_GetPadDirection(0));
    fileList->update();
    SControl& pad = Pad[0];
    const int id = fileList->itemCount > 0 ? fileList->getHighlighted() : -1;
    if (id < 0)
        return;
    const bool onEmpty = id == card.mFileCount;
    if (pad.Cross.Triggered && action == 1) {
        pad.Cross.Triggered = 0;
        if (onEmpty) {
            const char* stem = kKinds[kind - 1].titleStem;
            char title[kSaveNameLength + 1] = {};
            // Proposes the first unused title: with "CAREER A" on the card the player is offered
            // "CAREER B". If all 26 are taken the one with Z stays.
            for (char letter = 'A'; letter <= 'Z'; letter++) {
                std::snprintf(title, sizeof title, "%s%c", stem, letter);
                if (!card.MMU_FindTitle(title))
                    break;
            }
            nameEntry->setName(title);
            displayState = 5;
        } else if (card.mKind[id] == kind) {
            // Only a file of the same kind may be overwritten. Its old title is put into the name
            // entry, which follows if the answer is yes.
            askYesNo(3);
            nameEntry->setName(card.mTitle[id]);
        }
    } else if (pad.Cross.Triggered && action == 0) {
        pad.Cross.Triggered = 0;
        // The kind is checked here because a scan for one replay kind lists the other as well, and
        // that has a different size.
        if (!onEmpty && card.mKind[id] == kind) {
            displayState = 9;
            busyDelay = 1;
            setBanner("Loading...");
        }
    } else if (pad.Square.Triggered && action == 1) {
        pad.Square.Triggered = 0;
        // Files of the other kinds can be deleted too, which lets the player make room.
        if (!onEmpty)
            askYesNo(4);
    }
}

// The operation of a busy state, once its delay has run out.
bool MemCardScreen::busyOperation()
{
    // Card operations hold up the game until they finish. The delay is counted down in
    // updateTexts, so the busy message has been drawn before the operation starts.
    if (busyDelay > 0)
        return false;
    const int id = fileList != nullptr && fileList->itemCount > 0 ? fileList->getHighlighted() : -1;
    switch (displayState) {
    case 6:
        setBanner(card.MMU_FormatCard() ? "Formatting successful" : "Formatting failed");
        displayState = 12;
        break;
    case 7:
        if (card.MMU_DeleteFile(id)) {
            // Setting scanning makes update see a fresh scan once the card reports ready, and that
            // rebuilds the list without the deleted file.
            PSXSTUB_CardAccept(0);
            scanning = 1;
        } else {
            setBanner("Deleting failed");
            displayState = 12;
        }
        break;
    case 8:
        // The title comes from the name entry in the automatic save as well, where update has
        // filled it with the existing title.
        if (card.MMU_SaveFile(nameEntry->getName(), id, kind)) {
            setBanner("Saving successful");
            displayState = 11;
            countdown = kSuccessFrames;
        } else {
            setBanner("Saving failed");
            displayState = 12;
        }
        break;
    case 9: {
        // A career replaces the game's block only when it checks out.
        bool loaded = card.MMU_LoadFile(id, kind);
        if (loaded && kind == kMemCardCareer && gScreens.careerLoad != nullptr) {
            SCareerSave block;
            std::memcpy(&block, gScreens.careerLoad, sizeof block);
            loaded = Career_BlockUsable(block);
        }
        if (loaded) {
            // For a career this is not yet the end: MMU_FreeIngameScreen copies the checked block
            // into CareerSave.
            resultCode = 1;
        } else {
            setBanner("Loading failed");
            displayState = 12;
        }
        break;
    }
    default: break;
    }
    return true;
}

// Advances the screen by one frame: poll the card, list the files when a scan has just ended, then
// run the current state. Once a result is set nothing changes any more.
void MemCardScreen::update()
{
    if (resultCode != 0)
        return;
    // Remembered from before the poll, so that the files are listed just once, on the change from
    // scanning to ready.
    const int wasScanning = scanning;
    card.MMU_PollCard(&scanning);
    if (scanning == 1)
        return;
    SControl& pad = Pad[0];
    if (wasScanning == 1 && card.mCardStatus == kCardReady) {
        if (action == 1) {
            // A save scans every kind, so that the list shows what could be deleted to free
            // blocks.
            card.MMU_ScanCard(0);
            buildFileList();
            const bool anyOurs = card.mFileCount > 0;
            // The full-card message is for a card with no room and no file of the game. If one is
            // there, the player can overwrite or delete it from the list.
            displayState = card.mFreeBlocks < MMU_BlocksForKind(kind) && !anyOurs ? 1 : 0;
            // The remembered career file is saved to at once, skipping the list and the questions.
            // If it is no longer on the card the name is forgotten and the player chooses a file.
            if (displayState == 0 && kind == kMemCardCareer && gFiles.careerValid) {
                const int index = card.MMU_IndexOfFileName(gFiles.careerName);
                if (index >= 0) {
                    fileList->setHighlighted(index);
                    nameEntry->setName(card.mTitle[index]);
                    displayState = 8;
                    busyDelay = 2;
                    setBanner("Saving...");
                } else {
                    gFiles = {};
                }
            }
        } else {
            card.MMU_ScanCard(kind);
            buildFileList();
            // Counts the exact kind rather than the listed files, since a replay scan may have
            // found only replays for the other number of players.
            displayState = card.MMU_CountFilesOfKind(kind) > 0 ? 0 : 10;
        }
    }
    // An unformatted card runs its format question, the formatting and the
    // result; any other state is taken back to the question.
    if (card.mCardStatus == kCardUnformatted) {
        if (displayState != 2 && displayState != 6 && displayState != 12)
            askYesNo(2);
    } else if (card.mCardStatus != kCardReady) {
        // With no usable card the state is kept but not run, and the presses are dropped so that
        // they don't act on a list that can't be used.
        Pad_ClearTriggers(&Pad[0]);
        Pad_ClearTriggers(&Pad[1]);
        ScreenElementList::update();
        return;
    }
    // States: 0 file list, 1 card full, 2 to 4 ask about format, overwrite and delete, 5 name
    // entry, 6 to 9 carry out format, delete, save and load, 10 no files, 11 saved, 12 a result
    // waiting for Cross. Overwriting a file runs 0, 3, 5, 8, 11.
    switch (displayState) {
    case 0: browse(); break;
    case 2:
    case 3:
    case 4:
        yesNo->input(Menu_GetPadDirection(0));
        yesNo->update();
        if (pad.Cross.Triggered) {
            pad.Cross.Triggered = 0;
            const bool yes = yesNo->getHighlighted() == 1;
            if (displayState == 2) {
                if (yes) {
                    displayState = 6;
                    busyDelay = 1;
                    setBanner("Formatting...");
                } else {
                    // Nothing can be done with a card that stays unformatted, so No leaves the
                    // screen instead of returning to the list.
                    resultCode = 2;
                }
            } else if (!yes) {
                displayState = 0;
            } else if (displayState == 3) {
                displayState = 5;
            } else {
                displayState = 7;
                busyDelay = 1;
                setBanner("Deleting...");
            }
        }
        break;
    case 5:
        switch (nameEntry->update(Menu_GetPadDirection(0))) {
        case 1:
            displayState = 8;
            busyDelay = 2;
            setBanner("Saving...");
            break;
        case 2: displayState = 0; break;
        default: break;
        }
        break;
    case 6:
    case 7:
    case 8:
    case 9: busyOperation(); break;
    case 11:
        countdown--;
        if (countdown < 0)
            resultCode = 1;
        if (pad.Cross.Triggered) {
            pad.Cross.Triggered = 0;
            resultCode = 1;
        }
        break;
    case 12:
        if (pad.Cross.Triggered) {
            pad.Cross.Triggered = 0;
            // After a failure or a format the card is looked at afresh rather than going on with
            // the old list.
            scanning = 1;
            // A formatted card shows up as ready on the next presence check.
            if (card.mCardStatus == kCardUnformatted)
                displayState = 0;
        }
        break;
    default: break;
    }
    // Clears both pads after the state has run, so a press is not seen a second time by code that
    // reads the triggers later in the frame.
    Pad_ClearTriggers(&Pad[0]);
    Pad_ClearTriggers(&Pad[1]);
    ScreenElementList::update();
}

// Sets the banner, block counts and prompts for the current state, and draws the menus that are
// outside the element list. Scanning comes first and the card's status second, and displayState
// matters only for a ready or unformatted card.
void MemCardScreen::updateTexts()
{
    blocksNeeded->mHidden = 1;
    blocksFree->mHidden = 1;
    if (scanning == 1) {
        setBanner("Scanning card in slot 1");
        setPromptMask(0);
        return;
    }
    switch (card.mCardStatus) {
    case kCardNone:
        setBanner("No card in slot 1");
        setPromptMask(16);
        return;
    case kCardBad:
        setBanner("Bad card in slot 1");
        setPromptMask(16);
        return;
    case kCardReady:
    case kCardUnformatted: break;
    default: return;
    }
    // Prompt mask for each displayState, with the bits of MemCardPromptBar::setMask: 10 is select
    // and accept, 24 accept and back. -1 keeps the prompts as they are, and the entry for state 0
    // is replaced below by 30 when saving or 26 when loading.
    static constexpr int kMasks[13] = {0, 16, 10, 10, 10, 24, 0, 0, 0, 0, 16, -1, 8};
    if (displayState < 0 || displayState > 12) {
        ASSERT_HERE(false, "Unrecognized display status 0x%x", displayState);
        return;
    }
    if (kMasks[displayState] >= 0)
        setPromptMask(displayState == 0 ? (action == 1 ? 30 : 26) : kMasks[displayState]);
    switch (displayState) {
    case 0: {
        setBanner(action == 1 ? "Select a file to save" : "Select a file to load");
        if (action == 1) {
            char text[40];
            std::snprintf(text, sizeof text, "Blocks needed: %d", MMU_BlocksForKind(kind));
            blocksNeeded->setString(text);
            std::snprintf(text, sizeof text, "Blocks free: %d", card.mFreeBlocks);
            blocksFree->setString(text);
            blocksNeeded->mHidden = 0;
            blocksFree->mHidden = 0;
        }
        if (fileList != nullptr)
            fileList->draw();
        break;
    }
    case 1: setBanner("Card in slot 1 full"); break;
    case 2:
        setBanner("Do you want to format");
        yesNo->draw();
        break;
    case 3:
        setBanner("Do you want to overwrite");
        yesNo->draw();
        break;
    case 4:
        setBanner("Do you want to delete");
        yesNo->draw();
        break;
    case 5:
        setBanner("Enter a name");
        nameEntry->draw();
        break;
    case 6:
    case 7:
    case 8:
    case 9: {
        // In the order of states 6 to 9, hence the index displayState - 6.
        static constexpr const char* kBusy[4] = {"Formatting...", "Deleting...", "Saving...", "Loading..."};
        setBanner(kBusy[displayState - 6]);
        // Counted here, in the drawing path, because the delay stands for frames in which the
        // message was drawn. An update without a draw does not bring the operation nearer.
        if (busyDelay > 0)
            busyDelay--;
        break;
    }
    case 10: setBanner("Card in slot 1 has no files"); break;
    case 11: setBanner("Saving successful"); break;
    default: break; // 12: the result text stays
    }
}

void MemCardScreen::draw(int x, int y)
{
    // Goes first because it sets the texts, hidden flags and prompt positions that the element
    // list is about to draw.
    updateTexts();
    ScreenElementList::draw(x, y);
}

void MMU_InitCards()
{
    PSXSTUB_CardInit(1);
    PSXSTUB_CardStart();
}

// Undoes MMU_InitCards in reverse order: stop, then end.
void MMU_StopCards()
{
    PSXSTUB_CardStop();
    PSXSTUB_CardEnd();
}

// Opens a save screen on a snapshot of the career, so later changes to CareerSave are not in the
// file. MMU_FreeIngameScreen returns doneCode or backCode, depending on the result it is given.
void MMU_InitSaveCareerScreen(int backCode, int doneCode, int withPrompts)
{
    MemCardScreen* s = NewScreen(kMemCardCareer, 1, withPrompts);
    ASSERT_HERE(kMemCardHeaderBytes + kCareerPadded <= kMemCardBlockBytes, "File overflows block size");
    // The block is saved from a padded copy: the card reads whole transfers.
    std::memset(gScreens.careerSave, 0, sizeof gScreens.careerSave);
    std::memcpy(gScreens.careerSave, &CareerSave, kCareerSaveBytes);
    s->card.AddSaveBuffer(gScreens.careerSave, kCareerPadded);
    gScreens.backCode = backCode;
    gScreens.doneCode = doneCode;
}

// Opens a save screen for the replay in memory, as a 3-block file for one player or a 6-block file
// for two. The buffers are not copied, so they must stay allocated and unchanged until the screen
// is freed.
void MMU_InitSaveReplayScreen(int backCode, int doneCode, int players, int withPrompts)
{
    ASSERT_HERE(players == 1 || players == 2, "Invalid player count");
    MemCardScreen* s = NewScreen(players == 1 ? kMemCardReplay1 : kMemCardReplay2, 1, withPrompts);
    gScreens.backCode = backCode;
    gScreens.doneCode = doneCode;
    uint8_t* first = ReplayStates[0].pBuffer;
    ASSERT_HERE(first != nullptr, "player 1 header does not exist");
    if (first == nullptr)
        return;
    SReplayHeader header{};
    // The header is brought up to date inside the buffer itself, because the card is given that
    // buffer as the file's data.
    Replay_ReadHeader(first, &header);
    Replay_BuildSaveHeader(&header, 0);
    Replay_WriteHeader(first, header);
    DEBUG_printf("numFrames = %d\n", header.FrameCount);
    s->card.AddSaveBuffer(first, kReplayImageSize);
    if (uint8_t* second = ReplayStates[1].pBuffer; second != nullptr && players == 2) {
        DEBUG_printf("player 2 buffer exists\n");
        Replay_ReadHeader(second, &header);
        Replay_BuildSaveHeader(&header, 1);
        Replay_WriteHeader(second, header);
        s->card.AddSaveBuffer(second, kReplayImageSize);
    }
}

// The caller keeps ownership of the buffer and must hold it until the screen is freed. Parks
// always use the same two exit codes.
void MMU_InitSaveParkScreen(void* buffer, int size, int withPrompts)
{
    MemCardScreen* s = NewScreen(kMemCardPark, 1, withPrompts);
    if (ParkBufferFits(buffer, size, "No buffer to save"))
        s->card.AddSaveBuffer(buffer, size);
    gScreens.backCode = 18;
    gScreens.doneCode = 14;
}

// Loads into a temporary buffer, so that CareerSave stays intact if the load fails, the block is
// unusable or the player backs out.
void MMU_InitLoadCareerScreen()
{
    MemCardScreen* s = NewScreen(kMemCardCareer, 0, 1);
    DEBUG_printf("non padded career size %d\n", kCareerSaveBytes);
    DEBUG_printf("padded career size %d\n", kCareerPadded);
    ASSERT_HERE(gScreens.careerLoad == nullptr, "Possible memory leak");
    if (gScreens.careerLoad == nullptr)
        gScreens.careerLoad = static_cast<uint8_t*>(Mem_New(kCareerPadded, 0, 1, nullptr));
    s->card.AddSaveBuffer(gScreens.careerLoad, kCareerPadded);
}

// The file is read straight into the caller's buffer, with no temporary copy as for careers, so
// its size must equal the size the park was saved with.
void MMU_InitLoadParkScreen(void* buffer, int size)
{
    MemCardScreen* s = NewScreen(kMemCardPark, 0, 1);
    if (ParkBufferFits(buffer, size, "No buffer to load"))
        s->card.AddSaveBuffer(buffer, size);
}

// Gives 0 while the screen runs, then 1 for done or 2 for back. Without a screen it gives 2, so a
// caller's loop still ends.
int MMU_UpdateIngameScreen()
{
    MemCardScreen* s = gScreens.screen;
    ASSERT_HERE(s != nullptr, "MMU_FreeIngameScreen called without MMU_InitSaveCareerScreen");
    if (s == nullptr)
        return 2;
    // Fetched before the update, so a result set by this update is returned by the next call,
    // after one more frame could be drawn.
    const int result = s->result();
    s->update();
    return result;
}

void MMU_DrawIngameScreen()
{
    MemCardScreen* s = gScreens.screen;
    ASSERT_HERE(s != nullptr, "MMU_DrawIngameScreen called without MMU_InitSaveCareerScreen");
    if (s != nullptr)
        s->draw(0, 0);
}

// Closes the screen and takes the result from MMU_UpdateIngameScreen. A loaded career takes effect
// here and only for result 1, otherwise its buffer is dropped. Returns the code given when the
// screen was opened.
int MMU_FreeIngameScreen(int result)
{
    ASSERT_HERE(gScreens.screen != nullptr, "MMU_FreeIngameScreen called without MMU_InitSaveCareerScreen");
    delete gScreens.screen;
    gScreens.screen = nullptr;
    if (gScreens.careerLoad != nullptr) {
        if (result == 1)
            std::memcpy(&CareerSave, gScreens.careerLoad, kCareerSaveBytes);
        Mem_Delete(gScreens.careerLoad);
        gScreens.careerLoad = nullptr;
    }
    ASSERT_HERE(result == 1 || result == 2, "Invalid key press");
    return result == 1 ? gScreens.doneCode : gScreens.backCode;
}

// Null when no screen is open. The screen stays owned by gScreens, so callers must not delete it.
MemCardScreen* MMU_CurrentScreen() { return gScreens.screen; }
