#include "world/decomp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/fileio.h"
#include "runtime/matrix.h"
#include "world/objects/ob.h"
#include "render/pal.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/packedfigure.h"
#include "support/psxfile.h"
#include "support/spool_env.h"
#include "support/tempdir.h"
#include "world/spool.h"

using namespace fixture;

namespace {

std::vector<int16_t> Decode(const Bytes& stream, int frames, size_t* consumed = nullptr)
{
    std::vector<int16_t> out(size_t(std::max(frames, 1)) + 4, int16_t(0x7777));
    Bytes padded = stream + std::string(4, '\0');
    auto* s = reinterpret_cast<const uint8_t*>(padded.data());
    const uint8_t* end = Decomp_DecodeChannel(s, out.data(), 1, frames);
    if (consumed)
        *consumed = size_t(end - s);
    return out;
}

Bytes Raw(std::initializer_list<int> bytes)
{
    Bytes b;
    for (int v : bytes)
        put8(b, uint8_t(v));
    return b;
}

} // namespace

TEST(DecodeChannel, ConstantAndZeroChannels)
{
    size_t used = 0;
    auto zero = Decode(Raw({0x0F}), 4, &used);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(std::vector<int16_t>(zero.begin(), zero.begin() + 4), std::vector<int16_t>(4, 0));
    auto constant = Decode(Raw({0x0E, 0x34, 0x12}), 3, &used);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(std::vector<int16_t>(constant.begin(), constant.begin() + 3), std::vector<int16_t>(3, 0x1234));
}

TEST(DecodeChannel, StepThreeTwoBitDeltasOverFiveFrames)
{
    // 0x21: 2-bit deltas, a key every 3 frames. 5 frames: keys = 1, rest = 1.
    // First value 0; delta +1 (01) to frame 3; delta -1 (11) to frame 4.
    size_t used = 0;
    auto v = Decode(Raw({0x21, 0, 0, 0b01110000}), 5, &used);
    EXPECT_EQ(used, 4u);
    // From 0 to 1 in 3 steps: d = 0, so 0, 0, then the key 1; then 0.
    EXPECT_EQ(std::vector<int16_t>(v.begin(), v.begin() + 5), (std::vector<int16_t>{0, 0, 0, 1, 0}));
    EXPECT_EQ(v[5], 0x7777) << "nothing written past the frames";
}

TEST(DecodeChannel, RawKeysInterpolateWithTruncation)
{
    // Type 0, step 3: 0 to 5 gives 1, 2, then 5.
    auto v = Decode(Raw({0x20, 0, 0, 5, 0}), 4);
    EXPECT_EQ(std::vector<int16_t>(v.begin(), v.begin() + 4), (std::vector<int16_t>{0, 1, 2, 5}));
}

TEST(DecodeChannel, ThreeBitDeltasAndByteStraddling)
{
    // 3-bit deltas 111 (-1) and 011 (+3), then 010 (+2) straddling into the second byte.
    size_t used = 0;
    auto v = Decode(Raw({0x02, 10, 0, 0b11101101, 0b00000000}), 4, &used);
    EXPECT_EQ(std::vector<int16_t>(v.begin(), v.begin() + 4), (std::vector<int16_t>{10, 9, 12, 14}));
    EXPECT_EQ(used, 5u) << "the channel ends at the next byte boundary";
    // Zero frames still write the first value.
    auto one = Decode(Raw({0x00, 7, 0}), 0);
    EXPECT_EQ(one[0], 7);
    EXPECT_EQ(one[1], 0x7777);
}

TEST(DecodeChannel, EncoderRoundTripsEveryDeltaWidth)
{
    std::vector<int16_t> values = {100, 101, 99, 98, 102, 102, 97, 100, 101};
    for (int type = 3; type <= 13; type++) {
        Bytes s = EncodeChannel(values, type, 1);
        size_t used = 0;
        auto out = Decode(s, int(values.size()), &used);
        EXPECT_EQ(used, s.size()) << type;
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + long(values.size())), values) << type;
        uint8_t* begin = reinterpret_cast<uint8_t*>(s.data());
        EXPECT_EQ(Decomp_ChannelBytes(begin, begin + s.size() + 2, int(values.size())), int(s.size())) << type;
        EXPECT_EQ(Decomp_ChannelBytes(begin, begin + s.size() - 1, int(values.size())), -1) << type;
    }
}

