/*
 * Does fixed-point vector maths for 3D geometry and lighting on one shared set of registers. The
 * caller fills the input registers, calls an operation and reads the results from other registers.
 * Most operations go through transform, which leaves the full 32-bit result in _gte_reg_lv and a
 * clamped 16-bit copy in _gte_reg_sv. Several take _gte_reg_sv as input, so calls can be chained,
 * but results are overwritten by later calls and the order matters. In the forms that shift by 12,
 * a factor of 4096 stands for 1.0.
 */
#include "runtime/gte.h"

#include <initializer_list>

#include "platform/reset.h"

SGteState gGte;

SVECTOR& _gte_reg_v0 = gGte._gte_reg_v0;
SVECTOR& _gte_reg_v1 = gGte._gte_reg_v1;
SVECTOR& _gte_reg_v2 = gGte._gte_reg_v2;
CVECTOR& _gte_reg_rgb = gGte._gte_reg_rgb;
SVECTOR& _gte_reg_sv = gGte._gte_reg_sv;
VECTOR& _gte_reg_lv = gGte._gte_reg_lv;
int16_t& _gte_reg_dp = gGte._gte_reg_dp;
int32_t& _gte_reg_mac0 = gGte._gte_reg_mac0;
uint32_t& _gte_reg_sxy0 = gGte._gte_reg_sxy0;
uint32_t& _gte_reg_sxy1 = gGte._gte_reg_sxy1;
uint32_t& _gte_reg_sxy2 = gGte._gte_reg_sxy2;
uint16_t& _gte_reg_sz0 = gGte._gte_reg_sz0;
uint16_t& _gte_reg_sz1 = gGte._gte_reg_sz1;
uint16_t& _gte_reg_sz2 = gGte._gte_reg_sz2;
uint16_t& _gte_reg_sz3 = gGte._gte_reg_sz3;
uint16_t& _gte_reg_otz = gGte._gte_reg_otz;
int32_t& _gte_reg_opz = gGte._gte_reg_opz;
CVECTOR& _gte_reg_rgb0 = gGte._gte_reg_rgb0;
CVECTOR& _gte_reg_rgb1 = gGte._gte_reg_rgb1;
CVECTOR& _gte_reg_rgb2 = gGte._gte_reg_rgb2;
int32_t& _gte_reg_lzc = gGte._gte_reg_lzc;
VECTOR& _gte_reg_bk = gGte._gte_reg_bk;
VECTOR& _gte_reg_fc = gGte._gte_reg_fc;
VECTOR& _gte_reg_off = gGte._gte_reg_off;
int32_t& _gte_reg_screen = gGte._gte_reg_screen;
MATRIX& _gte_reg_rotm = gGte._gte_reg_rotm;
MATRIX& _gte_reg_litsm = gGte._gte_reg_litsm;
MATRIX& _gte_reg_litcm = gGte._gte_reg_litcm;
VECTOR& _gte_reg_tr = gGte._gte_reg_tr;

