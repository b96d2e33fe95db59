#include "world/objects/car.h"

// Cars arrive with their own module; until then a car is a still body that
// only joins its list, so that the list owns and frees it.
CCar::CCar(const void*, uint16_t node, int type)
{
    mNode = node;
    mType = uint16_t(type);
    AttachTo(&BaddyList);
}

CCar::~CCar() { DeleteFrom(&BaddyList); }
