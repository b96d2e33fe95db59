/*
 * Writes the medal panel's two-colour pictures and builds flat models for the medals and the TAG
 * arrow. SkMedals and TagArrowModel each start from FlatModel and replace its corners, x and z
 * bounds and face colour.
 */
#include "support/medalfiles.h"

#include <string>

#include "support/panelfiles.h"

namespace fixture {

void WriteMedalPanelFiles(const std::filesystem::path& data)
{
    WriteFixtureFile(data / "r7win4.bmp", HalvesPicture(kMedalWindowWidth, kMedalWindowHeight, 0xFFFFFF, 0x000080));
    const char* const names[3] = {"r7medal1.bmp", "r7medal2.bmp", "r7medal3.bmp"};
    for (int i = 0; i < 3; i++)
        WriteFixtureFile(data / names[i], HalvesPicture(kMedalIconSize, kMedalIconSize, kMedalIconColours[i][0],
                                                        kMedalIconColours[i][1]));
}

PsxFile SkMedals()
{
    // Red is in the low byte here, unlike the pictures' 0xRRGGBB: 0x0000C0FF is red 255, green
    // 192, blue 0.
    const std::uint32_t colours[3] = {0x0000C0FF, 0x00C0C0C0, 0x003070C0};
    PsxFile f;
    for (int i = 0; i < 3; i++) {
        // Half the side: 16, 12, then 8, so the second medal runs from -12 to 12.
        const auto h = std::int16_t(16 - 4 * i);
        PsxModel m = FlatModel();
        m.verts = {{std::int16_t(-h), 0, std::int16_t(-h), 0},
                   {h, 0, std::int16_t(-h), 0},
                   {std::int16_t(-h), 0, h, 0},
                   {h, 0, h, 0}};
        m.box[0] = m.box[4] = std::int16_t(-h);
        m.box[1] = m.box[5] = h;
        m.faces[0].colour = colours[i];
        f.models.push_back(m);
        // Pushed in step with the models, so both lists share an index.
        f.modelChecksums.push_back(kMedalModelChecksums[i]);
    }
    return f;
}

PsxModel TagArrowModel()
{
    PsxModel m = FlatModel();
    // Narrows from 16 wide at z -20 to 4 wide at z 20, the end it points to.
    m.verts = {{-8, 0, -20, 0}, {8, 0, -20, 0}, {-2, 0, 20, 0}, {2, 0, 20, 0}};
    m.box[0] = -8;
    m.box[1] = 8;
    m.box[4] = -20;
    m.box[5] = 20;
    m.faces[0].colour = 0x000000FF;
    return m;
}

void WriteSkMedals(const std::filesystem::path& data)
{
    WriteFixtureFile(data / "skmedals.psx", BuildPsx(SkMedals()).bytes);
}

} // namespace fixture
