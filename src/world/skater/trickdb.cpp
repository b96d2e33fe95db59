/*
 * Reads the key table at directory entry 14 into a catalogue of tricks, one record per script
 * offset, and combines it with a player's progress to write that player's run-time key table.
 * Progress names tricks by their index in the catalogue and combinations by their index in the
 * slot or special table, so the order of all three carries meaning. Trick_BuildTables makes a
 * temporary catalogue, writes one or two tables into the trick file's image and then points the
 * directory at them. The same catalogue serves to hand out a skater's default tricks and to log
 * animation sizes.
 */
#include "world/skater/trickdb.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/services.h"
#include "world/spool.h"
#include "world/skater/trick.h"
#include "world/skater/trickscript.h"

namespace {

// The codes start at 1, which leaves 0 for an unused button place, as GetComboList pads its
// records.
enum : int16_t { U = 1, D, L, R, UL, UR, DL, DR, G, K, J, Gr };

// As a signed 16-bit value this is the sign bit, -32768; the tests with & still work on
// sign-extended flags.
constexpr int16_t kSpecialFlag = int16_t(0x8000);
// Kept as an int, 32818; stored in a 16-bit record it becomes -32718, and Trick_Write16 writes the
// same two bytes for either.
constexpr int kSpecialComboFlags = 0x8032;
constexpr const char* kAnimFileName = "rq7anim";

// The position of a record in the table below is the index used for progress.assigned, so
// reordering the records would move players' assigned tricks to other buttons.
struct SSlot {
    int16_t n, button[3], flags;
};

// The assignable slots, ended by a record with n = 0.
const SSlot kSlots[] = {
    {2, {U, Gr}, 0x4032},   {2, {D, Gr}, 0x4032},   {2, {L, Gr}, 0x4032}, {2, {R, Gr}, 0x4032},
    {3, {U, U, Gr}, 0x814}, {3, {D, D, Gr}, 0x814}, {3, {R, R, K}, 0x14}, {3, {D, D, K}, 0x14},
    {3, {L, L, K}, 0x14},   {3, {U, U, K}, 0x14},   {3, {R, R, G}, 0x14}, {3, {D, D, G}, 0x14},
    {3, {L, L, G}, 0x14},   {3, {U, U, G}, 0x14},   {2, {U, K}, 0x14},    {2, {UR, K}, 0x14},
    {2, {R, K}, 0x14},      {2, {DR, K}, 0x14},     {2, {D, K}, 0x14},    {2, {DL, K}, 0x14},
    {2, {L, K}, 0x14},      {2, {UL, K}, 0x14},     {2, {U, G}, 0x14},    {2, {UR, G}, 0x14},
    {2, {R, G}, 0x14},      {2, {DR, G}, 0x14},     {2, {D, G}, 0x14},    {2, {DL, G}, 0x14},
    {2, {L, G}, 0x14},      {2, {UL, G}, 0x14},     {0, {}, 0},
};

// The special combinations by key index.
constexpr std::array<SComboRecord, kSpecialCombos> MakeSpecials()
{
    constexpr int16_t dirs[10][2] = {{U, R}, {U, L}, {D, R}, {D, L}, {R, U}, {R, D}, {R, L}, {L, U}, {L, D}, {L, R}};
    constexpr int16_t last[3] = {Gr, K, G};
    std::array<SComboRecord, kSpecialCombos> combos{};
    // The key index is 10 times the last button's place plus the direction pair's place: k = 17
    // takes dirs[7] and last[1], giving L, U, K. progress.specialKeys holds this index, so the
    // order of both lists must stay.
    for (int k = 0; k < kSpecialCombos; k++) {
        combos[size_t(k)].n = 3;
        combos[size_t(k)].button[0] = dirs[k % 10][0];
        combos[size_t(k)].button[1] = dirs[k % 10][1];
        combos[size_t(k)].button[2] = last[k / 10];
        combos[size_t(k)].flags = int16_t(kSpecialComboFlags);
    }
    return combos;
}
constexpr std::array<SComboRecord, kSpecialCombos> kSpecials = MakeSpecials();

bool SameButtons(const SComboRecord& c, int n, const int16_t* buttons)
{
    // Comparing the counts first keeps a short combination from matching the start of a longer
    // one. The order of the buttons matters; flags are left to the caller.
    if (c.n != n)
        return false;
    for (int j = 0; j < n; j++)
        if (c.button[j] != buttons[j])
            return false;
    return true;
}

// The name as catalogued: "fs " and "bs " and braces taken out.
std::string CatalogueName(const char* lowered)
{
    std::string s = lowered;
    for (const char* cut : {"fs ", "bs "})
        for (size_t at; (at = s.find(cut)) != std::string::npos;)
            s.erase(at, 3);
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '{' || c == '}'; }), s.end());
    return s;
}

