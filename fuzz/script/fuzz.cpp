// Script harness: every input is the script of a script object, of a script
// point and of a platform in a trigger file. The object and then the platform
// run a few frames with a skater, a camera and signals about; every read must
// stay inside the node it runs in, no write may leave its array, and each must
// go cleanly.
#include <cstdint>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/utils.h"
#include "game/init.h"
#include "world/objects/baddy.h"
#include "world/objects/bit.h"
#include "world/objects/camera.h"
#include "world/objects/platform.h"
#include "world/objects/scriptob.h"
#include "world/objects/trig.h"
#include "render/fade.h"
#include "world/skater/pelko.h"
#include "support.h"
#include "support/exit_trap.h"
#include "support/trigfile.h"

namespace {

constexpr size_t kMaxInput = 1024;
constexpr int kFrames = 6;

fixture::Bytes BuildFile(const uint8_t* data, size_t size)
{
    fixture::Script script;
    for (size_t i = 0; i + 1 < size; i += 2)
        script << int(data[i] | data[i + 1] << 8);
    fixture::TrigFile file;
    file.addScriptObject(script, {2});
    file.addScriptPoint(script, {0, 3});
    file.addNode(NODE_WAYPOINT, {0, 1});
    file.addScriptObject(fixture::Script{C_END}, {});
    file.addObjectPoint(NODE_OBJECTPOINT, 402, {2}, {}, fixture::TrigFile::scriptObjectData(script));
    return file.bytes();
}

void ResetWorld()
{
    Init_SetupHeaps(16);
    Trig_ResetForTest();
    Ob_ResetForTest();
    Baddy_ResetForTest();
    Bit_ResetForTest();
    Fade_ResetForTest();
    Globals_ResetForTest();
    Utils_SeedRandom(312921176);
    pCurrentPelko = nullptr;
}

constexpr uint16_t kPlatformNode = 4;

bool ScriptInsideItsNode(const CBaddy* o)
{
    if (!o->mpScriptStart)
        return true;
    const auto* p = reinterpret_cast<const uint8_t*>(o->mpScript);
    return p >= o->mpScriptStart && p <= o->mpScriptEnd;
}

void RunObject()
{
    auto* skater = new CPelko;
    skater->mPos = CVector(100 << 12, 0, 100 << 12);
    new CCamera(skater, 0);

    CVector pos;
    const auto* after = static_cast<const uint8_t*>(Trig_GetPosition(&pos, 0));
    FUZZ_CHECK(after != nullptr, "the script object's node has no position");
    auto* o = new CScriptObject(after - 12, 0);
    FUZZ_CHECK(NumBaddies == 1, "one object counted");
    for (int frame = 0; frame < kFrames && !o->IsDead(); ++frame) {
        if (frame & 1)
            o->mInputFlags |= INPUT_SIGNAL;
        ++GFrameCount;
        o->AI();
        FUZZ_CHECK(ScriptInsideItsNode(o), "script position outside its node");
        FUZZ_CHECK(o->mEyeHeight == 0 && o->mWait <= 0xFFFF, "a write left its array");
        FUZZ_CHECK(o->mRainCount == 0 || o->mpRain != nullptr, "rain count without drops");
    }
    // Pulses to the two object nodes make one more object each, suspended at
    // once (their flag lists are empty); nothing else may appear.
    while (SuspendedList) {
        CBody* made = SuspendedList;
        FUZZ_CHECK(made != o && (made->mNode == 0 || made->mNode == 3 || made->mNode == kPlatformNode),
                   "a pulse made something else");
        delete made;
    }
    // The object may have signalled or killed nothing else: only it is in the list.
    FUZZ_CHECK(BaddyList == o && o->mNextItem == nullptr, "the object list changed");
    const int bitsBefore = BitCount;
    const int owned = (o->mpJet ? 1 : 0) + o->mRainCount;
    delete o;
    FUZZ_CHECK(NumBaddies == 0 && BaddyList == nullptr, "the object did not go");
    FUZZ_CHECK(BitCount == bitsBefore - owned, "owned bits left behind");
    delete CameraList;
    skater->DeleteFrom(&MechList);
    delete skater;
}

// The platform runs the same script with its own opcodes and variables first,
// then whatever it turned into (a mover, a kicked prop, a broken platform).
void RunPlatform()
{
    auto* skater = new CPelko;
    skater->mPos = CVector(100 << 12, 0, 100 << 12);
    // Made asleep, as a pulse makes it, then woken.
    auto* p = dynamic_cast<CPlatform*>(Trig_CreateObject(kPlatformNode));
    FUZZ_CHECK(p != nullptr && SuspendedList == p, "the platform is made");
    p->UnSuspend();
    FUZZ_CHECK(EnvironmentalObjectList == p, "the platform joins its list");
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame & 1)
            p->mInputFlags |= INPUT_SIGNAL;
        if (frame == 3) {
            skater->mOldPos = p->mPos - CVector(30 << 12, 0, 0);
            skater->mPos = p->mPos;
            skater->mVel = CVector(30 << 12, 0, 0);
            Platform_CheckBouncy(skater);
        }
        ++GFrameCount;
        p->AI();
        FUZZ_CHECK(ScriptInsideItsNode(p), "platform script position outside its node");
        FUZZ_CHECK(p->mEyeHeight == 0 && p->mWait <= 0xFFFF, "a write left its array");
    }
    p->Hit(0, ZeroVector, 1000);
    while (SuspendedList) {
        CBody* made = SuspendedList;
        FUZZ_CHECK(made->mNode == 0 || made->mNode == 3 || made->mNode == kPlatformNode, "a pulse made something else");
        delete made;
    }
    while (BaddyList)
        delete BaddyList;
    delete p;
    FUZZ_CHECK(EnvironmentalObjectList == nullptr && NumBaddies == 0, "the platform did not go");
    Bit_KillAll();
    skater->DeleteFrom(&MechList);
    delete skater;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::TakeGameBlock();
    if (size > kMaxInput)
        return 0;
    ResetWorld();
    fuzz::WriteFile("data/level.trg", BuildFile(data, size));
    FileIO_Init();
    Trig_LoadFile("level");
    try {
        RunObject();
        RunPlatform();
    } catch (const ExitCalled&) {
        // Only an allocation the level's rain cannot get ends the program.
    }
    Trig_ResetForTest();
    return 0;
}
