// The production rasteriser against the reference copy of the scalar one:
// random draws over every primitive type, state, texture format, filter,
// blend pair and clip case must leave the same bytes in colour and depth.
#include "platform/raster.h"
#include "platform/raster_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "raster_reference.inc"

using namespace plat;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kTrials = 2500; // the sanitizers run it several times slower
#else
constexpr int kTrials = 10000;
#endif
constexpr int kDrawsPerTrial = 8;

struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    bool chance(int percent) { return range(0, 99) < percent; }
    uint32_t bits() { return uint32_t(gen()); }
};

// One target drawn twice: by the production code and by the reference.
struct SpanPair {
    int w, h, colorPitch, depthPitch;
    bool hasDepth;
    std::vector<uint16_t> color[2], depth[2];
    RasterTarget target[2];

    // wide: rows long enough for several sixteen-pixel blocks.
    SpanPair(Rng& r, bool wide = false)
    {
        w = wide ? r.range(40, 160) : (r.chance(10) ? r.range(1, 6) : r.range(16, 48));
        h = r.chance(10) ? r.range(1, 6) : r.range(12, 40);
        colorPitch = (w + r.range(0, 3)) * 2;
        depthPitch = (w + r.range(0, 3)) * 2;
        hasDepth = r.chance(85);
        Viewport vp{0, 0, uint32_t(w), uint32_t(h), 0.0f, 1.0f};
        if (r.chance(50)) {
            vp.x = uint32_t(r.range(0, w));
            vp.y = uint32_t(r.range(0, h));
            vp.width = uint32_t(r.range(0, w + 4));
            vp.height = uint32_t(r.range(0, h + 4));
        }
        std::vector<uint16_t> c(size_t(colorPitch / 2 * h)), d(size_t(depthPitch / 2 * h));
        for (auto& p : c)
            p = uint16_t(r.bits());
        for (auto& p : d)
            p = r.chance(50) ? uint16_t(r.bits()) : uint16_t(32768 + r.range(-2000, 2000));
        for (int i = 0; i < 2; ++i) {
            color[i] = c;
            depth[i] = d;
            target[i].color = color[i].data();
            target[i].colorPitch = colorPitch;
            target[i].depth = hasDepth ? depth[i].data() : nullptr;
            target[i].depthPitch = depthPitch;
            target[i].width = w;
            target[i].height = h;
            target[i].viewport = vp;
        }
    }
    bool same() const { return color[0] == color[1] && depth[0] == depth[1]; }
    // First differing pixel, for the failure message.
    std::string firstDifference() const
    {
        for (size_t i = 0; i < color[0].size(); ++i)
            if (color[0][i] != color[1][i])
                return "colour at " + std::to_string(i % size_t(colorPitch / 2)) + "," +
                       std::to_string(i / size_t(colorPitch / 2)) + ": " + std::to_string(color[0][i]) + " vs " +
                       std::to_string(color[1][i]);
        for (size_t i = 0; i < depth[0].size(); ++i)
            if (depth[0][i] != depth[1][i])
                return "depth at " + std::to_string(i % size_t(depthPitch / 2)) + "," +
                       std::to_string(i / size_t(depthPitch / 2)) + ": " + std::to_string(depth[0][i]) + " vs " +
                       std::to_string(depth[1][i]);
        return "none";
    }
};

struct Tex {
    std::vector<uint16_t> px;
    RasterTexture tex;
    Tex(Rng& r)
    {
        static const int sizes[] = {1, 2, 3, 4, 5, 7, 8, 16, 32, 64};
        tex.width = sizes[r.range(0, 9)];
        tex.height = sizes[r.range(0, 9)];
        tex.pitch = (tex.width + r.range(0, 2)) * 2;
        static const PixelFormat formats[] = {PixelFormat::RGB565, PixelFormat::ARGB1555, PixelFormat::ARGB4444};
        tex.format = r.chance(2) ? PixelFormat::Depth16 : formats[r.range(0, 2)];
        px.resize(size_t(tex.pitch / 2 * tex.height));
        for (auto& p : px)
            p = uint16_t(r.bits());
        tex.pixels = px.data();
        tex.hasColorKey = r.chance(50);
        tex.colorKey = px[size_t(r.range(0, int(px.size()) - 1))];
    }
};

// Mostly valid enum values, now and then one out of range.
template <class E>
E pick(Rng& r, int lo, int hi)
{
    return E(r.chance(3) ? r.range(0, hi + 3) : r.range(lo, hi));
}

