// Memory cards: whatever a card's directory and files hold (counts, names
// filling all 20 bytes, sizes, save headers and titles, career blocks), the
// scan keeps at most 15 of this game's files with kinds 1 to 4, terminated
// titles of at most 15 characters and 0 to 15 free blocks; file indexes
// outside the list are refused; and a career loaded from the card is taken
// only when its magic and indexes check out.
//
// Input: the directory count the card reports (a signed byte), then per file
// (at most 15) 20 name bytes, a 32-bit size, and 512 header bytes followed by
// up to 3072 bytes of the file's data.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/career.h"
#include "game/front/mmu.h"
#include "game/player.h"
#include "support.h"
#include "support/fakecard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::Reader in(data, size);
    fixture::FakeCard card;
    card.directoryCount = int8_t(in.u8());
    for (int i = 0; i < kMemCardBlocks && !in.empty(); i++) {
        char name[kMemCardNameBytes + 1] = {};
        for (int b = 0; b < kMemCardNameBytes; b++)
            name[b] = char(in.u8());
        const int32_t reported = int32_t(in.u32());
        std::vector<uint8_t> file(kMemCardHeaderBytes + 3072, 0);
        for (size_t b = 0; b < file.size() && !in.empty(); b++)
            file[b] = in.u8();
        card.files.push_back({name, file, reported < 0 ? 0 : reported});
    }

    MemCard m;
    int scanning = 1;
    m.MMU_PollCard(&scanning);
    FUZZ_CHECK(scanning == 0 && m.cardStatus() == kCardReady, "a ready card did not come up");
    m.MMU_ScanCard(0);
    FUZZ_CHECK(m.fileCount() >= 0 && m.fileCount() <= kMemCardBlocks, "file count %d", m.fileCount());
    FUZZ_CHECK(m.freeBlocks() >= 0 && m.freeBlocks() <= kMemCardBlocks, "free blocks %d", m.freeBlocks());
    for (int i = 0; i < m.fileCount(); i++) {
        FUZZ_CHECK(m.mKind[i] >= kMemCardCareer && m.mKind[i] <= kMemCardPark, "kind %d", m.mKind[i]);
        FUZZ_CHECK(std::memchr(m.mTitle[i], 0, sizeof m.mTitle[i]) != nullptr, "title %d unterminated", i);
        FUZZ_CHECK(std::strlen(m.MMU_GetTitle(i)) <= size_t(kMemCardTitleBytes), "title %d too long", i);
    }
    FUZZ_CHECK(m.MMU_GetFileKind(m.fileCount()) == 0, "an index past the list was taken");
    FUZZ_CHECK(!m.MMU_LoadFile(-1, kMemCardCareer), "a negative index was loaded");

    // Each career file loaded into a padded transfer buffer with guards behind it.
    std::vector<uint8_t> buffer(3072 + 64, 0xA5);
    m.AddSaveBuffer(buffer.data(), 3072);
    for (int i = 0; i < m.fileCount(); i++) {
        if (m.mKind[i] != kMemCardCareer || !m.MMU_LoadFile(i, kMemCardCareer))
            continue;
        for (size_t b = 3072; b < buffer.size(); b++)
            FUZZ_CHECK(buffer[b] == 0xA5, "the load wrote past its buffer at %zu", b);
        SCareerSave block;
        std::memcpy(&block, buffer.data(), sizeof block);
        if (Career_BlockUsable(block)) {
            FUZZ_CHECK(block.Magic == kCareerMagic, "a career without its magic was taken");
            for (int p = 0; p < 2; p++) {
                // A deck the shop chose may come from the custom skater's longer list.
                FUZZ_CHECK(block.ChosenBoard[p] < kCustomDecks, "board %d", block.ChosenBoard[p]);
                FUZZ_CHECK(block.ChosenSkater[p] < kNumSkaters, "skater %d", block.ChosenSkater[p]);
                for (int j = 0; j < 4; j++)
                    FUZZ_CHECK(block.ButtonMap[p][j] >= 0 && block.ButtonMap[p][j] <= 3, "button map");
            }
        }
    }
    return 0;
}
