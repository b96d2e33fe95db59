// The eight-pixel spans (SSE2) for any state: one per texture path, reading
// the stages and blending per span.
#include "platform/raster_span8.h"

#if defined(__SSE2__)

namespace plat::raster_detail {

namespace {

#define CORVEL_SPAN(P) shadeSpan8<pathTex(P), pathPersp(P), pathFormat(P), kPipeAny>
constexpr SpanFn kSpans[PATH_COUNT] = {CORVEL_SPAN(0),  CORVEL_SPAN(1),  CORVEL_SPAN(2), CORVEL_SPAN(3), CORVEL_SPAN(4),
                                       CORVEL_SPAN(5),  CORVEL_SPAN(6),  CORVEL_SPAN(7), CORVEL_SPAN(8), CORVEL_SPAN(9),
                                       CORVEL_SPAN(10), CORVEL_SPAN(11), CORVEL_SPAN(12)};
#undef CORVEL_SPAN

} // namespace

SpanFn vectorSpan(int path) { return kSpans[path]; }

} // namespace plat::raster_detail

#endif // __SSE2__