// Whether an entry's flags fall in a table group (mask 0: flags below 0x800).
bool InGroup(int flags, int mask) { return mask == 0 ? (flags & 0xFFFF) < 0x800 : (flags & mask) != 0; }

// Writes key-table entries into a run-time table, never past its room.
class TableWriter {
public:
    // The caller must have checked that out has room for kTrickTableWords words; the writer counts
    // words only from there.
    explicit TableWriter(char* out) : out_(out) {}
    // An entry takes n + 3 words and one more is held back for the closing zero. With n = 2, an
    // entry starting at word 506 just fits in 512, and one starting at word 507 is refused.
    void Entry(int n, const int16_t* buttons, int key, int flags)
    {
        // The entry and the table's closing word must fit.
        if (full_ || words_ + n + 3 + 1 > kTrickTableWords) {
            // full_ is still false at the first overflow, so the assertion fires then and stays
            // quiet for the entries refused after it.
            ASSERT_HERE(full_, "Trick table is too big (must be 512 shorts or less)");
            // Once set, later entries are refused too, even shorter ones that would fit, so the
            // table holds an unbroken run from the start of the order.
            full_ = true;
            return;
        }
        Put(n);
        for (int j = 0; j < n; j++)
            Put(buttons[j]);
        Put(key);
        Put(flags);
    }
    // Needs no room check, because Entry has kept the last word free.
    void End() { Put(0); }

private:
    void Put(int v) { Trick_Write16(out_ + 2 * words_++, v); }
    char* out_;
    int words_ = 0;
    bool full_ = false;
};

} // namespace

int CTrickDB::SlotButtonCount(int i)
{
    ASSERT_HERE(i >= 0 && i <= NumSlots(), "Out of range button index");
    // The index one past the last slot is allowed: it reaches the closing record, whose count of 0
    // tells a caller walking the slots to stop.
    return i >= 0 && i <= NumSlots() ? kSlots[i].n : 0;
}

int CTrickDB::SlotButton(int i, int j)
{
    ASSERT_HERE(i >= 0 && i <= NumSlots(), "Out of range button index");
    ASSERT_HERE(j >= 0 && j < 3, "Out of range press index");
    if (i < 0 || i > NumSlots() || j < 0 || j >= 3)
        return 0;
    // A place beyond the slot's count gives 0, as the rest of the record is zero-initialized: the
    // third button of a two-button slot is 0.
    return kSlots[i].button[j];
}

int CTrickDB::NumSlots()
{
    int n = 0;
    // Stops at the closing record, with kMaxTrickSlots as a second bound.
    while (n < kMaxTrickSlots && kSlots[n].n != 0)
        n++;
    return n;
}

int CTrickDB::SlotFlags(int i) { return i >= 0 && i < NumSlots() ? kSlots[i].flags : 0; }

