// Draws of the 3D device are queued and drawn together on several cores.
// Consecutive draws on the same surfaces, target, states and texture join one
// run, set up once. Workers split the target into bands of rows, put the
// draws in the bands they may touch, and each band draws its draws, in the
// order queued, into its own rows: every pixel sees the same draws in the
// same order as if they were drawn one by one, so the result is byte for byte
// the same. Anything that reads or replaces a surface's pixels first waits
// for the queue (FinishQueuedDraws): callers cannot tell.
#pragma once

#include <atomic>

#include "platform/raster.h"
#include "platform/reset.h"

namespace plat {

class Surface;

namespace detail {
// What the inline wait below reads; the queue itself is private to the module.
struct SRasterQueueState {
    AssignableAtomic<bool> drawsQueued{false};
};
extern SRasterQueueState gRasterQueue;
extern std::atomic<bool>& gDrawsQueued;
void FinishQueuedDrawsSlow();
} // namespace detail

// Returns once every queued draw is in memory. Cheap when nothing is queued.
inline void FinishQueuedDraws()
{
    if (detail::gDrawsQueued.load(std::memory_order_acquire))
        detail::FinishQueuedDrawsSlow();
}

// Queues a draw: copies the vertices and holds a reference to each surface
// given (nullptr for none) until it is drawn. With one worker the queue is
// drawn on the calling thread.
void QueueDraw(Surface* colour, Surface* depth, Surface* texture, const RasterTarget& target, const RasterState& state,
               const RasterTexture* rasterTexture, PrimitiveType type, const TLVertex* vertices, int count);

// QueueDraw of each primitive in turn: primitives[i].count vertices from
// vertices + primitives[i].first, taking the queue once.
void QueueDraws(Surface* colour, Surface* depth, Surface* texture, const RasterTarget& target, const RasterState& state,
                const RasterTexture* rasterTexture, const RasterPrimitive* primitives, int count,
                const TLVertex* vertices);

// Queues a fill of a 16-bit surface's rectangle (limited to the surface) with
// value, done in order with the queued draws, band by band on the workers.
// Holds a reference to the surface until done.
void QueueFill(Surface* surface, const RasterRect& rect, uint16_t value);

// Workers drawing queued draws: CORVEL_RENDER_THREADS when set (1 draws on the
// calling thread), otherwise one per processor the process may run on, at most
// 16.
int RasterWorkers();
// Sets the number of workers (0 = back to the default); returns the previous
// one. Finishes the queue first.
int SetRasterWorkers(int workers);

// Tests: every queued draw drawn, no workers started and their number not
// decided yet, as at program start.
void RasterQueue_ResetForTest();

} // namespace plat
