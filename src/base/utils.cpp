/*
 * Does the game's integer maths and keeps its small shared state. Positions are 20.12 fixed point
 * (4096 is one unit) and angles have 4096 steps to a turn; differences are usually cut to whole
 * units before they are multiplied, and the helpers add to shl wrap instead of overflowing. Two
 * independent random generators live in gState, while the light list and the screen flash live in
 * gUtils for other modules to read. The vertical-blank routine advances the counters that
 * Utils_WaitVblanks and game time rely on, then steps the flash.
 */
#include "base/utils.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "runtime/matrix.h"
#include "runtime/globals.h"
#include "pc/d3dtimer.h"
#include "pc/pclibgpu.h"
#include "base/services.h"
#include "platform/reset.h"

SUtilsState gUtils;

int& Utils_LightCount = gUtils.LightCount;
SUtilsLight (&Utils_Lights)[kUtilsMaxLights] = gUtils.Lights;
SUtilsVblankFlash& Utils_VblankFlash = gUtils.VblankFlash;

namespace {

// A constant expression, so the generators' state starts seeded before any code runs.
constexpr SUtilsGenerator seeded(int seed) { return {uint32_t(seed), 0x12B9B0A1u, 0x0AA2FB3Fu}; }

// What only this file reads.
struct State {
    // All zero until Utils_SeedRandom is called; the first draw then returns 0, since s becomes 0
    // * 0 + 0.
    SUtilsGenerator main{};
    SUtilsGenerator second = seeded(kUtilsSecondSeed);
};
State gState;

} // namespace

SUtilsGenerator Utils_SeededGenerator(int seed) { return seeded(seed); }

// From seed 1, s becomes 0x12B9B0A1 + 0x0AA2FB3F = 0x1D5CABE0; its low half is 44000, so n = 100
// gives 100 * 44000 >> 16 = 67.
int Utils_DrawGenerator(SUtilsGenerator& g, int n)
{
    // The order is part of the sequence: m and a are both stepped with the new s, so moving a line
    // changes every later number.
    g.s = g.s * g.m + g.a;
    // The shift is made on a signed value so the top bit is copied down, then added unsigned so
    // the sum wraps.
    g.m = (g.m ^ g.s) + uint32_t(int32_t(g.s) >> 4);
    g.a = g.a + uint32_t(int32_t(g.s) >> 3) - 0x10101010u;
    return int32_t(uint32_t(n) * (g.s & 0xFFFFu)) >> 16;
}

namespace {

// 32-bit wrapping arithmetic, as the game's integer maths relies on.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// The smallest 32-bit value negates to itself, so abs32 can still return that one negative number.
int32_t neg(int32_t a) { return int32_t(0u - uint32_t(a)); }
int32_t shl(int32_t a, int n) { return int32_t(uint32_t(a) << n); }
// Truncating division; the one overflowing case wraps like the hardware.
int32_t quot(int32_t a, int32_t b) { return b == -1 ? neg(a) : a / b; }

int draw(SUtilsGenerator& g, int n) { return Utils_DrawGenerator(g, n); }

int32_t abs32(int32_t v) { return v < 0 ? neg(v) : v; }

} // namespace

// Replaces all three words of the state, so the same seed replays the same draws.
void Utils_SeedRandom(int seed) { gState.main = seeded(seed); }
int Utils_Random(int n) { return draw(gState.main, n); }
void Utils_SeedRandom2(int seed) { gState.second = seeded(seed); }
int Utils_Random2(int n) { return draw(gState.second, n); }
SUtilsGenerator Utils_RandomState() { return gState.main; }
SUtilsGenerator Utils_Random2State() { return gState.second; }

// The shifts of 3 before and 9 after add up to the 12 fraction bits of the sine and cosine. With x
// = 4096, z = 0 and a quarter turn (1024), vz is -(512 * 4096) >> 9 = -4096. Shifting early costs
// the three lowest bits but lets a component reach about 1024 units before its product wraps.
void Utils_RotateY(CVector* dst, const CVector* src, int angle)
{
    const int32_t c = rcos(angle);
    const int32_t s = rsin(angle);
    const int32_t x = src->vx >> 3;
    const int32_t z = src->vz >> 3;
    dst->vx = add(mul(x, c), mul(z, s)) >> 9;
    dst->vy = src->vy;
    dst->vz = sub(mul(z, c), mul(x, s)) >> 9;
}

