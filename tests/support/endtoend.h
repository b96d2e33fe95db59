// The data folder of the end-to-end run: what `corvel -L1` reads for level 0
// ("SkMar_T") and for the first skater in a one-player career: its model and
// part names (named as the skater table names them), the shared animations,
// items and effects, the panel's sprites, the loading screen's sprite and font
// and the board. It grows with the game: each module that comes to read a
// file of the level adds it here.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/psxfile.h"

namespace fixture {
// Animations in the shared set: at least as many as the skater starts with.
constexpr int kEndToEndAnimCount = 47;
// Parts of the fixture skater: up to the board's (16 to 18).
constexpr int kEndToEndSkaterParts = 19;
// Half the side of the level's square floor, in whole units.
constexpr int kEndToEndFloorHalf = 2000;
// The wall beside the lane ahead of the restart point that a skater can ride
// along: upright in the plane x, facing +x, over z0..z1, `height` units high.
struct EndToEndWall {
    int x, z0, z1, height;
};
constexpr EndToEndWall kEndToEndWallrideWall = {-90, -700, -250, 250};
// The surfaces the skater meets, one model each: the wallridable wall, a hard
// wall, a kerb, a crest, a slope, floors of terrains 3, 5 and 6, a solid vert
// face and a quarter pipe.
std::vector<std::vector<ColFace>> EndToEndSurfaces();
// The bench under the grind run's rail (the last of the surfaces).
std::vector<ColFace> EndToEndGrindBench();
// The level: its floor (model 0) at y = 0 under the restart point and the
// surfaces, in a zone grid.
PsxFile EndToEndLevel();
// The shared skater animations: the fixture skater's hierarchy, `count` of
// them, one frame each but the wallride's and the bail's, which has
// `bailFrames` (the end-to-end runs' bail ends on the frame it starts).
PsxFile EndToEndSkaterAnims(int bailFrames = 1, int count = kEndToEndAnimCount);
// The fixture skater: body, legs and a board part visible, the rest single
// points.
PsxFile EndToEndSkater();
// Its part names, as the skater's and the animations' name files list them.
std::vector<std::pair<std::string, std::string>> EndToEndSkaterPartNames();
// The shared effect sprites (bits.psx): "smoke", two frames of a round grey
// puff (texture 0), and "Buttons", the prompts' cross and triangle icons (both
// texture 1, a plain square).
PsxFile EndToEndBits();
} // namespace fixture

// The sky colour (0xRRGGBB, in two words) that the level's AUTOEXEC sets.
constexpr int EndToEndSkyHigh = 0x30;
constexpr int EndToEndSkyLow = 0x6090;

// The ride of the end-to-end run, as an event script for the headless
// platform (frames are flips): Space held over the loading screen; the
// skater held still with the brake (Down) against the Autokick; a boneless
// from standstill; a ride to the wallridable wall, an ollie toward it holding
// Triangle (V), a wallride along it, left with a wallie; a landing; the brake
// again; F12 once the panel has counted the landed combo into the score.
struct EndToEndRide {
    int release = 40;                      // Down let go; Up, Up, then Space pressed and let go
    int jump = 45;                         // the frame that Space is let go: the boneless
    int steer = 110, steerEnd = 124;       // Right held: toward the wall
    int triangle = 126, triangleEnd = 150; // V held
    int ollie = 130;                       // Space let go (pressed two frames before)
    int wallie = 148;                      // Space let go on the wall (pressed two frames before)
    int brake = 220;                       // Down held after the landing, before the floor's edge
    int end = 330;                         // F12, once the last combo has counted into the score
};
constexpr EndToEndRide kEndToEndRide{};
std::string EndToEndRideEvents();

// The kick of the end-to-end run: ride.events' boneless from standstill, then
// in the air Left held and Square (C) pressed, the trick file's kick trick;
// F12 once the landed combo has counted into the score.
struct EndToEndKick {
    int left = 50;   // Left held
    int square = 52; // C pressed: Square
    int end = 160;   // F12
};
constexpr EndToEndKick kEndToEndKick{};
std::string EndToEndKickEvents();