int CTrickDB::FindSlot(const SComboRecord& combo)
{
    ASSERT_HERE(!(combo.flags & kSpecialFlag), "No item in the button code array should be special!");
    // Buttons and flags must both agree. The same buttons under other flags are not the assignable
    // slot, and BuildPlayerTable then treats the entry as fixed.
    for (int i = 0; i < NumSlots(); i++)
        if (SameButtons(combo, kSlots[i].n, kSlots[i].button) && combo.flags == kSlots[i].flags)
            return i;
    return -1;
}

int CTrickDB::FindSpecialKey(const SComboRecord& combo)
{
    // Flags are ignored here, so the caller decides beforehand whether the combination is a
    // special one.
    for (int k = 0; k < kSpecialCombos; k++)
        if (SameButtons(combo, kSpecials[k].n, kSpecials[k].button))
            return k;
    return -1;
}

// k is not checked and must lie in 0 to kSpecialCombos - 1.
const SComboRecord& CTrickDB::SpecialCombo(int k) { return kSpecials[k]; }

CTrickDB::CTrickDB()
{
    // Remembers whether this object loaded the file, so that the destructor unloads it only in
    // that case.
    mLoadedFile = GTricks_Load();
    const char* entry = Trick_KeyTable(kAllTricksEntry);
    const char* end = GTricks ? GTricks + gTrick.GTricksSize : nullptr;
    while (Trick_Inside(entry, 2)) {
        const int n = Trick_Read16(entry);
        if (n == 0)
            break;
        ASSERT_HERE(n >= 1 && n <= 4, "Unlikely NumButtons (%d) in trick table\n", n);
        if (n < 1 || n > 4 || !Trick_Inside(entry, 2 * (n + 3)))
            break;
        // Word 0 is the count, so word n is the last button: byte 4 of an entry with two buttons.
        const int last = Trick_Read16(entry + 2 * n);
        const int key = Trick_Read16(entry + 2 * (n + 1));
        const int flags = Trick_Read16(entry + 2 * (n + 2)) & 0xFFFF;
        // Advanced before the script is looked at, so that each continue below moves on to the
        // next entry.
        entry += 2 * (n + 3);
        const int fromButton = last == K    ? TRICKCAT_KICK
                               : last == G  ? TRICKCAT_GRAB
                               : last == Gr ? TRICKCAT_GRIND
                                            : TRICKCAT_OTHER;
        // Later tests win: the last button gives the first guess, then 0x4000, 0x800 and 0x8000
        // override it in turn. An entry ending in Gr with flags 0x4032 becomes a lip trick, yet
        // its endsWithGrind is still 1, since that follows the button alone.
        int category = fromButton;
        if (flags & 0x4000)
            category = TRICKCAT_LIP;
        if (flags & 0x800)
            category = TRICKCAT_GRIND;
        if (flags & 0x8000)
            category = TRICKCAT_SPECIAL;

        const char* script = Trick_ScriptAt(key);
        ASSERT_HERE(script != nullptr, "No trick data");
        if (script == nullptr)
            continue;
        // The name and the cost below stand for a script that sets neither.
        std::string name = "Unknown trick";
        bool named = false;
        int cost = 123;
        bool costed = false;
        for (const char* p = script; p < end && *p != TRICK_EXIT; p = TrickScript_SkipCommand(p)) {
            // Only the first name in a script counts; later ones are skipped.
            if (*p == TRICK_SET_NAME && !named) {
                char* text = const_cast<char*>(p + 1);
                // The text must end inside the image before it is lowered and copied as a string.
                // Without a closing zero the walk stops and the trick keeps the values found so
                // far.
                const void* zero = text < end ? std::memchr(text, 0, size_t(end - text)) : nullptr;
                if (zero == nullptr)
                    break;
                // Lowered in the file: the panel shows it so too.
                for (char* c = text; c != zero; c++)
                    *c = char(std::tolower(static_cast<unsigned char>(*c)));
                name = CatalogueName(text);
                named = true;
            } else if (*p == TRICK_COST && Trick_Inside(p, 3)) {
                ASSERT_HERE(!costed, "Cost listed twice for %s", name.c_str());
                cost = Trick_Read16(p + 1);
                costed = true;
            }
        }
        // A name of exactly kTrickNameSize characters is refused too, since its closing zero would
        // not fit in the record.
        if (name.size() >= size_t(kTrickNameSize)) {
            ASSERT_HERE(false, "Name too long");
            DEBUG_printf("Trick %s dropped: its name is too long\n", name.c_str());
            continue;
        }
        // Several combinations may run one script, but it gets a single record, the first. A later
        // entry can only raise the category to special; the rest of the record stays.
        if (STrickRecord* r = Find(key)) {
            if (category == TRICKCAT_SPECIAL)
                r->category = TRICKCAT_SPECIAL;
            ASSERT_HERE(name == r->name, "Bad name %s %s in duplicate trick", name.c_str(), r->name);
            continue;
        }
        if (mNumTricks >= kMaxTrickRecords) {
            ASSERT_HERE(false, "Too many tricks in database");
            DEBUG_printf("Trick %s dropped: the catalogue is full\n", name.c_str());
            continue;
        }
        // The record's place, in order of first appearance, is the trick's index in the players'
        // progress, so a changed order in the file would change what stored indices mean.
        STrickRecord& r = mTricks[mNumTricks++];
        std::memcpy(r.name, name.c_str(), name.size() + 1);
        r.key = int16_t(key);
        r.cost = cost;
        r.category = category;
        r.endsWithGrind = fromButton == TRICKCAT_GRIND ? 1 : 0;
    }
}

