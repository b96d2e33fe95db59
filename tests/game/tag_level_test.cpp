// TAG through the real level loop: two skaters on the end-to-end level, the
// start sequence, then the installed hooks at work: the tag test in place of
// the skaters' collision, the clock of "it" alone running down, the runner's
// clock dimmed and the arrow drawn in the view of "it" (this build draws
// the local player's view alone: player 1's).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/init.h"
#include "game/main.h"
#include "game/player.h"
#include "game/tag.h"
#include "pc/d3dinit.h"
#include "runtime/globals.h"
#include "world/services.h"
#include "render/message.h"
#include "world/skater/pelko.h"
#include "support/endtoend.h"
#include "support/level_env.h"
#include "support/tag_game.h"
#include "support/panelfiles.h"
#include "support/pngdump.h"
#include "support/psxfile.h"
#include "support/sample.h"
#include "support/surface_pixels.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Passes of the run once the tag game runs: the frames looked at with the
// runner to the right of "it" and then to its left, the pass the runner is
// put beside "it", the frame looked at after the tag, and the last pass.
constexpr int kRightShot = 20, kMoveLeft = 22, kLeftShot = 26, kMeetPass = 30, kAfterShot = 36, kLastPass = 45;
constexpr int kTagPassCap = 900;
constexpr int kApart = 600; // whole units between the skaters before they meet

struct Pass {
    long clock;
    long itEnd, runnerEnd;
    const CPelko* it;
    int itBailing;
};

// What a drawn frame shows: the arrow's red pixels and which way its long
// side slants (the sum of x * y about their middle: positive down to the
// right), and the clock's digits in the runner's dimmed grey.
struct Frame {
    int arrow = 0;
    long slant = 0;
    int dimmed = 0;
};

struct TagRun {
    int passes = 0;
    int runningFrom = -1; // the pass the tag game first runs after
    std::vector<Pass> running;
    const CPelko* first = nullptr; // player 1's skater
    const CPelko* itBeforeMeeting = nullptr;
    Frame right, left, after;
};
TagRun gRun;

// The fixture arrow's red as the 16-bit display shows it.
bool ArrowRed(uint16_t p) { return (p >> 11) >= 28 && ((p >> 5) & 63) < 8 && (p & 31) < 4; }
// The runner's clock digits: grey 64.
bool DimmedGrey(uint16_t p) { return p == (8u << 11 | 16u << 5 | 8u); }

// The frame the pass before drew: the view of the local player, player 1.
Frame LookAtTheFrame(const char* name)
{
    Frame f;
    long sx = 0, sy = 0;
    std::vector<std::pair<int, int>> red;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const uint16_t p = SurfacePixel(lpPrimaryBuffer, x, y);
            if (ArrowRed(p)) {
                red.push_back({x, y});
                sx += x;
                sy += y;
            }
            f.dimmed += DimmedGrey(p) ? 1 : 0;
        }
    f.arrow = int(red.size());
    if (!red.empty())
        for (const auto& [x, y] : red)
            f.slant += (long(x) * long(red.size()) - sx) * (long(y) * long(red.size()) - sy);
    if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
        DumpSurfacePng(lpPrimaryBuffer, kWidth, kHeight, std::string(folder) + "/tag_level_" + name + ".png");
    return f;
}

void WatchTag()
{
    TagRun& r = gRun;
    ++r.passes;
    if (r.passes == 1) {
        // The second skater apart from the first, to its right, out of reach
        // of a tag; its higher total makes the first skater "it".
        GSkater[1]->mPos = GSkater[0]->mPos + CVector(kApart * 4096, 0, 0);
        GSkater[1]->mPanel.mScore = 500;
        r.first = GSkater[0];
    }
    if (r.passes >= kTagPassCap)
        EndCode = ENDCODE_PLAYERQUIT;
    if (!Tag_Running())
        return;
    if (r.runningFrom < 0)
        r.runningFrom = r.passes;
    const int n = r.passes - r.runningFrom;
    r.running.push_back(
        {long(GClock), long(gTag.It->mEndTime), long(gTag.Runner->mEndTime), gTag.It, gTag.It->mBailing});
    if (n == kRightShot)
        r.right = LookAtTheFrame("runner_right");
    if (n == kMoveLeft)
        gTag.Runner->mPos = gTag.It->mPos - CVector(kApart * 4096, 0, 0);
    if (n == kLeftShot)
        r.left = LookAtTheFrame("runner_left");
    if (n == kMeetPass) {
        // The runner skates into "it": the next update tags it.
        r.itBeforeMeeting = gTag.It;
        gTag.Runner->mPos = gTag.It->mPos + CVector(40 * 4096, 0, 0);
    }
    if (n == kAfterShot)
        r.after = LookAtTheFrame("after_the_tag");
    if (n == kLastPass)
        EndCode = ENDCODE_PLAYERQUIT;
}