RasterState randomState(Rng& r)
{
    RasterState s;
    s.cullMode = pick<CullMode>(r, 1, 3);
    s.shadeMode = pick<ShadeMode>(r, 1, 2);
    s.zEnable = r.chance(70);
    s.zWriteEnable = r.chance(60);
    s.zFunc = pick<CmpFunc>(r, 1, 8);
    s.alphaBlendEnable = r.chance(60);
    // The pairs the game uses, and any pair at all.
    static const Blend pairs[][2] = {{BLEND_ONE, BLEND_ZERO},
                                     {BLEND_SRCALPHA, BLEND_INVSRCALPHA},
                                     {BLEND_SRCALPHA, BLEND_ONE},
                                     {BLEND_ONE, BLEND_ONE},
                                     {BLEND_ZERO, BLEND_INVSRCCOLOR}};
    if (r.chance(70)) {
        const int k = r.range(0, 4);
        s.srcBlend = pairs[k][0];
        s.destBlend = pairs[k][1];
    } else {
        s.srcBlend = pick<Blend>(r, 1, 10);
        s.destBlend = pick<Blend>(r, 1, 10);
    }
    s.colorKeyEnable = r.chance(40);
    s.colorOp = pick<TextureOp>(r, 1, 6);
    s.colorArg1 = r.chance(70) ? TA_TEXTURE : pick<TextureArg>(r, 0, 2);
    s.colorArg2 = r.chance(70) ? TA_DIFFUSE : pick<TextureArg>(r, 0, 2);
    s.alphaOp = pick<TextureOp>(r, 1, 6);
    s.alphaArg1 = r.chance(70) ? TA_TEXTURE : pick<TextureArg>(r, 0, 2);
    s.alphaArg2 = r.chance(70) ? TA_DIFFUSE : pick<TextureArg>(r, 0, 2);
    s.addressMode = pick<TextureAddress>(r, 1, 3);
    s.magFilter = pick<TextureFilter>(r, 1, 2);
    s.minFilter = r.chance(50) ? s.magFilter : pick<TextureFilter>(r, 1, 2);
    return s;
}

// The states the game's renderer sets: diffuse or texture times diffuse,
// alpha from the diffuse or texture times diffuse, its blend pairs, depth
// off, tested or tested and written, wrapped bilinear 1555 textures mostly.
RasterState gameState(Rng& r)
{
    RasterState s;
    s.cullMode = CULL_NONE;
    s.shadeMode = r.chance(50) ? SHADE_GOURAUD : SHADE_FLAT;
    const int depth = r.range(0, 2);
    s.zEnable = depth > 0;
    s.zWriteEnable = depth == 2;
    s.zFunc = r.chance(90) ? CMP_GREATEREQUAL : pick<CmpFunc>(r, 1, 8);
    s.alphaBlendEnable = r.chance(90);
    static const Blend pairs[][2] = {{BLEND_ONE, BLEND_ZERO},
                                     {BLEND_SRCALPHA, BLEND_INVSRCALPHA},
                                     {BLEND_SRCALPHA, BLEND_ONE},
                                     {BLEND_ONE, BLEND_ONE},
                                     {BLEND_ZERO, BLEND_INVSRCCOLOR}};
    const int k = r.range(0, 4);
    s.srcBlend = pairs[k][0];
    s.destBlend = pairs[k][1];
    s.colorKeyEnable = r.chance(20);
    s.colorOp = r.chance(50) ? TOP_MODULATE : TOP_SELECTARG2;
    s.colorArg1 = TA_TEXTURE;
    s.colorArg2 = TA_DIFFUSE;
    s.alphaOp = r.chance(50) ? TOP_MODULATE : TOP_SELECTARG2;
    s.alphaArg1 = TA_TEXTURE;
    s.alphaArg2 = TA_DIFFUSE;
    if (r.chance(10))
        std::swap(s.colorArg1, s.colorArg2);
    s.addressMode = r.chance(90) ? TADDRESS_WRAP : pick<TextureAddress>(r, 1, 3);
    s.magFilter = s.minFilter = r.chance(90) ? TFILTER_LINEAR : TFILTER_POINT;
    return s;
}

float coord(Rng& r, int size)
{
    if (r.chance(2)) {
        static const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    1.0e20f,
                                    -1.0e20f,
                                    3.0e5f,
                                    -2.0e4f};
        return odd[r.range(0, 6)];
    }
    float v = r.real(-8.0f, float(size) + 8.0f);
    if (r.chance(20))
        v = std::round(v * 2.0f) / 2.0f; // on pixel edges and centres
    return v;
}

