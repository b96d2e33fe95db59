// The game's main entry. This stand-in runs a front-end style frame loop that
// shows a black screen until a quit message arrives.
#pragma once

int ZKMain();
