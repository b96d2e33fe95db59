#include "support/sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>

#include "game/park/editorpieces2.h"
#include "game/player.h"
#include "pc/soundlib.h"
#include "support/alphabet.h"
#include "support/bmpfile.h"
#include "support/createfiles.h"
#include "support/endtoend.h"
#include "support/fntfile.h"
#include "support/paletted.h"
#include "support/parktheme.h"
#include "support/psxfile.h"
#include "support/panelfiles.h"
#include "support/trickfile.h"
#include "support/wav_writer.h"

namespace fixture {

namespace {

// 0xRRGGBB scaled by `percent`.
std::uint32_t Shade(std::uint32_t rgb, int percent)
{
    std::uint32_t out = 0;
    for (const int shift : {16, 8, 0}) {
        const int c = std::min(255, int((rgb >> shift) & 0xFF) * percent / 100);
        out |= std::uint32_t(c) << shift;
    }
    return out;
}

// A model face colour (red in the low byte) from 0xRRGGBB.
std::uint32_t FaceColour(std::uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

// A colour of the hue circle: `turn` in 360ths, fairly light and saturated.
std::uint32_t Hue(int turn)
{
    const double h = double(turn % 360) / 60.0;
    const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
    }
    const auto c = [](double v) { return std::uint32_t(48 + v * 192); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

// An 8-bit picture: a background of palette entry 1 and words drawn over it.
struct Picture {
    BmpLayout bmp;
    Picture(int width, int height, std::vector<std::uint32_t> palette)
    {
        bmp.width = width;
        bmp.height = height;
        bmp.palette = std::move(palette);
        bmp.pixels.assign(std::size_t(width) * std::size_t(height), 1);
    }
    void fill(int x0, int y0, int x1, int y1, std::uint32_t index)
    {
        for (int y = std::max(0, y0); y < std::min(bmp.height, y1); y++)
            for (int x = std::max(0, x0); x < std::min(bmp.width, x1); x++)
                bmp.pixels[std::size_t(y) * std::size_t(bmp.width) + std::size_t(x)] = index;
    }
    // Words centred on x, with a shadow of entry `shadow` one scaled pixel
    // down and right.
    void text(int cx, int y, const std::string& words, std::uint32_t index, std::uint32_t shadow, int scale)
    {
        const int x = cx - AlphabetTextWidth(words, scale) / 2;
        DrawAlphabetText(bmp.pixels, bmp.width, x + scale, y + scale, words, shadow, scale);
        DrawAlphabetText(bmp.pixels, bmp.width, x, y, words, index, scale);
    }
    Bytes bytes() const { return Bmp(bmp); }
};

// The wheel: a disc of four coloured quarters, each entry's name written
// across the rim where the pointer stands when the menu has turned to it.
Bytes WheelPicture()
{
    constexpr int kSide = 256, kRadius = 124;
    // Palette: 0 transparent (magenta), 1 rim, 2..5 quarters, 6 words, 7
    // shadow, 8 hub.
    Picture p(kSide, kSide, {0xFF00FF, 0x202020, 0xB04040, 0x40A040, 0x4050C0, 0xC0A030, 0xFFFFFF, 0x101010, 0x606060});
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            std::uint32_t v = 0;
            if (r < kRadius) {
                const double a = std::atan2(dy, dx);
                const int quarter = int(std::floor((a + M_PI) / (M_PI / 2))) & 3;
                v = r > kRadius - 3 ? 1u : r < 18 ? 8u : 2u + std::uint32_t(quarter);
            }
            p.bmp.pixels[std::size_t(y) * kSide + std::size_t(x)] = v;
        }
    // The names are drawn upright above the centre at three times the
    // alphabet's size on a canvas twice the picture's, then turned into
    // place at half that: the entry at angle a stands under the pointer
    // when the wheel has turned by a, so its name is turned back by a.
    constexpr int kZoom = 2, kScale = 3, kCanvas = kSide * kZoom;
    for (const SampleWheelEntry& e : SampleWheelEntries()) {
        std::vector<std::uint32_t> words(std::size_t(kCanvas) * kCanvas, 0);
        int top = kCanvas / 2 - (kRadius - 8) * kZoom;
        for (const char* line : {e.name, e.second}) {
            if (line == nullptr)
                break;
            const int w = AlphabetTextWidth(line, kScale);
            DrawAlphabetText(words, kCanvas, kCanvas / 2 - w / 2 + 2, top + 2, line, 7, kScale);
            DrawAlphabetText(words, kCanvas, kCanvas / 2 - w / 2, top, line, 6, kScale);
            top += (kAlphabetHeight + 3) * kScale;
        }
        const double turn = -2 * M_PI * e.angle / 4096.0;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) {
                const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
                const int sx = int(std::floor(kCanvas / 2.0 + kZoom * (dx * std::cos(turn) - dy * std::sin(turn))));
                const int sy = int(std::floor(kCanvas / 2.0 + kZoom * (dx * std::sin(turn) + dy * std::cos(turn))));
                if (sx < 0 || sy < 0 || sx >= kCanvas || sy >= kCanvas)
                    continue;
                const std::uint32_t v = words[std::size_t(sy) * kCanvas + std::size_t(sx)];
                std::uint32_t& out = p.bmp.pixels[std::size_t(y) * kSide + std::size_t(x)];
                if (v != 0 && out != 0)
                    out = v;
            }
    }
    return p.bytes();
}

// A loading screen's picture: the game type's name large on a dark band.
Bytes LoadingPicture(const std::string& name, std::uint32_t colour)
{
    Picture p(512, 240, {0, colour, Shade(colour, 40), 0xFFFFFF, 0x101010});
    p.fill(0, 80, 512, 150, 2);
    p.text(256, 98, name, 3, 4, 5);
    return p.bytes();
}

// A face: a square of the skater's colour with the skater's number.
Bytes FacePicture(const std::string& label, std::uint32_t colour)
{
    Picture p(32, 32, {0, colour, 0xFFFFFF, 0x101010, Shade(colour, 50)});
    p.fill(0, 0, 32, 2, 4);
    p.fill(0, 30, 32, 32, 4);
    p.fill(0, 0, 2, 32, 4);
    p.fill(30, 0, 32, 32, 4);
    p.text(16, 9, label, 2, 3, 2);
    return p.bytes();
}

// The end-to-end skater in the colours of skater `id`: its body the
// skater's colour, its legs a darker shade, its board a lighter one.
PsxFile SkaterModel(int id)
{
    PsxFile f = EndToEndSkater();
    const std::uint32_t colour = SampleSkaterColour(id);
    const std::pair<int, int> parts[] = {{0, 100}, {1, 55}, {16, 130}};
    for (const auto& [part, percent] : parts)
        for (PsxFace& face : f.models[std::size_t(part)].faces)
            face.colour = FaceColour(Shade(colour, percent));
    return f;
}

// A 15-bit console colour (red in the low bits) from 0xRRGGBB.
std::uint16_t Colour15(std::uint32_t rgb)
{
    return std::uint16_t((rgb >> 19 & 31) | (rgb >> 11 & 31) << 5 | (rgb >> 3 & 31) << 10);
}

// A theme's pieces textured in their family's colour, a darker rim round
// each face so that neighbours stay apart: the park's written models are
// shaded through its grey colour table, which a flat face colour does not
// reach, so the colour comes from the texture. The first theme's ground
// blocks stay grey; each other theme's are tinted in its own colour, so
// that the theme in use shows.
PsxFile ColouredParkTheme(int theme)
{
    constexpr int kSide = 8;
    PsxFile f = ParkThemeFile();
    auto addTexture = [&f](std::uint32_t colour, std::uint32_t checksum, std::uint32_t textureChecksum) {
        std::vector<std::uint16_t> palette(16, 0x8000);
        palette[1] = Colour15(colour);
        palette[2] = Colour15(Shade(colour, 55));
        f.palettes16.push_back(PaletteRecord(checksum, palette));
        TextureRecordLayout t;
        t.colours = 16;
        t.paletteChecksum = checksum;
        t.index = std::uint32_t(f.textures.size());
        t.width = t.height = kSide;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++)
                t.pixels.push_back(x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1 ? 2 : 1);
        f.textures.push_back(t);
        f.textureChecksums.push_back(textureChecksum);
        return t.index;
    };
    for (int set = 0; set < kPieceSets; set++)
        addTexture(SamplePieceFamilyColour(set), 0x5E00u + std::uint32_t(set), 0x5E0000u + std::uint32_t(set));
    const int ground = theme > 0 && theme < kThemeCount
                           ? int(addTexture(SampleThemeGroundColour(theme), 0x5F00u + std::uint32_t(theme),
                                            0x5F0000u + std::uint32_t(theme)))
                           : -1;
    for (std::size_t id = 0; id < f.models.size(); id++) {
        const int set = SamplePieceFamily(int(id));
        const int texture = set >= 0 ? set : EditorPieces_IsFillerPiece(int(id)) ? ground : -1;
        if (texture < 0)
            continue;
        for (PsxFace& face : f.models[id].faces) {
            face.flags = std::uint16_t(face.flags | 0x0001);
            face.texture = std::uint32_t(texture);
            const std::uint8_t uv[8] = {0, 0, kSide - 1, 0, 0, kSide - 1, kSide - 1, kSide - 1};
            std::copy(std::begin(uv), std::end(uv), face.uv);
        }
    }
    return f;
}

// The effect sprites with what the level asks of them beyond the end-to-end
// set: "Shadow", the round puff that darkens the ground under a body or a
// pick-up, and the in-level prompts' "Buttons" icons, cross (frame 0) and
// triangle (frame 1), each carrying its key as the front end's prompts do.
PsxFile SampleBits()
{
    constexpr int kSide = 16;
    PsxFile f = EndToEndBits();
    f.textures.resize(1);
    f.textureChecksums.resize(1);
    const struct {
        std::uint32_t colour;
        const char* key;
    } icons[] = {{0x00C0C0, "SP"}, {0xC0C000, "V"}};
    std::uint32_t index = 1;
    for (const auto& icon : icons) {
        const std::uint32_t checksum = 0x5A0Eu + index;
        std::vector<std::uint16_t> palette(16, 0);
        palette[1] = Colour15(icon.colour);
        palette[2] = 0x7FFF;
        palette[3] = 0x8000; // black, drawn
        f.palettes16.push_back(PaletteRecord(checksum, palette));
        std::vector<std::uint32_t> pixels(std::size_t(kSide) * kSide, 1);
        const int x = kSide / 2 - AlphabetTextWidth(icon.key) / 2, y = (kSide - kAlphabetHeight) / 2;
        DrawAlphabetText(pixels, kSide, x + 1, y + 1, icon.key, 3);
        DrawAlphabetText(pixels, kSide, x, y, icon.key, 2);
        TextureRecordLayout t;
        t.colours = 16;
        t.paletteChecksum = checksum;
        t.index = index;
        t.width = t.height = kSide;
        t.pixels.assign(pixels.begin(), pixels.end());
        f.textures.push_back(t);
        f.textureChecksums.push_back(0x5A0E0001u + index);
        index++;
    }
    const std::uint32_t frame = 0xF8u | 0xF8u << 8 | std::uint32_t(kSide) << 16 | std::uint32_t(kSide) << 24;
    f.chunks = {SequencerChunk(
        {{"smoke", {{frame, 0}, {frame, 0}}}, {"Shadow", {{frame, 0}}}, {"Buttons", {{frame, 1}, {frame, 2}}}})};
    return f;
}

// The trick select's symbol font: a combination's buttons are written as the
// letters A to L and M before the last one; each of those draws the key
// that presses the button (the directions the arrow keys, circle B, square
// C, cross the space bar, triangle V) and M a plus.
FntLayout SymbolFont()
{
    const FntLayout plain = ReadableFont(75, 9);
    FntLayout font = plain;
    const auto glyphOf = [&](char c) -> const FntGlyph& {
        int i = 0;
        while (i < 74 && FontGlyphChar(i) != c)
            i++;
        return plain.glyphs[std::size_t(i)];
    };
    const std::pair<char, const char*> keys[] = {{'G', "UP"}, {'H', "DN"}, {'E', "LT"}, {'F', "RT"}, {'I', "UL"},
                                                 {'J', "UR"}, {'K', "DL"}, {'L', "DR"}, {'B', "B"},  {'D', "C"},
                                                 {'C', "SP"}, {'A', "V"},  {'M', "+"}};
    for (const auto& [letter, label] : keys) {
        // The label's glyphs side by side; every glyph of the font is as high.
        FntGlyph g;
        for (const char* c = label; *c != '\0'; c++)
            g.width += glyphOf(*c).width;
        g.height = plain.glyphs[0].height;
        g.ascent = plain.glyphs[0].ascent;
        g.pixels.assign(std::size_t(g.width) * std::size_t(g.height), 0);
        int left = 0;
        for (const char* c = label; *c != '\0'; c++) {
            const FntGlyph& part = glyphOf(*c);
            for (int y = 0; y < g.height; y++)
                for (int x = 0; x < part.width; x++)
                    g.pixels[std::size_t(y * g.width + left + x)] = part.pixels[std::size_t(y * part.width + x)];
            left += part.width;
        }
        font.glyphs[std::size_t(letter - 'A')] = g;
    }
    return font;
}

// A short sound of its own for each name: a falling tone with a quick decay.
std::string SoundFor(const std::string& name)
{
    std::uint32_t h = 2166136261u;
    for (const char c : name)
        h = (h ^ std::uint8_t(c)) * 16777619u;
    const double base = 220.0 + double(h % 660);
    constexpr int kRate = 22050, kSamples = kRate / 8;
    std::vector<std::int16_t> samples;
    double phase = 0;
    for (int i = 0; i < kSamples; i++) {
        const double t = double(i) / kSamples;
        phase += 2 * M_PI * base * (1.0 - 0.4 * t) / kRate;
        const double envelope = (1.0 - t) * (1.0 - t) * std::min(1.0, i / 64.0);
        samples.push_back(std::int16_t(6000.0 * envelope * std::sin(phase)));
    }
    wavw::Format format;
    format.rate = kRate;
    return wavw::Wav(format, wavw::Pcm16(samples));
}

} // namespace

