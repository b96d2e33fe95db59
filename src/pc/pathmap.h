// Maps file names in the game's own form ("data\logos\a.bmp", "c:\psx\pic.bmp")
// onto host paths inside the working folder.
#pragma once

#include <string>

// `\` is read as `/`; a drive letter, leading separators and a leading copy of
// CurrentPath are dropped, so every name lands under the working folder
// (CurrentPath, or the current folder while none is recorded). Each component
// is matched against what is on disk without regard to ASCII case (an exact
// match wins; a missing one is kept as written, so new files can be created).
// Returns "" for a name that is empty or climbs out with "..".
std::string PC_MapPath(const char* name);
