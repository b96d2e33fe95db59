/*
 * Checks how the trick database is read out of a trick file and turned back into the key tables
 * that players use. A CTrickDB collects the file's table of all tricks into numbered records, and
 * those numbers are what the career's slots hold. Building a player's table goes the other way,
 * from slot to record to script offset, and writes into room inside the loaded file. The career is
 * replaced by arrays and a list of recorded calls that the installed services reach. Since the
 * build alters the loaded file itself, tests that need its first state unload it and load it
 * again. The last test covers the report of animation sizes.
 */
#include "world/skater/trickdb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fileio.h"
#include "runtime/globals.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/psxfile.h"
#include "support/spool_env.h"
#include "support/tempdir.h"
#include "support/trickfile.h"
#include "world/services.h"
#include "world/skater/trick.h"
#include "world/spool.h"

using namespace fixture;

namespace {

// Counting starts at 1 so that 0 can mean no button: it fills the unused third place of a
// two-button combination, and SlotButton returns it for a place that does not exist.
enum : int { U = 1, D, L, R, UL, UR, DL, DR, G, K, J, Gr };

// The career record the services hand out, per skater id and custom slot.
struct Progress {
    // Indexed by slot; the value is a record's index in CTrickDB::mTricks, or 255 for an empty
    // slot.
    uint8_t assigned[kMaxTrickSlots];
    // Runs parallel to keys: special[i] is the trick's index, 255 when unused, and keys[i] says
    // which special combination starts it.
    uint8_t special[kSpecialTrickSlots];
    uint8_t keys[kSpecialTrickSlots];
};
// First index the skater id, second the custom slot.
Progress gProgress[21][2];
// The custom slot each player's skater comes from.
int gCustomSlot[2];
// The calls that change the career, as text in the order they came, so a test can compare order
// and arguments at once.
std::vector<std::string> gWrites;

// Sets up the same log, file and heap state for each test and stands in for the career. The tests
// change the arrays and statics behind the services instead of installing new ones.
class TrickDB : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        for (auto& slots : gProgress)
            for (Progress& p : slots) {
                std::fill(std::begin(p.assigned), std::end(p.assigned), uint8_t(255));
                std::fill(std::begin(p.special), std::end(p.special), uint8_t(255));
                // Key 0 is a real combination, so an unused special is recognized by its 255 in
                // special and not by its key.
                std::fill(std::begin(p.keys), std::end(p.keys), uint8_t(0));
            }
        gCustomSlot[0] = gCustomSlot[1] = 0;
        gSecond = 1;
        gWrites.clear();
        SWorldServices w;
        w.playerSkater = [](int player) { return player == 1 ? gSecond : 0; };
        w.playerCustomSlot = [](int player) { return gCustomSlot[player]; };
        // Hands out pointers into gProgress, not a copy, so what the database clears through them
        // is visible to the test afterwards.
        w.trickProgress = [](int skater, int slot, STrickProgress* out) {
            Progress& p = gProgress[skater][slot];
            *out = {p.assigned, p.special, p.keys};
            return true;
        };
        // Records the call and leaves gProgress alone; the same holds for the two services below,
        // so an array changes only through the pointers given out above.
        w.giveTrick = [](int skater, int, int trick) {
            gWrites.push_back("give " + std::to_string(skater) + " " + std::to_string(trick));
        };
        w.setAssignedTrick = [](int skater, int, int slot, int trick) {
            gWrites.push_back("slot " + std::to_string(skater) + " " + std::to_string(slot) + " " +
                              std::to_string(trick));
        };
        w.setSpecialTrick = [](int skater, int, int key, int trick) {
            gWrites.push_back("special " + std::to_string(skater) + " " + std::to_string(key) + " " +
                              std::to_string(trick));
            // Refusing key 29 plays a career with no room left for that special. The call is
            // recorded before it is refused.
            return key != 29;
        };
        World_InstallServices(w);
    }
    void TearDown() override
    {
        // The members are still alive here, so the file is released before the heap scope ends.
        GTricks_Unload();
        World_InstallServices({});
        // Some tests set two players, and the count is a global that would carry over into the
        // next test.
        GNumberOfPlayers = 1;
    }
    // Does not unload first. GTricks_Load does nothing while a file is in memory, so a second Load
    // in one test needs GTricks_Unload before it, or layout would describe a file that was not
    // loaded.
    void Load(const TrickFile& f)
    {
        layout = f.layout();
        dir_.write("data/tricks.bin", f.bytes());
        GTricks_Load();
    }
    // The key table at a file offset, entry by entry as {n, buttons..., key, flags}.
    std::vector<std::vector<int>> Table(int offset) const
    {
        std::vector<std::vector<int>> out;
        const char* p = GTricks + offset;
        // The step is the length of an entry, n + 3 words of two bytes; the walk relies on the
        // closing zero and has no other bound.
        for (int n; (n = Trick_Read16(p)) != 0; p += 2 * (n + 3)) {
            std::vector<int> e;
            // The mask turns the 16-bit value into a positive number, so flags such as 0x8032
            // compare equal to the literals in the tests and not to a negative int.
            for (int w = 0; w < n + 3; w++)
                e.push_back(Trick_Read16(p + 2 * w) & 0xFFFF);
            out.push_back(e);
        }
        return out;
    }
    // A script's offset in the file, the value by which key tables and records refer to it. An
    // unknown label throws.
    int Key(const std::string& label) const { return layout.labels.at(label); }

    // Static because the service lambdas capture nothing and so cannot reach a member of the test;
    // SetUp puts it back to 1.
    static inline int gSecond = 1;
    // Must stay in front of heap_, which is initialized from it.
    TempDir dir_;
    GameHeapScope heap_{dir_};
    TrickLayout layout;
};

