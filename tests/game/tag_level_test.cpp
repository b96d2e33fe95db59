// TAG through the real level loop: two skaters on the end-to-end level, the
// start sequence, then the installed hooks at work: the tag test in place of
// the skaters' collision, the clock of "it" alone running down, the runner's
// clock dimmed and the arrow drawn in the view of "it" (this build draws
// the local player's view alone: player 1's).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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
#include "world/skater/pelko.h"
#include "support/endtoend.h"
#include "support/level_env.h"
#include "support/panelfiles.h"
#include "support/pngdump.h"
#include "support/psxfile.h"
#include "support/surface_pixels.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Passes of the run once the tag game runs: the frames looked at with the
// runner to the right of "it" and then to its left, the pass the runner is
// put beside "it", the frame looked at after the tag, and the last pass.
constexpr int kRightShot = 20, kMoveLeft = 22, kLeftShot = 26, kMeetPass = 30, kAfterShot = 36, kLastPass = 45;
constexpr int kPassCap = 900;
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

void Watch()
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
    if (r.passes >= kPassCap)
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
        GLevel = 0;
        GGame = GAME_TAG;
        GNumberOfPlayers = 2;
        Player_SetSkater(0, 0);
        Player_SetSkater(0, 1);
        // Left alone the skaters stand.
        CareerSave.ControlOption[0] = CareerSave.ControlOption[1] = 0;
        Init_InstallServices();
        Main_SetUpdateHookForTest(Watch);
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

} // namespace
