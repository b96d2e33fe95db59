/*
 * Keeps the trick file's image, checks it on loading and turns its 16-bit offsets into pointers
 * tested against its size. Trick_PrepareSkaterTricks loads the file if needed, resets the
 * animation list, has the run-time key tables built into the image, scans the selected skaters'
 * scripts for animations, and drops the image if it had loaded it. The state sits in gTrick and
 * the global names are references to its fields, so an unload or a reset shows through them at
 * once. The build must precede the scan, since it redirects the directory entries the scan reads.
 */
#include "world/skater/trick.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/sysexit.h"
#include "world/services.h"
#include "world/skater/trickdb.h"
#include "world/skater/trickscript.h"

STrickState gTrick;
int16_t (&SkaterAnimList)[kSkaterAnimListSize] = gTrick.SkaterAnimList;
char*& GTricks = gTrick.GTricks;
char*& GTricksKeys = gTrick.GTricksKeys;
char*& GGrindTricksList = gTrick.GGrindTricksList;
char*& GBailsList = gTrick.GBailsList;
char*& GTrickTable1 = gTrick.GTrickTable1;
char*& GTrickTable2 = gTrick.GTrickTable2;

namespace {

constexpr const char* kTrickFileName = "tricks.bin";
constexpr int kExitCode = 1;

// The initializer must not outgrow kSkaterFixedAnims, and a shorter one would leave zeros, which
// are a valid animation number, at the end.
const int16_t kFixedAnims[kSkaterFixedAnims] = {
    0,  1,  2,  3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  16,  17,  25, 26,  27,  35,  36,  37, 38,
    39, 40, 41, 42,  44,  45,  46,  47,  48,  49,  54,  55,  56,  57,  58,  65,  66,  67, 68,  69,  70,  71,  72, 93,
    94, 95, 99, 100, 101, 102, 103, 104, 128, 129, 132, 133, 130, 131, 136, 138, 137, 69, 145, 162, 163, 175, 177};

// Builds the word from single bytes, so neither alignment nor the machine's byte order matters.
// The sign is kept: bytes 34 12 give 0x1234, bytes FF FF give -1, which OffsetInside then refuses.
int Read16At(const char* image, int offset)
{
    const auto* b = reinterpret_cast<const uint8_t*>(image + offset);
    return int16_t(uint16_t(b[0] | b[1] << 8));
}

// A range may end exactly at size; a negative offset fails before the sum is taken.
bool OffsetInside(int offset, int bytes, int size) { return offset >= 0 && bytes >= 0 && offset + bytes <= size; }

// A key table from offset: entries of n (1..4), n buttons, a script offset
// and flags, ended by n = 0, all inside; every script offset inside. *end is
// the offset just past its closing zero.
const char* CheckKeyTable(const char* image, int size, int offset, int* end)
{
    for (;;) {
        if (!OffsetInside(offset, 2, size))
            return "a key table runs past the end";
        const int n = Read16At(image, offset);
        if (n == 0) {
            *end = offset + 2;
            return nullptr;
        }
        if (n < 1 || n > 4)
            return "a key entry with a bad button count";
        // An entry is n + 3 words: with n = 2 it takes 10 bytes, the script offset being word 3
        // and the flags word 4.
        if (!OffsetInside(offset, 2 * (n + 3), size))
            return "a key table runs past the end";
        // Only the script's first byte is checked here; code that walks the script has to watch
        // for the end of the image itself.
        if (!OffsetInside(Read16At(image, offset + 2 * (n + 1)), 1, size))
            return "a key entry's script lies outside the file";
        offset += 2 * (n + 3);
    }
}

// The header's five offsets: directory, grind list, bail list, tables 1 and 2.
void SetTables(char* image)
{
    // Does no checking of its own, so the image must have passed Trick_CheckFile or come from a
    // test that vouches for it.
    GTricksKeys = image + Read16At(image, 0);
    GGrindTricksList = image + Read16At(image, 2);
    GBailsList = image + Read16At(image, 4);
    GTrickTable1 = image + Read16At(image, 6);
    GTrickTable2 = image + Read16At(image, 8);
}

// Appends the animations of every ANIM command of a script, up to its end.
void AddScriptAnims(const char* script)
{
    const char* end = GTricks + gTrick.GTricksSize;
    const char* p = script;
    while (p != nullptr && p < end && *p != TRICK_EXIT) {
        // The command is one byte followed by a 16-bit animation number, hence the 3 bytes that
        // must lie inside.
        if (*p == TRICK_ANIM && Trick_Inside(p, 3))
            Trick_AddExtraAnim(Trick_Read16(p + 1));
        p = TrickScript_SkipCommand(p);
    }
}

void ScanKeyTable(const char* table)
{
    // A null table ends the scan at once, because Trick_Inside refuses null.
    const char* p = table;
    while (Trick_Inside(p, 2)) {
        const int n = Trick_Read16(p);
        if (n == 0)
            return;
        ASSERT_HERE(n >= 1 && n <= 4, "Unlikely NumButtons (%d) in trick table\n", n);
        // A count outside 1..4 makes the rest of the table unreadable.
        if (n < 1 || n > 4 || !Trick_Inside(p, 2 * (n + 3)))
            return;
        AddScriptAnims(Trick_ScriptAt(Trick_Read16(p + 2 * (n + 1))));
        p += 2 * (n + 3);
    }
}

} // namespace

