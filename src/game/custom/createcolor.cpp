/*
 * Converts palettes of 15-bit colours plus a flag bit into hue, saturation and value, and writes
 * shifted and scaled versions back. Create_PaletteToHSV has to fill a buffer before the other
 * palette functions read it. Create_RecolorPalette only reads that buffer and overwrites the
 * palette, so repeated recolourings do not build on each other or gather rounding loss. The two
 * single-colour conversions do the arithmetic for both directions, and no state is kept between
 * calls.
 */
#include "game/custom/createcolor.h"

#include "render/pal.h"
#include "runtime/debug.h"

namespace {

constexpr int32_t kFull = 360 * kHsvOne;
constexpr int32_t kFraction = kHsvOne - 1;

// Keeps a factor just below 1.0. A saturation of exactly 1.0, which Create_RGBToHSV yields when
// the smallest channel is 0, and products above 1.0 from recolouring both end here.
int32_t Clamp(int32_t x) { return x < 0 ? 0 : x > kFraction ? kFraction : x; }

int PaletteColours(const S_Pal* palette) { return (palette->flags & PALETTE_16_ENTRY) ? 16 : 256; }

} // namespace

uint8_t Create_Min3(uint8_t a, uint8_t b, uint8_t c)
{
    const uint8_t m = a < b ? a : b;
    return m < c ? m : c;
}

uint8_t Create_Max3(uint8_t a, uint8_t b, uint8_t c)
{
    const uint8_t m = a > b ? a : b;
    return m > c ? m : c;
}

void Create_RGBToHSV(uint8_t r, uint8_t g, uint8_t b, int32_t* h, int32_t* s, int32_t* v)
{
    ASSERT_HERE(h != nullptr, "No pointer to H");
    ASSERT_HERE(s != nullptr, "No pointer to S");
    ASSERT_HERE(v != nullptr, "No pointer to V");
    if (!h || !s || !v)
        return;
    const int mn = Create_Min3(r, g, b), mx = Create_Max3(r, g, b);
    const int delta = mx - mn;
    *v = (mx << 20) >> 8;
    // Black leaves early because the saturation below divides by the largest channel.
    if (mx == 0) {
        *s = 0;
        *h = 0;
        return;
    }
    *s = int32_t((int64_t(delta) << 20) / mx);
    // A grey has no hue; 0 rather than a division by nothing.
    if (delta == 0) {
        *h = 0;
        return;
    }
    // Sectors are 60 degrees wide, with red at 0, green at 2 and blue at 4; d moves the hue up to
    // one sector either way. On equal channels red wins over green and green over blue.
    int sector = 4, d = r - g;
    if (mx == r) {
        sector = 0;
        d = g - b;
    } else if (mx == g) {
        sector = 2;
        d = b - r;
    }
    // Magenta (255, 0, 255) takes the red case with d = -255 and delta = 255, giving -60 degrees,
    // which the wrap below turns into 300.
    int32_t hue = (sector * kHsvOne + int32_t((int64_t(d) << 20) / delta)) * 60;
    if (hue < 0)
        hue += kFull;
    *h = hue;
}

