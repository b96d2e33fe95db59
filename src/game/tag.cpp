/*
 * Runs the two-skater chase from gTag, which holds who is 'it', who runs and a start stage.
 * Tag_Init fills it from GSkater, Tag_StartSequence moves the stage from 0 to 2 and chooses the
 * first 'it' by score, and Tag_Update swaps the roles on contact. Tag_StatMod and Tag_ClockDimmed
 * only read those roles. The results come from the skaters' end times and ContestTally instead,
 * and the arrow draws itself with its own camera.
 */
#include "game/tag.h"

#include <algorithm>
#include <cstdio>

#include "base/utils.h"
#include "game/hud.h"
#include "game/main.h"
#include "platform/reset.h"
#include "render/message.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/m3d.h"
#include "world/m3dutils.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

STagState gTag;

namespace {

constexpr int kJustifyCentre = 0, kJustifyLeft = 1, kJustifyRight = 2;
constexpr uint32_t kArrowModel = 0x4605a8d0;
// Ticks of the start before the first 'it' is chosen.
constexpr int kStartTicks = 600;
constexpr int kMaxPenaltyScore = 12000, kMaxPenalty = 120;

int Total(const CPelko* s) { return int(s->mPanel.mScore + s->mPanel.mLandedTotal); }

// Heading with 4096 to a turn: +z gives 0 and +x gives 1024. The mask wraps negative results, so
// -1024 becomes 3072.
int Heading(const CVector& v) { return (1024 - ratan2(v.vz, v.vx)) & 4095; }

} // namespace

CTagArrow::CTagArrow(int x, int y)
{
    mPos = CVector(x * 4096, (y - 20) * 4096, 0);
    mAngles = CSVector(384, 0, 0);
    mFlags |= ITEMFLAGS_SCALED;
    mScale = CSVector(1024, 1024, 1024);
    const int region = Spool_FindRegion("items");
    // Without the region the model lookup is skipped, and the arrow is left with no model bound.
    const int model = region >= 0 ? Spool_GetModel(kArrowModel, region) : -1;
    if (model >= 0) {
        BindFile(uint8_t(region), uint16_t(model));
    } else {
        DEBUG_printf("No tag arrow model\n");
    }
}

CTagArrow::~CTagArrow() = default;

void CTagArrow::Render()
{
    SCamera camera{};
    for (int i = 0; i < 3; i++)
        camera.CameraMatrix.m[i][i] = 4096;
    camera.CameraMatrix.t[2] = -100;
    camera.PosZ = -100;
    M3d_RenderSetupCameraOnly(&camera);
    CItem* rest = mNextItem;
    // Cuts the arrow off from the items behind it so that it is passed on as a list of one; the
    // link must be put back afterwards or those items would drop out of the list.
    mNextItem = nullptr;
    M3d_Render(this);
    mNextItem = rest;
}

void Tag_Init()
{
    gTag.It = GSkater[0];
    gTag.Runner = GSkater[1];
    gTag.Start = 0;
}

bool Tag_Running() { return gTag.Start == 2; }

void Tag_ShowPlayerMessage(CPelko* skater, const char* text)
{
    if (skater == nullptr)
        return;
    short dx = 0, dy = 0;
    // The view index joins player and split mode: player number 1 in split mode 1 asks for view 3.
    Panel_GetViewportOffset(skater->mPanel.mPlayerNum + 2 * GSplitMode, &dx, &dy);
    Mess_New(text, Hud_GoalMessageProgram(), 0, dx, dy);
}

void Tag_ShowRoles()
{
    Tag_ShowPlayerMessage(gTag.It, "YOU'RE IT");
    Tag_ShowPlayerMessage(gTag.Runner, "RUN AWAY");
}

void Tag_StartSequence()
{
    if (GGame != GAME_TAG || gTag.It == nullptr || gTag.Runner == nullptr)
        return;
    if (gTag.Start == 0) {
        Tag_ShowPlayerMessage(gTag.It, "10 SECONDS");
        Tag_ShowPlayerMessage(gTag.Runner, "10 SECONDS");
        gTag.Start = 1;
    } else if (gTag.Start == 1) {
        // Repeated on each call of this stage, so both skaters hold the same end time when the
        // chase begins.
        gTag.Runner->mEndTime = gTag.It->mEndTime;
        if (GClock > kStartTicks) {
            gTag.Start = 2;
            CPelko* one = GSkater[0];
            CPelko* two = GSkater[1];
            const int a = Total(one), b = Total(two);
            bool twoIsIt;
            if (a != b)
                twoIsIt = b < a;
            else
                twoIsIt = (Utils_Random(256) & 1) != 0;
            gTag.It = twoIsIt ? two : one;
            gTag.Runner = twoIsIt ? one : two;
            Tag_ShowRoles();
        }
    }
}

