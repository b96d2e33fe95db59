/*
 * Keeps one record per texture file name: a lookup brings the name into its stored form, scans the
 * table and appends when nothing matches.
 */
#include "game/custom/cretex.h"

#include <cstring>

#include "base/fileio.h"
#include "runtime/debug.h"

SCreateTexture* CreateTextureDatabase::FindOrAdd(const char* name)
{
    ASSERT_HERE(name != nullptr, "No texture name");
    if (!name)
        return nullptr;
    char key[kCreateTextureNameSize];
    // Cutting and lower-casing come before the search, so names that differ only in case or after
    // the fifteenth character share one record.
    const size_t len = std::strlen(name);
    ASSERT_HERE(len < sizeof key, "Texture name %s cut to %d characters", name, int(sizeof key) - 1);
    const size_t keep = len < sizeof key ? len : sizeof key - 1;
    std::memcpy(key, name, keep);
    key[keep] = 0;
    Str_ToLower(key);
    for (int i = 0; i < count; i++)
        if (std::strcmp(textures[i].name, key) == 0)
            return &textures[i];
    ASSERT_HERE(count < kCreateMaxTextures, "Too many textures");
    if (count >= kCreateMaxTextures)
        return nullptr;
    // Records are appended and not moved, so pointers held by texture sets stay good.
    SCreateTexture& t = textures[count];
    t.index = count;
    std::memcpy(t.name, key, keep + 1);
    t.splitPalette = 0;
    count++;
    return &t;
}

void CreateTextureDatabase::Log() const
{
    DEBUG_printf("Texture database contains %d entries:\n", count);
    for (int i = 0; i < count; i++)
        DEBUG_printf("\t%s\n", textures[i].name);
}
