// Stand-ins for the game's memory block until the memory manager lands.
#include "pc/shell_externs.h"

void Init_TakeGameBlock() {}
void Init_ReleaseGameBlock() {}
