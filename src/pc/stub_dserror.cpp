// Temporary: the DirectX error report until the shell's own lands.
#include "base/debug.h"
#include "platform/result.h"

void displayDSError(long code, const char* file, int line);

void displayDSError(long code, const char* file, int line)
{
    const char* name = plat::SoundResultName(int32_t(code));
    DEBUG_printf("DS Error: [%s], line %d: %s (%08x)\r\n", file, line, name ? name : "Unknown", unsigned(code));
}
