/*
 * Makes the shop screens' models, pictures and fonts in code and writes them under data/. Panel
 * supplies the single-quad models of both the barrel and the truck, and WriteShopFiles puts the
 * built bytes and the flat placeholder pictures into the folder. Nothing is kept between calls.
 */
#include "support/storefiles.h"

#include <algorithm>

#include "support/bmpfile.h"
#include "support/fntfile.h"
#include "support/paletted.h"
#include "support/psxfile.h"

namespace fixture {

namespace {

// A quad of half width hw and half height hh, depth z toward the viewer,
// facing it; textured with texture `texture` over w x h texels when >= 0.
PsxModel Panel(int hw, int hh, int z, std::uint32_t colour, int texture, int w, int h)
{
    PsxModel m;
    const auto x = std::int16_t(hw), y = std::int16_t(hh), d = std::int16_t(z);
    m.verts = {{std::int16_t(-x), std::int16_t(-y), d, 0},
               {x, std::int16_t(-y), d, 0},
               {std::int16_t(-x), y, d, 0},
               {x, y, d, 0}};
    m.normals = {{0, 0, -4096, 0}};
    PsxFace f = Quad(0, 1, 2, 3);
    f.colour = colour;
    // A negative texture leaves the face plain, and w and h then go unused.
    if (texture >= 0) {
        f.flags = 0x0001;
        f.texture = std::uint32_t(texture);
        // Coordinates name the last texel, not the size: a width of 64 gives 63, and 256 still
        // fits the byte as 255.
        const auto u = std::uint8_t(w - 1), v = std::uint8_t(h - 1);
        const std::uint8_t uv[8] = {0, 0, u, 0, 0, v, u, v};
        std::copy(uv, uv + 8, f.uv);
    }
    m.faces.push_back(f);
    // One more than the largest extent, so the box encloses the quad in every direction. A barrel
    // side (40, 100, -56) gives 101.
    const std::int16_t r = std::int16_t(std::max({hw, hh, z < 0 ? -z : z}) + 1);
    // The box alternates low and high bounds, -r at even places and r at odd ones.
    for (int i = 0; i < 6; i++)
        m.box[i] = i % 2 ? r : std::int16_t(-r);
    // Twice r exceeds the distance to a box corner, about 1.73 r, so the sphere holds the whole
    // box. The shift by 12 makes it fixed point, 4096 to a unit.
    m.radius = (2 * r) << 12;
    return m;
}

void WritePicture(const TempDir& dir, const std::string& name, int w, int h, std::uint32_t colour)
{
    dir.write("data/" + name, DeckPicture(w, h, colour));
}

} // namespace

Bytes BarrelPsx(const std::vector<std::uint32_t>& checksums, int w, int h)
{
    PsxFile f;
    // A palette of its own for each side, as a deck picture brings its colours
    // into the palette of the texture it replaces.
    for (std::size_t i = 0; i < checksums.size(); i++) {
        // Five sides of a pentagon: the distance from its axis to a side.
        f.models.push_back(Panel(40, 100, -56, 0x00808080, int(i), w, h));
        // Item i shows model i, whose face uses texture i; models, items, checksums and textures
        // must therefore be added in the same order.
        f.items.push_back({0, 0, 0, 0, std::uint16_t(i)});
        f.textureChecksums.push_back(checksums[i]);
        TextureRecordLayout t;
        t.colours = 256;
        // Must equal the checksum given to PaletteRecord below, which ties this texture to its own
        // palette.
        t.paletteChecksum = std::uint32_t(0x2560 + i);
        t.index = std::uint32_t(i);
        t.width = w;
        t.height = h;
        // Every texel of side i has index 1 + i, the one palette entry filled in below, so each
        // side is a single flat colour.
        t.pixels.assign(std::size_t(w * h), std::uint8_t(1 + i));
        f.textures.push_back(t);
        std::vector<std::uint16_t> colours(256, 0);
        // Fills one of three five-bit colour fields: sides 0, 1 and 2 get 0x001F, 0x03E0 and
        // 0x7C00, and side 3 starts over with 0x001F.
        colours[1 + i] = std::uint16_t(0x1F << (i % 3 * 5));
        f.palettes256.push_back(PaletteRecord(std::uint32_t(0x2560 + i), colours));
    }
    return BuildPsx(f).bytes;
}

Bytes TruckPsx()
{
    PsxFile f;
    // Texture -1 keeps both parts untextured, so this file needs no checksums, textures or
    // palettes.
    f.models.push_back(Panel(30, 6, 0, 0x00C0C0C0, -1, 0, 0));
    f.models.push_back(Panel(40, 4, 0, 0x00404040, -1, 0, 0));
    f.items.push_back({0, 0, 0, 0, 0});
    f.items.push_back({0, 0, 0, 0, 1});
    return BuildPsx(f).bytes;
}

// Passing the same colour twice makes the two-colour picture flat.
Bytes DeckPicture(int w, int h, std::uint32_t colour) { return TwoColourPicture(w, h, colour, colour); }

void WriteShopFiles(const TempDir& dir, const std::vector<std::uint32_t>& barrelChecksums, int w, int h)
{
    dir.write("data/barrel.psx", BarrelPsx(barrelChecksums, w, h));
    dir.write("data/truck.psx", TruckPsx());
    // Takes the same w and h as the barrel's textures, so the placeholder deck matches the sides
    // in size.
    WritePicture(dir, "r7d__00z.bmp", w, h, 0x808080);
    for (const char* icon : {"r7eqicn1.bmp", "r7eqicn2.bmp", "r7eqicn3.bmp"})
        WritePicture(dir, icon, 8, 8, 0xFFFF00);
    for (const char* arrow :
         {"r7arrow1.bmp", "r7arrow2.bmp", "r7arrow4.bmp", "r7arrow5.bmp", "r7arrow6.bmp", "r7arrow7.bmp"})
        WritePicture(dir, arrow, 8, 8, 0x00FFFF);
    WritePicture(dir, "r7dots.bmp", 120, 6, 0x20A020);
    WritePicture(dir, "r7win6.bmp", 180, 40, 0x303060);
    WritePicture(dir, "r7crskw1.bmp", 32, 32, 0x603030);
    for (const char* prompt : {"r7prmpt0.bmp", "r7prmpt1.bmp", "r7prmpt2.bmp", "r7prmpt4.bmp", "r7prmpt5.bmp"})
        dir.write(std::string("data/") + prompt, TwoColourPicture(12, 12, 0xC0C0C0, 0x404040));
    dir.write("data/r7bgd5.bmp", TwoColourPicture(256, 128, 0x3060A0, 0x60A030));
    dir.write("data/r7bgd4.bmp", TwoColourPicture(256, 128, 0x6030A0, 0xA06030));
    // All five fonts get the same contents and differ only in file name.
    for (const char* font : {"r7font1.fnt", "r7font2.fnt", "r7menu1.fnt", "r7symbol.fnt", "r7skata2.fnt"})
        dir.write(std::string("data/") + font, MenuFont());
}

} // namespace fixture
