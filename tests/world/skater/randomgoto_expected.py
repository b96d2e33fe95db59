#!/usr/bin/env python3
"""Expected targets of trickscript_test.cpp's random jump, worked out from the
main generator's steps as written (32-bit wrapping words, arithmetic shifts of
the signed value), independently of the C++ code. Run it and paste its output
into the test's table."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support"))
from random_model import Generator  # noqa: E402


g = Generator(4321)
print("// TRICK_RANDOMGOTO 3 x 12 after Utils_SeedRandom(4321): the index taken")
print("{" + ", ".join(str(g.draw(3)) for _ in range(12)) + "}")
