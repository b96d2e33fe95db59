// The sample folder that tools/play.sh plays when it finds no game data: the
// end-to-end folder, then over it what a newcomer needs to find their way
// in: fonts that draw each character as that character, a main-menu wheel
// carrying its entries' names, every skater of the skater select with a
// model and a face of its own colours, the loading screens' pictures,
// create-a-skater's texture list and default skater, short sounds for the
// effect banks, and park pieces coloured by their family.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

// The fonts the sample writes: file name, glyph count and cell height.
struct SampleFont {
    const char* name;
    int glyphs;
    int height;
};
const std::vector<SampleFont>& SampleFonts();

// The main menu's wheel names, one per entry of the wheel that a choice
// leads from (its angle in 4096ths of a turn, as the menu turns to it).
struct SampleWheelEntry {
    int angle;
    const char* name;
    const char* second; // a second line under it, or null
};
const std::vector<SampleWheelEntry>& SampleWheelEntries();

// The colour (0xRRGGBB) of the sample's skater `id` and of park piece family
// (set) `set`.
std::uint32_t SampleSkaterColour(int id);
std::uint32_t SamplePieceFamilyColour(int set);
// The family (piece set) of a theme-0 piece id, -1 when no set holds it.
int SamplePieceFamily(int pieceId);
// The colour of the ground blocks of park theme `theme` (0..3); 0 for the
// first theme's, which stay grey.
std::uint32_t SampleThemeGroundColour(int theme);

// The sound files the sample writes under audio/: every named entry of the
// effect banks, each once.
std::vector<std::string> SampleSoundNames();

// The sample's tour (tour.events, corvel without -L): the main menu at rest
// (a shot); Left and Return on options, the options menu (a shot), V back;
// Right and Return on the single game; the skater select on the first
// skater (a shot), its menu and "continue"; Return on level 0; Space over
// its loading screen with the brake held; off the brake a boneless, and in
// the air Left and Square, the kick trick (a shot of the trick line); the
// panel once the landed combo
// has counted into the score (a shot); P, the pause menu (a shot); "End
// Run", past the statistics, "Quit", "yes"; Q in the main menu.
struct SampleTour {
    int rest = 40;                  // keypad 0: the main menu at rest
    int left = 50;                  // Left: the wheel to options
    int options = 70;               // Return on options
    int optionsShot = 90;           // keypad 0: the options menu
    int optionsBack = 100;          // V (triangle): back to the main menu
    int right = 140;                // Right: the wheel to the single game
    int single = 160;               // Return on it
    int skaterShot = 198;           // keypad 0: the skater select
    int skaterMenu = 205;           // Return: the skater menu
    int skaterContinue = 220;       // Return on "continue"
    int level = 280;                // Return: level 0
    int space = 310, brake = 330;   // Space held over the loading screen, then Down
    int spaceEnd = 340;             // Space let go: the run starts
    int release = 360;              // Down let go; Up, Up
    int jump = 365;                 // Space let go: the boneless
    int left2 = 370, square = 372;  // Left held, C (Square) pressed: the kick
    int trickShot = 380;            // keypad 0: the trick line in the air
    int brakeAgain = 420;           // Down held after the landing
    int panelShot = 470;            // keypad 0: the panel with the score
    int pause = 480;                // P
    int pauseShot = 500;            // keypad 0: the pause menu
    int downs[3] = {515, 521, 527}; // Down to "End Run"
    int endRun = 535;               // Return on it
    int statistics = 640;           // Return on the statistics
    int quitDown = 660, quit = 670; // Down to "Quit", Return
    int yesUp = 690, yes = 700;     // Up to "yes", Return
    int q = 840;                    // Q in the main menu
    int end = 940;                  // F12, should the program not have ended
};
constexpr SampleTour kSampleTour{};
std::string SampleTourEvents();

// The park editor with pieces of three families (pieces.events): Left twice
// and Return into the editor; keypad 1 (L2) back four sets to the benches,
// a bench placed; Right twice, two sets further back (the boxes), a box
// placed; Right twice, three sets further back (the slopes), a slope
// placed; the cursor moved off toward the camera; a shot; F12.
struct SamplePieces {
    int lefts[2] = {50, 70};
    int enter = 95;
    int sets1[4] = {160, 166, 172, 178}; // keypad 1: back to the benches
    int first = 190;                     // Space: a bench
    int rights1[2] = {200, 206};         // Right twice
    int sets2[2] = {216, 222};           // keypad 1 twice: the boxes
    int second = 234;                    // Space: a box
    int rights2[2] = {244, 250};         // Right twice
    int sets3[3] = {260, 266, 272};      // keypad 1 three times: the slopes
    int third = 284;                     // Space: a slope
    int off[3] = {294, 300, 306};        // Down three times: the cursor off the pieces
    int shot = 330;                      // keypad 0
    int end = 350;                       // F12
};
constexpr SamplePieces kSamplePieces{};
std::string SamplePiecesEvents();

// Frames of the sample's bail animation: 1.5 seconds at the normal rate of
// one animation frame a game frame (mashing buttons shortens it). A tagged
// skater in TAG cannot tag back while it bails.
constexpr int kSampleBailFrames = 45;

// The failed checks ("ASSERT!: file(line):\tmessage") of a run's log, each by
// its message, less the machine's own: a test machine has no joystick
// attached ("No joystick attached on this system"), and the headless
// platform has no periodic timer ("D3DTimer init error!"). A walk through
// the sample leaves none.
std::vector<std::string> SampleFailedChecks(const std::string& log);

// Writes the end-to-end folder into `folder` and the sample's files over it.
void WriteSampleFolder(const std::filesystem::path& folder);

} // namespace fixture
