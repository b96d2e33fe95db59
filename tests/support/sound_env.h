// A working folder with the sound library up, and the log lines written since the last look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/tempdir.h"

class SoundEnv {
public:
    // Records the temporary folder as the working folder, starts a new log and
    // brings the sound library up (with no output device: the mixer is pulled by the test).
    SoundEnv();
    // Sound library down, every module reset.
    ~SoundEnv();

    // Log text written since the previous call (or since start-up).
    std::string newLog();
    // Writes audio/<name>.wav.
    void writeWav(const std::string& name, const std::string& bytes) const;
    // The path the library builds for a sound name.
    std::string soundPath(const std::string& name) const;
    // Mixes `frames` frames at 44100 Hz and returns the left channel.
    static std::vector<int> mixLeft(size_t frames);

    TempDir dir;

private:
    size_t logSeen_ = 0;
};
