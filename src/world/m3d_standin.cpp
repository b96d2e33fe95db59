/*
 * Satisfies the model renderer's interface without rendering: each entry point ignores its
 * arguments and only passes its own name to StandIn_Note, and the globals after them start at
 * zero.
 */
#include "world/m3d.h"

#include "base/standin.h"

// The model renderer draws nothing yet.
void M3d_RenderSetup(SCamera*, SViewport*, P_TAG*) { StandIn_Note("M3d_RenderSetup"); }
void M3d_Render(CItem*) { StandIn_Note("M3d_Render"); }
void M3d_RenderQuick(CItem*) { StandIn_Note("M3d_RenderQuick"); }
void M3d_RenderBackground(CItem*) { StandIn_Note("M3d_RenderBackground"); }
void M3d_RenderCleanup() { StandIn_Note("M3d_RenderCleanup"); }
void M3d_BuildTransform(CSuper*) { StandIn_Note("M3d_BuildTransform"); }
int16_t M3d_OTPushback = 0;
int16_t M3d_OTPushback2 = 0;
int M3d_ShadowPass = 0;
int GMovieScreenSeen = 0;
