// Game and network globals the input layer reads, until their own modules land.
#pragma once

// Automatic test mode of the game flow; non-zero keeps the pads from vibrating.
extern int GAutoTest;
// Index of the local player (0 outside network play); its pad gets the keyboard.
extern int NetLocalPlayer;
