// Trick-script harness: every input is a script, placed last in a trick file
// and run by a skater for a bounded number of frames, with its animation and
// situation changing between frames. The script's position and its return
// position must stay inside the file or at its end (a gosub as the last command
// returns there, and the script stops on the next command read); the scripts it
// queues must start inside it; stepping over the commands must move on and stay
// inside it.
#include <cstdint>
#include <string>

#include "base/utils.h"
#include "game/init.h"
#include "pc/pad.h"
#include "runtime/globals.h"
#include "support.h"
#include "support/exit_trap.h"
#include "support/trickfile.h"
#include "world/objects/ob.h"
#include "world/skater/pelko.h"
#include "world/skater/trick.h"
#include "world/skater/trickscript.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr int kFrames = 48;

// A queued script starts on a command inside the file; a position (where the
// script goes on, or returns to) may also be the file's end, where the next
// command read stops the script.
bool InsideOrNull(const char* p, int bytes) { return p == nullptr || Trick_Inside(p, bytes); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::TakeGameBlock();
    if (size == 0 || size > kMaxInput)
        return 0;
    Init_SetupHeaps(16);
    Trick_ResetForTest();
    Utils_SeedRandom(312921176);
    GClock = 1000;
    fixture::TrickFile f = fixture::StandardTrickFile();
    f.scripts(fixture::TrickAsm().label("fuzz").raw(std::string(reinterpret_cast<const char*>(data), size)));
    const int start = f.layout().labels.at("fuzz");
    fixture::Bytes image = f.bytes();
    Trick_SetFileForTest(image.data(), int(image.size()));
    const char* end = image.data() + image.size();

    for (const char* p = image.data() + start; p < end;) {
        const char* next = TrickScript_SkipCommand(p);
        FUZZ_CHECK(next > p && next <= end, "a command step leaves the file");
        p = next;
    }

    auto* skater = new CPelko;
    skater->mpPad = &Pad[0];
    try {
        skater->BeginTrick(image.data() + start);
        for (int frame = 0; frame < kFrames && skater->mTrickScriptRunning; frame++) {
            TrickScript_Run(skater);
            // The end of the file is where a last command leaves it; the next
            // frame stops there.
            FUZZ_CHECK(!skater->mTrickScriptRunning || Trick_Inside(skater->mpTrickScript, 0),
                       "the script position left the file");
            FUZZ_CHECK(InsideOrNull(skater->mpTrickReturn, 0), "the return position left the file");
            FUZZ_CHECK(InsideOrNull(skater->mQueuedLanding, 1) && InsideOrNull(skater->mQueuedJumpTrick, 1),
                       "a queued script outside the file");
            // The animation moves on and the situation changes.
            skater->mFrame = int16_t(skater->mFrame + 1);
            skater->mAnimFinished = uint8_t(frame % 7 == 6);
            skater->mGrinding = frame % 3 == 0;
            skater->mPhysicsState = EPhysicsState(frame % 10);
            for (int& rate : skater->mScriptTurnRate)
                rate = 0;
            GClock += 2;
        }
    } catch (const ExitCalled&) {
        // Only running out of game memory ends the program.
    }
    delete skater;
    Trick_ResetForTest();
    return 0;
}
