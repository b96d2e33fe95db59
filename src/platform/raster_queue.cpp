#include "platform/raster_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "platform/display.h"
#include "platform/reset.h"

namespace plat {

namespace detail {
SRasterQueueState gRasterQueue;
std::atomic<bool>& gDrawsQueued = gRasterQueue.drawsQueued;
} // namespace detail

namespace {

constexpr int kMaxWorkers = 16;
// A queue this long is drawn before it grows further.
constexpr size_t kMaxQueuedDraws = 65536;
constexpr size_t kMaxQueuedVertices = 1 << 18;
// Bands of the screen per worker: more balance the work, each costs a walk
// over every draw.
constexpr int kBandsPerWorker = 4;
constexpr float kFarCoordinate = 65536.0f;
constexpr int64_t kPixelsPerWorker = 16384;
// A batch this long and this large goes to the workers while the caller
// queues the next.
constexpr size_t kHandOffDraws = 4096;
constexpr int64_t kHandOffPixels = 4 * kPixelsPerWorker;
// An area past which a batch's is not counted further: past both the hand-off
// and the area that wakes every worker.
constexpr int64_t kEnoughArea = std::max<int64_t>(kHandOffPixels, int64_t(kMaxWorkers) * kPixelsPerWorker);

int defaultWorkers()
{
    if (const char* env = std::getenv("CORVEL_RENDER_THREADS")) {
        const int n = std::atoi(env);
        if (n >= 1)
            return n > kMaxWorkers ? kMaxWorkers : n;
    }
    // The processors this process may run on, which a container or a pinned
    // run may keep below the machine's.
    unsigned hw = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        hw = unsigned(CPU_COUNT(&allowed));
#endif
    return hw == 0 ? 1 : (hw > unsigned(kMaxWorkers) ? kMaxWorkers : int(hw));
}

// How long a worker keeps looking for its next job before it sleeps, and the
// caller for the workers before it sleeps: waking a sleeping thread costs the
// waker, and delays the woken, more than drawing a batch of small draws. The
// first looks pause, the next give the processor to any other thread that
// wants it, and the rest sleep a little between looks, so that threads
// waiting on a busy machine do not take it from those with work.
constexpr int64_t kSpinMicros = 1000;
constexpr int64_t kYieldMicros = 300;
constexpr int64_t kPollMicros = 50;
constexpr int kPausesBeforeYield = 64;

inline void pauseOnce()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Looks until ready() or kSpinMicros have passed; returns ready().
template <typename Ready>
bool spinUntil(const Ready& ready)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point start{};
    for (int i = 0;; ++i) {
        if (ready())
            return true;
        if (i < kPausesBeforeYield) {
            pauseOnce();
            continue;
        }
        if (i == kPausesBeforeYield)
            start = Clock::now();
        const Clock::duration waited = Clock::now() - start;
        if (waited >= std::chrono::microseconds(kSpinMicros))
            return ready();
        if (waited < std::chrono::microseconds(kYieldMicros))
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(kPollMicros));
    }
}

// A small pool: Run(n, job) calls job(0..n-1), job(0) on the calling thread,
// and returns when all are done. Start(n, job) calls job(1..n) on the pool's
// threads and returns at once; Wait() returns when they are done. Workers look
// for work a while before they sleep; the caller wakes at most one sleeping
// worker, which wakes the others, so the wakes are paid off the caller's
// thread. Warm() wakes them ahead of work about to come.
class Pool {
public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_.store(true, std::memory_order_relaxed);
            generation_.fetch_add(kGenerationStep, std::memory_order_release);
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    void Run(int n, const std::function<void(int)>& job)
    {
        Start(n - 1, job);
        job(0);
        Wait();
    }

    void Start(int n, const std::function<void(int)>& job)
    {
        while (int(threads_.size()) < n) {
            const int index = int(threads_.size()) + 1;
            const uint64_t seen = generation_.load(std::memory_order_relaxed);
            threads_.emplace_back([this, index, seen] { Work(index, seen); });
        }
        job_ = &job;
        pending_.store(n, std::memory_order_relaxed);
        bool sleeping;
        {
            // Under the lock: a worker about to sleep sees either the new
            // generation or, once asleep, the wake below.
            std::lock_guard<std::mutex> lock(mutex_);
            const uint64_t next = (generation_.load(std::memory_order_relaxed) | kJobsMask) + 1;
            generation_.store(next | uint64_t(n + 1), std::memory_order_release);
            sleeping = sleepers_.load(std::memory_order_relaxed) > 0;
        }
        if (sleeping)
            wake_.notify_one();
    }

