#include "support/endtoend.h"

#include <fstream>
#include <string>
#include <vector>

#include "game/player.h"
#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/panelfiles.h"
#include "support/psxfile.h"
#include "support/trigfile.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The level's triggers: the AUTOEXEC loads the level as its environment, sets
// fog and sky and the restart point "start", 30 units above the floor; a
// command point answers the floor model's checksum; "RE_2P" places a second
// player.
std::string EndToEndTriggers()
{
    using fixture::Script;
    using fixture::Str;
    fixture::TrigFile f;
    f.addAutoexec(Script{128} << Str{"SkMar_T"} << 104 << 0 << 2000 << 4096 << 202 << EndToEndSkyHigh << EndToEndSkyLow
                              << 140 << Str{"start"} << 0xFFFF);
    f.addRestart("start", {1, -30, 2}, {0, 0, 0}, Script{0xFFFF});
    f.addCommandPoint(0x1000, Script{0xFFFF});
    f.addRestart("RE_2P", {1, -30, 6}, {0, 0, 0}, Script{0xFFFF});
    return f.bytes();
}

// Every part hangs from the first, the root, which is its own parent.
fixture::PsxChunk EndToEndSkaterHierarchy()
{
    return fixture::HierChunk(std::vector<std::uint16_t>(fixture::kEndToEndSkaterParts, 0));
}

} // namespace

namespace fixture {

PsxFile EndToEndLevel()
{
    // One square floor at y = 0 around the origin, placed once, and a zone
    // grid of one cell over it that lists it, so collision finds it.
    PsxFile f;
    f.models.push_back(CollisionModel({FloorSquare(0, kEndToEndFloorHalf)}));
    f.items.push_back({0, 0, 0, 0, 0});
    const std::int32_t edge = kEndToEndFloorHalf * 4096;
    f.chunks.push_back(ZoneChunk(-edge, -edge, edge, edge, 1, 1, {{{0}}}));
    return f;
}

PsxFile EndToEndSkaterAnims()
{
    // The skater's hierarchy, each animation one frame long: part 1 moves
    // down by k sixteenths in animation k.
    PsxFile f;
    std::vector<RawAnim> anims;
    for (int k = 0; k < kEndToEndAnimCount; k++) {
        RawAnim a;
        a.frames = 1;
        a.poses.resize(kEndToEndSkaterParts);
        a.poses[1].t[1] = std::int16_t(k);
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

void WriteEndToEndFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path data = folder / "data";
    // The panel's fonts and sprites.
    fixture::WritePanelFiles(data);
    // The level's geometry: the floor the skater stands on.
    WriteFile(data / "SkMar_T.psx", fixture::BuildPsx(fixture::EndToEndLevel()).bytes);
    WriteFile(data / "SkMar_T.trg", EndToEndTriggers());
    // The first skater of the table: a hierarchical model of the table's
    // parts and their names, under the table's model name.
    const std::string skater = Player_SkaterModelName(0, 0);
    WriteFile(data / (skater + ".psx"), fixture::BuildPsx(fixture::EndToEndSkater()).bytes);
    WriteFile(data / (skater + ".psh"), fixture::PshFile(skater, fixture::EndToEndSkaterPartNames()));
    // The shared skater animations with the same two parts.
    WriteFile(data / "rq7anim.psx", fixture::BuildPsx(fixture::EndToEndSkaterAnims()).bytes);
    WriteFile(data / "rq7anim.psh", fixture::PshFile("rq7anim", fixture::EndToEndSkaterPartNames()));
    // The shared item and effect models.
    WriteFile(data / "items.psx", fixture::BuildPsx(fixture::MinimalPsx()).bytes);
    WriteFile(data / "bits.psx", fixture::BuildPsx(fixture::MinimalPsx()).bytes);
    // The panel's sprites, the loading screen's "press X" and font, and the
    // first board of the first skater as the game loads it ('g' third).
    WriteFile(data / "scorep.bmp", fixture::TwoColourPicture(64, 32, 0x00C0C0C0, 0x00404040));
    WriteFile(data / "special.bmp", fixture::TwoColourPicture(32, 16, 0x00FF8000, 0x00800000));
    WriteFile(data / "spec_bar.bmp", fixture::TwoColourPicture(64, 8, 0x0000FF00, 0x00008000));
    WriteFile(data / "paused.bmp", fixture::TwoColourPicture(64, 16, 0x00FFFFFF, 0x00000000));
    WriteFile(data / "r7pressx.bmp", fixture::TwoColourPicture(64, 16, 0x002020FF, 0x00FFFFFF));
    WriteFile(data / "r7font1.fnt", fixture::Fnt(fixture::SimpleFont(75)));
    std::string board = SkaterTable[0].Boards[0].BitmapFile;
    board[2] = 'g';
    WriteFile(data / board, fixture::TwoColourPicture(16, 64, 0x00A05020, 0x00205080));
}
