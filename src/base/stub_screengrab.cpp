// Stand-in for the debug screen grab of the screen-element module, until it lands.
void ScreenGrab_Grab640x480() {}
