/*
 * Swaps placeholder textures for sponsor logo files. DynamicLogo_ReplaceLogos takes one skater's
 * name list, or a merge of two, and keeps one cursor into that list for each of four logo types.
 * For a placeholder found in the spool, the span of its U coordinates gives the type, and
 * DynamicLogo_FindNext moves that type's cursor on to the name to load. Lists are arrays of names
 * ending in null and the cursors point into them, so a list has to stay alive until the last
 * placeholder is handled.
 */
#include "world/dynlogo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/debug.h"
#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/utils.h"
#include "render/texture.h"
#include "world/services.h"

const uint32_t LogoPlaceholderTextures[kLogoPlaceholders + 1] = {
    0x608D2937, 0x1151121A, 0xE80D5664, 0x80AE04A6, 0x5F5B1AE8, 0x8F9C07C3, 0x72F76064,
    0xF207A90C, 0xF210CC10, 0x177367BF, 0x477B70C5, 0x2CBC3CD0, 0};

namespace {

int listLength(const char* const* p)
{
    int n = 0;
    while (p[n] != nullptr)
        n++;
    return n;
}

// The match is exact: 64 gives type 1, while 63 or 65 gives -1 and leaves the choice to the
// caller.
int typeOfWidth(int width)
{
    switch (width) {
    case 32: return 0;
    case 64: return 1;
    case 96: return 2;
    case 128: return 3;
    default: return -1;
    }
}

} // namespace

bool DynamicLogo_IsType(const char* name, int type)
{
    if (name == nullptr)
        return false;
    const char* end = std::strchr(name, '.');
    ASSERT_HERE(end != nullptr, "Replacement texture %s missing period", name);
    // Without a period the last character of the whole name is tested instead.
    if (end == nullptr)
        end = name + std::strlen(name);
    // A name like "abc2.bmp" has type 1. The end > name test keeps a name that starts with its
    // period, or an empty one, from being read before its first character.
    return end > name && end[-1] == char('1' + type);
}

const char* const* DynamicLogo_FindNext(const char* const* current, const char* const* start, int type)
{
    if (current == nullptr)
        return nullptr;
    ASSERT_HERE(start != nullptr, "NULL pStart in DynamicLogo_FindNext");
    ASSERT_HERE(type >= 0 && type <= 3, "Illegal Type (%d) in DynamicLogo_FindNext", type);
    // An empty list has no entry to step from.
    if (start == nullptr || *start == nullptr || *current == nullptr)
        return nullptr;
    // Every entry from current to the null, then from start round again: a
    // current that the walk from start never reaches still ends.
    const int steps = listLength(current) + listLength(start) + 1;
    const char* const* p = current;
    for (int k = 0; k < steps; k++) {
        ++p;
        if (*p == nullptr)
            p = start;
        // The type is tested before the check for having come round, so when current is the sole
        // match the walk returns it again. Null therefore means that no name passed on the way has
        // the type.
        if (DynamicLogo_IsType(*p, type))
            return p;
        if (p == current)
            return nullptr;
    }
    return nullptr;
}

// {A1, A2, A3} and {B1} give A1, B1, A2, A3. A null list counts as empty, and a name found in both
// lists is kept twice.
int DynamicLogo_MergeLists(const char* const* first, const char* const* second, const char* out[kLogoMergedMax + 1])
{
    int n = 0;
    const char* const* a = first;
    const char* const* b = second;
    auto left = [](const char* const* p) { return p != nullptr && *p != nullptr; };
    // The second name of a turn may make it 99; the null still fits.
    while ((left(a) || left(b)) && n < kLogoMergedMax - 1) {
        if (left(a))
            out[n++] = *a++;
        if (left(b))
            out[n++] = *b++;
    }
    out[n] = nullptr;
    return n;
}

void DynamicLogo_ReplaceLogos()
{
    auto listOf = [](int player) -> const char* const* {
        int count = 0;
        const char* const* const* lists = WorldServices().logoLists(&count);
        if (lists == nullptr)
            return nullptr;
        const int skater = WorldServices().playerSkater(player);
        ASSERT_HERE(skater >= 0 && skater < count, "Bad skater %d for sponsor logos", skater);
        if (skater < 0 || skater >= count)
            return nullptr;
        return lists[skater];
    };

    const char* merged[kLogoMergedMax + 1];
    const char* const* list;
    // Player counts other than 1 take the lists of players 0 and 1.
    if (GNumberOfPlayers == 1) {
        list = listOf(0);
    } else {
        DynamicLogo_MergeLists(listOf(0), listOf(1), merged);
        list = merged;
    }

    const char* const* first[4];
    const char* const* current[4];
    for (int t = 0; t < 4; t++) {
        first[t] = list != nullptr ? DynamicLogo_FindNext(list, list, t) : nullptr;
        current[t] = first[t];
        const int n = Utils_Random2(10);
        // A type without names has a null cursor, which FindNext hands straight back, so these
        // steps need no test of their own.
        for (int k = 0; k < n; k++)
            current[t] = DynamicLogo_FindNext(current[t], first[t], t);
    }

    for (int i = 0; LogoPlaceholderTextures[i] != 0; i++) {
        const uint32_t checksum = LogoPlaceholderTextures[i];
        const Texture* tex = Spool_FindTexture(checksum);
        if (tex == nullptr)
            continue;
        const uint8_t us[4] = {tex->u0, tex->u1, tex->u2, tex->u3};
        // The coordinates are inclusive, hence the + 1: U values from 0 to 63 make a width of 64.
        const int width = *std::max_element(us, us + 4) - *std::min_element(us, us + 4) + 1;
        int type = typeOfWidth(width);
        ASSERT_HERE(type >= 0, "Illegal width (%d) in Placeholder texture %lx", width, (unsigned long)checksum);
        if (type < 0)
            type = 0;
        const char* const* next = DynamicLogo_FindNext(current[type], first[type], type);
        if (next == nullptr) {
            DEBUG_printf("WARNING:  No sponser logos of type %d\n", type);
            // The cursor is left as it was and the level keeps its placeholder texture.
            continue;
        }
        current[type] = next;
        char saved[64];
        // The directory name is copied before the change, so that the same directory can be set
        // again after the load.
        std::snprintf(saved, sizeof saved, "%s", FileIO_GetSubDir());
        FileIO_SetSubDir("logos\\");
        WorldServices().downloadTextureFile(checksum, *next);
        FileIO_SetSubDir(saved);
    }
}