    // Sleeping workers start looking for work, so that a job started soon
    // need not wait for them to wake.
    void Warm()
    {
        if (sleepers_.load(std::memory_order_relaxed) == 0)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++warmings_;
        }
        wake_.notify_one();
    }

    void Wait()
    {
        if (!spinUntil([this] { return Done(); })) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++callerWaiting_;
            done_.wait(lock, [this] { return Done(); });
            --callerWaiting_;
        }
        job_ = nullptr;
    }

    // Without the lock: the caller asks after every draw it queues.
    bool Done() const { return pending_.load(std::memory_order_acquire) == 0; }

private:
    void Work(int index, uint64_t seen)
    {
        uint64_t warmingsSeen = 0;
        for (;;) {
            uint64_t now = seen;
            const auto started = [&] { return (now = generation_.load(std::memory_order_acquire)) != seen; };
            while (!spinUntil(started)) {
                std::unique_lock<std::mutex> lock(mutex_);
                sleepers_.fetch_add(1, std::memory_order_relaxed);
                wake_.wait(lock, [&] { return started() || warmings_ != warmingsSeen; });
                warmingsSeen = warmings_;
                const bool others = sleepers_.fetch_sub(1, std::memory_order_relaxed) > 1;
                lock.unlock();
                if (others)
                    wake_.notify_all();
                if (now != seen)
                    break;
            }
            seen = now;
            if (quit_.load(std::memory_order_relaxed))
                return;
            // The job count comes in the same word as the generation: a worker
            // with no part in one generation never reads the next one's job.
            if (uint64_t(index) >= (now & kJobsMask))
                continue;
            (*job_)(index);
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (callerWaiting_ > 0)
                    done_.notify_one();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    // A count of jobs started, above the number of job indexes of the last one.
    static constexpr uint64_t kJobsMask = 0xFF, kGenerationStep = kJobsMask + 1;
    alignas(64) std::atomic<uint64_t> generation_{0};
    std::atomic<bool> quit_{false};
    alignas(64) std::atomic<int> pending_{0};
    std::atomic<int> sleepers_{0}; // changed under mutex_
    uint64_t warmings_ = 0;        // under mutex_
    int callerWaiting_ = 0;        // under mutex_
};

// The queue's lock: taken for every draw queued, so one atomic exchange when
// free; taken again by its holder (letting a surface go may wait for the queue).
class QueueLock {
public:
    void lock()
    {
        const std::thread::id me = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        const auto take = [&] {
            std::thread::id none{};
            return owner_.compare_exchange_weak(none, me, std::memory_order_acquire, std::memory_order_relaxed);
        };
        while (!spinUntil(take)) {
        }
        depth_ = 1;
    }
    void unlock()
    {
        if (--depth_ == 0)
            owner_.store(std::thread::id{}, std::memory_order_release);
    }

private:
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0; // only its holder touches it
};

// A run of primitives queued one after another on the same surfaces, target,
// states and texture: set up once, drawn as if drawn one by one.
struct QueuedRun {
    Surface* surfaces[3]; // colour, depth, texture: held until drawn
    // A fill of target.color's rectangle (x0, y0, x1, y1) with fillValue in
    // place of primitives: one primitive, whose vertices are unused.
    bool fill;
    RasterRect fillRect;
    uint16_t fillValue;
    RasterTarget target;
    RasterState state;
    RasterTexture texture;
    bool textured;
    uint32_t firstPrimitive;
    uint32_t primitiveCount;
};

// Everything queued since the queue was last drawn. The workers that draw the
// batch first put its primitives in the bands of rows they may touch, each
// worker a slice of the batch, so that a band's worker walks only what can
// reach its rows.
struct Batch {
    std::vector<QueuedRun> runs;
    std::vector<RasterPrimitive> primitives;
    std::vector<uint32_t> runOf; // per primitive
    std::vector<TLVertex> vertices;
    int bandRows = 0; // 0 = one band, nothing banded
    int rowsEnd = 0;  // the height of the tallest target drawn to
    int64_t area = 0; // pixels of the banded primitives' bounding boxes, counted up to kEnoughArea
    // Primitive indexes of slice s in band k at lists[s * bands + k], in the
    // order queued: filled by the workers.
    std::vector<std::vector<uint32_t>> lists;
    size_t listsUsed = 0;

    bool empty() const { return runs.empty(); }
    int bandCount() const { return rowsEnd > 0 ? (rowsEnd - 1) / bandRows + 1 : 0; }
    void clear()
    {
        runs.clear();
        primitives.clear();
        runOf.clear();
        vertices.clear();
        for (size_t i = 0; i < listsUsed; ++i)
            lists[i].clear();
        listsUsed = 0;
        bandRows = 0;
        rowsEnd = 0;
        area = 0;
    }
};

// A banded batch drawn by several workers: each takes slices of the batch to
// put in bands until none is left, waits until every slice is in, then takes
// bands to draw until none is left. A worker that comes late finds the
// slices done by the others.
struct BandJob {
    Batch* batch = nullptr;
    int slices = 0, bands = 0, workers = 1;
    std::atomic<int> nextSlice{0}, slicesDone{0};
    // Worker w draws its own stretch of bands first, from next[w]: the same
    // rows frame after frame, still in its cache. Then it helps with the
    // others' stretches.
    struct alignas(64) NextBand {
        std::atomic<int> band{0};
    };
    NextBand next[kMaxWorkers];
    int stretchBegin(int w) const { return int(int64_t(bands) * w / workers); }

    // The next band for worker w (0 to workers - 1), or -1 when none is left.
    int TakeBand(int w)
    {
        for (int i = 0; i < workers; ++i) {
            const int owner = (w + i) % workers, end = stretchBegin(owner + 1);
            if (next[owner].band.load(std::memory_order_relaxed) >= end)
                continue;
            const int k = next[owner].band.fetch_add(1, std::memory_order_relaxed);
            if (k < end)
                return k;
        }
        return -1;
    }

    void Prepare(Batch& b, int n)
    {
        batch = &b;
        // A slice a worker: each worker's share of the binning.
        workers = std::clamp(n, 1, kMaxWorkers);
        slices = std::max(1, std::min(workers, int(b.primitives.size())));
        bands = b.bandCount();
        b.listsUsed = size_t(slices) * size_t(bands);
        if (b.lists.size() < b.listsUsed)
            b.lists.resize(b.listsUsed);
        nextSlice.store(0, std::memory_order_relaxed);
        slicesDone.store(0, std::memory_order_relaxed);
        for (int w = 0; w < workers; ++w)
            next[w].band.store(stretchBegin(w), std::memory_order_relaxed);
    }
};
void drawBands(BandJob& j, int worker);

struct Queue {
    QueueLock mutex;
    Batch batch, spare;
    // A batch handed to the workers while the caller goes on queueing into
    // the next: drawn wholly before the next batch is.
    Batch drawing;
    bool drawingStarted = false;
    BandJob drawingBands, finishBands;
    // Made once: a capture of one pointer needs no allocation, now or later.
    // The handed batch's workers are job indexes 1 to n.
    std::function<void(int)> drawingJob = [this](int index) { drawBands(drawingBands, index - 1); };
    int workers = 0; // 0 = not decided yet
    // Whether workers drew part of the last queue finished (handed batches or
    // its bands): only then are they woken ahead of the next one, as a menu's
    // few small draws never need them.
    bool workersHelped = false, handedOff = false;
    Pool pool;
};

Queue gQueue;

Queue& queue() { return gQueue; }

int workersOf(Queue& q)
{
    if (q.workers == 0)
        q.workers = defaultWorkers();
    return q.workers;
}

// The rows a primitive may touch, [begin, end): a row is covered only where
// its centre is inside, and snapping moves a vertex by 1/32 pixel at most. A
// coordinate that is not a number, or so far off that a line's steps lose
// whole pixels to rounding, spans every row.
// The width is the bounding box's, a measure of the work only.
struct Rows {
    int begin, end, width;
};
Rows rowsOf(const QueuedRun& run, const RasterTarget& target, const TLVertex* v, int count)
{
    if (run.fill)
        return {run.fillRect.y0, run.fillRect.y1, run.fillRect.x1 - run.fillRect.x0};
    Rows r{target.viewport.y > 0 ? int(target.viewport.y) : 0,
           int(std::min<int64_t>(int64_t(target.viewport.y) + target.viewport.height, target.height)), target.width};
    float top = std::numeric_limits<float>::infinity(), bottom = -top, left = top, right = -top;
    for (int j = 0; j < count; ++j) {
        const float x = v[j].x, y = v[j].y;
        if (!(std::fabs(y) <= kFarCoordinate && std::fabs(x) <= kFarCoordinate))
            return r;
        top = y < top ? y : top;
        bottom = y > bottom ? y : bottom;
        left = x < left ? x : left;
        right = x > right ? x : right;
    }
    if (top - 1.0f > float(r.begin))
        r.begin = top - 1.0f >= float(r.end) ? r.end : int(top - 1.0f);
    if (bottom + 2.0f < float(r.end))
        r.end = bottom + 2.0f <= float(r.begin) ? r.begin : int(bottom + 2.0f);
    if (right - left + 2.0f < float(r.width))
        r.width = int(right - left + 2.0f);
    return r;
}

// Adds a queued primitive's bounding box to the batch's area, on the caller's
// side: only until the area is enough to hand the batch off and to wake every
// worker, after which the caller is spared the work.
void addArea(Batch& b, const QueuedRun& run, const TLVertex* vertices, int count)
{
    if (b.area >= kEnoughArea)
        return;
    const auto [begin, end, width] = rowsOf(run, run.target, vertices, count);
    if (begin < end)
        b.area += int64_t(end - begin) * width;
}

// Puts slice s of the batch's primitives in the slice's band lists.
void binSlice(Batch& b, int s, int slices, int bands)
{
    const size_t count = b.primitives.size();
    const size_t from = count * size_t(s) / size_t(slices), to = count * size_t(s + 1) / size_t(slices);
    std::vector<uint32_t>* lists = b.lists.data() + size_t(s) * size_t(bands);
    for (size_t i = from; i < to; ++i) {
        const RasterPrimitive& p = b.primitives[i];
        const QueuedRun& run = b.runs[b.runOf[i]];
        const auto [begin, end, width] = rowsOf(run, run.target, b.vertices.data() + p.first, p.count);
        if (begin >= end)
            continue;
        const int last = std::min((end - 1) / b.bandRows, bands - 1);
        for (int k = begin / b.bandRows; k <= last; ++k)
            lists[k].push_back(uint32_t(i));
    }
}

void fillRows(const QueuedRun& r, int rowBegin, int rowEnd)
{
    const int y0 = std::max(r.fillRect.y0, rowBegin), y1 = std::min(r.fillRect.y1, rowEnd);
    for (int y = y0; y < y1; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(r.target.color) +
                                                    size_t(y) * size_t(r.target.colorPitch));
        std::fill(row + r.fillRect.x0, row + r.fillRect.x1, r.fillValue);
    }
}

