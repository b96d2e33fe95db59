#!/usr/bin/env python3
# Known answers for FileIO_HashName in fileio_test.cpp, worked out from the
# algorithm's description: h = 0xFFFFFFFF; per character (A-Z lower-cased)
# b = c ^ (h & 0xFF); eight times: rotate h left by 1, xor 0xEDB88320 when
# bit 0 of b is set, shift b right by 1.
def hash_name(name):
    h = 0xFFFFFFFF
    for ch in name:
        c = ord(ch)
        if ord('A') <= c <= ord('Z'):
            c += 32
        b = c ^ (h & 0xFF)
        for _ in range(8):
            h = ((h << 1) | (h >> 31)) & 0xFFFFFFFF
            if b & 1:
                h ^= 0xEDB88320
            b >>= 1
    return h

for n in ["", "a", "abc", "ABC", "r7bgd0.bmp", "Data\\Logos\\A1.BMP", "z[`{"]:
    print('{"%s", 0x%08Xu},' % (n.replace("\\", "\\\\"), hash_name(n)))
