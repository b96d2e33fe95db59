/*
 * Turns a stream of strings and single bytes into a table of texture sets linked into families by
 * root id. Load reads the file into a temporary buffer and Parse walks it once. For each entry
 * newSet fills the place after the last counted set, addTexture attaches files and addSet makes
 * the set count. The queries scan that table in file order. Legs options must be read before the
 * legs, which take their flag from them.
 */
#include "game/custom/cretexset.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/fileio.h"
#include "base/mem.h"
#include "runtime/debug.h"

namespace {

// Reads the file's strings and bytes, never past its end. The file has no
// sizes: a string is whatever stands before the next NUL.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next string into out, cut (and reported) to fit; false when the
    // data ends before its terminator.
    bool String(char* out, size_t cap)
    {
        const uint8_t* start = data_ + at_;
        const size_t left = size_ - at_;
        const void* nul = left ? std::memchr(start, 0, left) : nullptr;
        // Without a terminator the rest is given up: moving to the end makes the reads that follow
        // fail as well.
        if (!nul) {
            at_ = size_;
            out[0] = 0;
            return false;
        }
        const size_t len = size_t(static_cast<const uint8_t*>(nul) - start);
        ASSERT_HERE(len < cap, "Name in cretex.bin cut to %d characters", int(cap) - 1);
        const size_t keep = len < cap ? len : cap - 1;
        std::memcpy(out, start, keep);
        out[keep] = 0;
        // Moves past the whole string even when the copy was cut, so the next read starts at the
        // next field: 40 characters read into 32 bytes keep 31 and advance 41.
        at_ += len + 1;
        return true;
    }
    bool Byte(uint8_t& out)
    {
        if (at_ >= size_)
            return false;
        out = data_[at_++];
        return true;
    }

private:
    // Borrowed from the caller, who may free it after parsing because strings are copied out.
    const uint8_t* data_;
    size_t size_;
    // Never exceeds size_, so the unsigned size_ - at_ cannot wrap.
    size_t at_ = 0;
};

// The skin-tone digit of a texture file name (its character 7).
char SkinDigit(const char* file) { return std::strlen(file) > 7 ? file[7] : 0; }

} // namespace

CreateTextureSetDatabase::CreateTextureSetDatabase() { Load("cretex.bin"); }

void CreateTextureSetDatabase::Load(const char* fileName)
{
    count = 0;
    legsOptionCount = 0;
    const int size = fileName ? FileIO_Open(fileName) : -1;
    ASSERT_HERE(size >= 0, "No file");
    // An empty file passes the assertion above but still leaves the table empty.
    if (size <= 0)
        return;
    auto* buffer = static_cast<uint8_t*>(Mem_New(unsigned(size), BIGHEAP, 0, nullptr));
    ASSERT_HERE(buffer != nullptr, "No file");
    if (!buffer) {
        // The file was opened above and will not be loaded, so it is closed before leaving.
        FileIO_Close();
        return;
    }
    FileIO_Load(buffer);
    FileIO_Sync();
    Parse(buffer, size_t(size));
    Mem_Delete(buffer);
}

