#include "support/endtoend.h"
#include "support/prefile.h"
#include "support/medalfiles.h"
#include "support/trickfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "game/player.h"
#include "world/objects/platform.h"
#include "world/objects/trig.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/levelselfiles.h"
#include "support/objectfiles.h"
#include "support/optionsfiles.h"
#include "support/paletted.h"
#include "support/panelfiles.h"
#include "support/pickupfiles.h"
#include "support/psxfile.h"
#include "support/trigfile.h"
#include "support/parkeditorfiles.h"
#include "support/parktheme.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The grind run's rail: a chain of two nodes along the top of the bench.
void AddEndToEndGrindRail(fixture::TrigFile& f)
{
    const EndToEndGrind& g = kEndToEndGrind;
    const int end = f.addRail({}, {g.railX1, -g.railHeight, g.railZ});
    f.addRail({uint16_t(end)}, {g.railX0, -g.railHeight, g.railZ});
}

// The level's triggers: the AUTOEXEC loads the level as its environment, sets
// fog and sky and the restart point "start", 30 units above the floor; a
// command point answers the floor model's checksum; "RE_2P" places a second
// player.
// The "Bonus 100" pick-up that pickup.events rides through, in the air (its
// ground word 1: no settling) and never expiring.
void AddEndToEndPickUp(fixture::TrigFile& f)
{
    const EndToEndPickUp& p = kEndToEndPickUp;
    f.addPowerUp(21, {p.x, p.y, p.z}, 1, 1, 0xFFFF);
}

void AddEndToEndCameraPoints(fixture::TrigFile& f)
{
    for (const EndToEndCameraPoint& c : kEndToEndCameraPoints) {
        f.addNode(13, {}, {c.x, c.y, c.z});
        fixture::Bytes words;
        fixture::put16(words, std::uint16_t(c.kind));
        fixture::put16(words, std::uint16_t(c.profile));
        f.appendToLast(words);
    }
}

// The cone that cone.events rides into: a platform made at level start,
// its model the cone of the items file, kickable as bouncy type 1.
void AddEndToEndCone(fixture::TrigFile& f)
{
    const EndToEndCone& c = kEndToEndCone;
    const fixture::Script script = fixture::Script{} << V_MODEL << fixture::Long{fixture::kConeChecksum}
                                                     << C_PLATFORM_BOUNCY << 1 << C_END;
    f.addObjectPoint(NODE_OBJECTPOINT, 402, {}, {NODEFLAG_CREATE_AT_START, NODEFLAG_AWAKE},
                     fixture::TrigFile::scriptObjectData(script, {c.x, 0, c.z}));
}

// Face usage words (the high half of a face's flag word) of the surfaces.
constexpr std::uint16_t kWallFace = 0x100;  // the skater cannot stand on it
constexpr std::uint16_t kNoWallride = 0x80; // with a wall: a hard wall
constexpr std::uint16_t kVertFace = 0x40;   // a ramp's top, continued upward
constexpr std::uint16_t Terrain(int t) { return std::uint16_t(t << 9); }
// Written, this face flag hides a face; the level load turns it round, and the
// skater reads the bit a drawn vert face keeps as a solid one.
constexpr std::uint16_t kHidden = 0x80;

// Every part hangs from the first, the root, which is its own parent.
fixture::PsxChunk EndToEndSkaterHierarchy()
{
    return fixture::HierChunk(std::vector<std::uint16_t>(fixture::kEndToEndSkaterParts, 0));
}

} // namespace

std::string EndToEndTriggers()
{
    using fixture::Script;
    using fixture::Str;
    fixture::TrigFile f;
    f.addAutoexec(Script{128} << Str{"SkMar_T"} << 104 << 0 << 2000 << 4096 << 202 << EndToEndSkyHigh << EndToEndSkyLow
                              << 140 << Str{"start"} << 142 << Str{"items"} << 0xFFFF);
    // The restart point loads the environment it stands in and sets its fog
    // and sky: a restart in place comes after the soft cleanup, which drops
    // the environments, and after the display buffers' reset, which clears
    // the sky.
    f.addRestart("start", {1, -30, 2}, {0, 0, 0},
                 Script{128} << Str{"SkMar_T"} << 104 << 0 << 2000 << 4096 << 202 << EndToEndSkyHigh << EndToEndSkyLow
                             << 0xFFFF);
    f.addCommandPoint(0x1000, Script{0xFFFF});
    f.addRestart("RE_2P", {1, -30, 6}, {0, 0, 0}, Script{0xFFFF});
    AddEndToEndGrindRail(f);
    AddEndToEndPickUp(f);
    AddEndToEndCameraPoints(f);
    AddEndToEndCone(f);
    // HORSE's restart points, last so that the nodes before them keep their
    // numbers.
    for (const EndToEndHorsePoint& h : kEndToEndHorsePoints)
        f.addRestart(h.name, {h.x, -30, h.z}, {0, int16_t(h.yaw), 0}, Script{0xFFFF});
    return f.bytes();
}