void drawRun(const Batch& b, const QueuedRun& r, const uint32_t* order, int count, int rowBegin, int rowEnd)
{
    if (r.fill)
        fillRows(r, rowBegin, rowEnd);
    else if (order)
        Raster_DrawPrimitivesRows(r.target, r.state, r.textured ? &r.texture : nullptr, b.vertices.data(),
                                  b.primitives.data(), order, count, rowBegin, rowEnd);
    else
        Raster_DrawPrimitivesRows(r.target, r.state, r.textured ? &r.texture : nullptr, b.vertices.data(),
                                  b.primitives.data() + r.firstPrimitive, nullptr, count, rowBegin, rowEnd);
}

// Draws the runs of one band's list that reach rows [rowBegin, rowEnd), each
// stretch of one run's primitives set up once.
void drawBand(const Batch& b, const std::vector<uint32_t>& list, int rowBegin, int rowEnd)
{
    for (size_t i = 0; i < list.size();) {
        const uint32_t run = b.runOf[list[i]];
        size_t j = i + 1;
        while (j < list.size() && b.runOf[list[j]] == run)
            ++j;
        drawRun(b, b.runs[run], list.data() + i, int(j - i), rowBegin, rowEnd);
        i = j;
    }
}

// A worker's part of a band job (see BandJob).
void drawBands(BandJob& j, int worker)
{
    Batch& b = *j.batch;
    for (int s; (s = j.nextSlice.fetch_add(1, std::memory_order_relaxed)) < j.slices;) {
        binSlice(b, s, j.slices, j.bands);
        j.slicesDone.fetch_add(1, std::memory_order_release);
    }
    while (!spinUntil([&] { return j.slicesDone.load(std::memory_order_acquire) == j.slices; })) {
    }
    for (int k; (k = j.TakeBand(worker)) >= 0;)
        for (int s = 0; s < j.slices; ++s)
            drawBand(b, b.lists[size_t(s) * size_t(j.bands) + size_t(k)], k * b.bandRows, (k + 1) * b.bandRows);
}

