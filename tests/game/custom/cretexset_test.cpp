/*
 * Checks how the list of texture sets in "cretex.bin" is read into fixed tables, and the lookups
 * that work on those tables. A test builds the file's bytes in memory and hands them to Make,
 * which writes them to the data folder and constructs a database; the constructor does the
 * reading. Sets hold pointers into one shared table of texture records, so the number of sets and
 * the number of textures are checked side by side. Errors and notices are read back from the test
 * log, which is started afresh wherever a count or a single case matters.
 */
#include "game/custom/cretexset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/fileio.h"
#include "support/createfiles.h"
#include "support/datafolder.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

using namespace fixture;

namespace {

class TextureSets : public DataFolderTest {
protected:
    // The database as the game makes it, from "cretex.bin" in the data folder.
    CreateTextureSetDatabase* Make(const Bytes& file)
    {
        // The file has to be in place before the constructor runs, as that is what reads it. The
        // caller owns the database and deletes it.
        dir.write("data/cretex.bin", file);
        return new CreateTextureSetDatabase;
    }
};

// Joins the names of the set's first textureCount textures in table order, so one string
// comparison covers their number, names and order.
std::string Names(const SCreateTextureSet* s)
{
    std::string out;
    for (int i = 0; i < s->textureCount; i++)
        out += std::string(i ? " " : "") + s->textures[i]->name;
    return out;
}

TEST_F(TextureSets, SampleListReadsIntoTables)
{
    CreateTextureSetDatabase* db = Make(Cretex(SampleCretex()));
    struct Row {
        // A row's index is the id its set should have. The root is -1 for a set that heads a
        // family, otherwise the id of that head: ids 3 and 4 name 2. Among these rows a head has
        // flag 1 exactly when it has a cap texture, and a torso when it has a forearm.
        int type, root, flag;
        const char* variant;
        const char* textures;
    };
    const Row rows[] = {
        // Heads: skin digits 1, 1, 2, 2, 2, 3 make three families.
        {0, -1, 1, "std", "headskn1.bmp capblue0.bmp"},
        {0, 0, 0, "cap", "headskn1.bmp"},
        {0, -1, 1, "std", "headskn2.bmp capblue0.bmp"},
        {0, 2, 0, "std", "headskn2.bmp"},
        {0, 2, 0, "cap", "headskn2.bmp"},
        {0, -1, 0, "std", "headskn3.bmp"},
        // Torsos: every set gets the open hand; a forearm makes four.
        {1, -1, 0, "std", "shirt01.bmp sleeve01.bmp handopn1.bmp"},
        {1, 6, 0, "std", "shirt02.bmp sleeve01.bmp handopn1.bmp"},
        {1, -1, 1, "std", "shirt03.bmp sleeve03.bmp forarm03.bmp handopn1.bmp"},
        // Legs: "long" has no legs option, "std" matches the lowered "STD".
        {4, -1, 0, "long", "pants01.bmp"},
        {4, -1, 1, "std", "pants02.bmp"},
        {5, -1, 0, "DUMMY", "shins01.bmp"},
        {6, -1, 0, "DUMMY", "shoes01.bmp"},
        {6, -1, 0, "DUMMY", "shoes02.bmp"},
    };
    // Asserted because the loop runs to db->count and would read past the rows if there were more
    // sets than expected.
    ASSERT_EQ(db->count, int(std::size(rows)));
    for (int i = 0; i < db->count; i++) {
        const SCreateTextureSet* s = db->FindSet(i);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->id, i);
        EXPECT_EQ(s->type, rows[i].type) << i;
        EXPECT_EQ(s->rootId, rows[i].root) << i;
        EXPECT_EQ(s->flag, rows[i].flag) << i;
        EXPECT_STREQ(s->variantName, rows[i].variant) << i;
        EXPECT_EQ(Names(s), rows[i].textures) << i;
    }
    // One record per file, whatever the case it was named in.
    EXPECT_EQ(db->FindSet(0)->textures[0], db->FindSet(1)->textures[0]);
    EXPECT_EQ(db->FindSet(3)->textures[0], db->FindSet(4)->textures[0]);
    // The open hand comes third in set 6 but fourth in set 8, behind the forearm, and both point
    // to the same record.
    EXPECT_EQ(db->FindSet(6)->textures[2], db->FindSet(8)->textures[3]);
    // Four files for the heads, seven for the torsos, two for the legs, one for the shins and two
    // for the shoes, with repeated names counted once.
    EXPECT_EQ(db->textureDatabase.count, 16);
    // Only a family member's shirt keeps half its palette.
    EXPECT_EQ(db->FindSet(6)->textures[0]->splitPalette, 0);
    EXPECT_EQ(db->FindSet(7)->textures[0]->splitPalette, 1);
    EXPECT_EQ(db->FindSet(99), nullptr);
    delete db;
}

