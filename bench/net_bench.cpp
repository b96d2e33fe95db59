// One network pass of a level in play: the host sends its state message and
// takes the peer's over 127.0.0.1.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "pc/d3dtimer.h"
#include "pc/netgame.h"
#include "pc/services.h"
#include "runtime/globals.h"
#include "support/netmessages.h"
#include "support/netpeer.h"
#include "support/reset.h"

namespace {

void BM_NetUpdatePass(benchmark::State& state)
{
    bench::TempFolder folder;
    ResetAllForTest();
    SPcServices pc;
    pc.fillState = [](NetStateMsg* m) {
        m->pos[0] = 4096;
        return true;
    };
    pc.applyState = [](const NetStateMsg&, const char**) { return 1; };
    Pc_InstallServices(pc);
    const plat::NetSettings settings = LoopbackNetSettings(5000);
    NetEnvironment env{settings};
    NETGAME_ParseOptions("-NH");
    NETGAME_Init(nullptr);
    TestPeer peer{settings};
    if (!gNetGame.inSession || !peer.JoinFirst(kNetGameApplication, "peer", [] { NETGAME_Update(); })) {
        state.SkipWithError("no session on 127.0.0.1");
        return;
    }
    gNetGame.ownState = NETSTATE_PLAYING;
    gNetGame.peerState = NETSTATE_PLAYING;
    const std::vector<uint8_t> theirs = fixture::AsVector(fixture::NetStateMessage({}));
    PeerMessage m;
    for (auto _ : state) {
        peer.Send(theirs, false);
        Vblanks = Vblanks.load() + 1;
        NETGAME_Update();
        // The peer takes what the host sent, so no queue builds up.
        state.PauseTiming();
        peer.Next(&m, {}, 50);
        state.ResumeTiming();
    }
    NETGAME_Shutdown();
    ResetAllForTest();
}
BENCHMARK(BM_NetUpdatePass)->Unit(benchmark::kMicrosecond);

} // namespace
