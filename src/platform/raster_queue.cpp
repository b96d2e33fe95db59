#include "platform/raster_queue.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
constexpr size_t kMaxQueuedDraws = 16384;
constexpr size_t kMaxQueuedVertices = 1 << 18;
// Bands of the screen per worker: more balance the work, each costs a walk
// over every draw.
constexpr int kBandsPerWorker = 4;

int defaultWorkers()
{
    if (const char* env = std::getenv("CORVEL_RENDER_THREADS")) {
        const int n = std::atoi(env);
        if (n >= 1)
            return n > kMaxWorkers ? kMaxWorkers : n;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : (hw > unsigned(kMaxWorkers) ? kMaxWorkers : int(hw));
}

// A small pool: Run(n, job) calls job(0..n-1), job(0) on the calling thread,
// and returns when all are done.
class Pool {
public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    void Run(int n, const std::function<void(int)>& job)
    {
        while (int(threads_.size()) < n - 1) {
            const int index = int(threads_.size()) + 1;
            threads_.emplace_back([this, index] { Work(index); });
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            jobs_ = n;
            pending_ = n - 1;
            ++generation_;
        }
        wake_.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        job_ = nullptr;
    }

private:
    void Work(int index)
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_)
                return;
            seen = generation_;
            if (index >= jobs_)
                continue;
            const std::function<void(int)>* job = job_;
            lock.unlock();
            (*job)(index);
            lock.lock();
            if (--pending_ == 0)
                done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    int jobs_ = 0, pending_ = 0;
    uint64_t generation_ = 0;
    bool quit_ = false;
};

struct QueuedDraw {
    Surface* surfaces[3]; // colour, depth, texture: held until drawn
    RasterTarget target;
    RasterState state;
    RasterTexture texture;
    bool textured;
    PrimitiveType type;
    size_t first;
    int count;
};

struct Queue {
    std::recursive_mutex mutex;
    std::vector<QueuedDraw> draws;
    std::vector<TLVertex> vertices;
    int workers = 0; // 0 = not decided yet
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

void finishLocked(Queue& q)
{
    if (q.draws.empty()) {
        detail::gDrawsQueued.store(false, std::memory_order_release);
        return;
    }
    std::vector<QueuedDraw> draws;
    draws.swap(q.draws);
    std::vector<TLVertex> vertices;
    vertices.swap(q.vertices);
    int height = 0;
    for (const QueuedDraw& d : draws)
        height = d.target.height > height ? d.target.height : height;
    int n = workersOf(q);
    if (n > height)
        n = height > 0 ? height : 1;
    // Several bands a worker, taken in turn as each worker comes free, so that
    // a worker whose rows hold less of the frame takes on more of them.
    const int bands = n <= 1 ? 1 : (height < n * kBandsPerWorker ? height : n * kBandsPerWorker);
    // Each draw's rows, so that a band passes over the draws wholly above or
    // below it (a row is covered only where its centre is inside). A
    // coordinate that is not a number spans every band.
    std::vector<std::pair<float, float>> spans(bands > 1 ? draws.size() : 0);
    for (size_t i = 0; i < spans.size(); ++i) {
        float top = std::numeric_limits<float>::infinity(), bottom = -top;
        const TLVertex* v = vertices.data() + draws[i].first;
        for (int j = 0; j < draws[i].count; ++j) {
            const float y = v[j].y;
            if (!(y == y)) {
                top = -std::numeric_limits<float>::infinity(), bottom = -top;
                break;
            }
            top = y < top ? y : top;
            bottom = y > bottom ? y : bottom;
        }
        spans[i] = {top, bottom};
    }
    std::atomic<int> nextBand{0};
    const std::function<void(int)> job = [&](int) {
        for (int k; (k = nextBand.fetch_add(1, std::memory_order_relaxed)) < bands;) {
            const int rowBegin = int(int64_t(height) * k / bands), rowEnd = int(int64_t(height) * (k + 1) / bands);
            for (size_t i = 0; i < draws.size(); ++i) {
                if (!spans.empty() &&
                    (spans[i].second < float(rowBegin) - 1.0f || spans[i].first > float(rowEnd) + 1.0f))
                    continue;
                const QueuedDraw& d = draws[i];
                Raster_DrawRows(d.target, d.state, d.textured ? &d.texture : nullptr, d.type, vertices.data() + d.first,
                                d.count, rowBegin, rowEnd);
            }
        }
    };
    if (n <= 1)
        job(0);
    else
        q.pool.Run(n, job);
    // Nothing is queued now; releasing may free a surface, which waits on an empty queue.
    detail::gDrawsQueued.store(false, std::memory_order_release);
    for (QueuedDraw& d : draws)
        for (Surface* s : d.surfaces)
            if (s)
                s->Release();
    // Keep the memory for the next frame's queue.
    if (q.draws.capacity() < draws.capacity()) {
        draws.clear();
        q.draws.swap(draws);
    }
    if (q.vertices.capacity() < vertices.capacity()) {
        vertices.clear();
        q.vertices.swap(vertices);
    }
}

} // namespace

