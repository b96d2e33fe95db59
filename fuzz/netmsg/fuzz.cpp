// Every message a peer may send, through the network layer's real dispatch,
// with a remote skater and the trigger lists in place: nothing is read outside
// a message (each one sits in a block of exactly its size), the lists never
// hold more than their six ids, and a message of a known type whose length is
// not its type's is refused with a log line. After a message the remote
// skater may step a few frames as the world steps it (its object update, which
// moves its animation on and runs its network half): a ping-pong animation
// stays between its two frames and the skater inside what a level holds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/init.h"
#include "pc/dplay.h"
#include "pc/netgame.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/objects/ob.h"
#include "world/skater/netskater.h"
#include "world/skater/pelko.h"
#include "support.h"
#include "support/animtable.h"
#include "support/gameheap.h"
#include "support/logfile.h"

namespace {

// Two skaters, made once: the host's own and the remote one, which has
// animations of 30, 12 and 5 frames for a peer's states to name.
void setUp()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    static GameHeapScope heap{GameHeapScope::InCurrentFolder{}};
    static const AnimTableScope anims({30, 12, 5});
    Init_InstallServices();
    gNetGame.inSession = true;
    DPLAY_Connection()->host = 1;
    for (int i = 0; i < 2; ++i) {
        GSkater[i] = new CPelko;
        GSkater[i]->mPadNumber = i;
        NETGAME_SetupPlayer(GSkater[i]);
    }
    NetSkater_Remote()->mRegion = AnimTableScope::kRegion;
}

// The remote skater's next frames, each as the world's update runs it (a
// lost session may have ended network play: it is back for the step).
void stepRemote(int frames)
{
    CPelko* remote = NetSkater_Remote();
    for (int f = 0; f < frames; ++f) {
        gNetGame.inSession = true;
        GClock += 2;
        remote->InterleaveAI();
        // The animation steps only while the item flags, which the peer's
        // state sets, mark the skater a super object.
        if ((remote->mFlags & ITEMFLAGS_ISSUPER) != 0 && remote->mAnimMode == ANIM_PINGPONG && remote->mAnimSpeed > 0) {
            const int low = std::min(remote->mPingPongStart, remote->mPingPongEnd);
            const int high = std::max(remote->mPingPongStart, remote->mPingPongEnd);
            FUZZ_CHECK(remote->mFrame >= low && remote->mFrame <= high, "ping-pong frame %d outside %d..%d",
                       remote->mFrame, remote->mPingPongStart, remote->mPingPongEnd);
        }
        for (int32_t c : {remote->mPos.vx, remote->mPos.vy, remote->mPos.vz})
            FUZZ_CHECK(c >= -kNetMaxCoordinate && c <= kNetMaxCoordinate, "the remote skater at %d", c);
    }
}

int countIds(const NetTriggerList& l)
{
    int n = 0;
    for (uint32_t id : l.ids)
        n += id != 0;
    return n;
}

// The fixed length of a type, 0 for one without (chat, state), -1 for no type.
int fixedLength(uint32_t type)
{
    switch (type) {
    case NETMSG_PAUSE: return 12;
    case NETMSG_SCORE: return 20;
    case NETMSG_OPTIONS: return 16;
    case NETMSG_CONTROL: return 12;
    case NETMSG_CHAT:
    case NETMSG_STATE: return 0;
    default: return -1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    setUp();
    // Refusals are read from the log: it starts empty for each input.
    StartTestLog();
    gNetGame.receivedTriggers = {};
    gNetGame.acknowledgements = {};
    gNetGame.localTriggers = {};
    gNetGame.pinnedPeer = 0;
    GClock = 1000;
    fuzz::Reader in(data, size);
    // Records: a byte of the sender (bits 0-1: 0 the session, else a player)
    // and the frames the remote skater steps after the message (bits 2-3),
    // then a message of 16-bit length.
    for (int n = 0; n < 64 && !in.empty(); ++n) {
        gNetGame.inSession = true;
        const uint8_t head = in.u8();
        const uint32_t sender = head & 3;
        const int frames = head >> 2 & 3;
        const std::string field = in.sized();
        std::vector<uint8_t> message(field.begin(), field.end());
        const size_t before = TestLog().size();
        NETGAME_Dispatch(sender, message.empty() ? nullptr : message.data(), uint32_t(message.size()));
        const std::string logged = TestLog().substr(std::min(before, TestLog().size()));
        FUZZ_CHECK(countIds(gNetGame.receivedTriggers) <= kNetTriggerSlots, "received list overflow");
        FUZZ_CHECK(gNetGame.receivedTriggers.cursor < uint32_t(kNetTriggerSlots) + 1, "cursor %u",
                   gNetGame.receivedTriggers.cursor);
        stepRemote(frames);
        if (message.size() < 4) {
            FUZZ_CHECK(logged.find("Net: refused") != std::string::npos, "a short message taken");
            continue;
        }
        uint32_t type;
        std::memcpy(&type, message.data(), 4);
        const int fixed = fixedLength(type);
        if (sender == 0) {
            if (message.size() < 44)
                FUZZ_CHECK(logged.find("Net: refused") != std::string::npos, "a short system message taken");
            continue;
        }
        if (sender != gNetGame.pinnedPeer) {
            FUZZ_CHECK(logged.find("Net: refused") != std::string::npos, "a stranger's message taken");
            continue;
        }
        if (fixed < 0 || (fixed > 0 && message.size() != size_t(fixed)))
            FUZZ_CHECK(logged.find("Net: refused") != std::string::npos, "type %u of %zu bytes taken", type,
                       message.size());
        if (type == NETMSG_STATE && message.size() >= kNetStateSize) {
            uint32_t cars;
            std::memcpy(&cars, message.data() + 84, 4);
            if (cars > 4 || message.size() != kNetStateSize + kNetCarSize * cars)
                FUZZ_CHECK(logged.find("Net: refused") != std::string::npos, "a state of %u cars in %zu bytes taken",
                           cars, message.size());
        }
    }
    // The remote skater's step fires what was received, at most six (a lost
    // session may have ended network play: it is back for the step).
    gNetGame.inSession = true;
    gNetGame.receivedTriggerCount = 1;
    NETGAME_UpdateRemoteSkater();
    FUZZ_CHECK(countIds(gNetGame.receivedTriggers) == 0, "triggers left after firing");
    return 0;
}