TEST(DecodeChannel, NeverReadsPastTheMemoryItIsGiven)
{
    // Each stream on a heap buffer of exactly its own bytes: a delta near the
    // end reads only what is there, and the values are those of the stream
    // with room after it.
    struct Case {
        const char* what;
        Bytes stream;
        int frames;
        std::vector<int16_t> want;
    };
    const Case cases[] = {
        // 3-bit deltas +3, -1, -4, +2, +1 from 10; the last starts in the last byte.
        {"3-bit deltas", Raw({0x02, 10, 0, 0x7E, 0x22}), 6, {10, 13, 12, 8, 10, 11}},
        // One 8-bit delta of -2, alone in the last byte.
        {"one 8-bit delta", Raw({0x07, 0x34, 0x12, 0xFE}), 2, {0x1234, 0x1232}},
        // A 14-bit delta of +5 over the last two bytes.
        {"14-bit delta", Raw({0x0D, 0, 0, 0x00, 0x14}), 2, {0, 5}},
        {"constant", Raw({0x0E, 0x34, 0x12}), 2, {0x1234, 0x1234}},
        {"zero", Raw({0x0F}), 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto exact = std::make_unique<uint8_t[]>(c.stream.size());
        std::memcpy(exact.get(), c.stream.data(), c.stream.size());
        std::vector<int16_t> out(c.want.size() + 1, int16_t(0x7777));
        const uint8_t* end = exact.get() + c.stream.size();
        EXPECT_EQ(Decomp_DecodeChannelBounded(exact.get(), out.data(), 1, c.frames, end), end);
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + long(c.want.size())), c.want);
        EXPECT_EQ(out.back(), 0x7777);
        EXPECT_EQ(Decomp_ChannelBytes(exact.get(), end, c.frames), int(c.stream.size()));
        EXPECT_EQ(Decomp_ChannelBytes(exact.get(), end - 1, c.frames), -1);
    }
}

// ---------------------------------------------------------------------------

namespace {

class Anims : public SpoolTest {
protected:
    int Load(const std::string& name, const PsxFile& f)
    {
        dir.write("data/" + name + ".psx", BuildPsx(f).bytes);
        int region = Spool_PSX(name.c_str(), 0, 0, 1);
        SpoolSync();
        return region;
    }
    static PsxFile Parts(int parts)
    {
        PsxFile f;
        for (int i = 0; i < parts; i++) {
            f.models.push_back(FlatModel());
            f.items.push_back({0, 0, 0, 0, uint16_t(i)});
        }
        return f;
    }
};

Pose PoseAt(int16_t x, int16_t y, int16_t z)
{
    Pose p;
    p.t[0] = x;
    p.t[1] = y;
    p.t[2] = z;
    return p;
}

} // namespace