class TagLevel : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        WriteEndToEndFolder(dir_.path());
        fixture::WritePanelFiles(dir_.path() / "data");
        // Two players in a versus game take the two-player models.
        const std::string model = Player_SkaterModelName2P(0, 0);
        dir_.write("data/" + model + ".psx", fixture::BuildPsx(fixture::EndToEndSkater()).bytes);
        dir_.write("data/" + model + ".psh", fixture::PshFile(model, fixture::EndToEndSkaterPartNames()));
        // Bails that last: a tagged skater stays "it" while it bails.
        dir_.write("data/tricks.bin", fixture::MarkerTrickFile(0).bytes());
        fixture::ChooseTagGame(0, 0);
        Main_SetUpdateHookForTest(WatchTag);
    }
    void TearDown() override
    {
        Main_SetUpdateHookForTest(nullptr);
        gRun = {};
        Init_Reset(0, 16);
        World_InstallServices(SWorldServices{});
        LevelTest::TearDown();
    }
};

TEST_F(TagLevel, TheHooksTagInPlaceOfCollisionRunOnlyTheClockOfItAndDrawTheArrowInItsView)
{
    Main_LaunchLevel(0);
    const TagRun& r = gRun;
    ASSERT_GE(r.runningFrom, 0) << "the start sequence ends with the game running";
    ASSERT_GE(int(r.running.size()), kLastPass) << log();
    EXPECT_EQ(r.running[0].it, r.first) << "the lower total is it";

    // Before the meeting: the end time of "it" stays, so its clock runs down;
    // the runner's end time moves on with the clock, so its clock stands.
    for (int i = 1; i <= kMeetPass; i++) {
        SCOPED_TRACE(i);
        const Pass& a = r.running[size_t(i - 1)];
        const Pass& b = r.running[size_t(i)];
        EXPECT_EQ(b.it, a.it);
        EXPECT_EQ(b.itEnd, a.itEnd);
        EXPECT_EQ(b.runnerEnd - a.runnerEnd, b.clock - a.clock);
    }
    EXPECT_GT(r.running[kMeetPass].clock, r.running[0].clock);

    // The view is player 1's, "it": the arrow is drawn, turned toward the
    // runner (its long side slants one way with the runner to the right, the
    // other with the runner to the left); the runner's clock is dimmed.
    EXPECT_GT(r.right.arrow, 30);
    EXPECT_GT(r.left.arrow, 30);
    EXPECT_GT(r.right.slant, 0);
    EXPECT_LT(r.left.slant, 0);
    EXPECT_GT(r.right.dimmed, 0);

    // The runner put beside "it" is tagged by the tag test in place of the
    // skaters' collision: the roles swap and the new "it" bails; bailing, it
    // cannot be tagged back, so the roles hold to the end.
    ASSERT_NE(r.itBeforeMeeting, nullptr);
    const CPelko* newIt = r.running[kMeetPass + 1].it;
    EXPECT_NE(newIt, r.itBeforeMeeting);
    EXPECT_NE(r.running[kMeetPass + 1].itBailing, 0);
    for (int i = kMeetPass + 1; i <= kLastPass; i++)
        EXPECT_EQ(r.running[size_t(i)].it, newIt) << i;
    // Player 1 runs now: no arrow in its view.
    EXPECT_EQ(r.after.arrow, 0);
}

// The sample's TAG game with the two skaters kept within reach of each other:
// each tag swaps the roles once and the new "it" bails, so it tags back only
// once its bail is over; every tag shows "YOU'RE IT" and "RUN AWAY" once, and
// the messages go as they came, so their list stays short.
constexpr int kChasePasses = 1200; // passes watched once the chase runs
constexpr int kBeside = 60;        // whole units between the skaters, within the least reach (150)

struct ChasePass {
    long clock;
    const CPelko* it;
    int itBailing;
    int alive;                  // messages in the list
    int youreIt, runAway;       // of them, each role's
    int newYoureIt, newRunAway; // of them, made this pass
};
std::vector<ChasePass> gChase;
int gChasePasses = 0;
int gFirstTag = -1;
constexpr int kMidBail = 45; // passes after a tag

