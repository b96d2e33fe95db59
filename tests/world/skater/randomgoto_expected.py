#!/usr/bin/env python3
"""Expected targets of trickscript_test.cpp's random jump, worked out from the
main generator's steps as written (32-bit wrapping words, arithmetic shifts of
the signed value), independently of the C++ code. Run it and paste its output
into the test's table."""

M32 = 0xFFFFFFFF


def s32(x):
    x &= M32
    return x - (1 << 32) if x & 0x80000000 else x


class Generator:
    def __init__(self, seed):
        self.s = seed & M32
        self.m = 0x12B9B0A1
        self.a = 0x0AA2FB3F

    def draw(self, n):
        s = (self.s * self.m + self.a) & M32
        self.m = ((self.m ^ s) + (s32(s) >> 4)) & M32
        self.a = (self.a + (s32(s) >> 3) - 0x10101010) & M32
        self.s = s
        return s32(n * (s & 0xFFFF)) >> 16


g = Generator(4321)
print("// TRICK_RANDOMGOTO 3 x 12 after Utils_SeedRandom(4321): the index taken")
print("{" + ", ".join(str(g.draw(3)) for _ in range(12)) + "}")
