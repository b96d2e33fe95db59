/*
 * Makes the smoke clouds that follow a skater after a landing, a bail or a brake. Start picks the
 * dust type and takes the number of clouds from a table by terrain; each Update then moves, grows
 * and fades the existing clouds and adds one new cloud until that number is used up. Once nothing
 * is left to emit and all clouds are black, Update frees them together. Dust owns its clouds:
 * InsertCloud takes each one over, and the destructor deletes those that remain.
 */
#include "world/objects/dust.h"

#include "base/utils.h"
#include "runtime/debug.h"
#include "world/m3dutils.h"
#include "world/objects/bit.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

namespace {

// Clouds stop growing once this big.
constexpr int kMaxGrowSize = 512;

// One row of looks for a dust type on a terrain. scale is the starting size and tint the grey
// level used for red, green and blue alike.
struct STerrainDust {
    int type;
    int terrain;
    int16_t scale;
    uint8_t tint;
    int16_t fadeDecay;
    // Added to the size at each update, so it makes the cloud grow.
    int16_t scaleDecay;
    int numClouds;
    // Start points spread from -2 to just under +2 times this many whole units in x and z.
    int randomOffset;
};

// A type and terrain pair without a row makes no dust. No row may ask for more than
// Dust::MAX_CLOUDS clouds.
constexpr STerrainDust kTerrainDust[] = {
    {DUST_LAND, 3, 256, 64, 1, 8, 8, 16},    {DUST_LAND, 14, 256, 64, 1, 8, 8, 16},
    {DUST_LAND, 6, 1024, 64, 8, 64, 12, 32}, {DUST_BAIL, 2, 64, 64, 2, 8, 10, 0},
    {DUST_BAIL, 5, 64, 64, 2, 8, 10, 0},     {DUST_BAIL, 8, 64, 64, 2, 8, 10, 0},
    {DUST_BAIL, 13, 64, 64, 2, 8, 10, 0},    {DUST_BAIL, 3, 128, 64, 2, 8, 10, 4},
    {DUST_BAIL, 14, 128, 64, 2, 8, 10, 4},   {DUST_BRAKE, 3, 64, 64, 2, 8, 10, 12},
    {DUST_BRAKE, 14, 64, 64, 2, 8, 10, 12},  {DUST_BRAKE, 8, 64, 64, 2, 8, 6, 6},
    {DUST_BRAKE, 13, 64, 64, 2, 8, 6, 6},
};

// Both name arrays are indexed by dust type, so their order must match the values of the DUST_
// constants.
const char* const kTypeNames[] = {"DUST_LAND", "DUST_BAIL", "DUST_BRAKE"};
const char* const kFunctionNames[] = {"get_land_terrain_parameters", "get_bail_terrain_parameters",
                                      "get_brake_terrain_parameters"};

// The table's row for a type, or all six values 0; nothing is written when an
// out-pointer is missing or the dust is of another type.
void FillFromTable(int dustType, int ownType, int terrain, int16_t* scale, uint8_t* tint, int16_t* fadeDecay,
                   int16_t* scaleDecay, int* numClouds, int* randomOffset)
{
    ASSERT_HERE(scale, "No pointer to return scale");
    ASSERT_HERE(tint, "No pointer to return tint");
    ASSERT_HERE(fadeDecay, "No pointer to return fade decay");
    ASSERT_HERE(scaleDecay, "No pointer to return scale decay");
    ASSERT_HERE(numClouds, "No pointer to return num clouds");
    ASSERT_HERE(randomOffset, "No pointer to return random offset");
    ASSERT_HERE(dustType == ownType, "Dust type (%d) is not %s in %s", dustType, kTypeNames[ownType],
                kFunctionNames[ownType]);
    // Repeats the asserted conditions as a plain test, so the writes below are skipped even where
    // an assert lets the code continue.
    if (!scale || !tint || !fadeDecay || !scaleDecay || !numClouds || !randomOffset || dustType != ownType)
        return;
    // Stays all zero when no row matches, which yields a count of 0.
    STerrainDust row{};
    for (const STerrainDust& r : kTerrainDust)
        if (r.type == ownType && r.terrain == terrain)
            row = r;
    *scale = row.scale;
    *tint = row.tint;
    *fadeDecay = row.fadeDecay;
    *scaleDecay = row.scaleDecay;
    *numClouds = row.numClouds;
    *randomOffset = row.randomOffset;
    ASSERT_HERE(*numClouds <= Dust::MAX_CLOUDS, "Too many clouds");
}

bool Black(const CFlatBit* cloud) { return cloud->GetRGB() == 0; }

// The sum of the three colour bytes, 0 to 765; a fresh cloud of tint 64 gives 192. InsertCloud
// uses it to find the cloud that will be missed least.
int Brightness(const CFlatBit* cloud)
{
    const uint32_t c = cloud->GetRGB();
    return int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF);
}