void detail::FinishQueuedDrawsSlow()
{
    Queue& q = queue();
    std::lock_guard<std::recursive_mutex> lock(q.mutex);
    finishLocked(q);
}

void QueueDraw(Surface* colour, Surface* depth, Surface* texture, const RasterTarget& target, const RasterState& state,
               const RasterTexture* rasterTexture, PrimitiveType type, const TLVertex* vertices, int count)
{
    Queue& q = queue();
    std::lock_guard<std::recursive_mutex> lock(q.mutex);
    if (workersOf(q) <= 1) {
        finishLocked(q);
        Raster_Draw(target, state, rasterTexture, type, vertices, count);
        return;
    }
    if (!vertices || count <= 0)
        return;
    if (q.draws.size() >= kMaxQueuedDraws || q.vertices.size() + size_t(count) > kMaxQueuedVertices)
        finishLocked(q);
    // A triangle list on the last draw's surfaces, target, states and
    // texture joins it: the same triangles in the same order, with one
    // set-up a band in place of one a triangle.
    if (type == PrimitiveType::TriangleList && count % 3 == 0 && !q.draws.empty()) {
        QueuedDraw& last = q.draws.back();
        if (last.type == PrimitiveType::TriangleList && last.count % 3 == 0 && last.surfaces[0] == colour &&
            last.surfaces[1] == depth && last.surfaces[2] == texture && last.target == target && last.state == state &&
            last.textured == (rasterTexture != nullptr) && (!rasterTexture || last.texture == *rasterTexture)) {
            q.vertices.insert(q.vertices.end(), vertices, vertices + count);
            last.count += count;
            return;
        }
    }
    QueuedDraw d{};
    d.surfaces[0] = colour, d.surfaces[1] = depth, d.surfaces[2] = texture;
    for (Surface* s : d.surfaces)
        if (s)
            s->AddRef();
    d.target = target;
    d.state = state;
    d.textured = rasterTexture != nullptr;
    if (rasterTexture)
        d.texture = *rasterTexture;
    d.type = type;
    d.first = q.vertices.size();
    d.count = count;
    q.vertices.insert(q.vertices.end(), vertices, vertices + count);
    q.draws.push_back(d);
    detail::gDrawsQueued.store(true, std::memory_order_release);
}

int RasterWorkers()
{
    Queue& q = queue();
    std::lock_guard<std::recursive_mutex> lock(q.mutex);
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
    std::lock_guard<std::recursive_mutex> lock(q.mutex);
    finishLocked(q);
    const int previous = workersOf(q);
    q.workers = workers <= 0 ? defaultWorkers() : (workers > kMaxWorkers ? kMaxWorkers : workers);
    return previous;
}

} // namespace plat
