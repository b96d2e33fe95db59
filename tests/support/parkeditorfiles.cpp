#include "support/parkeditorfiles.h"

#include <fstream>
#include <string>

#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/parktheme.h"

namespace fixture {

namespace {

// Files other screens share are left as the folder already has them.
void Write(const std::filesystem::path& path, const Bytes& bytes)
{
    if (std::filesystem::exists(path))
        return;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

void WriteParkEditorFiles(const std::filesystem::path& data)
{
    for (const char* font : {"ingame1.fnt", "r7tricks.fnt", "r7font2.fnt", "r7park1.fnt"})
        Write(data / font, Fnt(SimpleFont(75)));
    Write(data / "r7l1l2.bmp", TwoColourPicture(32, 16, 0x00C0C0C0, 0x00808080));
    Write(data / "r7r1r2.bmp", TwoColourPicture(32, 16, 0x00808080, 0x00C0C0C0));
    // The two edge prompts ("r7prmpt4.bmp", "r7prmpt5.bmp") are the front
    // end's own pictures, shared with other screens: not written here.
    const char* prompts[4] = {"r7EDsqua.bmp", "r7EDcirc.bmp", "r7EDcros.bmp", "r7EDtria.bmp"};
    const std::uint32_t colours[4] = {0x00C000C0, 0x00C00000, 0x000000C0, 0x0000C000};
    for (int i = 0; i < 4; i++)
        Write(data / prompts[i], TwoColourPicture(16, 16, colours[i], colours[i]));
    // Every park size, so that "NEW PARK" and loads may switch.
    for (int size = 0; size < 5; size++)
        WriteParkThemeTo(data, 1, size);
}

} // namespace fixture
