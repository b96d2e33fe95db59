#include "support/logfile.h"
#include "support/sound_env.h"

#include "base/debug.h"
#include "base/sfx.h"
#include "pc/pchost.h"
#include "pc/soundlib.h"
#include "platform/audio.h"

SoundEnv::SoundEnv()
{
    DEBUG_ResetForTest();
    PCinit();
    plat::SetAudioDeviceOpener(nullptr, nullptr);
    plat::SetMixRate(44100);
    SOUNDLIB_Init(nullptr);
    SFX_GameBank = -1;
    SFX_LevelBank = -1;
    newLog();
}

SoundEnv::~SoundEnv()
{
    SOUNDLIB_Shutdown();
    SFX_GameBank = -1;
    SFX_LevelBank = -1;
}

std::string SoundEnv::newLog()
{
    const std::string log = ReadTestLog(dir.path());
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
    std::vector<int16_t> out(frames * 2);
    plat::MixAudio(out.data(), frames);
    std::vector<int> left;
    for (size_t i = 0; i < frames; ++i)
        left.push_back(out[2 * i]);
    return left;
}