// Where a bail cloud starts: a random point near a random part of the
// skater's body. No model parts, or a part the model lacks: the skater's
// own position.
CVector BailCloudStart(CPelko* skater)
{
    CVector offset;
    // Shift 0 keeps whole units, -64 to 63, because the hook's fields are 16 bits wide: 64 units
    // with 12 fractional bits would be 262144.
    Dust::RandomOffset(&offset, 32, 0);
    const int parts = Spool_ModelCount(skater->mRegion);
    const int part = Utils_Random(parts);
    if (parts <= 0 || part < 0 || part >= PSXRegions[skater->mRegion].NumParts)
        return skater->mPos;
    const SHook hook{int16_t(offset.vx), 0, int16_t(offset.vz), uint16_t(part)};
    CVector at;
    M3dUtils_GetDynamicHookPosition(&at, skater, &hook);
    return at;
}

} // namespace

Dust::Dust() = default;

Dust::~Dust()
{
    for (int i = 0; i < MAX_CLOUDS; i++) {
        delete mpClouds[i];
        mpClouds[i] = nullptr;
    }
    mCount = 0;
}

void Dust::Start(int terrain, int type)
{
    ASSERT_HERE(type >= DUST_LAND && type <= DUST_BRAKE, "Unsupported dust type");
    mToEmit = 0;
    // Must be set before the lookup below, which chooses its table rows by mType. Clouds from an
    // earlier start are kept and go on under the new type.
    mType = type;
    int16_t scale = 0, fadeDecay = 0, scaleDecay = 0;
    uint8_t tint = 0;
    int numClouds = 0, randomOffset = 0;
    // The locals start at 0, so an unsupported type or a terrain without a row leaves nothing to
    // emit.
    GetTerrainParameters(terrain, &scale, &tint, &fadeDecay, &scaleDecay, &numClouds, &randomOffset);
    mToEmit = numClouds;
}

void Dust::Update(CPelko* skater)
{
    ASSERT_HERE(skater, "No Pelko");
    if (!skater)
        return;
    // Bail clouds move with the skater's full horizontal velocity, the other types with half of
    // it.
    const int drift = mType == DUST_BAIL ? 0 : 1;
    for (int i = 0; i < mCount; i++) {
        CFlatBit* cloud = mpClouds[i];
        ASSERT_HERE(cloud, "No dust bit");
        if (!cloud)
            continue;
        // The size is tested before the step, so the last step may pass the limit: a bail cloud
        // starting at 128 and growing by 20 goes from 508 to 528.
        if (cloud->GetSize() < kMaxGrowSize)
            cloud->SetSize(int16_t(cloud->GetSize() + cloud->mSizeStep));
        cloud->Fade(0);
        cloud->mPos.vx += skater->mVel.vx >> drift;
        cloud->mPos.vz += skater->mVel.vz >> drift;
        // Rises by 0 to 2 whole units, since y grows downwards.
        cloud->mPos.vy -= Utils_Random(3) * 4096;
    }

    // Clouds that are already black stay allocated until the last one is black too; then all go at
    // once and the slots can be filled again from 0.
    if (mToEmit == 0) {
        for (int i = 0; i < mCount; i++)
            if (mpClouds[i] && !Black(mpClouds[i]))
                return;
        for (int i = 0; i < mCount; i++) {
            delete mpClouds[i];
            mpClouds[i] = nullptr;
        }
        mCount = 0;
        return;
    }

    mToEmit -= 1;
    int16_t scale = 0, fadeDecay = 0, scaleDecay = 0;
    uint8_t tint = 0;
    int numClouds = 0, randomOffset = 0;
    // Looked up again with the skater's present terrain, so a cloud may take its looks from
    // another row than the one that set the count in Start. The count returned here is ignored.
    GetTerrainParameters(skater->mTerrain, &scale, &tint, &fadeDecay, &scaleDecay, &numClouds, &randomOffset);

    auto* cloud = new CFlatBit();
    cloud->mPos = skater->mPos;
    // Bail clouds start on the body instead of using the row's randomOffset, and have twice the
    // row's size and growth: 64 and 10 become 128 and 20.
    if (mType == DUST_BAIL) {
        cloud->mPos = BailCloudStart(skater);
        scale = int16_t(scale * 2);
        scaleDecay = int16_t(scaleDecay * 2);
    } else {
        RandomOffset(&cloud->mPos, randomOffset, 12);
    }
    cloud->SetAnimByName("smoke");
    cloud->SetSemiTrans();
    cloud->RandomFrame();
    cloud->SetAnimSpeed(85);
    cloud->SetSize(scale);
    cloud->SetRGB(tint, tint, tint);
    cloud->SetFadeStep(fadeDecay);
    cloud->SetSizeStep(scaleDecay);
    InsertCloud(cloud);
}

