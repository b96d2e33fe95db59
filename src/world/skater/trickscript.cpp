/*
 * Interprets the byte-coded trick scripts that drive a skater's animation, scoring, sound and
 * movement. BeginTrick points the skater at a script and clears the last trick's state;
 * TrickScript_Run then executes commands until one waits, gives up the frame or ends the script.
 * The skater's mpTrickScript is the program counter: it moves past a command before that command
 * runs, a jump overwrites it, and a waiting command puts it back so that it is tested again on the
 * next call. Lengths come from one table shared with TrickScript_SkipCommand, and jump targets are
 * offsets into the trick file.
 */
#include "world/skater/trickscript.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/sfx.h"
#include "base/utils.h"
#include "pc/pad.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/gte.h"
#include "runtime/matrix.h"
#include "world/m3dutils.h"
#include "world/skater/panel.h"
#include "world/skater/pelko.h"
#include "world/skater/physics.h"
#include "world/skater/trick.h"

namespace {

// Bytes of each command, opcode included; 0 for the undefined ones and for
// the two of variable length (the name and the random jump).
struct SCommandLengths {
    int8_t bytes[88] = {};
    // Fills in three bytes, an opcode and one short, as the default, so the exceptions have to
    // come after that loop. Lengths must agree with the operands TrickScript_Run reads: 2 is a
    // single byte operand, 4 a byte and a short, and 5, 7 and 9 are two, three and four shorts.
    constexpr SCommandLengths()
    {
        for (int op = 1; op <= 87; op++)
            bytes[op] = 3;
        for (int op :
             {2, 3, 7, 12, 19, 20, 22, 26, 28, 30, 32, 34, 44, 48, 49, 50, 51, 53, 59, 60, 62, 70, 74, 77, 86, 87})
            bytes[op] = 1;
        for (int op : {82, 85})
            bytes[op] = 2;
        bytes[76] = 4;
        for (int op : {23, 55, 71, 72})
            bytes[op] = 5;
        for (int op : {15, 43, 56, 69})
            bytes[op] = 7;
        bytes[79] = 9;
        for (int op : {4, 5, 6, 8, int(TRICK_SET_NAME), int(TRICK_RANDOMGOTO)})
            bytes[op] = 0;
    }
};
constexpr SCommandLengths kCommandLengths;

// An opcode byte above 127 arrives here as a negative number and gets 0, like the undefined ones,
// instead of indexing before the table.
constexpr int CommandLength(int op) { return op >= 0 && op <= 87 ? kCommandLengths.bytes[op] : 0; }

// The byte at p, or 0 outside the loaded file (for the error report).
int ByteNear(const char* p) { return Trick_Inside(p, 1) ? int(int8_t(*p)) : 0; }

} // namespace

int TrickScript_ReadByte(const char** p)
{
    const int v = uint8_t(**p);
    *p += 1;
    return v;
}

// Low byte first and sign-extended, so FE FF reads as -2, while TrickScript_ReadByte gives 0 to
// 255. Building the value from bytes lets operands lie at odd addresses.
int TrickScript_ReadShort(const char** p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(*p);
    *p += 2;
    return int16_t(uint16_t(b[0] | b[1] << 8));
}

// Returns the address after the command at p without running it. For a script outside the loaded
// file there is no end to check against, and the lengths are taken as they stand.
const char* TrickScript_SkipCommand(const char* p)
{
    // Inside the loaded file a command never reaches past its end: a scan
    // over a broken script stops there.
    const bool inFile = Trick_Inside(p, 1);
    const char* end = inFile ? GTricks + gTrick.GTricksSize : nullptr;
    const int op = int(int8_t(*p));
    int length = CommandLength(op);
    if (op == TRICK_SET_NAME) {
        const char* s = p + 1;
        if (inFile) {
            // A name with no terminator skips to the end of the file. TrickScript_Run recognises
            // this by the byte before the returned address not being zero.
            const void* zero = std::memchr(s, 0, size_t(end - s));
            return zero ? static_cast<const char*>(zero) + 1 : end;
        }
        return s + std::strlen(s) + 1;
    }
    if (op == TRICK_RANDOMGOTO) {
        if (inFile && !Trick_Inside(p, 3))
            return end;
        const char* q = p + 1;
        const int n = TrickScript_ReadShort(&q);
        // Opcode, count and then one short per target: 3 targets make 9 bytes. A negative count is
        // taken as 0, so the length stays at least 3 and a scan moves forward.
        length = 3 + 2 * (n > 0 ? n : 0);
    } else if (length == 0) {
        DEBUG_printf("Script Error %d\n", op);
        ASSERT_HERE(false, "Undefined Script command or script parse error\n%d %d %d %d >%d< %d %d %d\n",
                    ByteNear(p - 4), ByteNear(p - 3), ByteNear(p - 2), ByteNear(p - 1), op, ByteNear(p + 1),
                    ByteNear(p + 2), ByteNear(p + 3));
        // Steps over the single byte, so that a scan which goes on after the report still makes
        // progress.
        length = 1;
    }
    if (inFile && end - p < length)
        return end;
    return p + length;
}

