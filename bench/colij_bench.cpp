// Line queries through the zone grid of a generated level: short skater lines
// (ground probes and steps) and long camera lines, in queries per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "world/objects/ob.h"
#include "world/m3dcolij.h"
#include "world/m3dzone.h"
#include "world/spool.h"

namespace {

constexpr int kCells = 20;
constexpr int kCellUnits = 200; // whole units per cell
constexpr int32_t U = 4096;

struct Quad {
    int16_t c[4][3];
    int16_t n[3];
};

// One model as the loader leaves it: header, vertices, normals (byte offsets
// in the faces), plain 16-byte faces.
void PutModel(std::vector<uint8_t>& file, const std::vector<Quad>& quads)
{
    SModel m{};
    m.Flags = MODELFLAGS_NEWBOX;
    m.NumVerts = uint16_t(quads.size() * 4);
    m.NumNormals = uint16_t(quads.size());
    m.NumFaces = uint16_t(quads.size());
    int16_t lo[3] = {32767, 32767, 32767}, hi[3] = {-32768, -32768, -32768};
    for (const Quad& q : quads)
        for (const auto& c : q.c)
            for (int a = 0; a < 3; a++) {
                lo[a] = c[a] < lo[a] ? c[a] : lo[a];
                hi[a] = c[a] > hi[a] ? c[a] : hi[a];
            }
    for (int a = 0; a < 3; a++) {
        m.Box[2 * a] = lo[a];
        m.Box[2 * a + 1] = hi[a];
    }
    m.Radius = 400 * U;
    m.NextLOD = 0xFFFF;
    const auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        file.insert(file.end(), b, b + n);
    };
    put(&m, sizeof m);
    for (const Quad& q : quads)
        for (const auto& c : q.c) {
            const SVertex v{c[0], c[1], c[2], 0};
            put(&v, sizeof v);
        }
    for (const Quad& q : quads) {
        const SVertex v{q.n[0], q.n[1], q.n[2], 0};
        put(&v, sizeof v);
    }
    for (size_t i = 0; i < quads.size(); i++) {
        SFace f{};
        f.FlagsLength = 16u << 16;
        for (int k = 0; k < 4; k++)
            f.Vert[k] = uint8_t(i * 4 + k);
        f.Normal = uint16_t(i * 8);
        put(&f, 16);
    }
}

// A floor tile (facing up) and a block of four walls and a roof.
std::vector<Quad> FloorTile(int16_t h)
{
    return {{{{int16_t(-h), 0, h}, {h, 0, h}, {int16_t(-h), 0, int16_t(-h)}, {h, 0, int16_t(-h)}}, {0, -4096, 0}}};
}
std::vector<Quad> Block(int16_t h, int16_t top)
{
    const int16_t m = int16_t(-h);
    return {
        {{{m, top, h}, {h, top, h}, {m, top, m}, {h, top, m}}, {0, -4096, 0}}, // roof
        {{{m, top, h}, {m, top, m}, {m, 0, h}, {m, 0, m}}, {-4096, 0, 0}},     // -x side
        {{{h, top, m}, {h, top, h}, {h, 0, m}, {h, 0, h}}, {4096, 0, 0}},      // +x side
        {{{m, top, m}, {h, top, m}, {m, 0, m}, {h, 0, m}}, {0, 0, -4096}},     // -z side
        {{{h, top, h}, {m, top, h}, {h, 0, h}, {m, 0, h}}, {0, 0, 4096}},      // +z side
    };
}

struct Level {
    std::vector<uint8_t> file;
    std::vector<CItem> items;
    std::vector<std::vector<uint32_t>> cells;

