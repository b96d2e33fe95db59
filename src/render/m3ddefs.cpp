#include "render/m3ddefs.h"

SLight M3d_DefaultLight = {
    {{0, 4096, 0}, {0, -4096, 0}, {0, 0, 4096}},
    {{4096, 2304, 2048}, {2048, 3328, 2048}, {512, 4096, 2048}},
    512,
    512,
    512,
};

namespace {
// The light as the program starts, for the tests' reset.
const SLight kDefaultLightAtStart = M3d_DefaultLight;
} // namespace

SCamera* pCurrentCamera = nullptr;
SViewport* pCurrentViewport = nullptr;

void M3d_ResetForTest()
{
    M3d_DefaultLight = kDefaultLightAtStart;
    pCurrentCamera = nullptr;
    pCurrentViewport = nullptr;
}
