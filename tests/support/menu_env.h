// The in-game menus' test bed: the 2D display, the in-game font, a sound sink
// and the stand-in recorder, standard pads on both ports; the menus' own
// fixtures add their game state and make the menus.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/sfx.h"
#include "game/front.h"
#include "game/frontmenu.h"
#include "pc/pad.h"
#include "render/font.h"
#include "render/message.h"
#include "runtime/standin.h"
#include "support/fntfile.h"
#include "support/logfile.h"
#include "support/menusounds.h"
#include "support/twod_env.h"
#include "world/objects/ob.h"
#include "world/services.h"
#include "world/skater/pelko.h"

class MenuTest : public TwoDTest {
protected:
    void SetUp() override
    {
        TwoDTest::SetUp();
        StartTestLog();
        FontManager::Init();
        writeData("ingame1.fnt", fixture::MenuFont());
        Mess_LoadFont("ingame1.fnt", 2, 2);
        SFX_SetSinkForTest(&sounds_);
        StandIn_SetRecorder(&calls_);
        for (SControl& p : Pad)
            p.TerminalType = CTRL_STANDARD;
    }
    void TearDown() override
    {
        Front_FreeMenus();
        while (MechList)
            delete MechList;
        GSkater[0] = GSkater[1] = nullptr;
        World_InstallServices(SWorldServices{});
        StandIn_SetRecorder(nullptr);
        SFX_SetSinkForTest(nullptr);
        Mess_UnloadFont();
        TwoDTest::TearDown();
    }

    // A skater of player 1, made with a skater table that has every row.
    static CPelko* NewSkater()
    {
        SWorldServices services;
        services.skaterInfo = [](int, SPelkoSkaterInfo*) { return true; };
        World_InstallServices(services);
        auto* s = new CPelko;
        GSkater[0] = s;
        return s;
    }
    int count(const std::string& call) const { return int(std::count(calls_.begin(), calls_.end(), call)); }
    // The texts of the entries a menu shows, in order.
    static std::vector<std::string> Shown(FrontMenu* m)
    {
        std::vector<std::string> out;
        for (int i = 0; i < m->mCount; i++)
            if (m->mEntries[i].shown)
                out.push_back(m->mEntries[i].text);
        return out;
    }

    MenuSounds sounds_;
    std::vector<std::string> calls_;
};
