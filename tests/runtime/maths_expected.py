#!/usr/bin/env python3
"""Works out the known answers used by the maths tests (vector, quat, gte,
matrix) straight from the fixed-point rules, with Python's own integers and
floats. Run it and compare with the tables in the *_test.cpp files."""
import math
import struct

def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v

def s16(v):
    v &= 0xFFFF
    return v - (1 << 16) if v & 0x8000 else v

def trunc(x):
    return int(x)  # toward zero

def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]

TWO_PI_F = f32(6.2831855)
TO_ANGLE = 651.8986287636712

def rsin(a):
    a &= 0xFFF
    return trunc(4096.0 * math.sin(a * (1.0 / 4096.0) * TWO_PI_F))

def rcos(a):
    a &= 0xFFF
    return trunc(4096.0 * math.cos(a * (1.0 / 4096.0) * TWO_PI_F))

def ratan2(y, x):
    return trunc(math.atan2(y, x) * TO_ANGLE)

def catan(a):
    return trunc(math.atan(a / 4096.0) * TO_ANGLE)

def isqrt0(x):
    return 0 if x <= 0 else math.isqrt(x)

def arccos(c):
    return trunc(math.acos(c / 4096.0) * 4096.0 / (2.0 * math.pi))

def clamp(v, lo, hi):
    return max(lo, min(hi, v))

# --- co-processor pieces -------------------------------------------------
def mat_vec(m, v, shift, add=(0, 0, 0)):
    mac = []
    for r in range(3):
        s = s32(sum(m[r][k] * v[k] for k in range(3)))
        mac.append(s32((s >> shift) + add[r]))
    return mac

def sat(mac, lo=-32768):
    return [clamp(x, lo, 32767) for x in mac]

def project(mac, ir, h, ofx, ofy, lo):
    z = clamp(mac[2], 0, 65535)
    if z == 0:
        return z, (0, 0)
    f = int(s32(h << 12) / z)
    def axis(i, off):
        return clamp(s16(s32(off + (s32(i * f) >> 12))), lo, 1023)
    return z, (axis(ir[0], ofx), axis(ir[1], ofy))

def rot_elem(axis, a):
    theta = a * (1.0 / 4096.0) * TWO_PI_F
    c = trunc(4096.0 * math.cos(theta))
    s = trunc(4096.0 * math.sin(f32(theta)))
    if axis == 'X':
        return [[4096, 0, 0], [0, c, -s], [0, s, c]]
    if axis == 'Y':
        return [[c, 0, s], [0, 4096, 0], [-s, 0, c]]
    return [[c, -s, 0], [s, c, 0], [0, 0, 4096]]

def gte_mul(m, r):
    """m x r one column at a time through rtir (saturating)."""
    out = [[0] * 3 for _ in range(3)]
    for k in range(3):
        col = [r[0][k], r[1][k], r[2][k]]
        ir = sat(mat_vec(m, col, 12))
        for i in range(3):
            out[i][k] = ir[i]
    return out

def plain_mul(a, b):
    return [[s16(s32(sum(a[i][k] * b[k][j] for k in range(3))) >> 12) for j in range(3)] for i in range(3)]

IDENT = [[4096, 0, 0], [0, 4096, 0], [0, 0, 4096]]

def rot_matrix(order, r):
    m = [row[:] for row in IDENT]
    for ax in order:
        m = gte_mul(m, rot_elem(ax, {'X': r[0], 'Y': r[1], 'Z': r[2]}[ax]))
    return m

# --- quaternions ---------------------------------------------------------
def q_norm(q):
    l = isqrt0(s32(sum(c * c for c in q)))
    l = l or 1
    return [int(s32(c << 12) / l) for c in q]

def q_slerp(a, b, t):
    a = q_norm(a); b = q_norm(b)
    c = s32(sum(a[i] * b[i] for i in range(4))) >> 12
    if c < 0:
        c = -c; a = [-x for x in a]
    c = min(c, 4096)
    if 4096 - c > 128:
        th = arccos(c); s = rsin(th)
        wa = int((rsin(((4096 - t) * th) >> 12) << 12) / s)
        wb = int((rsin((t * th) >> 12) << 12) / s)
    else:
        wa, wb = 4096 - t, t
    out = [(wa * a[i] + wb * b[i]) >> 12 for i in range(4)]
    return q_norm(out)