CTrickDB::~CTrickDB()
{
    if (mLoadedFile)
        GTricks_Unload();
}

STrickRecord* CTrickDB::Find(int key)
{
    for (int i = 0; i < mNumTricks; i++)
        if (mTricks[i].key == key)
            return &mTricks[i];
    return nullptr;
}

int CTrickDB::GetIndex(int key)
{
    // The index returned is the one that progress stores; unlike Find, a miss is logged.
    for (int i = 0; i < mNumTricks; i++)
        if (mTricks[i].key == key)
            return i;
    DEBUG_printf("Trick not found\n");
    return -1;
}

int CTrickDB::CountInCategory(int category)
{
    int n = 0;
    for (int i = 0; i < mNumTricks; i++)
        n += mTricks[i].category == category;
    return n;
}

STrickRecord* CTrickDB::GetNthInCategory(int n, int category)
{
    // n is counted down only on records of the wanted category, as the && stops before it
    // otherwise: n = 1 passes over the first match and returns the second. With category -1 all
    // records match and n is the plain catalogue index.
    for (int i = 0; i < mNumTricks; i++)
        if ((category == -1 || mTricks[i].category == category) && n-- == 0)
            return &mTricks[i];
    return nullptr;
}

int CTrickDB::GetComboList(SComboRecord* out, const char* keyTable, int max)
{
    ASSERT_HERE(out != nullptr, "No pointer to return combo list");
    if (out == nullptr)
        return 0;
    int count = 0;
    const char* p = keyTable;
    while (Trick_Inside(p, 2)) {
        const int n = Trick_Read16(p);
        // A count of 0, the table's closing word, ends the loop here along with damaged counts. A
        // null table never enters it and gives 0 records.
        if (n < 1 || n > 4 || !Trick_Inside(p, 2 * (n + 3)))
            break;
        if (count >= max) {
            ASSERT_HERE(false, "Too many player tricks");
            break;
        }
        SComboRecord& c = out[count++];
        ASSERT_HERE(n <= 3, "Too many buttons");
        // A record has three button places, so a longer entry is cut to its first three. The key,
        // the flags and the step to the next entry still use the full n, which keeps the reading
        // in step.
        c.n = int16_t(std::min(n, 3));
        for (int j = 0; j < c.n; j++)
            c.button[j] = int16_t(Trick_Read16(p + 2 * (1 + j)));
        for (int j = c.n; j < 3; j++)
            c.button[j] = 0;
        c.key = int16_t(Trick_Read16(p + 2 * (n + 1)));
        c.flags = int16_t(Trick_Read16(p + 2 * (n + 2)));
        p += 2 * (n + 3);
    }
    return count;
}