const std::vector<SampleFont>& SampleFonts()
{
    // Menus and titles large, lists, prompts and panels small.
    static const std::vector<SampleFont> fonts = {
        {"mainf.fnt", 75, 16},   {"r7font1.fnt", 75, 9}, {"r7font2.fnt", 75, 9},  {"r7bio.fnt", 75, 9},
        {"r7tricks.fnt", 75, 9}, {"time.fnt", 49, 16},   {"score.fnt", 49, 16},   {"ingame1.fnt", 75, 9},
        {"r7park1.fnt", 75, 9},  {"r7goal.fnt", 75, 9},  {"r7menu1.fnt", 75, 16}, {"r7skata2.fnt", 75, 9}};
    return fonts;
}

const std::vector<SampleWheelEntry>& SampleWheelEntries()
{
    static const std::vector<SampleWheelEntry> entries = {
        {0, "NETWORK", nullptr}, {2902, "PLAY", nullptr}, {1775, "OPTIONS", nullptr}, {1252, "PARK", "EDITOR"}};
    return entries;
}

std::uint32_t SampleSkaterColour(int id) { return Hue(id * 360 / kNumSkaters); }

std::uint32_t SamplePieceFamilyColour(int set)
{
    // Far apart from each other and from the grey floor.
    static constexpr std::uint32_t kColours[kPieceSets] = {0xE04040, 0xE08020, 0xE0D030, 0x90D030, 0x30B040, 0x30B0A0,
                                                           0x30C0E0, 0x5090E0, 0x3050E0, 0x7040D0, 0xB040D0, 0xE040B0,
                                                           0xF090A0, 0xA06030, 0x809020, 0x304080, 0x802030};
    return kColours[set >= 0 && set < kPieceSets ? set : 0];
}

