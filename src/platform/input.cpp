#include "platform/input.h"

#include "platform/input_events.h"
#include "platform/platform.h"

namespace plat {

namespace {

// ---- state -------------------------------------------------------------------

bool gKeys[KEY_COUNT] = {};

MouseEvent gMouseRing[kMouseBufferEvents];
int gMouseHead = 0; // oldest waiting event
int gMouseCount = 0;

// The joystick the headless event script drives ("FLIP button N", "FLIP axis N").
struct ScriptJoystick {
    bool attached = false;
    bool canRumble = false;
    JoystickState state;
    RumbleRequest rumble;
};
ScriptJoystick gScript;

uint32_t gConnection = 0;
bool gWasAttached = false;

struct EffectSlot {
    bool used = false;
    JoystickEffect effect;
    bool playing = false;
    uint32_t startMs = 0;
};
EffectSlot gEffects[kMaxJoystickEffects];
bool gLastButtons[kJoystickButtons] = {};
bool gRumbling = false;

// The installed backend's controllers; null: the script joystick.
const InputProvider* provider() { return GetBackend().Controllers(); }

int ClampAxis(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void OnInputEvent(const InputEvent& e)
{
    switch (e.kind) {
    case InputEvent::Kind::Key:
        if (e.key < KEY_COUNT)
            gKeys[e.key] = e.down;
        break;
    case InputEvent::Kind::Button:
        // Numbers past the joystick's buttons come from a script typo; drop them.
        if (e.index < 0 || e.index >= kJoystickButtons)
            break;
        if (!gScript.attached)
            AttachScriptJoystick(false);
        gScript.state.button[e.index] = e.down;
        break;
    case InputEvent::Kind::Axis: {
        if (e.index < 0 || e.index >= kJoystickAxes)
            break;
        if (!gScript.attached)
            AttachScriptJoystick(false);
        const int lo = e.index >= 4 ? 0 : -kJoystickAxisMax;
        gScript.state.axis[e.index] = ClampAxis(e.value, lo, kJoystickAxisMax);
        break;
    }
    }
}

bool RawAttached()
{
    if (const InputProvider* p = provider())
        return p->attached != nullptr && p->attached();
    return gScript.attached;
}

void NoteAttachment()
{
    const bool now = RawAttached();
    if (now && !gWasAttached)
        ++gConnection;
    gWasAttached = now;
}

bool Rumble(uint16_t low, uint16_t high, uint32_t ms)
{
    if (const InputProvider* p = provider())
        return p->rumble != nullptr && p->rumble(low, high, ms);
    if (!gScript.attached || !gScript.canRumble)
        return false;
    gScript.rumble.low = low;
    gScript.rumble.high = high;
    gScript.rumble.ms = ms;
    ++gScript.rumble.count;
    return true;
}

// Button-triggered effects start on the trigger's press edge; while any plays,
// the motors follow the strongest one, re-sent every poll for a short while so
// that a stalled game does not leave them running.
void RunEffects(const JoystickState& state)
{
    const uint32_t now = InputNowMs();
    for (EffectSlot& slot : gEffects) {
        if (!slot.used)
            continue;
        const int b = slot.effect.triggerButton;
        if (b >= 0 && b < kJoystickButtons && state.button[b] && !gLastButtons[b]) {
            slot.playing = true;
            slot.startMs = now;
        }
    }
    for (int i = 0; i < kJoystickButtons; ++i)
        gLastButtons[i] = state.button[i];

    uint16_t strength = 0;
    bool any = false;
    for (int h = 0; h < kMaxJoystickEffects; ++h) {
        EffectSlot& slot = gEffects[h];
        if (!slot.used || !slot.playing)
            continue;
        const uint32_t elapsed = now - slot.startMs;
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
        gRumbling = true;
    } else if (gRumbling) {
        Rumble(0, 0, 0);
        gRumbling = false;
    }
}

} // namespace

// ---- keyboard ------------------------------------------------------------------

void InstallInputSink() { SetInputEventSink(OnInputEvent); }

bool KeyIsDown(Key key) { return key < KEY_COUNT && gKeys[key]; }

void ReleaseAllKeys()
{
    for (bool& k : gKeys)
        k = false;
}

// ---- mouse ---------------------------------------------------------------------

bool PushMouseEvent(const MouseEvent& event)
{
    if (gMouseCount == kMouseBufferEvents)
        return false;
    gMouseRing[(gMouseHead + gMouseCount) % kMouseBufferEvents] = event;
    ++gMouseCount;
    return true;
}

bool ReadMouseEvent(MouseEvent& event)
{
    if (gMouseCount == 0)
        return false;
    event = gMouseRing[gMouseHead];
    gMouseHead = (gMouseHead + 1) % kMouseBufferEvents;
    --gMouseCount;
    return true;
}

void ClearMouseEvents()
{
    gMouseHead = 0;
    gMouseCount = 0;
}

// ---- joystick ------------------------------------------------------------------

bool JoystickAttached()
{
    NoteAttachment();
    return gWasAttached;
}

bool JoystickCanRumble()
{
    if (!JoystickAttached())
        return false;
    if (const InputProvider* p = provider())
        return p->canRumble != nullptr && p->canRumble();
    return gScript.canRumble;
}

uint32_t JoystickConnection()
{
    NoteAttachment();
    return gConnection;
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
    if (!gWasAttached)
        return false;
    if (const InputProvider* p = provider()) {
        if (p->read == nullptr || !p->read(state)) {
            state = JoystickState{};
            return false;
        }
    } else {
        state = gScript.state;
    }
    RunEffects(state);
    return true;
}

int CreateJoystickEffect(const JoystickEffect& effect)
{
    if (!JoystickCanRumble())
        return -1;
    for (int h = 0; h < kMaxJoystickEffects; ++h) {
        if (!gEffects[h].used) {
            gEffects[h] = EffectSlot{};
            gEffects[h].used = true;
            gEffects[h].effect = effect;
            return h;
        }
    }
    return -1;
}

bool SetJoystickEffect(int handle, const JoystickEffect& effect)
{
    if (handle < 0 || handle >= kMaxJoystickEffects || !gEffects[handle].used)
        return false;
    gEffects[handle].effect = effect;
    return true;
}

void ReleaseJoystickEffects()
{
    for (EffectSlot& slot : gEffects)
        slot = EffectSlot{};
    if (gRumbling) {
        Rumble(0, 0, 0);
        gRumbling = false;
    }
}

uint16_t JoystickEffectStrength(int handle, uint32_t elapsedMs)
{
    if (handle < 0 || handle >= kMaxJoystickEffects || !gEffects[handle].used)
        return 0;
    const JoystickEffect& e = gEffects[handle].effect;
    const int64_t t = static_cast<int64_t>(elapsedMs) * 1000; // microseconds
    const bool infinite = e.durationUs == JoystickEffect::kInfinite;
    if (!infinite && t >= static_cast<int64_t>(e.durationUs))
        return 0;

    int64_t level = e.magnitude < 0 ? -static_cast<int64_t>(e.magnitude) : e.magnitude;
    if (e.hasEnvelope) {
        const int64_t sustain = level;
        if (e.attackUs > 0 && t < static_cast<int64_t>(e.attackUs)) {
            level = e.attackLevel + (sustain - e.attackLevel) * t / e.attackUs;
        } else if (!infinite && e.fadeUs > 0 &&
                   t > static_cast<int64_t>(e.durationUs) - static_cast<int64_t>(e.fadeUs)) {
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

void Input_ResetForTest()
{
    ReleaseAllKeys();
    ClearMouseEvents();
    gScript = ScriptJoystick{};
    gWasAttached = false;
    for (EffectSlot& slot : gEffects)
        slot = EffectSlot{};
    for (bool& b : gLastButtons)
        b = false;
    gRumbling = false;
    gConnection = 0;
}

void AttachScriptJoystick(bool canRumble)
{
    gScript.attached = true;
    gScript.canRumble = canRumble;
    NoteAttachment();
}

void DetachScriptJoystick()
{
    gScript.attached = false;
    gScript.state = JoystickState{};
    NoteAttachment();
}

RumbleRequest ScriptJoystickRumble() { return gScript.rumble; }

} // namespace plat