// Turns a script's frame operand into a frame number. The marker value means the target frame,
// zero and up is an absolute frame held to the last one, and a negative value counts back from the
// target against the play direction. With 20 frames, 25 gives 19; -3 gives 16 when playing
// forwards to 19, and 3 when playing backwards to 0.
int TrickScript_FrameIndex(CPelko* skater, int f)
{
    if (f == kTrickFrameRangeEnd)
        return skater->mTargetFrame;
    const int last = skater->mNumFrames - 1;
    // With no frames at all last is -1, and the result is 0 instead of a negative frame.
    if (f >= 0)
        return f < last ? f : (last > 0 ? last : 0);
    if (skater->mAnimDir > 0) {
        const int v = skater->mTargetFrame + f;
        return v < 0 ? 0 : v;
    }
    const int v = skater->mTargetFrame - f;
    return v > last ? last : v;
}

// Only prepares the state; no command runs until TrickScript_Run is called. The points and name
// set here stand until the script sets its own, and a script queued by the previous trick is
// dropped.
void CPelko::BeginTrick(const char* script)
{
    mInTrick = 1;
    mTrickMayLand = 0;
    mTweakCount = 0;
    mTweakLimit = 0;
    // A trick cut short inside a gosub would otherwise leave its return address behind, and the
    // new script's first gosub would look nested.
    mpTrickReturn = nullptr;
    mTrickScriptRunning = 1;
    mQueuedLanding = nullptr;
    mQueuedJumpTrick = nullptr;
    mpTrickScript = script;
    mGrindBailType = 0;
    mBailType = 0;
    mGrindAllowance = 0;
    // The speed that TRICK_ANIMSPEED gives for an operand of 30: 30 * 131072 / 60 = 65536.
    SetAnimSpeed(65536);
    mTrickPoints = 123;
    mpTrickName = "Trick";
    mQueuedManual = nullptr;
}