namespace {

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One row of M times a 16-bit vector: three 16x16 products summed in wrapping 32-bit.
int32_t dotRow(const MATRIX& m, int row, int32_t x, int32_t y, int32_t z)
{
    // One product of 16-bit values fits in 32 bits, but the sum of three, each up to 2^30, may
    // not, hence the wrapping adds.
    int32_t s = m.m[row][0] * x;
    s = wrap::add(s, m.m[row][1] * y);
    return wrap::add(s, m.m[row][2] * z);
}

// MAC = (M . X) >> shift, plus an optional 32-bit offset added after the shift.
void multiply(const MATRIX& m, const SVECTOR& x, int shift, const VECTOR* add)
{
    int32_t r[3];
    for (int row = 0; row < 3; ++row) {
        r[row] = dotRow(m, row, x.vx, x.vy, x.vz) >> shift;
    }
    if (add) {
        r[0] = wrap::add(r[0], add->vx);
        r[1] = wrap::add(r[1], add->vy);
        r[2] = wrap::add(r[2], add->vz);
    }
    _gte_reg_lv.vx = r[0];
    _gte_reg_lv.vy = r[1];
    _gte_reg_lv.vz = r[2];
}

// IR = MAC clamped; the non-negative form clamps at 0 instead of -32768.
void saturate(bool nonNegative)
{
    const int32_t lo = nonNegative ? 0 : -32768;
    // _gte_reg_lv keeps its unclamped values, which project needs: a depth of 40000 becomes 32767
    // here but is still 40000 there.
    _gte_reg_sv.vx = static_cast<int16_t>(clamp(_gte_reg_lv.vx, lo, 32767));
    _gte_reg_sv.vy = static_cast<int16_t>(clamp(_gte_reg_lv.vy, lo, 32767));
    _gte_reg_sv.vz = static_cast<int16_t>(clamp(_gte_reg_lv.vz, lo, 32767));
}

// Turns the clamped vector into bytes by dropping 4 bits: 2048 gives 128, 4080 or more gives 255,
// negatives give 0. All three colour slots get the same value.
void colour()
{
    const auto channel = [](int16_t ir) { return static_cast<uint8_t>(clamp(ir >> 4, 0, 255)); };
    const uint8_t r = channel(_gte_reg_sv.vx);
    const uint8_t g = channel(_gte_reg_sv.vy);
    const uint8_t b = channel(_gte_reg_sv.vz);
    for (CVECTOR* c : {&_gte_reg_rgb0, &_gte_reg_rgb1, &_gte_reg_rgb2}) {
        c->r = r;
        c->g = g;
        c->b = b;
    }
}

void transform(const MATRIX& m, const SVECTOR& x, int shift, const VECTOR* add, bool nonNegative)
{
    multiply(m, x, shift, add);
    saturate(nonNegative);
}

// Perspective divide of the vertex now in MAC/IR; writes the Z slot and returns
// the packed screen point (0 when the depth clamps to 0).
uint32_t project(uint16_t& zSlot, int16_t xyLow)
{
    const int32_t z = clamp(_gte_reg_lv.vz, 0, 65535);
    zSlot = static_cast<uint16_t>(z);
    if (z == 0)
        return 0;
    // Scale factor with 12 fractional bits. With screen 512 and depth 1024 it is 2048, so an x of
    // 100 becomes 50 before the offset is added.
    const int32_t f = wrap::shl(_gte_reg_screen, 12) / z;
    const auto axis = [&](int16_t ir, int32_t offset) {
        // The sum is cut to 16 bits before the clamp, so 40000 turns into -25536 and ends at the
        // low limit, not at 1023.
        const int16_t s = static_cast<int16_t>(wrap::add(offset, wrap::mul(ir, f) >> 12));
        return static_cast<int16_t>(clamp(s, xyLow, 1023));
    };
    return gte_detail::packXY(axis(_gte_reg_sv.vx, _gte_reg_off.vx), axis(_gte_reg_sv.vy, _gte_reg_off.vy));
}

int16_t sxOf(uint32_t xy) { return static_cast<int16_t>(xy & 0xFFFF); }
int16_t syOf(uint32_t xy) { return static_cast<int16_t>(xy >> 16); }

// Cross product of the vector held on the rotation matrix's diagonal with _gte_reg_sv. The caller
// must put the first vector there, over any rotation loaded. With (4096, 0, 0) and (0, 4096, 0), a
// shift of 12 gives (0, 0, 4096).
void outerProduct(int shift)
{
    const int32_t d1 = _gte_reg_rotm.m[0][0], d2 = _gte_reg_rotm.m[1][1], d3 = _gte_reg_rotm.m[2][2];
    const int32_t i1 = _gte_reg_sv.vx, i2 = _gte_reg_sv.vy, i3 = _gte_reg_sv.vz;
    _gte_reg_lv.vx = wrap::sub(d2 * i3, d3 * i2) >> shift;
    _gte_reg_lv.vy = wrap::sub(d3 * i1, d1 * i3) >> shift;
    _gte_reg_lv.vz = wrap::sub(d1 * i2, d2 * i1) >> shift;
    saturate(false);
}

// MAC = base + ((IR0 . IR) >> shift), then IR and the colour FIFO.
void interpolate(bool addMac, int shift)
{
    const int32_t ir0 = _gte_reg_dp;
    int32_t* mac[3] = {&_gte_reg_lv.vx, &_gte_reg_lv.vy, &_gte_reg_lv.vz};
    const int16_t ir[3] = {_gte_reg_sv.vx, _gte_reg_sv.vy, _gte_reg_sv.vz};
    for (int i = 0; i < 3; ++i) {
        // At shift 12 a weight of 2048 halves the vector: 1000 gives 500, and on top of a previous
        // 300 makes 800 when addMac is set.
        const int32_t scaled = (ir0 * ir[i]) >> shift;
        *mac[i] = addMac ? wrap::add(*mac[i], scaled) : scaled;
    }
    saturate(false);
    colour();
}

} // namespace

