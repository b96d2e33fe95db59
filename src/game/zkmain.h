// The game's main entry. This stand-in runs a front-end style frame loop
// through the display buffers (an empty frame, cleared to the sky colour)
// until a quit message arrives, reading the pads every pass; pad 0's Start
// switches to a stand-in level loop in play mode and back.
#pragma once

int ZKMain();