// inside: texture coordinates mostly within the texture, where bilinear
// taps all fall inside it, as on the game's surfaces.
TLVertex randomVertex(Rng& r, const SpanPair& p, int rhwMode, bool inside = false)
{
    TLVertex v{};
    v.x = coord(r, p.w);
    v.y = coord(r, p.h);
    v.z = r.chance(3) ? std::numeric_limits<float>::quiet_NaN() : r.real(-0.2f, 1.2f);
    switch (rhwMode) {
    case 0: v.rhw = 1.0f; break;
    case 1: v.rhw = r.real(0.05f, 2.0f); break;
    default: {
        static const float odd[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e-35f, 1.0e30f, 0.5f};
        v.rhw = odd[r.range(0, 5)];
    }
    }
    const uint32_t alpha = r.chance(40) ? 0xFF : (r.chance(30) ? 0x80 : uint32_t(r.range(0, 255)));
    v.diffuse = alpha << 24 | (r.bits() & 0xFFFFFF);
    const float span = r.chance(20) ? 100.0f : 3.0f;
    v.u = r.real(-span, span);
    v.v = r.real(-span, span);
    if (inside && r.chance(80)) {
        v.u = r.real(0.0f, 1.0f);
        v.v = r.real(0.0f, 1.0f);
    }
    return v;
}

// queued: the production side goes through the draw queue (drawn on the
// workers set), finished before clears and at the end of each trial.
// gameStates: the game's state combinations (and mostly 1555 textures)
// in place of any states at all. gameScreens: the game's states on wider
// rows with texture coordinates mostly inside the texture.
void runTrials(uint32_t seed, int trials, bool queued = false, bool gameStates = false, bool gameScreens = false)
{
    Rng r(seed);
    gameStates = gameStates || gameScreens;
    for (int trial = 0; trial < trials; ++trial) {
        SpanPair p(r, gameScreens);
        std::vector<std::unique_ptr<Tex>> textures; // alive until the queue is drawn
        // Queued, a draw now and then continues the last one's states and
        // texture as a primitive of any type, which the queue joins to it.
        RasterState last;
        const RasterTexture* lastTex = nullptr;
        bool haveLast = false;
        for (int d = 0; d < kDrawsPerTrial; ++d) {
            if (r.chance(4)) {
                if (queued)
                    FinishQueuedDraws();
                RasterRect rects[2];
                for (RasterRect& rc : rects)
                    rc = RasterRect{r.range(-4, p.w), r.range(-4, p.h), r.range(0, p.w + 4), r.range(0, p.h + 4)};
                const int n = r.range(0, 2);
                const uint32_t flags = uint32_t(r.range(0, 3)), argb = r.bits();
                const float z = r.real(-0.5f, 1.5f);
                Raster_Clear(p.target[0], rects, n, flags, argb, z);
                reference::Raster_Clear(p.target[1], rects, n, flags, argb, z);
                continue;
            }
            const bool repeat = queued && haveLast && r.chance(40);
            const RasterState s = repeat ? last : (gameStates ? gameState(r) : randomState(r));
            textures.push_back(std::make_unique<Tex>(r));
            if (gameStates && r.chance(80))
                textures.back()->tex.format = PixelFormat::ARGB1555;
            const RasterTexture* tex = repeat ? lastTex : (r.chance(90) ? &textures.back()->tex : nullptr);
            const PrimitiveType type = PrimitiveType(r.chance(3) ? r.range(0, 8) : r.range(2, 6));
            const int count = r.range(0, 9);
            last = s, lastTex = tex, haveLast = true;
            const int rhwMode = r.chance(50) ? 1 : (r.chance(70) ? 0 : 2);
            std::vector<TLVertex> v;
            for (int i = 0; i < count; ++i)
                v.push_back(randomVertex(r, p, rhwMode, gameScreens));
            if (queued)
                QueueDraw(nullptr, nullptr, nullptr, p.target[0], s, tex, type, v.data(), count);
            else
                Raster_Draw(p.target[0], s, tex, type, v.data(), count);
            reference::Raster_Draw(p.target[1], s, tex, type, v.data(), count);
        }
        if (queued)
            FinishQueuedDraws();
        ASSERT_TRUE(p.same()) << "seed " << seed << " trial " << trial << ": " << p.firstDifference();
    }
}

