// Writes level and model files (.psx) and part-name files (.psh) from code.
// Build() also says where every count, offset and length landed, so a test can
// make any of them lie afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/paletted.h"

namespace fixture {

struct PsxVertex {
    std::int16_t x = 0, y = 0, z = 0, flags = 0;
};

struct PsxFace {
    std::uint16_t flags = 0; // bit 0x80 clear: visible after loading
    std::uint8_t v[4] = {0, 1, 2, 3};
    std::uint32_t colour = 0x00808080;
    std::uint16_t normal = 0;
    std::uint16_t usage = 0;
    std::uint32_t texture = 0; // index into the file's texture list (textured faces)
    std::uint8_t uv[8] = {};
    std::uint32_t texWin = 0;
    std::optional<std::uint16_t> length; // bytes; by default what the flags need
};

struct PsxModel {
    std::uint16_t flags = 0x0008; // the new bounding box
    std::int32_t radius = 4096;
    std::int16_t box[6] = {-16, 16, -16, 16, -16, 16}; // min x, max x, min y, max y, min z, max z
    std::int16_t lodDistance = -1;
    std::uint16_t nextLOD = 0xFFFF;
    std::vector<PsxVertex> verts;
    std::vector<PsxVertex> normals;
    std::vector<PsxFace> faces;
};

struct PsxItem {
    std::uint16_t flags = 0;
    std::int32_t x = 0, y = 0, z = 0;
    std::uint16_t model = 0;
};

struct PsxChunk {
    std::int32_t id;
    Bytes data;
};

struct PsxFile {
    std::vector<PsxItem> items;
    std::vector<PsxModel> models;
    std::vector<std::uint32_t> modelChecksums; // default: 0x1000 + model index
    std::vector<PsxChunk> chunks;
    std::vector<std::uint32_t> textureChecksums;
    std::vector<Bytes> palettes16;  // PaletteRecord of 16 colours
    std::vector<Bytes> palettes256; // PaletteRecord of 256 colours
    std::vector<TextureRecordLayout> textures;
};

// Where the words of a built file lie (byte offsets).
struct PsxBuilt {
    Bytes bytes;
    std::size_t chunkListWord = 4, itemCountWord = 8, modelCountWord = 0;
    std::vector<std::size_t> itemAt, modelOffsetWord, modelAt, faceAt; // faceAt: every face of every model in order
    std::vector<std::size_t> chunkAt;                                  // each chunk's id word
    std::size_t checksumsAt = 0, textureCountWord = 0, pal16CountWord = 0, pal256CountWord = 0;
    std::size_t textureRecordCountWord = 0;
    std::vector<std::size_t> textureRecordAt;