void Create_HSVToRGB(int32_t h, int32_t s, int32_t v, uint8_t* r, uint8_t* g, uint8_t* b)
{
    ASSERT_HERE(r != nullptr, "No pointer to R");
    ASSERT_HERE(g != nullptr, "No pointer to G");
    ASSERT_HERE(b != nullptr, "No pointer to B");
    if (!r || !g || !b)
        return;
    // One turn is added at most and two are taken off, so hues from -360 to just under 1080
    // degrees end up in range.
    if (h < 0) {
        h += kFull;
        ASSERT_HERE(h >= 0, "Bad hue value %d", h >> 20);
    }
    for (int i = 0; i < 2 && h >= kFull; i++)
        h -= kFull;
    v = Clamp(v);
    s = Clamp(s);
    const uint8_t vb = uint8_t(v >> 12);
    if (s == 0) {
        *r = *g = *b = vb;
        return;
    }
    // Splits the hue into sector and fraction: 90 degrees gives 1.5, so sector 1 and f = 0.5.
    const int32_t t = h / 60;
    const int sector = t >> 20;
    const int32_t f = t & kFraction;
    // Factors are cut to 10 bits so that a product has 20 again, and the last shift leaves 8. With
    // v = 255/256 and s = 0.5, w is 1020 and p is 1020 * 512 >> 12 = 127.
    const int64_t w = v >> 10;
    const uint8_t p = uint8_t((w * ((kHsvOne - s) >> 10)) >> 12);
    const uint8_t q = uint8_t((w * ((kHsvOne - (s >> 10) * (f >> 10)) >> 10)) >> 12);
    const uint8_t tt = uint8_t((w * ((kHsvOne - (s >> 10) * ((kHsvOne - f) >> 10)) >> 10)) >> 12);
    // vb is the highest channel and p the lowest; the third one rises (tt) in even sectors and
    // falls (q) in odd ones.
    switch (sector) {
    case 0: *r = vb, *g = tt, *b = p; break;
    case 1: *r = q, *g = vb, *b = p; break;
    case 2: *r = p, *g = vb, *b = tt; break;
    case 3: *r = p, *g = q, *b = vb; break;
    case 4: *r = tt, *g = p, *b = vb; break;
    case 5: *r = vb, *g = p, *b = q; break;
    default: ASSERT_HERE(false, "Unknown color sector %d", sector);
    }
}

void Create_PaletteToHSV(S_Pal* palette, HSV_256* buffer)
{
    ASSERT_HERE(palette != nullptr, "Need rectangle of palette");
    ASSERT_HERE(buffer != nullptr, "No palette buffer");
    if (!palette || !buffer)
        return;
    uint16_t colours[256] = {};
    Pal_CopyToMemory(palette, colours);
    const int n = PaletteColours(palette);
    for (int i = 0; i < n; i++) {
        const uint16_t c = colours[i];
        HSV32& e = buffer->entry[i];
        // Red sits in the low five bits, then green, then blue. 31 becomes 248, not 255, which
        // matches the shift by 3 on the way back.
        Create_RGBToHSV(uint8_t((c & 31) << 3), uint8_t(((c >> 5) & 31) << 3), uint8_t(((c >> 10) & 31) << 3), &e.h,
                        &e.s, &e.v);
        e.bit15 = c & 0x8000;
    }
}

void Create_GetPaletteEntryHSV(int index, const HSV_256* buffer, int* hue, int* saturation, int* value)
{
    ASSERT_HERE(buffer != nullptr, "No source palette");
    // On a bad index or missing buffer the outputs keep what the caller had in them.
    if (!buffer || index < 0 || index >= 256)
        return;
    const HSV32& e = buffer->entry[index];
    if (hue)
        *hue = e.h >> 20;
    if (saturation)
        *saturation = int((int64_t(e.s) * 255) >> 20);
    if (value)
        *value = int((int64_t(e.v) * 255) >> 20);
}

void Create_RecolorPalette(S_Pal* palette, const HSV_256* buffer, int hue, int saturation, int value, int count)
{
    ASSERT_HERE(palette != nullptr, "Need rectangle of palette");
    ASSERT_HERE(buffer != nullptr, "No source palette to modify");
    if (!palette || !buffer)
        return;
    const int n = PaletteColours(palette);
    uint16_t colours[256] = {};
    // Entries from count on are converted and stored too, only without the adjustment.
    for (int i = 0; i < n; i++) {
        HSV32 e = buffer->entry[i];
        if (i < count) {
            e.h += hue * kHsvOne;
            // 128 * 8 is 1024, which undoes the shift by 10; 64 halves the channel and 256 doubles
            // it, with any excess clamped in Create_HSVToRGB.
            e.s = (e.s >> 10) * (saturation * 8);
            e.v = (e.v >> 10) * (value * 8);
        }
        uint8_t r = 0, g = 0, b = 0;
        Create_HSVToRGB(e.h, e.s, e.v, &r, &g, &b);
        int red = r >> 3;
        // No colour may become the all-zero (transparent) value.
        if (red == 0)
            red = 1;
        colours[i] = uint16_t((e.bit15 & 0x8000) | (b >> 3) << 10 | (g >> 3) << 5 | red);
    }
    Pal_StoreFromMemory(palette, colours);
}