TEST_F(TextureSets, LookupsFindTypesRootsAndCycleFamilies)
{
    CreateTextureSetDatabase* db = Make(Cretex(SampleCretex()));
    EXPECT_EQ(db->FindFirstOfType(0), 0);
    EXPECT_EQ(db->FindFirstOfType(1), 6);
    EXPECT_EQ(db->FindFirstOfType(2), 6); // a torso answers type 2
    EXPECT_EQ(db->FindFirstOfType(3), -1);
    EXPECT_EQ(db->FindFirstOfType(6), 12);
    // A member answers with its root, as 4 gives 2 and 7 gives 6, while a root such as 5 answers
    // with itself.
    EXPECT_EQ(db->FindRoot(-1, 4), 2);
    EXPECT_EQ(db->FindRoot(-1, 5), 5);
    EXPECT_EQ(db->FindRoot(-1, 7), 6);
    // A type that no set has, such as 3, is an ordinary answer of -1 and logs no assertion.
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();

    // With root -1 the step goes among the roots of the same type and wraps round: 0, 2, 5, then 0
    // again. With a family's root it goes among the members and leaves the root out, so 3 and 4
    // alternate under 2. A set with no other to go to comes back itself, with a notice in the log.
    struct Cycle {
        int root, id, direction, expect;
        bool onlyOne;
    };
    const Cycle cycles[] = {
        {-1, 0, 1, 2, false},  {-1, 2, 1, 5, false},
        {-1, 5, 1, 0, false},  {-1, 0, -1, 5, false},
        {2, 3, 1, 4, false},   {2, 4, 1, 3, false},
        {2, 3, -1, 4, false},  {0, 1, 1, 1, true},
        {0, 1, -1, 1, true},   {-1, 12, 1, 13, false},
        {-1, 11, 1, 11, true}, {-1, 0, 0, 2, false}, // no step at all goes forward rather than never coming round
    };
    for (const Cycle& c : cycles) {
        // A fresh log for each row, so the notice counted below belongs to this call.
        StartTestLog();
        EXPECT_EQ(db->CycleSet(c.root, c.id, c.direction), c.expect) << c.root << " " << c.id << " " << c.direction;
        EXPECT_EQ(Occurrences(TestLog(), "This had only 1 option.\n"), c.onlyOne ? 1 : 0) << c.id;
    }
    StartTestLog();
    // An id no set has comes back unchanged. CycleSet and FindRoot each report it, which makes the
    // two messages counted below.
    EXPECT_EQ(db->CycleSet(-1, 77, 1), 77);
    EXPECT_EQ(db->FindRoot(-1, 77), 77);
    EXPECT_EQ(Occurrences(TestLog(), "Could not find curr ID"), 2);
    delete db;
}

TEST_F(TextureSets, ListingLogsBothTables)
{
    CreateTextureSetDatabase* db = Make(Cretex(SampleCretex()));
    StartTestLog();
    db->LogTextures();
    db->LogSets();
    const std::string log = TestLog();
    EXPECT_NE(log.find("Texture database contains 16 entries:\n\theadskn1.bmp\n\tcapblue0.bmp\n"), std::string::npos)
        << log;
    // The first number on a set's line is its id and the second its root: 0 -1 for a root, 1 0 for
    // the member under it.
    EXPECT_NE(log.find("Texture set database contains 14 entries:\n\tstd Red cap 0 -1 0\n\tcap Bare light 1 0 0\n"),
              std::string::npos)
        << log;
    delete db;
}

