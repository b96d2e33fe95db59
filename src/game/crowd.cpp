#include "game/crowd.h"

#include <algorithm>
#include <cstdint>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "game/leveltable.h"
#include "world/events.h"

namespace {

// A long run of poor play grows the grumble count without bound; its volume
// stays the loudest an int holds instead of wrapping negative.
int Saturate(int64_t volume) { return int(std::min<int64_t>(volume, INT32_MAX)); }

constexpr int kLoopSound = 44;
constexpr int kStep = 100;
constexpr int kFull = 16384;

struct State {
    int32_t loop = 0; // sound handle, 0 = not playing
    int32_t volume[2] = {0, 0};
    int32_t target[2] = {0, 0};
    int32_t grumbles = 0;
};
State gState;

const SLevelInfo* Level() { return Level_Info(GLevel); }

bool CrowdLevel()
{
    const SLevelInfo* l = Level();
    return l != nullptr && l->Crowd != 0;
}

bool ContestLevel() { return Level_IsContest(GLevel); }

// Start, stop, update, falls and grumbles: a crowd level in a career.
bool CareerCrowd() { return CrowdLevel() && GGame == GAME_CAREER; }

// Combos and bails: a crowd level with one player.
bool Reacting() { return CrowdLevel() && GNumberOfPlayers < 2; }

// One step of `value` toward `target`; false when it was there already.
bool Approach(int32_t& value, int32_t target)
{
    if (value == target)
        return false;
    if (value > target - kStep && value < target + kStep)
        value = target;
    else
        value += value < target ? kStep : -kStep;
    return true;
}

// points x mul / div, in 64 bits so that big combos do not wrap, at most full volume.
int Scaled(int points, int mul, int div) { return int(std::min<int64_t>(int64_t(points) * mul / div, kFull)); }

void Play(int id, int volume) { SFX_PlayX(id, short(std::min(volume, kFull)), 0); }

} // namespace

void Crowd_Start()
{
    if (!CareerCrowd())
        return;
    gState.grumbles = 0;
    gState.loop = SFX_PlayX(kLoopSound, 0, 0);
    DEBUG_printf("Pitch = %d \n", int(uint16_t(SFX_GetPitch(gState.loop))));
    gState.volume[0] = gState.volume[1] = gState.target[0] = gState.target[1] = 0;
}

void Crowd_Stop()
{
    if (!CareerCrowd())
        return;
    if (gState.loop != 0)
        SFX_Stop(gState.loop);
    gState.loop = 0;
}

void Crowd_ReadEvents()
{
    for (int i = 0; i < Events_Count(); i++) {
        const SWorldEvent& e = Events_At(i);
        if (e.type == EVENT_COMBO_LANDED)
            Crowd_ReactToCombo(e.landed);
        else if (e.type == EVENT_BAIL && e.value > 0)
            Crowd_ReactToBail(e.value);
        else if (e.type == EVENT_BAIL)
            Crowd_ReactToImpact(e.speed);
    }
}

void Crowd_Update()
{
    if (!CareerCrowd())
        return;
    if (gState.loop != 0) {
        // One channel moves a frame; the second only once the first is there.
        bool changed = Approach(gState.volume[0], gState.target[0]);
        if (!changed)
            changed = Approach(gState.volume[1], gState.target[1]);
        if (changed) {
            SFX_SetVolume(gState.loop, gState.volume[0] * 2 / 3, gState.volume[1] * 2 / 3);
        } else if (Utils_Random(30) == 0) {
            gState.target[0] = Utils_Random(8192);
            gState.target[1] = Utils_Random(8192);
        }
    }
    if (gState.grumbles > 0 && Utils_Random(50) == 0) {
        Crowd_Grumble(Saturate(int64_t(gState.grumbles) * 8192));
        gState.grumbles -= 1;
    }
}

void Crowd_Grumble(int volume)
{
    if (!CareerCrowd())
        return;
    const int second = Saturate(int64_t(volume) * (90 + Utils_Random(20)) / 100);
    const int first = Saturate(int64_t(volume) * (90 + Utils_Random(20)) / 100);
    SFX_PlayStereo(50, first, second, 0);
}

void Crowd_ReactToCombo(int points)
{
    if (!Reacting() || points == 0)
        return;
    if (ContestLevel() && points > 15000)
        Play(222, Scaled(points, 2048, 6250));
    if (gState.grumbles != 0)
        gState.grumbles = points >= 100 ? 0 : gState.grumbles - 1;
    const int v = Scaled(points, kFull, 10000);
    if (v > 2048) {
        Play(Utils_Random(2) == 0 ? 48 : 285, v);
        Play(46, v);
        if (points >= 8000)
            Play(49, v);
    } else if (points >= 400) {
        Play(46, 4 * v);
    }
}

void Crowd_ReactToBail(int points)
{
    if (!Reacting())
        return;
    if (ContestLevel() && points > 15000)
        Play(223, Scaled(points, 2048, 6250));
    gState.grumbles = points < 100 ? gState.grumbles + 2 : 0;
    int v = Scaled(points, kFull, 5000);
    if (v >= 4096)
        Play(46, v / 2);
    else
        v = 4096;
    Play(Utils_Random(2) == 0 ? 47 : 50, v);
}

void Crowd_ReactToImpact(int speed)
{
    if (!CareerCrowd())
        return;
    gState.grumbles += 1;
    Play(49, std::max(Scaled(speed, kFull, 80), 2048));
}

int Crowd_GrumbleCount() { return gState.grumbles; }

// The loop's sound is the sound library's, whose reset (after this) lets it go.
void Crowd_ResetForTest() { gState = {}; }
CORVEL_RESET("crowd", 580, Crowd_ResetForTest)

void Crowd_Volumes(int* first, int* second)
{
    *first = gState.volume[0];
    *second = gState.volume[1];
}
