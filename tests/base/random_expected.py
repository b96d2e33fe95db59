#!/usr/bin/env python3
"""Expected values for utils_test.cpp, worked out from the generator's steps as
written (32-bit wrapping words, arithmetic shifts of the signed value) and from
the arc-cosine formula, independently of the C++ code. Run it and paste its
output into the test's tables."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from random_model import Generator  # noqa: E402


def table(name, values):
    print(f"// {name}")
    print("{" + ", ".join(str(v) for v in values) + "}")


g = Generator(312921176)
table("Utils_Random(32767) x 24 after Utils_SeedRandom(312921176)", [g.draw(32767) for _ in range(24)])

MIXED_N = [1, 0, 32768, 100, 65536, 100000, -7, 2, 32767, 1, 4096, 3]
g = Generator(312921176)
table("Utils_Random(n) for n in " + str(MIXED_N) + " after the same seed",
      [g.draw(n) for n in MIXED_N])

g = Generator(652973)
table("Utils_Random2(4) x 16 after Utils_SeedRandom2(652973)", [g.draw(4) for _ in range(16)])

g = Generator(652973)
table("Utils_Random2(32767) x 8 after Utils_SeedRandom2(652973)", [g.draw(32767) for _ in range(8)])

ARCCOS_IN = [-4096, -4095, -2048, -1, 0, 1, 1024, 2048, 2896, 4095, 4096]
table("Utils_ArcCos(c) for c in " + str(ARCCOS_IN),
      [int(math.acos(c / 4096) * 4096 / (2 * math.pi)) for c in ARCCOS_IN])
