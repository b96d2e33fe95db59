// Stand-in for the console-interface stub module until it lands.
#include "pc/shell_externs.h"

void ZKSTUB_SetupResolution() {}
