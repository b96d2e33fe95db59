// Memory-card titles: the full-width name part of a title read back into
// ASCII never reads past its 20 bytes, even unterminated, nor writes past the
// 11-byte name; and a save name written as a title comes back as its letters,
// digits and blanks.
//
// Input: the title's 20 bytes (short inputs are filled with full-width lead
// bytes, so no title ends early by running out), then up to 10 bytes of a
// save name.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "game/front/rfront.h"
#include "support.h"

namespace {

constexpr int kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

// Reads the title into a name with guard bytes behind its 11 bytes; checks
// them and the terminator, and returns the name.
std::string ReadTitle(const char* title)
{
    uint8_t out[kSaveNameLength + 1 + kGuard];
    std::memset(out, kGuardByte, sizeof out);
    RFront_SjisToAscii(title, reinterpret_cast<char*>(out));
    for (int i = kSaveNameLength + 1; i < int(sizeof out); i++)
        FUZZ_CHECK(out[i] == kGuardByte, "wrote past the name at %d", i);
    const void* end = std::memchr(out, 0, kSaveNameLength + 1);
    FUZZ_CHECK(end != nullptr, "the name is not terminated within 11 bytes");
    return std::string(reinterpret_cast<const char*>(out));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    RFront_ResetForTest();
    fuzz::Reader in(data, size);
    std::string title;
    for (int i = 0; i < kSjisTitleBytes; i++)
        title += in.empty() ? char(0x82) : char(in.u8());
    const std::string name = in.rest().substr(0, kSaveNameLength);

    // Exactly 20 bytes on the heap: a read past them is the sanitizer's to see.
    auto exact = std::make_unique<char[]>(kSjisTitleBytes);
    std::memcpy(exact.get(), title.data(), kSjisTitleBytes);
    const std::string read = ReadTitle(exact.get());
    // The same title followed by full-width letters reads the same: nothing
    // behind the 20 bytes was taken.
    char followed[2 * kSjisTitleBytes];
    std::memcpy(followed, title.data(), kSjisTitleBytes);
    for (int i = kSjisTitleBytes; i < int(sizeof followed); i += 2)
        followed[i] = char(0x82), followed[i + 1] = char(0x60);
    FUZZ_CHECK(ReadTitle(followed) == read, "read past the title's 20 bytes");

    // A save name written as a title and read back keeps its letters, digits
    // and blanks, and the title fits its 21 bytes.
    std::memset(RFront_SaveName, 0, sizeof RFront_SaveName);
    std::memcpy(RFront_SaveName, name.data(), name.size());
    uint8_t sjis[kSjisTitleBytes + 1 + kGuard];
    std::memset(sjis, kGuardByte, sizeof sjis);
    RFront_AsciiToSjis(reinterpret_cast<char*>(sjis));
    for (int i = kSjisTitleBytes + 1; i < int(sizeof sjis); i++)
        FUZZ_CHECK(sjis[i] == kGuardByte, "wrote past the title at %d", i);
    FUZZ_CHECK(std::memchr(sjis, 0, kSjisTitleBytes + 1) != nullptr, "the title is not terminated");
    FUZZ_CHECK(RFront_SaveName[kSaveNameLength] == '\0', "the save name lost its terminator");
    std::string kept;
    for (const char* c = RFront_SaveName; *c; ++c)
        if ((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == ' ')
            kept += *c;
    char padded[kSjisTitleBytes] = {};
    std::memcpy(padded, sjis, std::strlen(reinterpret_cast<const char*>(sjis)));
    FUZZ_CHECK(ReadTitle(padded) == kept, "the name did not come back");
    return 0;
}