TEST_F(Anims, RawKeyedAnimationInterpolatesAndCopiesKeys)
{
    PsxFile f = Parts(1);
    RawAnim a;
    a.frames = 5;
    a.keyStep = 2; // frames 0, 2, 4 stored
    a.poses = {PoseAt(0, 0, 0), PoseAt(100, 200, -40), PoseAt(300, 0, 0)};
    RawAnim plain;
    plain.frames = 2;
    plain.poses = {PoseAt(1, 2, 3), PoseAt(4, 5, 6)};
    f.chunks.push_back(RawAnimChunk({a, plain}));
    int region = Load("raw", f);
    ASSERT_GE(region, 0);
    CSuper* s = new CSuper;
    s->mRegion = uint8_t(region);
    s->mFrame = 1;
    SMatrix* pose = Decomp_GetAnimTransform(s);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->t[0], 50);
    EXPECT_EQ(pose->t[1], 100);
    EXPECT_EQ(pose->t[2], -20);
    s->mFrame = 2;
    pose = Decomp_GetAnimTransform(s);
    EXPECT_EQ(pose->t[0], 100);
    EXPECT_EQ(pose->t[1], 200);
    EXPECT_EQ(pose->m[0][0], 4096);
    s->mAnim = 1;
    s->mFrame = 1;
    pose = Decomp_GetAnimTransform(s);
    EXPECT_EQ(pose->t[2], 6);
    // A frame past the frame count is refused even where the info word is larger.
    s->mAnim = 0;
    s->mFrame = 5;
    EXPECT_EQ(Decomp_GetAnimTransform(s), nullptr);
    EXPECT_NE(TestLog().find("Bad frame number in pSuper"), std::string::npos);
    s->mAnim = 9;
    s->mFrame = 0;
    EXPECT_EQ(Decomp_GetAnimTransform(s), nullptr);
    delete s;
}

TEST_F(Anims, CompressedAnimationBuildsPartsFromTheirParents)
{
    PsxFile f = Parts(2);
    PackedAnim a;
    a.frames = 3;
    auto constant = [](int16_t v) { return EncodeChannel({v}, 14, 1); };
    // The root (model part 0): turned a quarter about y, at (10, 20, 30).
    a.channels = {constant(0), constant(1024), constant(0), constant(10), constant(20), constant(30)};
    // Part 1: offset 4096 along x from its parent, moving in y over the frames.
    a.channels.push_back(constant(0));
    a.channels.push_back(constant(0));
    a.channels.push_back(constant(0));
    a.channels.push_back(constant(4096));
    a.channels.push_back(EncodeChannel({0, 5, 10}, 0, 1));
    a.channels.push_back(constant(0));
    f.chunks.push_back(PackedAnimChunk({a}));
    f.chunks.push_back(HierChunk({0, 0}));
    int region = Load("packed", f);
    ASSERT_GE(region, 0);
    CSuper* s = new CSuper;
    s->mRegion = uint8_t(region);
    s->mFrame = 2;
    SMatrix* pose = Decomp_GetAnimTransform(s);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose[0].t[0], 10);
    EXPECT_EQ(pose[0].t[2], 30);
    // The parent's rotation turns the child's offset: x maps to -z for a quarter turn about y.
    SVECTOR quarter{0, 1024, 0, 0};
    MATRIX m{};
    RotMatrix(&quarter, &m);
    EXPECT_LE(m.m[2][0], -4095);
    EXPECT_EQ(pose[1].t[0], 10 + ((m.m[0][0] * 4096) >> 12));
    EXPECT_EQ(pose[1].t[1], 30);
    EXPECT_EQ(pose[1].t[2], 30 + ((m.m[2][0] * 4096) >> 12));
    EXPECT_EQ(pose[1].m[0][0], 4096) << "a part's rotation is its own";
    EXPECT_EQ(s->mpCalculationOrder[0], 0);
    EXPECT_EQ(s->mpCalculationOrder[1], 1);
    s->mFrame = 1;
    pose = Decomp_GetAnimTransform(s);
    EXPECT_EQ(pose[1].t[1], 25);
    delete s;
}