// Builds a script that just names itself. With the default cost of -1 no TRICK_COST is written,
// and the record then shows 123.
TrickAsm Named(const std::string& label, const std::string& name, int cost = -1)
{
    TrickAsm s;
    s.label(label).op(TRICK_SET_NAME, {name});
    if (cost >= 0)
        s.op(TRICK_COST, {cost});
    s.op(TRICK_EXIT);
    return s;
}

TEST_F(TrickDB, CatalogueKeepsFirstAppearanceAndMergesOneScript)
{
    TrickFile f;
    f.scripts(Named("kick", "FS Kickflip {x}", 250));
    f.scripts(Named("grab", "Melon"));
    f.scripts(Named("lip", "BS Rock to fakie"));
    f.scripts(TrickAsm().label("plain").op(TRICK_SET_SCORE, {5}).op(TRICK_EXIT));
    f.scripts(Named("slide", "Boardslide"));
    f.scripts(Named("odd", "Wave"));
    // Eight entries make six records, because kick and slide appear twice. Kick is first met on
    // two buttons with 0x14 and again with 0x8032, and it ends up in the special category, so a
    // later entry can still change a record while its position stays that of the first.
    f.keys(kAllTricksEntry, {
                                {{L, K}, At{"kick"}, 0x14},
                                {{U, G}, At{"grab"}, 0x14},
                                {{U, Gr}, At{"lip"}, 0x4032},
                                {{R, L, K}, At{"kick"}, 0x8032},
                                {{D, K}, At{"plain"}, 0x14},
                                {{U, U, Gr}, At{"slide"}, 0x814},
                                {{U, J}, At{"odd"}, 0x14},
                                {{D, Gr}, At{"slide"}, 0x14},
                            });
    Load(f);
    CTrickDB db;
    // The names show the clean-up: "FS Kickflip {x}" loses its leading "FS ", its capitals and its
    // braces, and a script without a name becomes "Unknown trick". endsWithGrind is 1 where the
    // combinations end in Gr.
    struct Row {
        std::string name;
        int key, cost, category, endsWithGrind;
    } expected[] = {
        {"kickflip x", Key("kick"), 250, TRICKCAT_SPECIAL, 0}, {"melon", Key("grab"), 123, TRICKCAT_GRAB, 0},
        {"rock to fakie", Key("lip"), 123, TRICKCAT_LIP, 1},   {"Unknown trick", Key("plain"), 123, TRICKCAT_KICK, 0},
        {"boardslide", Key("slide"), 123, TRICKCAT_GRIND, 1},  {"wave", Key("odd"), 123, TRICKCAT_OTHER, 0},
    };
    // ASSERT, since the loop below reads six records.
    ASSERT_EQ(db.mNumTricks, 6);
    for (int i = 0; i < 6; i++) {
        const STrickRecord& r = db.mTricks[i];
        const Row& e = expected[i];
        EXPECT_EQ(std::string(r.name), e.name) << i;
        EXPECT_EQ(r.key, e.key) << i;
        EXPECT_EQ(r.cost, e.cost) << i;
        EXPECT_EQ(r.category, e.category) << i;
        EXPECT_EQ(r.endsWithGrind, e.endsWithGrind) << i;
    }
    // The file keeps the lowered name with its braces.
    EXPECT_STREQ(GTricks + Key("kick") + 1, "fs kickflip {x}");
    // Slide is the fifth different script in the table, hence index 4.
    EXPECT_EQ(db.GetIndex(Key("slide")), 4);
    // No script of the table starts at offset 3; the answer is -1 with a log line, not a wrong
    // record.
    EXPECT_EQ(db.GetIndex(3), -1);
    EXPECT_NE(TestLog().find("Trick not found\n"), std::string::npos);
    EXPECT_EQ(db.Find(Key("grab")), &db.mTricks[1]);
    EXPECT_EQ(db.CountInCategory(TRICKCAT_GRIND), 1);
    // The position counts from 0, and a category of -1 accepts every record.
    EXPECT_EQ(db.GetNthInCategory(1, -1), &db.mTricks[1]);
    EXPECT_EQ(db.GetNthInCategory(0, TRICKCAT_OTHER), &db.mTricks[5]);
    EXPECT_EQ(db.GetNthInCategory(1, TRICKCAT_OTHER), nullptr);
    EXPECT_EQ(db.mLoadedFile, 0) << "the file was loaded before";
}

