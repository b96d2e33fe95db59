#include "base/standin.h"
#include "game/main.h"

// Skaters and the information screen come with the level load.
void Main_CreateSkaters() { StandIn_Note("Main_CreateSkaters"); }
void Main_ShowInfo() { StandIn_Note("Main_ShowInfo"); }