void GTE_ResetRegisters() { gGte = {}; }

// Counts the leading bits equal to the sign bit. Negative input is inverted so that one loop
// counts zeros for both signs: 1 and -2 each give 31.
void gte_ldlzc(int32_t v)
{
    // 0 and -1 have no bit that differs from the sign: all 32 count.
    const uint32_t bits = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    int32_t n = 0;
    for (uint32_t mask = 0x80000000u; mask != 0 && (bits & mask) == 0; mask >>= 1)
        ++n;
    _gte_reg_lzc = n;
}

void gte_avsz4()
{
    const int32_t s = _gte_reg_sz0 + _gte_reg_sz1 + _gte_reg_sz2 + _gte_reg_sz3;
    // The sum divided by 16, thus a quarter of the mean: four depths of 1600 give 400. The largest
    // sum, 262140, times 1024 still fits in 32 bits.
    _gte_reg_mac0 = (s * 1024 / 4096) / 4;
    _gte_reg_otz = static_cast<uint16_t>(clamp(_gte_reg_mac0, 0, 65535));
}

// gpf starts a weighted sum and gpl adds to it: to blend two vectors, call gte_gpf12, reload the
// weight and _gte_reg_sv, then call gte_gpl12.
void gte_gpf12() { interpolate(false, 12); }
void gte_gpl0() { interpolate(true, 0); }
void gte_gpl12() { interpolate(true, 12); }

void gte_lcv0() { transform(_gte_reg_litcm, _gte_reg_v0, 12, nullptr, false); }
void gte_lcv0_lm1() { transform(_gte_reg_litcm, _gte_reg_v0, 12, nullptr, true); }
void gte_lcv1() { transform(_gte_reg_litcm, _gte_reg_v1, 12, nullptr, false); }
void gte_lcv1_lm1() { transform(_gte_reg_litcm, _gte_reg_v1, 12, nullptr, true); }
void gte_lcv2() { transform(_gte_reg_litcm, _gte_reg_v2, 12, nullptr, false); }
// Takes the vector an earlier call such as gte_llv0 left in _gte_reg_sv, so the two lighting
// matrices can be applied in turn.
void gte_lcir() { transform(_gte_reg_litcm, _gte_reg_sv, 12, nullptr, false); }
void gte_lcirtr() { transform(_gte_reg_litcm, _gte_reg_sv, 12, &_gte_reg_tr, false); }

void gte_llir_sf0() { transform(_gte_reg_litsm, _gte_reg_sv, 0, nullptr, false); }
void gte_llirbk() { transform(_gte_reg_litsm, _gte_reg_sv, 12, &_gte_reg_bk, false); }
void gte_llv0() { transform(_gte_reg_litsm, _gte_reg_v0, 12, nullptr, false); }
void gte_llv0bk() { transform(_gte_reg_litsm, _gte_reg_v0, 12, &_gte_reg_bk, false); }
void gte_llv0bk_lm1() { transform(_gte_reg_litsm, _gte_reg_v0, 12, &_gte_reg_bk, true); }
void gte_llv1bk() { transform(_gte_reg_litsm, _gte_reg_v1, 12, &_gte_reg_bk, false); }
void gte_llv1bk_lm1() { transform(_gte_reg_litsm, _gte_reg_v1, 12, &_gte_reg_bk, true); }
void gte_llv2bk() { transform(_gte_reg_litsm, _gte_reg_v2, 12, &_gte_reg_bk, false); }

// Only sf and v choose the operation, which uses the rotation matrix without translation; v = 3
// reads _gte_reg_sv. Combinations not handled below change no register.
void gte_mvmva(int sf, int /*mx*/, int v, int /*cv*/, int /*lm*/)
{
    if (sf == 1)
        gte_rtv0();
    else if (sf == 0 && v == 0)
        gte_rtv0_sf0();
    else if (sf == 0 && v == 3)
        gte_rtir_sf0();
}

