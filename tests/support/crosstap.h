// A headless backend that holds cross (Space) down once armed and lets it go
// once the game has read it held and at least three frames have been shown
// since (the loading screen's two and one of its wait): a loading screen
// waiting for cross ends by itself. Install it before the display comes up.
#pragma once

#include <cstdint>

#include "pc/pad.h"
#include "platform/display.h"
#include "platform/headless/headless_backend.h"
#include "platform/input_events.h"
#include "platform/platform.h"

class CrossTapBackend : public plat::HeadlessBackend {
public:
    CrossTapBackend() { plat::InstallBackend(*this); }
    ~CrossTapBackend() override { plat::UninstallBackend(); }
    CrossTapBackend(const CrossTapBackend&) = delete;
    CrossTapBackend& operator=(const CrossTapBackend&) = delete;

    void Arm()
    {
        state_ = State::Press;
        armedAt_ = plat::FlipCount();
    }
    void Disarm() { state_ = State::Idle; }
    bool Armed() const { return state_ != State::Idle; }

    void PumpEvents() override
    {
        HeadlessBackend::PumpEvents();
        if (state_ == State::Press) {
            Key(true);
            state_ = State::Held;
        } else if (state_ == State::Held && Pad[0].Cross.IsDown != 0 && plat::FlipCount() >= armedAt_ + 3) {
            Key(false);
            state_ = State::Idle;
        }
    }

private:
    enum class State { Idle, Press, Held };
    static void Key(bool down)
    {
        plat::InputEvent e;
        e.kind = plat::InputEvent::Kind::Key;
        e.key = plat::KEY_Space;
        e.down = down;
        plat::DeliverInputEvent(e);
    }
    State state_ = State::Idle;
    uint32_t armedAt_ = 0;
};