namespace fixture {

std::vector<std::vector<ColFace>> EndToEndSurfaces()
{
    // Colours are words with red in the low byte. The lane the skater rolls
    // along from the restart point (x near 0, along z) stays clear; the
    // wallridable wall runs beside it ahead, the rest lies behind the start.
    const EndToEndWall& w = kEndToEndWallrideWall;
    std::vector<std::vector<ColFace>> s;
    // A wallridable wall facing the lane.
    s.push_back({AlongX(w.x, -w.height, w.x, 0, w.z0, w.z1, 0x00306090, kWallFace)});
    // A hard wall on the other side, facing the lane.
    s.push_back({AlongX(150, 0, 150, -150, 250, 550, 0x00202090, kWallFace | kNoWallride)});
    // A kerb: a box 15 units high, low enough to be stepped onto.
    s.push_back({AlongX(-250, -15, -150, -15, 250, 450, 0x00B0B0B0), AlongX(-150, -15, -150, 0, 250, 450, 0x00707070),
                 AlongX(-250, 0, -250, -15, 250, 450, 0x00707070), AlongZ(250, 0, 250, -15, -250, -150, 0x00707070),
                 AlongZ(450, -15, 450, 0, -250, -150, 0x00707070)});
    // A crest: a ramp up 50 units toward -x, a flat top, then a drop of 50
    // degrees, sharper than the 43 a skater can roll over.
    s.push_back({AlongX(-500, -50, -350, 0, 500, 700, 0x00408040), AlongX(-560, -50, -500, -50, 500, 700, 0x0050A050),
                 AlongX(-602, 0, -560, -50, 500, 700, 0x00306030)});
    // A slope of 18 degrees rising toward -x, with its upright back.
    s.push_back({AlongX(-650, -100, -350, 0, 750, 950, 0x00609060), AlongX(-650, 0, -650, -100, 750, 950, 0x00405040)});
    // Floors of the rough terrains 3, 5 and 6, 2 units above the floor.
    const std::pair<int, std::uint32_t> rough[] = {{3, 0x00204080}, {5, 0x00209020}, {6, 0x00C0C0C0}};
    for (int k = 0; k < 3; k++) {
        ColFace f = FloorSquare(-2, 50, -200, std::int16_t(600 + 150 * k));
        f.usage = Terrain(rough[k].first);
        f.colour = rough[k].second;
        s.push_back({f});
    }
    // A solid vert face: a drawn face of 45 degrees carrying the vert flag,
    // with its upright back.
    s.push_back(
        {AlongX(400, 0, 460, -60, 250, 500, 0x00904090, kVertFace), AlongX(460, -60, 460, 0, 250, 500, 0x00603060)});
    // A quarter pipe of radius 150 rising toward +x, its top face carrying the
    // vert flag and hidden, above it the invisible upward plane, then the
    // deck and the back.
    s.push_back({AlongX(400, 0, 457, -11, 600, 950, 0x00A0A0A0), AlongX(457, -11, 506, -44, 600, 950, 0x00989898),
                 AlongX(506, -44, 539, -93, 600, 950, 0x00909090),
                 AlongX(539, -93, 550, -150, 600, 950, 0x00888888, kVertFace, kHidden),
                 AlongX(550, -150, 550, -450, 600, 950, 0x00888888, kVertFace, kHidden),
                 AlongX(550, -150, 620, -150, 600, 950, 0x00A8A8A8), AlongX(620, -150, 620, 0, 600, 950, 0x00707070)});
    s.push_back(EndToEndGrindBench());
    return s;
}

std::vector<ColFace> EndToEndGrindBench()
{
    // A box as long as the rail and 16 units across, its top at the rail's
    // height: the rail runs along the middle of the top.
    const EndToEndGrind& g = kEndToEndGrind;
    const int top = -g.railHeight, z0 = g.railZ - 8, z1 = g.railZ + 8;
    return {AlongX(g.railX0, top, g.railX1, top, z0, z1, 0x00806040),
            AlongZ(z0, 0, z0, top, g.railX0, g.railX1, 0x00604830),
            Flip(AlongZ(z1, 0, z1, top, g.railX0, g.railX1, 0x00604830)),
            AlongX(g.railX0, 0, g.railX0, top, z0, z1, 0x00604830),
            Flip(AlongX(g.railX1, 0, g.railX1, top, z0, z1, 0x00604830))};
}

PsxFile EndToEndLevel()
{
    // The floor (model 0) and the surfaces the skater rides, each its own
    // model placed once at the origin, all in a zone grid of one cell that
    // lists them, so collision finds them.
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, kEndToEndFloorHalf)}));
    for (const std::vector<ColFace>& faces : EndToEndSurfaces())
        f.models.push_back(CollisionModel(faces));
    std::vector<std::uint32_t> listed;
    for (std::size_t m = 0; m < f.models.size(); m++) {
        f.items.push_back({0, 0, 0, 0, std::uint16_t(m)});
        listed.push_back(std::uint32_t(m));
    }
    const std::int32_t edge = kEndToEndFloorHalf * 4096;
    f.chunks.push_back(ZoneChunk(-edge, -edge, edge, edge, 1, 1, {{listed}}));
    return f;
}

