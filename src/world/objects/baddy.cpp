#include "world/objects/baddy.h"

#include <cstring>

#include "runtime/debug.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "base/sfx.h"
#include "base/utils.h"
#include "world/objects/bit.h"
#include "world/objects/camera.h"
#include "world/objects/powerup.h"
#include "world/objects/trig.h"
#include "render/fade.h"
#include "world/skater/pelko.h"
#include "world/spool.h"
#include "world/services.h"
#include "world/events.h"
#include "platform/reset.h"

SBaddyState gBaddy;
int& NumBaddies = gBaddy.NumBaddies;
uint16_t& BaddyGameWord = gBaddy.BaddyGameWord;

namespace {

void report(int line, bool ok, const char* message)
{
    DEBUG_SetAssertSite(__FILE__, line);
    ASSERTER(ok, "%s", message);
}

uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

const uint8_t* bytes(const uint16_t* p) { return reinterpret_cast<const uint8_t*>(p); }
const uint16_t* words(const uint8_t* p) { return reinterpret_cast<const uint16_t*>(p); }

bool isConditional(uint16_t w)
{
    return (w >= C_IF_GREATER && w <= C_IF_FLAGS_CLEAR) || w == C_IF_CAREER_FLAG || w == C_IF_GOAL_DONE;
}

// The viewer's cone: the horizontal distance (at least 1) when the target lies
// within range and within the yaw and pitch limits of the viewer's facing.
int inViewCone(const CVector& viewer, const CSVector& facing, const CVector& target, int yawLimit, int pitchLimit,
               int range)
{
    CSVector to;
    const int d = Utils_AnglesTo(&to, &viewer, &target);
    if (d > range)
        return 0;
    auto wrapped = [](int a) {
        a &= 4095;
        if (a > 2048)
            a -= 4096;
        return a < 0 ? -a : a;
    };
    if (wrapped(to.vy - facing.vy) > yawLimit)
        return 0;
    if (wrapped(to.vx - facing.vx) > pitchLimit)
        return 0;
    return d == 0 ? 1 : d;
}

} // namespace

CPelko* Baddy_LeadSkater() { return static_cast<CPelko*>(MechList); }

CBaddy::CBaddy()
{
    mNode = NO_NODE;
    mRMinor = 128;
    mPushVal = 64;
    mWait = 0;
    mScriptParam = 32;
    mSoundHandle = 0;
    mSoundPeriod = -1;
    ++NumBaddies;
}

CBaddy::~CBaddy()
{
    report(__LINE__, NumBaddies > 0, "Negative NumBaddies");
    --NumBaddies;
    if (mSoundHandle != 0)
        SFX_Stop(mSoundHandle);
}

void CBaddy::FireDeathLinks()
{
    if (mDeathLinksFired || mNode == NO_NODE)
        return;
    mDeathLinksFired = 1;
    Trig_PulseLinks(Trig_GetLinksPointer(mNode));
}

void CBaddy::Die()
{
    if (IsDead())
        return;
    FireDeathLinks();
    mCBodyFlags |= CBODY_ZOMBIE;
    DontDisplay();
}

void CBaddy::SetScriptBounds(const uint8_t* data, const uint8_t* start, const uint8_t* end)
{
    mpScriptData = data;
    mpScriptStart = start;
    mpScriptEnd = end;
}

bool CBaddy::SetScriptNode(int node)
{
    STrigNodeSpan span;
    if (!Trig_GetNodeSpan(node, &span)) {
        SetScriptBounds(nullptr, nullptr, nullptr);
        return false;
    }
    SetScriptBounds(span.data, span.start, span.end);
    return true;
}

bool CBaddy::CanRead(const uint8_t* p, unsigned n) const
{
    return mpScriptStart && p >= mpScriptStart && p <= mpScriptEnd && size_t(mpScriptEnd - p) >= n;
}

uint16_t CBaddy::ReadWord()
{
    const uint8_t* p = bytes(mpScript);
    if (!CanRead(p, 2)) {
        mScriptOverrun = 1;
        return 0;
    }
    mpScript = words(p + 2);
    return load16(p);
}

int16_t CBaddy::ReadValue()
{
    const uint16_t w = ReadWord();
    if (w & 0x2000)
        return GetVariable(w);
    return int16_t(w);
}