// The workers worth waking for a batch, at most `most`: a worker more for
// each so many pixels, as waking one costs more than drawing a few small draws.
int workersFor(const Batch& b, int most)
{
    const int bands = b.bandRows > 0 ? b.bandCount() : 1;
    return int(std::min<int64_t>(std::min(most, bands), 1 + b.area / kPixelsPerWorker));
}

// Lets go of a drawn batch's surfaces and keeps its memory for a later one.
void retire(Queue& q, Batch& b)
{
    for (QueuedRun& r : b.runs)
        for (Surface* s : r.surfaces)
            if (s)
                s->Release();
    b.clear();
    if (q.spare.runs.capacity() < b.runs.capacity())
        std::swap(q.spare, b);
}

// Waits for the batch the workers are drawing, if any, and lets it go.
void waitForDrawing(Queue& q)
{
    if (!q.drawingStarted)
        return;
    q.pool.Wait();
    q.drawingStarted = false;
    Batch b;
    std::swap(b, q.drawing);
    retire(q, b);
}

// Hands the queued batch to the workers, unless they are still drawing the
// last one: the caller goes on queueing while they draw. Only with a worker
// to spare besides the caller.
void handOff(Queue& q)
{
    const int spare = workersOf(q) - 1;
    if (spare < 1 || q.batch.bandRows == 0)
        return;
    if (q.drawingStarted) {
        if (!q.pool.Done())
            return;
        // Letting its surfaces go may have drawn the queue.
        waitForDrawing(q);
        if (q.batch.empty() || q.batch.bandRows == 0)
            return;
    }
    std::swap(q.drawing, q.batch);
    std::swap(q.batch, q.spare);
    const int n = std::max(1, workersFor(q.drawing, spare));
    q.drawingBands.Prepare(q.drawing, n);
    q.drawingStarted = true;
    q.handedOff = true;
    q.pool.Start(n, q.drawingJob);
}