// The grind of the end-to-end run: off the brake without a boneless, Left
// held to turn toward +x, an ollie holding Triangle (V) onto a rail 40 units
// up along the top of a bench beside the earlier runs' paths (out of their
// screenshots), a grind along it, a jump off it (Space), a landing and the
// brake; F12 once the landed combo has counted into the score.
struct EndToEndGrind {
    int release = 40;                      // Down let go: rolling
    int left = 50, leftEnd = 96;           // Left held: the turn, to head along +x
    int triangle = 112, triangleEnd = 129; // V held
    int ollie = 117;                       // Space let go (pressed two frames before)
    int jump = 125;                        // Space let go on the rail (pressed two frames before)
    int brake = 163;                       // Down held after the landing, before the floor's edge
    int end = 250;                         // F12, once the landed combo has counted into the score
    int railX0 = 640, railX1 = 880, railZ = -268, railHeight = 40; // whole units
};
constexpr EndToEndGrind kEndToEndGrind{};
std::string EndToEndGrindEvents();

// The pick-up of the end-to-end run: a "Bonus 100" pick-up (type 21) of the
// level's triggers, off the paths of ride.events and kick.events, and
// pickup.events, which rides through it: Space held over the loading screen,
// the brake let go, a turn held round toward the pick-up, the brake again;
// F12 once the bonus has counted into the score.
struct EndToEndPickUp {
    int x = 900, y = -50, z = 250; // whole units
    int release = 40;              // Down let go
    const char* steerKey = "Left";
    int steer = 52, steerEnd = 200; // the turn held, clear of the grind run's bench
    int brake = 230;
    int end = 330;
};
constexpr EndToEndPickUp kEndToEndPickUp{};
std::string EndToEndPickUpEvents();

// The dust of the end-to-end run: off the brake, a turn held round toward the
// floor of terrain 6 behind the start, a boneless (Up, Up, Space) that lands
// on it, where a puff of dust rises; the brake once off the floor again; F12.
struct EndToEndDust {
    int release = 40;                // Down let go
    int steer = 115, steerEnd = 227; // Right held
    int jump = 279;                  // Space let go (Up, Up and Space before it)
    int brake = 340;
    int end = 400;
    int floorX = -200, floorZ = 900, floorHalf = 50; // the floor of terrain 6, whole units
};
constexpr EndToEndDust kEndToEndDust{};
std::string EndToEndDustEvents();

// The pause of the end-to-end run (corvel without -L: a level reached from
// the main menu is played as a player plays it, so that a retry restarts the
// run): Return on the main menu's single game, Space held over the loading
// screen; the brake let go; P pauses, Return
// on "Continue" resumes; P, Down and Return on the second entry retry; O and
// P held together for more than two seconds leave the level.
struct EndToEndPause {
    int single = 5;          // Return on the main menu's single game
    int skaterMenu = 25;     // Return in the skater select: its menu
    int skaterContinue = 35; // Return on "continue"
    int levelAccept = 40;    // Return on the level select: level 0
    int level = 80;          // frames before the level's events: the menus and the load
    int release = 130;       // Down let go
    int pause = 150;         // P pressed
    int resume = 170;        // Return on "Continue"
    int pauseAgain = 190;    // P pressed
    int down = 196;          // Down pressed: the second entry
    int retry = 202;         // Return on it
    int quit = 240;          // O and P held together
    int quitEnd = 380;       // ... and let go (more than 120 ticks on)
    int end = 580;           // F12, should the level not have ended
};
constexpr EndToEndPause kEndToEndPause{};
std::string EndToEndPauseEvents();

// The level's camera points for replays, last of its trigger nodes: a fixed
// point beside the start and a follow point with framing profile 2 further
// along the lane.
struct EndToEndCameraPoint {
    int x, y, z; // whole units
    int kind;    // 1 fixed, else follow
    int profile;
};
constexpr EndToEndCameraPoint kEndToEndCameraPoints[] = {{150, -120, -100, 1, 0}, {-60, -80, -900, 2, 2}};

