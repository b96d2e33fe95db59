/*
 * Builds the starting inputs for the stream player's harness, each a 16-bit frame count followed
 * by the bytes of a packed stream. Three streams are put together frame by frame with
 * PutReplayFrame, and Input sets a count in front of each. The count is free of the number of
 * frames packed, so one stream serves for a count that fits and for ones that do not.
 */
#include <cstdint>
#include <vector>

#include "support/replaystream.h"

namespace {

std::vector<uint8_t> Input(int frames, const fixture::ReplayBits& bits)
{
    // Low byte first, the order the harness reads: 400 becomes 0x90, 0x01. Counts above 65535
    // would lose their upper bits.
    std::vector<uint8_t> in{uint8_t(frames), uint8_t(frames >> 8)};
    const std::vector<uint8_t> b = bits.bytes();
    in.insert(in.end(), b.begin(), b.end());
    return in;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    using fixture::ReplayFrame;
    fixture::ReplayBits run;
    for (int i = 0; i < 40; i++) {
        ReplayFrame f;
        if (i == 0) {
            f.posIndex = 5;
            f.pos[0] = 300;
            f.pos[1] = -30;
            f.angleIndex = 6;
            f.angle[1] = 1024;
        }
        f.pos[2] = i % 5 == 0 ? 2 : 0;
        f.state = i % 10 == 3 ? i % 10 : -1;
        // Frames 0, 8, 16, 24 and 32 get 40, 42, 41, 40 and 42.
        f.anim = i % 8 == 0 ? 40 + i % 3 : -1;
        f.frameStep = i % 4;
        f.flipIndex = i % 6 == 5 ? 2 : -1;
        f.flipResidual = 30;
        f.time = i % 4;
        f.sound = i == 7 ? 100 : -1;
        f.bodyPart = i == 9 ? 2 : -1;
        f.trickOb = i == 11 ? 3 : -1;
        fixture::PutReplayFrame(run, f);
    }
    fixture::ReplayBits edges;
    ReplayFrame big;
    big.posIndex = 6;
    // The two ends of a signed 20-bit range.
    big.pos[0] = -524288;
    big.pos[1] = 524287;
    big.state = 15;
    big.anim = 255;
    big.frame = 255;
    big.flipIndex = 4;
    big.flipResidual = -2048;
    for (int i = 0; i < 4; i++)
        fixture::PutReplayFrame(edges, big);
    // Sounds started and stopped: sound 100 starts and stops two frames
    // later, sound 511 (never started) stops, sound 0 starts and stops in
    // consecutive frames.
    fixture::ReplayBits sounds;
    const struct {
        int sound;
        bool stop;
    } events[] = {{100, false}, {-1, false}, {100, true}, {511, true}, {0, false}, {0, true}};
    for (const auto& e : events) {
        ReplayFrame f;
        f.sound = e.sound;
        f.soundStop = e.stop;
        fixture::PutReplayFrame(sounds, f);
    }
    // The streams hold 40, 4 and 6 frames, so 400, 60000 and 60 promise more than was packed.
    return {Input(40, run),  Input(400, run),  Input(4, edges),  Input(60000, edges),
            Input(0, edges), Input(6, sounds), Input(60, sounds)};
}