void CTrickDB::SetProfileTricks(int skater, int slot)
{
    const char* p = Trick_KeyTable(skater);
    while (Trick_Inside(p, 2)) {
        const int n = Trick_Read16(p);
        if (n < 1 || n > 4 || !Trick_Inside(p, 2 * (n + 3)))
            break;
        // Tricks that are not in the catalogue give -1 and are passed over.
        const int index = GetIndex(Trick_Read16(p + 2 * (n + 1)));
        if (index >= 0)
            WorldServices().giveTrick(skater, slot, index);
        p += 2 * (n + 3);
    }
}

void CTrickDB::SetDefaultTricks(int skater, int slot)
{
    STrickProgress progress;
    if (!WorldServices().trickProgress(skater, slot, &progress))
        return;
    // 255 marks an empty place; BuildPlayerTable skips it in both lists.
    std::fill(progress.assigned, progress.assigned + kMaxTrickSlots, uint8_t(255));
    std::fill(progress.special, progress.special + kSpecialTrickSlots, uint8_t(255));
    SComboRecord combos[kMaxComboRecords];
    const int count = GetComboList(combos, Trick_KeyTable(skater), kMaxComboRecords);
    // The first pass hands out the ordinary combinations and the second the special ones, whatever
    // their order in the skater's table.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < count; i++) {
            const SComboRecord& c = combos[i];
            const bool special = (c.flags & kSpecialFlag) != 0;
            if (special != (pass == 1))
                continue;
            STrickRecord* r = Find(c.key);
            if (r == nullptr) {
                DEBUG_printf("Trick exists in skater %d's tricks, but not in alltricks\n", skater);
                continue;
            }
            // r points into mTricks, so the difference is the same index that GetIndex would
            // return.
            const int index = int(r - mTricks);
            if (!special) {
                // An entry that matches no slot is not stored: BuildPlayerTable copies it from the
                // skater's own table each time.
                const int s = FindSlot(c);
                if (s >= 0)
                    WorldServices().setAssignedTrick(skater, slot, s, index);
                continue;
            }
            const int key = FindSpecialKey(c);
            if (key < 0) {
                DEBUG_printf("Unrecognized special key combo for skater %d's default trick %s\n", skater, r->name);
                continue;
            }
            const bool stored = WorldServices().setSpecialTrick(skater, slot, key, index);
            ASSERT_HERE(stored, "Too many special tricks");
        }
    }
}

