// The skater's sound effect numbers: the ids the sound banks load their files
// under (pc/soundlib.cpp), so they are fixed by that data. A name says what the
// sound is, as the skater's code calls it or as the bank's file has it; where no
// bank holds a file for the id, it says where the sound plays. The same id may
// load another file in another level's bank.
#pragma once

// SFX_PlayX plays nothing for it.
constexpr int kSfxNone = -1;

// Landing, by the terrain landed on.
constexpr int kSfxLandConcrete = 5;
constexpr int kSfxLandWood = 200;
constexpr int kSfxLandDirt = 202;
constexpr int kSfxLandMetal = 203;

// Jumps; the ollies also sound when the skater jumps off a rail.
constexpr int kSfxOllieConcrete = 6;
constexpr int kSfxOllieMetal = 199;
constexpr int kSfxOllieWood = 198;
constexpr int kSfxBoneless = 180;

// On the ground.
constexpr int kSfxPush = 34;
constexpr int kSfxCarve = 232; // once per lean
constexpr int kSfxStanceTurn1 = 174;
constexpr int kSfxStanceTurn2 = 175;
constexpr int kSfxBrakeSlide1 = 176;
constexpr int kSfxBrakeSlide2 = 177;
constexpr int kSfxBrakeSlowRelease = 2; // the slow brake let go late; the bank loads a boneless file for it

// Loops: the wind in the air, the wallride and the rolling by terrain. No bank
// holds a file for the rolling of terrains 3, 6 and 14, nor for the ones named
// for levels 7 and 8, which play there in place of the sound named.
constexpr int kSfxWind = 7; // the banks load a wheel-spin loop for it
constexpr int kSfxWallrideRoll = 15;
constexpr int kSfxRollConcrete = 0;
constexpr int kSfxRollConcrete2 = 56;
constexpr int kSfxRollWood = 1;
constexpr int kSfxRollWood2 = 119;
constexpr int kSfxRollTile = 57;
constexpr int kSfxRollTile2 = 73;
constexpr int kSfxRollGrass = 61;
constexpr int kSfxRollMetal = 55;
constexpr int kSfxRollCorrugatedMetal = 71;
constexpr int kSfxRollTerrain3 = 33;
constexpr int kSfxRollTerrain6 = 72;
constexpr int kSfxRollTerrain14 = 105;
constexpr int kSfxRollConcreteLevel7 = 169;
constexpr int kSfxRollTileLevel8 = 171;
constexpr int kSfxRollMetalLevel8 = 143;

// Rails: the grind loops by rail type (0 and 2 concrete, 1 and 3 metal), the
// grind with sparks, the slide without; the board meeting and leaving metal.
constexpr int kSfxGrindConcrete = 206;
constexpr int kSfxSlideConcrete = 11;
constexpr int kSfxGrindConcrete2 = 207;
constexpr int kSfxSlideConcrete2 = 211;
constexpr int kSfxGrindMetal = 12;
constexpr int kSfxSlideMetal = 209;
constexpr int kSfxGrindMetal2 = 208;
constexpr int kSfxSlideMetal2 = 212;
constexpr int kSfxMetalOn = 214;
constexpr int kSfxMetalOnSparks = 213;  // rail type 1
constexpr int kSfxMetalOnSparks2 = 215; // rail type 3
constexpr int kSfxMetalOff = 16;

// Walls and hurts. The wallride's start has no file in the one-player bank.
constexpr int kSfxWallrideStart = 179;
constexpr int kSfxHitFence = 53;            // terrain 7
constexpr int kSfxHitMetalWall = 40;        // terrain 9
constexpr int kSfxHitMetalWallLevel8 = 137; // terrain 9 on level 8; no bank holds it
constexpr int kSfxGrunt = 28;               // and the two after it, chosen at random
constexpr int kSfxGruntOtherVoice = 31;     // the voice words 0xA000 and 0xC000; no bank holds it
constexpr int kSfxEnterWater = 43;          // no bank holds it

// Scoring and the run.
constexpr int kSfxGap = 161;
constexpr int kSfxCleanLanding = 188;
constexpr int kSfxSketchyLanding = 189;
constexpr int kSfxClockBeep = 22;      // the run's last ten seconds
constexpr int kSfxContestBuzzer = 160; // the run ends on a competition level
constexpr int kSfxGoalCollected = 20;  // a goal object's first landing
constexpr int kSfxGraffitiTag = 24;    // no bank holds it
constexpr int kSfxGraffitiSteal = 25;  // no bank holds it