void Utils_Normalize(CVector* dst, const CVector* src)
{
    // The whole parts kept to 16 bits, as the vector length takes them.
    const int32_t x = int16_t(src->vx >> 12);
    const int32_t y = int16_t(src->vy >> 12);
    const int32_t z = int16_t(src->vz >> 12);
    const int32_t length = ZKSTUB_SquareRoot(add(add(x * x, y * y), z * z));
    if (length == 0) {
        dst->vx = dst->vy = dst->vz = 0;
        return;
    }
    // The length is in whole units while the components keep their 12 fraction bits, so the
    // quotient is already scaled to 4096 = 1.0. For (3, 4, 0) units the length is 5 and the result
    // is 12288 / 5 = 2457 and 16384 / 5 = 3276.
    dst->vx = src->vx / length;
    dst->vy = src->vy / length;
    dst->vz = src->vz / length;
}

// The horizontal part is brought back to whole units before the yaw is applied; the last products
// are left unshifted, which makes the result 20.12. Zero angles point along negative z: n = 100
// gives vz = -409600.
void Utils_VectorFromAngles(CVector* out, int n, const CSVector* angles)
{
    const int pitch = angles->vx & 0xFFF;
    const int yaw = angles->vy & 0xFFF;
    const int32_t horizontal = mul(n, rcos(pitch)) >> 12;
    out->vx = neg(mul(horizontal, rsin(yaw)));
    out->vy = mul(n, rsin(pitch));
    out->vz = neg(mul(horizontal, rcos(yaw)));
}

// Cutting to whole units first keeps the sum of squares within 32 bits up to about 46340 units;
// beyond that it wraps. The shift rounds down, so a raw difference of 1 counts as 0 but -1 counts
// as a whole unit, and swapping the points can change the result slightly.
int Utils_Dist(const CVector* a, const CVector* b)
{
    const int32_t dx = sub(a->vx, b->vx) >> 12;
    const int32_t dy = sub(a->vy, b->vy) >> 12;
    const int32_t dz = sub(a->vz, b->vz) >> 12;
    return ZKSTUB_SquareRoot(add(add(mul(dx, dx), mul(dy, dy)), mul(dz, dz)));
}

int Utils_DistXZ(const CVector* a, const CVector* b)
{
    const int32_t dx = sub(a->vx, b->vx) >> 12;
    const int32_t dz = sub(a->vz, b->vz) >> 12;
    return ZKSTUB_SquareRoot(add(mul(dx, dx), mul(dz, dz)));
}

// Avoids the square root by adding the largest difference, half the middle one and a quarter of
// the smallest. Differences of 40, 30 and 20 units give 40 + 15 + 5 = 60, where the true distance
// is nearly 54.
int Utils_ApproxDist(const CVector* a, const CVector* b)
{
    int32_t hi = abs32(sub(a->vx, b->vx));
    int32_t mid = abs32(sub(a->vy, b->vy));
    int32_t lo = abs32(sub(a->vz, b->vz));
    if (mid > hi)
        std::swap(mid, hi);
    if (lo > hi)
        std::swap(lo, hi);
    // The two swaps above have put the largest in hi; this one orders the other two.
    if (lo > mid)
        std::swap(lo, mid);
    return add(add(hi, mid >> 1), lo >> 2) >> 12;
}

// Yaw 0 faces negative z, matching Utils_VectorFromAngles. For dx = 10 and dz = -10 the ratio is
// 40960 / -10 = -4096, the arc tangent is -512, and the mask stores 3584. A target on positive z
// is measured from 2048, the half turn, because the arc tangent covers only half the circle.
int Utils_AnglesTo(CSVector* out, const CVector* from, const CVector* to)
{
    const int32_t dx = sub(to->vx, from->vx) >> 12;
    const int32_t dy = sub(to->vy, from->vy) >> 12;
    const int32_t dz = sub(to->vz, from->vz) >> 12;

    int yaw;
    if (dz > 0)
        yaw = 2048 - catan(quot(shl(dx, 12), -dz));
    else if (dz < 0)
        yaw = catan(quot(shl(dx, 12), dz));
    else
        yaw = dx > 0 ? -1024 : 1024;

    const int32_t h = ZKSTUB_SquareRoot(add(mul(dx, dx), mul(dz, dz)));
    int pitch;
    if (h != 0) {
        // Unsigned divisions, as the original routine makes them.
        if (dy > 0)
            pitch = catan(int32_t(uint32_t(shl(dy, 12)) / uint32_t(h)));
        else
            pitch = -catan(int32_t(uint32_t(shl(neg(dy), 12)) / uint32_t(h)));
    } else {
        // Straight above or below there is no ratio to take, so the pitch is a quarter turn;
        // identical positions also end here, with -1024.
        pitch = dy > 0 ? 1024 : -1024;
    }
    out->vx = int16_t(pitch & 0xFFF);
    out->vy = int16_t(yaw & 0xFFF);
    out->vz = 0;
    return h;
}

