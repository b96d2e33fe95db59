/*
 * Builds the career's custom skater out of a parts model, a borrowed animation region and texture
 * files, then hands it to a CSuper. The one stored appearance lives in gCustomSkater.info[0];
 * creation copies it into a CustomSkater, stitches the chosen parts into a new region and applies
 * the texture sets, either at once or through a spooler. Locking the textures ends the editing
 * stage, because it deletes the part database that texture lookups need. Attaching names the new
 * region to the CSuper, passes the animation order and scales the vertices by weight. Separate
 * functions reset or randomise the career records and the appearance.
 */
#include "game/custom/customskater.h"

#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/utils.h"
#include "game/career.h"
#include "game/custom/createparts.h"
#include "game/custom/createstitch.h"
#include "game/main.h"
#include "game/player.h"
#include "platform/reset.h"
#include "render/image.h"
#include "render/pal.h"
#include "render/texture.h"
#include "runtime/debug.h"
#include "runtime/standin.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"
#include "world/skater/trick.h"
#include "world/skater/trickdb.h"
#include "world/spool.h"
#include "world/spooler.h"

// Shared by every skater and free function here: the appearance, the open texture set database,
// the skin tone and the rescale flag. PlayerCustomSkater below is a reference to this object's own
// array, so writing either one changes both.
SCustomSkaterState gCustomSkater;
CustomSkater* (&PlayerCustomSkater)[2] = gCustomSkater.PlayerCustomSkater;

// Percentage of the weight change each model takes, indexed by animation order rather than by
// build slot. 100 takes the full change, 20 a fifth of it, and the zeros at the end leave a
// model's width alone.
const int kCustomWeightTable[kCustomBuildModels] = {100, 100, 20, 100, 100, 20, 100, 100, 100, 20,
                                                    100, 100, 20, 100, 100, 10, 0,   0,   0};

