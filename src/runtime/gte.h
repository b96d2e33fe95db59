// The geometry co-processor as plain code: a register file of globals and one
// function per operation. Callers load registers, run an operation and read the
// results straight away; nothing here keeps state beyond the registers.
#pragma once

#include <cstddef>
#include <cstdint>

// Geometry-library records. Their layout is the one every file and primitive
// that embeds them relies on.
struct MATRIX {
    int16_t m[3][3];
    int32_t t[3];
};

struct VECTOR {
    int32_t vx, vy, vz;
    int32_t pad;
};

struct SVECTOR {
    int16_t vx, vy, vz;
    int16_t pad;
};

struct CVECTOR {
    uint8_t r, g, b, cd;
};

struct DVECTOR {
    int16_t vx, vy;
};

static_assert(sizeof(MATRIX) == 32 && offsetof(MATRIX, t) == 20);
static_assert(sizeof(VECTOR) == 16 && sizeof(SVECTOR) == 8);
static_assert(sizeof(CVECTOR) == 4 && sizeof(DVECTOR) == 4);

// 32-bit two's-complement arithmetic that wraps instead of overflowing; the
// fixed-point code depends on the wrapped results.
namespace wrap {
inline int32_t add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
inline int32_t shl(int32_t a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << n); }
// Truncating division; the one overflowing quotient (INT32_MIN / -1) wraps.
inline int32_t div(int32_t a, int32_t b) { return b == -1 ? neg(a) : a / b; }
} // namespace wrap

// The register file, zero at start-up. Callers use the names below, which are
// its fields.
struct SGteState {
    SVECTOR _gte_reg_v0 = {}, _gte_reg_v1 = {}, _gte_reg_v2 = {};     // V0..V2
    CVECTOR _gte_reg_rgb = {};                                        // input colour, read by nothing
    SVECTOR _gte_reg_sv = {};                                         // IR1..IR3
    VECTOR _gte_reg_lv = {};                                          // MAC1..MAC3
    int16_t _gte_reg_dp = 0;                                          // IR0
    int32_t _gte_reg_mac0 = 0;                                        // MAC0
    uint32_t _gte_reg_sxy0 = 0, _gte_reg_sxy1 = 0, _gte_reg_sxy2 = 0; // x low half, y high half
    uint16_t _gte_reg_sz0 = 0, _gte_reg_sz1 = 0, _gte_reg_sz2 = 0, _gte_reg_sz3 = 0;
    uint16_t _gte_reg_otz = 0;
    int32_t _gte_reg_opz = 0;
    CVECTOR _gte_reg_rgb0 = {}, _gte_reg_rgb1 = {}, _gte_reg_rgb2 = {};
    int32_t _gte_reg_lzc = 0;
    VECTOR _gte_reg_bk = {};     // background colour
    VECTOR _gte_reg_fc = {};     // far colour, used by nothing
    VECTOR _gte_reg_off = {};    // OFX in vx, OFY in vy
    int32_t _gte_reg_screen = 0; // H
    MATRIX _gte_reg_rotm = {};   // RT (3x3 part only)
    MATRIX _gte_reg_litsm = {};  // LLM
    MATRIX _gte_reg_litcm = {};  // LCM
    VECTOR _gte_reg_tr = {};     // TR
};
extern SGteState gGte;

extern SVECTOR& _gte_reg_v0;
extern SVECTOR& _gte_reg_v1;
extern SVECTOR& _gte_reg_v2;
extern CVECTOR& _gte_reg_rgb;
extern SVECTOR& _gte_reg_sv;
extern VECTOR& _gte_reg_lv;
extern int16_t& _gte_reg_dp;
extern int32_t& _gte_reg_mac0;
extern uint32_t& _gte_reg_sxy0;
extern uint32_t& _gte_reg_sxy1;
extern uint32_t& _gte_reg_sxy2;
extern uint16_t& _gte_reg_sz0;
extern uint16_t& _gte_reg_sz1;
extern uint16_t& _gte_reg_sz2;
extern uint16_t& _gte_reg_sz3;
extern uint16_t& _gte_reg_otz;
extern int32_t& _gte_reg_opz;
extern CVECTOR& _gte_reg_rgb0;
extern CVECTOR& _gte_reg_rgb1;
extern CVECTOR& _gte_reg_rgb2;
extern int32_t& _gte_reg_lzc;
extern VECTOR& _gte_reg_bk;
extern VECTOR& _gte_reg_fc;
extern VECTOR& _gte_reg_off;
extern int32_t& _gte_reg_screen;
extern MATRIX& _gte_reg_rotm;
extern MATRIX& _gte_reg_litsm;
extern MATRIX& _gte_reg_litcm;
extern VECTOR& _gte_reg_tr;
// The flag register: no operation here sets a flag, so it always reads 0.
constexpr uint32_t _gte_reg_flag = 0;

