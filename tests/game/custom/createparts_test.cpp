/*
 * Checks how CustomSkaterPartDatabase turns the default model and its part lists into tables: a
 * body group, a variant within that group and an animation part for each model part. The fixture
 * writes a full data folder, and a test may overwrite one of its files before it creates the
 * database, since the constructor does the reading. Results are then read from the tables and from
 * the test log, where the database reports bad input. Deleting the database releases the model's
 * region. The later tests feed it lists and models that exceed its limits.
 */
#include "game/custom/createparts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "render/pal.h"
#include "support/createfiles.h"
#include "support/datafolder.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "world/spool.h"

using namespace fixture;

namespace {

class PartDatabase : public DataFolderTest {
protected:
    CreateSkater skater = DefaultCreateSkater();
    void SetUp() override
    {
        DataFolderTest::SetUp();
        Pal_Init();
        Spool_Init();
        WriteCreateData(dir.path() / "data", skater, SampleCretex());
    }
    void TearDown() override
    {
        Spool_ClearAll();
        Pal_Cleanup();
    }
    // Rewrites the model file alone; the part list from SetUp stays, so the number and order of
    // the models must not change.
    void WriteSkater() { dir.write("data/rq7def.psx", BuildPsx(skater.model).bytes); }
    // Replaces the whole animation list. A name's position here becomes the animIndex of the parts
    // it matches.
    void WriteAnimNames(const std::vector<std::string>& names)
    {
        std::vector<std::pair<std::string, std::string>> parts;
        for (const std::string& n : names)
            parts.push_back({"fe", n});
        dir.write("data/anims_fe.psh", PshFile("anims_fe", parts));
    }
    static std::vector<std::string> AnimNames()
    {
        std::vector<std::string> names;
        for (const auto& p : AnimsFeParts())
            names.push_back(p.second);
        return names;
    }
};

TEST_F(PartDatabase, SortsTheDefaultModelIntoGroupsAndVariants)
{
    auto* db = new CustomSkaterPartDatabase(0);
    EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << TestLog();
    // The region number indexes PSXRegions below, so a failed load has to stop the test here.
    ASSERT_GE(db->sourceRegion, 0);
    EXPECT_STREQ(PSXRegions[db->sourceRegion].Name, "rq7def0");
    EXPECT_EQ(Spool_FindRegion("rq7def0"), db->sourceRegion);
    ASSERT_EQ(db->partCount, int(skater.parts.size()));
    // Variants in first-seen order; "std" is indexed apart in each group.
    const std::vector<std::vector<std::string>> variants = {{"std", "cap"}, {"std"}, {"long", "std"}, {"deck"}};
    for (int g = 0; g < 4; g++) {
        ASSERT_EQ(db->groupItemCounts[g], int(variants[size_t(g)].size())) << g;
        for (size_t i = 0; i < variants[size_t(g)].size(); i++)
            EXPECT_STREQ(db->groupItemNames[g][i], variants[size_t(g)][i].c_str());
    }
    const auto anims = AnimNames();
    for (int i = 0; i < db->partCount; i++) {
        const auto& [variant, name] = skater.parts[size_t(i)];
        const SCustomSkaterPartInfo& p = db->parts[i];
        EXPECT_STREQ(p.name, name.c_str());
        EXPECT_EQ(p.bodyGroup, db->GetPartGroup(name.c_str())) << name;
        ASSERT_GE(p.bodyGroup, 0) << name;
        EXPECT_EQ(p.groupItem, db->FindGroupItem(variant.c_str(), p.bodyGroup)) << name;
        ASSERT_GE(p.animIndex, 0);
        EXPECT_EQ(anims[size_t(p.animIndex)], name) << "each part is driven by its own animation part";
    }
    EXPECT_EQ(db->FindGroupItem("std", 0), 0);
    // Group 2 meets "long" before "std", so "std" is item 1 here but 0 in the head group.
    EXPECT_EQ(db->FindGroupItem("std", 2), 1);
    EXPECT_EQ(db->FindGroupItem("STD", 2), -1); // exact comparison
    const struct {
        const char* name;
        int group;
    } groups[] = {{"head", 0},       {"left_hand", 1},  {"stomach", 1}, {"pelvis", 2},
                  {"right_shoe", 2}, {"back_wheel", 3}, {"elbow", -1},  {"Head", -1}};
    for (const auto& g : groups)
        EXPECT_EQ(db->GetPartGroup(g.name), g.group) << g.name;
    // The two come from "elbow" and "Head"; the database's own lookups of the default parts add
    // none.
    EXPECT_EQ(Occurrences(TestLog(), "Part not found"), 2);
    EXPECT_EQ(db->FindGroupItem("std", 4), -1);
    EXPECT_EQ(db->FindGroupItem(nullptr, 0), -1);
    EXPECT_NE(TestLog().find("invalid body group"), std::string::npos);
    EXPECT_NE(TestLog().find("No group name"), std::string::npos);
    // The number is saved first because db is gone when the region slot is checked; an empty name
    // marks a free slot.
    const int region = db->sourceRegion;
    delete db;
    EXPECT_EQ(PSXRegions[region].Name[0], 0) << "the default model's region is free again";
}

TEST_F(PartDatabase, AnimationPartsMatchByNameAndTheLaterMatchWins)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* part;
        int index;
        const char* report;
    };
    std::vector<std::string> later = AnimNames();
    // Matching ignores case and accepts the part name as a piece of a longer animation name. This
    // entry replaces the one for right_bicep, which then has no match and is the part named in the
    // report.
    later[15] = "LEFT_SHIN_PAD"; // also holds "left_shin" (index 7), later in the list
    std::vector<std::string> noHead = AnimNames();
    noHead[18] = "skull";
    std::vector<std::string> short18 = AnimNames();
    // The last of the 19 names is the head's, so the short list also leaves head without a match,
    // and it falls back to index 0.
    short18.pop_back();
    const Case cases[] = {
        {"left_shin only", AnimNames(), "left_shin", 7, nullptr},
        {"left_shoe only", AnimNames(), "left_shoe", 6, nullptr},
        {"later match wins", later, "left_shin", 15, "Invalid anim index for right_bicep back_wheel"},
        {"no animation part", noHead, "head", 0, "Invalid anim index for head back_wheel"},
        {"18 parts", short18, "head", 0, "Wrong number of parts"},
    };
    for (const Case& c : cases) {
        StartTestLog();
        WriteAnimNames(c.names);
        auto* db = new CustomSkaterPartDatabase(0);
        // Even a part without a match must keep an index from 0 to 18, as the index selects one of
        // 19 animation parts.
        for (int i = 0; i < db->partCount; i++) {
            EXPECT_GE(db->parts[i].animIndex, 0);
            EXPECT_LT(db->parts[i].animIndex, 19);
            if (std::string(db->parts[i].name) == c.part) {
                EXPECT_EQ(db->parts[i].animIndex, c.index) << c.what;
            }
        }
        if (c.report) {
            EXPECT_NE(TestLog().find(c.report), std::string::npos) << c.what << "\n" << TestLog();
        } else {
            EXPECT_EQ(TestLog().find("ASSERT"), std::string::npos) << c.what << "\n" << TestLog();
        }
        delete db;
    }
}

