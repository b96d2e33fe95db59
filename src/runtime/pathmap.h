// Maps file names in the game's own form ("data\logos\a.bmp", "c:\psx\pic.bmp")
// onto host paths inside the working folder, and opens them: every file the
// game opens or creates by a name comes through here.
#pragma once

#include <cstdio>
#include <string>

constexpr int kCurrentPathSize = 257;

// What other modules read of the path mapper, as at program start.
struct SPathMapState {
    // The working folder, recorded by PCinit: at most 256 characters; empty until then.
    char CurrentPath[kCurrentPathSize] = {};
};
extern SPathMapState gPathMap;

extern char (&CurrentPath)[kCurrentPathSize];

// `\` is read as `/`; a drive letter, leading separators and a leading copy of
// CurrentPath are dropped, so every name lands under the working folder
// (CurrentPath, or the current folder while none is recorded). Each component
// is matched against what is on disk without regard to ASCII case (an exact
// match wins; a missing one is kept as written, so new files can be created).
// Returns "" for a name that is empty or climbs out with "..".
std::string PC_MapPath(const char* name);

// Opens the file PC_MapPath finds for `name` with the stream mode given ("rb",
// "w" and the like); null for a refused name or a failed open.
FILE* PC_OpenFile(const char* name, const char* mode);

// As PC_OpenFile, with `name` mapped under the host folder `folder` instead of
// the working folder (the log, whose folder is fixed by its first message).
FILE* PC_OpenFileIn(const char* folder, const char* name, const char* mode);

// Tests: no working folder recorded, as at program start.
void PathMap_ResetForTest();