// The edited park from the level select (corvel without -L): the single game
// and the skater select as in menus.events; in the level select Right to
// "Custom Park" (a shot once it has settled), Left back to level 0, Right
// again and Return on it; Space over the loading screen of the generated
// park; a shot of the park with the skater on its floor; P, three Downs to
// "End Run", Return; Return on the statistics; Down to "Quit", Return, Up to
// "yes", Return; back in the main menu, Q.
struct EndToEndPark {
    int single = 5;                  // Return on the main menu's single game
    int skaterMenu = 25;             // Return in the skater select: its menu
    int skaterContinue = 35;         // Return on "continue"
    int park = 60;                   // Right: "Custom Park"
    int onPark = 110;                // keypad 0: the level select on it
    int back = 120;                  // Left: level 0 again
    int parkAgain = 150;             // Right: "Custom Park"
    int level = 170;                 // Return on it
    int space = 200, spaceEnd = 230; // Space held over the loading screen
    int shot = 400;                  // keypad 0: the park, the skater on its floor
    int pause = 420;                 // P
    int downs[3] = {435, 441, 447};  // Down to "End Run"
    int endRun = 455;                // Return on it
    int statistics = 560;            // Return on the statistics
    int quitDown = 580, quit = 590;  // Down to "Quit", Return
    int yesUp = 610, yes = 620;      // Up to "yes", Return
    int q = 760;                     // Q in the main menu
    int end = 860;                   // F12, should the program not have ended
};
constexpr EndToEndPark kEndToEndPark{};
std::string EndToEndParkEvents();

// The park editor from the main menu (editor.events): Left twice to its entry,
// Return; the first piece placed, a bench from the benches set turned and
// placed beside it; a second bench two cells on, a gap made from it to the
// first bench and named "FUN" in the name entry; the park saved to disk slot
// 3 through "ACCESS DISK"; "NEW PARK" at 24 by 24, "YES"; slot 3 loaded back through "ACCESS
// DISK"; "TEST PLAY": the park generated and played, left through the pause
// menu back to the editor; the park saved again to slot 4 (a shot of the
// menu on its way); "EXIT EDITOR",
// "YES" back to the main menu; Q.
struct EndToEndEditor {
    int lefts[2] = {50, 70};               // Left twice: the wheel to the park editor
    int enter = 95;                        // Return on it
    int place = 160;                       // Space: the first piece placed
    int sets[4] = {170, 176, 182, 188};    // keypad 1 (L2) back to the benches
    int turn = 196;                        // B: the bench turned
    int right = 204;                       // Right: the cursor one cell on
    int bench = 220;                       // Space: the bench placed
    int shot = 240;                        // keypad 0: the editor with its park
    int rights[2] = {250, 256};            // Right twice, past the bench
    int bench2 = 264;                      // Space: a second bench placed
    int gapSets[4] = {270, 276, 282, 288}; // keypad 7 (L1) on to the first set
    int gapPiece = 296;                    // keypad 9 (R1): the gap placement piece
    int gapRight = 302;                    // Right: the gap piece's corner onto the second bench
    int gapFirst = 310;                    // Space: the first end there
    int gapLefts[2] = {318, 324};          // Left twice: onto the first bench
    int gapSecond = 334;                   // Space: the second end; the gap menu opens
    int nameGap = 347;                     // Return on "NAME GAP"
    int nameKeys = 362;                    // the name entry's keys, 6 frames apart
    int saves[2] = {510, 1380};            // P: the menu, for slots 3 and 4
    int slots[2] = {3, 4};
    int newPark = 640;                 // P: "NEW PARK", "24 BY 24", "YES"
    int load = 730;                    // P: "ACCESS DISK", "LOAD", slot 3
    int testPlay = 860;                // P: the menu
    int testPlayDown = 866;            // Down to "TEST PLAY"
    int testPlayAccept = 875;          // Return on it
    int space = 920, spaceEnd = 950;   // Space held over the loading screen
    int playShot = 1080;               // keypad 0: the park played
    int pause = 1100;                  // P
    int downs[3] = {1115, 1121, 1127}; // Down to "End Run"
    int endRun = 1135;                 // Return on it
    int statistics = 1240;             // Return on the statistics
    int quitDown = 1260, quit = 1270;  // Down to "Quit", Return
    int yesUp = 1290, yes = 1300;      // Up to "yes", Return: back in the editor
    int menuShot = 1425;               // keypad 0: the menu for slot 4 on "ACCESS DISK"
    int exit = 1520;                   // P: the menu
    int q = 1660;                      // Q in the main menu
    int end = 1740;                    // F12, should the program not have ended
};
// The name entry's keys: from "END" to "DEL", "Gap 1" deleted, then F, U, N
// and "END".
constexpr const char* kEndToEndGapNameKeys[] = {
    "Left", "Return", "Return", "Return", "Return", "Return", "Up",   "Up",   "Up",   "Up",    "Return", "Down",
    "Down", "Left",   "Return", "Up",     "Right",  "Return", "Down", "Down", "Down", "Right", "Return"};
