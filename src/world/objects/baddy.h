// Script-driven objects: CBaddy holds a script from the level's trigger data
// and interprets it in place, a few statements a frame until the script
// yields. Cars, platforms and CScriptObject build on it.
#pragma once

#include <cstdint>

#include "world/objects/ob.h"

class CPelko;

constexpr int MAX_BADDY_LABELS = 8;
constexpr int MAX_BADDY_REGISTERS = 6;
constexpr int MAX_BADDY_ATTRIBUTES = 6;
// Statements one run may execute without yielding before the script is stopped.
constexpr int BADDY_STEP_BUDGET = 10000;

// Command words (bit 14 set).
enum : uint16_t {
    C_END = 0x4100,
    C_GOTO = 0x4101,
    C_GOTO_WAIT = 0x4102,
    C_LABEL = 0x4104,
    C_FIND_LABELS = 0x4105,
    C_SET_SCRIPT_NODE = 0x4106,
    C_WAIT_FRAME = 0x4107,
    C_ADD = 0x4110,
    C_SUB = 0x4111,
    C_IF_GREATER = 0x4112,
    C_IF_LESS = 0x4113,
    C_IF_EQUAL = 0x4114,
    C_IF_FLAGS_SET = 0x4115,
    C_IF_FLAGS_CLEAR = 0x4116,
    C_ENDIF = 0x4120,
    C_SET_CAREER_FLAG = 0x4121,
    C_IF_CAREER_FLAG = 0x4122,
    C_IF_GOAL_DONE = 0x4123,
    C_INIT_ITEM = 0x4200,
    C_CYCLE_ANIM = 0x4201,
    C_RUN_ANIM = 0x4202,
    C_DISPLAY = 0x4203,
    C_DONT_DISPLAY = 0x4204,
    C_DIE = 0x4205,
    C_STOP = 0x4226,
    C_SET_FLAG_2 = 0x4227,
    C_END_SCRIPT = 0x4240,
    C_WAIT = 0x4280,
    C_WAIT_SIGNAL = 0x4281,
    C_PLAY_SOUND = 0x4290,
    C_PLAY_POSITIONAL_SOUND = 0x4291,
    C_SPARKS = 0x4292,
    C_SET_FMV_CHECKSUM = 0x4293,
    C_START_FMV = 0x4294,
    C_NOP_4295 = 0x4295,
    C_SOUND_HOOK_1 = 0x4296,
    C_SOUND_HOOK_2 = 0x4297,
    C_CAMERA_SHAKE = 0x4298,
    C_SET_FMV_TRACK = 0x4299,
    C_EXPLODE_AT_NODE = 0x429a,
    C_SMOKEJET_ON = 0x429b,
    C_FLASH = 0x429c,
    C_START_FRAMEBUFFER_FMV = 0x429d,
    C_SET_WATER_LEVEL = 0x429e,
    C_SMOKEJET_OFF = 0x429f,
    C_CREATE_POWERUP = 0x42a0,
    C_SMOKEJET2_ON = 0x42a1,
    C_SET_GAME_WORD = 0x42a2,
    C_PLAY_XA = 0x42a3,
    C_EXPLODE = 0x42a6,
    C_SKIP_STRING = 0x42b0,
    C_SIGNAL_LINKS = 0x42b1,
    C_PULSE_LINKS = 0x42b2,
    C_SIGNAL_NODE = 0x42b3,
    C_PULSE_NODE = 0x42b4,
    C_COUNT_GOAL_OBJECT = 0x42c0,
    C_SMOKEJET_ON_4 = 0x4504,
    C_RAIN = 0x4503,
    C_MOVE_TO_PLAYER = 0x4506,
    C_SOUND_ON = 0x4507,
    C_POSITIONAL_SOUND_ON = 0x4508,
    C_SOUND_OFF = 0x4509,
    C_PLAY_POSITIONAL_XA = 0x450a,
    C_SET_FLAG_100 = 0x4700,
};

