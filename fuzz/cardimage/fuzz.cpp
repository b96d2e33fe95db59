// Card images: replay files in the card layout (one or two images of 24576
// bytes) read for playback, refused and copying nothing at any other size,
// their checksums reported; the title hash and the image checksums of the
// input, which a changed data byte always breaks.
//
// Input: flags byte (bit 0: a second buffer is given), then the file's bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "game/card.h"
#include "game/init.h"
#include "game/main.h"
#include "game/replay.h"
#include "runtime/globals.h"
#include "support.h"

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
    fuzz::WriteFile("data/card.rec", file);

    const size_t image = kCardReplayImageBytes;
    std::vector<uint8_t> a(image, 0x5A), b(image, 0x5A);
    const bool second = (flags & 1) != 0;
    const int result = Card_LoadReplayFromCD(a.data(), second ? b.data() : nullptr, "card.rec");
    fuzz::CheckImagesRead(result, file, image, a.data(), b.data(), second, image, 0x5A);

    const bool replay = file.size() == image || file.size() == 2 * image;
    const int players = Card_LoadReplayHeaderFromCD("card.rec");
    FUZZ_CHECK(players >= 0 && players <= 2 && (replay || players == 0), "players %d", players);

    // The input as a career image: the hash's characters, and its checksum.
    std::vector<uint8_t> career(kCardCareerImageBytes, 0);
    std::memcpy(career.data(), file.data(), std::min(file.size(), career.size()));
    char hash[2];
    Card_NameHash(career.data() + 4, hash);
    for (char c : hash)
        FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '5'), "hash character %d", c);
    const uint16_t sum = Card_Checksum(career.data() + kCardDataOffset, kCardCareerDataBytes);
    career[kCardChecksumOffset] = uint8_t(sum);
    career[kCardChecksumOffset + 1] = uint8_t(sum >> 8);
    FUZZ_CHECK(Card_ImageChecksumOk(career.data(), kCardCareerDataBytes), "a stored checksum fails");
    const size_t at = kCardDataOffset + (flags % kCardCareerDataBytes);
    career[at] = uint8_t(career[at] ^ (flags | 1));
    FUZZ_CHECK(!Card_ImageChecksumOk(career.data(), kCardCareerDataBytes), "a changed byte passes");
    return 0;
}
