// Stand-in for the console-library MATRIX record until the matrix module lands;
// delete on merge and include the matrix module's header in m3ddefs.h instead.
#pragma once

#include <cstdint>

struct MATRIX {
    int16_t m[3][3]; // 4096 = 1.0, m[row][column]
    int32_t t[3];
};
