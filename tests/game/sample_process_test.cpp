// The sample folder of tools/play.sh: the real program, headless, walking it
// as a newcomer does. Its frames are golden: the words on them read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/alphabet.h"
#include "support/bmpfile.h"
#include "support/corvel_process.h"
#include "support/endtoend.h"
#include "support/logfile.h"
#include "support/sample.h"

namespace {

// Lines of the log that tell of a file the game looked for and did not find.
std::vector<std::string> MissingFiles(const std::string& log)
{
    std::vector<std::string> missing;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(at, end - at);
        for (const char* sign : {"not found", "No file", "PClseek failed", "Loading WAV file"})
            if (line.find(sign) != std::string::npos)
                missing.push_back(line);
        at = end + 1;
    }
    return missing;
}

// Pixels of the picture whose hue lies near the colour's (0xRRGGBB), both
// clearly coloured: how much of a piece family shows.
int PixelsOfHue(const fixture::Bmp24Read& bmp, uint32_t colour)
{
    const auto hue = [](uint32_t p, double* saturation) {
        const double r = (p >> 16 & 0xFF) / 255.0, g = (p >> 8 & 0xFF) / 255.0, b = (p & 0xFF) / 255.0;
        const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
        *saturation = hi > 0 ? (hi - lo) / hi : 0;
        return std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b);
    };
    double s = 0;
    const double want = hue(colour, &s);
    int n = 0;
    for (const uint32_t p : bmp.pixels) {
        const double h = hue(p, &s);
        double d = std::fabs(h - want);
        d = std::min(d, 2 * M_PI - d);
        n += s > 0.35 && d < 0.1;
    }
    return n;
}

// How many pixels of the box (x0..x1, y0..y1) have the hue of `colour`:
// a prompt icon drawn in its colour, not a plain grey square.
int IconPixels(const fixture::Bmp24Read& shot, int x0, int y0, int x1, int y1, uint32_t colour)
{
    fixture::Bmp24Read box;
    box.ok = true;
    box.width = x1 - x0;
    box.height = y1 - y0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            box.pixels.push_back(shot.at(x, y));
    return PixelsOfHue(box, colour);
}

class Sample : public ::testing::Test {
protected:
    void SetUp() override { fixture::WriteSampleFolder(dir_.path()); }
    TempDir dir_;
};

// Every glyph of a readable font is its character's strokes, no two alike
// and none empty, the digits all as wide (counters do not shift), and the
// rim round the strokes inside the glyph.
TEST(SampleAlphabet, AReadableFontDrawsEveryCharacterApartInItsCell)
{
    for (const int height : {9, 16}) {
        const fixture::FntLayout font = fixture::ReadableFont(75, height);
        ASSERT_EQ(font.glyphs.size(), 75u);
        std::set<std::vector<uint8_t>> seen;
        for (int i = 0; i < 75; i++) {
            const fixture::FntGlyph& g = font.glyphs[size_t(i)];
            SCOPED_TRACE(std::string(1, fixture::FontGlyphChar(i)));
            EXPECT_GE(g.height, height);
            EXPECT_EQ(g.ascent, g.height - 1);
            EXPECT_TRUE(seen.insert(g.pixels).second) << "drawn like another glyph";
            EXPECT_NE(std::count(g.pixels.begin(), g.pixels.end(), 1), 0) << "no strokes";
            for (int x = 0; x < g.width; x++) {
                EXPECT_NE(g.pixels[size_t(x)], 1) << "a stroke on the top edge";
                EXPECT_NE(g.pixels[size_t((g.height - 1) * g.width + x)], 1) << "a stroke on the bottom edge";
            }
            if (i >= 26 && i < 36) {
                EXPECT_EQ(g.width, font.glyphs[26].width) << "digit width";
            }
        }
    }
    // The glyph order of the standard mapping with lower case.
    EXPECT_EQ(fixture::FontGlyphChar(0), 'A');
    EXPECT_EQ(fixture::FontGlyphChar(26), '0');
    EXPECT_EQ(fixture::FontGlyphChar(38), ':');
    EXPECT_EQ(fixture::FontGlyphChar(48), '_');
    EXPECT_EQ(fixture::FontGlyphChar(49), 'a');
    EXPECT_EQ(fixture::FontGlyphChar(75), 0);
}

