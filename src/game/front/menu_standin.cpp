#include "game/front/menu.h"

#include "runtime/standin.h"

// No menu widgets yet: a wrapped menu is done at once and backed out of.
MenuWrapper::~MenuWrapper() = default;
TextMenuWrapper::TextMenuWrapper(char**, int*, int, char*, bool) { StandIn_Note("TextMenuWrapper"); }
TextMenuWrapper::~TextMenuWrapper() = default;
bool TextMenuWrapper::isDone() { return true; }
int TextMenuWrapper::getSelection() { return -1; }
