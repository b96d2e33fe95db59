// Cars of the trigger nodes (object types 213 to 219).
#pragma once

#include <cstdint>

#include "world/objects/ob.h"

class CCar : public CSuper {
public:
    // data: the object's data inside node `node`; type chooses the model.
    CCar(const void* data, uint16_t node, int type);
    ~CCar() override;
};
