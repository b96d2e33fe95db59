// Reference counting of the display, Direct3D and device objects: created
// with one reference, freed when the last is released.
#pragma once

#include <cstdint>

namespace plat {

class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    uint32_t AddRef() { return ++refs_; }
    // Drops one reference and returns the count left; at 0 the object is freed.
    uint32_t Release()
    {
        if (refs_ == 0)
            return 0;
        if (--refs_ > 0)
            return refs_;
        delete this;
        return 0;
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    uint32_t refs_ = 1;
};

} // namespace plat