// tour.events: the main menu, options, the skater select, level 0 with the
// kick trick scored, the pause menu, and out; no file the walk reads is
// missing from the sample, it logs no failed check but the machine's, the
// prompt icons are drawn in their colours and every frame is golden.
TEST_F(Sample, TheTourWalksTheMenusIntoLevelZeroAndOutWithNoFileMissing)
{
    const CorvelRun r = RunCorvel(dir_, dir_.read("tour.events"), "-R640,480", "CORVEL_GAME_TRACE=trace.txt");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(MissingFiles(r.log), std::vector<std::string>{});
    for (const char* screen : {"Screen 16\n", "Screen 1\n", "Screen 2\n", "Launch the game 0 3\n"})
        EXPECT_NE(r.log.find(screen), std::string::npos) << screen;
    EXPECT_NE(r.log.find("No memory leaks detected."), std::string::npos);
    // The level's sounds load: the level bank opened and none of its files
    // refused.
    EXPECT_NE(r.log.find("VAB OPENED: mar.vab"), std::string::npos);
    EXPECT_EQ(fixture::SampleFailedChecks(r.log), std::vector<std::string>{});

    const struct {
        const char* name;
        uint32_t hash;
    } shots[] = {{"sample_main_menu", 0xd3347895u},     {"sample_options", 0x252f3751u},
                 {"sample_skater_select", 0x9670b421u}, {"sample_trick_line", 0xdb963441u},
                 {"sample_level_panel", 0xd0b02ef5u},   {"sample_pause_menu", 0x8ebfaef1u}};
    std::vector<fixture::Bmp24Read> read;
    for (int i = 0; i < 6; i++) {
        read.push_back(Screenshot(dir_, shots[i].name, i));
        ASSERT_TRUE(read.back().ok) << shots[i].name;
        ASSERT_EQ(read.back().width, 640);
    }
    // The main menu: the entry under the pointer carries its name, white
    // strokes on the wheel just below the pointer.
    int white = 0;
    for (int y = 100; y < 140; y++)
        for (int x = 280; x < 360; x++)
            white += read[0].at(x, y) == 0xF8FCF8u;
    EXPECT_GT(white, 40) << "the name under the pointer";
    // The prompt icons, each in its colour: on the skater select square "/"
    // and circle "rotate"; in the pause menu triangle "go back" and cross
    // "select" (the level's own icons).
    const struct {
        int shot, x0, x1;
        uint32_t colour;
        const char* icon;
    } icons[] = {{2, 268, 300, 0xC000C0, "square"},
                 {2, 318, 350, 0xC00000, "circle"},
                 {5, 60, 105, 0xC0C000, "triangle"},
                 {5, 380, 425, 0x00C0C0, "cross"}};
    for (const auto& icon : icons)
        EXPECT_GT(IconPixels(read[size_t(icon.shot)], icon.x0, 400, icon.x1, 460, icon.colour), 100)
            << shots[icon.shot].name << " " << icon.icon;
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(fixture::PictureHash(read[size_t(i)]), shots[i].hash)
            << shots[i].name << " " << std::hex << fixture::PictureHash(read[size_t(i)]);
}

// pieces.events: a bench, a box and a slope placed in the park editor, each
// in its family's colour against the grey floor.
TEST_F(Sample, TheParkEditorShowsPiecesOfThreeFamiliesInTheirColours)
{
    const CorvelRun r = RunCorvel(dir_, dir_.read("pieces.events"), "-R640,480");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(MissingFiles(r.log), std::vector<std::string>{});
    const fixture::Bmp24Read shot = Screenshot(dir_, "sample_park_editor", 0);
    ASSERT_TRUE(shot.ok);
    for (const int set : {13, 11, 8}) {
        const uint32_t colour = fixture::SamplePieceFamilyColour(set);
        EXPECT_GT(PixelsOfHue(shot, colour), 200) << "set " << set << " " << std::hex << colour;
    }
    EXPECT_LT(PixelsOfHue(shot, fixture::SamplePieceFamilyColour(2)), 20) << "a family not placed";
    EXPECT_EQ(fixture::PictureHash(shot), 0xa2a36e5du) << std::hex << fixture::PictureHash(shot);
    EXPECT_EQ(fixture::SampleFailedChecks(r.log), std::vector<std::string>{});
}

