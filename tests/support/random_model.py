"""The game's random generator worked out from its steps as written (32-bit
wrapping words, arithmetic shifts of the signed value, the result
(n * (s & 0xFFFF)) >> 16 in signed 32-bit arithmetic), independently of the
C++ code. The tests' expected-value scripts import it."""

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
