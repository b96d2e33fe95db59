/*
 * Appends a coloured square model for each table entry to an items file. Models and checksums are
 * parallel lists matched by index, so the checksum list is levelled with the models before both
 * grow together. Only models are added, no items.
 */
#include "support/pickupfiles.h"

namespace fixture {

const std::vector<PickUpModel>& PickUpModels()
{
    // Letters blue, the tape grey, bonuses gold, cash green, goal pick-ups red.
    static const std::vector<PickUpModel> models = {
        {0x311D55D4, 0x00C04040},
        {0x2328A71C, 0x00C04040},
        {0x2EBF22CA, 0x00C04040},
        {0x34524351, 0x00C04040},
        {0x29B68A16, 0x00C04040},
        {0x7C1B2C4A, 0x00808080},
        {0x6F0F6B9F, 0x0020C0E0},
        {0xF6063A25, 0x0020C0E0},
        {0x81010AB3, 0x0020C0E0},
        {0x483701E6, 0x0020C0E0},
        {0x608E06C7, 0x0020C0E0},
        {0x10122D2A, 0x0020C0E0},
        {0xC12ED64B, 0x0020C0E0},
        {0x22908B06, 0x0020C0E0},
        {0x56891A69, 0x0020C0E0},
        {0x694ED947, 0x0040C040},
        {0x260F4F80, 0x0040C040},
        {0xCC4E141F, 0x0040C040},
        {kFixtureGoalPickupModel, 0x002020C0},
    };
    return models;
}

void AddPickUpModels(PsxFile& items)
{
    // Without this, a file lacking checksums would pair the first pick-up's checksum with its own
    // first model.
    while (items.modelChecksums.size() < items.models.size())
        items.modelChecksums.push_back(std::uint32_t(0x1000 + items.modelChecksums.size()));
    // An upright square drawn from both sides, its centre on the pick-up's
    // position (an item's vertices are whole units).
    constexpr std::int16_t h = kPickUpModelHalf;
    const PsxVertex corners[4] = {{-h, -h, 0, 0}, {h, -h, 0, 0}, {-h, h, 0, 0}, {h, h, 0, 0}};
    for (const PickUpModel& p : PickUpModels()) {
        PsxModel m = RenderQuadModel(corners, 0, p.colour, {0, 0, -4096, 0});
        // Left and right corners are swapped, which reverses the winding so the square also shows
        // from behind.
        PsxFace back = Quad(1, 0, 3, 2);
        back.colour = p.colour;
        m.faces.push_back(back);
        // In 4096ths of a unit: 40 units, comfortably past the corners at about 28.3, so culling
        // by radius does not clip the square.
        m.radius = 4096 * kPickUpModelHalf * 2;
        items.models.push_back(m);
        items.modelChecksums.push_back(p.checksum);
    }
}

PsxFile PickUpItems()
{
    PsxFile f = MinimalPsx();
    AddPickUpModels(f);
    return f;
}

} // namespace fixture
