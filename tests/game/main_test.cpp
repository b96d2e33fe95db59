/*
 * Exercises loading a bitmap into an already registered texture, found by checksum. The fixture
 * sets up the log, file access, heap and texture hash, then supplies texture nodes and small BMP
 * files. The tests judge the loader by its return value, the big-heap usage counter and the log
 * text.
 */
#include "game/main.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fileio.h"
#include "base/mem.h"
#include "render/pal.h"
#include "support/bmpfile.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"
#include "render/texture.h"

using namespace fixture;

namespace {

class DownloadTextureFile : public ::testing::Test {
protected:
    TempDir dir;
    ResetScope reset;
    // Built from dir, so it must stay declared after it.
    GameHeapScope heap{dir};
    S_Pal palette{};
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
        Spool_InitTextureHash();
    }
    Texture* Placeholder(uint32_t checksum, uint8_t paletteFlags)
    {
        Texture* t = Spool_NewTextureNode(checksum);
        // All nodes share this one palette, so a later call also changes the flags seen through
        // earlier nodes.
        palette.flags = paletteFlags;
        t->pPalette = &palette;
        return t;
    }
    void WriteBmp(const std::string& name, int bits)
    {
        BmpLayout b;
        b.width = 4;
        b.height = 2;
        b.bitsPerPixel = bits;
        // One entry per pixel, 4 x 2 = 8, at either depth.
        b.pixels.assign(8, 1);
        dir.write("data/" + name, Bmp(b));
    }
};

TEST_F(DownloadTextureFile, DepthMustMatchThePalette)
{
    struct Case {
        uint8_t paletteFlags;
        int bits;
        const char* report; // null: none
    };
    const Case cases[] = {
        {PALETTE_256_ENTRY, 8, nullptr},
        {PALETTE_256_ENTRY, 4, "not eight bits!"},
        {PALETTE_16_ENTRY, 4, nullptr},
        {PALETTE_16_ENTRY, 8, "not four bits!"},
    };
    uint32_t checksum = 0x100;
    for (const Case& c : cases) {
        StartTestLog();
        Placeholder(checksum, c.paletteFlags);
        WriteBmp("logo.bmp", c.bits);
        // Sampled after the node and file exist, so only the loader's own allocations count.
        const int used = Used[BIGHEAP];
        // A depth mismatch is only reported; the call still returns 1.
        EXPECT_EQ(Main_DownloadTextureFile(checksum, "logo.bmp"), 1);
        EXPECT_EQ(Used[BIGHEAP], used) << "the image is freed";
        const std::string log = TestLog();
        for (const char* r : {"not eight bits!", "not four bits!"})
            EXPECT_EQ(log.find(r) != std::string::npos, c.report && std::string(c.report) == r) << r;
        checksum++;
    }
}

TEST_F(DownloadTextureFile, NoTextureOrNoFileDoesNothing)
{
    WriteBmp("logo.bmp", 8);
    // The file exists here, so the 0 comes from the unregistered checksum.
    EXPECT_EQ(Main_DownloadTextureFile(0x999, "logo.bmp"), 0);
    Placeholder(0x42, PALETTE_256_ENTRY);
    const int used = Used[BIGHEAP];
    EXPECT_EQ(Main_DownloadTextureFile(0x42, "absent.bmp"), 0);
    EXPECT_EQ(Used[BIGHEAP], used);
    EXPECT_NE(TestLog().find("can't read absent.bmp"), std::string::npos);
}

} // namespace
