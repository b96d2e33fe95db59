/*
 * Builds level and model files in memory from plain structs, with helpers that make faces, models,
 * chunks and whole scenes. A caller fills a PsxFile, and BuildPsx writes it front to back into a
 * PsxBuilt, noting positions as it goes. Offsets that point forward are first written as zero and
 * patched once their target is placed. The chunk helpers return only an id and data; BuildPsx adds
 * the size word and the padding. Indexes are written unchecked, so a scene must keep its
 * references in step with the order of its lists.
 */
#include "support/psxfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace fixture {

namespace {

// An explicit length wins, even a wrong one. Otherwise an untextured face takes 16 bytes and a
// textured one 28, or 32 when 0x02 and 0x20 are both set: flags 0x23 give 32, but 0x21 gives 28.
std::uint16_t FaceBytes(const PsxFace& f)
{
    if (f.length)
        return *f.length;
    if (!(f.flags & 1))
        return 16;
    return (f.flags & 0x22) == 0x22 ? 32 : 28;
}

// Writes all 32 bytes first, then cuts or pads. The field order makes the cut work: 16 bytes end
// after usage, 28 after uv and 32 after texWin. A length of 0 still leaves the flags and length
// words, and 40 adds eight zeros.
Bytes FaceRecord(const PsxFace& f)
{
    Bytes b;
    const std::uint16_t len = FaceBytes(f);
    put16(b, f.flags);
    put16(b, len);
    for (std::uint8_t v : f.v)
        put8(b, v);
    put32(b, f.colour);
    put16(b, f.normal);
    put16(b, f.usage);
    put32(b, f.texture);
    for (std::uint8_t c : f.uv)
        put8(b, c);
    put32(b, f.texWin);
    // Shorter faces take the first words; a lying length keeps what it names
    // within the record written (at least the first word).
    const std::size_t want = len >= 4 ? len : 4;
    if (want < b.size())
        b.resize(want);
    while (b.size() < want)
        put8(b, 0);
    return b;
}

} // namespace

