/*
 * Runs a script for an invisible object placed by a level node, giving it sounds, a smoke jet and
 * rain around the lead skater. The constructor finds position, angles and script inside the node's
 * data and links the object into BaddyList. AI then runs once per frame: it counts signals,
 * resumes the script when its wait is over, refreshes the looping sound and moves the rain. The
 * script acts through ExecuteCommand, which creates or replaces the one jet, the one rain array
 * and the one loop sound that the object owns until its destructor releases them.
 */
#include "world/objects/scriptob.h"

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "world/objects/beam.h"
#include "world/objects/bit.h"
#include "world/objects/ribbon.h"
#include "world/skater/pelko.h"

namespace {

// Takes the caller's line so that a failed assertion points at the command at fault and not at
// this helper.
void report(int line, bool ok, const char* message)
{
    DEBUG_SetAssertSite(__FILE__, line);
    ASSERTER(ok, "%s", message);
}

constexpr uint32_t kJetTexture = 0xCCE0187Cu;
constexpr uint32_t kJet2Texture = 0x68B7B136u;
constexpr uint32_t kDropHeadColour = 0x50504040u; // (64, 64, 80), gouraud line
constexpr uint32_t kDropTailColour = 0x50201010u; // (16, 16, 32)

// Converts whole units to fixed point with 12 fraction bits, so 1 becomes 4096. The shift is done
// unsigned because shifting a negative int left is not defined in older C++; -1 still comes out as
// -4096.
CVector whole(int x, int y, int z)
{
    return CVector(int32_t(uint32_t(x) << 12), int32_t(uint32_t(y) << 12), int32_t(uint32_t(z) << 12));
}

// Somewhere 801 to 1200 units above the skater, within 1200 across.
CVector dropStart(const CBody* lead)
{
    const int x = Utils_Random(2400) - 1200;
    // Y grows downwards, so -1200 to -801 is above the skater.
    const int y = Utils_Random(400) - 1200;
    const int z = Utils_Random(2400) - 1200;
    return lead->mPos + whole(x, y, z);
}

CVector halfCameraVelocity()
{
    // Without a camera the drops hang straight.
    if (!CameraList)
        return CVector();
    const CVector& v = CameraList->mVel;
    return CVector(v.vx >> 1, v.vy >> 1, v.vz >> 1);
}

} // namespace

CScriptObject::CScriptObject(const void* nodeData, uint16_t node)
{
    mpCreator = pCurrentPelko;
    // The object reads its position, angles and script only inside its node.
    const auto* data = static_cast<const uint8_t*>(nodeData);
    // Comes first because the check below needs the node's script bounds.
    SetScriptNode(node);
    // Position and angles fill the first 18 bytes and the script follows them, so all 18 must lie
    // before the end of the node.
    if (mpScriptStart && data >= mpScriptStart && data <= mpScriptEnd && mpScriptEnd - data >= 18) {
        SquirtAngles(SquirtPos(data));
        mpScript = reinterpret_cast<const uint16_t*>(data + 18);
    } else {
        DEBUG_printf("Script object of node %d has no data in its node\n", int(node));
        SetScriptBounds(nullptr, nullptr, nullptr);
        mpScript = nullptr;
    }
    mLoopSoundPeriod = -1;
    StartScript();
    mNode = node;
    DontDisplay();
    NotTargettable();
    AttachTo(&BaddyList);
    mRMinor = 0;
    mType = 203;
}

CScriptObject::~CScriptObject()
{
    DeleteFrom(&BaddyList);
    if (mLoopSound != 0)
        SFX_Stop(mLoopSound);
    delete mpJet;
    mpJet = nullptr;
    DeleteRain();
}

void CScriptObject::DeleteRain()
{
    if (!mpRain)
        return;
    for (int i = 0; i < mRainCount; ++i)
        delete mpRain[i].mpDrop;
    Mem_DeleteAligned(mpRain);
    mpRain = nullptr;
    mRainCount = 0;
}

void CScriptObject::PlaceDrop(SRainDrop& drop, const CVector& head) const
{
    drop.mpDrop->mpPoints[0].mPos = head;
    drop.mpDrop->mStart = head - drop.mVel + halfCameraVelocity();
}

void CScriptObject::StartRain(int count)
{
    // A second rain replaces the first instead of losing its drops.
    DeleteRain();
    // The old rain is already gone here, so a count of 0 simply stops it.
    const CBody* lead = Baddy_LeadSkater();
    // The count is signed: a negative one makes no rain.
    if (!lead || count <= 0)
        return;
    mpRain = static_cast<SRainDrop*>(Mem_NewAligned(unsigned(count) * sizeof(SRainDrop), 0, 1));
    mRainCount = uint16_t(count);
    for (int i = 0; i < count; ++i) {
        SRainDrop& drop = mpRain[i];
        const CVector head = dropStart(lead);
        // Sideways drift is -8 to 7 units a frame and the fall 48 to 95.
        const int vx = Utils_Random(16) - 8;
        const int vy = Utils_Random(48) + 48;
        const int vz = Utils_Random(16) - 8;
        drop.mVel = whole(vx, vy, vz);
        drop.mpDrop = new CGPolyLine(1);
        drop.mpDrop->mProtected = 1;
        drop.mpDrop->mpPoints[0].mColour = kDropHeadColour;
        drop.mpDrop->mStartColour = kDropTailColour;
        drop.mpDrop->SetSemiTrans();
        PlaceDrop(drop, head);
    }
}