std::uint32_t SampleThemeGroundColour(int theme)
{
    // Muted, and away from the families' hues where the pieces stand.
    static constexpr std::uint32_t kGround[kThemeCount] = {0, 0x9A6A38, 0x4A8A58, 0x6A5AAA};
    return theme > 0 && theme < kThemeCount ? kGround[theme] : 0;
}

int SamplePieceFamily(int pieceId)
{
    // A set runs from the row of its first piece to the row before the next
    // set's first piece, as the editor's panel turns through it.
    // The sets as the editor holds them for the first theme.
    EditorPieces_SetTheme(0);
    std::vector<std::pair<int, int>> starts; // row, set
    for (int s = 0; s < kPieceSets; s++)
        for (int r = 0; r < kPieceRows; r++)
            if (PieceMap[r].Id[0] == EditorPieces_Sets()[s].First) {
                starts.push_back({r, s});
                break;
            }
    std::sort(starts.begin(), starts.end());
    for (int r = 0; r < kPieceRows; r++) {
        if (PieceMap[r].Id[0] != pieceId)
            continue;
        int family = -1;
        for (const auto& [row, set] : starts)
            if (row <= r)
                family = set;
        return family;
    }
    return -1;
}

std::vector<std::string> SampleSoundNames()
{
    std::set<std::string> names;
    for (const SoundBank& bank : kBuiltInSoundBanks)
        for (const SoundBankEntry& e : bank) {
            if (e.id == -1)
                break;
            if (e.name[0] != '\0')
                names.insert(e.name);
        }
    return {names.begin(), names.end()};
}

