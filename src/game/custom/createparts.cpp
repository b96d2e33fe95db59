/*
 * Loads a private copy of the default skater model and sorts its parts into body groups and
 * variants, then picks the animation part that drives each one. The constructor fixes the order:
 * spool the region, read the part list, match animation names, check textures. The last two steps
 * work on the parts and partCount that LoadPartNames fills, and the texture check also needs the
 * loaded region. Unexpected data is reported through ASSERT_HERE, and the code after the report
 * then skips it or falls back to a usable value.
 */
#include "game/custom/createparts.h"

#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "runtime/debug.h"
#include "world/spool.h"

namespace {

// The part names of each body group.
const char* const kGroupParts[kCreateBodyGroups][8] = {
    {"head"},
    {"stomach", "chest", "right_bicep", "right_forearm", "right_hand", "left_bicep", "left_forearm", "left_hand"},
    {"pelvis", "left_thigh", "left_shin", "left_shoe", "right_thigh", "right_shin", "right_shoe"},
    {"board", "front_wheel", "back_wheel"},
};

// Copies a name into a field, cut (and reported) to fit.
void CopyName(char (&field)[kCreatePartNameSize], const char* name)
{
    const size_t len = std::strlen(name);
    ASSERT_HERE(len < sizeof field, "Part name %s cut to %d characters", name, int(sizeof field) - 1);
    // One byte is held back for the terminator: with 16-byte fields a 15-character name is kept
    // whole, while a 20-character name keeps its first 15.
    const size_t keep = len < sizeof field ? len : sizeof field - 1;
    std::memcpy(field, name, keep);
    field[keep] = 0;
}

} // namespace

CustomSkaterPartDatabase::CustomSkaterPartDatabase(int customNumber)
{
    // The offset is shared spooler state. It has to stay set until SpoolSync has finished this
    // load, and goes back to 0 so that later loads are not shifted as well.
    SpoolChecksumOffset = customNumber;
    sourceRegion = Spool_PSX("rq7def", 0, 0, BIGHEAP);
    ASSERT_HERE(sourceRegion >= 0, "No source region?");
    // Number 2 gives "rq7def2", so copies made for different numbers can be told apart by region
    // name.
    if (sourceRegion >= 0)
        std::snprintf(PSXRegions[sourceRegion].Name, sizeof PSXRegions[sourceRegion].Name, "rq7def%d", customNumber);
    SpoolSync();
    SpoolChecksumOffset = 0;
    LoadPartNames("rq7def");
    LoadAnimIndices("anims_fe");
    CheckTextures();
}

CustomSkaterPartDatabase::~CustomSkaterPartDatabase()
{
    // The index is negative when the load got no region, and then there is nothing to clear.
    if (sourceRegion >= 0)
        ClearRegion(sourceRegion, 1, 0);
}

int CustomSkaterPartDatabase::GetPartGroup(const char* partName) const
{
    ASSERT_HERE(partName != nullptr, "No part name");
    if (!partName)
        return -1;
    // Rows with fewer than eight names are filled up with null pointers, hence the test before
    // strcmp. The comparison is exact, including case, unlike the one in LoadAnimIndices.
    for (int g = 0; g < kCreateBodyGroups; g++)
        for (const char* name : kGroupParts[g])
            if (name && std::strcmp(name, partName) == 0)
                return g;
    ASSERT_HERE(false, "Part not found");
    return -1;
}

int CustomSkaterPartDatabase::FindGroupItem(const char* variantName, int group) const
{
    ASSERT_HERE(group >= 0 && group < kCreateBodyGroups, "invalid body group");
    ASSERT_HERE(variantName != nullptr, "No group name");
    if (group < 0 || group >= kCreateBodyGroups || !variantName)
        return -1;
    for (int i = 0; i < groupItemCounts[group]; i++)
        if (std::strcmp(groupItemNames[group][i], variantName) == 0)
            return i;
    return -1;
}

void CustomSkaterPartDatabase::LoadPartNames(const char* modelName)
{
    char* names[kCreateMaxParts] = {};
    char* variants[kCreateMaxParts] = {};
    int found = 0;
    // This function has to free the returned text, and does so only after names and variants have
    // been read for the last time.
    char* text = Spool_LoadPSH(modelName, names, variants, &found, kCreateMaxParts);
    partCount = 0;
    for (int i = 0; i < found && i < kCreateMaxParts; i++) {
        SCustomSkaterPartInfo& part = parts[partCount++];
        part = SCustomSkaterPartInfo{};
        part.animIndex = 0;
        CopyName(part.name, names[i] ? names[i] : "");
        part.bodyGroup = GetPartGroup(part.name);
        part.groupItem = -1;
        // An unknown name still takes up its place in parts, with group and variant both -1, so
        // parts[i] keeps matching entry i of the list.
        if (part.bodyGroup < 0)
            continue;
        char variant[kCreatePartNameSize];
        // The name is cut before the lookup, because the stored names are cut the same way.
        // Variants that differ only after the 15th character therefore count as one.
        CopyName(variant, variants[i] ? variants[i] : "");
        part.groupItem = FindGroupItem(variant, part.bodyGroup);
        if (part.groupItem >= 0)
            continue;
        // Variants are numbered per group in order of first appearance: parts of one group with
        // variants A, B, A get groupItem 0, 1, 0. When the group's 16 places are taken, a new
        // variant is not stored and its part keeps -1.
        int& n = groupItemCounts[part.bodyGroup];
        ASSERT_HERE(n < kCreateGroupItems, "Too many groups");
        if (n >= kCreateGroupItems)
            continue;
        std::memcpy(groupItemNames[part.bodyGroup][n], variant, sizeof variant);
        part.groupItem = n++;
    }
    if (text)
        Mem_Delete(text);
}