// Operations.
void gte_ldlzc(int32_t v);
void gte_avsz4();
void gte_gpf12();
void gte_gpl0();
void gte_gpl12();
void gte_lcv0();
void gte_lcv0_lm1();
void gte_lcv1();
void gte_lcv1_lm1();
void gte_lcv2();
void gte_lcir();
void gte_lcirtr();
void gte_llir_sf0();
void gte_llirbk();
void gte_llv0();
void gte_llv0bk();
void gte_llv0bk_lm1();
void gte_llv1bk();
void gte_llv1bk_lm1();
void gte_llv2bk();
void gte_mvmva(int sf, int mx, int v, int cv, int lm);
void gte_op0();
void gte_op12();
void gte_nclip();
void gte_rt();
void gte_rtir();
void gte_rtirtr();
void gte_rtir_sf0();
void gte_rtps();
void gte_rtpt();
void gte_rtv0();
void gte_rtv0tr();
void gte_rtv0_sf0();
void gte_rtv1();
void gte_rtv2();
void gte_sqr0();

// Zero every register (start-up state); tests use it to start clean.
void GTE_ResetRegisters();

// Load and store shorthands: plain copies, narrowed to the register's width.
// The vector forms take any record with vx, vy, vz members (SVECTOR, VECTOR,
// CVector, CSVector), as the game passes its own vector classes.
namespace gte_detail {
template <class T>
inline SVECTOR narrow(const T* p)
{
    return SVECTOR{static_cast<int16_t>(p->vx), static_cast<int16_t>(p->vy), static_cast<int16_t>(p->vz), 0};
}
inline void setRows(MATRIX& dst, const MATRIX* src)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            dst.m[r][c] = src->m[r][c];
}
inline void getRows(MATRIX* dst, const MATRIX& src)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            dst->m[r][c] = src.m[r][c];
}
inline uint32_t packXY(int16_t x, int16_t y)
{
    return static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}
} // namespace gte_detail

