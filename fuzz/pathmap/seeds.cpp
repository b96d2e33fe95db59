/*
 * Builds inputs for the path mapper harness, laid out as it reads them: mode byte, name, NUL,
 * bytes to write.
 */
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string input(uint8_t mode, const std::string& name, const std::string& bytes = "")
{
    // The NUL is added by count, since appending "\0" as a C string would add nothing and the name
    // would run on into the bytes.
    return std::string(1, char(mode)) + name + std::string(1, '\0') + bytes;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds()
{
    // The last name matches a file in the folder, yet mode 3 must not open it.
    const std::string inputs[] = {
        input(0, "data\\logos\\intro.bmp"),
        input(0, "c:\\psx\\DATA\\LEVEL1.PSX"),
        input(0, "D:DATA\\level1.psx"),
        input(0, "data/level1.psx"),
        input(2, "zk2opt.CFG", "[PCINPUT]\nJoyPad=1\n"),
        input(1, "data\\new\\file.bin", "new bytes"),
        input(1, "data\\..\\..\\etc\\passwd", "x"),
        input(0, "\\\\server\\share\\.\\audio\\BONELESS09.WAV"),
        input(0, "/tmp/../audio//./boneless09.wav"),
        input(3, "newtex\\00abcdef.bmp"),
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& i : inputs)
        seeds.emplace_back(i.begin(), i.end());
    return seeds;
}
