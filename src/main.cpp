// Process entry: the game's shell takes over from here.
int main() { return 0; }