// Overwrites four bytes in place, lowest first. The buffer does not grow, so at + 3 must already
// lie inside it.
void PsxBuilt::Set32(std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; i++)
        bytes[at + i] = char(std::uint8_t(v >> (8 * i)));
}
void PsxBuilt::Set16(std::size_t at, std::uint16_t v)
{
    bytes[at] = char(std::uint8_t(v));
    bytes[at + 1] = char(std::uint8_t(v >> 8));
}
void PsxBuilt::Set8(std::size_t at, std::uint8_t v) { bytes[at] = char(v); }
std::uint32_t PsxBuilt::Get32(std::size_t at) const
{
    std::uint32_t v = 0;
    // The step through uint8_t matters where char is signed: a byte of 0xFF would otherwise set
    // all the bits above it too.
    for (int i = 0; i < 4; i++)
        v |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

// b and out.bytes are the same buffer, so Set32 can patch words already appended through b. Each
// position is taken from b.size() just before its word is written; swapping the two would record
// the wrong place.
PsxBuilt BuildPsx(const PsxFile& f)
{
    PsxBuilt out;
    Bytes& b = out.bytes;
    put32(b, 0x20004);
    put32(b, 0); // chunk list offset, patched below
    put32(b, std::uint32_t(f.items.size()));
    // An item takes 36 bytes: 16 up to z, 6 zeros, the model index and 12 zeros. WibbleChunk
    // depends on this size and on the 12 bytes before the first item.
    for (const PsxItem& it : f.items) {
        out.itemAt.push_back(b.size());
        put16(b, it.flags);
        put16(b, 0);
        put32(b, std::uint32_t(it.x));
        put32(b, std::uint32_t(it.y));
        put32(b, std::uint32_t(it.z));
        for (int i = 0; i < 6; i++)
            put8(b, 0);
        put16(b, it.model);
        for (int i = 0; i < 12; i++)
            put8(b, 0);
    }
    out.modelCountWord = b.size();
    put32(b, std::uint32_t(f.models.size()));
    // Models differ in size, so their offsets are not known yet. One zero word per model keeps the
    // place until the next loop patches it.
    for (std::size_t i = 0; i < f.models.size(); i++) {
        out.modelOffsetWord.push_back(b.size());
        put32(b, 0);
    }
    for (std::size_t i = 0; i < f.models.size(); i++) {
        const PsxModel& m = f.models[i];
        out.modelAt.push_back(b.size());
        out.Set32(out.modelOffsetWord[i], std::uint32_t(b.size()));
        put16(b, m.flags);
        put16(b, std::uint16_t(m.verts.size()));
        put16(b, std::uint16_t(m.normals.size()));
        put16(b, std::uint16_t(m.faces.size()));
        put32(b, std::uint32_t(m.radius));
        for (std::int16_t v : m.box)
            put16(b, std::uint16_t(v));
        put16(b, std::uint16_t(m.lodDistance));
        put16(b, m.nextLOD);
        for (const auto* list : {&m.verts, &m.normals})
            for (const PsxVertex& v : *list) {
                put16(b, std::uint16_t(v.x));
                put16(b, std::uint16_t(v.y));
                put16(b, std::uint16_t(v.z));
                put16(b, std::uint16_t(v.flags));
            }
        for (const PsxFace& face : m.faces) {
            out.faceAt.push_back(b.size());
            b += FaceRecord(face);
        }
        pad4(b);
    }
    out.Set32(4, std::uint32_t(b.size()));
    for (const PsxChunk& c : f.chunks) {
        out.chunkAt.push_back(b.size());
        // Padding comes before the size is taken, so the size word counts it: 5 bytes of data are
        // written with size 8.
        Bytes data = c.data;
        pad4(data);
        put32(b, std::uint32_t(c.id));
        put32(b, std::uint32_t(data.size()));
        b += data;
    }
    // Stands where the next chunk's id would be and closes the list.
    put32(b, 0xFFFFFFFFu);
    out.checksumsAt = b.size();
    // One checksum per model and no count of its own. A short list is filled up with 0x1000 + i,
    // and surplus entries are left out.
    for (std::size_t i = 0; i < f.models.size(); i++)
        put32(b, i < f.modelChecksums.size() ? f.modelChecksums[i] : std::uint32_t(0x1000 + i));
    out.textureCountWord = b.size();
    put32(b, std::uint32_t(f.textureChecksums.size()));
    for (std::uint32_t c : f.textureChecksums)
        put32(b, c);
    out.pal16CountWord = b.size();
    put32(b, std::uint32_t(f.palettes16.size()));
    for (const Bytes& p : f.palettes16)
        b += p;
    out.pal256CountWord = b.size();
    put32(b, std::uint32_t(f.palettes256.size()));
    for (const Bytes& p : f.palettes256)
        b += p;
    out.textureRecordCountWord = b.size();
    put32(b, std::uint32_t(f.textures.size()));
    const std::size_t table = b.size();
    for (std::size_t i = 0; i < f.textures.size(); i++)
        put32(b, 0);
    // The padding must come before the position is taken, or the table would point at filler bytes
    // instead of the record.
    for (std::size_t i = 0; i < f.textures.size(); i++) {
        pad4(b);
        out.textureRecordAt.push_back(b.size());
        out.Set32(table + 4 * i, std::uint32_t(b.size()));
        b += TextureRecord(f.textures[i]);
    }
    pad4(b);
    return out;
}

PsxFace Quad(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    PsxFace f;
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    f.v[3] = d;
    return f;
}

// Positions are stored in 4096ths of a unit, so x = 2 becomes 8192.
PsxItem ItemAt(int x, int y, int z, std::uint16_t model) { return PsxItem{0, x * 4096, y * 4096, z * 4096, model}; }

// Flag 0x10 marks a triangle. The record still has four index bytes, so the spare corner is
// written as 0.
PsxFace Triangle(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    PsxFace f = Quad(a, b, c, 0);
    f.flags |= 0x0010;
    return f;
}

// The faces all use the same four corners and lie on top of one another, so their number can grow
// without more vertices.
PsxModel FlatModel(int faces)
{
    PsxModel m;
    m.verts = {{-16, 0, -16, 0}, {16, 0, -16, 0}, {-16, 0, 16, 0}, {16, 0, 16, 0}};
    m.normals = {{0, -4096, 0, 0}};
    for (int i = 0; i < faces; i++)
        m.faces.push_back(Quad(0, 1, 2, 3));
    return m;
}

// Replaces the checksum list but appends the palette and the textures. Indexes 0 and 1 count from
// the start of the new list, and both records find their palette by the checksum 0x16.
void AddTwoSmallTextures(PsxFile& f)
{
    f.textureChecksums = {0xB0A4D, 0xC0FFEE};
    f.palettes16.push_back(PaletteRecord(0x16, std::vector<std::uint16_t>(16, 0x2222)));
    for (std::uint32_t i = 0; i < 2; i++) {
        TextureRecordLayout t;
        t.colours = 16;
        t.paletteChecksum = 0x16;
        t.index = i;
        t.width = t.height = 4;
        t.pixels = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
        f.textures.push_back(t);
    }
}

PsxFile MinimalPsx()
{
    PsxFile f;
    f.models.push_back(FlatModel());
    f.items.push_back({0, 4096, 0, 8192, 0});
    return f;
}

PsxChunk RgbsChunk(const std::vector<std::uint32_t>& colours)
{
    Bytes b;
    for (std::uint32_t c : colours)
        put32(b, c);
    return {0x73424752, b};
}

PsxChunk HierChunk(const std::vector<std::uint16_t>& parents)
{
    Bytes b;
    for (std::uint16_t p : parents)
        put16(b, p);
    return {0x52454948, b};
}

// Cells are written row by row, x fastest, each as two zero words, an item count, the items and a
// zero word. cells may be smaller than the grid: a missing row or column is written as a cell with
// count 0.
PsxChunk ZoneChunk(std::int32_t minX, std::int32_t minZ, std::int32_t maxX, std::int32_t maxZ, int width, int height,
                   const std::vector<std::vector<std::vector<std::uint32_t>>>& cells)
{
    Bytes b;
    put32(b, std::uint32_t(minX));
    put32(b, std::uint32_t(minZ));
    put32(b, std::uint32_t(maxX));
    put32(b, std::uint32_t(maxZ));
    put32(b, std::uint32_t(std::uint16_t(width)) | std::uint32_t(std::uint16_t(height)) << 16);
    for (int z = 0; z < height; z++)
        for (int x = 0; x < width; x++) {
            put32(b, 0);
            put32(b, 0);
            const std::vector<std::uint32_t> none;
            const auto& items = size_t(z) < cells.size() && size_t(x) < cells[z].size() ? cells[z][x] : none;
            put32(b, std::uint32_t(items.size()));
            for (std::uint32_t i : items)
                put32(b, i);
            put32(b, 0);
        }
    return {10, b};
}

namespace {

// Offsets count from the start of the chunk's data, so the first body lies at 4 + 8 * n: two
// bodies of 24 bytes get 20 and 44. An entry with info 0 gets offset 0, and its body is dropped
// without moving the later ones.
Bytes AnimTable(const std::vector<std::pair<std::uint32_t, Bytes>>& bodies)
{
    Bytes b;
    put32(b, std::uint32_t(bodies.size()));
    std::uint32_t at = 4 + 8 * std::uint32_t(bodies.size());
    Bytes data;
    for (const auto& [info, body] : bodies) {
        put32(b, info ? at : 0);
        put32(b, info);
        if (info) {
            data += body;
            at += std::uint32_t(body.size());
        }
    }
    return b + data;
}

} // namespace

PsxChunk RawAnimChunk(const std::vector<RawAnim>& anims)
{
    std::vector<std::pair<std::uint32_t, Bytes>> bodies;
    for (const RawAnim& a : anims) {
        Bytes body;
        for (const Pose& p : a.poses) {
            for (auto& row : p.m)
                for (std::int16_t v : row)
                    put16(body, std::uint16_t(v));
            for (std::int16_t v : p.t)
                put16(body, std::uint16_t(v));
        }
        // The frame count goes in the low half and keyStep - 1 in the high half: 5 frames with
        // every second one stored give 0x00010005.
        const std::uint32_t info = a.unloaded ? 0 : std::uint32_t(a.frames) | std::uint32_t(a.keyStep - 1) << 16;
        bodies.push_back({info, body});
    }
    return {42, AnimTable(bodies)};
}

// The type picks the layout: 15 is the header alone, 14 adds the first value, 0 also stores each
// key in 16 bits, and 1 to 13 store the change between keys in type + 1 bits. step must be 1 to 16
// to fit the header's upper four bits.
Bytes EncodeChannel(const std::vector<std::int16_t>& values, int type, int step)
{
    Bytes b;
    put8(b, std::uint8_t((type & 0xF) | (step - 1) << 4));
    if (type == 15)
        return b;
    const int frames = int(values.size());
    put16(b, std::uint16_t(frames ? values[0] : 0));
    if (type == 14)
        return b;
    // The keys: every step-th frame, then the last frame when it falls between.
    std::vector<int> keys;
    for (int f = step; f < frames; f += step)
        keys.push_back(f);
    // Six frames with step 2 give keys 2 and 4, then 5. Frame 0 is already written as the first
    // value, so with no keys yet the last frame is compared with 0.
    if (frames > 1 && (keys.empty() ? 0 : keys.back()) != frames - 1)
        keys.push_back(frames - 1);
    if (type == 0) {
        for (int k : keys)
            put16(b, std::uint16_t(values[size_t(k)]));
        return b;
    }
    const int bits = type + 1;
    std::uint32_t acc = 0;
    int used = 0;
    int prev = frames ? values[0] : 0;
    // Each delta is cut to its low bits, so it must fit them as a signed number. With type 3 and
    // step 1 the values 0, 1, 0, 2 give the deltas 1, -1, 2, packed highest bits first as 0x1F
    // 0x20.
    for (int k : keys) {
        const int delta = values[size_t(k)] - prev;
        prev = values[size_t(k)];
        acc = (acc << bits) | (std::uint32_t(delta) & ((1u << bits) - 1));
        used += bits;
        while (used >= 8) {
            put8(b, std::uint8_t(acc >> (used - 8)));
            used -= 8;
        }
    }
    // Moves the leftover bits to the top of the last byte, where the stream continues, and leaves
    // zeros below them.
    if (used > 0)
        put8(b, std::uint8_t(acc << (8 - used)));
    return b;
}

// The info word is the bare frame count, so AnimTable drops an animation of 0 frames just like an
// unloaded one. Channels follow one another without padding.
PsxChunk PackedAnimChunk(const std::vector<PackedAnim>& anims, bool exact)
{
    std::vector<std::pair<std::uint32_t, Bytes>> bodies;
    for (const PackedAnim& a : anims) {
        Bytes body;
        for (const Bytes& c : a.channels)
            body += c;
        bodies.push_back({a.unloaded ? 0 : std::uint32_t(a.frames), body});
    }
    Bytes data = AnimTable(bodies);
    if (exact)
        return {44, data};
    // The decoder looks two bytes past a delta's first byte.
    put8(data, 0);
    put8(data, 0);
    return {44, data};
}

PsxChunk SequencerChunk(const std::vector<SeqAnim>& anims)
{
    Bytes b;
    put32(b, std::uint32_t(anims.size()));
    for (const SeqAnim& a : anims) {
        // The name field is always 8 bytes: short names are filled with zeros, long ones are cut,
        // and one of exactly 8 has no terminator.
        for (int i = 0; i < 8; i++)
            put8(b, std::uint8_t(size_t(i) < a.name.size() ? a.name[size_t(i)] : 0));
        put32(b, std::uint32_t(a.frames.size()));
        for (const auto& [value, tex] : a.frames) {
            put32(b, value);
            put32(b, tex);
        }
    }
    return {69, b};
}

PsxChunk WibbleChunk(const std::vector<WibbleEntry>& entries)
{
    Bytes b;
    for (const WibbleEntry& e : entries) {
        // Names the item by the file offset of its record as BuildPsx lays it out, so item 1 gives
        // 48.
        put32(b, 12 + 36 * e.item);
        put16(b, std::uint16_t(e.uVel));
        put16(b, std::uint16_t(e.vVel));
        put32(b, std::uint32_t(e.frequency));
        put16(b, std::uint16_t(e.faces.size() / 16));
        put16(b, 0);
        for (std::uint8_t v : e.faces)
            put8(b, v);
    }
    // Takes the place of another entry's offset. It cannot be mistaken for an item, whose smallest
    // offset is 12.
    put32(b, 0);
    return {6, b};
}

// The count byte is the number of key bytes divided by 4, so keys must come in whole groups of
// four for the count to match what is written.
PsxChunk PulseChunk(const std::vector<PulseEntry>& entries)
{
    Bytes b;
    for (const PulseEntry& e : entries) {
        put8(b, e.colour);
        put8(b, std::uint8_t(e.keys.size() / 4));
        put8(b, 0);
        put8(b, 0);
        for (std::uint8_t k : e.keys)
            put8(b, k);
    }
    return {7, b};
}

Bytes PshFile(const std::string& model, const std::vector<std::pair<std::string, std::string>>& parts)
{
    Bytes b = "; part names\r\n";
    for (const auto& [part, name] : parts)
        b += model + "part_" + part + "_" + name + " 1\r\n";
    return b;
}

// ---------------------------------------------------------------------------
// Collision fixtures.

ColFace FloorSquare(std::int16_t y, std::int16_t h, std::int16_t x, std::int16_t z)
{
    ColFace f;
    const auto v = [&](int dx, int dz) { return PsxVertex{std::int16_t(x + dx), y, std::int16_t(z + dz), 0}; };
    // The corners at larger z come first. This makes (c2 - c0) x (c1 - c0) point to -y, which is
    // up, in agreement with the normal set by hand below.
    f.c[0] = v(-h, h);
    f.c[1] = v(h, h);
    f.c[2] = v(-h, -h);
    f.c[3] = v(h, -h);
    f.n = {0, -4096, 0, 0};
    return f;
}

ColFace WallSquare(std::int16_t x, std::int16_t h)
{
    ColFace f;
    const auto v = [&](int dy, int dz) { return PsxVertex{x, std::int16_t(dy), std::int16_t(dz), 0}; };
    // Here c2 - c0 runs down and c1 - c0 towards smaller z, so their cross product points to -x
    // like the normal below. Changing the order means changing the normal too.
    f.c[0] = v(-h, h);
    f.c[1] = v(-h, -h);
    f.c[2] = v(h, h);
    f.c[3] = v(h, -h);
    f.n = {-4096, 0, 0, 0};
    return f;
}

namespace {
PsxVertex V(int x, int y, int z) { return {std::int16_t(x), std::int16_t(y), std::int16_t(z), 0}; }
} // namespace

// The normal is scaled to length 4096 and comes from corners 0 to 2 alone; corner 3 has to lie in
// their plane for it to hold for the whole quad. The three must not lie on one line, or l would be
// 0.
ColFace Face(std::array<PsxVertex, 4> c, std::uint32_t colour, std::uint16_t usage, std::uint16_t flags)
{
    ColFace f;
    std::copy(c.begin(), c.end(), f.c);
    const double a[3] = {double(c[2].x - c[0].x), double(c[2].y - c[0].y), double(c[2].z - c[0].z)};
    const double b[3] = {double(c[1].x - c[0].x), double(c[1].y - c[0].y), double(c[1].z - c[0].z)};
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    f.n = {std::int16_t(std::lround(4096 * n[0] / l)), std::int16_t(std::lround(4096 * n[1] / l)),
           std::int16_t(std::lround(4096 * n[2] / l)), 0};
    f.colour = colour;
    f.usage = usage;
    f.flags = flags;
    return f;
}

// The z1 edge goes first to give the stated front. From (0, 0) to (100, 0) over z 0 to 50, the
// cross product is (0, -5000, 0), which scales to -4096 in y: up. Swapping z0 and z1 turns the
// face round.
ColFace AlongX(int x0, int y0, int x1, int y1, int z0, int z1, std::uint32_t colour, std::uint16_t usage,
               std::uint16_t flags)
{
    return Face({V(x0, y0, z1), V(x1, y1, z1), V(x0, y0, z0), V(x1, y1, z0)}, colour, usage, flags);
}

// Here the x0 edge goes first, so the front is up when z grows and towards -z when the face rises
// upright.
ColFace AlongZ(int z0, int y0, int z1, int y1, int x0, int x1, std::uint32_t colour, std::uint16_t usage,
               std::uint16_t flags)
{
    return Face({V(x0, y0, z0), V(x0, y1, z1), V(x1, y0, z0), V(x1, y1, z1)}, colour, usage, flags);
}

// Swapping within both pairs reverses the winding and keeps the outline; the normal has to be
// negated with it. All four corners must be set, since corner 3 moves to place 2.
ColFace Flip(ColFace f)
{
    std::swap(f.c[0], f.c[1]);
    std::swap(f.c[2], f.c[3]);
    f.n = {std::int16_t(-f.n.x), std::int16_t(-f.n.y), std::int16_t(-f.n.z), 0};
    return f;
}

// Corners are not shared between faces, so each face brings its own vertices and normal. Vertex
// indexes are single bytes, which limits a model to 256 corners, or 64 quads.
PsxModel CollisionModel(const std::vector<ColFace>& faces)
{
    PsxModel m;
    // The bounds start reversed so that the first corner sets both ends.
    int lo[3] = {32767, 32767, 32767}, hi[3] = {-32768, -32768, -32768};
    for (const ColFace& f : faces) {
        const int corners = f.triangle ? 3 : 4;
        const auto base = std::uint8_t(m.verts.size());
        for (int k = 0; k < corners; k++) {
            m.verts.push_back(f.c[k]);
            const int c[3] = {f.c[k].x, f.c[k].y, f.c[k].z};
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
        }
        PsxFace face = f.triangle ? Triangle(base, std::uint8_t(base + 1), std::uint8_t(base + 2))
                                  : Quad(base, std::uint8_t(base + 1), std::uint8_t(base + 2), std::uint8_t(base + 3));
        face.normal = std::uint16_t(m.normals.size());
        face.usage = f.usage;
        // Adds to the flags instead of replacing them, or a triangle would lose its 0x10.
        face.flags = std::uint16_t(face.flags | f.flags);
        face.colour = f.colour;
        m.normals.push_back(f.n);
        m.faces.push_back(face);
    }
    int extent = 0;
    for (int a = 0; a < 3; a++) {
        m.box[2 * a] = std::int16_t(lo[a]);
        m.box[2 * a + 1] = std::int16_t(hi[a]);
        extent = std::max({extent, std::abs(lo[a]), std::abs(hi[a])});
    }
    // No corner is further from the origin than the square root of 3 times the largest coordinate,
    // so twice that coordinate bounds them all.
    m.radius = extent * 2 * 4096;
    return m;
}

} // namespace fixture