    void Set32(std::size_t at, std::uint32_t v);
    void Set16(std::size_t at, std::uint16_t v);
    void Set8(std::size_t at, std::uint8_t v);
    std::uint32_t Get32(std::size_t at) const;
};

PsxBuilt BuildPsx(const PsxFile& file);

// Shapes.
PsxFace Quad(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
PsxFace Triangle(std::uint8_t a, std::uint8_t b, std::uint8_t c);
// An item of model `model` placed at (x, y, z) in whole world units.
PsxItem ItemAt(int x, int y, int z, std::uint16_t model);
// A model of `faces` quads over 4 vertices with one normal.
PsxModel FlatModel(int faces = 1);
// One item of one flat model: the least file that loads.
PsxFile MinimalPsx();
// Two 4x4 16-colour textures, checksums 0xB0A4D and 0xC0FFEE, on the one
// palette 0x16.
void AddTwoSmallTextures(PsxFile& f);

// Chunks.
PsxChunk RgbsChunk(const std::vector<std::uint32_t>& colours);
PsxChunk HierChunk(const std::vector<std::uint16_t>& parents);
// cells[z][x] holds the item indexes of cell (x, z).
PsxChunk ZoneChunk(std::int32_t minX, std::int32_t minZ, std::int32_t maxX, std::int32_t maxZ, int width, int height,
                   const std::vector<std::vector<std::vector<std::uint32_t>>>& cells);
// One pose: rotation rows then translation.
struct Pose {
    std::int16_t m[3][3] = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};
    std::int16_t t[3] = {0, 0, 0};
};
struct RawAnim {
    int frames = 1;
    int keyStep = 1;         // 1: every frame stored
    std::vector<Pose> poses; // stored frames x parts, frame after frame
    bool unloaded = false;   // info word 0
};
PsxChunk RawAnimChunk(const std::vector<RawAnim>& anims);
// One compressed channel: a header byte and its stream.
Bytes EncodeChannel(const std::vector<std::int16_t>& values, int type, int step);
struct PackedAnim {
    int frames = 1;
    std::vector<Bytes> channels; // parts x 6 channels (angles x, y, z, offsets x, y, z)
    bool unloaded = false;
};
// Two zero bytes follow the last body unless `exact`, where the chunk ends at
// the last body's last byte (when that is a whole word; padded otherwise).
PsxChunk PackedAnimChunk(const std::vector<PackedAnim>& anims, bool exact = false);
struct SeqAnim {
    std::string name;                                            // up to 8 characters
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frames; // {value, texture index}
};
PsxChunk SequencerChunk(const std::vector<SeqAnim>& anims);
struct WibbleEntry {
    std::uint32_t item = 0;
    std::int16_t uVel = 0, vVel = 0;
    std::int32_t frequency = 0;
    // 4 vertices {u, v, uAmpPhase, vAmpPhase} per face
    std::vector<std::uint8_t> faces;
};
PsxChunk WibbleChunk(const std::vector<WibbleEntry>& entries);
struct PulseEntry {
    std::uint8_t colour = 0;
    std::vector<std::uint8_t> keys; // r, g, b, interval per key
};
PsxChunk PulseChunk(const std::vector<PulseEntry>& entries);

// Collision fixtures: faces wound the way the line queries see their front
// (the side their normal points to).
struct ColFace {
    PsxVertex c[4]; // corners 0 to 3; a triangle leaves out corner 3
    PsxVertex n;    // the face normal, 4096 = 1.0
    std::uint16_t usage = 0;
    bool triangle = false;
    std::uint16_t flags = 0;           // face flags as written (0x80 written reads back clear)
    std::uint32_t colour = 0x00808080; // flat, red in the low byte
};
// A square of half size h in the plane y (model units, y down) facing up, centred on (x, z).
ColFace FloorSquare(std::int16_t y, std::int16_t h, std::int16_t x = 0, std::int16_t z = 0);
// A square of half size h in the plane x facing -x (seen by a line running along +x).
ColFace WallSquare(std::int16_t x, std::int16_t h);
// A quad through four corners (whole units, y down) in the order the line
// queries expect, its normal worked out from them: (c2 - c0) x (c1 - c0).
ColFace Face(std::array<PsxVertex, 4> c, std::uint32_t colour, std::uint16_t usage = 0, std::uint16_t flags = 0);
// A face running in x from (x0, y0) to (x1, y1), over z0..z1. Its front is
// on the side of (y1 - y0, x0 - x1): up when x grows, toward -x when the face
// rises upright.
ColFace AlongX(int x0, int y0, int x1, int y1, int z0, int z1, std::uint32_t colour = 0, std::uint16_t usage = 0,
               std::uint16_t flags = 0);
// The same running in z from (z0, y0) to (z1, y1), over x0..x1.
ColFace AlongZ(int z0, int y0, int z1, int y1, int x0, int x1, std::uint32_t colour = 0, std::uint16_t usage = 0,
               std::uint16_t flags = 0);
// The face seen from its other side.
ColFace Flip(ColFace f);
// A model of these faces, each with its own normal; box and radius bound the corners.
PsxModel CollisionModel(const std::vector<ColFace>& faces);

// A part-name file: one line per {part, name} with the key "<model>part_".
Bytes PshFile(const std::string& model, const std::vector<std::pair<std::string, std::string>>& parts);

} // namespace fixture

// ---- The model renderer's fixture scene ----
namespace fixture {

// A quad of four vertices in the plane through `corners` (0, 1, 2, 3 in the
// face order Quad uses), one normal and one face.
PsxModel RenderQuadModel(const PsxVertex corners[4], std::uint16_t faceFlags, std::uint32_t colour,
                         PsxVertex normal = {0, -4096, 0, 0});
// A 256-colour checker of two colours (15-bit, red in the low bits).
TextureRecordLayout RenderCheckerTexture(int size, std::uint32_t paletteChecksum, std::uint16_t a, std::uint16_t b);

// The level: item 0 floor (vertex colours, colour 0 pulsing), 1 wall (textured,
// tiled, wibbling), 2 textured gouraud panel, 3 semi-transparent panel, 4 and 5
// one level-of-detail chain near and far, 6 a lit panel. Models 4 and 5 form the
// chain; the far item shows the far model.
PsxFile RenderFixtureLevel();
// A two-part hierarchical model whose parts share a seam: part 0's lower
// vertices are stitch sources, part 1's upper vertices are their ghosts.
PsxFile RenderFixtureSkater();
// A sky model drawn as a background.
PsxFile RenderFixtureSky();
// A level of `faces` faces in a grid of items of 50-face models, for benchmarks.
PsxFile RenderBenchLevel(int faces);

} // namespace fixture