// The record array holds 256, the name field 31 characters and its zero: a
// further trick and a longer name are dropped with a log line.
TEST_F(TrickDB, TooManyTricksAndLongNamesAreDropped)
{
    TrickFile f;
    std::vector<TrickKey> keys;
    // Number 5 has 32 characters and is dropped, number 6 has 31 and just fits. From 6 on, each
    // trick therefore sits one place below its number: t6 at 5 and t256 at 255.
    for (int i = 0; i < 258; i++) {
        const std::string label = "t" + std::to_string(i);
        f.scripts(Named(label, i == 5 ? std::string(32, 'a') : i == 6 ? std::string(31, 'b') : label));
        keys.push_back({{U, K}, At{label}, 0x14});
    }
    f.keys(kAllTricksEntry, keys);
    Load(f);
    CTrickDB db;
    EXPECT_EQ(db.mNumTricks, 256);
    EXPECT_EQ(std::string(db.mTricks[5].name), std::string(31, 'b'));
    EXPECT_EQ(std::string(db.mTricks[255].name), "t256");
    EXPECT_NE(TestLog().find("Name too long"), std::string::npos);
    // Of 258 scripts one is lost to its name and 256 fill the array, so just t257 finds no room
    // and the line appears once.
    EXPECT_EQ(Occurrences(TestLog(), "Too many tricks in database"), 1);
}

TEST_F(TrickDB, FixedCombinationTables)
{
    EXPECT_EQ(CTrickDB::NumSlots(), 30);
    EXPECT_EQ(CTrickDB::SlotButtonCount(4), 3);
    EXPECT_EQ(CTrickDB::SlotButton(15, 0), UR);
    EXPECT_EQ(CTrickDB::SlotButton(15, 1), K);
    EXPECT_EQ(CTrickDB::SlotButton(29, 1), G);
    // Slots run from 0 to 29, so 31 is outside the table; the next line asks a real slot for a
    // fourth button. Both give 0.
    EXPECT_EQ(CTrickDB::SlotButton(31, 0), 0);
    EXPECT_EQ(CTrickDB::SlotButton(3, 3), 0);
    EXPECT_NE(TestLog().find("Out of range press index"), std::string::npos);
    // A slot matches on buttons and flags together: U K with 0x14 is slot 14, while the same
    // buttons with 0x15 are none. A special combination is found by its buttons, so U R Gr gives
    // key 0 even with flags 0x14. Where neither matches, both answers are -1.
    struct Case {
        SComboRecord combo;
        int slot, special;
    } cases[] = {
        {{2, {U, K, 0}, 0x14, 0}, 14, -1},  {{2, {U, K, 0}, 0x15, 0}, -1, -1}, {{2, {R, Gr, 0}, 0x4032, 0}, 3, -1},
        {{3, {U, U, Gr}, 0x814, 0}, 4, -1}, {{3, {U, R, Gr}, 0x14, 0}, -1, 0}, {{3, {L, R, K}, 0x14, 0}, -1, 19},
        {{3, {R, D, G}, 0x14, 0}, -1, 25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTrickDB::FindSlot(c.combo), c.slot) << c.combo.button[0] << c.combo.button[1];
        EXPECT_EQ(CTrickDB::FindSpecialKey(c.combo), c.special);
    }
}