bool Trick_Inside(const char* p, int bytes)
{
    if (GTricks == nullptr || p == nullptr || bytes < 0 || p < GTricks)
        return false;
    // Compares distances from the start of the image, so bytes that end exactly at the end of the
    // file still count as inside.
    return p - GTricks + bytes <= gTrick.GTricksSize;
}

int Trick_Read16(const char* p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return int16_t(uint16_t(b[0] | b[1] << 8));
}

void Trick_Write16(char* p, int value)
{
    p[0] = char(value & 0xFF);
    p[1] = char((value >> 8) & 0xFF);
}

const char* Trick_ScriptAt(int offset)
{
    // An offset equal to the size is refused, so a non-null result has at least one readable byte.
    if (GTricks == nullptr || offset < 0 || offset >= gTrick.GTricksSize)
        return nullptr;
    return GTricks + offset;
}

const char* Trick_KeyTable(int skater)
{
    if (skater < 0 || skater >= kTrickDirectorySize || !Trick_Inside(GTricksKeys + 2 * skater, 2))
        return nullptr;
    // The entry is read afresh on each call: once Trick_BuildTables has redirected it, the same
    // skater id yields the run-time table.
    return Trick_ScriptAt(Trick_Read16(GTricksKeys + 2 * skater));
}

const char* Trick_BailScript(int type)
{
    // The file stores no length for the bail list, so the end of the image is the only upper bound
    // on type.
    if (type < 0 || !Trick_Inside(GBailsList + 2 * type, 2))
        return nullptr;
    return Trick_ScriptAt(Trick_Read16(GBailsList + 2 * type));
}

const char* Trick_CheckFile(const char* image, int size)
{
    if (image == nullptr || size < kTrickHeaderSize)
        return "no room for the header";
    // Offsets are signed 16-bit words, so 32767 is the last byte one can name.
    if (size >= kTrickFileMaxSize)
        return "32 KB or more";
    // This makes sure only that each table starts inside; the checks below cover the full extents,
    // except for the bail list, which Trick_BailScript tests on each lookup.
    for (int i = 0; i < 5; i++)
        if (!OffsetInside(Read16At(image, 2 * i), 1, size))
            return "a header offset lies outside the file";
    const int keys = Read16At(image, 0);
    if (!OffsetInside(keys, 2 * kTrickDirectorySize, size))
        return "the key-table directory runs past the end";
    // The ends found by CheckKeyTable are kept for the overlap test further down.
    int tableStart[kTrickDirectorySize], tableEnd[kTrickDirectorySize];
    for (int s = 0; s < kTrickDirectorySize; s++) {
        tableStart[s] = Read16At(image, keys + 2 * s);
        if (!OffsetInside(tableStart[s], 2, size))
            return "a directory entry lies outside the file";
        if (const char* why = CheckKeyTable(image, size, tableStart[s], &tableEnd[s]))
            return why;
    }
    const int grinds = Read16At(image, 2);
    if (!OffsetInside(grinds, 2 * kGrindTricks, size))
        return "the grind list runs past the end";
    for (int g = 0; g < kGrindTricks; g++)
        if (!OffsetInside(Read16At(image, grinds + 2 * g), 1, size))
            return "a grind script lies outside the file";
    for (int t = 6; t <= 8; t += 2)
        if (!OffsetInside(Read16At(image, t), 2 * kTrickTableWords, size))
            return "no room for a run-time key table";
    // The tables are written at level start: over each other, the header, the
    // directory or a key table it names they would break the file they live in.
    const int table1 = Read16At(image, 6), table2 = Read16At(image, 8);
    // Ranges are half open, so neighbours may touch: 1024 bytes at 100 and a table at 1124 do not
    // overlap, while one at 1123 does.
    const auto overlaps = [](int a, int aBytes, int b, int bBytes) { return a < b + bBytes && b < a + aBytes; };
    if (overlaps(table1, 2 * kTrickTableWords, table2, 2 * kTrickTableWords))
        return "the run-time key tables overlap";
    for (int t : {table1, table2})
        if (overlaps(t, 2 * kTrickTableWords, 0, kTrickHeaderSize) ||
            overlaps(t, 2 * kTrickTableWords, keys, 2 * kTrickDirectorySize))
            return "a run-time key table overlaps the header or the directory";
    for (int t : {table1, table2})
        for (int s = 0; s < kTrickDirectorySize; s++)
            if (overlaps(t, 2 * kTrickTableWords, tableStart[s], tableEnd[s] - tableStart[s]))
                return "a run-time key table overlaps a key table";
    return nullptr;
}