template <class T>
inline void gte_ldv0(const T* r)
{
    _gte_reg_v0 = gte_detail::narrow(r);
}
template <class T>
inline void gte_ldv1(const T* r)
{
    _gte_reg_v1 = gte_detail::narrow(r);
}
template <class T>
inline void gte_ldv2(const T* r)
{
    _gte_reg_v2 = gte_detail::narrow(r);
}
template <class T>
inline void gte_ldsv(const T* r)
{
    _gte_reg_sv = gte_detail::narrow(r);
}
template <class T>
inline void gte_ldopv2(const T* r)
{
    _gte_reg_sv = gte_detail::narrow(r);
}
template <class T>
inline void gte_ldlvl(const T* r)
{
    _gte_reg_sv = gte_detail::narrow(r);
}
template <class T>
inline void gte_ldlv0(const T* r)
{
    _gte_reg_v0 = gte_detail::narrow(r);
}
template <class T>
inline void gte_ldlvnl(const T* r)
{
    _gte_reg_lv.vx = static_cast<int32_t>(r->vx);
    _gte_reg_lv.vy = static_cast<int32_t>(r->vy);
    _gte_reg_lv.vz = static_cast<int32_t>(r->vz);
}
inline void gte_lddp(int32_t v) { _gte_reg_dp = static_cast<int16_t>(v); }
inline void gte_ldclmv(const MATRIX* m, int column)
{
    _gte_reg_sv.vx = m->m[0][column];
    _gte_reg_sv.vy = m->m[1][column];
    _gte_reg_sv.vz = m->m[2][column];
}
template <class T>
inline void gte_ldopv1(const T* r)
{
    _gte_reg_rotm.m[0][0] = static_cast<int16_t>(r->vx);
    _gte_reg_rotm.m[1][1] = static_cast<int16_t>(r->vy);
    _gte_reg_rotm.m[2][2] = static_cast<int16_t>(r->vz);
}
template <class T>
inline void gte_ldsvllrow0(const T* r)
{
    _gte_reg_litsm.m[0][0] = static_cast<int16_t>(r->vx);
    _gte_reg_litsm.m[0][1] = static_cast<int16_t>(r->vy);
    _gte_reg_litsm.m[0][2] = static_cast<int16_t>(r->vz);
}
template <class T>
inline void gte_ldsvrtrow0(const T* r)
{
    _gte_reg_rotm.m[0][0] = static_cast<int16_t>(r->vx);
    _gte_reg_rotm.m[0][1] = static_cast<int16_t>(r->vy);
    _gte_reg_rotm.m[0][2] = static_cast<int16_t>(r->vz);
}
inline void gte_ldsxy0(uint32_t xy) { _gte_reg_sxy0 = xy; }
inline void gte_ldsxy1(uint32_t xy) { _gte_reg_sxy1 = xy; }
inline void gte_ldsxy2(uint32_t xy) { _gte_reg_sxy2 = xy; }
inline void gte_ldsxy3(uint32_t xy0, uint32_t xy1, uint32_t xy2)
{
    _gte_reg_sxy0 = xy0;
    _gte_reg_sxy1 = xy1;
    _gte_reg_sxy2 = xy2;
}
inline void gte_ldbkdir(int32_t r, int32_t g, int32_t b) { _gte_reg_bk = VECTOR{r, g, b, _gte_reg_bk.pad}; }
inline void gte_SetRGBcd(const CVECTOR* c) { _gte_reg_rgb = *c; }
inline void gte_SetBackColor(int32_t r, int32_t g, int32_t b) { _gte_reg_bk = VECTOR{r, g, b, _gte_reg_bk.pad}; }
inline void gte_SetFarColor(int32_t r, int32_t g, int32_t b) { _gte_reg_fc = VECTOR{r, g, b, _gte_reg_fc.pad}; }
inline void gte_SetGeomOffset(int32_t ofx, int32_t ofy)
{
    _gte_reg_off.vx = ofx;
    _gte_reg_off.vy = ofy;
}
inline void gte_SetGeomScreen(int32_t h) { _gte_reg_screen = h; }
inline void gte_SetRotMatrix(const MATRIX* m) { gte_detail::setRows(_gte_reg_rotm, m); }
inline void gte_SetLightMatrix(const MATRIX* m) { gte_detail::setRows(_gte_reg_litsm, m); }
inline void gte_SetColorMatrix(const MATRIX* m) { gte_detail::setRows(_gte_reg_litcm, m); }
inline void gte_SetTransMatrix(const MATRIX* m)
{
    _gte_reg_tr.vx = m->t[0];
    _gte_reg_tr.vy = m->t[1];
    _gte_reg_tr.vz = m->t[2];
}
inline void gte_SetTransVector(const VECTOR* v)
{
    _gte_reg_tr.vx = v->vx;
    _gte_reg_tr.vy = v->vy;
    _gte_reg_tr.vz = v->vz;
}

