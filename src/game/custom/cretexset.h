// Texture sets: named bundles of texture files for the head, torso, legs,
// shins or shoes, some of which also choose a model variant. All of them are
// read from the texture list file "cretex.bin".
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cclass.h"
#include "game/custom/cretex.h"

using CRETEX_ID = int;

// Set types (2 and 3 are never in the file; 2 finds a torso).
enum : int { CRETEX_HEAD = 0, CRETEX_TORSO = 1, CRETEX_LEGS = 4, CRETEX_SHINS = 5, CRETEX_SHOES = 6 };

constexpr int kCreateMaxSets = 256;
constexpr int kCreateSetTextures = 4;
constexpr int kCreateMaxLegsOptions = 12;
constexpr int kCreateSetNameSize = 32; // with the terminator

struct SCreateTextureSet {
    CRETEX_ID id;     // position in the file, over all sections
    CRETEX_ID rootId; // -1 for a family's root, else the root's id
    int type;
    char variantName[kCreateSetNameSize]; // the body-group variant; "DUMMY" for shins and shoes
    char displayName[kCreateSetNameSize];
    SCreateTexture* textures[kCreateSetTextures];
    int textureCount;
    int flag; // head: a cap; torso: a forearm; legs: shorts
};

// A legs variant and whether it shows the shins.
struct SCreateLegsOption {
    char name[kCreateSetNameSize];
    int shorts;
};

class CreateTextureSetDatabase : public CClass {
public:
    // Reads "cretex.bin".
    CreateTextureSetDatabase();

    // Reads the texture list file through the file channel ("No file" when it
    // cannot be read).
    void Load(const char* fileName);
    // The six sections of a texture list file in memory; nothing past `size`
    // is read.
    void Parse(const uint8_t* data, size_t size);

    SCreateTextureSet* FindSet(CRETEX_ID id);
    // The first set of the type (type 2 also takes a torso), or -1.
    CRETEX_ID FindFirstOfType(int type);
    // The nearest set at or before `id` of its type whose root id is `root`.
    CRETEX_ID FindRoot(CRETEX_ID root, CRETEX_ID id);
    // The next set (direction +1 or -1, wrapping) of the same type with root id
    // `root`; `id` itself when there is no other.
    CRETEX_ID CycleSet(CRETEX_ID root, CRETEX_ID id, int direction);
    // List the tables in the log.
    void LogTextures() const;
    void LogSets() const;

    SCreateTextureSet sets[kCreateMaxSets] = {};
    int count = 0;
    SCreateLegsOption legsOptions[kCreateMaxLegsOptions] = {};
    int legsOptionCount = 0;
    CreateTextureDatabase textureDatabase;

private:
    int position(CRETEX_ID id) const;
    // The next free place, filled as a set of the type with the next id; null
    // when the table is full. addSet then counts it.
    SCreateTextureSet* newSet(int type, const char* variant, const char* display);
    void addTexture(SCreateTextureSet* set, const char* file);
    void addSet(SCreateTextureSet* set);
};
