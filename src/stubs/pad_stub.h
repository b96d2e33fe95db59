// Stand-in for the pads until the pad module lands.
#pragma once

// True while pad 0 holds both R1 and R2 (the pad module reads Pad[0].R1/R2.IsDown).
bool PadStub_Pad0HoldsR1R2();