std::string SampleTourEvents()
{
    const SampleTour& t = kSampleTour;
    std::string s = "# The sample's tour: corvel with CORVEL_EVENTS=tour.events, no -L\n";
    ::KeyTap(s, t.rest, "KP0");
    s += "# Options and back\n";
    ::KeyTap(s, t.left, "Left");
    ::KeyTap(s, t.options, "Return");
    ::KeyTap(s, t.optionsShot, "KP0");
    ::KeyTap(s, t.optionsBack, "V");
    s += "# The single game: the skater select, its menu, \"continue\", level 0\n";
    ::KeyTap(s, t.right, "Right");
    ::KeyTap(s, t.single, "Return");
    ::KeyTap(s, t.skaterShot, "KP0");
    ::KeyTap(s, t.skaterMenu, "Return");
    ::KeyTap(s, t.skaterContinue, "Return");
    ::KeyTap(s, t.level, "Return");
    s += "# The loading screen, the brake held\n";
    ::KeyLine(s, t.space, "Space", true);
    ::KeyLine(s, t.brake, "Down", true);
    ::KeyLine(s, t.spaceEnd, "Space", false);
    s += "# A boneless, and the kick in the air: Left, Square\n";
    ::KeyLine(s, t.release, "Down", false);
    ::KeyLine(s, t.release, "Up", true);
    ::KeyLine(s, t.release + 1, "Up", false);
    ::KeyLine(s, t.release + 2, "Up", true);
    ::KeyLine(s, t.release + 3, "Up", false);
    ::KeyLine(s, t.jump - 1, "Space", true);
    ::KeyLine(s, t.jump, "Space", false);
    ::KeyLine(s, t.left2, "Left", true);
    ::KeyTap(s, t.square, "C");
    ::KeyLine(s, t.square + 2, "Left", false);
    ::KeyTap(s, t.trickShot, "KP0");
    ::KeyLine(s, t.brakeAgain, "Down", true);
    ::KeyTap(s, t.panelShot, "KP0");
    ::KeyLine(s, t.pause - 5, "Down", false);
    s += "# The pause menu's shot, between P and the Downs (the script runs in frame order)\n";
    ::KeyTap(s, t.pauseShot, "KP0");
    ::LeaveThroughTheMenus(s, t);
    return s;
}

