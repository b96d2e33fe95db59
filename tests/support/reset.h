// Puts every module back to its state at program start, so a test sees the
// same world whether it runs first, after others or again.
#pragma once

// Calls each module's reset, the game's modules before the services they use.
// Resets may close files and log; make the test's temporary folder current first.
void ResetAllForTest();

// Resets everything when made and again when gone. Declare it after the test's
// TempDir, so both resets run inside the temporary folder.
class ResetScope {
public:
    ResetScope() { ResetAllForTest(); }
    ~ResetScope() { ResetAllForTest(); }
    ResetScope(const ResetScope&) = delete;
    ResetScope& operator=(const ResetScope&) = delete;
};
