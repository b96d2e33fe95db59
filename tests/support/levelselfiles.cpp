/*
 * Builds the globe model in memory and writes it, with the level select's pictures, as files.
 * AddQuad appends to a model's vertex, normal and face lists, so LevelSelectGlobe can call it
 * repeatedly on one model before setting the bounds.
 */
#include "support/levelselfiles.h"

#include "support/bmpfile.h"
#include "support/panelfiles.h"

namespace fixture {

namespace {

// A quad drawn from both sides.
void AddQuad(PsxModel& m, const PsxVertex (&corners)[4], PsxVertex normal, std::uint32_t colour)
{
    // Taken before the corners are added, so the faces index this quad's own vertices: the globe's
    // second quad starts at 4. Being 8 bits wide, it limits a model to 256 vertices.
    const auto first = std::uint8_t(m.verts.size());
    for (const PsxVertex& v : corners)
        m.verts.push_back(v);
    const auto n = std::uint16_t(m.normals.size());
    m.normals.push_back(normal);
    // Swapping the corners within each pair reverses the winding and gives the back face: 0, 1, 2,
    // 3 becomes 1, 0, 3, 2. Both faces share one normal.
    for (PsxFace f : {Quad(first, first + 1, first + 2, first + 3), Quad(first + 1, first, first + 3, first + 2)}) {
        f.colour = colour;
        f.normal = n;
        m.faces.push_back(f);
    }
}

} // namespace

PsxFile LevelSelectGlobe()
{
    constexpr std::int16_t r = 40;
    PsxModel m;
    AddQuad(m, {{-r, -r, 0, 0}, {r, -r, 0, 0}, {-r, r, 0, 0}, {r, r, 0, 0}}, {0, 0, -4096, 0}, 0x00E06020);
    AddQuad(m, {{0, -r, -r, 0}, {0, -r, r, 0}, {0, r, -r, 0}, {0, r, r, 0}}, {-4096, 0, 0, 0}, 0x0040C040);
    for (int a = 0; a < 3; a++) {
        // The box holds a low and a high bound per axis, here -40 and 40 for x, y and z.
        m.box[2 * a] = -r;
        m.box[2 * a + 1] = r;
    }
    m.radius = 4096 * 1000;
    PsxFile f;
    f.models.push_back(m);
    return f;
}

void WriteLevelSelectFiles(const std::filesystem::path& data)
{
    WriteFixtureFile(data / "r7bgd3.bmp", TwoColourPicture(512, 240, 0x00402060, 0x00206040));
    WriteFixtureFile(data / "globe.psx", BuildPsx(LevelSelectGlobe()).bytes);
    WriteFixtureFile(data / "r7crossh.bmp", TwoColourPicture(8, 8, 0x00FFFF00, 0x00FFFF00));
    WriteFixtureFile(data / "r7win5.bmp", TwoColourPicture(116, 92, 0x00303030, 0x00303030));
    WriteFixtureFile(data / "r7rend01.bmp", TwoColourPicture(kPreviewWidth, kPreviewHeight, 0x00C08040, 0x00804020));
    WriteFixtureFile(data / "levna.bmp", TwoColourPicture(kPreviewWidth, kPreviewHeight, 0x0040C0C0, 0x00208080));
    WriteFixtureFile(data / "r7levl00.bmp",
                     TwoColourPicture(kLevelPictureWidth, kLevelPictureHeight, 0x00606060, 0x00606060));
    WriteFixtureFile(data / "r7levl01.bmp",
                     TwoColourPicture(kLevelPictureWidth, kLevelPictureHeight, 0x00E02020, 0x0020E020));
    WriteFixtureFile(data / "r7levl10.bmp",
                     TwoColourPicture(kLevelPictureWidth, kLevelPictureHeight, 0x002020E0, 0x00E0E020));
}

} // namespace fixture
