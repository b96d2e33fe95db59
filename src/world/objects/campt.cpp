#include "world/objects/campt.h"

#include <cstring>

#include "base/utils.h"
#include "pc/d3dtimer.h"
#include "platform/reset.h"
#include "render/m3ddefs.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/m3d.h"
#include "world/objects/camera.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"

SCamPtState gCamPt;

namespace {

constexpr int kMaxDistance = 9000;
// A point left is not taken back sooner than this (game ticks).
constexpr int kReturnTicks = 60;
// Frames out of sight before the current point is excluded from the search.
constexpr int kUnseenFrames = 10;
// Eye height above the skater's feet, whole units along its up axis.
constexpr int kEyeHeight = 110;

// A follow point's framing: projection, horizontal distance, height (negative
// up), pitch (looking down) and the camera's turn about y.
struct SProfile {
    int projection, distance, height, pitch, yaw;
};
constexpr SProfile kProfiles[7] = {
    {2410, 245, -215, 70, 0},    // 0
    {2930, 175, -50, 17, 0},     // 1
    {3410, 290, -150, 108, 0},   // 2
    {0, 0, 0, 0, 0},             // 3: the framing stays
    {2410, 245, -215, 70, 2048}, // 4
    {2930, 195, -50, 17, 2048},  // 5
    {3410, 290, -150, 108, 2048} // 6
};

int16_t Rd16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }

// The kind and profile words after a camera point's position; a node too
// short to hold them is a follow point that leaves the framing alone.
void ReadKindProfile(int node, int* kind, int* profile)
{
    *kind = 0;
    *profile = -1;
    CVector pos;
    const auto* after = static_cast<const uint8_t*>(Trig_GetPosition(&pos, uint16_t(node)));
    STrigNodeSpan span;
    if (after == nullptr || !Trig_GetNodeSpan(node, &span) || after < span.start || span.end - after < 4)
        return;
    *kind = Rd16(after);
    *profile = Rd16(after + 2);
}

CVector PointPos(int index)
{
    CVector pos;
    Trig_GetPosition(&pos, uint16_t(gCamPt.Points[index].Node));
    return pos;
}

void ApplyProfile(CCamera* camera, int profile)
{
    camera->mLookYaw = 0;
    if (profile < 0 || profile > 6 || profile == 3)
        return;
    const SProfile& p = kProfiles[profile];
    if (pCurrentViewport != nullptr)
        pCurrentViewport->Projection = uint16_t(p.projection);
    CameraDistance = p.distance;
    CameraHeight = p.height;
    CameraPitch = p.pitch;
    camera->mLookYaw = p.yaw;
}

// Zooms in on the skater as it moves away from a fixed point, and pushes the
// fog out by the same distance so the skater is never fogged out.
void ApplyFixed(const CPelko* skater, const SCamPtChooser& c)
{
    const int d = Utils_Dist(&skater->mPos, &c.Pos);
    const int clamped = d < 450 ? 450 : d > 2400 ? 2400 : d;
    const int zoom = int(gCamPt.Points[c.Current].Flags & 0xFF);
    if (pCurrentViewport != nullptr)
        pCurrentViewport->Projection = uint16_t(zoom * 34130 / clamped);
    DpqMin = d + LevelDpqMin;
    DpqMax = DpqMin + (LevelDpqMax - LevelDpqMin);
}

} // namespace

CCamPtHolder::CCamPtHolder(uint32_t* frames) : mpFrames(frames) {}
CCamPtHolder::~CCamPtHolder() { mpFrames = nullptr; }

void CamPt_Reset() { gCamPt.Count = 0; }

void CamPt_Init()
{
    gCamPt.Count = 0;
    CameraDistance = 290;
    CameraHeight = -150;
    CameraPitch = 108;
}

void CamPt_Add(int node)
{
    ASSERT_HERE(gCamPt.Count < kMaxCamPts, "Too many camera points!");
    if (gCamPt.Count >= kMaxCamPts)
        return;
    CVector pos;
    Trig_GetPosition(&pos, uint16_t(node));
    gCamPt.Points[gCamPt.Count] = {int16_t(node), 0};
    gCamPt.Count += 1;
}

void CamPt_ResetChooser(int which) { gCamPt.Choosers[which == 0 ? 0 : 1] = SCamPtChooser(); }

void CamPt_Choose(CPelko* skater)
{
    if (skater == nullptr || skater->mpCamera == nullptr)
        return;
    CCamera* camera = skater->mpCamera;
    const CVector eye(skater->mPos.vx + kEyeHeight * skater->mUp.vx, skater->mPos.vy + kEyeHeight * skater->mUp.vy,
                      skater->mPos.vz + kEyeHeight * skater->mUp.vz);
    SCamPtChooser& c = gCamPt.Choosers[skater == GSkater[0] ? 0 : 1];

    if (Utils_LineOfSight(&eye, &camera->mPos)) {
        c.Unseen = 0;
    } else if (++c.Unseen > kUnseenFrames) {
        c.Blocked = c.Current;
    }

    // The nearest point; the best before the last improvement is the runner-up.
    int best = -1, runner = -1;
    uint32_t bestDist = 0x7FFFFFFF, runnerDist = 0x7FFFFFFF;
    CVector bestPos, runnerPos;
    for (int i = 0; i < gCamPt.Count; i++) {
        if (i == c.Blocked)
            continue;
        const CVector pos = PointPos(i);
        const auto d = uint32_t(Utils_ApproxDist(&skater->mPos, &pos));
        if (d < bestDist) {
            runner = best;
            runnerDist = bestDist;
            runnerPos = bestPos;
            best = i;
            bestDist = d;
            bestPos = pos;
        }
    }
    if (best != -1 && best != c.Current && !Utils_LineOfSight(&eye, &bestPos)) {
        if (runner == c.Current || runner == -1) {
            best = -1;
        } else if (Utils_LineOfSight(&eye, &runnerPos)) {
            best = runner;
            bestDist = runnerDist;
            bestPos = runnerPos;
        } else {
            best = -1;
        }
    }
    if (bestDist > uint32_t(kMaxDistance))
        best = -1;

    const int now = GameVblanks.load();
    if (best != -1 && best != c.Current && !(best == c.Previous && now < c.Time + kReturnTicks)) {
        int kind = 0, profile = 0;
        ReadKindProfile(gCamPt.Points[best].Node, &kind, &profile);
        uint32_t zoom = uint32_t(10 * (5 + Utils_Random(5)));
        if (bestDist > 4000)
            zoom = (10000 - bestDist) * 30 / 6000 + 10;
        gCamPt.Points[best].Flags = (kind == 1 ? CAMPT_FIXED : CAMPT_FOLLOW) | (zoom & 0xFF);
        c.Time = now;
        c.Previous = c.Current;
        c.Current = best;
        c.Pos = bestPos;
        if (kind == 1) {
            camera->SetMode(CAMERAMODE_NO_BIG_AIR);
            camera->SetTarget(skater);
            camera->SetTripodPoint(bestPos);
        } else {
            camera->SetMode(CAMERAMODE_NORMAL);
            camera->SetTarget(skater);
            camera->SetTripod(skater);
            c.Profile = profile;
        }
    }

    if (c.Current < 0 || c.Current >= gCamPt.Count)
        return;
    if (gCamPt.Points[c.Current].Flags & CAMPT_FIXED)
        ApplyFixed(skater, c);
    else
        ApplyProfile(camera, c.Profile);
}

void CamPt_ResetForTest() { gCamPt = SCamPtState(); }
CORVEL_RESET("campt", 555, CamPt_ResetForTest)
