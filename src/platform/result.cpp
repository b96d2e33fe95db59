/*
 * Turns result codes into their names for display and sound: each exported function searches its
 * own table, built from a list macro, so a code is looked up only among its own kind.
 */
#include "platform/result.h"

#include <cstddef>

namespace plat {

namespace {
struct Named {
    int32_t code;
    const char* name;
};

// Keeps the identifier's own spelling as the text; `value` goes unused here.
#define PLAT_RESULT_NAMED(name, value) {name, #name},
const Named kDisplayNames[] = {PLAT_DISPLAY_RESULTS(PLAT_RESULT_NAMED)};
const Named kSoundNames[] = {PLAT_SOUND_RESULTS(PLAT_RESULT_NAMED)};
#undef PLAT_RESULT_NAMED

// Null when no entry matches.
template <std::size_t N>
const char* find(const Named (&table)[N], int32_t code)
{
    for (const Named& n : table)
        if (n.code == code)
            return n.name;
    return nullptr;
}
} // namespace

const char* DisplayResultName(int32_t code) { return find(kDisplayNames, code); }
const char* SoundResultName(int32_t code) { return find(kSoundNames, code); }

} // namespace plat
