// Create-a-skater: the custom skater, built at run time from the default
// skater model "rq7def": one variant per body group copied into a composite
// region "CUSTOM<n>" of 19 models, seams stitched, texture sets applied to
// nine texparts and their palettes recoloured in HSV. Also its appearance
// record and the defaults and random choices of both custom records.
#pragma once

#include <cstdint>

#include "base/cclass.h"
#include "game/custom/createcolor.h"
#include "game/custom/createspool.h"
#include "game/custom/cretexset.h"

class CPelko;
class CSuper;
class CustomSkaterPartDatabase;
class CreateTextureSetDatabase;

constexpr int kTexparts = 9; // 0 face, 1 cap, 2 shirt, 3 sleeve, 4 forearm, 5 hand, 6 pants, 7 shins, 8 shoes
constexpr int kCustomBuildModels = 19;
constexpr int kCustomHeldTextures = 32;
constexpr int kCustomSetIds = 7; // 0 head, 1 torso family root, 2 torso, 3 none, 4 legs, 5 shins, 6 shoes
constexpr int kCustomColourItems = 4;
constexpr int kCustomNameSize = 16;

// A texpart's colour: hue offset in degrees, saturation and value (128 keeps).
struct SCustomColour {
    int hue = 0;
    int saturation = 128;
    int value = 128;
};

// The custom skater's appearance (one slot, 0), kept for the program's run.
struct SCustomInfo {
    int groupChoice[4];
    SCustomColour colour[kTexparts];
    int colourIndex[kCustomColourItems]; // the editor's cap, shirt, sleeve and pants entries
    CRETEX_ID textureSetId[kCustomSetIds];
};

class CustomSkater : public CClass {
public:
    CustomSkater();
    // Frees the composite's models, gives back its texture usages and frees
    // what no one else uses.
    ~CustomSkater() override;

    // Builds the composite region on the animation region and its model.
    void CreateRegion(int animRegion, int customIndex, const char* modelName, const char* animName);
    // Every texture name back to "NONE", the model built again.
    void Rebuild();
    void BuildModel();
    void AttachToSkater(CSuper* skater);
    // The region of its model.
    int GetRegion();
    // Holds the textures the finished model uses and lets the default model go.
    void LockTextures();
    void FreePaletteBuffers();
    // One frame of background texture loading; true only in the call that
    // applied the last queued texture.
    bool UpdateSpooler(int skinTone);
    void SaveToSlot(int slot);
    void LoadFromSlot(int slot);

    // Texture sets and colours.
    void ApplyTextureSet(int type, CRETEX_ID id, int skinTone);
    void ApplyTorsoAndLegs(CRETEX_ID torso, CRETEX_ID legs, CRETEX_ID shins, int skinTone);
    // The default-model texture a texpart replaces.
    uint32_t GetTexpartChecksum(int texpart, int forearm);
    uint32_t FindHeadTexture(const char* partName, int largest);
    uint32_t FindUniqueTexture(const char* a, const char* b, const char* c = nullptr);
    void ApplyTexpartTexture(uint32_t target, const char* fileName, int skinTone, int texpart, int setId, int split);
    void ApplyShoeTexture(uint32_t target, const char* fileName, int longPants, int setId);
    // Puts a texture file that arrived in the background into the target
    // texture of the texpart and recolours it; `buffer` stays the caller's.
    void ApplyLoadedTexture(void* buffer, int checksum, int texpart, const char* fileName, int setId, int split);
    void ReadTexpartPalette(int texpart, uint32_t checksum);
    void AdjustColor(int texpart, int dh, int ds, int dv, int split);
    void GetAverageHSV(int texpart, int* h, int* s, int* v, int split);
    void SetTexpartColor(int texpart, int hue, int saturation, int value, int split);

    int spoolMode = 0; // 1: texture files queued on the spooler
    int animOrder[kCustomBuildModels] = {};
    char name[32] = {};
    int longPants = 0;
    int compositeRegion = -1;
    int groupChoice[4] = {-1, -1, -1, -1};
    HSV_256* paletteHSV[kTexparts] = {};
    S_Pal* palette[kTexparts] = {};
    SCustomColour colour[kTexparts] = {};
    S_Pal* pelvisPalette = nullptr;
    uint32_t pelvisChecksum = 0;
    uint32_t held[kCustomHeldTextures] = {};
    int heldCount = 0;
    CustomSkaterPartDatabase* partDatabase = nullptr;
    int customIndex = 0;
    char textureName[kTexparts][16] = {};
    int colourIndex[kCustomColourItems] = {};
    CustomSkaterSpooler spooler;
    bool loadingReported = false; // the end of the current batch was answered
};

// Create-a-skater's state as at program start; PlayerCustomSkater is its field.
struct SCustomSkaterState {
    // The custom skater object of each player while a level with one is loaded;
    // null otherwise.
    CustomSkater* PlayerCustomSkater[2] = {nullptr, nullptr};
    int customNumber = 0;
    CreateTextureSetDatabase* textureSets = nullptr; // lives around each build
    bool rescalePending = false;                     // set by a rebuild, cleared by the weight scaling
    int nextBuildIndex = 4;
    int skinTone = 0; // of the last skater created, 0-based
    SCustomInfo info[1] = {};
};
extern SCustomSkaterState gCustomSkater;
extern CustomSkater* (&PlayerCustomSkater)[2];

// The weight's share of each animation part's width, in percent.
extern const int kCustomWeightTable[kCustomBuildModels];
// Added to the base stats by style (each style's ten add up to 0): the
// custom skater's defaults and the stats panel's style changes.
extern const int8_t kCustomStyleModifiers[3][10];

// True for the custom skater id.
bool CustomSkater_IsCustom(int skaterId);
// A finished custom skater of the slot on the animation region, all its
// textures applied at once.
CustomSkater* CustomSkater_Create(int animRegion, int flags);
// Binds the skater object's model to the composite and widens it by weight.
void CustomSkater_Attach(CustomSkater* custom, CSuper* skater);
// Deletes the player's custom skater, if any.
void CustomSkater_Delete(int player);
// The skater select's own custom skaters: `count` of them built on the
// animation region into `out` (null where none is made), and their
// background texture loading stepped; true when every texture is in.
void CustomSkater_CreateMany(int animRegion, int count, CustomSkater** out);
bool CustomSkater_UpdateLoading(int count, CustomSkater** skaters);
// Both custom records and the appearance back to their defaults, or to a
// random skater; the players' custom skater pointers cleared.
void CustomSkater_SetDefaults();
void CustomSkater_Randomize();
// The widening of the attached skater's model; once per rebuild.
void CustomSkater_ScaleWeight(CSuper* skater);

// Tests: no custom skater held.
void CustomSkater_ResetForTest();