void gte_op0() { outerProduct(0); }
void gte_op12() { outerProduct(12); }

// Twice the signed area of the screen triangle, whose sign tells the winding: (0,0), (10,0),
// (0,10) gives 100, and swapping the last two gives -100. It needs the points of gte_rtpt, since
// gte_rtps zeroes the first two.
void gte_nclip()
{
    const int32_t x0 = sxOf(_gte_reg_sxy0), y0 = syOf(_gte_reg_sxy0);
    const int32_t x1 = sxOf(_gte_reg_sxy1), y1 = syOf(_gte_reg_sxy1);
    const int32_t x2 = sxOf(_gte_reg_sxy2), y2 = syOf(_gte_reg_sxy2);
    int32_t s = x0 * y1;
    s = wrap::add(s, x1 * y2);
    s = wrap::add(s, x2 * y0);
    s = wrap::sub(s, x0 * y2);
    s = wrap::sub(s, x1 * y0);
    s = wrap::sub(s, x2 * y1);
    _gte_reg_mac0 = s;
    _gte_reg_opz = s;
}

void gte_rt() { transform(_gte_reg_rotm, _gte_reg_v0, 12, &_gte_reg_tr, false); }
void gte_rtir() { transform(_gte_reg_rotm, _gte_reg_sv, 12, nullptr, false); }
void gte_rtirtr() { transform(_gte_reg_rotm, _gte_reg_sv, 12, &_gte_reg_tr, false); }
void gte_rtir_sf0() { transform(_gte_reg_rotm, _gte_reg_sv, 0, nullptr, false); }
void gte_rtv0() { transform(_gte_reg_rotm, _gte_reg_v0, 12, nullptr, false); }
void gte_rtv0tr() { gte_rt(); }
void gte_rtv0_sf0() { transform(_gte_reg_rotm, _gte_reg_v0, 0, nullptr, false); }
void gte_rtv1() { transform(_gte_reg_rotm, _gte_reg_v1, 12, nullptr, false); }
void gte_rtv2() { transform(_gte_reg_rotm, _gte_reg_v2, 12, nullptr, false); }

// Fills only _gte_reg_sz3 and the last screen point, and clears the other two points. For four
// corners, call it after gte_rtpt, which zeroes _gte_reg_sz3, and save that call's points first.
void gte_rtps()
{
    _gte_reg_sxy0 = _gte_reg_sxy1 = _gte_reg_sxy2 = 0;
    gte_rt();
    _gte_reg_sxy2 = project(_gte_reg_sz3, -1024);
}

void gte_rtpt()
{
    _gte_reg_sz0 = _gte_reg_sz1 = _gte_reg_sz2 = _gte_reg_sz3 = 0;
    _gte_reg_sxy0 = _gte_reg_sxy1 = _gte_reg_sxy2 = 0;
    // The three-vertex form clamps x and y at -1023, not -1024.
    transform(_gte_reg_rotm, _gte_reg_v0, 12, &_gte_reg_tr, false);
    // Each vertex must be projected before the next transform overwrites _gte_reg_lv and
    // _gte_reg_sv.
    _gte_reg_sxy0 = project(_gte_reg_sz0, -1023);
    transform(_gte_reg_rotm, _gte_reg_v1, 12, &_gte_reg_tr, false);
    _gte_reg_sxy1 = project(_gte_reg_sz1, -1023);
    transform(_gte_reg_rotm, _gte_reg_v2, 12, &_gte_reg_tr, false);
    _gte_reg_sxy2 = project(_gte_reg_sz2, -1023);
}

void gte_sqr0()
{
    // Squares of values from 182 up exceed 32767 and clamp in _gte_reg_sv, but stay whole in
    // _gte_reg_lv.
    _gte_reg_lv.vx = _gte_reg_sv.vx * _gte_reg_sv.vx;
    _gte_reg_lv.vy = _gte_reg_sv.vy * _gte_reg_sv.vy;
    _gte_reg_lv.vz = _gte_reg_sv.vz * _gte_reg_sv.vz;
    saturate(true);
}

void GTE_ResetForTest() { GTE_ResetRegisters(); }
CORVEL_RESET("gte", 220, GTE_ResetForTest)