void Dust::GetTerrainParameters(int terrain, int16_t* scale, uint8_t* tint, int16_t* fadeDecay, int16_t* scaleDecay,
                                int* numClouds, int* randomOffset)
{
    switch (mType) {
    case DUST_LAND:
        get_land_terrain_parameters(terrain, scale, tint, fadeDecay, scaleDecay, numClouds, randomOffset);
        break;
    case DUST_BAIL:
        get_bail_terrain_parameters(terrain, scale, tint, fadeDecay, scaleDecay, numClouds, randomOffset);
        break;
    case DUST_BRAKE:
        get_brake_terrain_parameters(terrain, scale, tint, fadeDecay, scaleDecay, numClouds, randomOffset);
        break;
    default: ASSERT_HERE(false, "Unrecognized dust type"); break;
    }
}

void Dust::get_land_terrain_parameters(int terrain, int16_t* scale, uint8_t* tint, int16_t* fadeDecay,
                                       int16_t* scaleDecay, int* numClouds, int* randomOffset)
{
    FillFromTable(mType, DUST_LAND, terrain, scale, tint, fadeDecay, scaleDecay, numClouds, randomOffset);
}

void Dust::get_bail_terrain_parameters(int terrain, int16_t* scale, uint8_t* tint, int16_t* fadeDecay,
                                       int16_t* scaleDecay, int* numClouds, int* randomOffset)
{
    FillFromTable(mType, DUST_BAIL, terrain, scale, tint, fadeDecay, scaleDecay, numClouds, randomOffset);
}

void Dust::get_brake_terrain_parameters(int terrain, int16_t* scale, uint8_t* tint, int16_t* fadeDecay,
                                        int16_t* scaleDecay, int* numClouds, int* randomOffset)
{
    FillFromTable(mType, DUST_BRAKE, terrain, scale, tint, fadeDecay, scaleDecay, numClouds, randomOffset);
}

// Takes ownership of the cloud: it is either stored or deleted here, and the caller must not free
// it. Slots fill in order up to mCount; when all are taken, the dimmest cloud is replaced and
// mCount stays the same.
void Dust::InsertCloud(CFlatBit* cloud)
{
    ASSERT_HERE(cloud, "No dust cloud to insert");
    if (!cloud)
        return;
    if (mCount < MAX_CLOUDS) {
        ASSERT_HERE(mpClouds[mCount] == nullptr, "Possible memory leak");
        mpClouds[mCount++] = cloud;
        return;
    }
    int dimmest = -1, least = 0;
    // The strict comparison keeps the first of equally dim clouds: with 120, 48 and 48 the second
    // slot is replaced.
    for (int i = 0; i < MAX_CLOUDS; i++)
        if (mpClouds[i] && (dimmest < 0 || Brightness(mpClouds[i]) < least)) {
            dimmest = i;
            least = Brightness(mpClouds[i]);
        }
    ASSERT_HERE(dimmest >= 0, "No LRU slot");
    if (dimmest < 0) {
        delete cloud;
        return;
    }
    delete mpClouds[dimmest];
    mpClouds[dimmest] = cloud;
}

// Adds to v, so v must already hold the centre; y is left alone. A range of 16 gives -32 to 31,
// and shift 12 turns those whole units into position units.
void Dust::RandomOffset(CVector* v, int range, int shift)
{
    v->vx += (Utils_Random(4 * range) - 2 * range) << shift;
    v->vz += (Utils_Random(4 * range) - 2 * range) << shift;
}