TEST_F(TrickDB, ComboListDropsAFourthButtonAndStopsAtItsRoom)
{
    TrickFile f;
    f.scripts(Named("a", "A"));
    f.keys(3, {{{U, D, L, K}, At{"a"}, 0x14}, {{U, K}, At{"a"}, 0x8014}, {{D, K}, At{"a"}, 0x14}});
    Load(f);
    CTrickDB db;
    SComboRecord out[3];
    // Three entries are offered with room for two. The array has a third element, but the count
    // passed is what limits the fill.
    EXPECT_EQ(db.GetComboList(out, Trick_KeyTable(3), 2), 2);
    EXPECT_EQ(out[0].n, 3);
    // The first three buttons stay and the last is cut, so U D L K is stored as U D L with a count
    // of 3.
    EXPECT_EQ(out[0].button[2], L);
    EXPECT_EQ(out[0].key, Key("a"));
    // The record's flags are signed 16-bit, so 0x8014 is held as a negative number and the literal
    // needs the same conversion.
    EXPECT_EQ(out[1].flags, int16_t(0x8014));
    EXPECT_NE(TestLog().find("Too many buttons"), std::string::npos);
    EXPECT_NE(TestLog().find("Too many player tricks"), std::string::npos);
    // Without an array to fill the answer is 0, whatever the table holds.
    EXPECT_EQ(db.GetComboList(nullptr, Trick_KeyTable(3), 2), 0);
}

// The run-time table: groups 0x1000, 0x800, 0x2000, specials, 0x4000, then
// flags below 0x800; each with the skater's fixed entries first, then the
// assigned slots; the file's special and slot entries are rebuilt from the
// progress alone.
TEST_F(TrickDB, PlayerTableIsBuiltInGroupsFromTheFixedEntriesAndTheProgress)
{
    // The order of the scripts in the all-tricks table fixes the indices used below: kick 0, grab
    // 1, lip 2, manual 3, special 4, slide 5, odd 6.
    TrickFile f;
    for (const char* t : {"kick", "grab", "lip", "manual", "special", "slide", "odd"})
        f.scripts(Named(t, t));
    const std::vector<TrickKey> all = {
        {{L, K}, At{"kick"}, 0x14},     {{U, G}, At{"grab"}, 0x14},         {{U, Gr}, At{"lip"}, 0x4032},
        {{U, D}, At{"manual"}, 0x2014}, {{R, L, G}, At{"special"}, 0x8032}, {{U, U, Gr}, At{"slide"}, 0x814},
        {{D, J}, At{"odd"}, 0x1014},
    };
    f.keys(kAllTricksEntry, all);
    f.keys(2, all);
    Load(f);
    CTrickDB db;
    // Skater 2's own entries stay in the file's table, while the result goes into run-time table
    // 1.
    const int table = layout.table1;
    // Every slot empty: the fixed entries alone, by group.
    db.BuildPlayerTable(2, 0, GTricks + table);
    // Odd and manual match no slot and are no specials, so they stay. The other five match a slot
    // or carry the special flags 0x8032, and with nothing assigned they are gone from the player's
    // table.
    EXPECT_EQ(Table(table), (std::vector<std::vector<int>>{
                                {2, D, J, Key("odd"), 0x1014},
                                {2, U, D, Key("manual"), 0x2014},
                            }));
    // Slots: 14 (U K, flags 0x14) holds the grab, 3 (R Gr, 0x4032) the kick,
    // 5 (D D Gr, 0x814) the slide; specials on keys 0 (U R Gr) and 29 (L R G),
    // and one on key 30, past the combination table.
    Progress& p = gProgress[2][0];
    // The slot decides buttons and flags, the record just the script: the grab, filed under U G,
    // is now started by U K.
    p.assigned[14] = 1;
    p.assigned[3] = 0;
    p.assigned[5] = 5;
    p.assigned[7] = 200; // no such trick
    // Places 1 and 3 stay at 255, so the build has to skip gaps and not stop at the first empty
    // one. The lip on key 29 comes out with 0x8032, although its own entry in the file has 0x4032.
    p.special[0] = 4;
    p.keys[0] = 0;
    p.special[2] = 2;
    p.keys[2] = 29;
    p.special[4] = 0;
    p.keys[4] = 30;
    StartTestLog();
    // Writes over the shorter table of the first call, so the second result must not depend on
    // what was there.
    db.BuildPlayerTable(2, 0, GTricks + table);
    EXPECT_EQ(Table(table), (std::vector<std::vector<int>>{
                                {2, D, J, Key("odd"), 0x1014},
                                {3, D, D, Gr, Key("slide"), 0x814},
                                {2, U, D, Key("manual"), 0x2014},
                                {3, U, R, Gr, Key("special"), 0x8032},
                                {3, L, R, G, Key("lip"), 0x8032},
                                {2, R, Gr, Key("kick"), 0x4032},
                                {2, U, K, Key("grab"), 0x14},
                            }));
    EXPECT_NE(TestLog().find("Unlikely key combo index"), std::string::npos);
    EXPECT_NE(TestLog().find("Trick not found\n"), std::string::npos);
}

