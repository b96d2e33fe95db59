/*
 * Answers the card layer's calls from a vector of files held in memory. Presence checks, accepts,
 * reads and writes finish in two steps: the call does its work at once and queues a command and
 * result pair, which sync later hands out in order. Create, delete, format and the directory read
 * bypass that queue and answer directly. Public fields script the failures, and a refused start
 * queues nothing.
 */
#include "support/fakecard.h"

#include <algorithm>
#include <cstring>

namespace fixture {

namespace {
constexpr int kBlock = 8192;

// Appends one character as a two-byte Shift-JIS code: 'C' becomes 0x82 0x62. Whatever is not an
// upper-case letter or a digit, lower case included, turns into the full-width space 0x81 0x40.
void Wide(std::vector<uint8_t>& out, char c)
{
    if (c >= 'A' && c <= 'Z') {
        out.push_back(0x82);
        out.push_back(uint8_t(0x60 + (c - 'A')));
    } else if (c >= '0' && c <= '9') {
        out.push_back(0x82);
        out.push_back(uint8_t(0x4F + (c - '0')));
    } else {
        out.push_back(0x81);
        out.push_back(0x40);
    }
}
} // namespace

std::string CardFileName(char kind, const char* suffix) { return std::string("BACRVL-00001ZKRL") + kind + suffix; }

std::vector<uint8_t> CardSaveHeader(const char* kindWord, int blocks, const char* title)
{
    std::vector<uint8_t> header(512, 0);
    header[0] = 'S';
    header[1] = 'C';
    header[2] = 0x11;
    header[3] = uint8_t(blocks);
    std::vector<uint8_t> text;
    for (const char* c = "ZKRL "; *c != '\0'; c++)
        Wide(text, *c);
    for (const char* c = kindWord; *c != '\0'; c++)
        Wide(text, *c);
    Wide(text, ' ');
    // Pushed by hand because Wide would turn it into a space.
    text.push_back(0x81);
    text.push_back(0x5B);
    Wide(text, ' ');
    for (const char* c = title; *c != '\0'; c++)
        Wide(text, *c);
    // The title field holds 64 bytes, so 32 characters: a six-letter kind word leaves 18 for the
    // title, and the rest is cut off.
    std::copy_n(text.begin(), std::min<size_t>(text.size(), 64), header.begin() + 4);
    return header;
}

std::vector<uint8_t> CardCareerBlock()
{
    std::vector<uint8_t> block(2952, 0);
    const int32_t magic = 393881, horse = 5, level = 6;
    std::memcpy(block.data(), &magic, 4);
    std::memcpy(block.data() + 2172, &level, 4);
    std::memcpy(block.data() + 2176, &level, 4);
    std::memcpy(block.data() + 2568, &horse, 4);
    std::memcpy(block.data() + 2572, "HORSE", 5);
    for (int p = 0; p < 2; p++)
        for (int j = 0; j < 4; j++) {
            const int32_t slot = j;
            // Two runs of four slots, each 0 to 3: p = 1, j = 2 writes at 2448 + 6 * 4 = 2472.
            std::memcpy(block.data() + 2448 + (p * 4 + j) * 4, &slot, 4);
        }
    block[2948] = 3; // chosen skaters
    block[2162] = 2; // chosen board
    return block;
}

// The layer holds a bare pointer to this object, and the destructor resets it to null rather than
// to an earlier card, so keep one alive at a time.
FakeCard::FakeCard() { PSXSTUB_SetCardLayer(this); }
FakeCard::~FakeCard() { PSXSTUB_SetCardLayer(nullptr); }

// Needs at least one block for the header; a body beyond the remaining room (7680 bytes in one
// block) is cut. The card's 15-block limit is not checked here.
void FakeCard::addFile(const std::string& name, int blocks, const char* kindWord, const char* title,
                       const std::vector<uint8_t>& body)
{
    File f{name, std::vector<uint8_t>(size_t(blocks) * kBlock, 0), -1};
    const std::vector<uint8_t> header = CardSaveHeader(kindWord, blocks, title);
    std::copy(header.begin(), header.end(), f.data.begin());
    std::copy_n(body.begin(), std::min(body.size(), f.data.size() - 512), f.data.begin() + 512);
    files.push_back(std::move(f));
}

void FakeCard::addOther(const std::string& name, int blocks)
{
    files.push_back({name, std::vector<uint8_t>(size_t(blocks) * kBlock, 0x5A), -1});
}

// The pointer goes stale once a file is added or removed.
FakeCard::File* FakeCard::find(const std::string& name)
{
    for (File& f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

int FakeCard::usedBlocks() const
{
    int used = 0;
    for (const File& f : files)
        used += int(f.data.size() / kBlock);
    return used;
}

int FakeCard::exist(int)
{
    // The event is captured now, so changing it before sync does not alter this answer.
    pending_.push_back({kCardCommandExist, long(event)});
    return 1;
}

int FakeCard::accept(int)
{
    if (event == CardEvent::New)
        event = CardEvent::Ready;
    pending_.push_back({kCardCommandAccept, 0});
    return 1;
}

int FakeCard::readFile(int, const char* name, void* buffer, int offset, int bytes)
{
    if (!readStarts)
        return 0;
    File* f = find(name);
    if (f == nullptr || offset < 0 || bytes < 0 || size_t(offset) + size_t(bytes) > f->data.size()) {
        // The command still counts as started; the failure only shows in sync's result.
        pending_.push_back({kCardCommandRead, 1});
        return 1;
    }
    // The buffer is filled even when readResult scripts a failure.
    std::memcpy(buffer, f->data.data() + offset, size_t(bytes));
    pending_.push_back({kCardCommandRead, readResult});
    return 1;
}

int FakeCard::writeFile(int, const char* name, const void* buffer, int offset, int bytes)
{
    // Counted before the refusal below, so refused writes use up numbers but leave no entry in
    // writeSpans.
    const int number = writes++;
    if (!writeStarts)
        return 0;
    writeSpans.push_back({offset, bytes});
    File* f = find(name);
    if (f == nullptr || number == failWriteNumber || offset < 0 || bytes < 0 ||
        size_t(offset) + size_t(bytes) > f->data.size()) {
        pending_.push_back({kCardCommandWrite, 1});
        return 1;
    }
    std::memcpy(f->data.data() + offset, buffer, size_t(bytes));
    pending_.push_back({kCardCommandWrite, 0});
    return 1;
}

int FakeCard::createFile(int, const char* name, int blocks)
{
    if (createAnswer != 0)
        return createAnswer;
    // With 13 blocks used, 2 more fit and 3 are refused.
    if (usedBlocks() + blocks > 15 || files.size() >= 15 || find(name) != nullptr)
        return 1;
    files.push_back({name, std::vector<uint8_t>(size_t(blocks) * kBlock, 0), -1});
    return 0;
}

int FakeCard::deleteFile(int, const char* name)
{
    if (deleteAnswer != 0)
        return deleteAnswer;
    const auto it = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.name == name; });
    if (it == files.end())
        return 1;
    files.erase(it);
    return 0;
}

int FakeCard::format(int)
{
    if (formatAnswer != 0)
        return formatAnswer;
    files.clear();
    event = CardEvent::Ready;
    return 0;
}

int FakeCard::sync(int, long* command, long* result)
{
    if (pending_.empty())
        return -1;
    *command = pending_.front().first;
    *result = pending_.front().second;
    pending_.pop_front();
    return 1;
}

int FakeCard::getDirEntry(int, const char*, DIRENTRY* entries, int* count, int, int maximum)
{
    const int n = std::min<int>(int(files.size()), maximum);
    for (int i = 0; i < n; i++) {
        entries[i] = {};
        std::strncpy(entries[i].name, files[size_t(i)].name.c_str(), sizeof entries[i].name);
        const File& f = files[size_t(i)];
        entries[i].size = int32_t(f.reportedSize >= 0 ? f.reportedSize : int64_t(f.data.size()));
    }
    *count = directoryCount >= 0 ? directoryCount : n;
    // Stays the number of entries filled, even when directoryCount scripts another count.
    return n;
}

} // namespace fixture
