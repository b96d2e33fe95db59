// Replay streams written by hand: frames of chosen fields coded as the
// player reads them, independent of the game's recorder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixture {

class ReplayBits {
public:
    // The low n bits of value, least significant first.
    void put(int64_t value, int n)
    {
        for (int i = 0; i < n; i++)
            bits_.push_back(uint8_t(value >> i & 1));
    }
    // Width index i: i one-bits, then a zero-bit below 6.
    void index(int i)
    {
        for (int k = 0; k < i; k++)
            put(1, 1);
        if (i < 6)
            put(0, 1);
    }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out((bits_.size() + 31) / 32 * 4, 0);
        for (std::size_t i = 0; i < bits_.size(); i++)
            out[i / 8] = uint8_t(out[i / 8] | bits_[i] << (i % 8));
        return out;
    }
    std::size_t size() const { return bits_.size(); }

private:
    std::vector<uint8_t> bits_;
};

// One frame; -1 leaves a field unchanged (or absent for the events).
struct ReplayFrame {
    int posIndex = 0;         // widths 3, 4, 5, 7, 8, 16, 20
    int pos[3] = {0, 0, 0};   // residuals
    int angleIndex = 0;       // widths 2, 4, 5, 6, 7, 9, 12
    int angle[3] = {0, 0, 0}; // differences
    int state = -1;           // 4 bits
    int anim = -1;            // 8 bits
    int frameStep = 0;        // 0..3 from the last frame, or
    int frame = -1;           // a whole frame number (8 bits)
    int flip = 0;             // display flag
    int flipIndex = -1;       // a flip: widths 0, 6, 7, 8, 12
    int flipResidual = 0;
    int time = 0;           // ticks - 2
    int sound = -1;         // 9 bits
    bool soundStop = false; // the sound stops rather than starts
    int bodyPart = -1;      // 2 bits
    int trickOb = -1;       // 9 bits
};

inline void PutReplayFrame(ReplayBits& b, const ReplayFrame& f)
{
    static const int kPos[7] = {3, 4, 5, 7, 8, 16, 20};
    static const int kAngle[7] = {2, 4, 5, 6, 7, 9, 12};
    static const int kFlip[5] = {0, 6, 7, 8, 12};
    // A field that may be absent: a 0 bit, or a 1 bit and the value.
    const auto optional = [&b](int v, int width) {
        if (v < 0) {
            b.put(0, 1);
        } else {
            b.put(1, 1);
            b.put(v, width);
        }
    };
    b.index(f.posIndex);
    for (int v : f.pos)
        b.put(v, kPos[f.posIndex]);
    b.index(f.angleIndex);
    for (int v : f.angle)
        b.put(v, kAngle[f.angleIndex]);
    optional(f.state, 4);
    optional(f.anim, 8);
    if (f.frame < 0) {
        b.put(0, 1);
        b.put(f.frameStep, 2);
    } else {
        b.put(1, 1);
        b.put(f.frame, 8);
    }
    b.put(f.flip, 1);
    if (f.flipIndex < 0) {
        b.put(0, 1);
    } else {
        b.put(1, 1);
        b.index(f.flipIndex);
        b.put(f.flipResidual, kFlip[f.flipIndex]);
    }
    b.put(f.time, 2);
    if (f.sound < 0) {
        b.put(0, 1);
    } else {
        b.put(1, 1);
        b.put(f.soundStop ? 0 : 1, 1);
        b.put(f.sound, 9);
    }
    if (f.bodyPart < 0 && f.trickOb < 0) {
        b.put(0, 1);
        return;
    }
    b.put(1, 1);
    optional(f.bodyPart, 2);
    optional(f.trickOb, 9);
}

} // namespace fixture
