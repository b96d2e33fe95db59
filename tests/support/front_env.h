// The front-end screens' test bed: the 2D display with a keyboard whose keys
// go down and up at given flips, the pads read from it, and a sound sink.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "base/pre.h"
#include "base/sfx.h"
#include "pc/pad.h"
#include "pc/pcinput.h"
#include "platform/display.h"
#include "platform/headless/headless_backend.h"
#include "platform/input_events.h"
#include "platform/platform.h"
#include "support/twod_env.h"
#include "world/spooler.h"

class KeyScriptBackend : public plat::HeadlessBackend {
public:
    KeyScriptBackend() { plat::InstallBackend(*this); }
    ~KeyScriptBackend() override { plat::UninstallBackend(); }
    KeyScriptBackend(const KeyScriptBackend&) = delete;
    KeyScriptBackend& operator=(const KeyScriptBackend&) = delete;

    // The key goes down (or up) when the window is drained at `flips` frames
    // from now.
    void at(uint32_t flips, plat::Key key, bool down) { events_.push_back({plat::FlipCount() + flips, key, down}); }
    // A key pressed for one frame.
    void tap(uint32_t flips, plat::Key key)
    {
        at(flips, key, true);
        at(flips + 1, key, false);
    }

    void PumpEvents() override
    {
        HeadlessBackend::PumpEvents();
        for (Event& e : events_) {
            if (e.sent || plat::FlipCount() < e.flip)
                continue;
            plat::InputEvent in;
            in.kind = plat::InputEvent::Kind::Key;
            in.key = e.key;
            in.down = e.down;
            plat::DeliverInputEvent(in);
            e.sent = true;
        }
        if (onPump)
            onPump();
    }

    // Called each time the window is drained, after the keys due: keys that
    // wait on what the game has done (tap or at from here) rather than on a frame.
    std::function<void()> onPump;

private:
    struct Event {
        uint32_t flip;
        plat::Key key;
        bool down;
        bool sent = false;
    };
    std::vector<Event> events_;
};

// The effects the screens play, and their voices.
struct FrontSounds : SFXSink {
    int PlayX(int id, short volume, int) override
    {
        played.push_back({id, volume});
        return -1;
    }
    std::vector<std::pair<int, int>> played;
};

class FrontScreenTest : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        InitDirectInput(nullptr, nullptr);
        Pad_InitAtStart();
        SFX_SetSinkForTest(&sounds_);
    }
    void TearDown() override
    {
        SFX_SetSinkForTest(nullptr);
        TwoDTest::TearDown();
    }
    std::vector<int> soundIds() const
    {
        std::vector<int> ids;
        for (const auto& p : sounds_.played)
            ids.push_back(p.first);
        return ids;
    }

    KeyScriptBackend keys_;
    FrontSounds sounds_;
};

// A screen test with the two managers the shell keeps while screens run: the
// archives' (for preloads) and the spool manager.
class FrontManagersTest : public FrontScreenTest {
protected:
    void SetUp() override
    {
        FrontScreenTest::SetUp();
        PRE_CreateManager();
        SpoolManager_Create();
    }
    void TearDown() override
    {
        SpoolManager_Delete();
        PRE_DeleteManager();
        FrontScreenTest::TearDown();
    }
};
