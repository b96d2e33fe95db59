// Timed on-screen messages driven by small step programs, printed with the
// one message font, which other HUD code also borrows.
#pragma once

#include <cstdint>

class Font;

struct SMessageProg {
    uint16_t duration; // frames; 0 shows the end values
    uint8_t spare;
    uint8_t justify;     // 0 centred, 1 left edge at x, 2 right edge at x
    uint16_t startScale; // 256 = 1.0
    uint16_t endScale;
    uint8_t startR, startG, startB;
    uint8_t endR, endG, endB;
    uint16_t startSpacing;
    uint16_t endSpacing;
    int16_t startX, startY;
    int16_t endX, endY;
    uint8_t flashPeriod; // 0 always shown; n shown while (frame / n) is odd
    uint16_t rainbow;
    int8_t link; // 0 remove, 127 stay, n go n steps on (or back)
};

struct Message {
    const char* pText; // the caller's, not copied
    uint16_t frame;
    uint16_t totalFrames;
    int16_t xOffset;
    int16_t yOffset;
    uint8_t stacked;
    const SMessageProg* pProg;
    Message* pNext;
    Message* pPrev;
};

// The message font itself (for tests and the HUD).
Font& Mess_Font();

// What other modules read, as at program start: no message.
struct SMessageState {
    Message* pMessageList = nullptr;
};
extern SMessageState gMessage;

extern Message*& pMessageList;

void Mess_LoadFont(const char* name, int a, int b);
void Mess_UnloadFont();
void Mess_SetJustify(int j);
void Mess_SetScale(int s);
int Mess_GetScale();
void Mess_SetRGB(int r, int g, int b);
void Mess_DrawString(int x, int y, const char* text);
void Mess_Print(int x, int y, const char* text, int spacing);
Message* Mess_New(const char* text, const SMessageProg* prog, int stacked, int x, int y);
void Mess_Delete(Message* m);
void Mess_DeleteAll();
void Mess_Update();
void Mess_Display();
void Mess_SetSortMode(int mode);
void Mess_SetCurrentFont(Font* font);
void Mess_SetCurrentFont(const char* name);
// Whether the message is still in the list.
bool Mess_Exists(const Message* m);
// The message font's width of a text.
int Mess_GetWidth(const char* text);

// Tests: no message and no message font, as at program start. The messages
// lie in the game heap and go with it; the font's glyphs are the font
// manager's.
void Mess_ResetForTest();

// A cubic Hermite curve in 4.12 fixed point stepped over n frames: set with
// two end values and two tangents, started with n, then one value a step.
class CHermite {
public:
    void Set(int p0, int p1, int t0, int t1);
    void Start(int n);
    // The value at t = count / n (integer part), then counts on; once the
    // count reaches n the last value stays.
    int Step();
    bool Done() const { return mCount >= mFrames; }
    int Value() const { return mValue; }

private:
    int mP0 = 0, mP1 = 0, mT0 = 0, mT1 = 0;
    int mA6 = 0; // 6 x the cubic coefficient
    int mB2 = 0; // 2 x the square coefficient
    int mFrames = 0, mCount = 0, mValue = 0;
};
