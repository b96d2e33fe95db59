// The console's pad library. Pads are read through the PC input devices, so
// the receive buffers are never filled and every port reads as disconnected.
#pragma once

void PSXSTUB_PadInitBuffers(unsigned char* buffer0, unsigned char* buffer1);
void PSXSTUB_PadStart();
void PSXSTUB_PadStop();
int PSXSTUB_PadSetMode(int port, int offset, int lock);
int PSXSTUB_PadSetActuatorAlign(int port, const unsigned char* table);
void PSXSTUB_PadSetActuators(int port, const unsigned char* data, int length);
int PSXSTUB_PadGetState(int port);
int PSXSTUB_LevelEndCall(int value);
void PSXSTUB_MovieStartCall();
