// The level's 'l' file as a skater swap keeps it: a file the input fills is
// read by name; its first 6040 bytes are kept only when it holds them all,
// and a shorter file leaves the block as it was.
//
// Input: the file's bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/fileio.h"
#include "game/competition.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    FileIO_Init();
    const std::string file(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFile("data/SkMar_l", file);

    static uint8_t block[kLevelDataBlock];
    std::memset(block, 0xA5, sizeof block);
    const bool kept = Competition_LoadLevelData("SkMar_l", block);

    FUZZ_CHECK(kept == (size >= size_t(kLevelDataBytes)), "kept %d for %zu bytes", int(kept), size);
    if (kept)
        FUZZ_CHECK(std::memcmp(block, data, kLevelDataBytes) == 0, "the kept bytes differ");
    for (size_t i = kept ? kLevelDataBytes : 0; i < sizeof block; i++)
        FUZZ_CHECK(block[i] == 0xA5, "byte %zu written", i);
    return 0;
}