TEST_F(PartDatabase, CollectsTheTexturesThatFacesUse)
{
    auto* db = new CustomSkaterPartDatabase(0);
    const int src = db->sourceRegion;
    uint32_t list[40] = {};
    int n = 0;
    const int head = CreateSkaterModel(skater, "std", "head");
    const int chest = CreateSkaterModel(skater, "std", "chest");
    db->CollectTextureChecksums(src, Spool_Model(src, head), list, &n);
    db->CollectTextureChecksums(src, Spool_Model(src, chest), list, &n);
    // n and list carry over between calls, so the second visit to the head finds its texture
    // already listed and the count stays 2.
    db->CollectTextureChecksums(src, Spool_Model(src, head), list, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(list[0], kCreateTexture + 0);
    EXPECT_EQ(list[1], kCreateTexture + 1);

    // A face whose texture belongs to another file is reported and skipped.
    PsxFile other = MinimalPsx();
    AddTwoSmallTextures(other);
    other.models[0].faces[0].flags = 0x0001;
    dir.write("data/other.psx", BuildPsx(other).bytes);
    const int otherRegion = Spool_PSX("other", 0, 0, 1);
    SpoolSync();
    ASSERT_GE(otherRegion, 0);
    SModel* stomach = Spool_Model(src, CreateSkaterModel(skater, "std", "stomach"));
    SFace* face = Model_FirstFace(stomach);
    // The face gets a texture owned by the other region, with the textured flag set so that it is
    // not passed over as untextured. The source region's checksums cannot then account for it.
    face->FlagsLength |= FACEFLAGS_TEXTURED;
    face->Texture = Texture_Ref(Spool_RegionTexture(otherRegion, 0));
    StartTestLog();
    n = 0;
    db->CollectTextureChecksums(src, stomach, list, &n);
    EXPECT_EQ(n, 0);
    EXPECT_NE(TestLog().find("Couldn't reverse-engineer texture checksum!"), std::string::npos) << TestLog();
    // Only the source region is searched.
    db->CollectTextureChecksums(otherRegion, Spool_Model(otherRegion, 0), list, &n);
    EXPECT_EQ(n, 0);
    EXPECT_NE(TestLog().find("Can't use non-source region"), std::string::npos);
    delete db;
}

TEST_F(PartDatabase, PartWithSixTexturesIsReported)
{
    for (int textures : {5, 6}) {
        // Starts again from the default, otherwise the faces added for 5 would still be there for
        // 6.
        skater = DefaultCreateSkater();
        PsxModel& head = skater.model.models[0];
        // Face 0 already uses texture 0, so the loop adds textures 1 to textures - 1: five
        // distinct ones pass without a report and six bring one.
        for (int t = 1; t < textures; t++) {
            head.faces.push_back(head.faces[0]);
            head.faces.back().texture = std::uint32_t(t);
        }
        WriteSkater();
        StartTestLog();
        auto* db = new CustomSkaterPartDatabase(0);
        EXPECT_EQ(Occurrences(TestLog(), "Too many unique checksums in part"), textures >= 6 ? 1 : 0) << textures;
        delete db;
    }
}

// A part whose faces use more textures than a checksum list holds fills the
// list to its last entry and stops there.
TEST_F(PartDatabase, APartWithMoreTexturesThanTheListHoldsFillsItAndStops)
{
    std::vector<TextureRecordLayout>& textures = skater.model.textures;
    // The new records copy the first texture but take their own index and checksum, so that they
    // count as distinct textures.
    while (textures.size() < size_t(kCreateMaxChecksums + 1)) {
        const std::uint32_t i = std::uint32_t(textures.size());
        textures.push_back(textures[0]);
        textures.back().index = i;
        skater.model.textureChecksums.push_back(kCreateTexture + i);
    }
    PsxModel& head = skater.model.models[0];
    // Runs up to and including kCreateMaxChecksums; with texture 0 that makes one texture more
    // than the list can take.
    for (int t = 1; t <= kCreateMaxChecksums; t++) {
        head.faces.push_back(head.faces[0]);
        head.faces.back().texture = std::uint32_t(t);
    }
    WriteSkater();
    StartTestLog();
    auto* db = new CustomSkaterPartDatabase(0);
    // Four marked entries past the limit show whether anything is written beyond it.
    uint32_t list[kCreateMaxChecksums + 4];
    std::fill(std::begin(list), std::end(list), 0xFEEDu);
    int n = 0;
    db->CollectTextureChecksums(db->sourceRegion, Spool_Model(db->sourceRegion, 0), list, &n);
    EXPECT_EQ(n, kCreateMaxChecksums);
    // Textures enter in face order, so the last slot holds number kCreateMaxChecksums - 1 and the
    // one dropped is the last face's.
    EXPECT_EQ(list[kCreateMaxChecksums - 1], kCreateTexture + kCreateMaxChecksums - 1);
    EXPECT_EQ(list[kCreateMaxChecksums], 0xFEEDu) << "nothing past the list";
    EXPECT_NE(TestLog().find("Too many checksums!"), std::string::npos);
    delete db;
}

// The part list comes from a file: its tables hold, whatever it lists.
TEST_F(PartDatabase, OverfullPartListsStayInsideTheTables)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> parts;
        int partCount;
        const char* report;
    };
    // stranger alone starts as the default part list; the other two start empty.
    std::vector<std::pair<std::string, std::string>> variants, many, stranger = skater.parts;
    for (int i = 0; i < 20; i++)
        variants.push_back({"v" + std::to_string(i), "head"});
    for (int i = 0; i < 130; i++)
        many.push_back({"std", "chest"});
    stranger[5] = {"std", "elbow"};
    // The variant name has 24 characters and is cut to "averyveryverylo".
    stranger[6] = {"averyveryverylongvariant", "right_forearm"};
    const Case cases[] = {
        {"20 head variants", variants, 20, "Too many groups"},
        {"130 parts", many, 120, "Too many pieces in rq7def.psh"},
        {"a part outside the table", stranger, int(skater.parts.size()), "Part not found"},
        {"an over-long variant", stranger, int(skater.parts.size()), "cut to 15 characters"},
    };
    for (const Case& c : cases) {
        StartTestLog();
        dir.write("data/rq7def.psh", PshFile("rq7def", c.parts));
        auto* db = new CustomSkaterPartDatabase(0);
        EXPECT_EQ(db->partCount, c.partCount) << c.what;
        for (int g = 0; g < 4; g++)
            EXPECT_LE(db->groupItemCounts[g], 16);
        for (int i = 0; i < db->partCount; i++) {
            const SCustomSkaterPartInfo& p = db->parts[i];
            if (p.bodyGroup < 0) {
                EXPECT_EQ(p.groupItem, -1) << "never chosen";
                continue;
            }
            // With 20 head variants the table stops at 16, so a part beyond those must not hold an
            // item number of 16 or more.
            EXPECT_LT(p.groupItem, db->groupItemCounts[p.bodyGroup]);
        }
        EXPECT_NE(TestLog().find(c.report), std::string::npos) << c.what << "\n" << TestLog();
        delete db;
    }
}

} // namespace
