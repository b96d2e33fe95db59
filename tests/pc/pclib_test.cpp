/*
 * Checks what the console stubs return and what they write. The palette and packet functions
 * compute real values from their arguments, while the display, ordering table, card and event
 * calls tested here give back a fixed zero or the pointer they were handed. Several tests first
 * fill a structure or buffer with a marker, so a field the stub never touched still shows the
 * marker afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pc/pclibapi.h"
#include "pc/pclibcard.h"
#include "pc/pclibetc.h"
#include "pc/pclibgpu.h"

TEST(ConsoleStubs, PaletteIds)
{
    struct Case {
        int x, y;
        uint16_t id;
    } cases[] = {
        {32, 5, 322},                       // 5 << 6 | 2
        {0, 0, 0},      {1008, 511, 32767}, // 511 << 6 | 63
        {15, 1, 64},                        // x below 16 adds nothing
        {1024, 2, 128},                     // x >> 4 = 64 wraps to 0 in six bits
    };
    // The id is expected to follow from the position alone, so both palette sizes must agree on it
    // for the same x and y. The array is long enough for the 256-colour call.
    uint16_t colours[256] = {};
    for (const Case& k : cases) {
        EXPECT_EQ(PSXSTUB_UploadClut16(colours, k.x, k.y), k.id) << k.x << "," << k.y;
        EXPECT_EQ(PSXSTUB_UploadClut256(colours, k.x, k.y), k.id) << k.x << "," << k.y;
    }
}

TEST(ConsoleStubs, MakeDrawAreaWritesCodeAndRectangleOnly)
{
    DR_AREA packet;
    std::memset(&packet, 0xAB, sizeof packet);
    RECT16 rect{0, 256, 512, 240};
    PSXSTUB_MakeDrawArea(&packet, &rect);
    EXPECT_EQ(packet.tag.link, 0xABABABABu);
    // Only the code 0xE3 stands in the top byte. The low 24 bits must come out zero instead of
    // keeping the 0xAB fill, since the rectangle travels in its own fields.
    EXPECT_EQ(Prim_CommandWord(&packet), 0xE3000000u);
    EXPECT_EQ(packet.x, 0);
    EXPECT_EQ(packet.y, 256);
    EXPECT_EQ(packet.w, 512);
    EXPECT_EQ(packet.h, 240);
    // The same packet is built again, so -8 and -1 must replace the earlier 0 and 256 and keep
    // their sign.
    RECT16 negative{-8, -1, 100, 7};
    PSXSTUB_MakeDrawArea(&packet, &negative);
    EXPECT_EQ(packet.x, -8);
    EXPECT_EQ(packet.y, -1);
}

TEST(ConsoleStubs, PassThroughResultsLeaveTheirArgumentsAlone)
{
    DISPENV disp;
    DRAWENV draw;
    std::memset(&disp, 0x5A, sizeof disp);
    std::memset(&draw, 0x5A, sizeof draw);
    EXPECT_EQ(PSXSTUB_SetDisplayEnv(&disp), &disp);
    EXPECT_EQ(PSXSTUB_SetDrawEnv(&draw), &draw);
    EXPECT_EQ(PSXSTUB_InitDisplayEnv(&disp, 0, 0, 512, 240), &disp);
    EXPECT_EQ(PSXSTUB_InitDrawEnv(&draw, 0, 256, 512, 240), &draw);
    // Two fill bytes make up the 16-bit x. Had the init call stored the 0 it was given, this would
    // no longer read 0x5A5A.
    EXPECT_EQ(disp.disp.x, 0x5A5A);
    EXPECT_EQ(draw.isbg, 0x5A);

    P_TAG ot[4];
    std::memset(ot, 0x77, sizeof ot);
    EXPECT_EQ(PSXSTUB_ClearOrderingTable(ot, 4), ot);
    EXPECT_EQ(ot[2].link, 0x77777777u);

    char buffer[8] = "keepme";
    RECT16 r{0, 0, 2, 2};
    EXPECT_EQ(PSXSTUB_ReadRect(&r, buffer), 0);
    EXPECT_STREQ(buffer, "keepme");
    EXPECT_EQ(PSXSTUB_CardReadFile(0, "name", buffer, 0, 8), 0);
    EXPECT_STREQ(buffer, "keepme");

    long command = 11, result = 22;
    EXPECT_EQ(PSXSTUB_CardSync(0, &command, &result), 0);
    EXPECT_EQ(command, 11);
    EXPECT_EQ(result, 22);

    // The pointer only views the eight bytes of buffer, so a stub that filled in an entry would
    // show up in the string comparison below.
    auto* entry = reinterpret_cast<DIRENTRY*>(buffer);
    EXPECT_EQ(firstfile("bu00:*", entry), entry);
    EXPECT_EQ(nextfile(entry), entry);
    EXPECT_STREQ(buffer, "keepme");
}

TEST(ConsoleStubs, NothingWaitsOrSignals)
{
    EXPECT_EQ(VSync(-1), 0);
    EXPECT_EQ(VSync(0), 0);
    // Asked again after VSync(0), so a count that had moved on in between would no longer give the
    // same 0.
    EXPECT_EQ(VSync(-1), 0);
    EXPECT_EQ(DrawSync(0), 0);
    EXPECT_EQ(TestEvent(0), 0);
    EXPECT_EQ(OpenEvent(0xF4000001ul, 4, 0x2000, nullptr), 0);
}

// The draw-mode packet: code 0xE1 with the texture page bits, dither and
// draw-to-display flags in the command word; the link is left alone. The
// renderer takes the blending from bits 5 and 6 of the page.
TEST(ConsoleStubs, MakeDrawModeWritesCodeAndPageBits)
{
    struct Case {
        int dither, toDisplay, page;
        uint32_t word;
        int blend;
    } cases[] = {
        {0, 0, 320, 0xE1000140u, 2}, // subtraction
        {0, 0, 32, 0xE1000020u, 1},  // addition
        {1, 0, 0, 0xE1000200u, 0},      {0, 1, 96, 0xE1000460u, 3},
        {0, 0, 0xFFFF, 0xE10009FFu, 3}, // only the page's own bits
    };
    for (const Case& c : cases) {
        DR_MODE packet;
        std::memset(&packet, 0xAB, sizeof packet);
        PSXSTUB_MakeDrawMode(&packet, c.dither, c.toDisplay, c.page, nullptr);
        EXPECT_EQ(packet.tag.link, 0xABABABABu);
        EXPECT_EQ(Prim_CommandWord(&packet), c.word) << c.page;
        // For page 320, which is 0x140, the shift by 5 gives 10 and the low two bits give 2.
        EXPECT_EQ(int(((Prim_CommandWord(&packet) & 0x9FFu) >> 5) & 3u), c.blend);
        // The null last argument must still lead to a write: the word becomes 0 and doesn't keep
        // the 0xAB fill.
        EXPECT_EQ(packet.texture, 0u);
    }
}
