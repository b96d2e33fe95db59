// Sponsor logos: once a game is loaded, the level's placeholder textures are
// overwritten with the logos of the playing skaters' sponsors, chosen by the
// placeholder's width.
#pragma once

#include <cstdint>

constexpr int kLogoPlaceholders = 12;
extern const uint32_t LogoPlaceholderTextures[kLogoPlaceholders + 1]; // ends with 0

// Logo names: a name's type is its character before the first '.' ('1' type 0
// to '4' type 3).
bool DynamicLogo_IsType(const char* name, int type);
// The entry after `current`, wrapping to `start` after the list's null, whose
// name has the type; null when current is null or the walk comes back round.
const char* const* DynamicLogo_FindNext(const char* const* current, const char* const* start, int type);
void DynamicLogo_ReplaceLogos();

// The two players' lists, one name of each in turn while both have names left;
// at most kLogoMergedMax names and a null into `out`. Returns the name count.
constexpr int kLogoMergedMax = 99;
int DynamicLogo_MergeLists(const char* const* first, const char* const* second, const char* out[kLogoMergedMax + 1]);
