// A tuning window for one light record: fourteen numbers (the ambient colour,
// the three lights' colours and two angles) that the second pad edits and the
// window writes back into the record every frame. Nothing opens it.
#pragma once

#include "game/front/menu.h"
#include "game/front/menuitem.h"
#include "render/font.h"
#include "render/screenelement.h"

struct SLight;

constexpr int kLightTweakValues = 14;
constexpr int kLightTweakMax = 8192;
constexpr int kLightTweakStep = 64;

// Item ids, in menu order.
enum : int {
    LIGHTTWEAK_AMB_R = 0,
    LIGHTTWEAK_TOP_R = 3,
    LIGHTTWEAK_MID_R = 6,
    LIGHTTWEAK_BOT_R = 9,
    LIGHTTWEAK_ANGLE = 12,
    LIGHTTWEAK_ANGLE2 = 13,
};

class LightTweakWindow : public ScreenElementList {
public:
    // Edits `light` (kept, not owned); the items print in a copy of `font`.
    LightTweakWindow(SLight* light, Font* font, int x, int y);
    ~LightTweakWindow() override;
    LightTweakWindow(const LightTweakWindow&) = delete;
    LightTweakWindow& operator=(const LightTweakWindow&) = delete;

    // The window's one per-frame entry: edits, writes back and draws.
    void draw(int x, int y) override;

    ScrollingMenu* menu = nullptr;
    TextMenuProperties* properties = nullptr;
    ColumnTextMenuItem* items[kLightTweakValues] = {};
    SLight* light;
};

// The values every window shares, by item id.
int* LightTweak_Values();