void CreateTextureSetDatabase::Parse(const uint8_t* data, size_t size)
{
    count = 0;
    legsOptionCount = 0;
    Reader in(data, data ? size : 0);
    char variant[kCreateSetNameSize], display[kCreateSetNameSize];
    char a[kCreateTextureNameSize], b[kCreateTextureNameSize], c[kCreateTextureNameSize];

    // Heads: a new skin-tone digit starts a family.
    bool more = true;
    char lastDigit = 0;
    CRETEX_ID root = -1;
    for (bool first = true; more; first = false) {
        // An empty name ends the section and leaves `more` true, so the next section reads on from
        // here. Running out of data makes it false, which skips all later sections.
        if (!(more = in.String(variant, sizeof variant)) || !variant[0])
            break;
        if (!(more = in.String(a, sizeof a) && in.String(b, sizeof b) && in.String(display, sizeof display)))
            break;
        const char digit = SkinDigit(a);
        if (b[0])
            ASSERT_HERE(SkinDigit(b) == '0', "Cap should not have skin tone");
        SCreateTextureSet* set = newSet(CRETEX_HEAD, variant, display);
        // With the table full the entry is dropped, but its fields have already been read, so the
        // reader stays in step with the file.
        if (!set)
            continue;
        // Only neighbours are compared: digits 1, 1, 2 at ids 0, 1, 2 give root ids -1, 0, -1, and
        // a digit that comes back later starts another family. `first` covers an opening name too
        // short for a digit, whose 0 would equal the start value of lastDigit and leave root
        // unset.
        if (first || digit != lastDigit) {
            set->rootId = -1;
            root = set->id;
        } else {
            set->rootId = root;
        }
        lastDigit = digit;
        addTexture(set, a);
        if (b[0]) {
            addTexture(set, b);
            set->flag = 1;
        }
        addSet(set);
    }

    // Torsos: a zero family byte starts a family; its members' shirts keep
    // half their palette.
    root = -1;
    while (more) {
        uint8_t family = 0;
        if (!(more = in.String(variant, sizeof variant)) || !variant[0])
            break;
        if (!(more = in.Byte(family) && in.String(a, sizeof a) && in.String(b, sizeof b) && in.String(c, sizeof c) &&
                     in.String(display, sizeof display)))
            break;
        SCreateTextureSet* set = newSet(CRETEX_TORSO, variant, display);
        if (!set)
            continue;
        // A member joins the latest root before it, so a root must stand ahead of its members in
        // the file.
        if (family == 0) {
            set->rootId = -1;
            root = set->id;
        } else {
            set->rootId = root;
        }
        addTexture(set, a);
        // The shirt was added first and is therefore texture 0; the count is checked in case
        // adding it failed. The mark sits on the shared texture record, so it holds for every set
        // that names the same file.
        if (family != 0 && set->textureCount > 0)
            set->textures[0]->splitPalette = 1;
        addTexture(set, b);
        if (c[0]) {
            addTexture(set, c);
            set->flag = 1;
        }
        // Comes last, so the hand is texture 2 without a forearm and 3 with one, which fills the
        // four places.
        addTexture(set, "handopn1.bmp");
        addSet(set);
    }

    // Legs options: which legs variants are shorts.
    while (more) {
        uint8_t shorts = 0;
        if (!(more = in.String(variant, sizeof variant)) || !variant[0])
            break;
        if (!(more = in.Byte(shorts)))
            break;
        ASSERT_HERE(legsOptionCount < kCreateMaxLegsOptions, "Too many legs options");
        // Surplus options are still read to the section's end, since the legs section begins right
        // after it.
        if (legsOptionCount >= kCreateMaxLegsOptions)
            continue;
        SCreateLegsOption& o = legsOptions[legsOptionCount++];
        std::memcpy(o.name, variant, sizeof o.name);
        Str_ToLower(o.name);
        o.shorts = shorts;
    }

    // Legs.
    while (more) {
        if (!(more = in.String(variant, sizeof variant)) || !variant[0])
            break;
        if (!(more = in.String(a, sizeof a) && in.String(display, sizeof display)))
            break;
        SCreateTextureSet* set = newSet(CRETEX_LEGS, variant, display);
        if (!set)
            continue;
        // The first match decides; a variant without an option keeps the flag 0 that newSet gave
        // it.
        for (int i = 0; i < legsOptionCount; i++)
            if (std::strcmp(legsOptions[i].name, variant) == 0) {
                set->flag = legsOptions[i].shorts;
                break;
            }
        addTexture(set, a);
        addSet(set);
    }

    // Shins, then shoes: a texture and a display name each.
    for (int type : {CRETEX_SHINS, CRETEX_SHOES})
        while (more) {
            // Entries here carry no variant name, so an empty texture name ends each of the two
            // sections.
            if (!(more = in.String(a, sizeof a)) || !a[0])
                break;
            if (!(more = in.String(display, sizeof display)))
                break;
            SCreateTextureSet* set = newSet(type, "DUMMY", display);
            if (!set)
                continue;
            addTexture(set, a);
            addSet(set);
        }
}

SCreateTextureSet* CreateTextureSetDatabase::newSet(int type, const char* variant, const char* display)
{
    ASSERT_HERE(count < kCreateMaxSets, "Too many texture sets");
    if (count >= kCreateMaxSets)
        return nullptr;
    // Filled in the next free place; addSet counts it.
    SCreateTextureSet& set = sets[count];
    // Clears whatever an earlier parse left in this place, so that textures, count and flag start
    // at zero.
    set = SCreateTextureSet{};
    // The id equals the table position because addSet later counts the set in this same place.
    set.id = count;
    set.rootId = -1;
    set.type = type;
    std::snprintf(set.variantName, sizeof set.variantName, "%s", variant);
    std::snprintf(set.displayName, sizeof set.displayName, "%s", display);
    return &set;
}