namespace {

// Indexed by opcode. A null name also marks the opcode as undefined for TrickScript_Run, so a new
// command needs a name here, a length in the table and a case in the switch.
const char* const kOpNames[88] = {
    nullptr,
    "TRICK_ANIM",
    "TRICK_PLAY_FORWARDS",
    "TRICK_REVERSE",
    nullptr,
    nullptr,
    nullptr,
    "TRICK_EXIT",
    nullptr,
    "TRICK_SKIPFRAME",
    "TRICK_SET_SCORE",
    "TRICK_SET_NAME",
    "TRICK_DISPLAY",
    "TRICK_WAIT_FRAME",
    "TRICK_FREEZE",
    "TRICK_VELOCITY",
    "TRICK_EXTEND_TO",
    "TRICK_HOLD_TWEAK",
    "TRICK_GOTO_HELD",
    "TRICK_PAUSE_ANIM",
    "TRICK_CONTINUE_ANIM",
    "TRICK_GOTO",
    "TRICK_FRAMEDONE",
    "TRICK_TWEAK",
    "TRICK_PINGPONG",
    "TRICK_SETOFF",
    "TRICK_WAITRAIL",
    "TRICK_RAILFLIP",
    "TRICK_LOOP",
    "TRICK_ANIMSPEED",
    "TRICK_BAIL",
    "TRICK_DEBUG",
    "TRICK_DONE",
    "TRICK_TURN",
    "TRICK_MIRROR",
    "TRICK_GRINDTWEAK",
    "TRICK_IFPARALLEL",
    "TRICK_IFBACKWARDS",
    "TRICK_IFRIGHTORRAIL",
    "TRICK_IFFRONTSIDE",
    "TRICK_GRINDIFFLIPPED",
    "TRICK_RAILSPARKS",
    "TRICK_SETJUMP",
    "TRICK_ROTATE",
    "TRICK_WAITROTATE",
    "TRICK_RAILSLACK",
    "TRICK_HEAVYFRICTION",
    "TRICK_IFINAIR",
    "TRICK_BLOODSPLAT",
    "TRICK_BAILDONE",
    "TRICK_BOARDON",
    "TRICK_BOARDOFF",
    "TRICK_IFBADLEDGE",
    "TRICK_FLIPAFTER",
    "TRICK_PLAYSFX",
    "TRICK_PLAYSFX2",
    "TRICK_PLAYSFX3",
    "TRICK_RANDOMGOTO",
    "TRICK_IFFRONTSIDE", // the switch test traces under this name
    "TRICK_NoSpin",
    "TRICK_CanSpin",
    "TRICK_GOSUB",
    "TRICK_RETURN",
    "TRICK_SETOFF", // so does the grind bail
    "TRICK_SETBAIL",
    "TRICK_IFLEDGE",
    "TRICK_MOVESIDEWAYS",
    "TRICK_IFFLIPPED",
    "TRICK_GRAVITY",
    "TRICK_VIBRATE",
    "TRICK_DUST",
    "TRICK_IFSPEEDGT",
    "TRICK_IFFRAME",
    "TRICK_HANDPLANTCORRECTION",
    "TRICK_HANDPLANTEND",
    "TRICK_IFFORWARDS",
    "TRICK_IFPHYSICSSTATE",
    "TRICK_ROTATEAFTER",
    "TRICK_IFNOLLIE",
    "TRICK_LIPSND",
    "TRICK_CATEGORY",
    "TRICK_COST",
    "TRICK_MANUAL",
    "TRICK_IFMANUALFROMGROUND",
    "TRICK_MANUALFRICTION",
    "TRICK_NOLLIEFLAG",
    "TRICK_ENDONGROUND",
    "TRICK_CLEARBACKWARDS",
};

// The script cannot go on: it is over, as after TRICK_EXIT, without landing
// permission.
void StopScript(CPelko* p, const char* why, const char* at)
{
    DEBUG_printf("Trick script stopped at %d: %s\n", Trick_Inside(at, 0) ? int(at - GTricks) : -1, why);
    p->mInTrick = 0;
    p->mTrickScriptRunning = 0;
}

// A jump target: inside the file, else logged and not taken.
bool JumpTo(CPelko* p, int offset)
{
    // When the target is refused the program counter is left alone, and as it has already moved
    // on, the script continues with the command after the jump.
    const char* target = Trick_ScriptAt(offset);
    if (target == nullptr) {
        DEBUG_printf("Trick script target %d lies outside the trick file\n", offset);
        return false;
    }
    p->mpTrickScript = target;
    return true;
}

// Multiplying both sides by the direction makes one comparison serve both ways: playing backwards
// at frame 10 towards 4, -10 < -4 still waits, and at 4 it stops. A finished animation ends the
// wait, since its frame may never reach the one asked for.
bool Waiting(CPelko* p, int frame) { return p->mFrame * p->mAnimDir < frame * p->mAnimDir && p->mAnimFinished == 0; }

// The trace line of a command: its name and its operands as read.
void Trace(int op, const char* start, const char* next)
{
    const char* q = start + 1;
    switch (op) {
    case TRICK_TURN: return; // traced in degrees where it runs
    // Prints the name only if its terminator was found; otherwise the text would run past the
    // file.
    case TRICK_SET_NAME: DEBUG_printf("%s %s\n", kOpNames[op], next[-1] == 0 ? start + 1 : ""); return;
    case TRICK_IFSWITCH: DEBUG_printf("TRICK_IFFRONTSIDE (%d)\n", TrickScript_ReadShort(&q)); return;
    case TRICK_SETGRINDBAIL: DEBUG_printf("TRICK_SETOFF %d\n", TrickScript_ReadShort(&q)); return;
    default: break;
    }
    char line[128];
    int len = std::snprintf(line, sizeof line, "%s", kOpNames[op]);
    // The first operand of these three is a byte. Read as a short it would shift the ones after
    // it.
    if (op == TRICK_IFPHYSICSSTATE || op == TRICK_MANUAL || op == TRICK_NOLLIEFLAG)
        len += std::snprintf(line + len, sizeof line - size_t(len), " %d", TrickScript_ReadByte(&q));
    // A random jump can have more targets than the line holds. The 8 characters kept free fit the
    // longest operand, a space and -32768, with the terminator.
    while (next - q >= 2 && len < int(sizeof line) - 8)
        len += std::snprintf(line + len, sizeof line - size_t(len), " %d", TrickScript_ReadShort(&q));
    DEBUG_printf("%s\n", line);
}

void PlaySound(int sound, int volume, int pitch) { SFX_PlayX(sound, short(volume), pitch); }

} // namespace