namespace {
// Gives the shorter way round the circle: from 100 to 4000 the plain difference is 3900, which
// becomes -196. Exactly half a turn is kept with its sign.
int wrappedDifference(int16_t target, int16_t current)
{
    int d = int16_t(target - current);
    if (d < -2048)
        d += 4096;
    if (d > 2048)
        d -= 4096;
    return d;
}
} // namespace

// The gain is in 256ths: a gain of 64 on a difference of 512 gives an acceleration of 128. The
// velocity is stopped only when both axes have arrived, and the acceleration is then left as it
// was.
void Utils_TurnTowards(CSVector current, CSVector* angVel, CSVector* angAcc, CSVector target, int gain)
{
    const int dx = wrappedDifference(target.vx, current.vx);
    const int dy = wrappedDifference(target.vy, current.vy);
    if (dx == 0 && dy == 0) {
        angVel->vx = 0;
        angVel->vy = 0;
        return;
    }
    angAcc->vx = int16_t(mul(gain, dx) >> 8);
    angAcc->vy = int16_t(mul(gain, dy) >> 8);
}

int Utils_ArcCos(int c)
{
    // Outside -4096..4096 acos has no value; callers stay inside, and the edge is
    // the nearest meaningful answer.
    if (c < -4096)
        c = -4096;
    if (c > 4096)
        c = 4096;
    const double twoPi = 2.0 * 3.14159265358979323846;
    // The cast drops the fraction: c = 2048, a cosine of one half, is 682.67 steps and returns
    // 682.
    return int(std::acos(double(c) / 4096.0) * 4096.0 / twoPi);
}

int Utils_TriangleWave(int t, int period, int amplitude)
{
    if (t < 0 || t >= period)
        return 0;
    const int half = period / 2;
    // A period below 2 has no rising half to divide by.
    if (half == 0)
        return 0;
    // With period 20 and amplitude 100, t = 5 gives 500 / 10 = 50 on the way up and t = 15 gives
    // the same on the way down.
    if (t < half)
        return mul(t, amplitude) / half;
    return mul(period - t, amplitude) / half;
}

void Pause(int) {}

void Utils_ClearLights() { Utils_LightCount = 0; }

// Fills free slots in order, then overwrites the first light of lower priority, which need not be
// the lowest: with 2, 1, 3 stored, a light of priority 4 replaces the 2. Equal priority does not
// displace, and a light that finds no slot is dropped without being reported.
void Utils_AddLight(const CVector* pos, int p1, int p2, int p3, int priority)
{
    SUtilsLight* slot = nullptr;
    if (Utils_LightCount < kUtilsMaxLights) {
        slot = &Utils_Lights[Utils_LightCount++];
    } else {
        for (SUtilsLight& l : Utils_Lights) {
            if (l.mPriority < priority) {
                slot = &l;
                break;
            }
        }
    }
    if (!slot)
        return;
    *slot = {*pos, p1, p2, p3, priority};
    BaseServices().lightAdded();
}

bool Utils_StrNEqualNoCase(const char* a, const char* b, int n)
{
    if (!a || !b)
        return !a && !b;
    auto fold = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    for (int i = 0; n <= 0 || i < n; i++) {
        if (fold(a[i]) != fold(b[i]))
            return false;
        // The characters are equal at this point, so both strings end here. Testing on each pass
        // keeps the loop from reading beyond either end.
        if (a[i] == '\0')
            return true;
    }
    return true;
}

uint32_t Utils_WaitVblanks(unsigned n)
{
    const uint32_t target = Vblanks.load() + n;
    // The signed difference stays right when the counter wraps: a target of 2 seen from 0xFFFFFFFE
    // is still 4 blanks ahead. It holds for n below 2^31, and n = 0 returns at once.
    while (static_cast<int32_t>(target - Vblanks.load()) > 0)
        SimVblank();
    return target;
}

