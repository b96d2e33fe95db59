// The part database: the default skater model "rq7def" sorted into four body
// groups and their variants, with the animation part that drives each part,
// and the search for the textures a model's faces use.
#pragma once

#include <cstdint>

#include "base/cclass.h"

struct SModel;

constexpr int kCreateMaxParts = 120;
constexpr int kCreateBodyGroups = 4; // 0 head, 1 upper body, 2 lower body, 3 board
constexpr int kCreateGroupItems = 16;
constexpr int kCreateAnimParts = 19;
constexpr int kCreateMaxChecksums = 32;
constexpr int kCreatePartNameSize = 16; // with the terminator

struct SCustomSkaterPartInfo {
    char name[kCreatePartNameSize]; // such as "chest"
    int groupItem;                  // the variant within its body group
    int animIndex;                  // 0..18: the animation part that drives it
    int bodyGroup;                  // 0..3; -1 for a name outside the table (never chosen)
};

class CustomSkaterPartDatabase : public CClass {
public:
    // Loads its own copy of "rq7def" (named "rq7def<n>") with the texture
    // checksum offset n, and its part and animation lists.
    explicit CustomSkaterPartDatabase(int customNumber);
    // Clears the default model's region and the textures no one else uses.
    ~CustomSkaterPartDatabase() override;

    // The body group of a part name, or -1.
    int GetPartGroup(const char* partName) const;
    // The index of the variant name in the group's list, or -1.
    int FindGroupItem(const char* variantName, int group) const;
    // Appends to list (count entries, at most 32) the distinct checksums of the
    // textures the model's faces use, found among the source region's textures.
    void CollectTextureChecksums(int region, SModel* model, uint32_t* list, int* count);

    // The variants and parts of the model's part list (".psh").
    void LoadPartNames(const char* modelName);
    // The animation part of every part from the animation file's part list.
    void LoadAnimIndices(const char* animName);
    // Reports parts that use too many textures, or a model that uses none.
    void CheckTextures();

    SCustomSkaterPartInfo parts[kCreateMaxParts] = {};
    int partCount = 0;
    char groupItemNames[kCreateBodyGroups][kCreateGroupItems][kCreatePartNameSize] = {};
    int groupItemCounts[kCreateBodyGroups] = {};
    int sourceRegion = -1;
};
