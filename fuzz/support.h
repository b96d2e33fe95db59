// What every harness shares: a temporary working folder made once per
// process, the exit function trapped, the log and standard error of the code
// under test kept quiet (and shown when a pass fails), failed checks reported
// and made fatal, and a reader that cuts an input into fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

// The process's working folder (created, made current and recorded on first
// use; removed at exit). Never inside the checkout.
const std::filesystem::path& WorkDir();

// Empties the working folder.
void ClearWorkDir();

// The 2D layer's bed for the picture and font harnesses, made once in the
// working folder: the game heaps, a 640 by 480 headless display with Direct3D,
// the primitive renderer, the texture manager and the display buffers.
void StartTwoD();

// Takes the game's memory block, once a process; a harness that cannot have
// it fails.
void TakeGameBlock();

// Writes a file below the working folder, making its folders.
void WriteFile(const std::string& relative, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// One input's run: the working folder current, a fresh log at the next
// message, the code's standard output and error kept aside in memory. Failed
// checks still reach the real standard error. A pass that fails a check or
// stops on a signal shows, on the real standard error, the signal, the tail of
// what the pass wrote and the last lines of its log (ReportPass); a pass that
// ends normally shows nothing.
class Run {
public:
    Run();
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
};

// Reports a failed check with what the pass wrote and logged, and ends the
// process abnormally.
[[noreturn]] void Fail(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes the tail of the current pass's standard output and error and the
// last lines of its log to the real standard error, once a process; the
// standard output and error are the real ones again after. Safe in a signal
// handler.
void ReportPass();

// A trick database's run-time table ends within its room, each entry of one
// to three buttons.
void CheckRunTimeTable(const char* table);

// A replay file read into two buffers of `bufferBytes`, each first filled
// with `fill`: accepted (result 0) exactly when the file is one or two images
// long; then the first image in the first buffer, the second image in the
// second buffer only when one was given and the file holds it; a refused
// file, or a buffer left out, writes nothing.
void CheckImagesRead(int result, const std::string& file, size_t image, const uint8_t* first, const uint8_t* second,
                     bool secondGiven, size_t bufferBytes, uint8_t fill);

// Open file descriptors of the process.
int OpenDescriptorCount();

// Reads an input front to back; reads past the end give zeros and empty strings.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    // The bytes up to the next `separator` (dropped) or the end.
    std::string field(char separator = '\n');
    // A field of at most 65535 bytes preceded by its 16-bit length.
    std::string sized();
    std::string rest();
    bool empty() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace fuzz

#define FUZZ_CHECK(cond, ...)                              \
    do {                                                   \
        if (!(cond))                                       \
            ::fuzz::Fail(__FILE__, __LINE__, __VA_ARGS__); \
    } while (0)
