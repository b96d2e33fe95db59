#include "world/objects/platform.h"

// Platforms arrive with their own module; until then a platform is a still
// body that only joins its list, so that the list owns and frees it.
CPlatform::CPlatform(const void*, uint16_t node)
{
    mNode = node;
    mType = 402;
    AttachTo(&EnvironmentalObjectList);
}

CPlatform::~CPlatform() { DeleteFrom(&EnvironmentalObjectList); }

void Platform_Bounce(CPlatform* platform, CPelko*, const CVector&) { platform->mScriptFlags |= PLATFORM_KICKED; }

// No prop is kicked by the skater's move.
void Platform_CheckBouncy(CPelko*) {}