// Variable codes (bit 13 set, bit 14 clear).
enum : uint16_t {
    V_HEALTH = 0x2100,
    V_RMINOR = 0x2101,
    V_STORE_2114 = 0x2114,
    V_STORE_2115 = 0x2115,
    V_REGISTER = 0x2120,
    V_ANIM_SPEED = 0x2121,
    V_STORE_2122 = 0x2122,
    V_ATTRIBUTE = 0x2125,
    V_RANDOM = 0x2129,
    V_MY_NODE = 0x212A,
    V_NODE_LINK = 0x212B,
    V_SIGNAL_COUNT = 0x212C,
    V_HIT_COUNT = 0x212D,
    V_PARAM = 0x212E,
    V_MODEL = 0x212F,
    V_ITEMFLAG_8 = 0x2131,
    V_PLAYER_DISTANCE = 0x2132,
    V_PLAYER_VISIBLE = 0x2133,
    V_STORE_2135 = 0x2135,
    V_GAME_WORD = 0x2136,
    V_X = 0x2140,
    V_Y = 0x2141,
    V_Z = 0x2142,
    V_PLAYER_X = 0x2150,
    V_PLAYER_Y = 0x2151,
    V_PLAYER_Z = 0x2152,
};

// The baddies' state as at program start. Other modules read it under the
// names below, which are its fields.
struct SBaddyState {
    // Live CBaddy objects.
    int NumBaddies = 0;
    // The game-wide word command 0x42a2 writes; the level clean-up clears it.
    uint16_t BaddyGameWord = 0;
};
extern SBaddyState gBaddy;
extern int& NumBaddies;
extern uint16_t& BaddyGameWord;

class CBaddy : public CSuper {
public:
    uint8_t mScriptRunning;
    uint8_t mHitCount;
    uint8_t mSignalCount;
    uint8_t mDeathLinksFired;
    uint8_t mFlag2Value; // written by command 0x4227, read by nothing
    uint8_t mFlag2Zero;
    uint16_t mInputSnapshot;
    uint16_t mScriptParam;
    uint32_t mScriptFlags;
    const uint16_t* mpScript;
    const uint16_t* mpLabels[MAX_BADDY_LABELS];
    int16_t mAttributes[MAX_BADDY_ATTRIBUTES];
    int16_t mEyeHeight;
    int16_t mRegisters[MAX_BADDY_REGISTERS];
    uint16_t mWait;
    int mSoundHandle;
    int mSoundPeriod;
    CPelko* mpCreator;
    uint16_t mStore2114;
    uint16_t mStore2115;
    uint16_t mStore2122;
    uint32_t mStore2135;

    // The script's node in the trigger data: every read stays in [start, end);
    // 32-bit operands align counting from data. No bounds: the script cannot run.
    const uint8_t* mpScriptData;
    const uint8_t* mpScriptStart;
    const uint8_t* mpScriptEnd;
    // Set when a read would leave the node; the run then ends the script.
    uint8_t mScriptOverrun;

    CBaddy();
    ~CBaddy() override;
    void Die() override;
    // Non-zero: continue with the next statement; 0: this frame's run ends.
    virtual int ExecuteCommand(uint16_t word);
    virtual void SetVariable(uint16_t code);
    virtual int16_t GetVariable(uint16_t code);

    void RunScript(const uint16_t* from);
    // The script lies in trigger data [start, end); `data` is the start of
    // that data.
    void SetScriptBounds(const uint8_t* data, const uint8_t* start, const uint8_t* end);
    // Takes the bounds of a trigger node; false (and no bounds) when it has none.
    bool SetScriptNode(int node);

    // One `s` operand.
    int16_t GetScriptValue();
    void SetRegister(uint8_t r, int16_t value);
    int16_t GetRegister(uint8_t r);
    void StartScript() { mScriptRunning = 1; }
    void StopScript() { mScriptRunning = 0; }
    void SetScriptFlags(uint32_t bits) { mScriptFlags |= bits; }
    void ClearScriptFlags(uint32_t bits) { mScriptFlags &= ~bits; }

    // The object within the lead skater's view cone / the lead skater within
    // the object's; 0 while the lead skater is dead or missing.
    int InPlayerViewCone(int range, int yawLimit, int pitchLimit);
    int PlayerInViewCone(int range, int yawLimit, int pitchLimit);

protected:
    // Operand readers; past the node they give 0 and mark the overrun.
    uint16_t ReadWord();
    int16_t ReadValue();
    uint32_t ReadLong();
    // The inline string, or null when it does not end inside the node.
    const char* ReadString();
    // Continues at the first word after a node's position and three more words.
    void FireDeathLinks();

private:
    bool CanRead(const uint8_t* p, unsigned bytes) const;
    void SkipConditional();
    void FindLabels();
    void AddOrSub(bool add);
};

// The lead skater: the head of MechList, or null.
CPelko* Baddy_LeadSkater();

// Tests: no live objects counted, the game word 0.
void Baddy_ResetForTest();
