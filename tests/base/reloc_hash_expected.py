#!/usr/bin/env python3
"""Expected values for reloc_test.cpp: the module-name hash worked out from its
steps as written (h starts at 0xFFFFFFFF; per character b = c XOR low byte of
h, then eight times: rotate h left by one, XOR 0xEDB88320 when bit 0 of b is
set, shift b right arithmetically as a signed byte), independently of the C++
code. Run it and paste its output into the test's table."""


def name_hash(name):
    h = 0xFFFFFFFF
    for ch in name.encode("latin-1"):
        b = ch ^ (h & 0xFF)
        b = b - 256 if b & 0x80 else b
        for _ in range(8):
            h = ((h << 1) | (h >> 31)) & 0xFFFFFFFF
            if b & 1:
                h ^= 0xEDB88320
            b >>= 1
    return h


for name in ["", "a", "MainMenu", "mainmenu", "options\xe9"]:
    print('{"%s", 0x%08Xu},' % (name.encode("unicode_escape").decode(), name_hash(name)))