// The table stops at its last whole entry within 512 words, ended by 0.
TEST_F(TrickDB, AnOversizedPlayerTableEndsAtItsLastWholeEntry)
{
    TrickFile f;
    f.scripts(Named("a", "A"));
    // The combination U D J is neither a slot nor a special key, so all 120 entries count as fixed
    // and go through to the table. At six words each they would need 720.
    std::vector<TrickKey> keys(120, TrickKey{{U, D, J}, At{"a"}, 0x14});
    f.keys(kAllTricksEntry, keys);
    f.keys(0, keys);
    Load(f);
    CTrickDB db;
    // A word after the room, to see it untouched.
    Trick_Write16(GTricks + layout.table1 + 2 * kTrickTableWords, 0x5555);
    db.BuildPlayerTable(0, 0, GTricks + layout.table1);
    // One word is kept for the closing zero, which leaves 511: 511 / 6 is 85 entries, or 510
    // words. The zero then stands at word 510, byte 1020.
    EXPECT_EQ(Table(layout.table1).size(), 511u / 6);
    EXPECT_EQ(Trick_Read16(GTricks + layout.table1 + 2 * (511 / 6) * 6), 0);
    EXPECT_EQ(Trick_Read16(GTricks + layout.table1 + 2 * kTrickTableWords), 0x5555);
    // 35 entries are left out, but the message is logged once for the table and not for each of
    // them.
    EXPECT_EQ(Occurrences(TestLog(), "Trick table is too big (must be 512 shorts or less)"), 1);
}

