// Trick and goal objects of the trigger nodes.
#pragma once

void TrickOb_UpdateColours();
void TrickOb_DeleteAll();
void TrickOb_Cleanup();
