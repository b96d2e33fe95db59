// Attract demos through the level start: a demo file the input fills is loaded
// into the replay buffers of a one- or two-player game and its header taken.
// A header whose players, skater ids, level or game type are out of range
// ends the pass and changes nothing of the replay information; one that is
// taken leaves only values inside their tables, and the second state is read
// only when it has a buffer. The level is ended as the game ends it, and the
// pass leaves the game heap as it found it.
//
// Input: flags byte (bit 0: two players, bit 1: skaters created first), then
// the demo file's bytes.
#include <cstdint>
#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "runtime/globals.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/player.h"
#include "game/replay.h"
#include "render/db.h"
#include "world/objects/ob.h"
#include "support.h"
#include "support/exit_trap.h"
#include "support/trickfile.h"
#include "world/skater/trick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::StartTwoD();
    fuzz::Reader in(data, size);
    const uint8_t flags = in.u8();
    const std::string file = in.rest();

    Main_ResetForTest();
    Replay_ResetForTest();
    FileIO_Init();
    DemoMode = 1;
    GGame = GAME_SINGLE;
    GNumberOfPlayers = (flags & 1) ? 2 : 1;
    // The display buffers grow to the most players seen and are kept (the
    // level end sets them up again): grown here, before the heap is counted.
    Db_AllocBuffers();
    const int used0 = Used[0], used1 = Used[1];
    fuzz::WriteFile("data/DemoA.rec", file);
    // The level start loads the trick file.
    static const std::string tricks = fixture::StandardTrickFile().bytes();
    fuzz::WriteFile("data/tricks.bin", tricks);
    bool stopped = false;
    try {
        Replay_Init();
        if (flags & 2)
            Main_CreateSkaters();
        Main_LevelStart();
    } catch (const ExitCalled&) {
        // The game stops only when its heap is full; the pass still ends
        // cleanly, and the heap check below says whether bytes were kept.
        stopped = true;
    }

    if (!stopped) {
        FUZZ_CHECK(EndCode == ENDCODE_NONE || EndCode == ENDCODE_LOADVIDEOFAILED, "end code %d", int(EndCode));
        const SReplayInfo& r = GReplayInfo;
        if (EndCode == ENDCODE_NONE) {
            FUZZ_CHECK(r.Players == -1 || r.Players == -2, "players %d", r.Players);
            FUZZ_CHECK(r.Skater[0] >= 0 && r.Skater[0] < kNumSkaters, "skater %d", r.Skater[0]);
            FUZZ_CHECK(r.Players == -1 ? r.Skater[1] == -1 : (r.Skater[1] >= 0 && r.Skater[1] < kNumSkaters),
                       "second skater %d", r.Skater[1]);
            FUZZ_CHECK(r.Level >= 0 && r.Level < kNumLevels, "level %d", r.Level);
            FUZZ_CHECK(r.Game >= GAME_NONE && r.Game <= GAME_CONTEST, "game %d", r.Game);
            FUZZ_CHECK(GReplaySegment == 0, "segment %d", GReplaySegment);
        } else {
            FUZZ_CHECK(r.Players == 0 && r.Skater[0] == -1 && r.Skater[1] == -1 && r.Level == -1 && r.Game == -1,
                       "a refused header changed the replay information");
        }
        if (ReplayStates[1].pBuffer == nullptr)
            FUZZ_CHECK(ReplayStates[1].FrameCount == 0, "a second state without a buffer was read");
    }

    // The level ends as the game's loop ends it (which frees the TAG arrow and
    // the trick file), then the objects and replay buffers go.
    Main_LevelEnd();
    Init_KillAllObjects();
    Replay_Free();
    GSkater[0] = GSkater[1] = nullptr;
    FUZZ_CHECK(Used[0] == used0 && Used[1] == used1, "game heap bytes in use %d/%d, were %d/%d", Used[0], Used[1],
               used0, used1);
    return 0;
}