// At the room's edge: entries that end on word 511 leave just the closing
// word and all fit; entries that end on word 512 leave no room for it, and
// the last of them is dropped.
TEST_F(TrickDB, APlayerTableKeepsRoomForItsClosingWordAtExactly512Words)
{
    // 81 * 6 + 5 * 5 is 511, so the zero takes word 511, the last one. 82 * 6 + 4 * 5 is 512,
    // which leaves no word for it; the last five-word entry goes and the zero stands at 507.
    struct Case {
        int threes, twos; // six- and five-word entries, in that order
        size_t kept;
        int end; // the closing word's place
    } const cases[] = {{81, 5, 86, 511}, {82, 4, 85, 507}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threes);
        // Needed for the second round, where GTricks_Load would otherwise keep the first round's
        // file. On the first round nothing is loaded yet.
        GTricks_Unload();
        TrickFile f;
        f.scripts(Named("a", "A"));
        std::vector<TrickKey> keys(size_t(c.threes), TrickKey{{U, D, J}, At{"a"}, 0x14});
        keys.insert(keys.end(), size_t(c.twos), TrickKey{{U, D}, At{"a"}, 0x14});
        f.keys(kAllTricksEntry, keys);
        f.keys(0, keys);
        Load(f);
        CTrickDB db;
        // Written after Load, because loading brings in the file's own bytes.
        Trick_Write16(GTricks + layout.table1 + 2 * kTrickTableWords, 0x5555);
        StartTestLog();
        db.BuildPlayerTable(0, 0, GTricks + layout.table1);
        EXPECT_EQ(Table(layout.table1).size(), c.kept);
        EXPECT_EQ(Trick_Read16(GTricks + layout.table1 + 2 * c.end), 0);
        EXPECT_EQ(Trick_Read16(GTricks + layout.table1 + 2 * kTrickTableWords), 0x5555) << "nothing past the room";
        // The message is expected exactly when an entry was dropped: 86 of 86 kept means none, 85
        // of 86 means one.
        EXPECT_EQ(Occurrences(TestLog(), "Trick table is too big"), c.kept == keys.size() ? 0 : 1);
    }
}

// Two players on the one custom skater id, from two slots: each table holds
// its own slot's assignments.
TEST_F(TrickDB, EachPlayersTableIsBuiltFromItsOwnCustomSlot)
{
    Load(StandardTrickFile());
    GNumberOfPlayers = 2;
    // Both players now use skater 0, so the custom slot is the one thing that tells their careers
    // apart.
    gSecond = 0;
    gCustomSlot[1] = 1;
    {
        // Used just to turn script offsets into record indices, and gone before the tables are
        // built.
        CTrickDB db;
        gProgress[0][0].assigned[14] = uint8_t(db.GetIndex(Key("grab")));
        gProgress[0][1].assigned[14] = uint8_t(db.GetIndex(Key("kick")));
    }
    // Slot 14 is U K for both players, so the two tables differ in the script alone. The manual is
    // a fixed entry and appears in both.
    Trick_BuildTables();
    EXPECT_EQ(Table(layout.table1),
              (std::vector<std::vector<int>>{{2, U, D, Key("manual"), 0x2014}, {2, U, K, Key("grab"), 0x14}}));
    EXPECT_EQ(Table(layout.table2),
              (std::vector<std::vector<int>>{{2, U, D, Key("manual"), 0x2014}, {2, U, K, Key("kick"), 0x14}}));
}

// The players' skaters' directory entries point at their tables: with one
// player, or two on one skater, only player 1's changes.
TEST_F(TrickDB, BuildTablesRedirectsThePlayersSkaters)
{
    TrickFile f = StandardTrickFile();
    // Not a slot's flags: a fixed entry of skater 1.
    f.keys(1, {{{R, K}, At{"grab"}, 0x20}});
    Load(f);
    // table1Of and table2Of list the skaters whose directory entry must lead to that table; the
    // loop below requires the remaining entries to be as in the file.
    struct Case {
        int players, second;
        std::vector<int> table1Of, table2Of;
    } cases[] = {{1, 1, {0}, {}}, {2, 1, {0}, {1}}, {2, 0, {0}, {}}};
    for (const Case& c : cases) {
        // A build rewrites directory entries in the loaded file, so each case starts from a fresh
        // copy.
        GTricks_Unload();
        Load(f);
        GNumberOfPlayers = c.players;
        gSecond = c.second;
        Trick_BuildTables();
        for (int s = 0; s < kTrickDirectorySize; s++) {
            const int entry = Trick_Read16(GTricksKeys + 2 * s);
            const bool one = std::find(c.table1Of.begin(), c.table1Of.end(), s) != c.table1Of.end();
            const bool two = std::find(c.table2Of.begin(), c.table2Of.end(), s) != c.table2Of.end();
            EXPECT_EQ(entry, one   ? layout.table1
                             : two ? layout.table2
                                   : Peek16(f.bytes(), layout.directory + 2 * s))
                << c.players << " players, skater " << s;
        }
        EXPECT_EQ(Table(layout.table1), (std::vector<std::vector<int>>{{2, U, D, Key("manual"), 0x2014}}))
            << "skater 0's kick, grab and lip sit in slots, its special on a key: none assigned";
        // Table 2 is filled only when the second player has a different skater; then it holds
        // skater 1's one fixed entry.
        if (c.players == 2 && c.second == 1) {
            EXPECT_EQ(Table(layout.table2), (std::vector<std::vector<int>>{{2, R, K, Key("grab"), 0x20}}));
        }
    }
    // The file from the last case is still loaded, with two players set. Changing the second
    // player's skater back makes the next build fill table 2 as well.
    gSecond = 1;
    // A later build reads the redirected table: the same table again.
    const auto before = Table(layout.table1);
    // Skater 0's directory entry already leads to table 1, so the build reads its fixed entries
    // from the room it is about to write. They must be taken out before the first write, or the
    // table would damage itself.
    Trick_BuildTables();
    EXPECT_EQ(Table(layout.table1), before);
}

