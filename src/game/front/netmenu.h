// The network menu of the front end.
#pragma once

// Runs the menu in mode 0 (choose host or join) or 2 (connect); returns -1
// when backed out.
int NetMenu_Main(int mode);
