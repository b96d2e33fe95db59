#include "game/front/mmu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "runtime/standin.h"
#include "game/replay.h"
#include "platform/reset.h"

// The memory cards are never started yet.
void MMU_InitCards() { StandIn_Note("MMU_InitCards"); }

void MMU_StopCards() { StandIn_Note("MMU_StopCards"); }

// No card keeps career flags yet.
void MMU_ClearCareerFlags() { StandIn_Note("MMU_ClearCareerFlags"); }

// Until the memory-card manager exists, the least of the replay file read: one
// or two buffer images, each copied only into a buffer that exists.
int MMU_LoadReplayFromCD(const char* name)
{
    StandIn_Note("MMU_LoadReplayFromCD");
    if (name == nullptr || ReplayStates[0].pBuffer == nullptr)
        return 0;
    const int size = FileIO_Open(name);
    // A replay file is one or two images; anything else is not one.
    if (size <= 0 || size > 2 * kReplayImageSize) {
        FileIO_Close();
        return 0;
    }
    auto* file = static_cast<uint8_t*>(Mem_New(unsigned(size + 3) & ~3u, BIGHEAP, 1, nullptr));
    FileIO_Load(file);
    FileIO_Sync();
    for (int i = 0; i < 2; i++) {
        const int at = i * kReplayImageSize;
        if (ReplayStates[i].pBuffer == nullptr || size <= at)
            continue;
        const int bytes = std::min(size - at, kReplayImageSize);
        std::memcpy(ReplayStates[i].pBuffer, file + at, size_t(bytes));
        std::memset(ReplayStates[i].pBuffer + bytes, 0, size_t(kReplayBufferSize - bytes));
    }
    Mem_Delete(file);
    return 1;
}

namespace {
// The codes the card screen hands back, kept from its opening.
struct IngameScreen {
    int cancelCode = 0;
    int doneCode = 0;
};
IngameScreen gIngame;
void ResetIngame() { gIngame = {}; }
} // namespace
CORVEL_RESET("mmu", 626, ResetIngame)

// No card screen yet: the opening keeps its codes, and the player backs out
// of it at once.
void MMU_InitSaveCareerScreen(int cancelCode, int doneCode, int)
{
    StandIn_Note("MMU_InitSaveCareerScreen");
    gIngame = {cancelCode, doneCode};
}

void MMU_InitSaveReplayScreen(int cancelCode, int doneCode, int, int)
{
    StandIn_Note("MMU_InitSaveReplayScreen");
    gIngame = {cancelCode, doneCode};
}

int MMU_UpdateIngameScreen()
{
    StandIn_Note("MMU_UpdateIngameScreen");
    return 2;
}

void MMU_DrawIngameScreen() { StandIn_Note("MMU_DrawIngameScreen"); }

int MMU_FreeIngameScreen(int result)
{
    StandIn_Note("MMU_FreeIngameScreen");
    return result == 1 ? gIngame.doneCode : gIngame.cancelCode;
}