TEST_F(TrickDB, ProfileAndDefaultTricksGoToTheCareer)
{
    TrickFile f = StandardTrickFile();
    TrickAsm s = Named("nowhere", "Nowhere");
    // The script is in the file but not in the table of all tricks, so it has no record and no
    // index to give.
    f.scripts(s);
    std::vector<TrickKey> keys = {
        {{L, K}, At{"kick"}, 0x14},         {{U, G}, At{"grab"}, 0x14},      {{U, Gr}, At{"lip"}, 0x4032},
        {{R, L, G}, At{"special"}, 0x8032}, {{L, R, G}, At{"kick"}, 0x8032}, {{U, D, J}, At{"special"}, 0x8032},
        {{U, K}, At{"nowhere"}, 0x14},
    };
    f.keys(4, keys);
    Load(f);
    CTrickDB db;
    Progress& p = gProgress[4][0];
    // Old contents of the career, there to show that SetDefaultTricks clears them.
    p.assigned[20] = 3;
    p.special[1] = 3;
    db.SetProfileTricks(4, 0);
    // One gift per entry in table order, repeats included: kick and special come twice, and the
    // entry without a record is skipped.
    EXPECT_EQ(gWrites,
              (std::vector<std::string>{"give 4 0", "give 4 1", "give 4 2", "give 4 4", "give 4 0", "give 4 4"}));
    gWrites.clear();
    StartTestLog();
    db.SetDefaultTricks(4, 0);
    // The kick on L K is slot 20, the grab on U G slot 22, the lip on U Gr slot 0.
    EXPECT_EQ(gWrites, (std::vector<std::string>{"slot 4 20 0", "slot 4 22 1", "slot 4 0 2", "special 4 26 4",
                                                 "special 4 29 0"}));
    // The slot is 255 even though trick 0 was set in it, because the recording service does not
    // store the value. What shows here is the clearing done through the pointers.
    EXPECT_EQ(p.assigned[20], 255);
    EXPECT_EQ(p.special[1], 255);
    // The three messages match three failures: the script without a record, the unknown
    // combination, and key 29 refused by the service.
    EXPECT_NE(TestLog().find("Trick exists in skater 4's tricks, but not in alltricks"), std::string::npos);
    EXPECT_NE(TestLog().find("Unrecognized special key combo for skater 4's default trick special"), std::string::npos);
    EXPECT_NE(TestLog().find("Too many special tricks"), std::string::npos);
}

} // namespace