int16_t CBaddy::GetScriptValue()
{
    const uint16_t w = ReadWord();
    if ((w & 0x8000) || !(w & 0x2000))
        return int16_t(w);
    return GetVariable(w);
}

uint32_t CBaddy::ReadLong()
{
    // Aligned counting from the start of the trigger data, as in the file.
    const uint8_t* p = bytes(mpScript);
    if (!CanRead(p, 0)) {
        mScriptOverrun = 1;
        return 0;
    }
    const size_t offset = (size_t(p - mpScriptData) + 3) & ~size_t(3);
    p = mpScriptData + offset;
    if (!CanRead(p, 4)) {
        mScriptOverrun = 1;
        return 0;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    mpScript = words(p + 4);
    return v;
}

const char* CBaddy::ReadString()
{
    const uint8_t* p = bytes(mpScript);
    if (!CanRead(p, 1)) {
        mScriptOverrun = 1;
        return nullptr;
    }
    const void* nul = std::memchr(p, 0, size_t(mpScriptEnd - p));
    if (!nul) {
        mScriptOverrun = 1;
        return nullptr;
    }
    size_t length = size_t(static_cast<const uint8_t*>(nul) - p) + 1;
    if (length & 1)
        ++length;
    if (!CanRead(p, unsigned(length))) {
        mScriptOverrun = 1;
        return nullptr;
    }
    mpScript = words(p + length);
    return reinterpret_cast<const char*>(p);
}

void CBaddy::SetRegister(uint8_t r, int16_t value)
{
    report(__LINE__, r < MAX_BADDY_REGISTERS, "Bad register index");
    if (r < MAX_BADDY_REGISTERS)
        mRegisters[r] = value;
}

int16_t CBaddy::GetRegister(uint8_t r)
{
    report(__LINE__, r < MAX_BADDY_REGISTERS, "Bad register index");
    return r < MAX_BADDY_REGISTERS ? mRegisters[r] : 0;
}

void CBaddy::RunScript(const uint16_t* from)
{
    mpScript = from;
    mScriptOverrun = 0;
    for (int steps = 0;; ++steps) {
        if (steps >= BADDY_STEP_BUDGET) {
            DEBUG_printf("Script of node %d ran %d statements without yielding: stopped\n", int(mNode),
                         BADDY_STEP_BUDGET);
            StopScript();
            return;
        }
        const uint8_t* p = bytes(mpScript);
        if (!CanRead(p, 2)) {
            DEBUG_printf("Script of node %d runs outside its node: stopped\n", int(mNode));
            StopScript();
            return;
        }
        const uint16_t word = load16(p);
        if (word == C_END) {
            StopScript();
            return;
        }
        mpScript = words(p + 2);
        int carryOn = 1;
        if (word & 0x4000) {
            carryOn = ExecuteCommand(word);
        } else if (word & 0x2000) {
            SetVariable(word);
        } else {
            report(__LINE__, false, "Bad script command");
        }
        if (mScriptOverrun) {
            DEBUG_printf("Script of node %d reads past its node: stopped\n", int(mNode));
            StopScript();
            return;
        }
        if (!carryOn)
            return;
    }
}

void CBaddy::SkipConditional()
{
    int depth = 0;
    for (const uint8_t* p = bytes(mpScript); CanRead(p, 2); p += 2) {
        const uint16_t w = load16(p);
        if (w == C_END) {
            report(__LINE__, false, "Mismatched conditionals");
            mpScript = words(p);
            return;
        }
        if (isConditional(w)) {
            ++depth;
        } else if (w == C_ENDIF) {
            if (depth == 0) {
                mpScript = words(p + 2);
                return;
            }
            --depth;
        }
    }
    report(__LINE__, false, "Mismatched conditionals");
    mScriptOverrun = 1;
}

void CBaddy::FindLabels()
{
    const uint8_t* p = bytes(mpScript);
    while (CanRead(p, 2)) {
        const uint16_t w = load16(p);
        if (w == C_END)
            break;
        if (w == C_LABEL && CanRead(p + 2, 2)) {
            // A number out of range is reported when its label runs.
            const uint16_t n = load16(p + 2);
            if (n < MAX_BADDY_LABELS)
                mpLabels[n] = words(p + 4);
            p += 4;
            continue;
        }
        p += 2;
    }
}

void CBaddy::AddOrSub(bool add)
{
    const uint16_t code = ReadWord();
    if (!(code & 0x2000)) {
        report(__LINE__, false, "Bad C_ADD syntax");
        return;
    }
    const uint8_t* operandStart = bytes(mpScript);
    const int32_t current = GetVariable(code);
    const uint8_t* operandEnd = bytes(mpScript);
    const int32_t value = ReadValue();
    if (mScriptOverrun)
        return;
    const uint16_t* after = mpScript;
    const int32_t result =
        add ? int32_t(uint32_t(current) + uint32_t(value)) : int32_t(uint32_t(current) - uint32_t(value));

    // Written back as the assignment the script could have held: the code's
    // operand words as they were read, then the result as the value word. Zero
    // words follow, so that an assignment reading more finds nothing.
    constexpr size_t kMaxOperandWords = 64;
    const size_t operandWords = size_t(operandEnd - operandStart) / 2;
    if (operandWords > kMaxOperandWords) {
        DEBUG_printf("Script of node %d: operands too long to write back\n", int(mNode));
        return;
    }
    alignas(4) uint8_t assignment[(kMaxOperandWords + 8) * 2] = {};
    std::memcpy(assignment, operandStart, operandWords * 2);
    const uint16_t resultWord = uint16_t(result);
    std::memcpy(assignment + operandWords * 2, &resultWord, 2);

    const uint8_t *data = mpScriptData, *start = mpScriptStart, *end = mpScriptEnd;
    SetScriptBounds(assignment, assignment, assignment + sizeof(assignment));
    mpScript = words(assignment);
    SetVariable(code);
    SetScriptBounds(data, start, end);
    mpScript = after;
    mScriptOverrun = 0;
}

int CBaddy::ExecuteCommand(uint16_t word)
{
    CPelko* const lead = Baddy_LeadSkater();
    switch (word) {
    case C_GOTO:
    case C_GOTO_WAIT: {
        const uint16_t n = ReadWord();
        if (n >= MAX_BADDY_LABELS) {
            report(__LINE__, false, "C_GOTO out of bounds");
        } else if (!mpLabels[n] || !CanRead(bytes(mpLabels[n]), 0)) {
            // A label of another node's script is as good as none.
            report(__LINE__, false, "C_GOTO to uninitialised label");
        } else {
            mpScript = mpLabels[n];
        }
        return word == C_GOTO ? 1 : 0;
    }
    case C_LABEL: {
        const uint16_t n = ReadWord();
        report(__LINE__, n < MAX_BADDY_LABELS, "Label exceeds MAX_BADDY_LABELS");
        if (n < MAX_BADDY_LABELS)
            mpLabels[n] = mpScript;
        return 1;
    }
    case C_FIND_LABELS: FindLabels(); return 1;
    case C_SET_SCRIPT_NODE: {
        const uint16_t node = uint16_t(ReadValue());
        STrigNodeSpan span;
        CVector position;
        const bool isScriptPoint = Trig_GetNodeSpan(node, &span) && span.type == NODE_SCRIPTPOINT;
        const uint8_t* script =
            isScriptPoint ? static_cast<const uint8_t*>(Trig_GetPosition(&position, node)) : nullptr;
        // The script follows the position and three more words, inside the node.
        if (script && !(script + 6 >= span.start && script + 6 <= span.end))
            script = nullptr;
        report(__LINE__, script != nullptr, "C_SET_SCRIPT_NODE for non SCRIPTPOINT node");
        if (script) {
            SetScriptBounds(span.data, span.start, span.end);
            mpScript = words(script + 6);
        }
        return 1;
    }
    case C_WAIT_FRAME: return 0;
    case C_ADD: AddOrSub(true); return 1;
    case C_SUB: AddOrSub(false); return 1;
    case C_IF_GREATER:
    case C_IF_LESS:
    case C_IF_EQUAL:
    case C_IF_FLAGS_SET:
    case C_IF_FLAGS_CLEAR:
    case C_IF_CAREER_FLAG:
    case C_IF_GOAL_DONE: {
        bool holds = false;
        if (word == C_IF_GREATER || word == C_IF_LESS || word == C_IF_EQUAL) {
            const int a = ReadValue();
            const int b = ReadValue();
            holds = word == C_IF_GREATER ? a > b : word == C_IF_LESS ? a < b : a == b;
        } else if (word == C_IF_FLAGS_SET || word == C_IF_FLAGS_CLEAR) {
            const uint32_t mask = ReadWord();
            holds = word == C_IF_FLAGS_SET ? (mScriptFlags & mask) == mask : (mScriptFlags & mask) == 0;
        } else if (word == C_IF_CAREER_FLAG) {
            const uint16_t n = ReadWord();
            if (n > 7) {
                DEBUG_SetAssertSite(__FILE__, __LINE__);
                ASSERTER(false, "Illegal Flag (%d)", int(n));
            }
            const uint8_t* flags = WorldServices().firstPlayerLevelFlags();
            holds = n <= 7 && flags && (*flags >> n & 1);
        } else {
            const uint16_t n = ReadWord();
            if (n > 10) {
                DEBUG_SetAssertSite(__FILE__, __LINE__);
                ASSERTER(false, "Illegal Goal (%d)", int(n));
            }
            const int goals = WorldServices().firstPlayerLevelGoals();
            holds = n < 16 && (goals >> n & 1);
        }
        if (!holds && !mScriptOverrun)
            SkipConditional();
        return 1;
    }
    case C_ENDIF: return 1;
    case C_SET_CAREER_FLAG: {
        const uint16_t n = ReadWord();
        if (GGame == 1) {
            if (n > 7) {
                DEBUG_SetAssertSite(__FILE__, __LINE__);
                ASSERTER(false, "Illegal Flag (%d)", int(n));
            } else if (uint8_t* flags = WorldServices().firstPlayerLevelFlags()) {
                *flags = uint8_t(*flags | 1u << n);
            }
        }
        return 1;
    }
    case C_INIT_ITEM:
        if (const char* name = ReadString())
            InitItem(name);
        return 1;
    case C_CYCLE_ANIM: {
        const uint16_t anim = ReadWord();
        const uint16_t direction = ReadWord();
        CycleAnim(anim, static_cast<signed char>(direction & 0xFF));
        return 1;
    }
    case C_RUN_ANIM: RunAnim(ReadWord(), 0, -1, -1); return 1;
    case C_DISPLAY: DoDisplay(); return 1;
    case C_DONT_DISPLAY: DontDisplay(); return 1;
    case C_DIE: Die(); return 1;
    case C_STOP: mVel = CVector(); return 1;
    case C_SET_FLAG_2: {
        const uint16_t n = ReadWord();
        if (n != 0) {
            mFlag2Value = uint8_t(n);
            mFlag2Zero = 0;
            SetScriptFlags(0x2);
        } else {
            ClearScriptFlags(0x2);
        }
        return 1;
    }
    case C_END_SCRIPT: StopScript(); return 0;
    case C_WAIT: mWait = uint16_t(ReadValue()); return 0;
    case C_WAIT_SIGNAL:
        if (mInputSnapshot & INPUT_SIGNAL)
            return 1;
        mpScript -= 1; // back onto the command, tried again next frame
        return 0;
    case C_PLAY_SOUND: SFX_PlayX(int16_t(ReadWord()), 8192, 0); return 1;
    case C_PLAY_POSITIONAL_SOUND: SFX_PlayPositional(int16_t(ReadWord()), &mPos, 0); return 1;
    case C_SPARKS: {
        const uint16_t count = ReadWord();
        if (BitCount < 200) {
            Spark_SetDirection(mAngles);
            Spark_SetSpread(CSVector(512, 4096, 0));
            Spark_SetSize(1);
            Spark_SetStartRGB(128, 128, 128);
            Spark_SetFadeRGB(4, 4, 4);
            for (int i = 0; i < count && Mem_GetFree(1) > 10000; ++i)
                new CSpark(mPos, 32, 8192, 32);
        }
        return 1;
    }
    case C_SET_FMV_CHECKSUM: {
        const uint32_t checksum = ReadLong();
        DEBUG_printf("ignoring script cmd: setting fmv checksum %x\n", checksum);
        return 1;
    }
    case C_START_FMV: DEBUG_printf("ignoring script cmd: starting fmv\n"); return 1;
    case C_NOP_4295: return 1;
    case C_SOUND_HOOK_1: SFX_ScriptSoundCmd1(ReadWord()); return 1;
    case C_SOUND_HOOK_2: SFX_ScriptSoundCmd2(ReadWord()); return 1;
    case C_CAMERA_SHAKE: {
        const int type = ReadValue();
        if (CameraList)
            static_cast<CCamera*>(CameraList)
                ->Shake(&mPos, type == 0   ? CAMERASHAKE_SMALL
                               : type == 1 ? CAMERASHAKE_MEDIUM
                                           : CAMERASHAKE_BIG);
        return 1;
    }
    case C_SET_FMV_TRACK: {
        const uint16_t track = ReadWord();
        DEBUG_printf("ignoring script cmd: setting fmv track %d\n", int(track));
        return 1;
    }
    case C_EXPLODE_AT_NODE:
    case C_EXPLODE: {
        if (word == C_EXPLODE_AT_NODE)
            ReadValue();
        const uint16_t type = ReadWord();
        if (type == 2) {
            GetScriptValue();
            ReadWord();
            ReadWord();
        }
        report(__LINE__, type <= 2, "Bad explosion type");
        return 1;
    }
    case C_FLASH: {
        const uint16_t r = ReadWord(), g = ReadWord(), b = ReadWord(), frames = ReadWord(), layer = ReadWord();
        Fade_Flash(r & 0xFF, g & 0xFF, b & 0xFF, frames, 0, layer);
        return 1;
    }
    case C_START_FRAMEBUFFER_FMV: DEBUG_printf("ignoring script cmd: starting framebuffer fmv\n"); return 1;
    case C_SET_WATER_LEVEL:
        if (!mpCreator) {
            CurrentWaterLevel = CurrentWaterLevel2 = mPos.vy;
        } else if (mpCreator == lead) {
            CurrentWaterLevel = mPos.vy;
        } else {
            CurrentWaterLevel2 = mPos.vy;
        }
        return 1;
    case C_CREATE_POWERUP: {
        const uint16_t type = uint16_t(ReadValue());
        const uint16_t a = ReadWord(), b = ReadWord(), fall = ReadWord();
        if (mScriptOverrun)
            return 1;
        if (CPowerUp* p = PowerUp_Create(type, &mPos, a, b, NO_NODE))
            p->SetGravity(int(fall) << 12, 5);
        return 1;
    }
    case C_SET_GAME_WORD: BaddyGameWord = ReadWord(); return 1;
    case C_PLAY_XA: report(__LINE__, false, "C_PLAY_XA not supported"); return 1;
    case C_PLAY_POSITIONAL_XA: report(__LINE__, false, "C_PLAY_POSITIONAL_XA not supported"); return 1;
    case C_SKIP_STRING: ReadString(); return 1;
    case C_SIGNAL_LINKS: Trig_SignalLinks(Trig_GetLinksPointer(uint16_t(ReadValue()))); return 1;
    case C_PULSE_LINKS: Trig_PulseLinks(Trig_GetLinksPointer(uint16_t(ReadValue()))); return 1;
    case C_SIGNAL_NODE: {
        const uint16_t node = uint16_t(ReadValue());
        Trig_SignalNodeObjects(BaddyList, node);
        Trig_SignalNodeObjects(EnvironmentalObjectList, node);
        return 1;
    }
    case C_PULSE_NODE: Trig_SendPulseToNode(uint16_t(ReadValue())); return 1;
    case C_COUNT_GOAL_OBJECT: {
        ReadWord();
        const bool done = WorldServices().goalOfTypeDone(6);
        if (GGame == 1 && !done && ReplayPlaybackMode != 2) {
            // The career's goal-object count belongs to the panel, which reads it from the event.
            SWorldEvent e;
            e.type = EVENT_GOAL_OBJECT;
            Events_Post(e);
        }
        return 1;
    }
    default: report(__LINE__, false, "Unknown script command"); return 1;
    }
}

int16_t CBaddy::GetVariable(uint16_t code)
{
    CPelko* const lead = Baddy_LeadSkater();
    switch (code) {
    case V_HEALTH: return mHealth;
    case V_REGISTER: return GetRegister(uint8_t(ReadWord()));
    case V_RANDOM: return int16_t(Utils_Random(ReadWord()));
    case V_MY_NODE:
        report(__LINE__, mNode != NO_NODE, "V_MY_NODE in script object with no node");
        return int16_t(mNode);
    case V_NODE_LINK: {
        const uint16_t* links = Trig_GetLinksPointer(uint16_t(ReadValue()));
        uint16_t count, first = 0;
        std::memcpy(&count, links, 2);
        if (count != 0)
            std::memcpy(&first, links + 1, 2);
        return int16_t(first);
    }
    case V_SIGNAL_COUNT: return mSignalCount;
    case V_HIT_COUNT: return mHitCount;
    case V_PARAM: return int16_t(mScriptParam);
    case V_PLAYER_DISTANCE: {
        if (!lead)
            return 8191;
        const int d = Utils_DistXZ(&mPos, &lead->mPos);
        return int16_t(d > 8191 ? 8191 : d);
    }
    case V_PLAYER_VISIBLE: {
        if (!lead)
            return 0;
        CVector eye = mPos;
        eye.vy = int32_t(uint32_t(eye.vy) - (uint32_t(int32_t(mEyeHeight)) << 12));
        return int16_t(Utils_LineOfSight(&eye, &lead->mPos));
    }
    case V_GAME_WORD: return 0;
    case V_X: return int16_t(mPos.vx >> 12);
    case V_Y: return int16_t(mPos.vy >> 12);
    case V_Z: return int16_t(mPos.vz >> 12);
    case V_PLAYER_X: return lead ? int16_t(lead->mPos.vx >> 12) : 0;
    case V_PLAYER_Y: return lead ? int16_t(lead->mPos.vy >> 12) : 0;
    case V_PLAYER_Z: return lead ? int16_t(lead->mPos.vz >> 12) : 0;
    default: report(__LINE__, false, "Unknown script variable, maybe value above 8191 ?"); return 0;
    }
}

void CBaddy::SetVariable(uint16_t code)
{
    switch (code) {
    case V_HEALTH: mHealth = int16_t(ReadWord()); return;
    case V_RMINOR: mRMinor = int16_t(ReadWord()); return;
    case V_STORE_2114: mStore2114 = ReadWord(); return;
    case V_STORE_2115: mStore2115 = ReadWord(); return;
    case V_REGISTER: {
        const uint8_t r = uint8_t(ReadWord());
        const int16_t value = GetScriptValue();
        SetRegister(r, value);
        return;
    }
    case V_ANIM_SPEED: mAnimSpeed = int16_t(ReadWord()); return;
    case V_STORE_2122: mStore2122 = ReadWord(); return;
    case V_ATTRIBUTE: {
        const uint16_t index = ReadWord();
        const int16_t value = int16_t(ReadWord());
        report(__LINE__, index < MAX_BADDY_ATTRIBUTES, "Attribute index out of bounds");
        if (index < MAX_BADDY_ATTRIBUTES)
            mAttributes[index] = value;
        return;
    }
    case V_SIGNAL_COUNT: mSignalCount = uint8_t(ReadWord()); return;
    case V_HIT_COUNT: mHitCount = uint8_t(ReadWord()); return;
    case V_PARAM: mScriptParam = ReadWord(); return;
    case V_MODEL: {
        const uint32_t checksum = ReadLong();
        if (mScriptOverrun)
            return;
        // A checksum the region does not hold keeps the model it had.
        const int model = Spool_GetModel(checksum, mRegion);
        if (model >= 0)
            mModel = uint16_t(model);
        return;
    }
    case V_ITEMFLAG_8:
        if (ReadWord() != 0)
            mFlags |= ITEMFLAGS_INWATER;
        else
            mFlags &= uint16_t(~ITEMFLAGS_INWATER);
        return;
    case V_STORE_2135: mStore2135 = ReadLong(); return;
    case V_X:
    case V_Y:
    case V_Z: {
        const int32_t value = int32_t(uint32_t(int32_t(GetScriptValue())) << 12);
        (code == V_X ? mPos.vx : code == V_Y ? mPos.vy : mPos.vz) = value;
        return;
    }
    default: report(__LINE__, false, "Unknown script variable"); return;
    }
}

int CBaddy::InPlayerViewCone(int range, int yawLimit, int pitchLimit)
{
    CPelko* lead = Baddy_LeadSkater();
    if (!lead || lead->IsDead())
        return 0;
    return inViewCone(lead->mPos, lead->mAngles, mPos, yawLimit, pitchLimit, range);
}

int CBaddy::PlayerInViewCone(int range, int yawLimit, int pitchLimit)
{
    CPelko* lead = Baddy_LeadSkater();
    if (!lead || lead->IsDead())
        return 0;
    return inViewCone(mPos, mAngles, lead->mPos, yawLimit, pitchLimit, range);
}

void Baddy_ResetForTest() { gBaddy = {}; }
CORVEL_RESET("baddy", 530, Baddy_ResetForTest)