template <class T>
inline void gte_stsv(T* r)
{
    r->vx = _gte_reg_sv.vx;
    r->vy = _gte_reg_sv.vy;
    r->vz = _gte_reg_sv.vz;
}
template <class T>
inline void gte_stlvl(T* r)
{
    r->vx = _gte_reg_sv.vx;
    r->vy = _gte_reg_sv.vy;
    r->vz = _gte_reg_sv.vz;
}
template <class T>
inline void gte_stlvnl(T* r)
{
    r->vx = _gte_reg_lv.vx;
    r->vy = _gte_reg_lv.vy;
    r->vz = _gte_reg_lv.vz;
}
inline void gte_stlvnl0(int32_t* p) { *p = _gte_reg_lv.vx; }
inline void gte_stlvnl1(int32_t* p) { *p = _gte_reg_lv.vy; }
inline void gte_stlvnl2(int32_t* p) { *p = _gte_reg_lv.vz; }
inline void gte_stclmv(MATRIX* m, int column)
{
    m->m[0][column] = _gte_reg_sv.vx;
    m->m[1][column] = _gte_reg_sv.vy;
    m->m[2][column] = _gte_reg_sv.vz;
}
inline void gte_stsxy(uint32_t* p) { *p = _gte_reg_sxy2; }
inline void gte_stsxy0(uint32_t* p) { *p = _gte_reg_sxy0; }
inline void gte_stsxy1(uint32_t* p) { *p = _gte_reg_sxy1; }
inline void gte_stsxy2(uint32_t* p) { *p = _gte_reg_sxy2; }
inline void gte_stsxy3(uint32_t* p0, uint32_t* p1, uint32_t* p2)
{
    *p0 = _gte_reg_sxy0;
    *p1 = _gte_reg_sxy1;
    *p2 = _gte_reg_sxy2;
}
inline void gte_stsz4(int32_t* z0, int32_t* z1, int32_t* z2, int32_t* z3)
{
    *z0 = _gte_reg_sz0;
    *z1 = _gte_reg_sz1;
    *z2 = _gte_reg_sz2;
    *z3 = _gte_reg_sz3;
}
inline void gte_stotz(int32_t* p) { *p = _gte_reg_otz; }
inline void gte_stopz(int32_t* p) { *p = _gte_reg_opz; }
inline void gte_stlzc(int32_t* p) { *p = _gte_reg_lzc; }
inline void gte_stflg(uint32_t* p) { *p = _gte_reg_flag; }
inline void gte_strgb(CVECTOR* c) { *c = _gte_reg_rgb2; }
inline void gte_ReadRotMatrix(MATRIX* m) { gte_detail::getRows(m, _gte_reg_rotm); }
inline void gte_ReadLightMatrix(MATRIX* m) { gte_detail::getRows(m, _gte_reg_litsm); }
inline void gte_ReadColorMatrix(MATRIX* m) { gte_detail::getRows(m, _gte_reg_litcm); }
inline void gte_nop() {}

// Composite shorthands built from the operations above.
// Outer product of a (into the RT diagonal) and b (into IR); MAC out.
template <class A, class B, class O>
inline void gte_OuterProduct12(const A* a, const B* b, O* out)
{
    gte_ldopv1(a);
    gte_ldopv2(b);
    gte_op12();
    gte_stlvnl(out);
}
template <class A, class B, class O>
inline void gte_OuterProduct0(const A* a, const B* b, O* out)
{
    gte_ldopv1(a);
    gte_ldopv2(b);
    gte_op0();
    gte_stlvnl(out);
}
// Point through RT and TR; MAC out.
template <class I, class O>
inline void gte_RotTrans(const I* in, O* out, uint32_t* flag)
{
    gte_ldv0(in);
    gte_rt();
    gte_stlvnl(out);
    gte_stflg(flag);
}
// Vector through m (no translation); MAC out. RT is left holding m.
template <class I, class O>
inline void gte_ApplyMatrix(const MATRIX* m, const I* in, O* out)
{
    gte_SetRotMatrix(m);
    gte_ldv0(in);
    gte_rtv0();
    gte_stlvnl(out);
}
// out = a x b (3x3 parts), each column through RT saturated. RT is left holding a.
inline void gte_MulMatrix0(const MATRIX* a, const MATRIX* b, MATRIX* out)
{
    gte_SetRotMatrix(a);
    MATRIX src = *b; // out may be b
    for (int k = 0; k < 3; ++k) {
        gte_ldclmv(&src, k);
        gte_rtir();
        gte_stclmv(out, k);
    }
}

// Tests: every register back to zero.
void GTE_ResetForTest();