void Tag_Update()
{
    CPelko* it = gTag.It;
    CPelko* runner = gTag.Runner;
    if (it == nullptr || runner == nullptr || it->mBailing)
        return;
    const int d = CVector(it->mPos - runner->mPos).Length();
    // The reach grows with the score of 'it', from 150 up to 250 at 2000 points or more; a score
    // of 1000 gives 200.
    const int reach = 150 + int(std::min<uint32_t>(it->mPanel.mScore, 2000)) / 20;
    if (d >= reach)
        return;
    std::swap(gTag.It, gTag.Runner);
    // After the swap gTag.It is the skater just caught, who bails. The locals still name the old
    // roles, which does no harm below because both skaters are treated alike.
    gTag.It->Bail(0, 0);
    it->mPanel.mScore = runner->mPanel.mScore = 0;
    it->ClearHistory();
    runner->ClearHistory();
    Tag_ShowRoles();
}

int Tag_StatMod(CPelko* skater, int stat, int value)
{
    if (GGame != GAME_TAG) {
        DEBUG_printf("Not tag game in Tag_StatMod\n");
        return value;
    }
    if (skater == gTag.It || gTag.It == nullptr)
        return value;
    const int score = int(std::min<uint32_t>(gTag.It->mPanel.mScore, kMaxPenaltyScore));
    // One point of penalty per 100 points of score, at most 120. A score of 5000 gives 50, so a
    // stat of 80 drops to 30, while stat 3 loses 100 and may go below zero.
    const int p = score * kMaxPenalty / kMaxPenaltyScore;
    if (stat == 3)
        return value - 2 * p;
    return std::max(value - p, 0);
}

bool Tag_ClockDimmed(const CPelko* skater) { return Tag_Running() && skater != gTag.It; }

void Tag_DrawStats(CPelko*, int x, int y, int r, int g, int b, int wins, int losses, int streak)
{
    Mess_SetRGB(r, g, b);
    const struct {
        const char* label;
        int dy, value;
    } rows[] = {{"WINS", 68, wins}, {"LOSSES", 85, losses}, {"STREAK", 102, streak}};
    for (const auto& row : rows) {
        Mess_SetJustify(kJustifyLeft);
        Mess_DrawString(x + 20, y + row.dy, row.label);
        Mess_SetJustify(kJustifyRight);
        char text[16];
        std::snprintf(text, sizeof text, "%d", row.value);
        Mess_DrawString(x + 136, y + row.dy, text);
    }
}

void Tag_ShowResults()
{
    const CPelko* one = GSkater[0];
    const CPelko* two = GSkater[1];
    // A tie, or a missing skater, counts as a win for player one.
    const bool twoWins = one != nullptr && two != nullptr && two->mEndTime > one->mEndTime;
    Mess_SetJustify(kJustifyCentre);
    Mess_DrawString(256, 64, twoWins ? "PLAYER TWO WINS" : "PLAYER ONE WINS");
    Mess_DrawString(256, 96, twoWins ? "PLAYER ONE IS IT" : "PLAYER TWO IS IT");
    Mess_SetScale(224);
    const SContestTally& t = ContestTally;
    // One skater's losses are the other's wins, so the two calls pass the same pair in opposite
    // order.
    Tag_DrawStats(GSkater[0], 30, 66, 128, 128, 128, t.Wins[0][0], t.Wins[1][0], t.Streak[0]);
    Tag_DrawStats(GSkater[1], 286, 66, 128, 128, 128, t.Wins[1][0], t.Wins[0][0], t.Streak[1]);
    Mess_SetJustify(kJustifyCentre);
}

int Tag_ArrowYaw(const CVector& camera, const CVector& it, const CVector& runner)
{
    CVector a = it - camera;
    CVector b = runner - it;
    // Height is dropped before normalizing, so the yaw depends on the ground directions alone. If
    // the camera faces 'it' along +z and the runner is toward +x from there, the result is 1024, a
    // quarter turn.
    a.vy = b.vy = 0;
    M3dUtils_Normalize(&a);
    M3dUtils_Normalize(&b);
    return (Heading(b) - Heading(a)) & 4095;
}

void Tag_ResetForTest() { gTag = {}; }
CORVEL_RESET("tag", 597, Tag_ResetForTest)