void CTrickDB::BuildPlayerTable(int skater, int slot, char* out)
{
    // Checks the full 1024 bytes once for the writer, and also refuses a null table or an unloaded
    // file.
    if (!Trick_Inside(out, 2 * kTrickTableWords))
        return;
    SComboRecord combos[kMaxComboRecords];
    // The skater's entries are copied out before anything is written. On a repeated build the
    // directory may already name out itself, and writing first would destroy the entries being
    // read.
    const int count = GetComboList(combos, Trick_KeyTable(skater), kMaxComboRecords);
    STrickProgress progress;
    // Without progress, only the skater's fixed entries go into the table.
    const bool haveProgress = WorldServices().trickProgress(skater, slot, &progress);
    TableWriter table(out);
    // This order is the order of the finished table. Within a group the skater's fixed entries
    // come before the assigned slots. Mask 0 comes last and takes flags below 0x800: a slot with
    // 0x14 lands there, one with 0x814 under 0x800 and one with 0x4032 under 0x4000.
    static const int kGroups[] = {0x1000, 0x800, 0x2000, 0x8000, 0x4000, 0};
    for (int mask : kGroups) {
        if (mask == 0x8000) {
            for (int s = 0; haveProgress && s < kSpecialTrickSlots; s++) {
                if (progress.special[s] == 255)
                    continue;
                const int key = progress.specialKeys[s];
                // The combination table holds 30 keys.
                ASSERT_HERE(key < kSpecialCombos, "Unlikely key combo index");
                if (key >= kSpecialCombos)
                    continue;
                // Category -1 makes this a plain lookup by catalogue index; an index past the last
                // trick gives null and is left out.
                const STrickRecord* r = GetNthInCategory(progress.special[s], -1);
                if (r == nullptr) {
                    DEBUG_printf("Trick not found\n");
                    continue;
                }
                const SComboRecord& c = kSpecials[key];
                table.Entry(c.n, c.button, r->key, kSpecialComboFlags);
            }
            continue;
        }
        for (int i = 0; i < count; i++) {
            const SComboRecord& c = combos[i];
            // Special entries and those in assignable slots are left out, as progress supplies
            // them. The special test comes first because FindSlot asserts that its argument is not
            // special.
            if ((c.flags & kSpecialFlag) || !InGroup(c.flags, mask) || FindSlot(c) >= 0)
                continue;
            table.Entry(c.n, c.button, c.key, c.flags);
        }
        for (int s = 0; haveProgress && s < NumSlots(); s++) {
            if (!InGroup(kSlots[s].flags, mask) || progress.assigned[s] == 255)
                continue;
            const STrickRecord* r = GetNthInCategory(progress.assigned[s], -1);
            if (r == nullptr) {
                DEBUG_printf("Trick not found\n");
                continue;
            }
            // Buttons and flags come from the slot and only the script from the chosen trick, so
            // the trick takes on the slot's flags.
            table.Entry(kSlots[s].n, kSlots[s].button, r->key, kSlots[s].flags);
        }
    }
    table.End();
}