void finishLocked(Queue& q)
{
    waitForDrawing(q);
    q.workersHelped = q.handedOff;
    q.handedOff = false;
    if (q.batch.empty()) {
        detail::gDrawsQueued.store(false, std::memory_order_release);
        return;
    }
    // Drawn from a batch of its own: releasing a surface below may queue or
    // wait again.
    Batch b;
    std::swap(b, q.batch);
    std::swap(q.batch, q.spare);
    // A batch worth only one worker is drawn whole on this thread: binning it
    // would buy nothing.
    const int n = b.bandRows == 0 ? 1 : workersFor(b, workersOf(q));
    if (n <= 1) {
        for (const QueuedRun& r : b.runs)
            drawRun(b, r, nullptr, int(r.primitiveCount), 0, r.target.height);
    } else {
        // Bands taken in turn as each worker comes free, so that a worker whose
        // rows hold less of the frame takes on more of them.
        q.workersHelped = true;
        q.finishBands.Prepare(b, n);
        const std::function<void(int)> job = [&](int index) { drawBands(q.finishBands, index); };
        q.pool.Run(n, job);
    }
    // Nothing is queued now; releasing may free a surface, which waits on an empty queue.
    if (q.batch.empty())
        detail::gDrawsQueued.store(false, std::memory_order_release);
    retire(q, b);
}

} // namespace