void CScriptObject::StartJet(uint32_t texture)
{
    // The declarators run left to right, so the words are read in script order. A script that ends
    // too early leaves the existing jet alone.
    const uint16_t length = ReadWord(), damage = ReadWord(), r = ReadWord(), g = ReadWord(), b = ReadWord(),
                   scroll = ReadWord();
    if (mScriptOverrun)
        return;
    report(__LINE__, mpJet == nullptr, "C_SMOKEJET_ON command with existing jet");
    delete mpJet;
    mpJet = new CBeamRibbon(mPos, mAngles, length, 0xFFFF, damage, r, g, b, uint8_t(scroll), texture);
    mpJet->mProtected = 1;
}

int CScriptObject::ExecuteCommand(uint16_t word)
{
    switch (word) {
    case C_SMOKEJET_ON: StartJet(kJetTexture); return 1;
    case C_SMOKEJET2_ON: StartJet(kJet2Texture); return 1;
    case C_SMOKEJET_ON_4:
        // These four words are dropped, but must be read to bring the script to the six that
        // StartJet takes.
        for (int i = 0; i < 4; ++i)
            ReadWord();
        StartJet(kJetTexture);
        return 1;
    case C_SMOKEJET_OFF:
        report(__LINE__, mpJet != nullptr, "C_SMOKEJET_OFF command with no jet");
        delete mpJet;
        mpJet = nullptr;
        return 1;
    case C_RAIN: {
        const int count = GetScriptValue();
        if (!mScriptOverrun)
            StartRain(count);
        return 1;
    }
    case C_MOVE_TO_PLAYER:
        if (const CBody* lead = Baddy_LeadSkater())
            mPos = lead->mPos;
        return 1;
    case C_SOUND_ON: {
        const uint16_t id = ReadWord();
        // There is one handle for the loop sound, so the old sound has to stop before its handle
        // is overwritten.
        if (mLoopSound != 0)
            SFX_Stop(mLoopSound);
        mLoopSound = SFX_PlayX(id, 8192, 0);
        // -1 keeps AI from refreshing this sound by position.
        mLoopSoundPeriod = -1;
        mLoopSoundVolume = ScriptLoopSoundVolume;
        return 1;
    }
    case C_POSITIONAL_SOUND_ON: {
        const uint16_t id = ReadWord();
        const uint16_t period = ReadWord();
        if (mLoopSound != 0)
            SFX_Stop(mLoopSound);
        // The period is in frames: with 4, AI refreshes the sound on frames 0, 4, 8 and so on.
        mLoopSoundPeriod = period;
        mLoopSound = SFX_PlayPositional(id, &mPos, 0);
        mLoopSoundVolume = ScriptLoopSoundVolume;
        return 1;
    }
    case C_SOUND_OFF:
        if (mLoopSound != 0)
            SFX_Stop(mLoopSound);
        mLoopSound = 0;
        return 1;
    case C_SET_FLAG_100:
        if (ReadWord() != 0)
            SetScriptFlags(0x100);
        else
            ClearScriptFlags(0x100);
        return 1;
    default: return CBaddy::ExecuteCommand(word);
    }
}

void CScriptObject::SetVariable(uint16_t code) { CBaddy::SetVariable(code); }

void CScriptObject::AI()
{
    DontDisplay();
    // Taken before the signal bit is cleared, so the snapshot still shows a signal that arrived
    // for this frame.
    mInputSnapshot = mInputFlags;
    if (mInputFlags & INPUT_SIGNAL) {
        ++mSignalCount;
        mInputFlags &= uint16_t(~INPUT_SIGNAL);
    }
    // A wait of 3 skips three frames and the script resumes on the fourth. Once the script has
    // stopped, the object dies.
    if (mScriptRunning) {
        if (mWait != 0)
            --mWait;
        else
            RunScript(mpScript);
    } else {
        Die();
    }

    // A period of 0 would divide by zero: only frame 0 is a multiple of it.
    if (mLoopSoundPeriod != -1 && (mLoopSoundPeriod == 0 ? GFrameCount == 0 : GFrameCount % mLoopSoundPeriod == 0)) {
        // The volume is global, so it is scaled for this one call and put back for all other
        // sounds.
        const int32_t saved = SfxVolume;
        SfxVolume = SfxVolume * mLoopSoundVolume / 100;
        SFX_UpdatePositional(mLoopSound, &mPos, 0);
        SfxVolume = saved;
    }

    const CBody* lead = Baddy_LeadSkater();
    if (mpRain && lead) {
        for (int i = 0; i < mRainCount; ++i) {
            SRainDrop& drop = mpRain[i];
            CVector head = drop.mpDrop->mpPoints[0].mPos + drop.mVel;
            // A drop below the skater's shadow height starts again above the skater's present
            // position with its old velocity, which lets the rain follow the skater without new
            // allocations.
            if (head.vy > lead->mShadowPos.vy)
                head = dropStart(lead);
            PlaceDrop(drop, head);
        }
    }
}
