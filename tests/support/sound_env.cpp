/*
 * Brings the sound library up in a temporary folder between two full resets, and lets a test pull
 * mixed samples and read the log in pieces.
 */
#include "support/sound_env.h"

#include "base/redbook.h"
#include "pc/pchost.h"
#include "pc/soundlib.h"
#include "platform/audio.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "runtime/globals.h"

SoundEnv::SoundEnv()
{
    ResetAllForTest();
    // The game's volumes at their top levels: the library plays what is asked.
    SfxVolume = 16380;
    MusicVolume = 252;
    PCinit();
    plat::SetMixRate(44100);
    SOUNDLIB_Init(nullptr);
    // Moves the mark past the start-up lines, so a test's first call returns only its own.
    newLog();
}

SoundEnv::~SoundEnv()
{
    SOUNDLIB_Shutdown();
    ResetAllForTest();
}

std::string SoundEnv::newLog()
{
    const std::string log = ReadTestLog(dir.path());
    // A log no longer than the mark gives an empty string.
    const std::string fresh = log.size() > logSeen_ ? log.substr(logSeen_) : std::string();
    logSeen_ = log.size();
    return fresh;
}

void SoundEnv::writeWav(const std::string& name, const std::string& bytes) const
{
    dir.write("audio/" + name + ".wav", bytes);
}

std::string SoundEnv::soundPath(const std::string& name) const
{
    return std::string(CurrentPath) + "/audio/" + name + ".wav";
}

std::vector<int> SoundEnv::mixLeft(size_t frames)
{
    // Left and right samples alternate, so frame i has its left one at 2 * i.
    std::vector<int16_t> out(frames * 2);
    plat::MixAudio(out.data(), frames);
    std::vector<int> left;
    for (size_t i = 0; i < frames; ++i)
        left.push_back(out[2 * i]);
    return left;
}
