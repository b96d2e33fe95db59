#include "game/custom/customskater.h"

#include "runtime/standin.h"

// No custom skater model is built yet.
CustomSkater* CustomSkater_Create(int, int)
{
    StandIn_Note("CustomSkater_Create");
    return nullptr;
}

int CustomSkater::GetRegion()
{
    StandIn_Note("CustomSkater::GetRegion");
    return -1;
}

void CustomSkater_Attach(CustomSkater*, CPelko*) { StandIn_Note("CustomSkater_Attach"); }

// No custom skater exists yet.
void CustomSkater_Delete(int) { StandIn_Note("CustomSkater_Delete"); }

void CustomSkater_SetDefaults() { StandIn_Note("CustomSkater_SetDefaults"); }

// No texture of a custom skater is replaced yet.
void CustomSkater::ApplyLoadedTexture(void*, int, int, const char*, int, int)
{
    StandIn_Note("CustomSkater::ApplyLoadedTexture");
}

void CustomSkater_CreateMany(int, int count, CustomSkater** out)
{
    StandIn_Note("CustomSkater_CreateMany");
    for (int i = 0; out != nullptr && i < count; i++)
        out[i] = nullptr;
}

bool CustomSkater_UpdateLoading(int, CustomSkater**)
{
    StandIn_Note("CustomSkater_UpdateLoading");
    return true;
}
