// Face overlap harness: every input is two rings of points in one plane (a
// count byte each, then x, y and depth as 16-bit values per point). The
// overlap never faults, is never negative, never exceeds either ring's area,
// is 0 once a face pair takes more than its points, and the point buffer
// gives every game-heap byte back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/mem.h"
#include "game/park/faceremoval.h"
#include "support.h"
#include "support/gameheap.h"

namespace {

constexpr int kMaxRing = 24;

// Ring points read from the input at `at`; none when the input ends first.
std::vector<SFPObject> ReadRing(const uint8_t* data, size_t size, size_t& at)
{
    std::vector<SFPObject> pts;
    if (at >= size)
        return pts;
    const int n = 3 + data[at++] % (kMaxRing - 2);
    for (int i = 0; i < n && at + 6 <= size; i++, at += 6) {
        int16_t v[3];
        std::memcpy(v, data + at, sizeof v);
        pts.push_back({v[0], v[1], v[2] & 3, 1, nullptr, nullptr});
    }
    return pts.size() >= 3 ? pts : std::vector<SFPObject>{};
}

void Link(std::vector<SFPObject>& pts)
{
    for (size_t i = 0; i < pts.size(); i++) {
        pts[i].Next = &pts[(i + 1) % pts.size()];
        pts[i].Flag = 1;
        pts[i].Cross = nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    static GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
    size_t at = 0;
    std::vector<SFPObject> a = ReadRing(data, size, at);
    std::vector<SFPObject> b = ReadRing(data, size, at);
    if (a.empty() || b.empty())
        return 0;
    const int used0 = Used[0], used1 = Used[1];
    FaceRemoval_AllocPoints();
    Link(a);
    Link(b);
    const int32_t areaA = FaceRemoval_PolygonArea(a.data()), areaB = FaceRemoval_PolygonArea(b.data());
    FaceRemoval_ResetPoints();
    const int32_t overlap = FaceRemoval_OverlapArea(a.data(), b.data());
    FUZZ_CHECK(overlap >= 0, "overlap %d", overlap);
    FUZZ_CHECK(overlap <= std::min(areaA, areaB), "overlap %d over the areas %d and %d", overlap, areaA, areaB);
    FUZZ_CHECK(!FaceRemoval_Overflowed() || overlap == 0, "overlap %d after too many points", overlap);
    FUZZ_CHECK(gFaceRemoval.Cursor <= kFPPoints, "point buffer passed");
    FaceRemoval_FreePoints();
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game-heap bytes left behind");
    return 0;
}
