/*
 * Holds the live state of the keyboard, the mouse and one joystick in a single gState. Key and
 * script joystick events enter through OnInputEvent once InstallInputSink has registered it, while
 * mouse events are pushed into a ring and read out in order. The joystick calls ask the backend's
 * provider when there is one and use the script joystick otherwise. PollJoystick also starts and
 * plays the rumble effects, so they advance only when it succeeds. Nothing here takes a lock.
 */
#include "platform/input.h"

#include "platform/input_events.h"
#include "platform/platform.h"
#include "platform/reset.h"

namespace plat {

namespace {

// ---- state -------------------------------------------------------------------

// The joystick the headless event script drives ("FLIP button N", "FLIP axis N").
struct ScriptJoystick {
    bool attached = false;
    bool canRumble = false;
    JoystickState state;
    RumbleRequest rumble;
};

struct EffectSlot {
    bool used = false;
    JoystickEffect effect;
    bool playing = false;
    uint32_t startMs = 0;
};

struct State {
    bool keys[KEY_COUNT] = {};

    MouseEvent mouseRing[kMouseBufferEvents];
    int mouseHead = 0; // oldest waiting event
    int mouseCount = 0;

    ScriptJoystick script;

    uint32_t connection = 0;
    bool wasAttached = false;

    EffectSlot effects[kMaxJoystickEffects];
    bool lastButtons[kJoystickButtons] = {};
    bool rumbling = false;
};
State gState;

// The installed backend's controllers; null: the script joystick.
const InputProvider* provider() { return GetBackend().Controllers(); }

int ClampAxis(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void OnInputEvent(const InputEvent& e)
{
    switch (e.kind) {
    case InputEvent::Kind::Key:
        if (e.key < KEY_COUNT)
            gState.keys[e.key] = e.down;
        break;
    case InputEvent::Kind::Button:
        // Numbers past the joystick's buttons come from a script typo; drop them.
        if (e.index < 0 || e.index >= kJoystickButtons)
            break;
        if (!gState.script.attached)
            AttachScriptJoystick(false);
        gState.script.state.button[e.index] = e.down;
        break;
    case InputEvent::Kind::Axis: {
        if (e.index < 0 || e.index >= kJoystickAxes)
            break;
        if (!gState.script.attached)
            AttachScriptJoystick(false);
        // Axes 4 and 5 are triggers and have no negative half: -300 becomes 0 there but stays -300
        // on a stick, and 1500 becomes 1000 on both.
        const int lo = e.index >= 4 ? 0 : -kJoystickAxisMax;
        gState.script.state.axis[e.index] = ClampAxis(e.value, lo, kJoystickAxisMax);
        break;
    }
    }
}

bool RawAttached()
{
    if (const InputProvider* p = provider())
        return p->attached != nullptr && p->attached();
    return gState.script.attached;
}

void NoteAttachment()
{
    // A plug-in is counted only when an earlier call saw no joystick, so the functions that report
    // attachment call this first and work from its result.
    const bool now = RawAttached();
    if (now && !gState.wasAttached)
        ++gState.connection;
    gState.wasAttached = now;
}

bool Rumble(uint16_t low, uint16_t high, uint32_t ms)
{
    if (const InputProvider* p = provider())
        return p->rumble != nullptr && p->rumble(low, high, ms);
    if (!gState.script.attached || !gState.script.canRumble)
        return false;
    gState.script.rumble.low = low;
    gState.script.rumble.high = high;
    gState.script.rumble.ms = ms;
    ++gState.script.rumble.count;
    return true;
}

// Button-triggered effects start on the trigger's press edge; while any plays,
// the motors follow the strongest one, re-sent every poll for a short while so
// that a stalled game does not leave them running.
void RunEffects(const JoystickState& state)
{
    const uint32_t now = InputNowMs();
    for (EffectSlot& slot : gState.effects) {
        if (!slot.used)
            continue;
        // The range test also rules out -1, no trigger button. A new press while the effect plays
        // starts it over from the current time.
        const int b = slot.effect.triggerButton;
        if (b >= 0 && b < kJoystickButtons && state.button[b] && !gState.lastButtons[b]) {
            slot.playing = true;
            slot.startMs = now;
        }
    }
    // Copied only after the loop above, so that several effects on one button all see the same
    // press.
    for (int i = 0; i < kJoystickButtons; ++i)
        gState.lastButtons[i] = state.button[i];

    uint16_t strength = 0;
    bool any = false;
    for (int h = 0; h < kMaxJoystickEffects; ++h) {
        EffectSlot& slot = gState.effects[h];
        if (!slot.used || !slot.playing)
            continue;
        // Unsigned subtraction stays right when the clock wraps: a start of 0xFFFFFFF0 and a now
        // of 0x10 give 32.
        const uint32_t elapsed = now - slot.startMs;
        // The infinite mark is passed on undivided, or it would turn into an end after 4294967 ms.
        // Finite durations round down, so 2500 us plays for 2 ms and anything under 1000 us ends
        // in the poll that started it.
        const uint32_t durationMs = slot.effect.durationUs == JoystickEffect::kInfinite ? JoystickEffect::kInfinite
                                                                                        : slot.effect.durationUs / 1000;
        if (elapsed >= durationMs) {
            slot.playing = false;
            continue;
        }
        any = true;
        const uint16_t s = JoystickEffectStrength(h, elapsed);
        if (s > strength)
            strength = s;
    }
    if (any) {
        constexpr uint32_t kRefreshMs = 100;
        Rumble(strength, strength, kRefreshMs);
        gState.rumbling = true;
    } else if (gState.rumbling) {
        // Sent once when the last effect ends, so the motors stop now instead of when the last 100
        // ms request runs out.
        Rumble(0, 0, 0);
        gState.rumbling = false;
    }
}

} // namespace

// ---- keyboard ------------------------------------------------------------------

void InstallInputSink() { SetInputEventSink(OnInputEvent); }

bool KeyIsDown(Key key) { return key < KEY_COUNT && gState.keys[key]; }

void ReleaseAllKeys()
{
    for (bool& k : gState.keys)
        k = false;
}

// ---- mouse ---------------------------------------------------------------------

bool PushMouseEvent(const MouseEvent& event)
{
    if (gState.mouseCount == kMouseBufferEvents)
        return false;
    gState.mouseRing[(gState.mouseHead + gState.mouseCount) % kMouseBufferEvents] = event;
    ++gState.mouseCount;
    return true;
}

bool ReadMouseEvent(MouseEvent& event)
{
    if (gState.mouseCount == 0)
        return false;
    event = gState.mouseRing[gState.mouseHead];
    gState.mouseHead = (gState.mouseHead + 1) % kMouseBufferEvents;
    --gState.mouseCount;
    return true;
}

void ClearMouseEvents()
{
    gState.mouseHead = 0;
    gState.mouseCount = 0;
}

// ---- joystick ------------------------------------------------------------------

bool JoystickAttached()
{
    NoteAttachment();
    return gState.wasAttached;
}

bool JoystickCanRumble()
{
    if (!JoystickAttached())
        return false;
    if (const InputProvider* p = provider())
        return p->canRumble != nullptr && p->canRumble();
    return gState.script.canRumble;
}

uint32_t JoystickConnection()
{
    NoteAttachment();
    return gState.connection;
}

void UpdateInputDevices()
{
    const InputProvider* p = provider();
    if (p != nullptr && p->poll != nullptr)
        p->poll();
    NoteAttachment();
}

bool PollJoystick(JoystickState& state)
{
    NoteAttachment();
    state = JoystickState{};
    if (!gState.wasAttached)
        return false;
    if (const InputProvider* p = provider()) {
        if (p->read == nullptr || !p->read(state)) {
            // A failed read may leave the state half filled, so it is cleared again; effects do
            // not run in that case.
            state = JoystickState{};
            return false;
        }
    } else {
        state = gState.script.state;
    }
    RunEffects(state);
    return true;
}

int CreateJoystickEffect(const JoystickEffect& effect)
{
    if (!JoystickCanRumble())
        return -1;
    for (int h = 0; h < kMaxJoystickEffects; ++h) {
        if (!gState.effects[h].used) {
            gState.effects[h] = EffectSlot{};
            gState.effects[h].used = true;
            gState.effects[h].effect = effect;
            return h;
        }
    }
    return -1;
}

bool SetJoystickEffect(int handle, const JoystickEffect& effect)
{
    if (handle < 0 || handle >= kMaxJoystickEffects || !gState.effects[handle].used)
        return false;
    // Only the description changes: an effect that is playing keeps its start time and goes on
    // under the new values.
    gState.effects[handle].effect = effect;
    return true;
}

void ReleaseJoystickEffects()
{
    // lastButtons stays as it is, so a trigger still held down does not count as a new press for
    // effects made afterwards.
    for (EffectSlot& slot : gState.effects)
        slot = EffectSlot{};
    if (gState.rumbling) {
        Rumble(0, 0, 0);
        gState.rumbling = false;
    }
}

// Works in units of 10000 up to the last line, which scales to 16 bits. Magnitude 8000 at gain
// 5000 without an envelope gives 4000, and 4000 * 65535 / 10000 = 26214.
uint16_t JoystickEffectStrength(int handle, uint32_t elapsedMs)
{
    if (handle < 0 || handle >= kMaxJoystickEffects || !gState.effects[handle].used)
        return 0;
    const JoystickEffect& e = gState.effects[handle].effect;
    const int64_t t = static_cast<int64_t>(elapsedMs) * 1000; // microseconds
    const bool infinite = e.durationUs == JoystickEffect::kInfinite;
    if (!infinite && t >= static_cast<int64_t>(e.durationUs))
        return 0;

    // Widened before it is negated, because the lowest int has no positive counterpart; -6000
    // counts as 6000.
    int64_t level = e.magnitude < 0 ? -static_cast<int64_t>(e.magnitude) : e.magnitude;
    if (e.hasEnvelope) {
        const int64_t sustain = level;
        if (e.attackUs > 0 && t < static_cast<int64_t>(e.attackUs)) {
            // Straight line from attackLevel to the sustain level: from 2000 to 10000 over 100000
            // us, at 25000 us, gives 2000 + 8000 * 25000 / 100000 = 4000. Tested first, so the
            // attack wins where it overlaps the fade.
            level = e.attackLevel + (sustain - e.attackLevel) * t / e.attackUs;
        } else if (!infinite && e.fadeUs > 0 &&
                   t > static_cast<int64_t>(e.durationUs) - static_cast<int64_t>(e.fadeUs)) {
            // Counts down to the end, so the level moves to fadeLevel: from 10000 to 0 over 200000
            // us with 50000 us left gives 2500. An infinite effect has no end and does not fade.
            const int64_t left = static_cast<int64_t>(e.durationUs) - t;
            level = e.fadeLevel + (sustain - e.fadeLevel) * left / e.fadeUs;
        }
    }
    int64_t gain = e.gain < 0 ? 0 : (e.gain > 10000 ? 10000 : e.gain);
    int64_t s = level * gain / 10000;
    if (s < 0)
        s = 0;
    if (s > 10000)
        s = 10000;
    return static_cast<uint16_t>(s * 65535 / 10000);
}

uint32_t InputNowMs() { return GetBackend().InputMillis(); }

// ---- tests ---------------------------------------------------------------------

void Input_ResetForTest() { gState = {}; }
CORVEL_RESET("input", 30, Input_ResetForTest)

void AttachScriptJoystick(bool canRumble)
{
    gState.script.attached = true;
    gState.script.canRumble = canRumble;
    NoteAttachment();
}

void DetachScriptJoystick()
{
    gState.script.attached = false;
    gState.script.state = JoystickState{};
    NoteAttachment();
}

RumbleRequest ScriptJoystickRumble() { return gState.script.rumble; }

} // namespace plat
