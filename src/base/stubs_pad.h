// Stand-ins for the pad module until it lands: no input is ever read.
#pragma once

int Pad_Update();
// Whether button L2 of the given pad is down (Pad[pad].L2.IsDown once pads exist).
bool PadStub_L2Down(int pad);