// Two targets of different sizes drawn in turn through one queue, as when a
// texture is drawn into between draws to the screen: the queue's bands are
// laid out by the first draw, and the other target's draws must still reach
// every row of theirs. Runs of one state continue now and then.
void twoTargetTrials(uint32_t seed, int trials)
{
    Rng r(seed);
    for (int trial = 0; trial < trials; ++trial) {
        SpanPair pairs[2] = {SpanPair(r), SpanPair(r, true)};
        std::vector<std::unique_ptr<Tex>> textures;
        RasterState s = randomState(r);
        for (int d = 0; d < 4 * kDrawsPerTrial; ++d) {
            SpanPair& p = pairs[r.range(0, 1)];
            if (r.chance(60))
                s = randomState(r);
            textures.push_back(std::make_unique<Tex>(r));
            const RasterTexture* tex = r.chance(80) ? &textures.back()->tex : nullptr;
            const PrimitiveType type = PrimitiveType(r.range(2, 6));
            const int count = r.range(2, 9);
            std::vector<TLVertex> v;
            for (int i = 0; i < count; ++i)
                v.push_back(randomVertex(r, p, 1));
            QueueDraw(nullptr, nullptr, nullptr, p.target[0], s, tex, type, v.data(), count);
            reference::Raster_Draw(p.target[1], s, tex, type, v.data(), count);
        }
        FinishQueuedDraws();
        for (const SpanPair& p : pairs)
            ASSERT_TRUE(p.same()) << "seed " << seed << " trial " << trial << ": " << p.firstDifference();
    }
}

// A frame's worth of draws through one queue: long enough that the queue
// hands batches to the workers while draws are still being queued, with a
// read of the target half way that must wait for the batch being drawn.
// Three states and textures, so that some draws join runs.
void longQueueTrials(uint32_t seed, int trials)
{
    Rng r(seed);
    for (int trial = 0; trial < trials; ++trial) {
        SpanPair p(r, true);
        Tex textures[3] = {Tex(r), Tex(r), Tex(r)};
        const RasterState states[3] = {gameState(r), gameState(r), randomState(r)};
        constexpr int kDraws = 9000;
        for (int d = 0; d < kDraws; ++d) {
            const int k = r.chance(70) ? 0 : r.range(1, 2);
            const PrimitiveType type = PrimitiveType(r.range(2, 6));
            const int count = r.range(3, 9);
            std::vector<TLVertex> v;
            for (int i = 0; i < count; ++i)
                v.push_back(randomVertex(r, p, 1, true));
            QueueDraw(nullptr, nullptr, nullptr, p.target[0], states[k], &textures[k].tex, type, v.data(), count);
            reference::Raster_Draw(p.target[1], states[k], &textures[k].tex, type, v.data(), count);
            if (d == kDraws / 2) {
                FinishQueuedDraws();
                ASSERT_TRUE(p.same()) << "seed " << seed << " trial " << trial << " half way: " << p.firstDifference();
            }
        }
        FinishQueuedDraws();
        ASSERT_TRUE(p.same()) << "seed " << seed << " trial " << trial << ": " << p.firstDifference();
    }
}

// Untextured triangles of the game's states at most sixteen pixels across,
// which take their own path where the processor has AVX2: lists and strips
// of small triangles near and across the target's edges.
void smallTriangleTrials(uint32_t seed, int trials)
{
    Rng r(seed);
    for (int trial = 0; trial < trials; ++trial) {
        SpanPair p(r);
        for (int d = 0; d < kDrawsPerTrial; ++d) {
            RasterState s = gameState(r);
            // Diffuse colour and alpha only, so no texture is read.
            if (r.chance(50))
                s.colorOp = s.alphaOp = TOP_SELECTARG2;
            const RasterTexture* tex = nullptr;
            Tex texture(r);
            if (s.colorOp == TOP_SELECTARG2 && s.alphaOp == TOP_SELECTARG2 && r.chance(30))
                tex = &texture.tex;
            const PrimitiveType type = r.chance(70) ? PrimitiveType::TriangleList : PrimitiveType::TriangleStrip;
            const int count = r.range(3, 24);
            const float cx = r.real(-6.0f, float(p.w) + 6.0f), cy = r.real(-6.0f, float(p.h) + 6.0f);
            // Alpha 255 at every vertex makes source over inverse source alpha opaque.
            const bool opaque = r.chance(50);
            const float reach = r.chance(70) ? 9.0f : 20.0f;
            std::vector<TLVertex> v;
            for (int i = 0; i < count; ++i) {
                TLVertex t = randomVertex(r, p, r.chance(80) ? 0 : 1);
                if (r.chance(97)) {
                    t.x = cx + r.real(-reach, reach);
                    t.y = cy + r.real(-reach, reach);
                    // Now and then on pixel edges and centres: level and
                    // upright edges, pixel centres on edges.
                    if (r.chance(25)) {
                        t.x = std::round(t.x * 2.0f) / 2.0f;
                        t.y = std::round(t.y * 2.0f) / 2.0f;
                    }
                }
                if (opaque)
                    t.diffuse |= 0xFF000000u;
                v.push_back(t);
            }
            Raster_Draw(p.target[0], s, tex, type, v.data(), count);
            reference::Raster_Draw(p.target[1], s, tex, type, v.data(), count);
        }
        ASSERT_TRUE(p.same()) << "seed " << seed << " trial " << trial << ": " << p.firstDifference();
    }
}

} // namespace

