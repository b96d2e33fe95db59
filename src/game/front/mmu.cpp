#include "game/front/mmu.h"

#include <cstdint>
#include <cstring>

#include "base/mem.h"
#include "game/card.h"
#include "game/replay.h"
#include "pc/pchost.h"
#include "runtime/debug.h"

void MMU_ClearCareerFlags() { Card_ClearCareerFlags(); }

int MMU_SaveReplayToDisk(const char* name)
{
    DEBUG_printf("\nSaving video replay buffer to disk\n\n");
    uint8_t* first = ReplayStates[0].pBuffer;
    uint8_t* second = ReplayStates[1].pBuffer;
    ASSERT_HERE(first != nullptr, "player 1 header does not exist");
    if (first == nullptr || name == nullptr)
        return -1;
    SReplayHeader header{};
    Replay_ReadHeader(first, &header);
    Replay_BuildSaveHeader(&header, 0);
    Replay_WriteHeader(first, header);
    DEBUG_printf("numFrames = %d\n", header.FrameCount);
    if (second != nullptr) {
        DEBUG_printf("player 2 buffer exists\n");
        Replay_ReadHeader(second, &header);
        Replay_BuildSaveHeader(&header, 1);
        Replay_WriteHeader(second, header);
    }
    PCinit();
    const int file = PCcreat(name, 0);
    if (file < 0) {
        DEBUG_printf("Could not create %s\n", name);
        return -1;
    }
    bool written = PClseek(file, 0, 0) == 0;
    DEBUG_printf("\nWriting the data buffer, size %d", kReplayImageSize);
    written = written && PCwrite(file, first, kReplayImageSize) == kReplayImageSize;
    if (second != nullptr) {
        DEBUG_printf("\nWriting the 2 player data buffer, size %d", kReplayImageSize);
        written = written && PCwrite(file, second, kReplayImageSize) == kReplayImageSize;
    }
    const bool closed = PCclose(file) == 0;
    if (!written || !closed) {
        DEBUG_printf("Could not write %s\n", name);
        return -1;
    }
    return 0;
}

int MMU_LoadReplayHeaderFromCD(const char* name)
{
    int size = 0;
    uint8_t* file = Replay_LoadFile(name, kReplayImageSize, &size);
    if (file == nullptr)
        return 0;
    const int players = Replay_TakeHeader(file, name);
    Mem_Delete(file);
    return players;
}

int MMU_LoadReplayFromCD(void* player1, void* player2, const char* name)
{
    if (player1 == nullptr)
        return -1;
    int size = 0;
    uint8_t* file = Replay_LoadFile(name, kReplayImageSize, &size);
    if (file == nullptr)
        return -1;
    // What follows an image in the buffer is not part of the file: cleared.
    auto* a = static_cast<uint8_t*>(player1);
    std::memcpy(a, file, kReplayImageSize);
    std::memset(a + kReplayImageSize, 0, kReplayBufferSize - kReplayImageSize);
    if (player2 != nullptr && size == 2 * kReplayImageSize) {
        auto* b = static_cast<uint8_t*>(player2);
        std::memcpy(b, file + kReplayImageSize, kReplayImageSize);
        std::memset(b + kReplayImageSize, 0, kReplayBufferSize - kReplayImageSize);
    }
    Mem_Delete(file);
    return 0;
}
