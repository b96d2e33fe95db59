// Create-a-skater's texture files: one record per distinct file name that the
// texture sets name, held by the texture set database.
#pragma once

#include <cstdint>

#include "base/cclass.h"

constexpr int kCreateMaxTextures = 512;
constexpr int kCreateTextureNameSize = 16; // with the terminator

// One texture file of the skatedit folder.
struct SCreateTexture {
    int index;                         // position in the table
    char name[kCreateTextureNameSize]; // lower case
    uint8_t splitPalette;              // torso: the palette's second half keeps its colours
};

class CreateTextureDatabase : public CClass {
public:
    // The record of the file, added when new; null when the table is full.
    // Names match without case and are cut to 15 characters.
    SCreateTexture* FindOrAdd(const char* name);
    // Lists the file names in the log.
    void Log() const;

    SCreateTexture textures[kCreateMaxTextures] = {};
    int count = 0;
};