// An object whose region lacks what it plays fails the same check each frame:
// the log has it once for the region, and again once the region is loaded anew.
TEST_F(Anims, ARefusalIsReportedOnceARegionLoadNotEachFrame)
{
    struct Case {
        const char* what;
        const char* report;
        bool anims;
        int16_t frame;
    };
    const Case cases[] = {
        {"no animations", "NULL pAnimFile in pSuper", false, 0},
        {"a frame past the end", "Bad frame number in pSuper", true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartTestLog();
        PsxFile f = Parts(1);
        if (c.anims) {
            RawAnim a;
            a.frames = 2;
            a.poses = {PoseAt(1, 2, 3), PoseAt(4, 5, 6)};
            f.chunks.push_back(RawAnimChunk({a}));
        }
        CSuper* s = new CSuper;
        for (int load = 1; load <= 2; load++) {
            const int region = Load("once", f);
            ASSERT_GE(region, 0);
            s->mRegion = uint8_t(region);
            s->mFrame = c.frame;
            for (int frame = 0; frame < 100; frame++)
                EXPECT_EQ(Decomp_GetAnimTransform(s), nullptr);
            EXPECT_EQ(Occurrences(TestLog(), c.report), load);
            Spool_ClearRegionByName("once");
        }
        delete s;
    }
}

namespace {

// One part whose last channel, 3-bit deltas over six frames, ends at the
// animation chunk's last byte; the chunk is the file's last.
PsxFile ChannelAtTheChunksEnd(std::size_t* animChunk)
{
    PsxFile f;
    f.models.push_back(FlatModel());
    f.items.push_back({});
    PackedAnim a;
    a.frames = 6;
    a.channels = {
        Raw({0x0F}),                    // angles x, y, z: zero
        Raw({0x0F}),                    //
        Raw({0x0F}),                    //
        Raw({0x0E, 100, 0}),            // offset x: 100 throughout
        Raw({0x0F}),                    // offset y: zero
        Raw({0x02, 10, 0, 0x7E, 0x22}), // offset z: 10, then +3, -1, -4, +2, +1
    };
    f.chunks.push_back(HierChunk({0}));
    f.chunks.push_back(PackedAnimChunk({a}, true));
    *animChunk = f.chunks.size() - 1;
    return f;
}

} // namespace

TEST_F(Anims, AChannelEndingAtTheChunksLastByteLoadsAndDecodes)
{
    std::size_t chunk = 0;
    const PsxFile f = ChannelAtTheChunksEnd(&chunk);
    const PsxBuilt built = BuildPsx(f);
    // 12 bytes of table, 12 of channels: the list's end word follows the last.
    const std::size_t data = built.chunkAt[chunk] + 8;
    ASSERT_EQ(built.Get32(built.chunkAt[chunk] + 4), 24u);
    ASSERT_EQ(built.Get32(data + 24), 0xFFFFFFFFu);

    int region = Load("tight", f);
    ASSERT_GE(region, 0);
    EXPECT_EQ(TestLog().find("refused"), std::string::npos) << TestLog();
    ASSERT_NE(PSXRegions[region].pAnims, nullptr);
    CSuper* s = new CSuper;
    s->mRegion = uint8_t(region);
    const int16_t z[6] = {10, 13, 12, 8, 10, 11};
    for (int frame = 0; frame < 6; frame++) {
        SCOPED_TRACE(frame);
        s->mFrame = int16_t(frame);
        SMatrix* pose = Decomp_GetAnimTransform(s);
        ASSERT_NE(pose, nullptr);
        EXPECT_EQ(pose->t[0], 100);
        EXPECT_EQ(pose->t[1], 0);
        EXPECT_EQ(pose->t[2], z[frame]);
        EXPECT_EQ(pose->m[0][0], 4096);
    }
    delete s;
    EXPECT_EQ(TestLog().find("NULL pAnimFile"), std::string::npos);

    // The same file cut two bytes into its last channel is refused whole.
    StartTestLog();
    Bytes cut = built.bytes.substr(0, data + 22);
    dir.write("data/cut.psx", cut);
    region = Spool_PSX("cut", 0, 0, 1);
    SpoolSync();
    ASSERT_GE(region, 0);
    EXPECT_EQ(PSXRegions[region].pFile, nullptr);
    EXPECT_NE(TestLog().find("PSX cut refused: chunk length (24)"), std::string::npos) << TestLog();
}

TEST(AnimFits, ChannelsMustEndInsideTheChunk)
{
    std::size_t chunk = 0;
    const Bytes body = ChannelAtTheChunksEnd(&chunk).chunks[chunk].data;
    ASSERT_EQ(body.size(), 24u);
    // On the heap at its exact length: the check reads nothing past it.
    for (uint32_t bytes : {24u, 23u, 12u}) {
        SCOPED_TRACE(bytes);
        auto exact = std::make_unique<uint8_t[]>(bytes);
        std::memcpy(exact.get(), body.data(), bytes);
        EXPECT_EQ(Decomp_AnimFits(exact.get(), bytes, 0, 1, true), bytes == 24u);
    }
}

namespace {

// One request of an object's poses: the animation and frame it plays, and the
// animation whose poses it must be served (-1: none).
struct CacheStep {
    int anim, frame, shows;
};

} // namespace

// The packed decoder's cache serves an animation and frame only when it holds
// them, for the file the object plays now.
TEST_F(Anims, ThePackedCacheServesOnlyWhatItHolds)
{
    constexpr int kParts = 2;
    struct Case {
        const char* what;
        std::function<int()> load;
        std::vector<CacheStep> first;
        // Run between the steps (null: nothing); the region the object plays then.
        std::function<int()> change;
        std::vector<CacheStep> then;
    };
    const Case cases[] = {
        {"a refused decode, then animation 0",
         [&] {
             // Animation 1 holds one part's channels, of the model's two.
             dir.write("data/figanim.psx", BuildPsx(PackedFigureAnims(kParts, {{3}, {1, -1, 1}})).bytes);
             dir.write("data/figure.psx", BuildPsx(PackedFigureModel(kParts)).bytes);
             return Spool_LoadModelWithAnims("figure", Spool_LoadSkaterPSX("figanim", 0));
         },
         // The refused animation is asked twice, first and after animation 0:
         // a refusal must leave nothing that a second ask would be served.
         {{1, 0, -1}, {1, 0, -1}, {0, 0, 0}, {0, 2, 0}, {1, 0, -1}, {1, 0, -1}, {0, 2, 0}},
         nullptr,
         {}},
        {"animation 256, then animation 0",
         [&] { return Load("many", PackedFigure(kParts, std::vector<FigureAnim>(257))); },
         {{256, 0, 256}, {0, 0, 0}, {256, 0, 256}},
         nullptr,
         {}},
        {"frame 300, then frame 44",
         [&] { return Load("long", PackedFigure(kParts, {{301}})); },
         {{0, 300, 0}, {0, 44, 0}},
         nullptr,
         {}},
        {"the file under the cache replaced",
         [&] { return Load("fig", PackedFigure(kParts, {{1}})); },
         {{0, 0, 0}},
         [&] {
             Spool_ClearRegionByName("fig");
             return Load("fig", PackedFigure(kParts, {{1, 7}}));
         },
         {{0, 0, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int region = c.load();
        ASSERT_GE(region, 0);
        // Owned here, so that a failed assertion frees it before the regions go.
        auto s = std::make_unique<CSuper>();
        s->mRegion = uint8_t(region);
        auto play = [&](const std::vector<CacheStep>& steps) {
            for (const CacheStep& step : steps) {
                SCOPED_TRACE(testing::Message() << "animation " << step.anim << ", frame " << step.frame);
                s->mAnim = uint16_t(step.anim);
                s->mFrame = int16_t(step.frame);
                const SMatrix* poses = Decomp_GetAnimTransform(s.get());
                if (step.shows < 0) {
                    EXPECT_EQ(poses, nullptr);
                    continue;
                }
                ASSERT_NE(poses, nullptr);
                for (int p = 0; p < kParts; p++) {
                    const Pose want = FigurePlace(step.shows, p, step.frame);
                    EXPECT_EQ(poses[p].m[0][0], 4096) << p;
                    for (int i = 0; i < 3; i++)
                        EXPECT_EQ(poses[p].t[i], want.t[i]) << "part " << p << ", axis " << i;
                }
            }
        };
        play(c.first);
        if (c.change) {
            ASSERT_EQ(c.change(), region) << "the file comes back in the region it left";
            play(c.then);
        }
        s.reset();
        Spool_ClearAll();
    }
}