// Where the processor has AVX-512 the small triangles take its build by
// default; both builds run here.
TEST(RasterCompare, SmallTrianglesMatchTheReferenceByteForByte)
{
    const bool was = Raster_UseVectorSpans(true);
    for (const bool avx512 : {true, false}) {
        SCOPED_TRACE(avx512 ? "AVX-512 build" : "AVX2 build");
        const bool wasAvx512 = Raster_UseAvx512Spans(avx512);
        smallTriangleTrials(avx512 ? 41 : 43, kTrials / 4);
        Raster_UseAvx512Spans(wasAvx512);
    }
    Raster_UseVectorSpans(was);
}

TEST(RasterCompare, VectorSpansMatchTheReferenceByteForByte)
{
    const bool was = Raster_UseVectorSpans(true);
    runTrials(19, kTrials);
    Raster_UseVectorSpans(was);
}

TEST(RasterCompare, GameStateSpansMatchTheReferenceByteForByte)
{
    const bool was = Raster_UseVectorSpans(true);
    runTrials(29, kTrials / 2, false, true);
    Raster_UseVectorSpans(was);
}

// Where the processor has them, the sixteen-pixel spans are on by default
// (built for AVX-512 where it has that) and the tests above run them; these
// run the game's states through each span width and build. Where the
// processor lacks a build, its switch stays off and the run repeats another.
TEST(RasterCompare, GameScreensMatchTheReferenceWithEverySpanBuild)
{
    const bool was = Raster_UseVectorSpans(true);
    struct Build {
        const char* name;
        bool wide, avx512;
        uint32_t seed;
    } builds[] = {{"sixteen-pixel spans, AVX-512", true, true, 41},
                  {"sixteen-pixel spans, AVX2", true, false, 31},
                  {"eight-pixel spans", false, false, 37}};
    for (const Build& b : builds) {
        SCOPED_TRACE(b.name);
        const bool wasWide = Raster_UseWideSpans(b.wide), was512 = Raster_UseAvx512Spans(b.avx512);
        runTrials(b.seed, kTrials / 4, false, false, true);
        Raster_UseWideSpans(wasWide);
        Raster_UseAvx512Spans(was512);
    }
    Raster_UseVectorSpans(was);
}

TEST(RasterCompare, ScalarSpansMatchTheReferenceByteForByte)
{
    const bool was = Raster_UseVectorSpans(false);
    runTrials(23, kTrials / 4);
    Raster_UseVectorSpans(was);
}

// Each worker count on its own, so ctest runs them side by side.
static void queuedTrials(int workers)
{
    const int was = SetRasterWorkers(workers);
    runTrials(uint32_t(100 + workers), kTrials, true);
    SetRasterWorkers(was);
}

TEST(RasterCompare, QueuedDrawsOnOneWorkerMatchTheReference) { queuedTrials(1); }
TEST(RasterCompare, QueuedDrawsOnTwoWorkersMatchTheReference) { queuedTrials(2); }
TEST(RasterCompare, QueuedDrawsOnSevenWorkersMatchTheReference) { queuedTrials(7); }

TEST(RasterCompare, QueuedDrawsOnTwoTargetsMatchTheReference)
{
    for (const int workers : {1, 3, 7}) {
        SCOPED_TRACE(workers);
        const int was = SetRasterWorkers(workers);
        twoTargetTrials(uint32_t(200 + workers), kTrials / 8);
        SetRasterWorkers(was);
    }
}

TEST(RasterCompare, LongQueuesHandedToTheWorkersMatchTheReference)
{
    for (const int workers : {2, 7}) {
        SCOPED_TRACE(workers);
        const int was = SetRasterWorkers(workers);
        longQueueTrials(uint32_t(300 + workers), 3);
        SetRasterWorkers(was);
    }
}