namespace {

// Uses the spool environment, since the report needs a model file with animations besides the
// trick file.
class AnimSizes : public SpoolTest {};

// Reads the size from the first report line with this name, or gives -1 if there is none. The 15
// added to the name's length is "name = " with 7 characters and " size = " with 8; std::stoi stops
// at the end of the digits.
int SizeInLog(const std::string& log, const std::string& name)
{
    const size_t at = log.find("name = " + name + " size = ");
    return at == std::string::npos ? -1 : std::stoi(log.substr(at + name.size() + 15));
}

// The debug report: the animations each trick starts, once each, largest
// first within its group; the animation file is let go afterwards.
TEST_F(AnimSizes, ReportSumsEachTricksDistinctAnimations)
{
    fixture::PsxFile anims;
    std::vector<fixture::RawAnim> raw;
    // Animations 0, 1 and 2 get 1, 4 and 2 frames, so that their sizes differ and the order in the
    // report can be predicted.
    for (int frames : {1, 4, 2}) {
        fixture::RawAnim a;
        a.frames = frames;
        a.poses.assign(size_t(frames), fixture::Pose{});
        raw.push_back(a);
    }
    anims.chunks.push_back(fixture::RawAnimChunk(raw));
    anims.chunks.push_back(fixture::HierChunk({0}));
    dir.write("data/rq7anim.psx", fixture::BuildPsx(anims).bytes);
    fixture::TrickFile f;
    // Animation 1 is started twice but may count once. Kick then covers animations 1 and 2 and
    // must be larger than grab, which has just animation 2.
    f.scripts(fixture::TrickAsm()
                  .label("kick")
                  .op(TRICK_SET_NAME, {std::string("Kick")})
                  .op(TRICK_ANIM, {1})
                  .op(TRICK_ANIM, {1})
                  .op(TRICK_ANIM, {2})
                  .op(TRICK_EXIT));
    f.scripts(
        fixture::TrickAsm().label("grab").op(TRICK_SET_NAME, {std::string("Grab")}).op(TRICK_ANIM, {2}).op(TRICK_EXIT));
    // 7 is past the file's three animations and is there for the bad index message.
    f.scripts(fixture::TrickAsm()
                  .label("lip")
                  .op(TRICK_SET_NAME, {std::string("Lip")})
                  .op(TRICK_ANIM, {0})
                  .op(TRICK_ANIM, {7})
                  .op(TRICK_EXIT));
    // Grab stands before kick in the table, so kick in place 0 of the report can come only from
    // sorting by size.
    f.keys(kAllTricksEntry, {{{U, G}, fixture::At{"grab"}, 0x14},
                             {{U, K}, fixture::At{"kick"}, 0x14},
                             {{U, Gr}, fixture::At{"lip"}, 0x4032}});
    dir.write("data/tricks.bin", f.bytes());
    // A list of just animation 0 takes the place of the fixed part, so the default size is the
    // size of that one animation.
    SkaterAnimList[0] = 0;
    SkaterAnimList[1] = -1;
    // Nothing was loaded before, so here the database has to bring in the trick file itself.
    CTrickDB db;
    StartTestLog();
    db.ReportAnimSizes();
    const std::string log = TestLog();
    const size_t lip = log.find("LIP TRICKS\n"), flip = log.find("FLIP/GRAB/MISCELLANEOUS TRICKS\n"),
                 special = log.find("SPECIAL TRICKS\n"), total = log.find("TOTAL RQ7ANIM SIZE = (roughly) ");
    ASSERT_NE(log.find("DEFAULT ANIMS = "), std::string::npos) << log;
    // The groups must follow in this order; the total comes last and is read from behind its
    // heading below.
    ASSERT_TRUE(lip < flip && flip < special && special < total) << log;
    const int kick = SizeInLog(log, "kick"), grab = SizeInLog(log, "grab"), lipSize = SizeInLog(log, "lip");
    const int defaults = std::stoi(log.substr(log.find("DEFAULT ANIMS = ") + 16));
    EXPECT_GT(grab, 0);
    EXPECT_GT(kick, grab);
    EXPECT_EQ(lipSize, defaults) << "animation 0 is the default's; 7 is no animation";
    EXPECT_NE(log.find("0: name = kick size"), std::string::npos) << "largest first";
    EXPECT_NE(log.find("1: name = grab size"), std::string::npos);
    EXPECT_NE(log.find("Bad anim index"), std::string::npos);
    // The heading is 31 characters long. The total is a plain sum over the tricks and the
    // defaults: animation 2 counts for both kick and grab, animation 0 for both lip and the
    // defaults.
    EXPECT_EQ(std::stoi(log.substr(total + 31)), defaults + kick + grab + lipSize);
    // -1 means that the region is not found, so the report has released the animation file it
    // loaded.
    EXPECT_EQ(Spool_FindRegion("rq7anim"), -1);
}

} // namespace