// The park editor's SET THEME on the sample: OUTDOOR, BONUS THEME and
// INDUSTRIAL one after the other, a shot of each, then TEST PLAY. The sample
// holds every theme the menu offers; a copy without INDUSTRIAL's files
// refuses it, says which file in the window, and plays the theme it keeps.
TEST_F(Sample, EveryThemeOfTheEditorsMenuLoadsAndAMissingOneIsRefusedAndTold)
{
    const fixture::SamplePieces& m = fixture::kSamplePieces;
    std::string script = "# The park editor: SET THEME three times, then TEST PLAY\n";
    for (const int frame : m.lefts)
        ::KeyTap(script, frame, "Left");
    ::KeyTap(script, m.enter, "Return");
    const int downs[3] = {2, 3, 1}; // OUTDOOR, BONUS THEME, INDUSTRIAL
    auto menu = [&script](int frame, int steps) {
        ::KeyTap(script, frame, "P");
        for (int i = 0; i < steps; i++)
            ::KeyTap(script, frame + 10 + 6 * i, "Down");
        ::KeyTap(script, frame + 30, "Return");
    };
    for (int i = 0; i < 3; i++) {
        const int at = 160 + 90 * i;
        menu(at, 3);
        for (int d = 0; d < downs[i]; d++)
            ::KeyTap(script, at + 45 + 6 * d, "Down");
        ::KeyTap(script, at + 70, "Return");
        ::KeyTap(script, at + 80, "KP0");
    }
    menu(440, 1);
    ::KeyLine(script, 700, "F12", true);

    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "INDUSTRIAL's files removed" : "the sample");
        TempDir dir;
        fixture::WriteSampleFolder(dir.path());
        if (missing)
            for (const auto& e : std::filesystem::directory_iterator(dir.path() / "data"))
                if (e.path().filename().string().starts_with("SkEd2"))
                    std::filesystem::remove(e.path());
        const CorvelRun r = RunCorvel(dir, script, "-R640,480");
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_NE(r.log.find("Launch the game 1 3\n"), std::string::npos) << "no test play";
        EXPECT_EQ(fixture::SampleFailedChecks(r.log), std::vector<std::string>{});
        const std::string refused = "theme SkEd2 not loaded: ";
        if (missing) {
            EXPECT_NE(r.log.find(refused), std::string::npos);
            EXPECT_NE(r.log.find("SkEd2_L.psx is missing; the park keeps its theme"), std::string::npos);
        } else {
            EXPECT_EQ(MissingFiles(r.log), std::vector<std::string>{});
            EXPECT_EQ(r.log.find(refused), std::string::npos);
        }
        // Each shot shows the ground of the theme in use: INDUSTRIAL's, or
        // BONUS THEME's kept when INDUSTRIAL is refused.
        const int shown[3] = {2, 3, missing ? 3 : 1};
        for (int i = 0; i < 3; i++) {
            const fixture::Bmp24Read shot =
                Screenshot(dir, std::string("sample_theme_") + (missing ? "missing_" : "") + std::to_string(i), i);
            ASSERT_TRUE(shot.ok) << i;
            for (int theme = 1; theme < 4; theme++) {
                const int pixels = PixelsOfHue(shot, fixture::SampleThemeGroundColour(theme));
                if (theme == shown[i])
                    EXPECT_GT(pixels, 5000) << "shot " << i << " theme " << theme;
                else
                    EXPECT_LT(pixels, 500) << "shot " << i << " theme " << theme;
            }
        }
    }
}

// editor.events on the sample: a park built, saved, loaded, test played and
// left through the editor's menu, with no failed check but the machine's
// and the editor camera's.
TEST_F(Sample, TheParkEditorWithTestPlayLogsNoFailedCheckOfTheData)
{
    const CorvelRun r = RunCorvel(dir_, dir_.read("editor.events"), "-R640,480");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(MissingFiles(r.log), std::vector<std::string>{});
    EXPECT_NE(r.log.find("Launch the game"), std::string::npos) << "no test play";
    EXPECT_EQ(fixture::SampleFailedChecks(r.log), std::vector<std::string>{});
}

} // namespace
