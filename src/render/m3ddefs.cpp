/*
 * Holds the 3D pipeline's shared state in one object, with references bound to its members.
 */
#include "render/m3ddefs.h"

#include "platform/reset.h"

SM3dDefsState gM3dDefs;

SLight& M3d_DefaultLight = gM3dDefs.DefaultLight;
SCamera*& pCurrentCamera = gM3dDefs.pCurrentCamera;
SViewport*& pCurrentViewport = gM3dDefs.pCurrentViewport;

void M3d_ResetForTest() { gM3dDefs = {}; }
CORVEL_RESET("m3ddefs", 350, M3d_ResetForTest)
