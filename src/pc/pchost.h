// The host file server: files in the working folder.
#pragma once

// The working folder, recorded by PCinit: at most 256 characters.
constexpr int kCurrentPathSize = 257;
extern char CurrentPath[kCurrentPathSize];

// Records the current folder as the working folder and logs it; returns 0,
// or -1 when the folder's name does not fit CurrentPath (CurrentPath is then empty).
int PCinit();
