// The skater's animation numbers: indices into the animation table of the
// skater model's animation file, so they are fixed by that data. Left and
// right are those of the stance the animations were made for; mirrored
// (EXTRAFLAGS_FLIPANIM), the skater plays the other one.
#pragma once

// Riding.
constexpr int kAnimRoll = 0;
constexpr int kAnimPush = 1;      // a push from rolling; the kick follows
constexpr int kAnimPushKick2 = 2; // kicks like kAnimPushKick; the skater's code never starts it
constexpr int kAnimPushKick = 3;  // follows kAnimPush; frames 11 to 15 kick
constexpr int kAnimLeanLeft = 6;  // held on the frame of the lean while steering left
constexpr int kAnimLeanRight = 7;
constexpr int kAnimCrouch = 8; // down over frames 0 to 19, then 19 to 26 back and forth; 19 back to 0 rises
constexpr int kAnimCrouchLeanLeft = 9;
constexpr int kAnimCrouchLeanRight = 10;
constexpr int kAnimStanceTurn = 130; // the stance flips at frame 16
constexpr int kAnimNollieSwitch = 162;
constexpr int kAnimNollieSwitchCrouched = 163;

// Braking: standing and slow, else the slide.
constexpr int kAnimBrakeSlow = 49;
constexpr int kAnimBrakeSlide = 131;

// Jumps and the air.
constexpr int kAnimOllie = 4;
constexpr int kAnimNollie = 13;
constexpr int kAnimBoneless = 145;
constexpr int kAnimAir = 14;
constexpr int kAnimRollOffCrouched = 26; // off an edge or a wall into the air
constexpr int kAnimRollOff = 27;
constexpr int kAnimLand = 5;
constexpr int kAnimLandCrouched = 25;

// Walls. The wallrides are named by the side the wall is on as the skater
// travels (35 when (world up x wall normal) . velocity < 0).
constexpr int kAnimHitWall = 12;         // a hard hit, heading into a wall
constexpr int kAnimEndsLikeHitWall = 11; // unnamed, never started here; it ends as the wall hit does
constexpr int kAnimWallrideRight = 35;
constexpr int kAnimWallrideLeft = 36;

// The bail in which the skater hits the ground: the blood and the dust start
// at each skater's impact frame of it.
constexpr int kAnimBailImpact = 46;

// Animations of the trick scripts that nothing names; the skater's code only
// knows that when one ends the skater rises out of the crouch, so they are
// named for that and told apart by number. While 34 plays the skater is not
// turned round to face the way it rolls.
constexpr int kAnimNoTurnAround = 34;
constexpr int kAnimScriptRise48 = 48;
constexpr int kAnimScriptRise123 = 123;
constexpr int kAnimScriptRise124 = 124;
constexpr int kAnimScriptRise125 = 125;
constexpr int kAnimScriptRise126 = 126;
constexpr int kAnimScriptRise147 = 147;
constexpr int kAnimScriptRise148 = 148;
constexpr int kAnimScriptRise149 = 149;
constexpr int kAnimScriptRise151 = 151;
constexpr int kAnimScriptRise152 = 152;