void detail::FinishQueuedDrawsSlow()
{
    Queue& q = queue();
    std::lock_guard<QueueLock> lock(q.mutex);
    finishLocked(q);
}

namespace {

// Starts a run in the batch, holding its surfaces: the caller fills in the
// rest. The first run of a batch sets the band height.
QueuedRun& startRun(Queue& q, Surface* colour, Surface* depth, Surface* texture, const RasterTarget& target)
{
    Batch& b = q.batch;
    // The first draw of a batch: workers asleep since the last one start
    // waking now, while the caller queues.
    if (b.primitives.empty() && !q.drawingStarted && q.workersHelped)
        q.pool.Warm();
    if (b.bandRows == 0 && workersOf(q) > 1) {
        // Several bands a worker; the first draw's height sets the band size.
        const int bands = workersOf(q) * kBandsPerWorker;
        b.bandRows = std::max(1, (target.height + bands - 1) / bands);
    }
    b.rowsEnd = std::max(b.rowsEnd, target.height);
    QueuedRun& r = b.runs.emplace_back();
    r.surfaces[0] = colour, r.surfaces[1] = depth, r.surfaces[2] = texture;
    for (Surface* s : r.surfaces)
        if (s)
            s->AddRef();
    r.target = target;
    r.firstPrimitive = uint32_t(b.primitives.size());
    return r;
}

bool onLastRun(const Batch& b, Surface* colour, Surface* depth, Surface* texture, const RasterTarget& target,
               const RasterState& state, const RasterTexture* rasterTexture)
{
    if (b.runs.empty())
        return false;
    const QueuedRun& last = b.runs.back();
    return !last.fill && last.surfaces[0] == colour && last.surfaces[1] == depth && last.surfaces[2] == texture &&
           last.textured == (rasterTexture != nullptr) && last.target == target && last.state == state &&
           (!rasterTexture || last.texture == *rasterTexture);
}

// Adds primitives from the start of `primitives` to the batch's last run while
// they have vertices and the batch has room, the first whatever its size;
// returns how many. A fill's run takes one primitive without vertices.
int addPrimitives(Queue& q, const RasterPrimitive* primitives, int count, const TLVertex* vertices)
{
    Batch& b = q.batch;
    QueuedRun& run = b.runs.back();
    const size_t first = b.primitives.size(), firstVertex = b.vertices.size();
    int n = 0;
    size_t vertexCount = 0;
    // Primitives whose vertices follow each other, as a caller that gathers its
    // draws gives them, are copied in one go.
    bool adjacent = true;
    if (run.fill) {
        n = 1;
    } else {
        while (n < count && first + size_t(n) < kMaxQueuedDraws && primitives[n].first >= 0 &&
               primitives[n].count > 0 &&
               (n == 0 || firstVertex + vertexCount + size_t(primitives[n].count) <= kMaxQueuedVertices)) {
            if (n > 0)
                adjacent = adjacent && primitives[n].first == primitives[n - 1].first + primitives[n - 1].count;
            vertexCount += size_t(primitives[n++].count);
        }
    }
    b.runOf.insert(b.runOf.end(), size_t(n), uint32_t(b.runs.size() - 1));
    if (run.fill) {
        b.primitives.push_back(RasterPrimitive{PrimitiveType::PointList, int(firstVertex), 0});
    } else {
        if (adjacent)
            b.vertices.insert(b.vertices.end(), vertices + primitives[0].first,
                              vertices + primitives[0].first + vertexCount);
        int at = int(firstVertex);
        for (int i = 0; i < n; ++i) {
            const RasterPrimitive& p = primitives[i];
            b.primitives.push_back(RasterPrimitive{p.type, at, p.count});
            if (!adjacent)
                b.vertices.insert(b.vertices.end(), vertices + p.first, vertices + p.first + p.count);
            at += p.count;
        }
    }
    run.primitiveCount += uint32_t(n);
    if (b.bandRows > 0)
        for (int i = 0; i < n && b.area < kEnoughArea; ++i) {
            const RasterPrimitive& p = b.primitives[first + size_t(i)];
            addArea(b, run, b.vertices.data() + p.first, p.count);
        }
    detail::gDrawsQueued.store(true, std::memory_order_release);
    if (b.primitives.size() >= kHandOffDraws && b.area >= kHandOffPixels)
        handOff(q);
    return n;
}

} // namespace

