// Create-a-skater: the custom skater models of the two players.
#pragma once

class CPelko;

// A custom skater built for play: its model and the skater it is bound to.
class CustomSkater {
public:
    // Deleting one frees its model.
    virtual ~CustomSkater() = default;
    // The region of its model.
    int GetRegion();
    // Puts a texture file that arrived in the background into the target
    // texture of the texpart and recolours it; `buffer` stays the caller's.
    void ApplyLoadedTexture(void* buffer, int checksum, int texpart, const char* fileName, int setId, int split);
};

// Create-a-skater's state as at program start; PlayerCustomSkater is its field.
struct SCustomSkaterState {
    // The custom skater object of each player while a level with one is loaded;
    // null otherwise.
    CustomSkater* PlayerCustomSkater[2] = {nullptr, nullptr};
};
extern SCustomSkaterState gCustomSkater;
extern CustomSkater* (&PlayerCustomSkater)[2];

// True for the custom skater id.
bool CustomSkater_IsCustom(int skaterId);
// Builds the custom skater model bound to the animation region.
CustomSkater* CustomSkater_Create(int animRegion, int flags);
// Binds the model to the skater object.
void CustomSkater_Attach(CustomSkater* custom, CPelko* skater);
void CustomSkater_Delete(int player);
// The skater select's own custom skaters: `count` of them built on the
// animation region into `out` (null where none is made), and their
// background texture loading stepped; true when every texture is in.
void CustomSkater_CreateMany(int animRegion, int count, CustomSkater** out);
bool CustomSkater_UpdateLoading(int count, CustomSkater** skaters);
// The custom skater's appearance record back to its defaults; the players'
// custom skater pointers cleared.
void CustomSkater_SetDefaults();

// Tests: no custom skater held.
void CustomSkater_ResetForTest();
