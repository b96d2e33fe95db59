// The sixteen-pixel spans of the game's pipes built for AVX-512 (F, VL, BW and
// DQ; this file is compiled with their flags); raster.cpp calls them only
// where the processor has it. Nothing here may reach the linker but the entry
// points (see raster_internal.h).
#include "platform/raster_sse2.h"

#include <cstdint>
#include <cstring>

#define CORVEL_WIDE_512 1
#define CORVEL_WIDE_SPANS 1

namespace plat::raster_detail::wide512 {

#include "platform/raster_wide.h"

} // namespace plat::raster_detail::wide512