PsxFile EndToEndBits()
{
    constexpr int kSide = 16;
    PsxFile f;
    f.textureChecksums = {0x5A0E0001, 0x5A0E0002};
    f.palettes16.push_back(
        PaletteRecord(0x5A0E, {0x0000, 0x7FFF, 0x5EF7, 0x3DEF, 0x2108, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    TextureRecordLayout t;
    t.colours = 16;
    t.paletteChecksum = 0x5A0E;
    t.width = t.height = kSide;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const int dx = 2 * x - kSide + 1, dy = 2 * y - kSide + 1, r2 = dx * dx + dy * dy;
            t.pixels.push_back(std::uint8_t(r2 >= 220 ? 0 : 1 + r2 / 64));
        }
    f.textures.push_back(t);
    TextureRecordLayout icon = t;
    icon.index = 1;
    icon.pixels.assign(size_t(kSide * kSide), 2);
    f.textures.push_back(icon);
    const std::uint32_t frame = 0xF8u | 0xF8u << 8 | std::uint32_t(kSide) << 16 | std::uint32_t(kSide) << 24;
    f.chunks.push_back(SequencerChunk({{"smoke", {{frame, 0}, {frame, 0}}}, {"Buttons", {{frame, 1}, {frame, 1}}}}));
    return f;
}

PsxFile EndToEndSkaterAnims(int bailFrames, int count)
{
    // The skater's hierarchy, each animation one frame long but the
    // wallride's (35 and 36), which holds frames 7 to 9 once played and so
    // has ten, and the bail's (46), which has `bailFrames`: part 1 moves down
    // by k sixteenths in every frame of animation k. Over a bail longer than
    // a frame the body and the legs pitch over onto the board's line in its
    // first quarter, lie there and rise again in its last quarter.
    PsxFile f;
    std::vector<RawAnim> anims;
    for (int k = 0; k < count; k++) {
        RawAnim a;
        a.frames = k == 35 || k == 36 ? 10 : k == kFixtureBailAnim ? std::max(1, bailFrames) : 1;
        a.poses.resize(std::size_t(a.frames) * kEndToEndSkaterParts);
        for (int frame = 0; frame < a.frames; frame++) {
            Pose* parts = &a.poses[std::size_t(frame) * kEndToEndSkaterParts];
            parts[1].t[1] = std::int16_t(k);
            if (k == kFixtureBailAnim && a.frames > 1) {
                // 1000 of 4096ths of a turn: nearly flat, still seen edge on.
                const int quarter = std::max(1, a.frames / 4);
                const int fall = std::min({frame, quarter, a.frames - 1 - frame});
                const double angle = 1000.0 * fall / quarter * (2 * M_PI / 4096);
                const auto c = std::int16_t(std::lround(4096 * std::cos(angle)));
                const auto s = std::int16_t(std::lround(4096 * std::sin(angle)));
                for (const int p : {0, 1}) {
                    parts[p].m[1][1] = c;
                    parts[p].m[1][2] = std::int16_t(-s);
                    parts[p].m[2][1] = s;
                    parts[p].m[2][2] = c;
                }
            }
        }
        anims.push_back(a);
    }
    f.chunks.push_back(RawAnimChunk(anims));
    f.chunks.push_back(EndToEndSkaterHierarchy());
    return f;
}

PsxFile EndToEndSkater()
{
    // Three visible parts, each one quad drawn from both sides: the body and
    // the legs upright, the first board part flat under the feet (it is what
    // leaves a ground shadow: upright quads flatten to a line). The rest are
    // single points that draw nothing. Part vertices are in sixteenths.
    PsxFile f;
    for (int p = 0; p < kEndToEndSkaterParts; p++) {
        PsxModel m;
        m.verts = {{0, 0, 0, 0}};
        m.normals = {{0, 0, -4096, 0}};
        f.models.push_back(m);
    }
    const auto quad = [](std::vector<PsxVertex> corners, std::uint32_t colour) {
        PsxModel m = RenderQuadModel(corners.data(), 0, colour, {0, 0, -4096, 0});
        PsxFace back = Quad(1, 0, 3, 2);
        back.colour = colour;
        m.faces.push_back(back);
        // The cull sphere of the first part stands for the whole skater.
        m.radius = 4096 * 100;
        return m;
    };
    f.models[0] = quad({{-192, -1120, 0, 0}, {192, -1120, 0, 0}, {-192, -480, 0, 0}, {192, -480, 0, 0}}, 0x00C08040);
    f.models[1] = quad({{-160, -480, 0, 0}, {160, -480, 0, 0}, {-160, 0, 0, 0}, {160, 0, 0, 0}}, 0x004080C0);
    f.models[16] = quad({{-128, 0, -448, 0}, {128, 0, -448, 0}, {-128, 0, 448, 0}, {128, 0, 448, 0}}, 0x0040C040);
    // One item per part: the animations count their poses by it.
    for (int p = 0; p < kEndToEndSkaterParts; p++)
        f.items.push_back({0, 0, 0, 0, std::uint16_t(p)});
    f.chunks = {EndToEndSkaterHierarchy()};
    return f;
}

std::vector<std::pair<std::string, std::string>> EndToEndSkaterPartNames()
{
    std::vector<std::pair<std::string, std::string>> names = {{"top", "t"}, {"bottom", "b"}};
    for (int p = 2; p < kEndToEndSkaterParts; p++)
        names.emplace_back("p" + std::to_string(p), "x");
    return names;
}

} // namespace fixture

const std::vector<std::string>& EndToEndLoadFiles()
{
    static const std::vector<std::string> files = {"rq7anim.psx", "scorep.bmp", "special.bmp", "spec_bar.bmp",
                                                   "paused.bmp",  "items.psx",  "bits.psx"};
    return files;
}

void KeyLine(std::string& s, int frame, const char* name, bool down)
{
    s += std::to_string(frame) + " key " + name + (down ? " down\n" : " up\n");
}

void KeyTap(std::string& s, int frame, const char* name)
{
    KeyLine(s, frame, name, true);
    KeyLine(s, frame + 2, name, false);
}

namespace {

// A key pressed and let go on the next frame.
void TapLine(std::string& s, int frame, const char* name)
{
    KeyLine(s, frame, name, true);
    KeyLine(s, frame + 1, name, false);
}

// Past the loading screen, then a boneless from standstill: how the ride and
// the kick both start.
void BonelessFromStandstill(std::string& s, bool commented)
{
    const EndToEndRide& r = kEndToEndRide;
    KeyLine(s, 0, "Space", true);
    KeyLine(s, 10, "Down", true);
    KeyLine(s, 20, "Space", false);
    if (commented)
        s += "# A boneless from standstill\n";
    KeyLine(s, r.release, "Down", false);
    KeyLine(s, r.release, "Up", true);
    KeyLine(s, r.release + 1, "Up", false);
    KeyLine(s, r.release + 2, "Up", true);
    KeyLine(s, r.release + 3, "Up", false);
    KeyLine(s, r.jump - 1, "Space", true);
    KeyLine(s, r.jump, "Space", false);
}

} // namespace

std::string EndToEndRideEvents()
{
    const EndToEndRide& r = kEndToEndRide;
    std::string s;
    const auto key = [&](int frame, const char* name, bool down) { KeyLine(s, frame, name, down); };
    s += "# The end-to-end ride: corvel -L1 with CORVEL_PLATFORM=headless CORVEL_EVENTS=ride.events\n";
    BonelessFromStandstill(s, true);
    s += "# Toward the wall, an ollie holding triangle, a wallride and a wallie\n";
    key(r.steer, "Right", true);
    key(r.steerEnd, "Right", false);
    key(r.triangle, "V", true);
    key(r.ollie - 2, "Space", true);
    key(r.ollie, "Space", false);
    key(r.wallie - 2, "Space", true);
    key(r.wallie, "Space", false);
    key(r.triangleEnd, "V", false);
    s += "# Stopped by the brake while the combo counts in\n";
    key(r.brake, "Down", true);
    key(r.end, "F12", true);
    return s;
}

std::string EndToEndKickEvents()
{
    const EndToEndKick& k = kEndToEndKick;
    std::string s;
    const auto key = [&](int frame, const char* name, bool down) { KeyLine(s, frame, name, down); };
    s += "# A kick trick in a boneless: corvel -L1 with CORVEL_PLATFORM=headless CORVEL_EVENTS=kick.events\n";
    BonelessFromStandstill(s, false);
    s += "# In the air: Left, then Square\n";
    key(k.left, "Left", true);
    key(k.square, "C", true);
    key(k.square + 2, "C", false);
    key(k.square + 2, "Left", false);
    key(k.end, "F12", true);
    return s;
}

std::string EndToEndGrindEvents()
{
    const EndToEndGrind& g = kEndToEndGrind;
    std::string s;
    const auto key = [&](int frame, const char* name, bool down) { KeyLine(s, frame, name, down); };
    s += "# A grind: corvel -L1 with CORVEL_PLATFORM=headless CORVEL_EVENTS=grind.events\n";
    key(0, "Space", true);
    key(10, "Down", true);
    key(20, "Space", false);
    s += "# Off the brake, and a turn toward the bench\n";
    key(g.release, "Down", false);
    key(g.left, "Left", true);
    key(g.leftEnd, "Left", false);
    s += "# An ollie holding triangle onto the rail, a grind, a jump off it\n";
    key(g.triangle, "V", true);
    key(g.ollie - 2, "Space", true);
    key(g.ollie, "Space", false);
    key(g.jump - 2, "Space", true);
    key(g.jump, "Space", false);
    key(g.triangleEnd, "V", false);
    s += "# Stopped by the brake while the combo counts in\n";
    key(g.brake, "Down", true);
    key(g.end, "F12", true);
    return s;
}

namespace {

// A picture of four quarters in four colours, so that a turn shows.
fixture::Bytes QuarteredPicture(int side, const uint32_t (&colours)[4])
{
    fixture::BmpLayout b;
    b.width = b.height = side;
    b.palette = {0, colours[0], colours[1], colours[2], colours[3]};
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            b.pixels.push_back(1u + (x >= side / 2 ? 1u : 0u) + (y >= side / 2 ? 2u : 0u));
    return fixture::Bmp(b);
}

// The main menu's pictures and fonts, and the skater select's archive.
void WriteMenuFiles(const std::filesystem::path& data)
{
    WriteFile(data / "r7bgd2.bmp", fixture::TwoColourPicture(512, 240, 0x00304060, 0x00603040));
    WriteFile(data / "r7wheel.bmp", QuarteredPicture(128, {0x00E04040, 0x0040E040, 0x004040E0, 0x00E0E040}));
    WriteFile(data / "r7arrow3.bmp", fixture::TwoColourPicture(16, 16, 0x00FFFFFF, 0x00FFFFFF));
    WriteFile(data / "r7prmpt1.bmp", fixture::TwoColourPicture(16, 16, 0x0000C0C0, 0x0000C0C0));
    WriteFile(data / "r7prmpt4.bmp", fixture::TwoColourPicture(16, 16, 0x00C000C0, 0x00C000C0));
    WriteFile(data / "mainf.fnt", fixture::Fnt(fixture::SimpleFont(75)));
    WriteFile(data / "r7font2.fnt", fixture::Fnt(fixture::SimpleFont(75)));
    // Its files come with the skater select.
    WriteFile(data / "player.pre", fixture::PreArchive({{"player.txt", std::string(64, 'p')}}));
    // The skater select: background, windows, arrows, stat dots, faces and the
    // front-end animations (the skater's own two parts).
    WriteFile(data / "r7bgd1.bmp", fixture::TwoColourPicture(512, 240, 0x00206030, 0x00302060));
    WriteFile(data / "r7win3.bmp", fixture::TwoColourPicture(192, 88, 0x00101010, 0x00101010));
    WriteFile(data / "r7scroll.bmp", fixture::TwoColourPicture(8, 8, 0x00F0F000, 0x00F0F000));
    WriteFile(data / "r7dots.bmp", fixture::TwoColourPicture(120, 6, 0x00F08000, 0x00F08000));
    WriteFile(data / "r7arrow1.bmp", fixture::TwoColourPicture(16, 16, 0x00FFFFFF, 0x00FFFFFF));
    WriteFile(data / "r7arrow2.bmp", fixture::TwoColourPicture(16, 16, 0x00FFFFFF, 0x00FFFFFF));
    WriteFile(data / "r7face0.bmp", fixture::TwoColourPicture(32, 32, 0x00808080, 0x00808080));
    WriteFile(data / Player_SkaterInfo(0).FaceBitmap, fixture::TwoColourPicture(32, 32, 0x00C02020, 0x00C02020));
    WriteFile(data / Player_SkaterInfo(1).FaceBitmap, fixture::TwoColourPicture(32, 32, 0x002020C0, 0x002020C0));
    WriteFile(data / "r7bio.fnt", fixture::Fnt(fixture::SimpleFont(75)));
    WriteFile(data / "anims_fe.psx", fixture::BuildPsx(fixture::EndToEndSkaterAnims()).bytes);
    WriteFile(data / "anims_fe.psh", fixture::PshFile("anims_fe", fixture::EndToEndSkaterPartNames()));
    // Network play: the network menu's background and panels, the column
    // arrows, the multiplayer mode select's background, and
    // the versus picture of the loading screen.
    WriteFile(data / "QMR" / "ntbk.bmp", fixture::TwoColourPicture(512, 240, 0x00203040, 0x00402030));
    for (const char* panel :
         {"netwina", "netwinb", "nehwina", "nehwinb", "nejwin1a", "nejwin1b", "nejwin2a", "nejwin2b"})
        WriteFile(data / "QMR" / (std::string(panel) + ".bmp"),
                  fixture::TwoColourPicture(128, 64, 0x00506070, 0x00506070));
    WriteFile(data / "r7arrow6.bmp", fixture::TwoColourPicture(16, 16, 0x00FFFFFF, 0x00FFFFFF));
    WriteFile(data / "r7arrow7.bmp", fixture::TwoColourPicture(16, 16, 0x00FFFFFF, 0x00FFFFFF));
    WriteFile(data / "r7bgd4.bmp", fixture::TwoColourPicture(512, 240, 0x00404020, 0x00204040));
    WriteFile(data / "r7versus.bmp", fixture::TwoColourPicture(64, 32, 0x00E0A000, 0x00E0A000));
    // The level select's pictures and globe; its fonts come with the others.
    fixture::WriteLevelSelectFiles(data);
}

} // namespace

std::string EndToEndMenusEvents()
{
    const EndToEndMenus& m = kEndToEndMenus;
    std::string s;
    const auto key = [&](int frame, const char* name, bool down) { KeyLine(s, frame, name, down); };
    const auto tap = [&](int frame, const char* name) { KeyTap(s, frame, name); };
    s += "# The menus: corvel with CORVEL_PLATFORM=headless CORVEL_EVENTS=menus.events, no -L\n";
    tap(m.rest, "KP0");
    tap(m.left, "Left");
    tap(m.options, "Return");
    tap(m.optionsBack, "V");
    tap(m.onOptions, "KP0");
    tap(m.right, "Right");
    tap(m.single, "Return");
    s += "# The skater select: the next skater, its menu, \"continue\"\n";
    tap(m.nextSkater, "Right");
    tap(m.onSkater, "KP0");
    tap(m.skaterMenu, "Return");
    tap(m.skaterContinue, "Return");
    s += "# The level select at rest, and level 0\n";
    tap(m.onLevel, "KP0");
    tap(m.level, "Return");
    s += "# Level 0's loading screen\n";
    key(m.space, "Space", true);
    key(m.spaceEnd, "Space", false);
    LeaveThroughTheMenus(s, m);
    return s;
}

std::string EndToEndParkEvents()
{
    const EndToEndPark& m = kEndToEndPark;
    std::string s;
    const auto key = [&](int frame, const char* name, bool down) { KeyLine(s, frame, name, down); };
    const auto tap = [&](int frame, const char* name) { KeyTap(s, frame, name); };
    s += "# The edited park: corvel with CORVEL_PLATFORM=headless CORVEL_EVENTS=park.events, no -L\n";
    tap(m.single, "Return");
    s += "# The skater select: its menu, \"continue\"\n";
    tap(m.skaterMenu, "Return");
    tap(m.skaterContinue, "Return");
    s += "# The level select: \"Custom Park\", back to level 0, \"Custom Park\" again, accepted\n";
    tap(m.park, "Right");
    tap(m.onPark, "KP0");
    tap(m.back, "Left");
    tap(m.parkAgain, "Right");
    tap(m.level, "Return");
    s += "# The generated park's loading screen\n";
    key(m.space, "Space", true);
    key(m.spaceEnd, "Space", false);
    s += "# The park with the skater on its floor\n";
    tap(m.shot, "KP0");
    LeaveThroughTheMenus(s, m);
    return s;
}

std::string EndToEndEditorEvents()
{
    const EndToEndEditor& m = kEndToEndEditor;
    std::string s;
    const auto tap = [&](int frame, const char* name) { KeyTap(s, frame, name); };
    const auto taps = [&](const auto& frames, const char* name) {
        for (const int frame : frames)
            tap(frame, name);
    };
    // The editor's menu from `frame`: P, `downs` Downs 6 frames apart, Return;
    // the frame after.
    const auto menu = [&](int frame, int downs) {
        tap(frame, "P");
        for (int i = 0; i < downs; i++)
            tap(frame + 6 + 6 * i, "Down");
        tap(frame + 15 + 6 * downs, "Return");
        return frame + 25 + 6 * downs;
    };
    s += "# The park editor: corvel with CORVEL_PLATFORM=headless CORVEL_EVENTS=editor.events\n";
    taps(m.lefts, "Left");
    tap(m.enter, "Return");
    s += "# The first piece placed; a bench chosen, turned and placed beside it\n";
    tap(m.place, "Space");
    taps(m.sets, "KP1");
    tap(m.turn, "B");
    tap(m.right, "Right");
    tap(m.bench, "Space");
    tap(m.shot, "KP0");
    s += "# A second bench; a gap from it to the first, named \"FUN\"\n";
    taps(m.rights, "Right");
    tap(m.bench2, "Space");
    taps(m.gapSets, "KP7");
    tap(m.gapPiece, "KP9");
    tap(m.gapRight, "Right");
    tap(m.gapFirst, "Space");
    taps(m.gapLefts, "Left");
    tap(m.gapSecond, "Space");
    tap(m.nameGap, "Return");
    int k = m.nameKeys;
    for (const char* key : kEndToEndGapNameKeys) {
        tap(k, key);
        k += 6;
    }
    for (int i = 0; i < 2; i++) {
        s += "# Saved to disk slot " + std::to_string(m.slots[i]) + ": \"ACCESS DISK\", \"SAVE\", the slot, \"YES\"\n";
        int f = menu(m.saves[i], 6);
        if (i == 1)
            tap(m.menuShot, "KP0");
        tap(f, "Return");
        f += 10;
        for (int d = 0; d < m.slots[i]; d++, f += 6)
            tap(f, "Down");
        tap(f + 4, "Return");
        tap(f + 14, "Up");
        tap(f + 24, "Return");
        if (i == 1)
            break;
        s += "# \"NEW PARK\": \"24 BY 24\", \"YES\"\n";
        int g = menu(m.newPark, 2);
        tap(g, "Down");
        tap(g + 10, "Return");
        tap(g + 20, "Up");
        tap(g + 30, "Return");
        s += "# Slot 3 loaded back: \"ACCESS DISK\", \"LOAD\", the slot\n";
        g = menu(m.load, 6);
        tap(g, "Down");
        tap(g + 10, "Return");
        g += 20;
        for (int d = 0; d < m.slots[0]; d++, g += 6)
            tap(g, "Down");
        tap(g + 4, "Return");
        s += "# \"TEST PLAY\": past the loading screen, the park played, left by the pause menu\n";
        menu(m.testPlay, 1);
        KeyLine(s, m.space, "Space", true);
        KeyLine(s, m.spaceEnd, "Space", false);
        tap(m.playShot, "KP0");
        tap(m.pause, "P");
        taps(m.downs, "Down");
        tap(m.endRun, "Return");
        tap(m.statistics, "Return");
        tap(m.quitDown, "Down");
        tap(m.quit, "Return");
        tap(m.yesUp, "Up");
        tap(m.yes, "Return");
    }
    s += "# \"EXIT EDITOR\", \"YES\"; Q in the main menu\n";
    const int f = menu(m.exit, 7);
    tap(f, "Up");
    tap(f + 10, "Return");
    tap(m.q, "Q");
    tap(m.end, "F12");
    return s;
}

void WriteEndToEndLevelFiles(const std::filesystem::path& data)
{
    // The level's geometry: the floor the skater stands on and the surfaces.
    WriteFile(data / "SkMar_T.psx", fixture::BuildPsx(fixture::EndToEndLevel()).bytes);
    WriteFile(data / "SkMar_T.trg", EndToEndTriggers());
}

void WriteEndToEndSkaterFiles(const std::filesystem::path& data, const std::vector<int>& ids)
{
    // A hierarchical model of the table's parts and their names, under the
    // table's model names.
    const fixture::Bytes model = fixture::BuildPsx(fixture::EndToEndSkater()).bytes;
    for (int id : ids)
        for (const char* name : {Player_SkaterModelName(id, 0), Player_SkaterModelName2P(id, 0)}) {
            WriteFile(data / (std::string(name) + ".psx"), model);
            WriteFile(data / (std::string(name) + ".psh"), fixture::PshFile(name, fixture::EndToEndSkaterPartNames()));
        }
    // The shared skater animations with the same parts.
    WriteFile(data / "rq7anim.psx", fixture::BuildPsx(fixture::EndToEndSkaterAnims()).bytes);
    WriteFile(data / "rq7anim.psh", fixture::PshFile("rq7anim", fixture::EndToEndSkaterPartNames()));
}

void WriteEndToEndFolder(const std::filesystem::path& folder)
{
    WriteFile(folder / "ride.events", EndToEndRideEvents());
    WriteFile(folder / "kick.events", EndToEndKickEvents());
    WriteFile(folder / "grind.events", EndToEndGrindEvents());
    WriteFile(folder / "pickup.events", EndToEndPickUpEvents());
    WriteFile(folder / "dust.events", EndToEndDustEvents());
    WriteFile(folder / "pause.events", EndToEndPauseEvents());
    WriteFile(folder / "cone.events", EndToEndConeEvents());
    WriteFile(folder / "menus.events", EndToEndMenusEvents());
    WriteFile(folder / "park.events", EndToEndParkEvents());
    WriteFile(folder / "contest.events", EndToEndContestEvents());
    WriteFile(folder / "controls.events", fixture::MenuWalkScript(fixture::ControlsSteps(), fixture::kControlsQuit));
    WriteFile(folder / "video.events", fixture::MenuWalkScript(fixture::VideoSteps(), fixture::kVideoQuit));
    WriteFile(folder / "editor.events", EndToEndEditorEvents());
    const std::filesystem::path data = folder / "data";
    WriteMenuFiles(data);
    fixture::WriteOptionsFiles(data);
    // The panel's fonts and sprites.
    fixture::WritePanelFiles(data);
    // The trick file: one kick trick for the first skater (Left, Square; its
    // flags are no assignable slot's, so the run-time table keeps it), which
    // the ride's presses never match.
    fixture::TrickFile tricks = fixture::StandardTrickFile();
    tricks.keys(0, {{{fixture::kTrickLeft, fixture::kTrickSquare}, fixture::At{"kick"}, 0x20}});
    WriteFile(data / "tricks.bin", tricks.bytes());
    WriteEndToEndLevelFiles(data);
    // The park theme the level select's "Custom Park" generates from: theme 0
    // at the first park's size.
    fixture::WriteParkThemeTo(data, 1, 1);
    // The park editor's fonts, panel pictures and the theme at every size.
    fixture::WriteParkEditorFiles(data);
    // The first skater of the table, and the next one, which the menus' run
    // picks in the skater select; under their one- and two-player names (a
    // network game's second skater has the two-player name).
    WriteEndToEndSkaterFiles(data, {0, 1});
    // The shared item and effect models; the items hold the pick-ups' and the cone's.
    fixture::PsxFile items = fixture::PickUpItems();
    items.models.push_back(fixture::ConeModel());
    items.modelChecksums.push_back(fixture::kConeChecksum);
    items.models.push_back(fixture::TagArrowModel());
    items.modelChecksums.push_back(fixture::kTagArrowChecksum);
    WriteFile(data / "items.psx", fixture::BuildPsx(items).bytes);
    WriteFile(data / "bits.psx", fixture::BuildPsx(fixture::EndToEndBits()).bytes);
    // The panel's sprites, the loading screen's "press X" and font, and the
    // first board of the first skater as the game loads it ('g' third).
    WriteFile(data / "scorep.bmp", fixture::TwoColourPicture(64, 32, 0x00C0C0C0, 0x00404040));
    WriteFile(data / "special.bmp", fixture::TwoColourPicture(32, 16, 0x00FF8000, 0x00800000));
    WriteFile(data / "spec_bar.bmp", fixture::TwoColourPicture(64, 8, 0x0000FF00, 0x00008000));
    WriteFile(data / "paused.bmp", fixture::TwoColourPicture(64, 16, 0x00FFFFFF, 0x00000000));
    // The first picture the game shows.
    WriteFile(data / "r7bgd0.bmp", fixture::TwoColourPicture(128, 64, 0x00208040, 0x00E0C020));
    WriteFile(data / "r7pressx.bmp", fixture::TwoColourPicture(64, 16, 0x002020FF, 0x00FFFFFF));
    WriteFile(data / "r7font1.fnt", fixture::Fnt(fixture::SimpleFont(75)));
    // The level's 'l' file, whose data a contest's skater swap keeps.
    WriteFile(data / "SkMar_l", EndToEndLevelData(kEndToEndLevelDataBytes));
    std::string board = SkaterTable[0].Boards[0].BitmapFile;
    board[2] = 'g';
    WriteFile(data / board, fixture::TwoColourPicture(16, 64, 0x00A05020, 0x00205080));
}

std::string EndToEndPickUpEvents()
{
    const EndToEndPickUp& p = kEndToEndPickUp;
    std::string s;
    const auto key = [&](int frame, const char* name, bool down) { KeyLine(s, frame, name, down); };
    s += "# Through the bonus pick-up: corvel -L1 with CORVEL_PLATFORM=headless CORVEL_EVENTS=pickup.events\n";
    key(0, "Space", true);
    key(10, "Down", true);
    key(20, "Space", false);
    s += "# Off the brake, rolling; a long turn round toward the pick-up\n";
    key(p.release, "Down", false);
    key(p.steer, p.steerKey, true);
    key(p.steerEnd, p.steerKey, false);
    s += "# Stopped by the brake once the bonus has counted into the score\n";
    key(p.brake, "Down", true);
    key(p.end, "F12", true);
    return s;
}

std::string EndToEndDustEvents()
{
    const EndToEndDust& d = kEndToEndDust;
    std::string s;
    const auto key = [&](int frame, const char* name, bool down) { KeyLine(s, frame, name, down); };
    s += "# A boneless onto the floor of terrain 6: corvel -L1 with CORVEL_PLATFORM=headless "
         "CORVEL_EVENTS=dust.events\n";
    key(0, "Space", true);
    key(10, "Down", true);
    key(20, "Space", false);
    s += "# Off the brake, rolling; a turn round toward the floor\n";
    key(d.release, "Down", false);
    key(d.steer, "Right", true);
    key(d.steerEnd, "Right", false);
    s += "# A boneless that lands on the floor\n";
    for (int i = 5; i >= 2; i--)
        key(d.jump - i, "Up", i % 2 == 1);
    key(d.jump - 1, "Space", true);
    key(d.jump, "Space", false);
    s += "# Stopped by the brake\n";
    key(d.brake, "Down", true);
    key(d.end, "F12", true);
    return s;
}

std::string EndToEndPauseEvents()
{
    const EndToEndPause& p = kEndToEndPause;
    std::string s;
    const auto tap = [&](int frame, const char* name) { TapLine(s, frame, name); };
    s += "# Pausing: corvel with CORVEL_PLATFORM=headless CORVEL_EVENTS=pause.events; the single game\n";
    tap(p.single, "Return");
    s += "# The skater select: its menu, \"continue\"\n";
    tap(p.skaterMenu, "Return");
    tap(p.skaterContinue, "Return");
    s += "# The level select: level 0\n";
    tap(p.levelAccept, "Return");
    KeyLine(s, p.skaterContinue + 10, "Space", true);
    KeyLine(s, p.level + 10, "Down", true);
    KeyLine(s, p.level + 20, "Space", false);
    KeyLine(s, p.release, "Down", false);
    s += "# Paused, and resumed on \"Continue\"\n";
    tap(p.pause, "P");
    tap(p.resume, "Return");
    s += "# Paused again, and the second entry: a retry\n";
    tap(p.pauseAgain, "P");
    tap(p.down, "Down");
    tap(p.retry, "Return");
    s += "# Select and start held: the level ends\n";
    KeyLine(s, p.quit, "O", true);
    KeyLine(s, p.quit, "P", true);
    KeyLine(s, p.quitEnd, "O", false);
    KeyLine(s, p.quitEnd, "P", false);
    KeyLine(s, p.end, "F12", true);
    return s;
}

std::string EndToEndLevelData(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i++)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

std::string EndToEndContestEvents()
{
    const EndToEndContest& c = kEndToEndContest;
    std::string s;
    const auto tap = [&](int frame, const char* name) { TapLine(s, frame, name); };
    s += "# A contest heat: corvel -L1 with CORVEL_PLATFORM=headless CORVEL_EVENTS=contest.events\n";
    KeyLine(s, 0, "Space", true);
    KeyLine(s, 10, "Down", true);
    KeyLine(s, 20, "Space", false);
    s += "# The heat intro hurried on by the brake; then off the brake, an ollie, the brake\n";
    KeyLine(s, c.release, "Down", false);
    tap(c.up1, "Up");
    tap(c.up2, "Up");
    KeyLine(s, c.jump, "Space", true);
    KeyLine(s, c.jump + 4, "Space", false);
    KeyLine(s, c.brake, "Down", true);
    s += "# \"End Run\" from the pause menu\n";
    tap(c.pause, "P");
    for (const int frame : c.downs)
        tap(frame, "Down");
    tap(c.endRun, "Return");
    s += "# The judges all shown, the standings, the next-heat menu\n";
    tap(c.reveal, "Return");
    tap(c.standings, "Return");
    tap(c.nextHeatMenu, "Return");
    s += "# \"Watch replay\", \"Save Replay\" and back out of the card screen, then \"Save Video To Disk\"\n";
    tap(c.watchDown, "Down");
    tap(c.watch, "Return");
    for (const int frame : c.cardDowns)
        tap(frame, "Down");
    tap(c.card, "Return");
    tap(c.cardBack, "V");
    for (const int frame : c.saveDowns)
        tap(frame, "Down");
    tap(c.save, "Return");
    KeyLine(s, c.end, "F12", true);
    return s;
}

std::string EndToEndConeEvents()
{
    const EndToEndCone& c = kEndToEndCone;
    std::string s;
    const auto key = [&](int frame, const char* name, bool down) { KeyLine(s, frame, name, down); };
    s += "# Into the cone: corvel -L1 with CORVEL_PLATFORM=headless CORVEL_EVENTS=cone.events\n";
    key(0, "Space", true);
    key(10, "Down", true);
    key(20, "Space", false);
    s += "# Off the brake, rolling; a turn to head west, into the cone\n";
    key(c.release, "Down", false);
    key(c.steer, "Right", true);
    key(c.steerEnd, "Right", false);
    s += "# The brake as the cone flies, while it tumbles and settles\n";
    key(c.brake, "Down", true);
    key(c.end, "F12", true);
    return s;
}