std::string SamplePiecesEvents()
{
    const SamplePieces& m = kSamplePieces;
    std::string s = "# The park editor, pieces of three families: corvel with CORVEL_EVENTS=pieces.events\n";
    for (const int frame : m.lefts)
        ::KeyTap(s, frame, "Left");
    ::KeyTap(s, m.enter, "Return");
    const auto taps = [&](const auto& frames, const char* key) {
        for (const int frame : frames)
            ::KeyTap(s, frame, key);
    };
    taps(m.sets1, "KP1");
    ::KeyTap(s, m.first, "Space");
    taps(m.rights1, "Right");
    taps(m.sets2, "KP1");
    ::KeyTap(s, m.second, "Space");
    taps(m.rights2, "Right");
    taps(m.sets3, "KP1");
    ::KeyTap(s, m.third, "Space");
    taps(m.off, "Down");
    ::KeyTap(s, m.shot, "KP0");
    ::KeyLine(s, m.end, "F12", true);
    return s;
}

std::vector<std::string> SampleFailedChecks(const std::string& log)
{
    static const std::set<std::string> machine = {"No joystick attached on this system", "D3DTimer init error!"};
    std::vector<std::string> checks;
    const std::string sign = "ASSERT!: ";
    for (std::size_t at = log.find(sign); at != std::string::npos; at = log.find(sign, at + 1)) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        std::string line = log.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t tab = line.find('\t');
        const std::string message = tab == std::string::npos ? line : line.substr(tab + 1);
        if (machine.count(message) == 0)
            checks.push_back(message);
    }
    return checks;
}

