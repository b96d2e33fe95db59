// The entry of a layer's link check: the link is the check, nothing runs.
int main() { return 0; }
