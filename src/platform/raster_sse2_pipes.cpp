// The eight-pixel spans (SSE2) of the game's pipes, their stages and blend
// pair fixed when compiled; the sixteen-pixel spans go on to these for a
// block or less.
#include "platform/raster_span8.h"

#if defined(__SSE2__)

namespace plat::raster_detail {

SpanFn pipeSpan8(int path, int pipe)
{
#define CORVEL_PIPE(P, C, A, K) \
    case pipeKey(P, pipeOf(C, A, K)): return shadeSpan8<pathTex(P), pathPersp(P), pathFormat(P), pipeOf(C, A, K)>;
    switch (pipeKey(path, pipe)) {
        CORVEL_RASTER_PIPES(CORVEL_PIPE)
    default: return nullptr;
    }
#undef CORVEL_PIPE
}

} // namespace plat::raster_detail

#endif // __SSE2__
