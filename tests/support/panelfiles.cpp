/*
 * Writes a data folder's worth of panel fonts and sprites. The fonts and pictures are built in
 * memory as byte strings, and each goes through one writer that makes the folder first. The name
 * list is kept apart from the writing code, so a file added to one must be added to the other.
 */
#include "support/panelfiles.h"

#include <cstdint>
#include <fstream>

#include "support/bmpfile.h"
#include "support/fntfile.h"

namespace fixture {

void WriteFixtureFile(const std::filesystem::path& path, const std::string& bytes)
{
    // An output stream does not create folders, so without this the open would fail and nothing
    // would be written.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string HalvesPicture(int width, int height, std::uint32_t left, std::uint32_t right)
{
    BmpLayout b;
    b.width = width;
    b.height = height;
    b.palette = {0x000000, left, right};
    // Every row is the same, so row order does not matter. An odd width gives the right half the
    // extra column: width 5 is 2 left, 3 right.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            b.pixels.push_back(x < width / 2 ? 1u : 2u);
    return Bmp(b);
}

const std::vector<std::string>& PanelFileNames()
{
    static const std::vector<std::string> names = {"time.fnt",    "score.fnt",    "r7tricks.fnt",
                                                   "ingame1.fnt", "r7switch.bmp", "r7icon8.bmp",
                                                   "r7icon9.bmp", "r7icon10.bmp", "r7blood.bmp"};
    return names;
}

void WritePanelFiles(const std::filesystem::path& data)
{
    // Parentheses matter: 49 entries of 8, one per glyph, where braces would give just the two
    // values 49 and 8.
    const std::vector<int> eight(49, 8);
    WriteFixtureFile(data / "time.fnt", Fnt(SimpleFont(49, 12, 10, eight)));
    WriteFixtureFile(data / "score.fnt", Fnt(SimpleFont(49, 12, 10, eight)));
    WriteFixtureFile(data / "r7tricks.fnt", Fnt(SimpleFont(49, 10, 8, eight)));
    WriteFixtureFile(data / "ingame1.fnt", Fnt(SimpleFont(49, 10, 8, eight)));
    WriteFixtureFile(data / "r7switch.bmp", HalvesPicture(32, 16, 0xFF0000, 0x00FF00));
    WriteFixtureFile(data / "r7icon8.bmp", HalvesPicture(32, 16, 0x0000FF, 0xFFFFFF));
    WriteFixtureFile(data / "r7icon9.bmp", HalvesPicture(32, 16, 0xFFFF00, 0x0000FF));
    WriteFixtureFile(data / "r7icon10.bmp", HalvesPicture(32, 32, 0xFF0000, 0x0000FF));
    WriteFixtureFile(data / "r7blood.bmp", HalvesPicture(16, 16, 0xC00000, 0x800000));
}

} // namespace fixture
