// A 64-bit digest of values (FNV-1a over their bytes), for telling two runs'
// states apart. Pointers are never taken: their values differ from run to run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

class SDigest {
public:
    void Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            mHash = (mHash ^ p[i]) * 1099511628211ull;
    }

    template <typename T>
    void Value(const T& value)
    {
        static_assert(!std::is_pointer_v<T>, "a pointer's value is no state");
        Bytes(&value, sizeof value);
    }

    // The bytes of an object less those of the members named (its pointers,
    // and what holds pointers: a sub-object of its own or a virtual-table
    // pointer, named by its address and size).
    struct Span {
        const void* at;
        size_t size;
    };
    template <typename T>
    void ObjectWithout(const T& object, std::initializer_list<Span> excluded)
    {
        Region(&object, sizeof(T), excluded.begin(), excluded.size());
    }
    // The same for the first `size` bytes of an object, the cuts inside them.
    void Region(const void* object, size_t size, const Span* excluded, size_t count)
    {
        const auto* base = static_cast<const uint8_t*>(object);
        struct Cut {
            size_t from, to;
        };
        Cut cuts[64];
        size_t n = 0;
        for (size_t i = 0; i < count && n < 64; ++i) {
            const size_t from = size_t(static_cast<const uint8_t*>(excluded[i].at) - base);
            cuts[n++] = Cut{from, from + excluded[i].size};
        }
        std::sort(cuts, cuts + n, [](const Cut& a, const Cut& b) { return a.from < b.from; });
        size_t at = 0;
        for (size_t i = 0; i < n; ++i) {
            if (cuts[i].from > at && cuts[i].from <= size)
                Bytes(base + at, cuts[i].from - at);
            at = std::max(at, cuts[i].to);
        }
        if (at < size)
            Bytes(base + at, size - at);
    }

    uint64_t Result() const { return mHash; }

private:
    uint64_t mHash = 14695981039346656037ull;
};

// A member's span, for ObjectWithout.
template <typename M>
SDigest::Span DigestSpan(const M& member)
{
    return SDigest::Span{&member, sizeof member};
}
