// The resets every test runs: each module of the layer comes back as at
// program start whatever a test left in it, including what lay in the game
// heap the resets give back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/fileio.h"
#include "game/init.h"
#include "render/db.h"
#include "render/fade.h"
#include "render/font.h"
#include "render/image.h"
#include "render/m3ddefs.h"
#include "render/message.h"
#include "render/otfx.h"
#include "render/pal.h"
#include "render/screenelement.h"
#include "render/textfx.h"
#include "render/texture.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/reset.h"
#include "support/tempdir.h"

namespace {

class RenderReset : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        FileIO_Init();
    }

    TempDir dir_;
    ResetScope reset_;
    GameHeapScope heap_{dir_};
};

// Left behind by a test, then read back after the resets.
struct Case {
    const char* module;
    void (*leave)();
    void (*expectAtStart)();
};

// Two nodes in one bucket, so a walk stopped after the first waits on the second.
constexpr uint32_t kNode = 0x1234, kNodeSameBucket = kNode + kTextureHashSize;

const Case kCases[] = {
    {"db",
     [] {
         Db_AllocBuffers();
         pDoubleBuffer = &DoubleBuffer[1];
         pLastDoubleBuffer = &DoubleBuffer[0];
         Db_SkyColor = 0x102030;
         Db_UpdateSky();
         DoubleBuffer[0].Flip = 1;
     },
     [] {
         EXPECT_EQ(pDoubleBuffer, nullptr);
         EXPECT_EQ(pLastDoubleBuffer, nullptr);
         EXPECT_EQ(Db_SkyColor, 0);
         EXPECT_EQ(Db_PolyBufferSize(), 0);
         for (const SDoubleBuffer& b : DoubleBuffer) {
             EXPECT_EQ(b.OT, nullptr);
             EXPECT_EQ(b.OT3D, nullptr);
             EXPECT_EQ(b.PolyBuffer, nullptr);
             EXPECT_EQ(b.Draw.isbg, 0);
             EXPECT_EQ(b.Flip, 0);
         }
     }},
    {"fade",
     [] {
         Fade_ToBlack(16, 2);
         Fade_Update();
     },
     [] {
         EXPECT_EQ(Fade_IsDone(), 1);
         int32_t r = -1, g = -1, b = -1;
         Fade_GetColour(&r, &g, &b);
         EXPECT_EQ(r | g | b, 0);
         // The fade's priority is gone too: the least flash is taken.
         Fade_Flash(255, 0, 0, 10, 0, 0);
         Fade_GetColour(&r, &g, &b);
         EXPECT_EQ(r, 0xFF0000);
     }},
    {"otfx",
     [] {
         OTFX_StartFlash(3, 255, 0, 0);
         OTFX_StartDarken();
     },
     [] {
         EXPECT_EQ(OTFX_FlashCounter(), 0);
         EXPECT_EQ(OTFX_DarkenLevel(), 0);
         EXPECT_EQ(OTFX_DarkenActive(), 0);
         // A darkening left running would not start again from the top.
         OTFX_StartDarken();
         EXPECT_EQ(OTFX_DarkenLevel(), 128);
     }},
    {"pal",
     [] {
         Pal_Init();
         uint16_t colours[16] = {};
         ASSERT_NE(Pal_LoadPalette(1, colours, PALETTE_16_ENTRY, 0), nullptr);
     },
     [] {
         EXPECT_EQ(pPaletteList, nullptr);
         EXPECT_EQ(Pal_FindPaletteEntry(1), nullptr);
         EXPECT_EQ(Pal256X | Pal256Y | Pal16X | Pal16Y, 0);
         // No row is free before Pal_Init.
         Pal_ReportUsage();
         const std::string log = TestLog();
         EXPECT_NE(log.find("8-bit palettes used: 75 out of 75"), std::string::npos) << log;
         EXPECT_NE(log.find("4-bit palettes used: 256 out of 256"), std::string::npos) << log;
     }},
    {"texture",
     [] {
         Spool_NewTextureNode(kNodeSameBucket);
         ASSERT_NE(Texture_Ref(Spool_NewTextureNode(kNode)), 0u);
         ASSERT_NE(Spool_FirstTexture(), nullptr);
     },
     [] {
         // The walk left waiting on a node of the heap given back is over.
         EXPECT_EQ(Spool_NextTexture(), nullptr);
         EXPECT_EQ(Spool_FindTexture(kNode), nullptr);
         EXPECT_EQ(Spool_FindTexture(kNodeSameBucket), nullptr);
         EXPECT_EQ(Spool_FirstTexture(), nullptr);
         for (uint32_t ref = 0; ref < 4; ++ref)
             EXPECT_EQ(Texture_FromRef(ref), nullptr) << ref;
     }},
    {"m3ddefs",
     [] {
         static SCamera camera;
         static SViewport viewport;
         M3d_DefaultLight.LightMatrix[0][1] = 0;
         M3d_DefaultLight.ColourMatrix[2][1] = 0;
         M3d_DefaultLight.BackR = 9;
         pCurrentCamera = &camera;
         pCurrentViewport = &viewport;
     },
     [] {
         EXPECT_EQ(M3d_DefaultLight.LightMatrix[0][1], 4096);
         EXPECT_EQ(M3d_DefaultLight.LightMatrix[1][1], -4096);
         EXPECT_EQ(M3d_DefaultLight.ColourMatrix[2][1], 4096);
         EXPECT_EQ(M3d_DefaultLight.BackR, 512);
         EXPECT_EQ(pCurrentCamera, nullptr);
         EXPECT_EQ(pCurrentViewport, nullptr);
     }},
    {"image",
     [] {
         static int entry;
         Draw2D_ResetOrder();
         pPendingTextureEntry = reinterpret_cast<D3DTextureListEntry*>(&entry);
     },
     [] {
         EXPECT_EQ(Draw2DOrder, 4096);
         EXPECT_EQ(pPendingTextureEntry, nullptr);
     }},
    {"font",
     [] {
         for (int i = 0; i < FontManager::kSlots; ++i)
             ASSERT_NE(FontManager::AddFont(nullptr, 0, ("f" + std::to_string(i) + ".fnt").c_str()), nullptr);
     },
     [] {
         // Every slot is free again.
         for (int i = 0; i < FontManager::kSlots; ++i)
             EXPECT_NE(FontManager::AddFont(nullptr, 0, "again.fnt"), nullptr) << i;
     }},
    {"message",
     [] {
         ASSERT_NE(Mess_New("left", nullptr, 1, 0, 0), nullptr);
         // No such file: the message font is taken all the same, with its settings.
         Mess_LoadFont("none.fnt", 3, 4);
         Mess_SetScale(20);
         Mess_SetSortMode(1);
     },
     [] {
         EXPECT_EQ(pMessageList, nullptr);
         const Font& f = Mess_Font();
         EXPECT_EQ(f.mVAlign, 0);
         EXPECT_EQ(f.mSpacing, 0);
         EXPECT_EQ(f.mShadowDX, 0);
         EXPECT_EQ(f.mClut, -1);
         EXPECT_EQ(Mess_GetScale(), 0);
         // None is taken any more: taking one is no second one.
         Mess_LoadFont("none.fnt", 3, 4);
         EXPECT_EQ(Occurrences(TestLog(), "Only 1 mess font"), 0) << TestLog();
     }},
    {"textfx",
     [] {
         // No such file: an empty sprite.
         TextEffect_LoadBloodSprite();
         ASSERT_NE(BloodSprite, nullptr);
     },
     [] { EXPECT_EQ(BloodSprite, nullptr); }},
    {"screenelement", [] { ScreenGrabMode = 2; }, [] { EXPECT_EQ(ScreenGrabMode, 0); }},
};

TEST_F(RenderReset, EveryModuleIsBackAsAtProgramStart)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.module);
        c.leave();
        ResetAllForTest();
        // The resets gave the game's memory block back; the checks take from
        // its heaps and open files again.
        ASSERT_TRUE(Init_TakeGameBlock());
        Init_SetupHeaps(16);
        FileIO_Init();
        c.expectAtStart();
    }
}

} // namespace
