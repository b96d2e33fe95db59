/*
 * Builds the create-a-skater test data: model files with their part names, the option lists of
 * cretex.bin, and the pictures. DefaultCreateSkater assembles a complete skater, and
 * TexturedCreateSkater starts from that and points chosen faces at textures of its own.
 * SampleCretex and TexturedCretex fill option lists that Cretex turns into bytes. WriteCreateData
 * stores a skater and its options under fixed file names, while WriteTexturedPictures adds a
 * further set of pictures. Models, part names, poses and items are tied together only by their
 * position, so their order must stay in step.
 */
#include "support/createfiles.h"

#include <fstream>

#include "support/bmpfile.h"
#include "support/paletted.h"

namespace fixture {

namespace {

// An empty string becomes a single 0, the same byte that closes a section in Cretex, so a record
// that opens with an empty string looks like the section's end.
void Str(Bytes& b, const std::string& s)
{
    b += s;
    put8(b, 0);
}

// A quad part: corners top-left, top-right, bottom-left, bottom-right.
PsxModel Part(std::array<PsxVertex, 4> c, std::uint32_t colour, int texture = -1)
{
    PsxModel m;
    m.verts.assign(c.begin(), c.end());
    m.normals = {{0, 0, -4096, 0}};
    PsxFace f = Quad(0, 1, 2, 3);
    f.colour = colour;
    // Without a texture the face keeps only its flat colour. The coordinates follow the corner
    // order and span texels 0 to 3, the whole of a 4 by 4 texture.
    if (texture >= 0) {
        f.flags = 0x0001;
        f.texture = std::uint32_t(texture);
        const std::uint8_t uv[8] = {0, 0, 3, 0, 0, 3, 3, 3};
        std::copy(uv, uv + 8, f.uv);
    }
    m.faces.push_back(f);
    // Both start at 0, so the bounds take in the origin. One pair serves all three axes, which
    // makes the box a cube around the part.
    std::int16_t lo = 0, hi = 0;
    for (const PsxVertex& v : c)
        for (std::int16_t a : {v.x, v.y, v.z}) {
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
    for (int i = 0; i < 6; i++)
        m.box[i] = i % 2 ? hi : lo;
    // Twice the largest extent reaches past any corner, which is at most 1.74 times that extent
    // away. An 80 by 80 block gives 160, stored as 160 << 12.
    m.radius = (std::max<int>(-lo, hi) * 2) << 12;
    return m;
}

// A box of half sizes w and h; flags per corner (0 plain, 1 stitch, 2 ghost
// whose number stands in y).
PsxModel Block(int w, int h, std::uint32_t colour, std::array<int, 4> kinds = {}, std::array<int, 4> numbers = {},
               int texture = -1, int bottomW = -1)
{
    // A negative bottomW means a plain rectangle; any other value makes the lower edge wider or
    // narrower than the upper.
    if (bottomW < 0)
        bottomW = w;
    // y grows downwards, as the poses show with the head at -920 and the shoes at -30, so the top
    // corners take -h.
    std::array<PsxVertex, 4> c = {PsxVertex{std::int16_t(-w), std::int16_t(-h), 0, 0},
                                  PsxVertex{std::int16_t(w), std::int16_t(-h), 0, 0},
                                  PsxVertex{std::int16_t(-bottomW), std::int16_t(h), 0, 0},
                                  PsxVertex{std::int16_t(bottomW), std::int16_t(h), 0, 0}};
    for (int i = 0; i < 4; i++) {
        // A ghost corner gives up its own position: x and z become 0 and y carries the number of
        // the stitch corner it stands for. Part's bounds see that number as a coordinate, which
        // does no harm while it is smaller than the block.
        if (kinds[size_t(i)] == 2)
            c[size_t(i)] = {0, std::int16_t(numbers[size_t(i)]), 0, 2};
        else
            c[size_t(i)].flags = std::int16_t(kinds[size_t(i)]);
    }
    return Part(c, colour, texture);
}

Pose At(int x, int y)
{
    Pose p;
    p.t[0] = std::int16_t(x);
    p.t[1] = std::int16_t(y);
    return p;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    // Makes the skatedit folder when the first picture is written, so callers need only name the
    // data folder.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

Bytes Cretex(const CretexFile& f)
{
    Bytes b;
    // A section has no count, only this closing 0. Clearing its `closed` entry leaves the byte
    // out, and the next section's records then follow straight on. The numbers 0 to 5 are the
    // order in which the sections are written.
    const auto close = [&](int section) {
        if (f.closed[size_t(section)])
            put8(b, 0);
    };
    for (const CretexHead& h : f.heads) {
        Str(b, h.variant);
        Str(b, h.face);
        Str(b, h.cap);
        Str(b, h.display);
    }
    close(0);
    for (const CretexTorso& t : f.torsos) {
        Str(b, t.variant);
        // The family is one raw byte between two strings, so 0 here is a value and not an empty
        // string.
        put8(b, t.family);
        Str(b, t.shirt);
        Str(b, t.sleeve);
        Str(b, t.forearm);
        Str(b, t.display);
    }
    close(1);
    for (const CretexLegsOption& o : f.legsOptions) {
        Str(b, o.name);
        put8(b, o.shorts);
    }
    close(2);
    for (const CretexLegs& l : f.legs) {
        Str(b, l.variant);
        Str(b, l.pants);
        Str(b, l.display);
    }
    close(3);
    for (const CretexPlain& s : f.shins) {
        Str(b, s.texture);
        Str(b, s.display);
    }
    close(4);
    for (const CretexPlain& s : f.shoes) {
        Str(b, s.texture);
        Str(b, s.display);
    }
    close(5);
    return b;
}

CretexFile SampleCretex()
{
    CretexFile f;
    // An empty third string means no cap picture. The fifth entry names the fourth's face picture
    // in other letter case, and the "std" and "cap" variants both have a head model in
    // DefaultCreateSkater.
    f.heads = {
        {"std", "headskn1.bmp", "capblue0.bmp", "Red cap"},
        {"cap", "headskn1.bmp", "", "Bare light"},
        {"std", "headskn2.bmp", "capblue0.bmp", "Red cap mid"},
        {"std", "headskn2.bmp", "", "Bare mid"},
        {"cap", "HeadSkn2.BMP", "", "Bare mid 2"},
        {"std", "headskn3.bmp", "", "Bare dark"},
    };
    f.torsos = {
        {"std", 0, "shirt01.bmp", "sleeve01.bmp", "", "Tee"},
        {"std", 1, "shirt02.bmp", "sleeve01.bmp", "", "Tee two"},
        {"std", 0, "shirt03.bmp", "sleeve03.bmp", "forarm03.bmp", "Long sleeve"},
    };
    // "STD" differs from the legs variant "std" only in case, and "cargo" matches neither a legs
    // record here nor a model of DefaultCreateSkater.
    f.legsOptions = {{"STD", 1}, {"cargo", 0}};
    f.legs = {{"long", "pants01.bmp", "Jeans"}, {"std", "pants02.bmp", "Shorts"}};
    f.shins = {{"shins01.bmp", "Socks"}};
    f.shoes = {{"shoes01.bmp", "Skate shoes"}, {"shoes02.bmp", "High tops"}};
    return f;
}

CreateSkater DefaultCreateSkater()
{
    CreateSkater s;
    PsxFile& f = s.model;
    // The only way parts are added, so that index i means the same part in the models, the names
    // and the poses.
    const auto add = [&](const std::string& variant, const std::string& part, PsxModel m, Pose p) {
        f.models.push_back(std::move(m));
        s.parts.push_back({variant, part});
        s.poses.push_back(p);
    };
    const std::uint32_t skin = 0x006080C0;
    // Head, upper body, the "long" legs, the capped head, the "std" legs, the board.
    add("std", "head", Block(80, 80, skin, {}, {}, 0), At(0, -920));
    // The two top corners are the file's first stitch corners, numbers 0 and 1; the chest, added
    // next, hangs its bottom corners on them as ghosts.
    add("std", "stomach", Block(140, 80, 0x0040A040, {1, 1, 0, 0}, {}, -1, 150), At(0, -560));
    add("std", "chest", Block(80, 100, 0x00A04040, {0, 0, 2, 2}, {0, 0, 0, 1}, 1, 140), At(0, -740));
    for (int side : {-1, 1}) {
        const char* name = side < 0 ? "right_" : "left_";
        add("std", std::string(name) + "bicep", Block(30, 80, 0x00A04040), At(side * 200, -760));
        add("std", std::string(name) + "forearm", Block(25, 70, skin), At(side * 200, -600));
        add("std", std::string(name) + "hand", Block(30, 30, skin), At(side * 200, -490));
    }
    // Numbers count the stitch corners over the whole file in the order added. The stomach used 0
    // and 1, so the long legs take 2 to 5 and the std legs 6 to 9. A stitched part put in earlier
    // would shift every later number.
    int stitch = 2;
    const auto legs = [&](const std::string& variant, std::uint32_t colour) {
        add(variant, "pelvis", Block(150, 50, colour), At(0, -430));
        for (int side : {-1, 1}) {
            const char* name = side < 0 ? "left_" : "right_";
            add(variant, std::string(name) + "thigh", Block(50, 80, colour, {0, 0, 1, 1}, {}), At(side * 80, -300));
            // Its top corners are ghosts of the thigh's two bottom corners, so the thigh has to be
            // added first.
            add(variant, std::string(name) + "shin", Block(50, 80, colour, {2, 2, 0, 0}, {stitch, stitch + 1}, -1, 40),
                At(side * 80, -140));
            add(variant, std::string(name) + "shoe", Block(60, 30, 0x00202020), At(side * 80, -30));
            stitch += 2;
        }
    };
    legs("long", 0x00C08040);
    add("cap", "head", Block(80, 80, skin, {}, {}, 5), At(0, -920));
    legs("std", 0x0040C0C0);
    add("deck", "board", Block(250, 10, 0x00808080, {}, {}, 2), At(0, 40));
    add("deck", "front_wheel", Block(20, 20, 0x00F0F0F0), At(-180, 70));
    add("deck", "back_wheel", Block(20, 20, 0x00F0F0F0), At(180, 70));

    // Counted once all parts are in, as the items, the parents and the animation's poses each need
    // one entry per model.
    const int n = int(f.models.size());
    for (int i = 0; i < n; i++)
        f.items.push_back({0, 0, 0, 0, std::uint16_t(i)});
    // Every part hangs from the first, which is its own parent.
    std::vector<std::uint16_t> parents(size_t(n), 0);
    f.chunks.push_back(HierChunk(parents));
    RawAnim a;
    a.poses = s.poses;
    f.chunks.push_back(RawAnimChunk({a}));
    // Six one-colour textures on one palette, colour i + 1.
    std::vector<std::uint16_t> colours(16);
    // Three 5-bit fields below a set top bit; entry 1 is 0x8BC2. The low and high fields rise with
    // i while the middle one falls, so all 16 entries differ.
    for (int i = 0; i < 16; i++)
        colours[size_t(i)] = std::uint16_t(0x8000 | (i * 2) << 10 | (31 - i) << 5 | (i * 2));
    f.palettes16.push_back(PaletteRecord(0x7E16, colours));
    // Each texture is filled with its own palette entry, 1 to 6, so a drawn colour tells which
    // texture was used. The models refer to 0, 1, 2 and 5; the sixth belongs to the capped head.
    for (std::uint32_t i = 0; i < 6; i++) {
        f.textureChecksums.push_back(kCreateTexture + i);
        TextureRecordLayout t;
        t.colours = 16;
        t.paletteChecksum = 0x7E16;
        t.index = i;
        t.width = t.height = 4;
        t.pixels.assign(16, std::uint8_t(i + 1));
        f.textures.push_back(t);
    }
    return s;
}

CreateSkater TexturedCreateSkater()
{
    CreateSkater s = DefaultCreateSkater();
    PsxFile& f = s.model;
    const auto texture = [&](int index, int colours, int size, std::vector<std::uint16_t> palette) {
        // Fills the list up to `index` with copies of texture 0, so the indexes may be asked for
        // in any order. The checksum is pushed first, while the list's size still equals the new
        // texture's index.
        while (int(f.textures.size()) <= index) {
            f.textureChecksums.push_back(kCreateTexture + std::uint32_t(f.textures.size()));
            f.textures.push_back(f.textures[0]);
        }
        const std::uint32_t checksum = kTexturedPalette + std::uint32_t(index);
        if (colours == 16)
            f.palettes16.push_back(PaletteRecord(checksum, palette));
        else
            f.palettes256.push_back(PaletteRecord(checksum, palette));
        // Taken only after the loop above, because push_back may move the textures and leave an
        // earlier reference dangling.
        TextureRecordLayout& t = f.textures[size_t(index)];
        t.colours = colours;
        t.paletteChecksum = checksum;
        t.index = std::uint32_t(index);
        t.width = t.height = size;
        // Every pixel is 1, so the texture shows palette entry 1 alone, whatever its size.
        t.pixels.assign(size_t(size * size), 1);
    };
    const std::uint16_t red = 0x801F, blue = 0xFC00;
    texture(kTexFace, 16, 4, std::vector<std::uint16_t>(16, red));
    texture(kTexCap, 16, 2, std::vector<std::uint16_t>(16, red));
    std::vector<std::uint16_t> shirt(256, red);
    // Only entries 128 to 255 turn blue. The shirt's pixels are all 1, so it still shows red until
    // its pixels or palette change.
    std::fill(shirt.begin() + 128, shirt.end(), blue);
    texture(kTexShirt, 256, 4, shirt);
    for (int i = kTexSleeve; i <= kTexShoes; i++)
        texture(i, 16, 4, std::vector<std::uint16_t>(16, red));
    // The variant and part must exist: the lookup gives -1 for an unknown pair, and the index is
    // used as it comes.
    const auto use = [&](const std::string& variant, const std::string& part, int index) {
        const int m = CreateSkaterModel(s, variant, part);
        PsxFace& face = f.models[size_t(m)].faces[0];
        face.flags = 0x0001;
        face.texture = std::uint32_t(index);
        const std::uint8_t uv[8] = {0, 0, 3, 0, 0, 3, 3, 3};
        std::copy(uv, uv + 8, face.uv);
    };
    // The cap is a second face of the head.
    PsxModel& head = f.models[size_t(CreateSkaterModel(s, "std", "head"))];
    // The copy shares the first face's corners and coordinates, so both faces cover the same area
    // and differ only in texture.
    head.faces.push_back(head.faces[0]);
    head.faces.back().texture = kTexCap;
    use("std", "chest", kTexShirt);
    use("std", "left_bicep", kTexSleeve);
    use("std", "left_forearm", kTexForearm);
    use("std", "left_hand", kTexHand);
    // Both leg variants get the same textures. As with the arms, only the left side is changed and
    // the right keeps its flat colours.
    for (const char* legs : {"long", "std"}) {
        use(legs, "pelvis", kTexPelvis);
        use(legs, "left_thigh", kTexPants);
        use(legs, "left_shin", kTexShins);
        use(legs, "left_shoe", kTexShoes);
    }
    return s;
}

CretexFile TexturedCretex()
{
    CretexFile f;
    f.heads = {
        {"std", "headskn1.bmp", "capblue0.bmp", "Cap"},
        {"std", "headskn2.bmp", "", "Bare"},
        {"cap", "headskn1.bmp", "", "Capped model"},
    };
    // The first torso leaves the forearm string empty and the second fills it, so the list covers
    // both forms as well as both family values.
    f.torsos = {
        {"std", 0, "shirtaa0.bmp", "sleeveb0.bmp", "", "Tee"},
        {"std", 1, "shirtbb0.bmp", "sleeveb0.bmp", "forarmc0.bmp", "Long sleeve"},
    };
    f.legsOptions = {{"long", 0}, {"std", 1}};
    f.legs = {{"long", "pantsaa0.bmp", "Jeans"}, {"std", "pantsbb0.bmp", "Shorts"}};
    f.shins = {{"shinsaa0.bmp", "Socks"}};
    f.shoes = {{"shoeaaa0.bmp", "Shoes"}};
    return f;
}

void WriteTexturedPictures(const std::filesystem::path& data, int restBits)
{
    const auto picture = [&](const std::string& name, int bits, std::uint32_t colour) {
        BmpLayout b;
        b.width = 4;
        b.height = 4;
        b.bitsPerPixel = bits;
        // The whole table holds one colour, so pixel value 1 shows it at 4 or 8 bits. At 24 bits
        // Bmp would take the 1 itself as the colour, so restBits should be 4 or 8.
        b.palette.assign(size_t(1) << bits, colour);
        b.pixels.assign(16, 1);
        WriteFile(data / "skatedit" / name, Bmp(b));
    };
    // The shirts stay 8-bit whatever restBits says. 0xF8 has its low three bits clear, so it drops
    // to a 5-bit channel as 31 without loss.
    picture("shirtaa0.bmp", 8, 0x00F800);
    picture("shirtbb0.bmp", 8, 0x00F800);
    for (const char* name :
         {"headskn1.bmp", "headskn2.bmp", "headskn3.bmp", "handopn1.bmp", "handopn2.bmp", "handopn3.bmp"})
        picture(name, restBits, 0xE0B090);
    for (const char* name : {"capblue0.bmp", "sleeveb0.bmp", "forarmc0.bmp", "pantsaa0.bmp", "pantsbb0.bmp",
                             "shinsaa0.bmp", "shoelaa0.bmp", "shoesaa0.bmp"})
        picture(name, restBits, 0x0000F8);
}

int CreateSkaterModel(const CreateSkater& s, const std::string& variant, const std::string& part)
{
    // Returns the first exact match, case included. Both strings are needed, because "std" and
    // "cap" each have a part named "head".
    for (size_t i = 0; i < s.parts.size(); i++)
        if (s.parts[i].first == variant && s.parts[i].second == part)
            return int(i);
    return -1;
}

std::vector<std::pair<std::string, std::string>> AnimsFeParts()
{
    // The same 19 part names as in DefaultCreateSkater, in another order. Entry i names model i of
    // AnimsFe, so the two have to change together.
    const char* names[19] = {"back_wheel",  "front_wheel",  "board",      "right_shoe", "right_shin",
                             "right_thigh", "left_shoe",    "left_shin",  "left_thigh", "pelvis",
                             "left_hand",   "left_forearm", "left_bicep", "right_hand", "right_forearm",
                             "right_bicep", "chest",        "stomach",    "head"};
    std::vector<std::pair<std::string, std::string>> parts;
    for (const char* n : names)
        parts.push_back({"fe", n});
    return parts;
}

PsxFile AnimsFe()
{
    PsxFile f;
    RawAnim a;
    for (int i = 0; i < 19; i++) {
        f.models.push_back(FlatModel());
        f.items.push_back({0, 0, 0, 0, std::uint16_t(i)});
        // Each part gets its own height, from 0 down to -900 in steps of 50, so a pose given to
        // the wrong part shows up.
        a.poses.push_back(At(0, -50 * i));
    }
    std::vector<std::uint16_t> parents(19, 0);
    f.chunks.push_back(HierChunk(parents));
    f.chunks.push_back(RawAnimChunk({a}));
    return f;
}

void WriteCreateData(const std::filesystem::path& data, const CreateSkater& skater, const CretexFile& cretex)
{
    WriteFile(data / "rq7def.psx", BuildPsx(skater.model).bytes);
    // The part names are listed in model order, as DefaultCreateSkater's `add` keeps them; that
    // order is the link to the models in the .psx file.
    WriteFile(data / "rq7def.psh", PshFile("rq7def", skater.parts));
    WriteFile(data / "anims_fe.psx", BuildPsx(AnimsFe()).bytes);
    WriteFile(data / "anims_fe.psh", PshFile("anims_fe", AnimsFeParts()));
    WriteFile(data / "cretex.bin", Cretex(cretex));
    // Only these four pictures are written, though SampleCretex names more. WriteTexturedPictures
    // also writes headskn1.bmp to the same folder, so whichever runs last decides its content.
    const std::pair<const char*, std::uint32_t> pictures[] = {
        {"headskn1.bmp", 0xE0B090}, {"shirt01.bmp", 0x2040C0}, {"shirt02.bmp", 0xC02020}, {"pants01.bmp", 0x303060}};
    for (const auto& [name, colour] : pictures)
        WriteFile(data / "skatedit" / name, TwoColourPicture(16, 16, colour, 0x000000));
}

} // namespace fixture
