// The skater's score panel: the trick stack of the open combo and what it is
// worth, the run's totals, and the heads-up display drawn over the 3D view
// (score and special meter, clock, trick line, combo value, icons, letters,
// falling messages), with the small 2D routines other modules draw with.
#pragma once

#include <cstdint>

#include "render/font.h"
#include "render/textfx.h"

class CPelko;
class Sprite2;
struct LINE_F2;
struct POLY_F4;
struct POLY_G4;
struct POLY_FT4;
struct SSpriteFrame;

// Career games: one more object for the level's goal of type 6.
void Panel_CountGoalObject();

// One trick of the open combo.
struct STrickEntry {
    const char* mpName; // not owned
    int32_t mPoints;    // base points, positive
    int32_t mSpin;      // half turns credited
    int32_t mKind;      // 0 air, 1 ends a spin group, 2 no spin of its own
    int32_t mDecays;    // 1 when repeating it lowers its value
    int32_t mRepeats;   // the history's count when it was stacked
    int32_t mSwitch;    // 1 when done riding switch
};

constexpr int kMaxPanelTricks = 20;
constexpr int kPanelTrickLines = 5;
constexpr int kPanelLineBytes = 100;

// One skater's panel, held by value in the skater.
class CPanelData {
public:
    explicit CPanelData(CPelko* pelko = nullptr);
    ~CPanelData();
    CPanelData(const CPanelData&) = delete;
    CPanelData& operator=(const CPanelData&) = delete;

    CPelko* mpPelko;
    uint32_t mScore; // the run's score as shown
    uint16_t mPlayerNum;
    uint16_t mTricksLanded;
    uint16_t mNumBails;
    uint16_t mBestComboTricks;
    uint32_t mBestCombo;
    char mBestComboText[kPanelTrickLines][kPanelLineBytes];
    uint32_t mLandedTotal; // landed points not yet counted into mScore
    uint32_t mLastCombo;   // value of the combo landed last
    int32_t mTrickTextActive;
    int32_t mBailFlag;
    int32_t mMessage; // falling message 0 none, 1..4
    Font mTimeFont, mTrickFont, mScoreFont;
    FallingTextEffect mBailEffect;
    TrickTextEffect mTrickEffect;
    TextEffect* mpCurrentEffect; // the effect the trick line is drawn with; null hides it
    FallingTextEffect mMessageEffect;
    STrickEntry mTrickStack[kMaxPanelTricks];
    int32_t mNumTricks;
    char mTrickText[kPanelTrickLines][kPanelLineBytes];
    int32_t mShownHalfTurns;
    uint8_t mLetters[5];
    int32_t mGoalObjects;
    int32_t mLandedFlash; // frames the landed total shows before it counts
    int32_t mGap;         // the last stacked trick's gap; kept for nobody

    // Stacks a trick of the open combo; gap is a gap-table index or -1.
    void AddTrick(const char* name, int points, int kind, int decays, int gap);
    void BuildTrickString();
    void RefreshTrickText();
    // The combo's value before and with its multiplier.
    int TotalTrickStore();
    int ComboTotal();
    int GroupHalfTurns(int entry);
    int ShownHalfTurns(int entry);
    void LandTricks();
    void DropTricks();
    void SetPlayerNum(int num);
    // A falling message picked at random.
    void StartFallingText();
    // The graffiti steal message.
    void ShowSteal();
    // One frame of the landed total counting into the score.
    void CountLandedTotal();
    void DrawTrickText(int x, int y);
};

// Factors of the combo's value: spin by a group's half turns (in halves, less
// 2), the combo multiplier in halves by the number of tricks.
int Panel_SpinFactor(int halfTurns);
int Panel_ComboFactor(int tricks);
// The texts of the combo multiplier (" x14.5"; empty up to x1) and of the
// score ("Yowza!" from 10,000,000); out holds at least 16 bytes.
void Panel_MultiplierText(int halves, char* out);
void Panel_ScoreText(uint32_t score, char* out);

// Sets the panel up for a level: its fonts and sprites.
void Panel_Init();
// The skater's combo calls reach the panel through these.
void Panel_StartCombo(CPelko* pelko);
void Panel_LandCombo(CPelko* pelko);
void Panel_DropCombo(CPelko* pelko);
void Panel_TweakTrick(CPelko* pelko, int points);
void Panel_SetPlayerNum(int num, CPelko* pelko);
// Power-ups: letter n (0..4) of the first skater; 1 when the set is complete.
int Panel_CollectLetter(int n);

// The debug readout (per frame) and the drawing of every panel.
void Panel_Update();
void Panel_Display();
void Panel_Uninit();

// 2D routines in the 512 by 240 design space, drawn without depth test at the
// head of an entry of the display buffer being built; null when the primitive
// buffer is full. Colour words are 0x00BBGGRR.
LINE_F2* Panel_DrawLine(int x0, int y0, int x1, int y1, uint32_t colour);
POLY_F4* Panel_DrawFlatRect(int x, int y, int w, int h, int r, int g, int b, int otIndex);
POLY_G4* Panel_DrawGouraudRect(int x, int y, int w, int h, int rightR, int rightG, int rightB, int leftR, int leftG,
                               int leftB, int otIndex);
// A textured quad carrying the frame's texture, and its corners in design
// units (the caller scales them to the screen).
POLY_FT4* Panel_AllocSpritePoly(const SSpriteFrame* frame);
void Panel_PlaceSpritePoly(int x, int y, POLY_FT4* quad, const SSpriteFrame* frame);
void Panel_DrawVerticalGauge(int value, int range, int width, int x, int y, uint32_t colour1, uint32_t colour2);
// Where a viewport mode's panel sits; (0, 0) for a mode that names none.
void Panel_GetViewportOffset(int mode, short* dx, short* dy);

// The on-screen position and memory readout, toggled by a cheat.
extern int32_t DebugReadout;

// What the panel needs from the game flow, installed by the game at start-up.
// An empty entry does nothing and answers 0, except ComboDisplayOn (on) and
// GoalSlotOfType and PendingTrickGap (-1: none).
struct SPanelGameHooks {
    void (*ReplayMarkHighlightStart)(CPelko* skater);
    void (*ReplayAddHighlight)(CPelko* skater, int score);
    int (*ReplayMode)(CPelko* skater); // 2 while it plays back
    int (*ReplayHintWanted)();         // the playback's button hint shows now
    int (*ComboDisplayOn)();           // the career setting that shows combo values
    int (*ContestLevel)();             // the running level is a competition level
    void (*CheckScoreGoals)();
    // The level's first goal slot of a type with its value and text, or -1.
    int (*GoalSlotOfType)(int type, int* value, const char** text);
    void (*AwardGoalOfType)(int type);
    // The skater's pending trick gap (a gap-table index, -1 none), its clearing,
    // and the career's count of one landed with the goal's trick.
    int (*PendingTrickGap)(CPelko* skater, const char** name);
    void (*ClearPendingTrickGap)(CPelko* skater);
    void (*TrickGapAchieved)(int gap);
    int (*NaturalStance)(int skater); // the skater table's stance byte
    void (*TagStartSequence)();
    int (*TagClockDimmed)(CPelko* skater); // TAG: the clock of a skater who is not 'it'
    void (*HorseDisplayWords)();
    void (*TrickTipsDisplay)();
    void (*ShowInfo)(); // automatic test runs
    Sprite2* (*ScorePlate)();
    Sprite2* (*SpecialBar)();
};
void Panel_SetGameHooks(const SPanelGameHooks& hooks);

// Tests: sprites, hooks and counters as at start (fonts left to their manager).
void Panel_ResetForTest();