constexpr EndToEndEditor kEndToEndEditor{};
std::string EndToEndEditorEvents();

// Appends one line of an event script: at `frame`, key `name` down or up.
void KeyLine(std::string& s, int frame, const char* name, bool down);
// Appends a key pressed at `frame` and let go two frames on.
void KeyTap(std::string& s, int frame, const char* name);

// From a single game's run back to the main menu and out: P, the Downs to
// "End Run", Return; Return on the statistics; Down to "Quit", Return, Up to
// "yes", Return; Q, and F12 should the program not have ended. `m` names the
// frames as the run structs above do.
template <class Run>
void LeaveThroughTheMenus(std::string& s, const Run& m)
{
    s += "# Paused; \"End Run\"\n";
    KeyTap(s, m.pause, "P");
    for (const int down : m.downs)
        KeyTap(s, down, "Down");
    KeyTap(s, m.endRun, "Return");
    s += "# Past the statistics to the end-of-run menu: \"Quit\", \"yes\"\n";
    KeyTap(s, m.statistics, "Return");
    KeyTap(s, m.quitDown, "Down");
    KeyTap(s, m.quit, "Return");
    KeyTap(s, m.yesUp, "Up");
    KeyTap(s, m.yes, "Return");
    s += "# Back in the main menu: Q quits\n";
    KeyLine(s, m.q, "Q", true);
    KeyLine(s, m.end, "F12", true);
}

// Writes the folder's files below `folder` (created when missing) and the
// runs' event scripts: "ride.events", "kick.events", "grind.events",
// "pickup.events", "dust.events" and "pause.events".

// The cone of the end-to-end run: a kickable cone prop (bouncy type 1) of the
// level's triggers, made at level start in the items file's region, west of
// the start, off the paths of the earlier runs and out of their screenshots;
// and cone.events, which rides into it: Space held over the loading screen,
// the brake let go, Right held to turn west, the brake as the cone flies (so
// that it lands ahead, in view); F12 once it has settled and gone.
struct EndToEndCone {
    int x = -1000, z = -60;         // whole units, standing on the floor
    int release = 40;               // Down let go
    int steer = 50, steerEnd = 110; // Right held: the turn to head west
    int kick = 142;                 // about when the skater meets the cone
    int brake = 143;                // Down held
    int end = 200;                  // F12
};
constexpr EndToEndCone kEndToEndCone{};
std::string EndToEndConeEvents();

// The menus of the end-to-end run (corvel without -L): the main menu at rest
// shot; Left and Return on options and back; the shot of the wheel on
// options; Right and Return on the single game; in the skater select the
// next skater, its menu and "continue"; the level select at rest shot and
// Return on level 0; Space over its loading screen; P, three Downs to the
// pause menu's "End Run" and Return; Return on the statistics; Down to "Quit"
// in the end-of-run menu, Return, Up to "yes", Return; back in the main menu,
// Q.
struct EndToEndMenus {
    int rest = 40;                   // keypad 0: the main menu at rest
    int left = 50;                   // Left: the wheel to options
    int options = 70;                // Return on options
    int optionsBack = 80;            // V (triangle): out of the options menu
    int onOptions = 110;             // keypad 0: back, the wheel on options
    int right = 120;                 // Right: the wheel to the single game
    int single = 140;                // Return on the single game
    int nextSkater = 170;            // Right in the skater select: the next skater
    int onSkater = 178;              // keypad 0: the skater select on it
    int skaterMenu = 185;            // Return: the skater menu
    int skaterContinue = 200;        // Return on "continue"
    int onLevel = 250;               // keypad 0: the level select at rest on level 0
    int level = 260;                 // Return: level 0
    int space = 290, spaceEnd = 320; // Space held over the loading screen
    int pause = 380;                 // P
    int downs[3] = {395, 401, 407};  // Down to "End Run"
    int endRun = 415;                // Return on it
    int statistics = 520;            // Return on the statistics
    int quitDown = 540, quit = 550;  // Down to "Quit", Return
    int yesUp = 570, yes = 580;      // Up to "yes", Return
    int q = 720;                     // Q in the main menu
    int end = 820;                   // F12, should the program not have ended
};
constexpr EndToEndMenus kEndToEndMenus{};
std::string EndToEndMenusEvents();