// Runs the skater's script for one frame. It returns when a command has to wait, on
// TRICK_FRAMEDONE, or when the script ends or is stopped.
void TrickScript_Run(CPelko* p)
{
    for (int commands = 0;; commands++) {
        // Tested before each command and not just on entry, so a method called by a command can
        // end the script by clearing the flag.
        if (!p->mTrickScriptRunning)
            return;
        const char* start = p->mpTrickScript;
        // A script that jumps in a circle without waiting would otherwise never hand the frame
        // back.
        if (commands >= kTrickCommandsPerFrame) {
            StopScript(p, "1000 commands without ending the frame", start);
            return;
        }
        if (!Trick_Inside(start, 1)) {
            StopScript(p, "the script lies outside the trick file", start);
            return;
        }
        const int op = int(int8_t(*start));
        // Every operand lies inside the file before the command runs.
        const bool defined = op >= 1 && op <= 87 && kOpNames[op] != nullptr;
        // An undefined opcode does not go through TrickScript_SkipCommand, which would report it a
        // second time; the default case deals with it.
        const char* next = defined ? TrickScript_SkipCommand(start) : start + 1;
        // TrickScript_SkipCommand cuts its result off at the file's end, so next alone cannot show
        // that operands are missing. The two commands of variable length do their own checks in
        // their cases.
        if (defined && op != TRICK_SET_NAME && op != TRICK_RANDOMGOTO) {
            const int length = CommandLength(op);
            if (!Trick_Inside(start, length)) {
                StopScript(p, "a command runs past the end of the trick file", start);
                return;
            }
        }
        // The helpers below share this read cursor, so each call consumes the next operand and
        // their order must follow the script's layout.
        const char* q = start + 1;
        auto rs = [&q]() { return TrickScript_ReadShort(&q); };
        auto rb = [&q]() { return TrickScript_ReadByte(&q); };
        auto frame = [&]() { return TrickScript_FrameIndex(p, rs()); };
        if (p->mTrickTrace && defined)
            Trace(op, start, next);
        // Set before the command runs: jumps then overwrite it, and waiting commands put start
        // back.
        p->mpTrickScript = next;
        switch (op) {
        case TRICK_ANIM: {
            int anim = rs();
            // An animation the model's table lacks falls back as playing does.
            const int count = Ob_AnimCount(p->mRegion);
            if (count > 0 && (anim < 0 || anim >= count))
                anim = kFallbackAnim < count ? kFallbackAnim : count - 1;
            // Only selects the animation and rewinds it; TRICK_PLAY_FORWARDS is what passes it to
            // PlayAnim.
            p->mAnim = uint16_t(anim);
            p->mFrame = 0;
            break;
        }
        case TRICK_PLAY_FORWARDS: p->PlayAnim(p->mAnim, __LINE__); break;
        // Swaps the ends of the range along with the direction but keeps the current frame, so the
        // animation runs back from where it is. Clearing the finished flag lets later frame waits
        // hold again.
        case TRICK_REVERSE: {
            p->mAnimDir = int8_t(-p->mAnimDir);
            const int s = p->mStartFrame;
            p->mStartFrame = p->mTargetFrame;
            p->mTargetFrame = int8_t(s);
            p->mAnimFinished = 0;
            break;
        }
        case TRICK_EXIT:
            p->mInTrick = 0;
            p->mTrickScriptRunning = 0;
            p->mTrickMayLand = 1;
            return;
        // Skips along the play direction and stays within the range. Playing backwards from 20 to
        // 5, a skip of 6 at frame 8 would reach 2 and is held at 5.
        case TRICK_SKIPFRAME: {
            const int n = rs();
            int f = p->mFrame + n * p->mAnimDir;
            const int lo = p->mStartFrame < p->mTargetFrame ? p->mStartFrame : p->mTargetFrame;
            const int hi = p->mStartFrame < p->mTargetFrame ? p->mTargetFrame : p->mStartFrame;
            f = f < lo ? lo : f > hi ? hi : f;
            p->mFrame = int16_t(f);
            break;
        }
        case TRICK_SET_SCORE: p->mTrickPoints = int16_t(rs()); break;
        case TRICK_SET_NAME:
            if (!Trick_Inside(next - 1, 1) || next[-1] != 0) {
                StopScript(p, "a name without its end in the trick file", start);
                return;
            }
            // Points into the trick file instead of copying, so the file has to stay loaded as
            // long as the name is in use.
            p->mpTrickName = start + 1;
            break;
        // On a rail the trick is scored without opening a combo here; elsewhere one is started
        // first if none is open.
        case TRICK_DISPLAY:
            if (p->mPhysicsState == PHYSICS_ON_RAIL) {
                p->ScoreTrick(p->mpTrickName, p->mTrickPoints, 1, -1);
            } else {
                if (!p->mComboOpen)
                    p->StartCombo();
                p->ScoreTrick(p->mpTrickName, p->mTrickPoints, 0, -1);
            }
            p->mComboHasTrick = 1;
            break;
        case TRICK_WAIT_FRAME:
            // The operand is resolved anew on each call, so a frame counted from the target
            // follows a target that has changed in the meantime.
            if (Waiting(p, frame())) {
                p->mpTrickScript = start;
                return;
            }
            break;
        case TRICK_FREEZE: p->mFreeze = int16_t(rs()); break;
        case TRICK_VELOCITY: {
            const int x = rs(), y = rs(), z = rs();
            p->mVel.Set(x << 12, y << 12, z << 12);
            break;
        }
        // Lasts until the frame is reached or the trick button is let go, whichever comes first.
        case TRICK_EXTEND_TO:
            if (Waiting(p, frame()) && p->TrickButtonHeld()) {
                p->mpTrickScript = start;
                return;
            }
            break;
        // Stays on this command while the button is held, passing the points to TweakLip once per
        // call of TrickScript_Run.
        case TRICK_HOLD_TWEAK: {
            const int points = rs();
            if (p->TrickButtonHeld()) {
                p->TweakLip(points);
                p->mpTrickScript = start;
                return;
            }
            break;
        }
        case TRICK_GOTO_HELD: {
            const int off = rs();
            if (p->TrickButtonHeld())
                JumpTo(p, off);
            break;
        }
        case TRICK_PAUSE_ANIM: p->mAnimMode = ANIM_PAUSED; break;
        case TRICK_CONTINUE_ANIM: p->mAnimMode = ANIM_RUNSTOP; break;
        case TRICK_GOTO: JumpTo(p, rs()); break;
        // The program counter already stands on the next command, so the next call goes on from
        // there.
        case TRICK_FRAMEDONE: return;
        case TRICK_TWEAK: {
            const int base = rs(), k = rs();
            // The bonus grows with the square of the tweak count: base 10, k 50 and a count of 20
            // give 10 + 50 * 400 / 1000 = 30.
            p->TweakLip(base + k * p->mTweakCount * p->mTweakCount / 1000);
            break;
        }
        case TRICK_PINGPONG: {
            const int f = frame();
            p->mPingPongStart = p->mFrame;
            p->mPingPongEnd = int16_t(f);
            p->mPingPongFrame = int16_t(GClock & 0xFFFF);
            p->mAnimMode = ANIM_PINGPONG;
            break;
        }
        // Stores a script for later instead of jumping. A target outside the file leaves whatever
        // was queued before in place.
        case TRICK_SETOFF:
        case TRICK_SETJUMP: {
            const int off = rs();
            const char* script = Trick_ScriptAt(off);
            if (script == nullptr)
                DEBUG_printf("Trick script target %d lies outside the trick file\n", off);
            else if (op == TRICK_SETOFF)
                p->mQueuedLanding = script;
            else
                p->mQueuedJumpTrick = script;
            break;
        }
        case TRICK_WAITRAIL:
            if (p->mGrinding) {
                p->mpTrickScript = start;
                return;
            }
            break;
        case TRICK_RAILFLIP: {
            const int v = rs();
            ASSERT_HERE(v == 1 || v == -1, "RailFlip must be 1 or -1");
            p->mRailFacing = v;
            break;
        }
        case TRICK_LOOP: p->mAnimMode = ANIM_LOOP; break;
        // In 64 bits: a large operand times 131072 does not fit an int.
        case TRICK_ANIMSPEED: p->SetAnimSpeed(int(int64_t(rs()) * 131072 / 60)); break;
        case TRICK_BAIL: p->Bail(0, 0); break;
        case TRICK_DEBUG: {
            const int v = rs();
            p->mTrickTrace = v;
            DEBUG_printf("TRICK_DEBUG %d\n", v);
            break;
        }
        // Ends the trick but not the script: unlike TRICK_EXIT, the commands after it still run
        // and no landing permission is given.
        case TRICK_DONE: p->mInTrick = 0; break;
        case TRICK_TURN: {
            // Angles count 4096 to a full turn, so 1024 is 90 degrees. The mask turns -1024 into
            // 3072, the same turn expressed as 270 degrees.
            const int angle = rs() & 0xFFF;
            MATRIX r{};
            ZKSTUB_IdentityMatrix(&r);
            RotMatrixY(angle, &r);
            gte_MulMatrix0(&p->mMatrix, &r, &p->mMatrix);
            p->MatrixToVectors();
            if (p->mTrickTrace)
                DEBUG_printf("TRICK_TURN %d degrees\n", angle * 360 / 4096);
            break;
        }
        case TRICK_MIRROR: p->mExtraFlags ^= EXTRAFLAGS_FLIPANIM; break;
        case TRICK_GRINDTWEAK: p->mGrindTweak = rs(); break;
        // These tests share one layout, a single jump target, and differ only in the condition.
        // When it fails the script simply goes on with the next command.
        case TRICK_IFPARALLEL:
        case TRICK_IFBACKWARDS:
        case TRICK_IFRIGHTORRAIL:
        case TRICK_IFFRONTSIDE:
        case TRICK_GRINDIFFLIPPED:
        case TRICK_IFINAIR:
        case TRICK_IFSWITCH:
        case TRICK_IFLEDGE:
        case TRICK_IFFLIPPED:
        case TRICK_IFFORWARDS:
        case TRICK_IFMANUALFROMGROUND: {
            const int off = rs();
            bool take = false;
            switch (op) {
            case TRICK_IFPARALLEL: take = p->mGrindAlong != 0; break;
            case TRICK_IFBACKWARDS: take = p->mGrindHeading != 0; break;
            case TRICK_IFRIGHTORRAIL: take = p->mGrindSide != 0; break;
            case TRICK_IFFRONTSIDE: take = p->mGrindFrontside != 0; break;
            case TRICK_GRINDIFFLIPPED: take = p->mGrindStance != 0; break;
            case TRICK_IFINAIR:
                take = p->mPhysicsState == PHYSICS_IN_AIR || p->mPhysicsState == PHYSICS_ON_INVISIBLE;
                break;
            case TRICK_IFSWITCH: take = Panel_RidingSwitch(p); break;
            case TRICK_IFLEDGE: take = p->mLedgeSide != 0; break;
            case TRICK_IFFLIPPED: take = (p->mExtraFlags & EXTRAFLAGS_FLIPANIM) != 0; break;
            // The product has to be clearly below zero, so a skater at rest, whose product is 0,
            // does not take the jump.
            case TRICK_IFFORWARDS: take = ZKSTUB_DotProduct(&p->mForward.vx, &p->mVel.vx) < -2048; break;
            default: take = p->mManualFromGround != 0; break;
            }
            if (take)
                JumpTo(p, off);
            break;
        }
        case TRICK_RAILSPARKS: p->mGrindSparks = rs(); break;
        case TRICK_ROTATE: {
            const int axis = rs(), speed = rs(), amount = rs();
            // The axis indexes arrays of three, so it is checked first; a bad one skips the
            // command and the script goes on.
            if (axis < 0 || axis > 2) {
                DEBUG_printf("TRICK_ROTATE axis %d is not 0, 1 or 2\n", axis);
                break;
            }
            p->mScriptTurnRate[axis] = speed;
            p->mScriptTurnLeft[axis] = amount;
            // An amount of 0 cancels the turn and puts the displayed rotation on that axis back to
            // zero. It also releases TRICK_WAITROTATE once the other two rates are zero.
            if (amount == 0) {
                p->mScriptTurnRate[axis] = 0;
                p->mDisplayRot[axis] = 0;
            }
            break;
        }
        case TRICK_WAITROTATE:
            if (p->mScriptTurnRate[0] || p->mScriptTurnRate[1] || p->mScriptTurnRate[2]) {
                p->mpTrickScript = start;
                return;
            }
            break;
        case TRICK_RAILSLACK: p->mGrindAllowance = std::abs(rs()); break;
        case TRICK_HEAVYFRICTION: p->mHeavyFriction = rs(); break;
        case TRICK_BLOODSPLAT: p->StartBloodSplat(0, 50); break;
        case TRICK_BAILDONE:
            p->mBailing = 0;
            p->mHeavyFriction = 0;
            p->mPushTimer = 4;
            // The crouch survives the bail only if Square is still held; without a pad the skater
            // stands up.
            if (p->mCrouching && p->mpPad && p->mpPad->Square.IsDown) {
                p->PlayAnimPingPong(8, 0, 26, 19, __LINE__);
            } else {
                p->mCrouching = 0;
                p->PlayAnim(0, __LINE__);
            }
            p->mVel.Zero();
            p->BoardOn();
            break;
        case TRICK_BOARDON: p->BoardOn(); break;
        case TRICK_BOARDOFF: p->BoardOff(); break;
        case TRICK_IFBADLEDGE: {
            const int off = rs();
            if (p->mGrindLedgeFlip)
                JumpTo(p, off);
            // Cleared whether or not the jump is taken, so one bad ledge answers a single test.
            p->mGrindLedgeFlip = 0;
            break;
        }
        case TRICK_FLIPAFTER: p->mFlipAnimRequest = 1; break;
        case TRICK_PLAYSFX: PlaySound(rs(), 0x2000, 0); break;
        case TRICK_PLAYSFX2: {
            const int sound = rs(), volume = rs();
            PlaySound(sound, volume, 0);
            break;
        }
        case TRICK_PLAYSFX3: {
            // Each declaration finishes reading before the next begins. As arguments of one call
            // the reads would have no fixed order, and the operands could be swapped.
            const int sound = rs(), volume = rs(), pitch = rs();
            PlaySound(sound, volume, pitch);
            break;
        }
        // The length depends on the count, so the file is checked twice: first for the count
        // itself, then for all the targets.
        case TRICK_RANDOMGOTO: {
            if (!Trick_Inside(start, 3)) {
                StopScript(p, "a command runs past the end of the trick file", start);
                return;
            }
            const int n = rs();
            // Leaves the draw out when there is nothing to choose from, and the script runs on
            // after the command.
            if (n < 1) {
                DEBUG_printf("TRICK_RANDOMGOTO with %d targets\n", n);
                break;
            }
            if (!Trick_Inside(start, 3 + 2 * n)) {
                StopScript(p, "a command runs past the end of the trick file", start);
                return;
            }
            const char* targets = q;
            // Targets are two bytes each, so a draw of 2 from 3 targets reads the short 4 bytes
            // in, the last one.
            const char* pick = targets + 2 * Utils_Random(n);
            JumpTo(p, TrickScript_ReadShort(&pick));
            break;
        }
        case TRICK_NoSpin: p->mScriptSpinLock = 1; break;
        case TRICK_CanSpin: p->mScriptSpinLock = 0; break;
        case TRICK_GOSUB: {
            const int off = rs();
            ASSERT_HERE(p->mpTrickReturn == nullptr, "Double nested Gosub");
            const char* back = next;
            // The return address is kept only if the jump was taken. After a refused target the
            // script runs straight on, and a leftover address would make the next gosub look
            // nested.
            if (JumpTo(p, off))
                p->mpTrickReturn = back;
            break;
        }
        case TRICK_RETURN:
            ASSERT_HERE(p->mpTrickReturn != nullptr, "No return address from Gosub");
            // Without a return address there is nowhere to go on from.
            if (p->mpTrickReturn == nullptr) {
                StopScript(p, "a return without a gosub", start);
                return;
            }
            p->mpTrickScript = p->mpTrickReturn;
            // Emptied so that the next gosub finds the single return slot free.
            p->mpTrickReturn = nullptr;
            break;
        case TRICK_SETGRINDBAIL: p->mGrindBailType = int16_t(rs()); break;
        case TRICK_SETBAIL: p->mBailType = int16_t(rs()); break;
        case TRICK_MOVESIDEWAYS: {
            const int d = rs();
            CVector side = p->mRight;
            side.vy = 0;
            // A right vector pointing straight up or down has no level part, and its zero length
            // could not be normalised; the skater then stays put.
            if (side.vx != 0 || side.vz != 0) {
                M3dUtils_Normalize(&side);
                p->mPos += side * d;
            }
            break;
        }
        case TRICK_GRAVITY: p->mGravityPercent = int16_t(rs()); break;
        case TRICK_VIBRATE: {
            const int time = rs(), motor = rs(), power = rs();
            ASSERT_HERE(motor == 0 || motor == 1, "TRICK_VIBRATE Motor (%d) not 0 or 1", motor);
            ASSERT_HERE(power >= 0 && power <= 255, "TRICK_VIBRATE Invalid Power (%d) ", power);
            p->Vibrate(std::abs(time), motor, power);
            break;
        }
        case TRICK_DUST: p->mDust.Start(p->mTerrain, 1); break;
        case TRICK_IFSPEEDGT: {
            const int speed = rs(), off = rs();
            // Velocity carries 12 fraction bits, as TRICK_VELOCITY's shifts show, so the operand
            // is in whole units.
            if ((Physics_Speed(p->mVel) >> 12) > speed)
                JumpTo(p, off);
            break;
        }
        case TRICK_IFFRAME: {
            const int f = frame(), off = rs();
            // The opposite of Waiting: a frame counts as reached once it is met or passed in the
            // play direction, or when the animation has finished.
            if (p->mFrame * p->mAnimDir >= f * p->mAnimDir || p->mAnimFinished)
                JumpTo(p, off);
            break;
        }
        // Changes to the handplant state: only the vertical speed is kept, reversed, and the
        // skater is set 30 units along its up vector from the grind point. The tweak count
        // restarts at 0, because TRICK_HANDPLANTEND works out its launch speed from it.
        case TRICK_HANDPLANTCORRECTION:
            p->mTweakLimit = rs();
            p->mTweakCount = 0;
            p->mVel.Set(0, -p->mVel.vy, 0);
            p->mGrinding = 0;
            p->mPhysicsState = PHYSICS_IN_HANDPLANT;
            p->mPos = p->mGrindPoint + p->mUp * 30;
            p->CheckRailGap();
            p->mInTrick = 0;
            break;
        case TRICK_HANDPLANTEND:
            p->mAirAnimStarted = 0;
            p->SetPhysicsState(PHYSICS_ON_GROUND, __LINE__);
            p->mComboHasTrick = 1;
            p->LandCombo();
            // Set last, after the state change and the landing, so that neither can replace it. A
            // tweak count of 20 gives 20 * 3 / 2 + 40 = 70 units.
            p->mVel.vy = ((p->mTweakCount * 3) / 2 + 40) << 12;
            break;
        case TRICK_IFPHYSICSSTATE: {
            const int state = rb(), off = rs();
            if (int(p->mPhysicsState) == state)
                JumpTo(p, off);
            break;
        }
        case TRICK_ROTATEAFTER: p->mTurnRequest = 1; break;
        case TRICK_IFNOLLIE: {
            const int off = rs();
            if (p->mNollieTrick) {
                // Used up by the test, so a second TRICK_IFNOLLIE falls through unless the flag is
                // set again.
                p->mNollieTrick = 0;
                JumpTo(p, off);
            }
            break;
        }
        // Carries one sound per rail type from 0 to 3. A type outside that range would index past
        // the array, so it is logged and no sound is played.
        case TRICK_LIPSND: {
            int sounds[4];
            for (int& s : sounds)
                s = rs();
            if (p->mRailTypeFound < 0 || p->mRailTypeFound > 3) {
                DEBUG_printf("TRICK_LIPSND with rail type %d\n", p->mRailTypeFound);
                break;
            }
            PlaySound(sounds[p->mRailTypeFound], 0x2000, 0);
            break;
        }
        // Without effect while a script runs; their operands were already stepped over through
        // next.
        case TRICK_CATEGORY:
        case TRICK_COST:
        case TRICK_CLEARBACKWARDS: break;
        case TRICK_MANUAL:
            p->mManual = rb();
            if (p->mHalfTurns == 0)
                p->mCleanLanding = 0;
            break;
        case TRICK_MANUALFRICTION: p->mManualFriction = rs(); break;
        case TRICK_NOLLIEFLAG: p->mNollieTrick = rb(); break;
        case TRICK_ENDONGROUND:
            if (p->mCrouching)
                p->PlayAnimPingPong(8, 19, 26, 19, __LINE__);
            else
                p->PlayAnim(0, __LINE__);
            break;
        default:
            DEBUG_printf("%d %d %d %d (%d) %d %d %d\n", ByteNear(start - 4), ByteNear(start - 3), ByteNear(start - 2),
                         ByteNear(start - 1), op, ByteNear(start + 1), ByteNear(start + 2), ByteNear(start + 3));
            ASSERT_HERE(false, "Undefined Scrip command or script parse error");
            p->mInTrick = 0;
            // Moves on by one byte and keeps reading. If what follows is also unreadable, the
            // command limit or the end of the file stops the script.
            p->mpTrickScript = start + 1;
            break;
        }
    }
}
