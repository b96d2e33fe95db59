// The menu widgets' test bed: the 2D display, "mainf.fnt" loaded (96 glyphs,
// 6 wide and 8 high, white), a look on a copy of it, pictures from the data
// folder, the menus' sound sink, and pad 1 cleared; helpers to press buttons, walk the
// overlay records and dump golden frames.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/front/menuitem.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "platform/display.h"
#include "render/font.h"
#include "render/image.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/logfile.h"
#include "support/menusounds.h"
#include "support/pngdump.h"
#include "support/twod_env.h"

class MenuWidgetTest : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        FontManager::Init();
        writeData("mainf.fnt", fixture::MenuFont());
        mainFont_ = FontManager::LoadFont("mainf.fnt");
        ASSERT_NE(mainFont_, nullptr);
        props_.font = *mainFont_;
        SFX_SetSinkForTest(&sounds_);
        Pad_ClearAll();
        GameVblanks.store(0);
    }
    void TearDown() override
    {
        for (Sprite2* s : sprites_)
            delete s;
        SFX_SetSinkForTest(nullptr);
        TwoDTest::TearDown();
    }

    // A picture of one colour (0xRRGGBB) read from the data folder.
    Sprite2* Picture(const std::string& name, int w, int h, uint32_t colour)
    {
        writeData(name, fixture::TwoColourPicture(w, h, colour, colour));
        std::string path = name;
        sprites_.push_back(new Sprite2(path.data(), 1, 0, 0));
        return sprites_.back();
    }
    static void Tap(SButton SControl::*button) { (Pad[0].*button).Triggered = 1; }
    // Every overlay record linked at entry 0, newest first (the order the
    // renderer meets them), whatever their command word.
    static std::vector<P_TAG*> OverlayRecords()
    {
        std::vector<P_TAG*> out;
        for (P_TAG* p = nextPrim(&pDoubleBuffer->OT[0]); p != nullptr && p != &pDoubleBuffer->OT[1]; p = nextPrim(p))
            out.push_back(p);
        return out;
    }
    // Lit pixels of the shown frame in a screen rectangle.
    static int Lit(int x0, int y0, int x1, int y1)
    {
        int lit = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                lit += shown(x, y) != 0 ? 1 : 0;
        return lit;
    }
    static void Dump(const std::string& name)
    {
        if (const char* folder = std::getenv("CORVEL_FRAME_DUMP"))
            DumpSurfacePng(lpPrimaryBuffer, 640, 480, std::string(folder) + "/" + name + ".png");
    }

    Font* mainFont_ = nullptr;
    TextMenuProperties props_;
    MenuSounds sounds_;
    std::vector<Sprite2*> sprites_;
};