void WriteSampleFolder(const std::filesystem::path& folder)
{
    WriteEndToEndFolder(folder);
    WriteFixtureFile(folder / "tour.events", SampleTourEvents());
    WriteFixtureFile(folder / "pieces.events", SamplePiecesEvents());
    const std::filesystem::path data = folder / "data";
    // A bail the skater lies in for a while, as a fall takes: the end-to-end
    // runs' ends on the frame it starts. The table reaches the trick file's
    // own animations, which beyond it would play the bail's (its fallback)
    // and keep a trick going through the whole fall.
    WriteFixtureFile(data / "rq7anim.psx",
                     BuildPsx(EndToEndSkaterAnims(kSampleBailFrames, kFixtureGrabAnim + 1)).bytes);
    for (const SampleFont& f : SampleFonts())
        WriteFixtureFile(data / f.name, Fnt(ReadableFont(f.glyphs, f.height)));
    WriteFixtureFile(data / "r7wheel.bmp", WheelPicture());
    // Every skater of the table: its model under each of its names, its
    // part names and its face.
    for (int id = 0; id < kNumSkaters; id++) {
        const SSkaterInfo& info = SkaterTable[id];
        char label[8];
        std::snprintf(label, sizeof label, "%d", id);
        WriteFixtureFile(data / info.FaceBitmap,
                         FacePicture(id == kNumSkaters - 1 ? "CS" : label, SampleSkaterColour(id)));
        if (id == kNumSkaters - 1)
            continue; // the custom skater is built from create-a-skater's default skater
        const Bytes model = BuildPsx(SkaterModel(id)).bytes;
        for (const char* name : {info.ModelName, info.ModelName2P, info.StyleModelName, info.StyleModelName2P}) {
            WriteFixtureFile(data / (std::string(name) + ".psx"), model);
            WriteFixtureFile(data / (std::string(name) + ".psh"), PshFile(name, EndToEndSkaterPartNames()));
        }
    }
    // Create-a-skater's default skater and texture list.
    const CreateSkater custom = TexturedCreateSkater();
    WriteFixtureFile(data / "rq7def.psx", BuildPsx(custom.model).bytes);
    WriteFixtureFile(data / "rq7def.psh", PshFile("rq7def", custom.parts));
    WriteFixtureFile(data / "cretex.bin", Cretex(TexturedCretex()));
    // Texture pictures are read as 8-bit pictures whatever they say.
    WriteTexturedPictures(data, 8);
    // The front-end animations' part names are the default skater's, so that
    // each of its parts finds the animation part that moves it.
    WriteFixtureFile(data / "anims_fe.psh", PshFile("anims_fe", AnimsFeParts()));
    // The loading screens, one a game type.
    const std::pair<const char*, const char*> loading[] = {
        {"load_fre.bmp", "FREE SKATE"}, {"load_sin.bmp", "SINGLE SESSION"}, {"load_tri.bmp", "TRICK ATTACK"},
        {"load_hor.bmp", "HORSE"},      {"loadingg.bmp", "GRAFFITI"},       {"load_con.bmp", "CONTEST"}};
    int k = 0;
    for (const auto& [file, name] : loading)
        WriteFixtureFile(data / file, LoadingPicture(name, Hue(40 + 60 * k++)));
    // The park editor's shoulder-button marks: the set and piece texts start
    // 6 units past the marks' left edges, so narrow marks leave them clear.
    WriteFixtureFile(data / "r7l1l2.bmp", TwoColourPicture(6, 16, 0x00E0E0E0, 0x00808080));
    WriteFixtureFile(data / "r7r1r2.bmp", TwoColourPicture(6, 16, 0x00808080, 0x00E0E0E0));
    // The button prompts carry the keys that press them: cross the space
    // bar (or Return), triangle V, circle B, square C, the directions the
    // arrow keys. The skater select turns its skater with square and circle.
    const struct {
        const char* file;
        std::uint32_t colour;
        const char* key;
        int scale;
    } prompts[] = {{"r7prmpt1.bmp", 0x00C0C0, "SP", 1}, {"r7prmpt2.bmp", 0xC0C000, "V", 1},
                   {"r7prmpt0.bmp", 0xC00000, "B", 1},  {"r7prmpt3.bmp", 0xC000C0, "C", 1},
                   {"r7prmpt4.bmp", 0xC000C0, "+", 2},  {"r7prmpt5.bmp", 0xC0C000, "+", 2},
                   {"r7EDsqua.bmp", 0xC000C0, "C", 1},  {"r7EDcirc.bmp", 0xC00000, "B", 1},
                   {"r7EDcros.bmp", 0x0000C0, "SP", 1}, {"r7EDtria.bmp", 0x00C000, "V", 1}};
    for (const auto& prompt : prompts) {
        Picture icon(16, 16, {0, prompt.colour, 0xFFFFFF, 0x000000});
        icon.text(8, 8 - kAlphabetHeight * prompt.scale / 2, prompt.key, 2, 3, prompt.scale);
        WriteFixtureFile(data / prompt.file, icon.bytes());
    }
    // The loading screen's prompt: cross is the space bar.
    Picture press(96, 16, {0, 0x2020A0, 0xFFFFFF, 0x000000});
    press.text(48, 4, "PRESS SPACE", 2, 3, 1);
    WriteFixtureFile(data / "r7pressx.bmp", press.bytes());
    // The pause menu's title.
    Picture paused(64, 16, {0, 0x202040, 0xFFFFFF, 0x000000});
    paused.text(32, 4, "PAUSED", 2, 3, 1);
    WriteFixtureFile(data / "paused.bmp", paused.bytes());
    // The skater select's frame round the skater in a game of two: a rim,
    // clear inside (magenta is see-through).
    Picture window(160, 128, {0xFF00FF, 0xE0E0E0, 0x606060});
    window.fill(0, 0, 160, 128, 2);
    window.fill(2, 2, 158, 126, 1);
    window.fill(4, 4, 156, 124, 0);
    WriteFixtureFile(data / "r7win1.bmp", window.bytes());
    // The skater select's icons.
    for (int i = 1; i <= 7; i++)
        WriteFixtureFile(data / ("r7icon" + std::to_string(i) + ".bmp"),
                         TwoColourPicture(16, 16, 0x00E0E0E0, 0x00A0A0A0));
    // The shadow and the in-level prompts' icons; the trick select's buttons.
    WriteFixtureFile(data / "bits.psx", BuildPsx(SampleBits()).bytes);
    WriteFixtureFile(data / "r7symbol.fnt", Fnt(SymbolFont()));
    // The park editor's pieces told apart by family, in every theme the
    // editor offers and at every park size.
    for (int theme = 0; theme < kThemeCount; theme++) {
        const PsxFile pieces = ColouredParkTheme(theme);
        for (int size = 0; size < 5; size++)
            WriteParkThemeTo(data, theme + 1, size, pieces);
    }
    // The effect banks' sounds.
    for (const std::string& name : SampleSoundNames())
        WriteFixtureFile(folder / "audio" / (name + ".wav"), SoundFor(name));
}

} // namespace fixture
