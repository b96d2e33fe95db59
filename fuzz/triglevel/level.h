// What the level harness and its seeds share: the object files the harness
// writes beside level 0's own, for trigger files to load and bind objects to,
// and how many frames each input plays.
#pragma once

namespace triglevel {

// Hierarchical object files, each of as many models as parts and one packed
// animation of three frames: a small one, and one of the most parts a
// hierarchy may have.
constexpr const char* kFewParts = "objtwo";
constexpr int kFewPartCount = 2;
constexpr const char* kManyParts = "objmany";
constexpr int kManyPartCount = 30;

// Frames played after the loading screen: enough for a script to wait, act
// and have the result drawn a few times.
constexpr int kFrames = 10;

} // namespace triglevel