void CustomSkaterPartDatabase::LoadAnimIndices(const char* animName)
{
    char* names[kCreateMaxParts] = {};
    int found = 0;
    char* text = Spool_LoadPSH(animName, names, nullptr, &found, kCreateMaxParts);
    ASSERT_HERE(found == kCreateAnimParts, "Wrong number of parts");
    // Only the animation's 19 parts may drive a model.
    const int usable = found < kCreateAnimParts ? found : kCreateAnimParts;
    for (int i = 0; i < partCount; i++) {
        int index = -1;
        // The loop runs on after a hit, so when several animation names match a part, the last one
        // wins.
        for (int j = 0; j < usable; j++)
            if (names[j] && Str_FindNoCase(names[j], parts[i].name))
                index = j;
        ASSERT_HERE(index >= 0, "Invalid anim index for %s %s", parts[i].name, usable > 0 && names[0] ? names[0] : "");
        // A part no animation part names follows the first rather than none.
        parts[i].animIndex = index >= 0 ? index : 0;
    }
    if (text)
        Mem_Delete(text);
}

// Walks the model's faces, looks up each textured face's texture among the region's own, and
// appends its checksum unless the list has it already. *count is read as well as written, so a
// caller must set it to 0 for a new list, or can keep it to gather several models into one.
void CustomSkaterPartDatabase::CollectTextureChecksums(int region, SModel* model, uint32_t* list, int* count)
{
    ASSERT_HERE(region == sourceRegion, "Can't use non-source region");
    ASSERT_HERE(region >= 0 && region < MAXPSXS, "No region.");
    ASSERT_HERE(model != nullptr, "No model to search.");
    ASSERT_HERE(list != nullptr, "Need checksum list.");
    ASSERT_HERE(count != nullptr, "Need checksum count.");
    if (region != sourceRegion || region < 0 || region >= MAXPSXS || !model || !list || !count)
        return;
    ASSERT_HERE(PSXRegions[region].pFile != nullptr, "No region?");
    if (!PSXRegions[region].pFile)
        return;
    const int candidates = Spool_TextureCount(region);
    SFace* f = Model_FirstFace(model);
    // Face records differ in length, so the next one is reached through Face_Next rather than by
    // indexing.
    for (int k = 0; k < model->NumFaces; k++, f = Face_Next(f)) {
        if (!(Face_Flags(f) & FACEFLAGS_TEXTURED))
            continue;
        const Texture* used = Face_Texture(f);
        const Texture* match = nullptr;
        // A tiled face must agree in texture window as well as checksum. Its byte size is tested
        // first, since a shorter record would not contain the TexWin field.
        for (int i = 0; i < candidates && used && !match; i++) {
            const Texture* t = Spool_RegionTexture(region, i);
            if (t && t->Checksum == used->Checksum &&
                (!(Face_Flags(f) & FACEFLAGS_TILED) || (Face_Bytes(f) >= sizeof(SFace) && t->TexWin == f->TexWin)))
                match = t;
        }
        if (!match) {
            ASSERT_HERE(false, "Couldn't reverse-engineer texture checksum!\n");
            continue;
        }
        bool listed = false;
        for (int i = 0; i < *count && !listed; i++)
            listed = list[i] == match->Checksum;
        if (listed)
            continue;
        ASSERT_HERE(*count < kCreateMaxChecksums, "Too many checksums!");
        if (*count < 0 || *count >= kCreateMaxChecksums)
            continue;
        list[(*count)++] = match->Checksum;
    }
}

void CustomSkaterPartDatabase::CheckTextures()
{
    ASSERT_HERE(partCount == Spool_ModelCount(sourceRegion), "Has the part name table been built yet?");
    bool any = false;
    for (int i = 0; i < partCount; i++) {
        SModel* model = Spool_Model(sourceRegion, i);
        if (!model)
            continue;
        // List and count start afresh for each model, so the limit applies per part: five distinct
        // textures pass, six are reported.
        uint32_t list[kCreateMaxChecksums];
        int n = 0;
        CollectTextureChecksums(sourceRegion, model, list, &n);
        ASSERT_HERE(n < 6, "Too many unique checksums in part");
        any |= n > 0;
    }
    ASSERT_HERE(any, "No checksums?");
}