def q_to_matrix(q):
    x, y, z, w = q
    p = lambda a, b: (a * b) >> 11
    xx, yy, zz = p(x, x), p(y, y), p(z, z)
    xy, xz, yz = p(x, y), p(x, z), p(y, z)
    wx, wy, wz = p(w, x), p(w, y), p(w, z)
    return [[s16(4096 - (yy + zz)), s16(xy + wz), s16(xz - wy)],
            [s16(xy - wz), s16(4096 - (xx + zz)), s16(yz + wx)],
            [s16(xz + wy), s16(yz - wx), s16(4096 - (xx + yy))]]

def q_from_matrix(m):
    tr = m[0][0] + m[1][1] + m[2][2]
    q = [0, 0, 0, 0]
    if tr > 0:
        s = isqrt0((tr + 4096) << 12); q[3] = s >> 1
        s = int((1 << 23) / s) if s else 0
        q[0] = ((m[1][2] - m[2][1]) * s) >> 12
        q[1] = ((m[2][0] - m[0][2]) * s) >> 12
        q[2] = ((m[0][1] - m[1][0]) * s) >> 12
        return q
    nxt = [1, 2, 0]
    i = 0
    if m[1][1] > m[0][0]: i = 1
    if m[2][2] > m[i][i]: i = 2
    j = nxt[i]; k = nxt[j]
    s = isqrt0((m[i][i] - (m[j][j] + m[k][k]) + 4096) << 12); q[i] = s >> 1
    s = int((1 << 23) / s) if s else 0
    q[3] = ((m[j][k] - m[k][j]) * s) >> 12
    q[j] = ((m[i][j] + m[j][i]) * s) >> 12
    q[k] = ((m[i][k] + m[k][i]) * s) >> 12
    return q