// One row per style, one column per stat, added to kBaseStat. Each row has to sum to 0 so that no
// style gets more points in total; CheckModifiers asserts this. With a base of 5, these values
// give stats from 3 to 7.
const int8_t kCustomStyleModifiers[3][10] = {
    {2, 1, -1, 2, 1, -1, 0, -2, 0, -2},
    {-1, -2, 1, 1, -1, 1, 1, 1, -2, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

namespace {

// Marks a texpart with no file applied. It is also shorter than eight characters, so SkinDigit
// answers '1' for it and AdjustColor leaves the palette alone until a real file name is stored.
constexpr const char* kNoTexture = "NONE";
constexpr int kStats = 10;
constexpr int kBaseStat = 5;

bool ValidTexpart(int texpart) { return texpart >= 0 && texpart < kTexparts; }

// Cuts a name to 15 characters plus the terminator, and turns null into an empty string. Names are
// compared after going through this, so both sides are cut the same way.
void CopyName(char (&field)[16], const char* name) { std::snprintf(field, sizeof field, "%s", name ? name : ""); }

// Character 7 of a texture file name: '0' for a texture without skin; a name
// too short to have one counts as skin.
char SkinDigit(const char* name) { return name && std::strlen(name) > 7 ? name[7] : '1'; }

// The set's texture `i`'s file name, or null.
const char* SetTexture(const SCreateTextureSet* set, int i)
{
    // Covers a negative index as well: an empty torso set asks for texture textureCount - 1, which
    // is -1, and gets null, so the caller skips that part.
    if (!set || i < 0 || i >= set->textureCount || i >= kCreateSetTextures || !set->textures[i])
        return nullptr;
    return set->textures[i]->name;
}

// The head set's skin tone (0-based) from its first texture's name; -1 when
// there is none.
int HeadSkinTone(const SCustomInfo& info, bool bracketed)
{
    // Needs OpenTextureSets to have run. The answer is the inverse of what ApplyTexpartTexture
    // writes: a head file with '3' as character 7 gives tone 2, and '1' + 2 puts '3' into the
    // other skin files.
    CreateTextureSetDatabase* db = gCustomSkater.textureSets;
    SCreateTextureSet* set = db ? db->FindSet(info.textureSetId[0]) : nullptr;
    ASSERT_HERE(set != nullptr, "No texture set found");
    ASSERT_HERE(set == nullptr || (set->textureCount > 0 && set->textures[0] != nullptr), "No texture found");
    const char* file = SetTexture(set, 0);
    ASSERT_HERE(set == nullptr || file == nullptr || file[0] != 0, "No filename found");
    // Both callers turn -1 into tone 0, so a missing set or file still gives a usable digit.
    if (!file || !file[0])
        return -1;
    if (SkinDigit(file) == '0') {
        if (bracketed)
            ASSERT_HERE(false, "File has no skintone [%s]", file);
        else
            ASSERT_HERE(false, "File has no skintone %s", file);
        return -1;
    }
    return SkinDigit(file) - '1';
}

// Opens the database for one operation. Callers pair it with CloseTextureSets; a database still
// open at this point is deleted after the assert, so two never exist side by side.
void OpenTextureSets()
{
    ASSERT_HERE(gCustomSkater.textureSets == nullptr, "Possible mem leak");
    delete gCustomSkater.textureSets;
    gCustomSkater.textureSets = new CreateTextureSetDatabase;
    ASSERT_HERE(gCustomSkater.textureSets != nullptr, "No database");
}

void CloseTextureSets()
{
    delete gCustomSkater.textureSets;
    gCustomSkater.textureSets = nullptr;
}

// Applies the appearance's texture sets: head, torso with legs and shins,
// shoes.
void ApplySets(CustomSkater* skater, const SCustomInfo& info, int skinTone)
{
    // The order matters: the legs decide longPants, which the shoe file name depends on, and each
    // set may rebuild the model before its own textures are looked up. Set ids 1 and 3 are not
    // applied here.
    skater->ApplyTextureSet(CRETEX_HEAD, info.textureSetId[0], skinTone);
    skater->ApplyTorsoAndLegs(info.textureSetId[2], info.textureSetId[4], info.textureSetId[5], skinTone);
    skater->ApplyTextureSet(CRETEX_SHOES, info.textureSetId[6], skinTone);
}

// Slot 0's body and colours back to their defaults.
void ResetAppearance()
{
    // Touches only the body choices and colours. The texture set ids stay as they are until
    // FirstSets writes them.
    SCustomInfo& info = gCustomSkater.info[0];
    for (int& g : info.groupChoice)
        g = 0;
    for (SCustomColour& c : info.colour)
        c = SCustomColour{};
}

// Fills a career record and its progress for one slot. The style must be 0 to 2, since it picks a
// row of the modifier table without a check. For example style 1 gives stat 1 the value 5 - 2 = 3.
// Weight is left to the callers, which set it right after.
void ResetRecord(int slot, int style, int stance, int age)
{
    SCustomSkaterRecord* r = Career_GetCustomRecord(slot);
    std::snprintf(r->Name, sizeof r->Name, "Skater X");
    std::snprintf(r->Hometown, sizeof r->Hometown, "Brackenford");
    r->Style = int8_t(style);
    r->Stance = int8_t(stance);
    r->Age = int8_t(age);
    r->Music = 0;
    r->NewSkater = 1;
    SCharacterProgress* p = Career_GetProgress(kCustomSkaterId, slot);
    for (int i = 0; i < kStats; i++)
        p->Stats[i] = int8_t(kBaseStat + kCustomStyleModifiers[style][i]);
}

void CheckModifiers()
{
    for (int s = 0; s < 3; s++) {
        int sum = 0;
        for (int8_t m : kCustomStyleModifiers[s])
            sum += m;
        ASSERT_HERE(sum == 0, "modifiers for style %d added up to %d instead of 0", s, sum);
    }
}

// The set ids of every position to the first of its type; the head to the
// last head family's root.
void FirstSets()
{
    CreateTextureSetDatabase* db = gCustomSkater.textureSets;
    ASSERT_HERE(db != nullptr, "No texture set database");
    if (!db)
        return;
    CRETEX_ID* ids = gCustomSkater.info[0].textureSetId;
    // The position index doubles as the set type passed to the search, so the order of
    // textureSetId has to match the type numbers.
    for (int i = 0; i < kCustomSetIds; i++)
        ids[i] = db->FindFirstOfType(i);
    ids[0] = db->CycleSet(-1, ids[0], -1);
}

// Only forgets the pointers and deletes nothing. Skaters still alive have to go through
// CustomSkater_Delete first.
void ClearPlayerPointers()
{
    PlayerCustomSkater[0] = nullptr;
    PlayerCustomSkater[1] = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The skater.

CustomSkater::CustomSkater()
{
    // The part database exists from here until LockTextures. CreateRegion, BuildModel and the
    // texture lookups depend on it.
    partDatabase = new CustomSkaterPartDatabase(gCustomSkater.customNumber);
    customIndex = gCustomSkater.customNumber;
    std::snprintf(name, sizeof name, "My skater %d", gCustomSkater.customNumber);
    // One custom skater at a time: the number is always 0.
    if (++gCustomSkater.customNumber > 0)
        gCustomSkater.customNumber = 0;
    for (int i = 0; i < kTexparts; i++) {
        palette[i] = nullptr;
        colour[i] = SCustomColour{};
        // Each texpart owns a buffer with the HSV form of its unmodified palette, which
        // recolouring reads from. FreePaletteBuffers releases them once no more textures will be
        // applied.
        paletteHSV[i] = static_cast<HSV_256*>(Mem_New(sizeof(HSV_256), BIGHEAP, 1, nullptr));
        std::memset(paletteHSV[i], 0, sizeof(HSV_256));
        CopyName(textureName[i], kNoTexture);
    }
    spooler.Reset();
}

CustomSkater::~CustomSkater()
{
    // Only a skater whose CreateRegion got as far as taking a region has anything to release here;
    // otherwise compositeRegion lies outside the range and the block is skipped.
    if (compositeRegion >= 0 && compositeRegion < MAXPSXS) {
        SPSXRegion& r = PSXRegions[compositeRegion];
        ASSERT_HERE(r.pBuiltModels != nullptr, "No models");
        if (r.pBuiltModels) {
            for (int i = 0; i < kCustomBuildModels; i++) {
                ASSERT_HERE(r.pBuiltModels[i] != nullptr, "No build models");
                if (r.pBuiltModels[i])
                    Mem_Delete(r.pBuiltModels[i]);
            }
            // The pointer array came from Mem_NewAligned and needs the matching aligned delete,
            // while the models in it are released one by one with Mem_Delete before it.
            Mem_DeleteAligned(r.pBuiltModels);
        }
        // Everything else of the record is borrowed: the slot is only freed.
        r = SPSXRegion{};
        compositeRegion = -1;
    }
    // Gives back exactly one use for each entry LockTextures counted. This has to come before the
    // sweeps at the end, which could not drop these textures while their use count still included
    // this skater.
    for (int i = 0; i < heldCount && i < kCustomHeldTextures; i++) {
        Texture* t = Spool_FindTexture(held[i]);
        ASSERT_HERE(t != nullptr, "No texture");
        if (!t)
            continue;
        ASSERT_HERE(t->Usage != 0, "No usage");
        if (t->Usage > 0)
            t->Usage--;
    }
    ASSERT_HERE(partDatabase != nullptr || heldCount != 0, "There should be a part database");
    delete partDatabase;
    partDatabase = nullptr;
    FreePaletteBuffers();
    Spool_RemoveUnusedTextures();
    Pal_RemoveUnusedPalettes();
}

// Takes a free region and makes it a mix of two others: the record of the parts region, with
// animation data borrowed from animRegion. Both must already be loaded. On a bad region it returns
// early and leaves compositeRegion unset, which later steps test for.
void CustomSkater::CreateRegion(int animRegion, int index, const char* modelName, const char* animName)
{
    ASSERT_HERE(modelName != nullptr, "No model PSX name specified");
    ASSERT_HERE(animName != nullptr, "No anim PSX name specified");
    ASSERT_HERE(partDatabase != nullptr, "Database does not exist");
    ASSERT_HERE(animRegion != -1, "No anim region");
    if (!partDatabase || animRegion < 0 || animRegion >= MAXPSXS)
        return;
    const int source = partDatabase->sourceRegion;
    if (source < 0 || source >= MAXPSXS)
        return;
    customIndex = index;
    const int region = Spool_NewRegion();
    ASSERT_HERE(region >= 0, "No free region");
    if (region < 0)
        return;
    // The three regions must differ, because the new record is written over with a copy of the
    // source and then with the animation pointers. Sharing a slot would destroy one of the inputs.
    ASSERT_HERE(region != animRegion, "Not unique region");
    ASSERT_HERE(region != source, "Not unique region");
    ASSERT_HERE(animRegion != source, "Not unique region");
    if (region == animRegion || region == source)
        return;
    compositeRegion = region;
    const SPSXRegion& anims = PSXRegions[animRegion];
    SPSXRegion& r = PSXRegions[region];
    // Copies the whole record first, so any field not overwritten below keeps the parts region's
    // value.
    r = PSXRegions[source];
    // CustomSkater_Attach passes this name to InitItem, so it is how a CSuper finds the region.
    // Index 0 gives "CUSTOM0".
    std::snprintf(r.Name, sizeof r.Name, "CUSTOM%d", index);
    // The animation's file, animations and hierarchy are borrowed; nothing of
    // the default model's file is kept, as it goes when the textures are locked.
    r.pFile = anims.pFile;
    r.FileSize = anims.FileSize;
    r.pAnims = anims.pAnims;
    r.AnimBytes = anims.AnimBytes;
    r.pHierarchy = anims.pHierarchy;
    r.HierarchyBytes = anims.HierarchyBytes;
    r.pHooks = anims.pHooks;
    r.HasAnims = anims.pAnims != nullptr;
    r.pItems = nullptr;
    r.pModelChecksums = nullptr;
    r.pModelTable = nullptr;
    r.pRGBs = r.pTexWib = r.pPulse = nullptr;
    r.NumParts = kCustomBuildModels;
    r.State = 1;
    // No sweep of the regions may free what it borrows; its owner frees it.
    r.Persistent = 1;
    // The array must exist and be cleared before Rebuild, as BuildModel stitches into this region.
    // This skater owns it, and the destructor frees it.
    r.pBuiltModels = static_cast<SModel**>(Mem_NewAligned(kCustomBuildModels * sizeof(SModel*), SMALLHEAP, 1));
    std::memset(r.pBuiltModels, 0, kCustomBuildModels * sizeof(SModel*));
    r.BuiltModelCount = kCustomBuildModels;
    Rebuild();
}

void CustomSkater::Rebuild()
{
    // Forgetting the applied names makes the next apply load its file again. Without this, the
    // test for an equal name would skip the load after the models have been replaced.
    for (char(&n)[16] : textureName)
        CopyName(n, kNoTexture);
    BuildModel();
    // New models start at their unscaled width, so the next CustomSkater_ScaleWeight has to run
    // once more.
    gCustomSkater.rescalePending = true;
}

// Selects the source models that match groupChoice, gives each a build slot and has them stitched
// into the composite region. The visibility flags it leaves on the source models are also what
// CollectPart uses to find the parts in use, so texture lookups only make sense after a build.
void CustomSkater::BuildModel()
{
    const int source = partDatabase ? partDatabase->sourceRegion : -1;
    ASSERT_HERE(source >= 0, "No source region?");
    if (source < 0 || compositeRegion < 0)
        return;
    const int models = Spool_ModelCount(source);
    ASSERT_HERE(models == partDatabase->partCount, "Has the part name table been built yet?");
    PART_MAP map[kPartMapEntries];
    // A build of -1 means the source model is not used. Entries are indexed by source model, not
    // by build slot.
    for (int i = 0; i < kPartMapEntries; i++)
        map[i] = {i, -1};
    // Slots 0 to 3 are reserved for pelvis, stomach, chest and head; other parts take the next
    // number in source order. Chosen models in the order pelvis, left_thigh, chest get slots 0, 4
    // and 2.
    gCustomSkater.nextBuildIndex = 4;
    for (int i = 0; i < models; i++) {
        SModel* m = Spool_Model(source, i);
        if (!m)
            continue;
        const SCustomSkaterPartInfo* part = i < partDatabase->partCount ? &partDatabase->parts[i] : nullptr;
        const bool chosen =
            part && part->bodyGroup >= 0 && part->bodyGroup < 4 && groupChoice[part->bodyGroup] == part->groupItem;
        // Sets or clears the flag on every model, so a part hidden by an earlier choice comes back
        // when it is chosen again.
        m->Flags = uint16_t(chosen ? (m->Flags & ~MODELFLAGS_INVISIBLE) : (m->Flags | MODELFLAGS_INVISIBLE));
        if (!chosen)
            continue;
        ASSERT_HERE(i < kPartMapEntries, "Too many parts");
        if (i >= kPartMapEntries) {
            // A part past the map cannot be copied: it stays out of the build.
            m->Flags = uint16_t(m->Flags | MODELFLAGS_INVISIBLE);
            continue;
        }
        int build = -1;
        if (std::strcmp(part->name, "pelvis") == 0)
            build = 0;
        else if (std::strcmp(part->name, "stomach") == 0)
            build = 1;
        else if (std::strcmp(part->name, "chest") == 0)
            build = 2;
        else if (std::strcmp(part->name, "head") == 0)
            build = 3;
        else {
            ASSERT_HERE(gCustomSkater.nextBuildIndex < kCustomBuildModels, "Too many parts");
            if (gCustomSkater.nextBuildIndex >= kCustomBuildModels) {
                // A part without a free slot is hidden again, so that the flags and the map agree
                // on what was built.
                m->Flags = uint16_t(m->Flags | MODELFLAGS_INVISIBLE);
                continue;
            }
            build = gCustomSkater.nextBuildIndex++;
        }
        map[i].build = build;
        // Keeps the animation index by build slot; AttachToSkater later hands this table to the
        // CSuper.
        animOrder[build] = part->animIndex;
    }
    Create_StitchModels(source, compositeRegion, map);
    // Empty slots are no models: the count stays 19 and readers skip them.
    PSXRegions[compositeRegion].BuiltModelCount = kCustomBuildModels;
    Create_FindSeams(PSXRegions[source].Name, source, compositeRegion, map);
}

// Must follow InitItem, as in CustomSkater_Attach, and come before weight scaling, which reads the
// order back from the CSuper.
void CustomSkater::AttachToSkater(CSuper* skater)
{
    ASSERT_HERE(skater != nullptr, "Need a skater.");
    if (!skater)
        return;
    for (int i = 0; i < kCustomBuildModels; i++)
        skater->SetAnimOrder(uint8_t(i), uint8_t(animOrder[i]));
}

int CustomSkater::GetRegion()
{
    ASSERT_HERE(compositeRegion != -1, "Bad region?");
    return compositeRegion;
}

// Counts this skater as a user of each texture on its built models, so that the removal of unused
// textures spares them, and then deletes the part database. After this the skater can no longer
// rebuild or look up texture targets, so all sets must have been applied or queued by now.
void CustomSkater::LockTextures()
{
    // heldCount doubles as the flag that locking has happened. A second pass would append to the
    // list and raise the use counts twice.
    ASSERT_HERE(heldCount == 0, "Function should only be called once");
    ASSERT_HERE(partDatabase != nullptr, "No part database");
    ASSERT_HERE(compositeRegion >= 0, "No composite region");
    if (heldCount != 0 || !partDatabase || compositeRegion < 0)
        return;
    SModel** models = PSXRegions[compositeRegion].pBuiltModels;
    ASSERT_HERE(models != nullptr, "No build models");
    for (int i = 0; models && i < kCustomBuildModels; i++) {
        ASSERT_HERE(models[i] != nullptr, "No model?");
        if (models[i])
            partDatabase->CollectTextureChecksums(partDatabase->sourceRegion, models[i], held, &heldCount);
    }
    for (int i = 0; i < heldCount; i++) {
        Texture* t = Spool_FindTexture(held[i]);
        ASSERT_HERE(t != nullptr, "No texture");
        if (t)
            t->Usage++;
    }
    delete partDatabase;
    partDatabase = nullptr;
}

// May be called repeatedly: freed entries become null, which the loop skips. Creation or the end
// of loading calls it, and the destructor calls it again. Without a buffer, AdjustColor still
// stores the colour but changes no palette.
void CustomSkater::FreePaletteBuffers()
{
    for (HSV_256*& b : paletteHSV) {
        if (b)
            Mem_Delete(b);
        b = nullptr;
    }
}

// Steps the queue and answers whether loading has finished. An entry still open or a busy spooler
// counts as waiting, and that also clears loadingReported so that the finish can be reported.
bool CustomSkater::UpdateSpooler(int)
{
    const bool applied = spooler.Update(this);
    bool waiting = spooler.busy != 0;
    for (const SPOOLER_ENTRY& e : spooler.entries)
        waiting = waiting || e.done == 0;
    if (waiting) {
        loadingReported = false;
        return applied;
    }
    // A skater that queued nothing (its files all applied already, or no
    // data to build it from) is done in its first call, once.
    const bool done = applied || !loadingReported;
    loadingReported = true;
    return done;
}

// Stores body choices, colours and colour indices only. Texture set ids are not held by the skater
// and stay in gCustomSkater.info[0].
void CustomSkater::SaveToSlot(int slot)
{
    ASSERT_HERE(slot == 0, "Invalid slot index");
    if (slot != 0)
        return;
    SCustomInfo& info = gCustomSkater.info[0];
    std::memcpy(info.groupChoice, groupChoice, sizeof groupChoice);
    std::memcpy(info.colour, colour, sizeof colour);
    std::memcpy(info.colourIndex, colourIndex, sizeof colourIndex);
}

void CustomSkater::LoadFromSlot(int slot)
{
    // There is one appearance; any other slot would read past it.
    ASSERT_HERE(slot == 0, "Invalid slot index");
    if (slot != 0)
        return;
    const SCustomInfo& info = gCustomSkater.info[0];
    std::memcpy(groupChoice, info.groupChoice, sizeof groupChoice);
    std::memcpy(colour, info.colour, sizeof colour);
    std::memcpy(colourIndex, info.colourIndex, sizeof colourIndex);
}

// ---------------------------------------------------------------------------
// Texture sets and colours.

namespace {

// The textures of the shown models of the part, accumulated.
int CollectPart(CustomSkaterPartDatabase* db, const char* partName, uint32_t* list)
{
    // n is passed on by address, so each matching model appends its checksums after those already
    // found. Hidden models are passed over, which keeps unchosen variants of the same part name
    // out of the list.
    int n = 0;
    if (!db || !partName)
        return 0;
    const int source = db->sourceRegion;
    for (int i = 0; i < db->partCount && i < Spool_ModelCount(source); i++) {
        SModel* m = Spool_Model(source, i);
        if (m && !(m->Flags & MODELFLAGS_INVISIBLE) && std::strcmp(db->parts[i].name, partName) == 0)
            db->CollectTextureChecksums(source, m, list, &n);
    }
    return n;
}

bool Listed(const uint32_t* list, int n, uint32_t c)
{
    for (int i = 0; i < n; i++)
        if (list[i] == c)
            return true;
    return false;
}

} // namespace

// Picks the head texture with the largest or smallest area, measured from its corner coordinates:
// u 0 to 63 and v 0 to 31 gives 64 * 32 = 2048. On a tie the first one listed stays. With one
// texture, both questions get the same answer; with none found, it returns 0.
uint32_t CustomSkater::FindHeadTexture(const char* partName, int largest)
{
    uint32_t list[kCreateMaxChecksums];
    const int n = CollectPart(partDatabase, partName, list);
    ASSERT_HERE(n > 0, "No checksums found");
    uint32_t best = 0;
    int bestArea = -1;
    for (int i = 0; i < n; i++) {
        const Texture* t = Spool_FindTexture(list[i]);
        if (!t)
            continue;
        const int w = uint8_t(t->u3 - t->u0 + 1), h = uint8_t(t->v3 - t->v0 + 1);
        const int area = w * h;
        if (bestArea < 0 || (largest ? area > bestArea : area < bestArea)) {
            bestArea = area;
            best = list[i];
        }
    }
    return best;
}

// Finds the texture that belongs to part a alone by removing those it shares with its neighbours b
// and c. If a uses textures 1 and 2 and b uses 2 and 3, the answer is 1. It returns 0 when nothing
// is left.
uint32_t CustomSkater::FindUniqueTexture(const char* a, const char* b, const char* c)
{
    uint32_t listA[kCreateMaxChecksums], listB[kCreateMaxChecksums], listC[kCreateMaxChecksums];
    const int nA = CollectPart(partDatabase, a, listA);
    ASSERT_HERE(nA > 0, "No checksums found in part %s (Is part named correctly?)\n", a ? a : "");
    if (nA == 0)
        return 0;
    // A single texture is returned without comparing it to the neighbours, so a part that shares
    // its only texture still has a target.
    if (nA == 1)
        return listA[0];
    const int nB = CollectPart(partDatabase, b, listB);
    // Without a part c, nC is 0 and the unfilled listC is never read.
    const int nC = c ? CollectPart(partDatabase, c, listC) : 0;
    uint32_t found = 0;
    int count = 0;
    for (int i = 0; i < nA; i++)
        if (!Listed(listB, nB, listA[i]) && !Listed(listC, nC, listA[i])) {
            found = listA[i];
            count++;
        }
    ASSERT_HERE(count > 0, "Couldn't find checksums in %s but not in %s", a, b ? b : "");
    ASSERT_HERE(count <= 1, "Texture to replace in %s but not in %s is not unique", a, b ? b : "");
    return found;
}

// Maps a texpart number to the texture it replaces, using the models now visible. Left-side names
// are used for the limbs. The forearm argument matters only for texpart 3, where the bicep texture
// must then differ from the forearm's as well as the chest's.
uint32_t CustomSkater::GetTexpartChecksum(int texpart, int forearm)
{
    switch (texpart) {
    case 0: return FindHeadTexture("head", 1);
    case 1: return FindHeadTexture("head", 0);
    case 2: return FindUniqueTexture("chest", "left_bicep");
    case 3:
        return forearm ? FindUniqueTexture("left_bicep", "chest", "left_forearm")
                       : FindUniqueTexture("left_bicep", "chest");
    case 4: return FindUniqueTexture("left_forearm", "left_hand");
    case 5: return FindUniqueTexture("left_hand", "left_forearm");
    case 6: return FindUniqueTexture("left_thigh", "pelvis");
    case 7: return FindUniqueTexture("left_shin", "left_thigh");
    case 8: return FindUniqueTexture("left_shoe", "left_shin");
    default: ASSERT_HERE(false, "Invalid texpart"); return 0;
    }
}

void CustomSkater::ApplyTextureSet(int type, CRETEX_ID id, int skinTone)
{
    char saved[32];
    // The file directory is global, so the previous one is kept and put back on both ways out of
    // this method.
    std::snprintf(saved, sizeof saved, "%s", FileIO_GetSubDir());
    FileIO_SetSubDir("skatedit\\");
    CreateTextureSetDatabase* db = gCustomSkater.textureSets;
    ASSERT_HERE(db != nullptr, "Texture set database does not exist");
    SCreateTextureSet* set = db ? db->FindSet(id) : nullptr;
    ASSERT_HERE(db == nullptr || set != nullptr, "No texture set?");
    if (!set) {
        FileIO_SetSubDir(saved);
        return;
    }
    // Only head, torso and legs choose a body variant. Shins and shoes get -1 and leave the model
    // as it is.
    const int group = type == CRETEX_HEAD ? 0 : type == CRETEX_TORSO ? 1 : type == CRETEX_LEGS ? 2 : -1;
    if (group >= 0 && partDatabase) {
        const int item = partDatabase->FindGroupItem(set->variantName, group);
        if (item != groupChoice[group]) {
            groupChoice[group] = item;
            // Has to happen before the textures below are applied, since GetTexpartChecksum
            // searches the visible models and would otherwise find the previous variant's
            // textures.
            Rebuild();
        }
    }
    // A set without that texture is skipped before the checksum lookup, so a missing file neither
    // asserts on a target nor changes the part.
    const auto apply = [&](int texpart, int texture, int split, int forearm = 0) {
        const char* file = SetTexture(set, texture);
        if (file)
            ApplyTexpartTexture(GetTexpartChecksum(texpart, forearm), file, skinTone, texpart, id, split);
    };
    switch (type) {
    case CRETEX_HEAD:
        apply(0, 0, 0);
        // Without the flag, the second head texture is not used. A null palette stops AdjustColor
        // from recolouring through the old pointer.
        if (set->flag)
            apply(1, 1, 0);
        else
            palette[1] = nullptr;
        break;
    case CRETEX_TORSO: {
        const SCreateTexture* shirt = set->textureCount > 0 ? set->textures[0] : nullptr;
        apply(2, 0, shirt ? shirt->splitPalette : 0);
        // With the flag set, textures 0 to 2 go to chest, bicep and forearm; without it, only 0
        // and 1 are used that way. The hand takes the set's last texture in both cases: index 3 of
        // a set of four, or index 2 of a set of three.
        apply(3, 1, 0, set->flag);
        if (set->flag)
            apply(4, 2, 0);
        else
            palette[4] = nullptr;
        apply(5, set->textureCount - 1, 0);
        break;
    }
    case CRETEX_LEGS:
        apply(6, 0, 0);
        // Read later when the shoe file is chosen, so legs must be applied before shoes.
        longPants = set->flag ? 0 : 1;
        break;
    case CRETEX_SHINS: apply(7, 0, 0); break;
    case CRETEX_SHOES:
        if (const char* file = SetTexture(set, 0))
            ApplyShoeTexture(GetTexpartChecksum(8, 0), file, longPants, id);
        break;
    default: break;
    }
    FileIO_SetSubDir(saved);
}

void CustomSkater::ApplyTorsoAndLegs(CRETEX_ID torso, CRETEX_ID legs, CRETEX_ID shins, int skinTone)
{
    CreateTextureSetDatabase* db = gCustomSkater.textureSets;
    ASSERT_HERE(db != nullptr, "Texture set database does not exist");
    if (!db)
        return;
    ApplyTextureSet(CRETEX_TORSO, torso, skinTone);
    ApplyTextureSet(CRETEX_LEGS, legs, skinTone);
    const SCreateTextureSet* set = db->FindSet(legs);
    // Shins are applied only when the leg set has its flag, which is also the case where longPants
    // is 0. Otherwise their palette is dropped so that colour changes pass them by.
    if (set && set->flag)
        ApplyTextureSet(CRETEX_SHINS, shins, skinTone);
    else
        palette[7] = nullptr;
}

// Puts one file on one texture. In mode 0 the file is downloaded and coloured here; in the other
// mode it is queued, and the work after loading is done by ApplyLoadedTexture.
void CustomSkater::ApplyTexpartTexture(uint32_t target, const char* fileName, int skinTone, int texpart, int setId,
                                       int split)
{
    ASSERT_HERE(target != 0, "Checksum should not be zero");
    ASSERT_HERE(ValidTexpart(texpart), "Invalid texpart");
    if (!ValidTexpart(texpart) || !fileName)
        return;
    char file[16];
    CopyName(file, fileName);
    // Skin files get the digit of the current tone: tone 2 writes '3'. A '0' marks a file without
    // skin and is kept. The length test prevents writing past the end of a short name.
    if (SkinDigit(file) != '0' && std::strlen(file) > 7)
        file[7] = char('1' + skinTone);
    // The chest file is also used for the pelvis texture. Its checksum is looked up now because a
    // queued file arrives after LockTextures has deleted the part database.
    if (texpart == 2)
        pelvisChecksum = FindUniqueTexture("pelvis", "thigh");
    if (std::strcmp(file, textureName[texpart]) == 0)
        return;
    if (spoolMode == 0) {
        Main_DownloadTextureFile(target, file);
        if (texpart == 2 && pelvisChecksum != 0)
            Main_DownloadTextureFile(pelvisChecksum, file);
        CopyName(textureName[texpart], file);
        // The palette has to be read before AdjustColor, which recolours from the fresh HSV copy.
        // The zero deltas apply the stored colour to the new texture.
        ReadTexpartPalette(texpart, target);
        AdjustColor(texpart, 0, 0, 0, split);
    } else {
        spooler.Queue(int(target), file, texpart, setId, split);
    }
}

void CustomSkater::ApplyShoeTexture(uint32_t target, const char* fileName, int pants, int setId)
{
    ASSERT_HERE(target != 0, "Checksum should not be zero");
    if (!fileName)
        return;
    char file[16];
    CopyName(file, fileName);
    // Character 4 of the shoe name selects the variant to go with the trousers, 'l' when pants is
    // nonzero and 's' otherwise. It is set before the comparison, so a change of trouser length
    // alone loads the other file.
    if (std::strlen(file) > 4)
        file[4] = pants ? 'l' : 's';
    if (std::strcmp(file, textureName[8]) == 0)
        return;
    if (spoolMode == 0) {
        Main_DownloadTextureFile(target, file);
        CopyName(textureName[8], file);
        ReadTexpartPalette(8, target);
        AdjustColor(8, 0, 0, 0, 0);
    } else {
        spooler.Queue(int(target), file, 8, setId, 0);
    }
}

// Finishes a queued texture once its data is in memory, with the same steps as the direct path. It
// works from checksums alone, so it can run after LockTextures, but it still needs the palette
// buffers.
void CustomSkater::ApplyLoadedTexture(void* buffer, int checksum, int texpart, const char* fileName, int, int split)
{
    StandIn_Note("CustomSkater::ApplyLoadedTexture");
    ASSERT_HERE(buffer != nullptr, "No data");
    ASSERT_HERE(ValidTexpart(texpart), "Invalid texpart");
    if (!buffer || !ValidTexpart(texpart))
        return;
    // The block is at least the file: the picture is read inside it.
    const size_t bytes = size_t(Mem_GetBlockSize(buffer));
    Image_ReplaceTextureBounded(unsigned(checksum), static_cast<char*>(buffer), bytes);
    if (texpart == 2 && pelvisChecksum != 0)
        Image_ReplaceTextureBounded(pelvisChecksum, static_cast<char*>(buffer), bytes);
    CopyName(textureName[texpart], fileName);
    ReadTexpartPalette(texpart, uint32_t(checksum));
    // Split applies only to the chest, and any nonzero value becomes 1.
    AdjustColor(texpart, 0, 0, 0, texpart == 2 && split ? 1 : 0);
}

// Points the texpart at its texture's own palette and keeps an HSV copy of it. Call it after the
// picture is replaced and before any recolouring, or the copy would hold colours that were already
// changed.
void CustomSkater::ReadTexpartPalette(int texpart, uint32_t checksum)
{
    if (!ValidTexpart(texpart))
        return;
    if (checksum == 0) {
        palette[texpart] = nullptr;
        return;
    }
    Texture* t = Spool_FindTexture(checksum);
    ASSERT_HERE(t != nullptr, "texture not found");
    ASSERT_HERE(t == nullptr || t->pPalette != nullptr, "palette not found");
    // The palette belongs to the texture; this pointer is borrowed and is never freed here.
    palette[texpart] = t ? t->pPalette : nullptr;
    ASSERT_HERE(paletteHSV[texpart] != nullptr, "No palette buffer");
    if (palette[texpart] && paletteHSV[texpart])
        Create_PaletteToHSV(palette[texpart], paletteHSV[texpart]);
    if (texpart == 2) {
        Texture* pelvis = pelvisChecksum ? Spool_FindTexture(pelvisChecksum) : nullptr;
        pelvisPalette = pelvis ? pelvis->pPalette : nullptr;
    }
}

// Changes the stored colour by the deltas and redraws the palette from the HSV copy. Since each
// redraw starts from that copy and not from the last result, repeated changes do not build up
// rounding errors.
void CustomSkater::AdjustColor(int texpart, int dh, int ds, int dv, int split)
{
    ASSERT_HERE(ValidTexpart(texpart), "Invalid texpart");
    if (!ValidTexpart(texpart))
        return;
    SCustomColour& c = colour[texpart];
    c.hue += dh;
    // Wraps once in each direction, so a stored hue of 350 with dh 20 becomes 10. A delta of more
    // than one full turn would stay out of range and trip the assert below.
    if (c.hue < 0)
        c.hue += 360;
    if (c.hue > 359)
        c.hue -= 360;
    c.saturation += ds;
    // Saturation is held to 16 to 512 and value to 64 to 172. The limits apply even when the
    // deltas are 0, which also corrects values written by SetTexpartColor.
    c.saturation = c.saturation < 16 ? 16 : c.saturation > 512 ? 512 : c.saturation;
    c.value += dv;
    c.value = c.value < 64 ? 64 : c.value > 172 ? 172 : c.value;
    // Textures with skin are never recoloured, but their stored colour has already been updated by
    // this point.
    if (SkinDigit(textureName[texpart]) != '0' || !palette[texpart])
        return;
    // A split palette has only its first 128 entries passed for recolouring, so the other half
    // keeps its own colours.
    const int count = split ? 128 : 256;
    ASSERT_HERE(c.hue >= 0 && c.hue <= 359, "bad hue value %d %d", c.hue, dh);
    ASSERT_HERE(paletteHSV[texpart] != nullptr, "No palette buffer");
    if (!paletteHSV[texpart])
        return;
    Create_RecolorPalette(palette[texpart], paletteHSV[texpart], c.hue, c.saturation, c.value, count);
    // The pelvis shows the same picture as the chest, so it is recoloured from the chest's HSV
    // copy to keep the two matching.
    if (texpart == 2) {
        ASSERT_HERE(pelvisPalette != nullptr, "No pelvis palette");
        if (pelvisPalette)
            Create_RecolorPalette(pelvisPalette, paletteHSV[2], c.hue, c.saturation, c.value, count);
    }
}

// Averages the HSV copy, not the recoloured palette, so the result does not depend on the current
// colour. Any of the three outputs may be null; on an invalid texpart or a missing buffer none is
// written.
void CustomSkater::GetAverageHSV(int texpart, int* h, int* s, int* v, int split)
{
    ASSERT_HERE(ValidTexpart(texpart), "Invalid texpart");
    if (!ValidTexpart(texpart))
        return;
    const HSV_256* buffer = paletteHSV[texpart];
    ASSERT_HERE(buffer != nullptr, "No palette buffer");
    if (!buffer)
        return;
    const int n = texpart == 2 && split ? 128 : 256;
    int sumH = 0, sumS = 0, sumV = 0, low = 0, high = 0;
    for (int i = 0; i < n; i++) {
        int hue = 0, sat = 0, val = 0;
        Create_GetPaletteEntryHSV(i, buffer, &hue, &sat, &val);
        sumH += hue;
        sumS += sat;
        sumV += val;
        low += hue < 90;
        high += hue > 270 && hue < 360;
    }
    int hue = sumH / n;
    // Reds on both sides of 0: averaged around 0, not around 180.
    if (low > 32 && high > 32) {
        sumH = 0;
        for (int i = 0; i < n; i++) {
            int e = 0;
            Create_GetPaletteEntryHSV(i, buffer, &e, nullptr, nullptr);
            sumH += e > 180 ? e - 360 : e;
        }
        hue = sumH / n;
        if (hue < 0)
            hue += 360;
        else if (hue > 360)
            hue -= 360;
    }
    if (h)
        *h = hue;
    if (s)
        *s = sumS / n;
    if (v)
        *v = sumV / n;
}

// Stores the colour without redrawing the palette; that happens at the next AdjustColor. A hue of
// -1 restores the default colour.
void CustomSkater::SetTexpartColor(int texpart, int hue, int saturation, int value, int split)
{
    ASSERT_HERE(ValidTexpart(texpart), "Invalid texpart");
    if (!ValidTexpart(texpart))
        return;
    if (hue == -1) {
        colour[texpart] = SCustomColour{};
        return;
    }
    int average = 0;
    GetAverageHSV(texpart, &average, nullptr, nullptr, split);
    // The hue is kept as an offset from the palette's average. Asking for 30 where the average is
    // 200 stores -170, which AdjustColor wraps to 190, and 200 + 190 lands on 30 again after a
    // full turn.
    colour[texpart].hue = hue - average;
    colour[texpart].saturation = saturation;
    colour[texpart].value = value;
}

// ---------------------------------------------------------------------------
// The free functions.

bool CustomSkater_IsCustom(int skaterId) { return skaterId == kCustomSkaterId; }

// Creates a finished skater in one call, with every file loaded before it returns. The caller owns
// the result.
CustomSkater* CustomSkater_Create(int animRegion, int slot)
{
    StandIn_Note("CustomSkater_Create");
    OpenTextureSets();
    const SCustomInfo& info = gCustomSkater.info[0];
    const int tone = HeadSkinTone(info, true);
    gCustomSkater.skinTone = tone < 0 ? 0 : tone;
    auto* skater = new CustomSkater;
    // Must come before CreateRegion, because the first build already selects models by groupChoice
    // and the first textures are coloured from the stored colours.
    skater->LoadFromSlot(slot);
    skater->spoolMode = 0;
    skater->CreateRegion(animRegion, slot, "rq7def", "anims_fe");
    ApplySets(skater, info, gCustomSkater.skinTone);
    skater->LockTextures();
    // In mode 0 all palettes are coloured by now, so the buffers can go. CustomSkater_CreateMany
    // keeps them until its queue is done.
    skater->FreePaletteBuffers();
    CloseTextureSets();
    return skater;
}

// The queued counterpart of CustomSkater_Create: it returns with files still waiting, and
// CustomSkater_UpdateLoading must then be called until it answers true. Only index 0 can hold a
// skater; further entries of out are set to null.
void CustomSkater_CreateMany(int animRegion, int count, CustomSkater** out)
{
    StandIn_Note("CustomSkater_CreateMany");
    OpenTextureSets();
    const SCustomInfo& info = gCustomSkater.info[0];
    const int tone = HeadSkinTone(info, false);
    gCustomSkater.skinTone = tone < 0 ? 0 : tone;
    ASSERT_HERE(out != nullptr, "No skaters");
    if (out) {
        // Happens before any skater queues a file, so that the reset cannot discard this call's
        // own requests.
        if (pSpoolManager)
            pSpoolManager->Reset();
        for (int i = 0; i < count; i++) {
            ASSERT_HERE(i < 1, "out of range");
            out[i] = nullptr;
            if (i >= 1)
                continue;
            auto* skater = new CustomSkater;
            skater->spoolMode = 1;
            skater->LoadFromSlot(i);
            skater->CreateRegion(animRegion, i, "rq7def", "anims_fe");
            ApplySets(skater, info, gCustomSkater.skinTone);
            DEBUG_printf("%d %d\n", info.textureSetId[1], info.textureSetId[2]);
            skater->LockTextures();
            out[i] = skater;
        }
    }
    CloseTextureSets();
}

// Steps each skater's loading and answers true when all are done in the same call. Null entries
// are passed over, so a list without skaters counts as finished at once.
bool CustomSkater_UpdateLoading(int count, CustomSkater** skaters)
{
    StandIn_Note("CustomSkater_UpdateLoading");
    ASSERT_HERE(skaters != nullptr, "No skaters");
    if (!skaters)
        return false;
    bool all = true;
    for (int i = 0; i < count; i++) {
        ASSERT_HERE(i < 1, "out of range");
        if (i >= 1 || !skaters[i])
            continue;
        // Every skater is stepped, whatever the others answered.
        const bool done = skaters[i]->UpdateSpooler(gCustomSkater.skinTone);
        all = all && done;
    }
    if (all)
        for (int i = 0; i < count && i < 1; i++)
            if (skaters[i])
                skaters[i]->FreePaletteBuffers();
    return all;
}

void CustomSkater_Attach(CustomSkater* custom, CSuper* skater)
{
    StandIn_Note("CustomSkater_Attach");
    ASSERT_HERE(custom != nullptr, "No custom skater");
    ASSERT_HERE(skater != nullptr, "No skater");
    if (!custom || !skater || custom->compositeRegion < 0)
        return;
    skater->InitItem(PSXRegions[custom->compositeRegion].Name);
    custom->AttachToSkater(skater);
    // Comes last because scaling uses the region set by InitItem and the animation order set by
    // AttachToSkater.
    CustomSkater_ScaleWeight(skater);
}

// Widens or narrows the models in x and z according to the career weight, leaving height alone. It
// edits the vertices in place, so the pending flag limits it to once per build; a second run would
// multiply the change.
void CustomSkater_ScaleWeight(CSuper* skater)
{
    if (!gCustomSkater.rescalePending || !skater)
        return;
    int w = Career_GetCustomRecord(Player_GetCustomSlot(0))->Weight;
    // Limits the effect to 90 to 125, whatever the record holds. A record of 85 scales like 90.
    w = w < 90 ? 90 : w > 125 ? 125 : w;
    const int region = skater->mRegion;
    const int models = Spool_ModelCount(region);
    for (int m = 0; m < models; m++) {
        SModel* model = Spool_Model(region, m);
        if (!model)
            continue;
        const int order = m < MAX_RENDER_ITEMS ? skater->mAnimOrder[m] : 0;
        const int p = order < kCustomBuildModels ? kCustomWeightTable[order] : 0;
        // Works in thousandths. Weight 125 at 100 percent gives 250 + 1000 = 1250, a quarter
        // wider; weight 90 at 20 percent gives -20 + 1000 = 980. Weight 100 always gives 1000,
        // which changes nothing.
        const int factor = ((w * 10 - 1000) * p) / 100 + 1000;
        SVertex* v = Model_Verts(model);
        for (int i = 0; i < model->NumVerts; i++) {
            // Vertices with either flag are left unscaled.
            if (v[i].flags & (VERTFLAGS_GHOST | VERTFLAGS_FACING))
                continue;
            v[i].x = int16_t(v[i].x * factor / 1000);
            v[i].z = int16_t(v[i].z * factor / 1000);
        }
    }
    gCustomSkater.rescalePending = false;
}

void CustomSkater_Delete(int player)
{
    StandIn_Note("CustomSkater_Delete");
    ASSERT_HERE(player == 0 || player == 1, "No player %d", player);
    if (player != 0 && player != 1)
        return;
    // The hard cleanup asks for both players every time: an empty slot is fine.
    delete PlayerCustomSkater[player];
    PlayerCustomSkater[player] = nullptr;
}

// Puts both career slots and the shared appearance into a fixed starting state: style 1, stance 0,
// age 20 and weight 100, which is the weight that needs no scaling.
void CustomSkater_SetDefaults()
{
    StandIn_Note("CustomSkater_SetDefaults");
    ClearPlayerPointers();
    ResetAppearance();
    DEBUG_printf("Setting up tricks and trick configs\n");
    // The trick database ends the program on a missing trick file; as with a
    // new career, records without one get no default tricks instead.
    const bool haveTricks = GTricks != nullptr || FileIO_Open("tricks.bin") > 0;
    // The file was opened only to see whether it exists, and only when GTricks was null, so the
    // close depends on the same condition.
    if (GTricks == nullptr)
        FileIO_Close();
    CTrickDB* tricks = haveTricks ? new CTrickDB : nullptr;
    for (int slot = 0; slot < 2; slot++) {
        ResetRecord(slot, 1, 0, 20);
        Career_GetCustomRecord(slot)->Weight = 100;
        if (tricks) {
            tricks->SetProfileTricks(kCustomSkaterId, slot);
            tricks->SetDefaultTricks(kCustomSkaterId, slot);
        }
    }
    delete tricks;
    for (int& g : gCustomSkater.info[0].groupChoice)
        g = 0;
    CheckModifiers();
    OpenTextureSets();
    FirstSets();
    CloseTextureSets();
}

// Gives both slots random records and picks random texture sets for the one appearance. Unlike
// CustomSkater_SetDefaults, it leaves the tricks as they are.
void CustomSkater_Randomize()
{
    ClearPlayerPointers();
    ResetAppearance();
    for (int slot = 0; slot < 2; slot++) {
        const int style = Utils_Random(3);
        const int stance = Utils_Random(2);
        const int age = 5 + Utils_Random(50);
        ResetRecord(slot, style, stance, age);
        // Runs down from 120 in steps of 5, so a draw of 4 gives 100.
        Career_GetCustomRecord(slot)->Weight = uint8_t(120 - 5 * Utils_Random(8));
    }
    for (int& g : gCustomSkater.info[0].groupChoice)
        g = 0;
    CheckModifiers();
    OpenTextureSets();
    FirstSets();
    CreateTextureSetDatabase* db = gCustomSkater.textureSets;
    CRETEX_ID* ids = gCustomSkater.info[0].textureSetId;
    const int heads = Utils_Random(3);
    for (int i = 0; db && i < heads; i++)
        ids[0] = db->CycleSet(-1, ids[0], 1);
    for (int pos = 0; pos < kCustomSetIds; pos++) {
        // Drawn before the skip, so each position uses up one random number and the later draws do
        // not shift. Position 0 was already chosen through heads, and position 3 keeps its first
        // set.
        const int n = Utils_Random(10);
        if (pos == 0 || pos == 3)
            continue;
        for (int i = 0; db && i < n; i++)
            ids[pos] = db->CycleSet(-1, ids[pos], 1);
    }
    const int members = Utils_Random(20);
    // Passes ids[1] where the other calls pass -1, so this must wait until the loop above has
    // settled position 1.
    for (int i = 0; db && i < members; i++)
        ids[2] = db->CycleSet(ids[1], ids[2], 1);
    CloseTextureSets();
}

// Overwrites the pointers in the state without deleting what they point to. PlayerCustomSkater
// stays valid, as it refers to the array inside the same object.
void CustomSkater_ResetForTest() { gCustomSkater = {}; }
CORVEL_RESET("customskater", 570, CustomSkater_ResetForTest)
