/*
 * Packs named blobs into one archive image, padding after each name and each data block so that
 * size words start aligned.
 */
#include "support/prefile.h"

namespace fixture {

Bytes PreArchive(const std::vector<PreEntry>& entries, long count)
{
    Bytes b;
    put32(b, std::uint32_t(count < 0 ? long(entries.size()) : count));
    for (const PreEntry& e : entries) {
        b += e.name;
        put8(b, 0);
        pad4(b);
        put32(b, std::uint32_t(e.data.size()));
        b += e.data;
        pad4(b);
    }
    return b;
}

} // namespace fixture
