// A memory card in memory behind the card layer's seam: 15 blocks of 8192
// bytes, a directory of up to 15 files (this game's, with their save headers,
// and other programs'), scripted command answers and card events. Installed
// for the life of the object.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "pc/pclibcard.h"

namespace fixture {

// What a presence check reports.
enum class CardEvent { Ready = 0, None = 1, Bad = 2, New = 3, Unformatted = 4 };

// This game's card file name: kind letter (G, V or P) and two suffix letters.
std::string CardFileName(char kind, const char* suffix);
// A 512-byte save header: "SC", 0x11, the block count, the title's full-width
// prefix for the kind word and the ASCII title in full width behind it.
std::vector<uint8_t> CardSaveHeader(const char* kindWord, int blocks, const char* title);
// A career block as the game keeps it: magic set, every index in range.
std::vector<uint8_t> CardCareerBlock();

class FakeCard : public CardLayer {
public:
    struct File {
        std::string name;
        std::vector<uint8_t> data; // whole blocks
        int64_t reportedSize = -1; // when set, the size the directory reports
    };

    FakeCard();
    ~FakeCard() override;
    FakeCard(const FakeCard&) = delete;
    FakeCard& operator=(const FakeCard&) = delete;

    // A file of this game: header for `kindWord` with `title`, then `body`.
    void addFile(const std::string& name, int blocks, const char* kindWord, const char* title,
                 const std::vector<uint8_t>& body = {});
    // Another program's file of `blocks` blocks.
    void addOther(const std::string& name, int blocks);
    File* find(const std::string& name);
    int usedBlocks() const;

    // The scripted card.
    CardEvent event = CardEvent::Ready;
    int createAnswer = 0, deleteAnswer = 0, formatAnswer = 0;
    bool readStarts = true;
    bool writeStarts = true;
    long readResult = 0;
    int failWriteNumber = -1; // this write (counted from 0) completes with result 1
    int directoryCount = -1;  // when set, the count the directory read reports
    std::vector<File> files;
    int writes = 0;
    std::vector<std::pair<int, int>> writeSpans; // offset, bytes of each write

    void init(int) override {}
    int exist(int channel) override;
    int accept(int channel) override;
    int readFile(int channel, const char* name, void* buffer, int offset, int bytes) override;
    int writeFile(int channel, const char* name, const void* buffer, int offset, int bytes) override;
    int createFile(int channel, const char* name, int blocks) override;
    int deleteFile(int channel, const char* name) override;
    int format(int channel) override;
    int sync(int mode, long* command, long* result) override;
    int getDirEntry(int channel, const char* pattern, DIRENTRY* entries, int* count, int offset, int maximum) override;

private:
    std::deque<std::pair<long, long>> pending_;
};

} // namespace fixture
