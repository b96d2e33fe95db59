// The replay player on streams it did not record: a skater plays the input
// for at most a few hundred frames. It never reads past the stream, keeps the
// skater's physics state, animation and frame inside their ranges, and stops
// for good once the frames or the stream run out.
//
// Input: the frame count (16 bits), then the stream's bytes.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/init.h"
#include "game/replay.h"
#include "runtime/globals.h"
#include "support.h"
#include "world/objects/bit.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"

namespace {

constexpr int kFrames = 300;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::TakeGameBlock();
    fuzz::Reader in(data, size);
    const int frames = in.u16();
    const std::string stream = in.rest();
    Init_SetupHeaps(16);
    Replay_ResetForTest();
    GNumberOfPlayers = 1;
    Replay_Init();
    SReplayState& s = ReplayStates[0];
    std::memcpy(s.pStream, stream.data(), std::min(stream.size(), size_t(kReplayStreamBytes)));
    s.FrameCount = frames;

    auto* skater = new CPelko;
    GSkater[0] = skater;
    Replay_Start(skater, 2, 1, INT_MAX);
    int played = 0;
    for (int i = 0; i < kFrames && s.VMode == 2; i++) {
        const int before = s.FramesToPlay;
        Replay_UpdatePlayback(skater);
        played += s.FramesToPlay < before;
        FUZZ_CHECK(s.Overrun == 0, "read past the stream");
        FUZZ_CHECK(s.WordPos >= 0 && s.WordPos <= kReplayStreamBytes, "stream position %d", s.WordPos);
        FUZZ_CHECK(skater->mPhysicsState >= 0 && skater->mPhysicsState <= PHYSICS_MANUAL, "state %d",
                   int(skater->mPhysicsState));
        FUZZ_CHECK(skater->mAnim < 256 && skater->mFrame >= 0 && skater->mFrame < 256, "anim %d frame %d",
                   skater->mAnim, skater->mFrame);
        FUZZ_CHECK(s.Angle[0] >= 0 && s.Angle[0] < 4096 && s.Angle[1] >= 0 && s.Angle[1] < 4096, "angles");
    }
    FUZZ_CHECK(played <= frames, "played %d of %d frames", played, frames);
    if (s.VMode == 2) {
        FUZZ_CHECK(played == kFrames, "stopped playing without stopping");
        Replay_Stop(skater);
    }
    FUZZ_CHECK(ReplayPlaybackMode == 0, "the world still sees a replay");
    delete skater;
    GSkater[0] = nullptr;
    MechList = nullptr;
    Bit_KillAll();
    Replay_Free();
    return 0;
}
