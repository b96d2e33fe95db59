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

// Whether the mends are in for what stops the game today: a clear of "bits"
// while the HUD and the effects draw from it; a script object rebound from a
// file of few parts to one of many while it plays a packed animation; models
// read through another file's table (the skater's animation file named as the
// object file). Until then the seeds hold back those inputs of pending/, and
// the models of the objects are not checked (any object left on the first
// region, the skater's animations, reads through that table). Once they are
// in: true, and their files move from pending/ to regressions/.
constexpr bool kMendsIn = false;
// The same for a file cleared under a script object while another of more
// parts is loaded into its region.
constexpr bool kReplacedFileMended = true;

// Frames played after the loading screen: enough for a script to wait, act
// and have the result drawn a few times.
constexpr int kFrames = 10;

} // namespace triglevel
