// Attract demos through the level start: a demo file the input fills is loaded
// into the replay buffers of a one- or two-player game and its header taken.
// A header whose players, skater ids, level or game type are out of range
// ends the pass and changes nothing of the replay information; one that is
// taken leaves only values inside their tables, and the second state is read
// only when it has a buffer. A one-player replay with a skater then plays its
// highlights as the loaded replay's menu plays them: sorted, the run started
// again at highlight 1 (the frames before it skipped), and on from each
// highlight's end to the next that holds a score, never reading past the
// stream nor moving past the highlights there are. The level is ended as the
// game ends it, and the pass leaves the game heap as it found it. The level
// start may stop the game only because its heap is full; any other stop is a
// finding.
//
// Input: flags byte (bit 0: two players, bit 1: skaters created first), then
// the demo file's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "base/fileio.h"
#include "base/mem.h"
#include "runtime/globals.h"
#include "game/front.h"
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

// Runs a level start with standard error kept; whether the game stopped,
// which it may only because its heap is full: the pass still ends cleanly,
// and the heap check says whether bytes were kept.
template <class F>
bool StartLevel(F&& start)
{
    TerminalToFile terminal;
    int code = 0;
    bool stopped = false;
    try {
        start();
    } catch (const ExitCalled& e) {
        stopped = true;
        code = e.code;
    }
    const std::string said = terminal.Text();
    FUZZ_CHECK(!stopped || (code == kMemOutOfMemoryExitCode &&
                            said.find("the game stopped: the game ran out of memory") != std::string::npos),
               "a stop other than a full heap, exit code %d: %s", code, said.c_str());
    return stopped;
}

// Frames of highlights played at most: the seeds' highlights end well inside.
constexpr int kHighlightFrames = 2000;

// The first player's highlights, as the loaded replay's menu plays them when
// "Highlights" is chosen: sorted, the run started again in place at highlight
// 1, then played frame by frame. Outside demo mode, where the level start
// would load the next demo instead.
void PlayHighlights()
{
    const SReplayState& s = ReplayStates[0];
    GReplaySegment = 1;
    Replay_SortHighlights();
    int highlights = 0;
    for (int i = 0; i < 5; i++) {
        const SReplayHighlight& h = s.Highlights[i];
        if (h.Score == 0) {
            FUZZ_CHECK(h.Start == 0 && h.End == 0, "an empty highlight %d of frames %d..%d", i, h.Start, h.End);
            continue;
        }
        FUZZ_CHECK(highlights == i, "highlight %d after an empty one", i);
        FUZZ_CHECK(i == 0 || h.Start >= s.Highlights[i - 1].Start, "highlight %d starts at %d before %d", i, h.Start,
                   s.Highlights[i - 1].Start);
        FUZZ_CHECK(h.End < std::max(s.FrameCount, 1), "highlight %d ends at %d of %d frames", i, h.End, s.FrameCount);
        highlights++;
    }
    Main_LevelEnd();
    DemoMode = 0;
    if (StartLevel([] { Main_LevelStart(); }))
        return;
    FUZZ_CHECK(EndCode == ENDCODE_NONE, "end code %d at a highlight", int(EndCode));
    for (int f = 0; f < kHighlightFrames && s.VMode == 2; f++) {
        Replay_UpdatePlayback(GSkater[0]);
        FUZZ_CHECK(s.Overrun == 0, "read past the stream at highlight %d", GReplaySegment);
        FUZZ_CHECK(s.WordPos >= 0 && s.WordPos <= kReplayStreamBytes, "stream position %d", s.WordPos);
        if (s.VMode == 2)
            FUZZ_CHECK(GReplaySegment >= 1 && GReplaySegment <= std::max(highlights, 1), "highlight %d of %d",
                       GReplaySegment, highlights);
        else
            FUZZ_CHECK(GReplaySegment == 0, "a replay over at highlight %d", GReplaySegment);
        FUZZ_CHECK(s.NextHighlight >= 0 && s.NextHighlight <= 5, "next highlight %d", s.NextHighlight);
    }
    // The replay's end put the menu up and paused the game: both go with the pass.
    Front_ResetForTest();
    GPaused = 0;
}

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
    const bool stopped = StartLevel([flags] {
        Replay_Init();
        if (flags & 2)
            Main_CreateSkaters();
        Main_LevelStart();
    });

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
        // Highlights are the first player's alone: a two-player game offers none.
        if (EndCode == ENDCODE_NONE && GNumberOfPlayers == 1 && GSkater[0] != nullptr)
            PlayHighlights();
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