// HORSE's restart points of the level's triggers ("Ho_" names), spread over
// the floor, each facing along its yaw.
struct EndToEndHorsePoint {
    const char* name;
    int x, z; // whole units, 30 above the floor
    int yaw;
};
constexpr EndToEndHorsePoint kEndToEndHorsePoints[] = {
    {"Ho_1", 300, 300, 0}, {"Ho_2", -300, 300, 1024}, {"Ho_3", 300, -300, 2048}};

// The level's 'l' file ("SkMar_l"): the bytes a contest's skater swap keeps,
// all of them in the folder's file; a test writes a shorter one in its place.
constexpr std::size_t kEndToEndLevelDataBytes = 6040;
std::string EndToEndLevelData(std::size_t size);

// The contest heat of the end-to-end run (level 0 is a contest level): the
// brake held through the loading screen hurries the heat intro on; off the
// brake, an ollie near the start and the brake again; P, three times Down and
// Return: "End Run". On the judges' screen Return while the judges are still
// being revealed shows them all, Return again the standings, with the heat's
// replay looping behind them; once they are complete Return opens the "Next
// Heat" menu; Down and Return: "Watch replay"; three times Down and Return:
// "Save Video To Disk", which saves "demo.rec" and ends the level. F12 only
// should the level not end.
struct EndToEndContest {
    int release = 60;                  // Down let go
    int up1 = 62, up2 = 64, jump = 66; // Up, Up, Space pressed (let go at jump + 4): the ollie
    int brake = 110;                   // Down held
    int pause = 160;                   // P
    int downs[3] = {170, 175, 180};    // to "End Run"
    int endRun = 190;                  // Return
    int reveal = 215;                  // Return while the judges are being revealed
    int standings = 230;               // Return on the revealed judges
    int standingsShot = 280;           // the replay's ollie behind the standings
    int nextHeatMenu = 410;            // Return on the complete standings
    int watchDown = 425, watch = 435;  // Down, Return: "Watch replay"
    int cardDowns[2] = {450, 455};     // to "Save Replay"
    int card = 460;                    // Return: the card screen
    int cardShot = 470;                // the card screen scanning over the level
    int cardBack = 480;                // V (triangle): back to the replay menu
    int saveDowns[1] = {495};          // on to "Save Video To Disk"
    int save = 515;                    // Return
    int end = 700;                     // F12
};
constexpr EndToEndContest kEndToEndContest{};
std::string EndToEndContestEvents();

// Writes the folder's files below `folder` (created when missing) and the
// runs' event scripts: "ride.events", "kick.events", "grind.events",
// "pickup.events", "dust.events", "cone.events", "pause.events",
// "menus.events", "park.events", "contest.events", "controls.events" and
// "video.events".
void WriteEndToEndFolder(const std::filesystem::path& folder);
// Level 0's triggers ("SkMar_T.trg"): the AUTOEXEC loads the level as its
// environment, sets fog, sky, the restart point "start" and the object file
// "items"; restart points for one and two players and HORSE, the grind run's
// rail, the pick-up, the camera points and the cone.
std::string EndToEndTriggers();
// Writes below the data folder `data` the two files of level 0 that its load
// cannot do without: its geometry ("SkMar_T.psx") and triggers ("SkMar_T.trg").
void WriteEndToEndLevelFiles(const std::filesystem::path& data);
// Writes below `data` the skater animations ("rq7anim") and the model of each
// skater of `ids` under its one- and two-player names, with their part names:
// a level load stops without its skaters' files.
void WriteEndToEndSkaterFiles(const std::filesystem::path& data, const std::vector<int>& ids);
// Files of the folder that the level load reads, in the order it reads them.
const std::vector<std::string>& EndToEndLoadFiles();
