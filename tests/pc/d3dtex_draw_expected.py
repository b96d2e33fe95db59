#!/usr/bin/env python3
"""Expected pixels of d3dtex_draw_test.cpp, worked out from the documented rules
rather than from the code under test:

- the palette as level data loads it: a colour whose low 15 bits are 0 or the
  key colour 0x7C1F becomes 0 (transparent), every other colour gets bit 15;
- console colour (red bits 0-4, green 5-9, blue 10-14, bit 15) to ARGB1555:
  each 5-bit channel c is scaled to c * 8 and cut back to its top 5 bits, so it
  stays c; bit 15 becomes the alpha bit;
- the device reads a 5-bit channel back as (c << 3) | (c >> 2) and an alpha
  bit as 0 or 255;
- the brightness curve c(i) = min(255, trunc((i/255)^(2/3) * 255 + 0.5));
- texture x diffuse: x * y / 255 rounded; alpha blend src*a + dst*(1-a), so a
  texel of alpha 0 leaves the background as it was;
- the 16-bit target RGB565, channels truncated when written.
"""

PALETTE = [
    0x7C1F,  # 0 the key colour: transparent
    0x001F,  # 1 red
    0x03E0,  # 2 green
    0x7C00,  # 3 blue
    0x7FFF,  # 4 white
    0x1110,  # 5 r16 g8 b4
    0x294A,  # 6 grey 10
    0x8000,  # 7 black with bit 15: still transparent
    0xFC1F,  # 8 the key colour with bit 15: transparent
    0x0C41,  # 9 r1 g2 b3
    0x03FF,  # 10 yellow
    0x7C1E,  # 11 next to the key colour (red 30): opaque
    0x7E00,  # 12 g16 b31
    0x3DEF,  # 13 grey 15
    0x5294,  # 14 grey 20
    0x0007,  # 15 r7
]

SKY = (60, 60, 60)


def curve(i):
    return min(255, int((i / 255.0) ** (2.0 / 3.0) * 255 + 0.5))


def pack565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)


def mul(a, b):
    return (2 * a * b + 255) // 510


def widen5(c):
    return (c << 3) | (c >> 2)


def texel(console):
    """(alpha, r, g, b) of a palette colour as the device samples it."""
    low = console & 0x7FFF
    if low == 0 or low == 0x7C1F:
        return 0, 0, 0, 0
    r, g, b = console & 31, (console >> 5) & 31, (console >> 10) & 31
    return 255, widen5(r), widen5(g), widen5(b)


def drawn(index, diffuse):
    a, r, g, b = texel(PALETTE[index])
    if a == 0:
        return pack565(*SKY)
    return pack565(mul(r, diffuse[0]), mul(g, diffuse[1]), mul(b, diffuse[2]))


CASES = {
    "POLY_FT4 coloured (128, 64, 255)": (curve(128), curve(64), curve(255)),
    "POLY_FT4 raw (white)": (curve(255),) * 3,
    "DXPOLY grey 0x808080": (curve(128),) * 3,
}

if __name__ == "__main__":
    print("sky:", hex(pack565(*SKY)))
    for name, diffuse in CASES.items():
        print(f"{name}: diffuse {diffuse}")
        print("   {" + ", ".join(f"0x{drawn(i, diffuse):04X}" for i in range(16)) + "}")
