#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/custom/customskater.h"
#include "game/front/frontloop.h"
#include "game/front/playsel.h"
#include "game/player.h"
#include "render/pal.h"
#include "render/texture.h"
#include "runtime/globals.h"
#include "support/createfiles.h"
#include "support/front_env.h"
#include "support/logfile.h"
#include "support/pngdump.h"
#include "world/spool.h"

using namespace fixture;

namespace {

class CustomSkaterSelect : public FrontManagersTest {
protected:
    void SetUp() override
    {
        FrontManagersTest::SetUp();
        StartTestLog();
        WriteCreateData(dir_.path() / "data", TexturedCreateSkater(), TexturedCretex());
        WriteTexturedPictures(dir_.path() / "data");
        CustomSkater_SetDefaults();
        SCustomInfo& info = gCustomSkater.info[0];
        info.textureSetId[0] = 0;         // the head with a cap
        info.colour[2] = {120, 128, 128}; // the green shirt turned blue
        PlayerSkater[0] = kCustomSkaterId;
    }
    void Pass(PlaySelScreen& screen)
    {
        FrontLoop_Tick();
        FrontLoop_StartPass();
        screen.update();
        screen.drawScreen();
        FrontLoop_EndPass();
    }
    void Dump(const std::string& name) const
    {
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/" + name + ".png");
    }
};

// Entered with the custom skater selected, the screen shows no model while
// its textures load, then the composite with the recoloured shirt.
// The frames were looked at (CORVEL_FRAME_DUMP) before the hashes were fixed.
TEST_F(CustomSkaterSelect, ThePreviewShowsTheRecolouredCompositeOnceItsTexturesArrived)
{
    PlaySelScreen screen(GAME_SINGLE);
    ASSERT_NE(screen.mpChooser->mpCustom[0], nullptr);
    const int region = screen.mpChooser->mpCustom[0]->GetRegion();
    EXPECT_STREQ(PSXRegions[region].Name, "CUSTOM0");
    Pass(screen);
    Dump("cas_select_loading");
    const uint32_t loading = frameHash();
    int passes = 1;
    while (screen.mpChooser->mCustomTexturesPending && passes < 100) {
        Pass(screen);
        passes++;
    }
    EXPECT_FALSE(screen.mpChooser->mCustomTexturesPending);
    EXPECT_GT(passes, 2);
    Pass(screen);
    Dump("cas_select_shown");
    EXPECT_NE(frameHash(), loading);
    // The shirt's green picture turned by 120 degrees: blue, under the
    // stomach's flat green.
    const uint16_t shirt = shown(440, 280), stomach = shown(440, 255);
    EXPECT_GT(shirt & 31, 20) << std::hex << shirt;
    EXPECT_LT((shirt >> 5) & 63, 8) << std::hex << shirt;
    EXPECT_GT((stomach >> 5) & 63, 40) << std::hex << stomach;
    EXPECT_EQ(shown(300, 280), 0) << "beside the model";
    EXPECT_EQ(frameHash(), 0xa080edf2u) << std::hex << frameHash();
    EXPECT_STREQ(screen.mpChooser->mpCustom[0]->textureName[2], "shirtaa0.bmp");
}

} // namespace
