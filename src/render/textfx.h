// Text effects bound to a font while it prints: falling (optionally bleeding)
// letters and the zooming trick name.
#pragma once

#include <cstdint>

#include "base/cclass.h"

class Font;
class RotateSprite;

class TextEffect : public CClass {
public:
    TextEffect() = default;
    ~TextEffect() override = default;
    virtual void Bind(Font* font);
    virtual void Unbind(Font* font);
    virtual void Start() = 0;
    virtual void Update() = 0;
    // x, y: the character's position, 20.12 design-space units.
    virtual void AdjustPosition(int* x, int* y);
    virtual void AdjustColour(unsigned char* r, unsigned char* g, unsigned char* b);
    virtual int IsDone() = 0;
    virtual void AfterGlyph(int x, int y, int newX, int newY);
    void Disable() { mEnabled = 0; }

    int mEnabled = 0;
};

struct SDrop {
    int16_t mDelay; // frames before the fall; negative while falling
    int16_t mXOffset;
    int16_t mYOffset;
    int16_t mAngle;
};

class FallingTextEffect : public TextEffect {
public:
    FallingTextEffect() = default;
    void SetBlood(int blood) { mBlood = blood; }
    void SetScale(int scale) { mScale = scale; }
    void Start() override;
    void Update() override;
    void Bind(Font* font) override;
    void AdjustPosition(int* x, int* y) override;
    void AdjustColour(unsigned char* r, unsigned char* g, unsigned char* b) override;
    void AfterGlyph(int x, int y, int newX, int newY) override;
    int IsDone() override;
    void FadeBlood();

    SDrop mDrops[32]{};
    int mFloorY = 0;
    int mLetter = 0;
    int mScale = 0;
    int mFalling = 0;
    int mBlood = 0;
    int mAge = 0;
};

class TrickTextEffect : public TextEffect {
public:
    TrickTextEffect() = default;
    void Start() override;
    void Update() override;
    void Bind(Font* font) override;
    void Bail();
    void AdjustColour(unsigned char* r, unsigned char* g, unsigned char* b) override;
    int IsDone() override;

    int mState = 0;
    int mTime = 0;
    int mScale = 0;
    int mBailScale = 0;
};

// What other modules read, as at program start: no blood sprite.
struct STextFxState {
    RotateSprite* BloodSprite = nullptr;
};
extern STextFxState gTextFx;

extern RotateSprite*& BloodSprite;

int TextEffect_Lerp(int a, int b, int t, int n);
void TextEffect_LoadBloodSprite();
void TextEffect_FreeBloodSprite();

// Tests: no blood sprite, as at program start. The sprite lies in the game heap
// and goes with it; its texture is the texture manager's.
void TextEffect_ResetForTest();