def main():
    print("== matrix ==")
    print("rsin/rcos every 256:", [(a, rsin(a), rcos(a)) for a in range(-512, 4608, 256)])
    print("rsin(1024), rcos(2048):", rsin(1024), rcos(2048))
    print("rsin 100,-100, rcos 100,-100,3000:", rsin(100), rsin(-100), rcos(100), rcos(-100), rcos(3000))
    for y, x in [(1, 0), (0, 1), (-1, 0), (0, -1), (1, 1), (-1, -1), (3, 4), (-300, 1000)]:
        print("ratan2", y, x, ratan2(y, x))
    for a in [0, 4096, -4096, 2048, 100000, -1]:
        print("catan", a, catan(a))
    for x in [0, -5, 1, 15, 16, 2**31 - 1, 46340**2, 46340**2 - 1]:
        print("sqrt", x, isqrt0(x))
    for ax in 'XYZ':
        print("elem", ax, 1024, rot_elem(ax, 1024))
    print("RotMatrixX 512 vs 4608:", rot_elem('X', 512), rot_elem('X', 4096 + 512))
    r = (300, 700, -200)
    print("RotMatrix YXZ", r, rot_matrix('YXZ', r))
    print("RotMatrix ZYX", r, rot_matrix('ZYX', r))
    rx, ry, rz = rot_elem('X', r[0]), rot_elem('Y', r[1]), rot_elem('Z', r[2])
    print("RotMatrixZXY", r, plain_mul(rz, plain_mul(rx, ry)))
    big = [[30000, 30000, 0], [-30000, -30000, 0], [0, 0, 4096]]
    print("RotMatrixZ(512) of big:", gte_mul(big, rot_elem('Z', 512)))
    # VectorNormal of (3, 4, 0) and (1000, -2000, 2000)
    for v in [(3, 4, 0), (1000, -2000, 2000)]:
        s = trunc(sum(float(c) * c for c in v)); l = isqrt0(s)
        print("VectorNormal", v, s, [trunc(c * 4096.0 / l) for c in v])
    # MulRotMatrix0
    rt = [[4096, 0, 0], [0, 0, -4096], [0, 4096, 0]]
    inm = [[100, 200, 300], [400, 500, 600], [20000, -30000, 7]]
    print("MulRotMatrix0", gte_mul([[x * 2 for x in row] for row in rt], inm))
    # CompSMatrix
    p_rot = [[2896, -2896, 0], [2896, 2896, 0], [0, 0, 4096]]; p_t = (10, -20, 30)
    c_rot = [[4096, 0, 0], [0, 2896, -2896], [0, 2896, 2896]]; c_t = (100, 200, -300)
    out = [sat(mat_vec(p_rot, c_rot[i], 12)) for i in range(3)]
    out_t = sat(mat_vec(p_rot, c_t, 12, p_t))
    print("CompSMatrix", out, out_t)
    cols = [[c_rot[0][i], c_rot[1][i], c_rot[2][i]] for i in range(3)]
    inv = [sat(mat_vec(p_rot, cols[i], 12)) for i in range(3)]
    ir = sat(mat_vec(inv, c_t, 12))
    print("CompSMatrixInverse", inv, [s16(p_t[i] - ir[i]) for i in range(3)])
    # TransformPointTwice
    v = (100, -50, 25)
    mac = mat_vec(p_rot, v, 12, p_t); ir = sat(mac)
    l_rot = [[0, 4096, 0], [0, -4096, 0], [0, 0, 4096]]; l_t = (512, 1024, -2048)
    mac2 = mat_vec(l_rot, ir, 12, l_t)
    print("TransformPointTwice", mac, mac2, sat(mac2))

    print("== gte ==")
    # rtps/rtpt cases: identity RT, TR, H, offset
    for v, tr, h, of in [((100, -50, 500), (0, 0, 0), 256, (160, 120)),
                         ((-2000, 0, 1000), (0, 0, 0), 1000, (0, 0)),
                         ((30000, 0, 30000), (0, 0, 50000), 1000, (0, 0)),
                         ((32767, -32768, 1), (0, 0, 0), 1000, (256, 120)),
                         ((10, 10, -5), (0, 0, 0), 1000, (0, 0))]:
        mac = mat_vec(IDENT, v, 12, tr); ir = sat(mac)
        print("rtps", v, tr, h, of, mac, ir, project(mac, ir, h, of[0], of[1], -1024),
              "rtpt lo:", project(mac, ir, h, of[0], of[1], -1023))
    print("gpl0", [s32(m + 2048 * i) for m, i in zip((100, 200, -300), (1, -2, 3))])
    print("gpl12", [s32(m + ((3000 * i) >> 12)) for m, i in zip((100, 200, -300), (4000, -4000, 7))])
    print("wrapping row", mat_vec([[-32768] * 3] * 3, (-32768, -32768, -32768), 0),
          mat_vec([[-32768] * 3] * 3, (-32768, -32768, -32768), 12))
    m = [[1000, -2000, 3000], [-4000, 5000, -6000], [7000, 8000, -9000]]
    print("rt general", mat_vec(m, (123, -456, 789), 12, (1, -2, 100000)))
    print("llir_sf0", mat_vec(m, (3, -4, 5), 0))
    print("avsz4", [(s, (s * 1024 // 4096) // 4) for s in (16, 4 * 65535, 15)])

    print("== vector ==")
    print("LengthSquared overflow", s32(3 * 32767 * 32767))
    print("Length 30000,30000", isqrt0(2 * 30000 * 30000))
    print("Length (40000>>...)", s16(40000), isqrt0(s32(s16(40000) ** 2)))

    print("== quat ==")
    print("RotX(1024)", (rsin(512), rcos(512)))
    print("ToMatrix RotY(1024)", q_to_matrix([0, rsin(512), 0, rcos(512)]))
    q = [1000, -2000, 500, 3000]
    print("ToMatrix", q, q_to_matrix(q))
    print("FromMatrix of that", q_from_matrix(q_to_matrix(q)))
    print("FromMatrix 180 X", q_from_matrix([[4096, 0, 0], [0, -4096, 0], [0, 0, -4096]]))
    print("FromMatrix 180 Y", q_from_matrix([[-4096, 0, 0], [0, 4096, 0], [0, 0, -4096]]))
    print("FromMatrix 180 Z", q_from_matrix([[-4096, 0, 0], [0, -4096, 0], [0, 0, 4096]]))
    # a 120-degree turn about (1,1,1)/sqrt3 has trace 0: the largest-diagonal branch with ties
    m = [[0, 0, 4096], [4096, 0, 0], [0, 4096, 0]]
    print("FromMatrix cyclic", q_from_matrix(m))
    a = [0, 0, 0, 4096]; b = [0, rsin(512), 0, rcos(512)]
    for t in (0, 1024, 2048, 4096):
        print("slerp id->RotY(1024)", t, q_slerp(a, b, t))
    print("slerp id->-RotY(1024) 2048", q_slerp(a, [-x for x in b], 2048))
    print("slerp unnormalised", q_slerp([0, 0, 0, 8192], [1000, 0, 0, 1000], 1024))
    print("norm b", q_norm(b))
    v = (300, -400, 1200)
    l = isqrt0(s32(sum(c * c for c in v)))
    s = trunc(sum(float(c) * c for c in v)); L = isqrt0(s)
    n = [trunc(c * 4096.0 / L) for c in v]
    print("FromVector", v, l, n, [(rsin(l >> 1) * c) >> 12 for c in n], rcos(l >> 1))

main()
