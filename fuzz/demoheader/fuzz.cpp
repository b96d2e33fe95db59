// Attract demos through the level start: a demo file the input fills is loaded
// into the replay buffers of a one- or two-player game and its header taken.
// A header whose players, skater ids, level or game type are out of range
// ends the pass and changes nothing of the replay information; one that is
// taken leaves only values inside their tables, and the second state is read
// only when it has a buffer. The level is ended as the game ends it, and the
// pass leaves the game heap as it found it. The level start may stop the game
// only because its heap is full; any other stop is a finding.
//
// Input: flags byte (bit 0: two players, bit 1: skaters created first), then
// the demo file's bytes.
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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

namespace {

// Standard error sent to a file of the working folder while it lives: a fatal
// stop names its reason there alone, and every stop of a level start shares
// one exit code.
class TerminalToFile {
public:
    TerminalToFile()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(kName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        FUZZ_CHECK(saved_ >= 0 && fd >= 0, "standard error cannot be kept");
        dup2(fd, 2);
        close(fd);
    }
    ~TerminalToFile() { Restore(); }
    TerminalToFile(const TerminalToFile&) = delete;
    TerminalToFile& operator=(const TerminalToFile&) = delete;
    // What was written so far; standard error is put back first.
    std::string Text()
    {
        Restore();
        return fuzz::ReadFile(fuzz::WorkDir() / kName);
    }

private:
    void Restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    static constexpr const char* kName = "terminal.txt";
    int saved_ = -1;
};

} // namespace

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
    {
        TerminalToFile terminal;
        int code = 0;
        try {
            Replay_Init();
            if (flags & 2)
                Main_CreateSkaters();
            Main_LevelStart();
        } catch (const ExitCalled& e) {
            stopped = true;
            code = e.code;
        }
        const std::string said = terminal.Text();
        // The game stops only when its heap is full; the pass still ends
        // cleanly, and the heap check below says whether bytes were kept.
        FUZZ_CHECK(!stopped || (code == kMemOutOfMemoryExitCode &&
                                said.find("the game stopped: the game ran out of memory") != std::string::npos),
                   "a stop other than a full heap, exit code %d: %s", code, said.c_str());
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