void CreateTextureSetDatabase::addTexture(SCreateTextureSet* set, const char* file)
{
    SCreateTexture* t = textureDatabase.FindOrAdd(file);
    ASSERT_HERE(t != nullptr, "No texture found in database %s", file);
    ASSERT_HERE(set->textureCount < kCreateSetTextures, "Too many texparts in this set");
    // A file that finds no room in the database or in the set is left out, and the set simply has
    // fewer textures.
    if (t && set->textureCount < kCreateSetTextures)
        set->textures[set->textureCount++] = t;
}

void CreateTextureSetDatabase::addSet(SCreateTextureSet* set)
{
    ASSERT_HERE(count < kCreateMaxSets, "Too many textures");
    ASSERT_HERE(FindSet(set->id) == nullptr, "Texture set ID already exists");
    ASSERT_HERE(set->textureCount < kCreateSetTextures + 1, "Too many texparts in this set");
    // Accepts only the place that newSet just filled. FindSet looks at counted sets alone, so the
    // new set is not mistaken for its own duplicate.
    if (count >= kCreateMaxSets || FindSet(set->id) != nullptr || set != &sets[count])
        return;
    count++;
}

int CreateTextureSetDatabase::position(CRETEX_ID id) const
{
    for (int i = 0; i < count; i++)
        if (sets[i].id == id)
            return i;
    return -1;
}

SCreateTextureSet* CreateTextureSetDatabase::FindSet(CRETEX_ID id)
{
    const int i = position(id);
    return i < 0 ? nullptr : &sets[i];
}

CRETEX_ID CreateTextureSetDatabase::FindFirstOfType(int type)
{
    for (int i = 0; i < count; i++)
        if (sets[i].type == type || (type == 2 && sets[i].type == CRETEX_TORSO))
            return sets[i].id;
    return -1;
}

CRETEX_ID CreateTextureSetDatabase::FindRoot(CRETEX_ID root, CRETEX_ID id)
{
    const int i = position(id);
    ASSERT_HERE(i >= 0, "Could not find curr ID");
    if (i < 0)
        return id;
    // Starts at the set itself and walks back, which works because roots come before their
    // members. With root 4 and members 5 and 6, FindRoot(-1, 6) passes 5 and returns 4.
    for (int k = i; k >= 0; k--)
        if (sets[k].type == sets[i].type && sets[k].rootId == root)
            return sets[k].id;
    ASSERT_HERE(false, "Could not find root");
    return sets[i].id;
}

// The meaning of a step depends on `root`: -1 moves between family roots, a root's id moves
// between that family's members. The root itself has root id -1, so it is not among the sets
// visited in the second case.
CRETEX_ID CreateTextureSetDatabase::CycleSet(CRETEX_ID root, CRETEX_ID id, int direction)
{
    const int i = position(id);
    ASSERT_HERE(i >= 0, "Could not find curr ID");
    if (i < 0)
        return id;
    // Any other step than one either way would never come round.
    const int step = direction < 0 ? -1 : 1;
    int b = i, wraps = 0;
    for (;;) {
        b += step;
        if (b < 0) {
            b = count - 1;
            wraps++;
        } else if (b >= count) {
            b = 0;
            wraps++;
        }
        // One wrap is needed to reach sets on the other side of the start; a second means that the
        // whole table was seen. With three sets and no match, a forward walk from 0 visits 1, 2,
        // 0, 1, 2 and then gives `id` back.
        if (wraps > 1) {
            DEBUG_printf("This had only 1 option.\n");
            return id;
        }
        if (b != i && sets[b].type == sets[i].type && sets[b].rootId == root)
            return sets[b].id;
    }
}

void CreateTextureSetDatabase::LogTextures() const { textureDatabase.Log(); }

void CreateTextureSetDatabase::LogSets() const
{
    // One line per set in table order; a family's root shows -1 in the fourth column.
    DEBUG_printf("Texture set database contains %d entries:\n", count);
    for (int i = 0; i < count; i++)
        DEBUG_printf("\t%s %s %d %d %d\n", sets[i].variantName, sets[i].displayName, sets[i].id, sets[i].rootId,
                     sets[i].type);
}
