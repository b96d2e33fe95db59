/*
 * Builds the models and files of cars, a cone and a breakable pane in memory, out of the faces and
 * chunks of the psxfile helpers. A model gets its vertices first, then faces that name them by
 * index, then its bounds; a file then takes the models and the items that place them. Up is
 * negative y throughout, so heights are negated. The order of vertices, faces and models matters,
 * because other entries refer to them by number.
 */
#include "support/objectfiles.h"

namespace fixture {

namespace {

constexpr std::uint16_t kTextured = 0x0001;
constexpr std::uint16_t kGlass = 0x0040;
constexpr std::uint16_t kBreakable = 0x0008;

// An upright square of side 2h in the plane z = 0, corners 0 to 3, centred on (x, -h).
void AddUprightQuadVerts(PsxModel& m, std::int16_t x, std::int16_t h)
{
    // Corners 0 and 1 lie on y = 0, and 2 and 3 above them. Indices count from the model's first
    // vertex, so a second call on the same model adds corners 4 to 7.
    m.verts.push_back({std::int16_t(x - h), 0, 0, 0});
    m.verts.push_back({std::int16_t(x + h), 0, 0, 0});
    m.verts.push_back({std::int16_t(x - h), std::int16_t(-2 * h), 0, 0});
    m.verts.push_back({std::int16_t(x + h), std::int16_t(-2 * h), 0, 0});
}

PsxFace WithFlags(PsxFace f, std::uint16_t flags, std::uint16_t usage, std::uint32_t colour = 0x00406080)
{
    // The flags are added to those the face already has, while usage and colour are replaced. Only
    // a textured face has its texture and corner coordinates set here.
    f.flags |= flags;
    f.usage = usage;
    f.colour = colour;
    if (flags & kTextured) {
        f.texture = 0;
        const std::uint8_t uv[8] = {0, 0, 3, 0, 0, 3, 3, 3};
        for (int i = 0; i < 8; i++)
            f.uv[i] = uv[i];
    }
    return f;
}

} // namespace

const std::vector<std::string>& CarModelNames()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. The index is the object type less 213: type 215 gives entry 2, "c_bus".
    static const std::vector<std::string> names = {"c_taxi", "c_police", "c_bus", "c_cable",
                                                   "c_kart", "c_mar",    "c_bull"};
    return names;
}

PsxFile CarModelFile(int halfX, int height, int halfZ, bool extra)
{
    PsxFile f;
    // A box of five faces (the top and the four sides), its vertices in
    // sixteenths of a unit as a part of an animated model.
    PsxModel m;
    // With the default sizes x is 640, y is -2400 and z is 1600. The products must fit 16 bits, so
    // a half size can be 2047 at most.
    const std::int16_t x = std::int16_t(halfX * 16), y = std::int16_t(-height * 16), z = std::int16_t(halfZ * 16);
    // x changes fastest, then z, then y, so a corner's index is 4 for the base, plus 2 for the +z
    // side, plus 1 for the +x side. The quads below rely on this: {1, 3, 5, 7} is the +x side.
    for (const std::int16_t cy : {y, std::int16_t(0)})
        for (const std::int16_t cz : {std::int16_t(-z), z})
            for (const std::int16_t cx : {std::int16_t(-x), x})
                m.verts.push_back({cx, cy, cz, 0});
    m.normals = {{0, -4096, 0, 0}};
    const std::uint8_t quads[5][4] = {{0, 1, 2, 3}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}};
    const std::uint32_t colours[5] = {0x0020C0F0, 0x001090D0, 0x001090D0, 0x000060A0, 0x000060A0};
    // Each face twice, wound both ways, so that it shows from either side.
    for (int i = 0; i < 5; i++) {
        const std::uint8_t* q = quads[i];
        // Swapping the corners within each pair turns the winding round, which makes ten faces in
        // all.
        for (PsxFace face : {Quad(q[0], q[1], q[2], q[3]), Quad(q[1], q[0], q[3], q[2])}) {
            face.colour = colours[i];
            m.faces.push_back(face);
        }
    }
    // The bounds are in whole units, unlike the vertices, which are 16 times larger.
    m.box[0] = std::int16_t(-halfX), m.box[1] = std::int16_t(halfX);
    m.box[2] = std::int16_t(-height), m.box[3] = 0;
    m.box[4] = std::int16_t(-halfZ), m.box[5] = std::int16_t(halfZ);
    // The sum of the three sizes is never less than the distance to the farthest corner: 290
    // against about 185 for the defaults.
    m.radius = (halfX + height + halfZ) << 12;
    f.models.push_back(m);
    if (extra) {
        PsxModel thin = FlatModel();
        thin.box[0] = -4, thin.box[1] = 4;
        thin.box[4] = -4, thin.box[5] = 4;
        f.models.push_back(thin);
    }
    // One item and one pose per part, every part hanging from the first.
    const std::size_t parts = f.models.size();
    // Counted after the extra model is added, so that the poses, the hierarchy entries and the
    // items all agree with the number of models.
    RawAnim still;
    still.poses.resize(parts);
    f.chunks.push_back(RawAnimChunk({still}));
    f.chunks.push_back(HierChunk(std::vector<std::uint16_t>(parts, 0)));
    for (std::size_t i = 0; i < parts; i++)
        f.items.push_back({0, 0, 0, 0, std::uint16_t(i)});
    return f;
}

