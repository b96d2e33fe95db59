/*
 * No call has an effect, those with a result return 0, and the buffers and tables passed in are
 * neither read nor kept.
 */
#include "pc/pclibpad.h"

void PSXSTUB_PadInitBuffers(unsigned char*, unsigned char*) {}
void PSXSTUB_PadStart() {}
void PSXSTUB_PadStop() {}
int PSXSTUB_PadSetMode(int, int, int) { return 0; }
int PSXSTUB_PadSetActuatorAlign(int, const unsigned char*) { return 0; }
void PSXSTUB_PadSetActuators(int, const unsigned char*, int) {}
int PSXSTUB_PadGetState(int) { return 0; }
int PSXSTUB_LevelEndCall(int) { return 0; }
void PSXSTUB_MovieStartCall() {}
