#!/usr/bin/env python3
"""Expected values for redbook_test.cpp: the CD music's generator worked out
from its steps as written (32-bit wrapping words, arithmetic shifts of the
signed value, the result (n * (s & 0xFFFF)) >> 16 in signed 32-bit
arithmetic), independently of the C++ code. Run it and paste its output into
the test's table."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from random_model import Generator  # noqa: E402


g = Generator(482791)
print("// Redbook_Random(8) x 8 after Redbook_SeedRandom(482791)")
print("{" + ", ".join(str(g.draw(8)) for _ in range(8)) + "}")
