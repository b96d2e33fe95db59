#include "pc/dxerror.h"

#include <cstdint>

#include "base/debug.h"
#include "platform/result.h"

namespace {
const char* orUnknown(const char* name) { return name ? name : "Unknown"; }
} // namespace

void displayD3DError(long code, const char* file, int line)
{
    DEBUG_printf("D3D Error: [%s], line %d: %s (%08x)\r\n", file, line,
                 orUnknown(plat::DisplayResultName(int32_t(code))), unsigned(uint32_t(code)));
}

void displayDSError(long code, const char* file, int line)
{
    DEBUG_printf("DS Error: [%s], line %d: %s (%08x)\r\n", file, line,
                 orUnknown(plat::SoundResultName(int32_t(code))), unsigned(uint32_t(code)));
}
