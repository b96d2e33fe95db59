// The game's main entry. This stand-in runs a front-end style frame loop
// through the display buffers (an empty frame, cleared to the sky colour)
// until a quit message arrives.
#pragma once

int ZKMain();
