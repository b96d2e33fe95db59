#include "objects/stubs_objects.h"

// No object lists yet.
void ObjectsStub_SignalExplosion() {}
