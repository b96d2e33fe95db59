// Replay files read for a demo: a file that is not one or two images of
// 24064 bytes is refused and copies nothing; one that is fills the first
// buffer and, when given one, the second; the header reader takes only a
// header whose players, skater ids, level and game type can be played.
//
// Input: flags byte (bit 0: a second buffer is given), then the file's bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "game/front/mmu.h"
#include "game/init.h"
#include "game/leveltable.h"
#include "game/main.h"
#include "game/player.h"
#include "game/replay.h"
#include "runtime/globals.h"
#include "support.h"

namespace {
constexpr uint8_t kFill = 0x5A;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::TakeGameBlock();
    fuzz::Reader in(data, size);
    const uint8_t flags = in.u8();
    const std::string file = in.rest();
    Init_SetupHeaps(16);
    Main_ResetForTest();
    Replay_ResetForTest();
    FileIO_Init();
    GNumberOfPlayers = 2;
    Replay_Init();
    uint8_t* a = ReplayStates[0].pBuffer;
    uint8_t* b = ReplayStates[1].pBuffer;
    std::memset(a, kFill, kReplayBufferSize);
    std::memset(b, kFill, kReplayBufferSize);
    fuzz::WriteFile("data/DemoA.rec", file);

    const bool second = (flags & 1) != 0;
    const int result = MMU_LoadReplayFromCD(a, second ? b : nullptr, "DemoA.rec");
    const size_t image = kReplayImageSize;
    fuzz::CheckImagesRead(result, file, image, a, b, second, kReplayBufferSize, kFill);
    const bool replay = file.size() == image || file.size() == 2 * image;

    const int players = MMU_LoadReplayHeaderFromCD("DemoA.rec");
    const SReplayInfo& r = GReplayInfo;
    if (!replay || players == 0) {
        FUZZ_CHECK(players == 0 && r.Players == 0 && r.Skater[0] == -1, "a refused header was taken");
    } else {
        FUZZ_CHECK(players == 1 || players == 2, "players %d", players);
        FUZZ_CHECK(r.Players == players, "players taken %d", r.Players);
        FUZZ_CHECK(r.Skater[0] >= 0 && r.Skater[0] < kNumSkaters, "skater %d", r.Skater[0]);
        FUZZ_CHECK(players == 1 ? r.Skater[1] == -1 : (r.Skater[1] >= 0 && r.Skater[1] < kNumSkaters),
                   "second skater %d", r.Skater[1]);
        FUZZ_CHECK(r.Level >= 0 && r.Level < kNumLevels, "level %d", r.Level);
        FUZZ_CHECK(r.Game >= GAME_NONE && r.Game <= GAME_CONTEST, "game %d", r.Game);
    }
    Replay_Free();
    return 0;
}