int GTricks_Load()
{
    // The 0 tells the caller that someone else holds the image, so it must not unload it; only a
    // caller that got 1 should.
    if (GTricks != nullptr)
        return 0;
    DEBUG_printf("Loading GTricks\n");
    // The size bounds every read of the file; a missing file ends the program
    // in the load below, as it does for every file the game needs.
    const int size = FileIO_Open(kTrickFileName);
    FileIO_Close();
    char* image = FileIO_OpenLoad(kTrickFileName, 1);
    if (const char* why = Trick_CheckFile(image, size)) {
        DEBUG_printf("Bad trick file %s: %s\n", kTrickFileName, why);
        // The reason stays usable after the image is freed, since Trick_CheckFile returns string
        // literals and not text from the file.
        Mem_Delete(image);
        const std::string reason = std::string("the trick file was refused (") + why + ")";
        Sys_Fatal(kExitCode, reason.c_str(), FileIO_HostPath(kTrickFileName).c_str());
    }
    GTricks = image;
    gTrick.GTricksSize = size;
    gTrick.Loaded = true;
    SetTables(image);
    return 1;
}

void GTricks_Unload()
{
    if (GTricks == nullptr)
        return;
    DEBUG_printf("UnLoading GTricks\n");
    // A lent image is only forgotten, never freed, because Loaded is false for it.
    if (gTrick.Loaded)
        Mem_Delete(GTricks);
    GTricks = nullptr;
    gTrick.GTricksSize = 0;
    gTrick.Loaded = false;
    // These point into the image, so they must go with it.
    GTricksKeys = GGrindTricksList = GBailsList = GTrickTable1 = GTrickTable2 = nullptr;
}

void Trick_AddExtraAnim(int anim)
{
    ASSERT_HERE(anim >= 0 && anim <= 500, "Invalid anim (%d)", anim);
    gTrick.ExtraAnimCount++;
    ASSERT_HERE(gTrick.ExtraAnimCount < 300, "over 300 extra anims");
    // The extra part starts at index 72, past the 71 fixed numbers and their end mark. With room
    // for 291 numbers, the last end mark falls on index 363, the list's last element.
    int16_t* extra = SkaterAnimList + kSkaterFixedAnims + 1;
    int n = 0;
    // Finds the end by its mark, so the part must have been filled with -1 beforehand. Numbers are
    // not compared, and one used by several scripts is appended each time.
    while (n < kSkaterExtraAnims && extra[n] != -1)
        n++;
    // The list has room for kSkaterExtraAnims numbers and the end mark.
    if (n >= kSkaterExtraAnims) {
        DEBUG_printf("Extra animation %d dropped: the list is full\n", anim);
        return;
    }
    extra[n] = int16_t(anim);
    extra[n + 1] = -1;
}

void Trick_PrepareSkaterTricks()
{
    // Loading here first keeps the image alive through Trick_BuildTables: the catalogue made there
    // then finds the file loaded and does not unload it on destruction.
    const int loadedNow = GTricks_Load();
    const int first = WorldServices().playerSkater(0);
    ASSERT_HERE(first >= 0 && first <= 20, "Get_Selected_Skater() (%d) is invalid", first);
    std::copy(std::begin(kFixedAnims), std::end(kFixedAnims), SkaterAnimList);
    // Writes the mark after the fixed part and clears the extra part, which Trick_AddExtraAnim
    // relies on to find its end.
    std::fill(SkaterAnimList + kSkaterFixedAnims, SkaterAnimList + kSkaterAnimListSize, int16_t(-1));
    gTrick.ExtraAnimCount = 0;
    // Must come before the scans: it points the directory at the run-time tables, so the scans see
    // the tricks the players have assigned.
    Trick_BuildTables();
    ScanKeyTable(Trick_KeyTable(first));
    if (GNumberOfPlayers == 2)
        ScanKeyTable(Trick_KeyTable(WorldServices().playerSkater(1)));
    // This also discards the run-time tables and the redirected directory entries, which live in
    // the image; if the file was loaded before the call, they stay.
    if (loadedNow)
        GTricks_Unload();
}

void Trick_SetFileForTest(char* image, int size)
{
    // Takes the image unchecked and does not free one already loaded.
    GTricks = image;
    gTrick.GTricksSize = size;
    gTrick.Loaded = false;
    SetTables(image);
}

void Trick_ResetForTest()
{
    // The loaded image lies in a game heap, which its own reset forgets.
    gTrick = {};
}
CORVEL_RESET("trick", 485, Trick_ResetForTest)