    Level()
    {
        // Words 0-2 (item count in word 2), the model count and offsets, then the models.
        file.resize(24, 0);
        const size_t firstModel = file.size();
        PutModel(file, FloorTile(kCellUnits / 2));
        const size_t secondModel = file.size();
        PutModel(file, Block(30, -60));
        const uint32_t words[6] = {0, 0, uint32_t(kCells * kCells * 3), 2, uint32_t(firstModel), uint32_t(secondModel)};
        std::memcpy(file.data(), words, sizeof words);

        items.resize(kCells * kCells * 3);
        cells.assign(kCells * kCells, {});
        int next = 0;
        for (int z = 0; z < kCells; z++)
            for (int x = 0; x < kCells; x++) {
                const int cx = x * kCellUnits + kCellUnits / 2, cz = z * kCellUnits + kCellUnits / 2;
                const int spots[3][3] = {{cx, 0, 0}, {cx - 50, 1, -50}, {cx + 50, 1, 50}};
                std::vector<uint32_t>& cell = cells[size_t(z * kCells + x)];
                cell.push_back(3);
                for (const auto& s : spots) {
                    // Items here are not zero-filled by the game's heap: every field read is set.
                    CItem& it = items[size_t(next)];
                    it.mFlags = 0;
                    it.mInquiry = 0;
                    it.mNextItem = nullptr;
                    it.mPos = CVector(s[0] * U, 0, (cz + s[2]) * U);
                    it.mModel = uint16_t(s[1]);
                    it.mRegion = 0;
                    cell.push_back(uint32_t(next++));
                }
                cell.push_back(0);
            }
        for (size_t i = 0; i + 1 < items.size(); i++)
            items[i].mNextItem = &items[i + 1];

        SPSXRegion& r = PSXRegions[0];
        r = SPSXRegion{};
        std::strcpy(r.Name, "bench");
        r.State = 1;
        r.pFile = file.data();
        r.FileSize = uint32_t(file.size());
        r.pItems = items.data();
        r.pModelTable = reinterpret_cast<uint32_t*>(file.data() + 16);
        EnviroRegion[0] = 0;
        EnviroRegion[1] = -1;
        EnviroItemList = items.data();

        ZoneGrid = SZoneGrid{};
        ZoneGrid.MinX = ZoneGrid.MinZ = 0;
        ZoneGrid.MaxX = ZoneGrid.MaxZ = kCells * kCellUnits * U;
        ZoneGrid.Width = ZoneGrid.Height = kCells;
        ZoneGrid.CellSize = kCellUnits * U;
        for (int z = 0; z < kCells; z++)
            for (int x = 0; x < kCells; x++)
                ZoneGrid.Cells[x][z] = cells[size_t(z * kCells + x)].data();
        ZoneGrid.Items = items.data();
        ZoneGrid.NumItems = int32_t(items.size());
        ZoneGrid.Loaded = 1;
        M3dColij_ResetCache();
        CollidePhysicsStarted = 1;
    }
    ~Level()
    {
        ZoneGrid = SZoneGrid{};
        PSXRegions[0] = SPSXRegion{};
        EnviroRegion[0] = -1;
        EnviroItemList = nullptr;
    }
};

// A fixed pseudo-random walk of positions over the level, whole units.
struct Walk {
    uint32_t seed = 12345;
    int Next(int range)
    {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    }
};

// A skater's ground probe (20 units down through the floor) and a step
// (8 units along the ground at knee height), alternately.
void BM_SkaterLines(benchmark::State& state)
{
    Level level;
    Walk w;
    const int span = kCells * kCellUnits;
    int hits = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const int x = w.Next(span), z = w.Next(span);
        SCollisionLine l{};
        if (n & 1) {
            l.Start = CVector(x * U, -10 * U, z * U);
            l.End = CVector(x * U, 10 * U, z * U);
        } else {
            l.Start = CVector(x * U, -20 * U, z * U);
            l.End = CVector((x + 6) * U, -20 * U, (z + 5) * U);
        }
        M3dColij_SetupLine(&l);
        M3dZone_CollideLine(&l, 0);
        hits += l.pHitItem != nullptr;
        n++;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(n);
    state.counters["hit_share"] = n ? double(hits) / double(n) : 0.0;
}
BENCHMARK(BM_SkaterLines);

// A camera line from its target to the camera 300 to 1500 units away, above
// the ground and sloping down toward the target, crossing many cells.
void BM_CameraLines(benchmark::State& state)
{
    Level level;
    Walk w;
    const int span = kCells * kCellUnits;
    int hits = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const int x = w.Next(span), z = w.Next(span);
        const int len = 300 + w.Next(1200);
        const int dx = w.Next(2 * len) - len, dz = w.Next(2 * len) - len;
        SCollisionLine l{};
        l.Start = CVector(x * U, -40 * U, z * U);
        l.End = CVector((x + dx) * U, -100 * U, (z + dz) * U);
        M3dColij_SetupLine(&l);
        CollideCameraLine = 0; // every face counts, as for a sight line
        M3dZone_CollideLine(&l, 0);
        hits += l.pHitItem != nullptr;
        n++;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(n);
    state.counters["hit_share"] = n ? double(hits) / double(n) : 0.0;
}
BENCHMARK(BM_CameraLines);

} // namespace
