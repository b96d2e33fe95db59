#!/usr/bin/env python3
"""Expected pixels of the renderer tests, worked out from the documented rules:
the brightness curve c(i) = min(255, trunc((i/255)^(2/3) * 255 + 0.5)), the
16-bit target (RGB565, channels truncated when written, widened by repeating
their top bits when read back for blending) and the device blend
(x * y / 255 rounded, sums limited to 255)."""


def curve(i):
    return min(255, int((i / 255.0) ** (2.0 / 3.0) * 255 + 0.5))


def pack(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)


def unpack(p):
    r, g, b = (p >> 11) & 31, (p >> 5) & 63, p & 31
    return (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)


def mul(a, b):
    """a * b / 255 rounded to nearest."""
    return (2 * a * b + 255) // 510


def blend(mode, src, dst):
    """src: the primitive's colour after the curve; dst: what is on screen."""
    out = []
    for s, d in zip(src, dst):
        if mode == 0:    # alpha 128: src*a + dst*(1-a)
            v = mul(s, 128) + mul(d, 127)
        elif mode == 1:  # alpha 255: dst + src
            v = mul(s, 255) + d
        elif mode == 2:  # dst * (1 - src colour)
            v = mul(d, 255 - s)
        else:            # alpha 64: dst + src * 0.25
            v = mul(s, 64) + d
        out.append(min(255, v))
    return out


if __name__ == "__main__":
    for i in (0, 1, 16, 64, 128, 192, 255):
        print(f"c({i}) = {curve(i)}")
    c = curve(128)
    print("F (128,64,255) opaque:", hex(pack(curve(128), curve(64), curve(255))))
    print("textured (255,0,255) x 161:", hex(pack(mul(255, c), 0, mul(255, c))))
    print("raw texture (255,0,255):", hex(pack(255, 0, 255)))
    bg = unpack(pack(60, 60, 60))
    print("background 60 reads back as", bg, hex(pack(60, 60, 60)))
    for mode in range(4):
        print(f"mode {mode} of 128 grey over 60 grey:", hex(pack(*blend(mode, (c, c, c), bg))))
    print("sky 0x102030:", hex(pack(0x10, 0x20, 0x30)))
    print("rect (255,0,0) curve:", hex(pack(255, 0, 0)))
    print("green 255 curve:", hex(pack(0, 255, 0)), "blue:", hex(pack(0, 0, 255)))