// ---- The model renderer's fixture scene ----
namespace fixture {

// faceFlags replaces the flags from Quad, so it must hold everything the face needs. The box is
// measured from the corners, while the radius is 1000 units whatever they are.
PsxModel RenderQuadModel(const PsxVertex corners[4], std::uint16_t faceFlags, std::uint32_t colour, PsxVertex normal)
{
    PsxModel m;
    for (int i = 0; i < 4; i++)
        m.verts.push_back(corners[i]);
    m.normals = {normal};
    PsxFace f = Quad(0, 1, 2, 3);
    f.flags = faceFlags;
    f.colour = colour;
    m.faces.push_back(f);
    std::int16_t lo[3] = {32767, 32767, 32767}, hi[3] = {-32768, -32768, -32768};
    for (int i = 0; i < 4; i++) {
        const std::int16_t c[3] = {corners[i].x, corners[i].y, corners[i].z};
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
    }
    for (int a = 0; a < 3; a++) {
        m.box[2 * a] = lo[a];
        m.box[2 * a + 1] = hi[a];
    }
    m.radius = 4096 * 1000;
    return m;
}

// Squares of 2 by 2 texels alternate between palette entries 2 and 1, starting with 2 at the top
// left. The colours therefore come from the palette that paletteChecksum names.
TextureRecordLayout RenderCheckerTexture(int size, std::uint32_t paletteChecksum, std::uint16_t, std::uint16_t)
{
    TextureRecordLayout t;
    t.colours = 256;
    t.paletteChecksum = paletteChecksum;
    t.width = size;
    t.height = size;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            t.pixels.push_back(std::uint8_t(((x / 2 + y / 2) & 1) ? 1 : 2));
    return t;
}

namespace {
// A vertical panel facing the camera (-z), centred on (0, 0) of its item.
PsxModel Panel(std::int16_t half, std::uint16_t flags, std::uint32_t colour)
{
    const PsxVertex c[4] = {{std::int16_t(-half), std::int16_t(-half), 0, 0},
                            {half, std::int16_t(-half), 0, 0},
                            {std::int16_t(-half), half, 0, 0},
                            {half, half, 0, 0}};
    return RenderQuadModel(c, flags, colour, {0, 0, -4096, 0});
}
PsxItem At(std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t model)
{
    return PsxItem{0, x * 4096, y * 4096, z * 4096, model};
}
// Sets the two entries that RenderCheckerTexture uses and gives the rest one filler colour.
Bytes Palette(std::uint32_t checksum, std::uint16_t a, std::uint16_t b)
{
    std::vector<std::uint16_t> colours(256, 0x8000);
    colours[1] = a;
    colours[2] = b;
    return PaletteRecord(checksum, colours);
}
} // namespace

// Items refer to models by their place in f.models, so the order of the push_back calls below is
// part of the scene. Inserting a model means renumbering the items and nextLOD.
PsxFile RenderFixtureLevel()
{
    PsxFile f;
    // 0: floor below the eye, corners coloured from the colour table.
    const PsxVertex floor[4] = {{-600, 0, 0, 0}, {600, 0, 0, 0}, {-600, 0, 1200, 0}, {600, 0, 1200, 0}};
    PsxModel floorModel = RenderQuadModel(floor, 0x0800, 0x03020100);
    // Puts the corners at larger z first, as FloorSquare does, so that the floor faces up.
    floorModel.faces[0].v[0] = 2, floorModel.faces[0].v[1] = 3, floorModel.faces[0].v[2] = 0,
    floorModel.faces[0].v[3] = 1;
    f.models.push_back(floorModel);
    // 1: wall across the back, textured and tiled, wibbling.
    PsxModel wall = Panel(300, 0x0001 | 0x0002 | 0x0020, 0x00808080);
    wall.faces[0].texture = 0;
    const std::uint8_t wallUV[8] = {0, 0, 15, 0, 0, 15, 15, 15};
    std::copy(std::begin(wallUV), std::end(wallUV), wall.faces[0].uv);
    wall.faces[0].texWin = 0x2; // 16-texel tile
    f.models.push_back(wall);
    // 2: textured gouraud panel (the item tints it).
    PsxModel tex = Panel(40, 0x0001 | 0x0008, 0x00808080);
    const std::uint8_t texUV[8] = {0, 0, 15, 0, 0, 15, 15, 15};
    std::copy(std::begin(texUV), std::end(texUV), tex.faces[0].uv);
    f.models.push_back(tex);
    // 3: semi-transparent red panel, additive.
    f.models.push_back(Panel(50, 0x0040 | 0x0080, 0x000000C0));
    // 4, 5: a level-of-detail chain, green near, blue far.
    PsxModel nearLod = Panel(30, 0, 0x0000C000);
    nearLod.lodDistance = 300;
    // The index farLod receives from the push_back below.
    nearLod.nextLOD = 5;
    f.models.push_back(nearLod);
    PsxModel farLod = Panel(30, 0, 0x00C00000);
    farLod.lodDistance = 2000;
    f.models.push_back(farLod);
    // 6: a lit panel whose normal leans up towards the second light.
    PsxModel lit = Panel(40, 0x0004, 0x00C0C0C0);
    // 2896 is 4096 divided by the square root of 2, so the normal leans 45 degrees and keeps unit
    // length.
    lit.normals[0] = {0, -2896, -2896, 0};
    f.models.push_back(lit);

    // The last argument is the model. Two items use model 4, one at z 450 and one at z 900, to
    // show both ends of its chain; model 5 is not placed directly.
    f.items = {At(0, 60, -100, 0),   At(0, -100, 1000, 1), At(-120, 0, 400, 2),   At(40, 0, 300, 3),
               At(160, -60, 450, 4), At(220, 20, 900, 4),  At(-200, -100, 600, 6)};
    f.textureChecksums = {0x7E570001};
    // Entry 1 is white, and entry 2 is full red with green 16 of 31. The checksum must equal the
    // one given to the texture below.
    f.palettes256.push_back(Palette(0x5A1, 0x7FFF, 0x001F | 0x0200));
    TextureRecordLayout t = RenderCheckerTexture(16, 0x5A1, 0, 0);
    t.index = 0;
    f.textures.push_back(t);
    f.chunks.push_back(RgbsChunk({0x00202080, 0x00208020, 0x00802020, 0x00808080}));
    PulseEntry pulse;
    pulse.colour = 0;
    // Two keys of interval 8, blue and then yellow.
    pulse.keys = {0x20, 0x20, 0x80, 8, 0x80, 0x80, 0x20, 8};
    f.chunks.push_back(PulseChunk({pulse}));
    WibbleEntry wib;
    wib.item = 1;
    wib.uVel = 16;
    wib.frequency = 64;
    // Repeats the wall's corner coordinates. Only the u amplitude byte is set, so the wobble, like
    // the scrolling, is in u alone.
    wib.faces = {0, 0, 0x30, 0, 15, 0, 0x30, 0, 0, 15, 0x30, 0, 15, 15, 0x30, 0};
    f.chunks.push_back(WibbleChunk({wib}));
    return f;
}

// The vertex flags tie the parts together: 1 marks a stitch source and 2 a ghost. The two sources
// in the top part are records 0 and 1, which the bottom part's ghosts name in the same
// left-to-right order.
PsxFile RenderFixtureSkater()
{
    PsxFile f;
    // Part vertices are in sixteenths of a unit.
    PsxModel top;
    top.verts = {{-480, -640, 0, 0}, {480, -640, 0, 0}, {-480, 0, 0, 1}, {480, 0, 0, 1}};
    top.normals = {{0, 0, -4096, 0}};
    PsxFace a = Quad(0, 1, 2, 3);
    a.colour = 0x00C08040;
    top.faces.push_back(a);
    PsxModel bottom;
    // Ghosts: y holds the stitched record.
    bottom.verts = {{0, 0, 0, 2}, {0, 1, 0, 2}, {-320, 640, 0, 0}, {320, 640, 0, 0}};
    bottom.normals = {{0, 0, -4096, 0}};
    PsxFace b = Quad(0, 1, 2, 3);
    b.colour = 0x004080C0;
    bottom.faces.push_back(b);
    f.models = {top, bottom};
    f.items = {};
    // One parent per part in model order: part 0 has none, and part 1 hangs from part 0.
    f.chunks.push_back(HierChunk({0xFFFF, 0}));
    return f;
}

PsxFile RenderFixtureSky()
{
    PsxFile f;
    const PsxVertex sky[4] = {
        {-8000, -6000, 6000, 0}, {8000, -6000, 6000, 0}, {-8000, 200, 6000, 0}, {8000, 200, 6000, 0}};
    f.models.push_back(RenderQuadModel(sky, 0x0008, 0x00E0A060));
    f.models[0].faces[0].flags = 0;
    // Given explicitly, since BuildPsx would otherwise write 0x1000 for model 0.
    f.modelChecksums = {0x5C10001};
    return f;
}

// The 50 quads need 200 vertices, which still fit the one-byte indexes. Every face keeps normal
// index 0, so a single normal serves them all.
PsxFile RenderBenchLevel(int faces)
{
    PsxFile f;
    // One model of 50 small quads in a row, each facing the camera.
    PsxModel m;
    for (int q = 0; q < 50; q++) {
        const std::int16_t x = std::int16_t(-250 + q * 10);
        m.verts.push_back({x, -4, 0, 0});
        m.verts.push_back({std::int16_t(x + 8), -4, 0, 0});
        m.verts.push_back({x, 4, 0, 0});
        m.verts.push_back({std::int16_t(x + 8), 4, 0, 0});
        PsxFace face =
            Quad(std::uint8_t(4 * q), std::uint8_t(4 * q + 1), std::uint8_t(4 * q + 2), std::uint8_t(4 * q + 3));
        face.flags = 0x0008;
        // Gives each quad its own shade. At q = 49 the bytes reach 0xD3, 0xA2 and 0x71, so none
        // carries into the next.
        face.colour = std::uint32_t(0x00404040 + q * 0x00030201);
        m.faces.push_back(face);
    }
    m.normals = {{0, 0, -4096, 0}};
    m.box[0] = -250, m.box[1] = 250, m.box[2] = -4, m.box[3] = 4, m.box[4] = 0, m.box[5] = 0;
    m.radius = 260 * 4096;
    f.models.push_back(m);
    // Rounds up to whole items: 120 faces give 3 items, which hold 150.
    const int items = (faces + 49) / 50;
    // Stacks 40 items in y, 10 units apart, then starts another stack 20 units further back. The
    // quads are 8 high, so the rows do not overlap.
    for (int i = 0; i < items; i++)
        f.items.push_back(At(0, -200 + (i % 40) * 10, 300 + (i / 40) * 20, 0));
    return f;
}

} // namespace fixture