void KeepWithinReach()
{
    if (++gChasePasses >= kTagPassCap + kChasePasses)
        EndCode = ENDCODE_PLAYERQUIT;
    if (!Tag_Running())
        return;
    // The runner stays beside "it", as though it did not run at all.
    gTag.Runner->mPos = gTag.It->mPos + CVector(kBeside * 4096, 0, 0);
    ChasePass p{long(GClock), gTag.It, gTag.It->mBailing, 0, 0, 0, 0, 0};
    for (const Message* m = pMessageList; m != nullptr; m = m->pNext) {
        p.alive++;
        // Made in this pass's update, and counted once by its message step.
        const bool fresh = m->totalFrames == 1;
        if (std::strcmp(m->pText, "YOU'RE IT") == 0) {
            p.youreIt++;
            p.newYoureIt += fresh;
        } else if (std::strcmp(m->pText, "RUN AWAY") == 0) {
            p.runAway++;
            p.newRunAway += fresh;
        }
    }
    // Mid-bail after the first tag: the tagged skater lies on the ground.
    if (gFirstTag < 0 && !gChase.empty() && gChase.back().it != p.it)
        gFirstTag = int(gChase.size());
    if (gFirstTag >= 0 && int(gChase.size()) == gFirstTag + kMidBail)
        LookAtTheFrame("sample_mid_bail");
    gChase.push_back(p);
    if (int(gChase.size()) >= kChasePasses)
        EndCode = ENDCODE_PLAYERQUIT;
}

class SampleTag : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        fixture::WriteSampleFolder(dir_.path());
        fixture::ChooseTagGame(0, 1);
        Main_SetUpdateHookForTest(KeepWithinReach);
    }
    void TearDown() override
    {
        Main_SetUpdateHookForTest(nullptr);
        gChase.clear();
        gChasePasses = 0;
        gFirstTag = -1;
        Init_Reset(0, 16);
        World_InstallServices(SWorldServices{});
        LevelTest::TearDown();
    }
};

// The tagged skater's bail lasts its animation: the roles swap once a bail,
// and each tag puts one pair of messages up.
TEST_F(SampleTag, SkatersWithinReachSwapRolesOncePerBailAndTheMessagesStayFew)
{
    Main_LaunchLevel(0);
    ASSERT_EQ(int(gChase.size()), kChasePasses) << log();

    // The tags: passes where "it" changed.
    std::vector<size_t> tags;
    for (size_t i = 1; i < gChase.size(); i++)
        if (gChase[i].it != gChase[i - 1].it)
            tags.push_back(i);
    // A bail at the normal rate: one animation frame a game frame of 2 ticks.
    // (Its last frame may end it within the pass the other skater tags in.)
    const long bailTicks = 2L * (fixture::kSampleBailFrames - 1) - 2;
    const long chaseTicks = gChase.back().clock - gChase.front().clock;
    // The passes between the bail's last frame and the next tag.
    constexpr long kSlackTicks = 8;
    ASSERT_GT(chaseTicks, 4 * bailTicks);
    // Within reach all along, they tag as often as the bails let them.
    EXPECT_GE(long(tags.size()), chaseTicks / (bailTicks + kSlackTicks) - 1);
    for (size_t k = 0; k < tags.size(); k++) {
        const size_t i = tags[k];
        SCOPED_TRACE("tag at pass " + std::to_string(i));
        // The tagged one bails at once.
        EXPECT_NE(gChase[i].itBailing, 0);
        // The new "it" bails a whole bail before it can tag back, and tags
        // back as soon as the bail is over.
        if (k > 0) {
            EXPECT_GE(gChase[i].clock - gChase[tags[k - 1]].clock, bailTicks);
            EXPECT_LE(gChase[i].clock - gChase[tags[k - 1]].clock, bailTicks + kSlackTicks);
        }
        // Each role's message once.
        EXPECT_EQ(gChase[i].newYoureIt, 1);
        EXPECT_EQ(gChase[i].newRunAway, 1);
    }
    int most = 0;
    for (size_t i = 0; i < gChase.size(); i++) {
        const ChasePass& p = gChase[i];
        SCOPED_TRACE(i);
        // No message without a tag (the chase's first pass may carry the
        // roles shown at its start).
        if (i > 0 && std::find(tags.begin(), tags.end(), i) == tags.end()) {
            EXPECT_EQ(p.newYoureIt, 0);
            EXPECT_EQ(p.newRunAway, 0);
        }
        // The two roles' messages come and go together.
        EXPECT_EQ(p.youreIt, p.runAway);
        most = std::max(most, p.alive);
    }
    // A message lasts about two seconds, a bail 1.5: at most three tags'
    // messages are on screen at once.
    EXPECT_LE(most, 6);
    std::printf("tags %zu in %ld ticks, at most %d messages alive\n", tags.size(), chaseTicks, most);
}

} // namespace