void CTrickDB::ReportAnimSizes()
{
    Spool_PSX(kAnimFileName, 0, 0, 1);
    SpoolSync();
    const int region = Spool_FindRegion(kAnimFileName);
    ASSERT_HERE(region >= 0 && region < MAXPSXS, "Bad region");
    if (region < 0 || region >= MAXPSXS)
        return;
    const SPSXRegion& r = PSXRegions[region];
    // The data starts with a count, then 8 bytes per animation whose first word is its start: 10
    // animations need 84 bytes. The size test multiplies in 64 bits, because a count of 0x20000000
    // times 8 would wrap to 0 in 32 bits and pass.
    uint32_t count = 0;
    if (r.pAnims != nullptr && r.AnimBytes >= 4)
        count = Psx_Read32(r.pAnims);
    // Only the entries the data holds are read.
    if (r.pAnims == nullptr || 4 + 8ull * count > r.AnimBytes)
        count = 0;
    // An animation's size runs to the next one's start, the last to the data's end.
    auto animSize = [&](int anim) -> int {
        ASSERT_HERE(anim >= 0 && uint32_t(anim) < count, "Bad anim index\n");
        if (anim < 0 || uint32_t(anim) >= count)
            return 0;
        const uint32_t off = Psx_Read32(r.pAnims + 4 + 8 * anim);
        const uint32_t next = uint32_t(anim) + 1 < count ? Psx_Read32(r.pAnims + 4 + 8 * (anim + 1)) : r.AnimBytes;
        // With starts at 84 and 300 the first animation has 216 bytes. A start that is not below
        // the next one counts as 0 and does not wrap to a huge size.
        return next > off ? int(next - off) : 0;
    };
    int total = 0;
    int defaults = 0;
    // Stops at the first -1, so only the fixed part of the list is summed.
    for (int i = 0; i < kSkaterAnimListSize && SkaterAnimList[i] != -1; i++)
        defaults += animSize(SkaterAnimList[i]);
    DEBUG_printf("DEFAULT ANIMS = %d bytes\n", defaults);
    total += defaults;
    struct Group {
        const char* title;
        int a, b;
    } groups[] = {{"LIP TRICKS\n", TRICKCAT_LIP, TRICKCAT_LIP},
                  {"FLIP/GRAB/MISCELLANEOUS TRICKS\n", TRICKCAT_KICK, TRICKCAT_GRAB},
                  {"SPECIAL TRICKS\n", TRICKCAT_SPECIAL, TRICKCAT_SPECIAL}};
    const char* end = GTricks ? GTricks + gTrick.GTricksSize : nullptr;
    // A group covers up to two categories, and one with a single category names it twice. Grinds
    // and uncategorized tricks are not reported.
    for (const Group& g : groups) {
        DEBUG_printf("%s", g.title);
        struct Sized {
            const STrickRecord* trick;
            int size;
        };
        // Cannot overflow, as the constructor never stores more than kMaxTrickRecords tricks.
        Sized sized[kMaxTrickRecords];
        int n = 0;
        for (int i = 0; i < mNumTricks; i++) {
            const STrickRecord& t = mTricks[i];
            if (t.category != g.a && t.category != g.b)
                continue;
            int anims[64];
            int distinct = 0;
            int size = 0;
            for (const char* p = Trick_ScriptAt(t.key); p != nullptr && p < end && *p != TRICK_EXIT;
                 p = TrickScript_SkipCommand(p)) {
                if (*p != TRICK_ANIM || !Trick_Inside(p, 3))
                    continue;
                const int anim = Trick_Read16(p + 1);
                // An animation repeated within one script is counted once for that trick.
                if (std::find(anims, anims + distinct, anim) != anims + distinct)
                    continue;
                if (distinct < 64)
                    anims[distinct++] = anim;
                size += animSize(anim);
            }
            sized[n++] = {&t, size};
        }
        // Largest first; tricks of equal size keep their catalogue order.
        std::stable_sort(sized, sized + n, [](const Sized& x, const Sized& y) { return x.size > y.size; });
        for (int i = 0; i < n; i++) {
            DEBUG_printf("%d: name = %s size = %d\n", i, sized[i].trick->name, sized[i].size);
            total += sized[i].size;
        }
    }
    // The sum is rough because an animation shared by several tricks, or also in the fixed list,
    // is added each time.
    DEBUG_printf("TOTAL RQ7ANIM SIZE = (roughly) %d bytes\n", total);
    Spool_ClearRegionByName(kAnimFileName);
}

void Trick_BuildTables()
{
    // If the file is not loaded yet, this object loads it and its deletion frees it together with
    // the new tables. A caller that wants to keep the tables has to load the file first.
    CTrickDB* db = new CTrickDB;
    const int first = WorldServices().playerSkater(0);
    db->BuildPlayerTable(first, WorldServices().playerCustomSlot(0), GTrickTable1);
    // Stays -1 with one player, which makes the range test below skip the second directory entry.
    int second = -1;
    if (GNumberOfPlayers == 2) {
        second = WorldServices().playerSkater(1);
        db->BuildPlayerTable(second, WorldServices().playerCustomSlot(1), GTrickTable2);
    }
    // The directory is changed only after both tables are built, so two players with the same
    // skater both start from the same key table. The stored offset fits a signed word because the
    // file is under 32 KB.
    if (GTricks != nullptr && first >= 0 && first < kTrickDirectorySize)
        Trick_Write16(GTricksKeys + 2 * first, int(GTrickTable1 - GTricks));
    // Two players with the same skater share one directory entry, which then keeps naming table 1.
    if (GTricks != nullptr && second >= 0 && second < kTrickDirectorySize && second != first)
        Trick_Write16(GTricksKeys + 2 * second, int(GTrickTable2 - GTricks));
    // Comes last, since it may free the image that the writes above go into.
    delete db;
}