void QueueDraw(Surface* colour, Surface* depth, Surface* texture, const RasterTarget& target, const RasterState& state,
               const RasterTexture* rasterTexture, PrimitiveType type, const TLVertex* vertices, int count)
{
    const RasterPrimitive one{type, 0, count};
    QueueDraws(colour, depth, texture, target, state, rasterTexture, &one, 1, vertices);
}

void QueueDraws(Surface* colour, Surface* depth, Surface* texture, const RasterTarget& target, const RasterState& state,
                const RasterTexture* rasterTexture, const RasterPrimitive* primitives, int count,
                const TLVertex* vertices)
{
    if (!primitives || !vertices || count <= 0)
        return;
    Queue& q = queue();
    std::lock_guard<QueueLock> lock(q.mutex);
    Batch& b = q.batch;
    // The states are compared once a call: the rest of its primitives join the
    // run its first went to, unless that batch has gone to be drawn.
    size_t joined = 0; // the batch's primitives when this call last added some
    for (int i = 0; i < count;) {
        const RasterPrimitive& p = primitives[i];
        if (p.first < 0 || p.count <= 0) {
            ++i;
            continue;
        }
        if (b.primitives.size() >= kMaxQueuedDraws || b.vertices.size() + size_t(p.count) > kMaxQueuedVertices)
            finishLocked(q);
        if ((joined == 0 || b.primitives.size() != joined) &&
            !onLastRun(b, colour, depth, texture, target, state, rasterTexture)) {
            QueuedRun& r = startRun(q, colour, depth, texture, target);
            r.state = state;
            r.textured = rasterTexture != nullptr;
            if (rasterTexture)
                r.texture = *rasterTexture;
        }
        i += addPrimitives(q, primitives + i, count - i, vertices);
        joined = b.primitives.size();
    }
}

void QueueFill(Surface* surface, const RasterRect& rect, uint16_t value)
{
    if (!surface || BytesPerPixel(surface->Format()) != 2)
        return;
    const RasterRect c{std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, surface->Width()),
                       std::min(rect.y1, surface->Height())};
    if (c.x0 >= c.x1 || c.y0 >= c.y1)
        return;
    Queue& q = queue();
    std::lock_guard<QueueLock> lock(q.mutex);
    if (q.batch.primitives.size() >= kMaxQueuedDraws)
        finishLocked(q);
    RasterTarget target;
    target.color = reinterpret_cast<uint16_t*>(surface->DrawMemory());
    target.colorPitch = surface->Pitch();
    target.width = surface->Width();
    target.height = surface->Height();
    QueuedRun& r = startRun(q, surface, nullptr, nullptr, target);
    r.fill = true;
    r.fillRect = c;
    r.fillValue = value;
    addPrimitives(q, nullptr, 1, nullptr);
}

int RasterWorkers()
{
    Queue& q = queue();
    std::lock_guard<QueueLock> lock(q.mutex);
    return workersOf(q);
}

void RasterQueue_ResetForTest()
{
    // Drawn first: the queued draws hold references to their surfaces, and the
    // workers must be idle before the pool is made again.
    detail::FinishQueuedDrawsSlow();
    RemakeInPlace(gQueue);
    detail::gRasterQueue = {};
}
CORVEL_RESET("raster queue", 45, RasterQueue_ResetForTest)

int SetRasterWorkers(int workers)
{
    Queue& q = queue();
    std::lock_guard<QueueLock> lock(q.mutex);
    finishLocked(q);
    const int previous = workersOf(q);
    q.workers = workers <= 0 ? defaultWorkers() : (workers > kMaxWorkers ? kMaxWorkers : workers);
    return previous;
}

} // namespace plat