PsxModel ConeModel()
{
    PsxModel m;
    const std::int16_t h = kConeHalf;
    // Vertices 0 to 3 go round the base in order and 4 is the tip, so each side is two
    // neighbouring base corners and vertex 4. The base itself has no face.
    m.verts = {{std::int16_t(-h), 0, std::int16_t(-h), 0},
               {h, 0, std::int16_t(-h), 0},
               {h, 0, h, 0},
               {std::int16_t(-h), 0, h, 0},
               {0, std::int16_t(-kConeHeight), 0, 0}};
    m.normals = {{0, -2900, -2900, 0}, {2900, -2900, 0, 0}, {0, -2900, 2900, 0}, {-2900, -2900, 0, 0}};
    const std::uint8_t sides[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    // Each side twice, wound both ways, so that a toppled cone shows its inside too.
    for (int i = 0; i < 4; i++) {
        for (PsxFace f : {Triangle(sides[i][0], 4, sides[i][1]), Triangle(sides[i][1], 4, sides[i][0])}) {
            f.colour = 0x001070F0u; // orange, red in the low byte
            // Both windings of a side share its outward normal, so the normals must stay in the
            // order of the sides: side 0, between corners 0 and 1, faces -z.
            f.normal = std::uint16_t(i);
            m.faces.push_back(f);
        }
    }
    m.box[0] = std::int16_t(-h), m.box[1] = h;
    m.box[2] = std::int16_t(-kConeHeight), m.box[3] = 0;
    m.box[4] = std::int16_t(-h), m.box[5] = h;
    m.radius = (kConeHeight + h) << 12;
    return m;
}

PsxFile ConePropFile()
{
    PsxFile f;
    f.models.push_back(ConeModel());
    f.modelChecksums = {kConeChecksum};
    f.items.push_back({0, 0, 0, 0, 0});
    return f;
}

PsxModel TexturedThenGlassModel(int textured)
{
    PsxModel m;
    AddUprightQuadVerts(m, 0, 50);
    m.normals = {{0, 0, -4096, 0}};
    // The quads come first, so the glass triangle's index equals `textured`; with 0 it is face 0.
    for (int i = 0; i < textured; i++)
        m.faces.push_back(WithFlags(Quad(0, 1, 2, 3), kTextured, kBreakable));
    m.faces.push_back(WithFlags(Triangle(0, 1, 2), kGlass, kBreakable));
    return m;
}

PsxFile PaneItemFile()
{
    PsxFile f;
    AddTwoSmallTextures(f);
    PsxModel m;
    AddUprightQuadVerts(m, 0, 50);
    AddUprightQuadVerts(m, 200, 50);
    m.normals = {{0, 0, -4096, 0}};
    m.flags |= 0x0002;
    // These five faces must keep the order of the kPane enumerators, which serve as their indices.
    m.faces.push_back(WithFlags(Triangle(0, 1, 2), kGlass, kBreakable, 0x00C08040));
    m.faces.push_back(WithFlags(Quad(0, 1, 2, 3), kGlass, kBreakable, 0x00C08040));
    m.faces.push_back(WithFlags(Quad(4, 5, 6, 7), kTextured, kBreakable));
    m.faces.push_back(WithFlags(Triangle(4, 5, 6), kTextured, kBreakable));
    m.faces.push_back(WithFlags(Quad(0, 1, 2, 3), 0, 0));
    // The second square is centred on x = 200 with a half side of 50, hence the right edge at 250.
    m.box[0] = -50, m.box[1] = 250;
    m.box[2] = -100, m.box[3] = 0;
    m.box[4] = -1, m.box[5] = 1;
    f.models.push_back(m);
    PsxModel plain = FlatModel(2);
    f.models.push_back(plain);
    f.items.push_back({0, 1000, 0, 0, 0});
    f.items.push_back({0, 0, 0, 0, 1});
    return f;
}

} // namespace fixture
