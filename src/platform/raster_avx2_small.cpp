// The small triangles built for AVX2 (this file is compiled with -mavx2);
// raster.cpp calls them only where the processor has it. Nothing here may
// reach the linker but the entry points (see raster_internal.h).
#include "platform/raster_sse2.h"

#include <cstdint>
#include <cstring>

#define CORVEL_WIDE_512 0
#define CORVEL_WIDE_SPANS 0

namespace plat::raster_detail::wide256 {

#include "platform/raster_wide.h"

#include "platform/raster_small.h"

} // namespace plat::raster_detail::wide256