// The file has no sizes: whatever it holds, the tables stay inside their
// bounds and every cut is reported.
TEST_F(TextureSets, MalformedListsStayInsideTheTables)
{
    const std::string longName(40, 'v');
    struct Case {
        const char* what;
        Bytes file;
        int sets, textures;
        const char* report; // in the log, or null for none
    };
    // One file holds both over-long names, and two rows below look for the two reports. The new
    // face name is one more texture, 17 in place of 16, as the first head still uses the old one.
    CretexFile over = SampleCretex();
    over.heads[0].variant = longName;
    over.heads[1].face = "averyveryverylongname.bmp";
    CretexFile manySets;
    for (int i = 0; i < 300; i++)
        manySets.shins.push_back({"s" + std::to_string(i) + ".bmp", "x"});
    // The 260 shins alone overfill the 256 sets, so the shoes of the next section find no room
    // either.
    CretexFile manyTextures;
    for (int i = 0; i < 260; i++) {
        manyTextures.shins.push_back({"a" + std::to_string(i) + ".bmp", "x"});
        manyTextures.shoes.push_back({"b" + std::to_string(i) + ".bmp", "x"});
    }
    CretexFile options = SampleCretex();
    for (int i = 0; i < 14; i++)
        options.legsOptions.push_back({"opt" + std::to_string(i), 1});
    CretexFile capTone = SampleCretex();
    // The changed cap name adds a texture, since another head still uses "capblue0.bmp".
    capTone.heads[0].cap = "capblue1.bmp";
    CretexFile open = SampleCretex();
    open.closed = {true, true, true, true, true, false};
    Bytes cut = Cretex(SampleCretex());
    cut.resize(cut.size() - 2); // the last shoe's display name loses its terminator
    Bytes midTorso = Cretex(SampleCretex());
    // Cuts the file inside the second torso's display name. Six heads and one torso remain, and
    // the unfinished torso leaves neither a set nor its shirt: four head textures and three torso
    // ones make 7.
    midTorso.resize(midTorso.find("Tee two") + 3);
    const Case cases[] = {
        {"over-long names", Cretex(over), 14, 17, "cut to 31 characters"},
        {"a name over 15 characters", Cretex(over), 14, 17, "cut to 15 characters"},
        {"300 sets", Cretex(manySets), 256, 256, "Too many texture sets"},
        {"520 sets over two sections", Cretex(manyTextures), 256, 256, "Too many texture sets"},
        {"14 legs options", Cretex(options), 14, 16, "Too many legs options"},
        {"a cap with a skin tone", Cretex(capTone), 14, 17, "Cap should not have skin tone"},
        {"no last terminator", Cretex(open), 14, 16, nullptr},
        {"cut in the last name", cut, 13, 15, nullptr},
        {"cut in a torso", midTorso, 7, 7, nullptr},
        {"empty", Bytes(), 0, 0, nullptr},
        {"one NUL", Bytes(1, '\0'), 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        StartTestLog();
        CreateTextureSetDatabase* db = Make(c.file);
        EXPECT_EQ(db->count, c.sets) << c.what;
        EXPECT_EQ(db->textureDatabase.count, c.textures) << c.what;
        for (int i = 0; i < db->count; i++) {
            EXPECT_LT(std::strlen(db->sets[i].variantName), 32u);
            EXPECT_LE(db->sets[i].textureCount, 4);
        }
        if (c.report) {
            EXPECT_NE(TestLog().find(c.report), std::string::npos) << c.what << "\n" << TestLog();
        }
        delete db;
    }
    // Past 512 files a set gets no texture, and says so.
    CreateTextureSetDatabase* db = Make(Bytes());
    // The texture table is filled directly, since the limit of 256 sets stops a list of
    // one-texture sets well before 512 files.
    for (int i = 0; i < 520; i++)
        db->textureDatabase.FindOrAdd(("t" + std::to_string(i)).c_str());
    EXPECT_EQ(db->textureDatabase.count, 512);
    EXPECT_EQ(db->textureDatabase.FindOrAdd("new.bmp"), nullptr);
    // A name already in the table is still found when the table is full, and whatever its case:
    // "T7" meets the "t7" added above.
    EXPECT_NE(db->textureDatabase.FindOrAdd("T7"), nullptr);
    EXPECT_NE(TestLog().find("Too many textures"), std::string::npos);
    delete db;
}

TEST_F(TextureSets, MissingFileIsReported)
{
    // Constructed without Make, so there is no list in the data folder. The database still comes
    // up, with no sets.
    auto* db = new CreateTextureSetDatabase;
    EXPECT_EQ(db->count, 0);
    EXPECT_NE(TestLog().find("No file"), std::string::npos) << TestLog();
    delete db;
}

} // namespace
