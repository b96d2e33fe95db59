#include "stubs/objects_stub.h"

// No object lists yet.
void ObjectsStub_SignalExplosion() {}
