// The console's sound-processor library; sound goes through the PC sound library.
#pragma once

void SpuSetKey(long onOff, unsigned long voices);
void SpuQuit();
