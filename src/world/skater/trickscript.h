// Trick scripts: the byte-code programs of the trick file that drive every
// trick, grind, plant, manual and bail of the skater, one frame at a time.
#pragma once

class CPelko;

// Opcodes; the gaps (0, 4, 5, 6, 8) and anything past 87 are undefined.
enum ETrickOp : int {
    TRICK_ANIM = 1,
    TRICK_PLAY_FORWARDS = 2,
    TRICK_REVERSE = 3,
    TRICK_EXIT = 7,
    TRICK_SKIPFRAME = 9,
    TRICK_SET_SCORE = 10,
    TRICK_SET_NAME = 11,
    TRICK_DISPLAY = 12,
    TRICK_WAIT_FRAME = 13,
    TRICK_FREEZE = 14,
    TRICK_VELOCITY = 15,
    TRICK_EXTEND_TO = 16,
    TRICK_HOLD_TWEAK = 17,
    TRICK_GOTO_HELD = 18,
    TRICK_PAUSE_ANIM = 19,
    TRICK_CONTINUE_ANIM = 20,
    TRICK_GOTO = 21,
    TRICK_FRAMEDONE = 22,
    TRICK_TWEAK = 23,
    TRICK_PINGPONG = 24,
    TRICK_SETOFF = 25,
    TRICK_WAITRAIL = 26,
    TRICK_RAILFLIP = 27,
    TRICK_LOOP = 28,
    TRICK_ANIMSPEED = 29,
    TRICK_BAIL = 30,
    TRICK_DEBUG = 31,
    TRICK_DONE = 32,
    TRICK_TURN = 33,
    TRICK_MIRROR = 34,
    TRICK_GRINDTWEAK = 35,
    TRICK_IFPARALLEL = 36,
    TRICK_IFBACKWARDS = 37,
    TRICK_IFRIGHTORRAIL = 38,
    TRICK_IFFRONTSIDE = 39,
    TRICK_GRINDIFFLIPPED = 40,
    TRICK_RAILSPARKS = 41,
    TRICK_SETJUMP = 42,
    TRICK_ROTATE = 43,
    TRICK_WAITROTATE = 44,
    TRICK_RAILSLACK = 45,
    TRICK_HEAVYFRICTION = 46,
    TRICK_IFINAIR = 47,
    TRICK_BLOODSPLAT = 48,
    TRICK_BAILDONE = 49,
    TRICK_BOARDON = 50,
    TRICK_BOARDOFF = 51,
    TRICK_IFBADLEDGE = 52,
    TRICK_FLIPAFTER = 53,
    TRICK_PLAYSFX = 54,
    TRICK_PLAYSFX2 = 55,
    TRICK_PLAYSFX3 = 56,
    TRICK_RANDOMGOTO = 57,
    TRICK_IFSWITCH = 58,
    TRICK_NoSpin = 59,
    TRICK_CanSpin = 60,
    TRICK_GOSUB = 61,
    TRICK_RETURN = 62,
    TRICK_SETGRINDBAIL = 63,
    TRICK_SETBAIL = 64,
    TRICK_IFLEDGE = 65,
    TRICK_MOVESIDEWAYS = 66,
    TRICK_IFFLIPPED = 67,
    TRICK_GRAVITY = 68,
    TRICK_VIBRATE = 69,
    TRICK_DUST = 70,
    TRICK_IFSPEEDGT = 71,
    TRICK_IFFRAME = 72,
    TRICK_HANDPLANTCORRECTION = 73,
    TRICK_HANDPLANTEND = 74,
    TRICK_IFFORWARDS = 75,
    TRICK_IFPHYSICSSTATE = 76,
    TRICK_ROTATEAFTER = 77,
    TRICK_IFNOLLIE = 78,
    TRICK_LIPSND = 79,
    TRICK_CATEGORY = 80,
    TRICK_COST = 81,
    TRICK_MANUAL = 82,
    TRICK_IFMANUALFROMGROUND = 83,
    TRICK_MANUALFRICTION = 84,
    TRICK_NOLLIEFLAG = 85,
    TRICK_ENDONGROUND = 86,
    TRICK_CLEARBACKWARDS = 87,
};

// Frame operand standing for the end of the animation's play range.
constexpr int kTrickFrameRangeEnd = 10001;
// Commands one frame may run before the script is taken to be stuck.
constexpr int kTrickCommandsPerFrame = 1000;

// Runs the skater's trick script for this frame.
void TrickScript_Run(CPelko* skater);
// The position of the command after the one at p, which is not run. Inside
// the loaded trick file it never steps past the file's end.
const char* TrickScript_SkipCommand(const char* p);
// Operands: a byte, a little-endian 16-bit word of any alignment.
int TrickScript_ReadByte(const char** p);
int TrickScript_ReadShort(const char** p);
// A frame operand as a frame of the skater's animation.
int TrickScript_FrameIndex(CPelko* skater, int f);