namespace {
// One flash frame: a draw-mode packet (semi-transparency mode of 0xE1000640)
// and a semi-transparent flat quad over the 512 by 240 design screen, handed
// to the console's immediate drawing between two waits for drawing.
void drawFlashQuad(int count)
{
    const bool odd = (count & 1) != 0;
    const uint32_t r = odd ? 0 : 8, g = odd ? 0 : 8, b = odd ? 8 : 0;
    constexpr uint32_t kFlatQuadSemiTrans = 0x2A;
    uint32_t mode[3] = {2u << 24, 0xE1000640u, 0};
    // Each corner packs x in the low half and y in the high half. They run top left, top right,
    // bottom left, bottom right, the order a four-point packet expects.
    uint32_t quad[6] = {5u << 24,          r | (g << 8) | (b << 16) | (kFlatQuadSemiTrans << 24), 0, 512, 240u << 16,
                        512 | (240u << 16)};
    DrawSync(0);
    PSXSTUB_DrawPrimitive(mode);
    PSXSTUB_DrawPrimitive(quad);
    DrawSync(0);
}
} // namespace

void Utils_VblankCallback()
{
    Vblanks.fetch_add(1);
    BaseServices().displayService();
    // The sound layer's per-blank step is empty on this platform.
    if (GPaused.load() == 0 && GFrozen.load() == 0)
        GameVblanks.fetch_add(1);
    SUtilsVblankFlash& f = Utils_VblankFlash;
    if (!f.mEnabled)
        return;
    if (f.mCount != 0) {
        // Counted down before drawing, so the colour follows the new value: a count of 3 draws for
        // 2, 1 and 0.
        --f.mCount;
        drawFlashQuad(f.mCount);
    }
    if (f.mSoundCount != 0) {
        // Reaching 0 makes a sound-layer call (32, 32) that is empty here.
        --f.mSoundCount;
    }
}

void Utils_RotateYWhole(CVector* dst, const CVector* src, int angle)
{
    const int32_t c = rcos(angle);
    const int32_t s = rsin(angle);
    const int32_t x = src->vx >> 12;
    const int32_t z = src->vz >> 12;
    dst->vx = add(mul(x, c), mul(z, s));
    dst->vy = src->vy;
    dst->vz = sub(mul(z, c), mul(x, s));
}

int Utils_CosAngleAt(const CVector* a, const CVector* at, const CVector* b)
{
    constexpr int kNoAngle = 10000;
    const int d1 = Utils_Dist(at, a);
    const int d2 = Utils_Dist(at, b);
    if (d1 > 40000 || d2 > 40000 || d1 <= 0 || d2 <= 0)
        return kNoAngle;
    const int64_t ax = sub(a->vx, at->vx) >> 12, ay = sub(a->vy, at->vy) >> 12, az = sub(a->vz, at->vz) >> 12;
    const int64_t bx = sub(b->vx, at->vx) >> 12, by = sub(b->vy, at->vy) >> 12, bz = sub(b->vz, at->vz) >> 12;
    const int64_t dot = ax * bx + ay * by + az * bz;
    return int(dot * 4096 / (int64_t(d1) * d2));
}

// At angle 512 the sine is 2896 and its square 2047 of 4096, so easing from 0 to 100 gives 49. The
// 64-bit product leaves room for 20.12 coordinates.
int Utils_EaseInt(int from, int to, int angle)
{
    const int64_t s = rsin(angle);
    const int64_t f = (s * s) >> 12;
    return int(from + ((int64_t(to) - from) * f >> 12));
}

void Utils_EaseVector(CVector* out, const CVector* from, const CVector* to, int angle)
{
    out->vx = Utils_EaseInt(from->vx, to->vx, angle);
    out->vy = Utils_EaseInt(from->vy, to->vy, angle);
    out->vz = Utils_EaseInt(from->vz, to->vz, angle);
}

// Nothing bounds the copy: dst must have room for src and its terminator.
char* Utils_StrCpy(char* dst, const char* src)
{
    char* d = dst;
    while ((*d++ = *src++) != '\0') {
    }
    return dst;
}

// Takes n - 1 draws from the main generator, so a call also shifts the numbers that later users of
// Utils_Random get. With n of 1 or less nothing is drawn.
void Utils_Shuffle(int16_t* values, int n)
{
    for (int i = n - 1; i > 0; --i) {
        const int j = Utils_Random(i + 1);
        std::swap(values[i], values[j]);
    }
}

void Utils_ResetForTest()
{
    gUtils = {};
    gState = {};
}
CORVEL_RESET("utils", 230, Utils_ResetForTest)
