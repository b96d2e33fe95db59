/*
 * Draws polygons and lines into a 16-bit surface by way of span lists, one pair for each screen
 * row. Between BeginScene and EndScene a draw call converts and clips its vertices, turns the
 * shape into one span per row, and cuts each span against the opaque spans already there, so the
 * earlier opaque primitive keeps the pixel whatever the depths say. EndScene then fills the opaque
 * spans and, over them, the transparent ones. Startup has to come first, because it allocates the
 * span pool and builds the colour tables. Spans keep pointers to their textures, so the texture
 * entries must last until EndScene.
 */
#include "pc/softrend.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pc/d3dtex.h"
#include "platform/reset.h"

SSoftrendState gSoftrend;

// These names are bound to the members of gSoftrend for good, so assigning a fresh value to
// gSoftrend also clears what is seen through them.
SoftTableEntry (&modulateTable)[32][256] = gSoftrend.modulateTable;
SoftTableEntry (&blendTable)[4][32][32] = gSoftrend.blendTable;
D3DTextureListEntry& testTexture = gSoftrend.testTexture;

namespace {

// The budget of spans for one frame. Once it is used up, further spans are dropped and the rest of
// the frame goes on without them.
constexpr int kSpanPoolSize = 384000;
// Every vertex a clipped polygon can have: the largest polygon the renderer
// hands over, plus one for each of the four screen edges.
constexpr int kClipVerts = MAXDXPOLYVERTS + 4;

// The opaque list is sorted by x and its spans never overlap, which insertSpan relies on. The
// transparent list has the newest span first, and its spans may overlap.
struct RowLists {
    SoftSpan* opaque;
    SoftSpan* transparent;
};

struct State {
    // Frame state; the sizes are -1 until start-up.
    uint8_t* surface = nullptr;
    int width = -1, height = -1, pitch = -1;
    // True only from a successful BeginScene to EndScene; drawing calls outside that stretch do
    // nothing.
    bool inFrame = false;

    RowLists* rows = nullptr; // heap
    int rowCount = 0;

    // Taken in order, emptied each frame; allocated once (heap).
    SoftSpan* pool = nullptr;
    // Pool records below this index belong to the current frame.
    int poolUsed = 0;

    // The texels of testTexture, whose texData points here after start-up.
    uint16_t testTexels[64 * 64] = {};
};
State gState;

// Float to int, truncating; values out of range (and NaN) saturate instead of
// being undefined.
inline int32_t truncInt(float f)
{
    // NaN fails both comparisons here and the one below, so it ends as INT32_MIN. The lowest int
    // fails the strict test too, but gets the same value below.
    if (f > -2147483648.0f && f < 2147483648.0f)
        return int32_t(f);
    return f > 0.0f ? INT32_MAX : INT32_MIN;
}
inline int32_t truncInt(double f)
{
    // A double can hold fractions just under the lowest int, so the bound is one lower than for
    // float: -2147483648.5 still truncates to a valid int.
    if (f > -2147483649.0 && f < 2147483648.0)
        return int32_t(f);
    return f > 0.0 ? INT32_MAX : INT32_MIN;
}
// Shifts as unsigned, because a signed left shift of a negative or too large value can be
// undefined; bits pushed past the top are lost.
inline int32_t shl(int32_t v, int n) { return int32_t(uint32_t(v) << n); }

// Positions that are not numbers (or not finite) have no pixels: such a
// primitive is dropped before any of its arithmetic.
bool finiteXY(const SoftVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A texture with holes counts as transparent even without blending: the texels it skips must let
// later spans behind it show, so it may not claim its pixels.
bool isTransparent(long flags) { return (flags & (SOFT_SEMITRANS | SOFT_HOLES)) != 0; }

// Keeps the top 5, 6 and 5 bits of red, green and blue: 0x00FF8040 gives 31, 32 and 8, packed as
// 0xFC08.
uint16_t pack565(uint32_t c) { return uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31)); }

SoftVertex toSoft(const VERTEX& in)
{
    // The colour is kept twice: packed for flat fills, and as floats from 0 to 1 for
    // interpolation. u and v stay 0 unless the textured overload sets them.
    SoftVertex v{};
    v.x = in.x, v.y = in.y, v.z = in.z, v.rhw = in.rhw;
    v.colour = in.rgba;
    v.red = float((in.rgba >> 16) & 255) / 255.0f;
    v.blue = float(in.rgba & 255) / 255.0f;
    v.green = float((in.rgba >> 8) & 255) / 255.0f;
    v.alpha = float(in.rgba >> 24) / 255.0f;
    return v;
}

SoftVertex toSoft(const VERTEXUV& in)
{
    SoftVertex v = toSoft(VERTEX{in.x, in.y, in.z, in.rhw, in.rgba});
    v.u = in.u, v.v = in.v;
    return v;
}

// ---- Blending ----

inline uint16_t blend(int mode, uint16_t d, unsigned fr, unsigned fg, unsigned fb)
{
    // Entries are already shifted into their 5-6-5 places, so OR joins them. Green is looked up
    // with its top five bits on both sides, and the table gives back six.
    const SoftTableEntry(&t)[32][32] = blendTable[mode];
    return uint16_t(t[d >> 11][fr & 31].red | t[(d >> 6) & 31][fg & 31].green | t[d & 31][fb & 31].blue);
}

// Bits 4 and 5 of the flags select the first index of blendTable, so the result is 0 to 3: flags
// 0x20 give mode 2.
inline int blendMode(long flags) { return int((flags >> 4) & 3); }

// ---- Span pool ----

SoftSpan* takeSpan()
{
    // A null result means that the caller must drop its span. A record that is handed out still
    // holds old contents, so every field has to be set before use.
    if (!gState.pool || gState.poolUsed >= kSpanPoolSize)
        return nullptr;
    return &gState.pool[gState.poolUsed++];
}

// Only the most recently taken record can go back; any other stays used until
// the frame ends.
void giveBack(SoftSpan* s)
{
    if (gState.poolUsed > 0 && s == &gState.pool[gState.poolUsed - 1])
        --gState.poolUsed;
}

// ---- Span cutting ----

void lerpAttributes(SoftVertex& out, const SoftVertex& from, const SoftVertex& to, float t, long flags)
{
    // Only the attributes named by the flags are computed; the rest of out stays as it was, which
    // is why the cutting functions pass in a copy of the end being replaced. The vertex x is not
    // updated by a cut, so fills must go by firstX and width.
    if (flags & SOFT_TEXTURED) {
        out.u = from.u + (to.u - from.u) * t;
        out.v = from.v + (to.v - from.v) * t;
        if (flags & SOFT_PERSPECTIVE)
            out.rhw = from.rhw + (to.rhw - from.rhw) * t;
    }
    if (flags & SOFT_GOURAUD) {
        out.red = from.red + (to.red - from.red) * t;
        out.green = from.green + (to.green - from.green) * t;
        out.blue = from.blue + (to.blue - from.blue) * t;
    }
}

// Moves the span's start to a; false (span to be dropped) when a lies outside
// it or nothing would be left.
bool cutStart(SoftSpan* s, int a)
{
    // The refused cases also keep the division below from having a zero divisor, since an empty
    // span cannot pass them.
    if (a < s->firstX || a > s->endX || a == s->endX)
        return false;
    // Measured back from the right end: for a span from 10 to 20 cut at 12, t is -8 / -10 = 0.8,
    // so the new left end takes 80% of the old left and 20% of the right, and the width becomes 8.
    const float t = float(a - s->endX) / float(s->firstX - s->endX);
    SoftVertex left = s->left;
    lerpAttributes(left, s->right, s->left, t, s->flags);
    s->left = left;
    s->firstX = a;
    s->width = s->endX - a;
    return true;
}

bool cutEnd(SoftSpan* s, int a)
{
    if (a < s->firstX || a > s->endX || a == s->firstX)
        return false;
    // Measured from the left end: for a span from 10 to 20 cut at 12, t is 0.2. The resulting
    // right end holds the attributes at a, which insertSpan reuses as the start of the remainder.
    const float t = float(a - s->firstX) / float(s->endX - s->firstX);
    SoftVertex right = s->right;
    lerpAttributes(right, s->left, s->right, t, s->flags);
    s->right = right;
    s->endX = a;
    s->width = a - s->firstX;
    return true;
}

// ---- Row lists ----

void pushTransparent(RowLists& row, SoftSpan* n)
{
    // Adding at the head makes EndScene fill the newest span first. When primitives are drawn
    // nearest first, the layers of a row therefore blend from back to front.
    n->prev = nullptr;
    n->next = row.transparent;
    if (row.transparent)
        row.transparent->prev = n;
    row.transparent = n;
}

void insertBefore(RowLists& row, SoftSpan* s, SoftSpan* n)
{
    n->next = s;
    n->prev = s->prev;
    if (s->prev)
        s->prev->next = n;
    else
        row.opaque = n;
    s->prev = n;
}

// Needs no row argument, because n lands behind s and so cannot become the head of the list.
void insertAfter(SoftSpan* s, SoftSpan* n)
{
    n->prev = s;
    n->next = s->next;
    if (s->next)
        s->next->prev = n;
    s->next = n;
}

// Opaque spans take the pixels no earlier span of the row has; transparent
// ones are cut the same way but leave the pixels free for later spans.
void insertSpan(SoftSpan* n)
{
    // The row is not tested here; makeSpan has already checked y against the screen height.
    RowLists& row = gState.rows[n->y];
    const bool transparent = isTransparent(n->flags);
    if (!row.opaque) {
        if (transparent) {
            pushTransparent(row, n);
        } else {
            n->next = n->prev = nullptr;
            row.opaque = n;
        }
        return;
    }
    // Walks the sorted opaque spans from left to right. n is the part of the new span not yet
    // placed, and everything left of it has been dealt with.
    SoftSpan* s = row.opaque;
    while (s) {
        // n ends before s begins, so it lies wholly in the gap in front of s, and the sorted order
        // means no later span can cover it.
        if (n->endX <= s->firstX) {
            if (transparent)
                pushTransparent(row, n);
            else
                insertBefore(row, s, n);
            return;
        }
        // n sticks out to the left of s. With s from 10 to 20 and n from 5 to 30, the piece 5 to
        // 10 is placed now and the rest, 10 to 30, goes on; the code below then trims that to 20
        // to 30.
        if (n->firstX < s->firstX) {
            SoftSpan* rest = nullptr;
            if (n->endX > s->endX) {
                // The copy has to be made before cutEnd changes n. If the pool is empty, only the
                // part to the left of s is kept.
                rest = takeSpan();
                if (rest)
                    *rest = *n;
            }
            if (!cutEnd(n, s->firstX))
                return;
            if (transparent)
                pushTransparent(row, n);
            else
                insertBefore(row, s, n);
            if (!rest)
                return;
            // The remainder starts with the attributes cutEnd has just computed at this x, so
            // colour and texture run on across the split.
            rest->left = n->right;
            rest->firstX = s->firstX;
            rest->width = rest->endX - rest->firstX;
            n = rest;
        }
        // Spans that touch leave no gap between them, so a run of them is treated as one and s
        // moves to its last member. n may now start left of s, but the run covers that part.
        while (s->next && s->next->firstX == s->endX)
            s = s->next;
        if (n->firstX >= s->endX) {
            if (!s->next) {
                if (transparent)
                    pushTransparent(row, n);
                else
                    insertAfter(s, n);
                return;
            }
            s = s->next;
            continue;
        }
        // The run hides all that is left of n. n is the newest record at this point, so its slot
        // really is freed, and hidden spans use up no pool space.
        if (n->endX <= s->endX) {
            giveBack(n);
            return;
        }
        // What remains starts where the run ends. Any next span begins further right, so the loop
        // goes on with a real gap in front of it.
        if (!cutStart(n, s->endX))
            return;
        if (!s->next) {
            if (transparent)
                pushTransparent(row, n);
            else
                insertAfter(s, n);
            return;
        }
        s = s->next;
    }
}

// What all spans of one primitive share; makeSpan copies it into each record.
struct SpanStyle {
    long flags;
    float depth;
    // Its format depends on the fill: packed 5-6-5 for fillSpanFlat, eight bits a channel for
    // fillSpanTextured. The Gouraud fills do not read it.
    int colour;
    D3DTextureListEntry* texture;
    SoftSpanFill fill;
};

// A span of row y between two vertex states; a right end left of the left
// end, or a row off the screen, drops it.
void makeSpan(const SpanStyle& style, const SoftVertex& left, const SoftVertex& right, int y)
{
    if (right.x < left.x || y < 0 || y >= gState.height)
        return;
    SoftSpan* s = takeSpan();
    if (!s)
        return;
    s->flags = style.flags;
    s->left = left;
    s->right = right;
    s->y = y;
    s->depth = style.depth;
    s->colour = style.colour;
    s->texture = style.texture;
    s->fill = style.fill;
    // A span covers firstX up to but not including endX: ends at 3.7 and 8.2 give 3 and 8, so
    // pixels 3 to 7. Neighbouring shapes that share an edge thus do not both claim the pixel
    // there.
    s->firstX = truncInt(left.x);
    s->endX = truncInt(right.x);
    // Rounding in the edge steps can carry an end a hair past the screen; no
    // span may write outside its row.
    if (s->firstX < 0)
        s->firstX = 0;
    if (s->endX > gState.width)
        s->endX = gState.width;
    if (s->endX < s->firstX) {
        giveBack(s);
        return;
    }
    s->width = s->endX - s->firstX;
    // Ends within one pixel, such as 4.2 and 4.9, still get that pixel, which keeps thin shapes
    // and vertical lines visible. At the right border there is no pixel to give, so the span is
    // dropped.
    if (s->width == 0) {
        if (s->firstX < gState.width) {
            s->width = 1;
            s->endX = s->firstX + 1;
        } else {
            giveBack(s);
            return;
        }
    }
    insertSpan(s);
}

// ---- Polygons ----

int outcode(const SoftVertex& v)
{
    // The bit for each side is 1 << plane in the numbering that inside and crossing use, and
    // clipPolygon depends on this match.
    int c = 0;
    if (v.x < 0.0f)
        c |= 1;
    if (v.x >= float(gState.width))
        c |= 2;
    if (v.y < 0.0f)
        c |= 4;
    if (v.y >= float(gState.height))
        c |= 8;
    return c;
}

// The plane's side test and crossing point: planes 0 to 3 are x = 0,
// x = width, y = 0, y = height.
bool inside(const SoftVertex& v, int plane)
{
    switch (plane) {
    case 0: return v.x >= 0.0f;
    case 1: return v.x < float(gState.width);
    case 2: return v.y >= 0.0f;
    default: return v.y < float(gState.height);
    }
}

SoftVertex crossing(const SoftVertex& a, const SoftVertex& b, int plane, long flags)
{
    // Starts zeroed and never sets the packed colour, so flat primitives must put their colour
    // back after clipping.
    SoftVertex out{};
    // Points on the far planes land exactly on width or height, which inside would reject. This
    // does no harm, as span ends and the bottom row are exclusive.
    const float at = plane == 1 ? float(gState.width) : plane == 3 ? float(gState.height) : 0.0f;
    float t;
    if (plane < 2) {
        // Callers pass one point inside the plane and one outside, so the two coordinates differ
        // and the divisor is not zero. The same holds for y below.
        t = (at - a.x) / (b.x - a.x);
        out.x = at;
        out.y = a.y + (b.y - a.y) * t;
    } else {
        t = (at - a.y) / (b.y - a.y);
        out.y = at;
        out.x = a.x + (b.x - a.x) * t;
    }
    if (flags & SOFT_TEXTURED) {
        out.rhw = a.rhw + (b.rhw - a.rhw) * t;
        out.u = a.u + (b.u - a.u) * t;
        out.v = a.v + (b.v - a.v) * t;
    }
    if (flags & SOFT_GOURAUD) {
        out.red = a.red + (b.red - a.red) * t;
        out.green = a.green + (b.green - a.green) * t;
        out.blue = a.blue + (b.blue - a.blue) * t;
        out.alpha = a.alpha + (b.alpha - a.alpha) * t;
    }
    return out;
}

// Sutherland-Hodgman against the screen edges; the vertex count left, below 3
// when the polygon is dropped.
int clipPolygon(SoftVertex* v, int n, long flags)
{
    // A bit left in all means that every vertex lies beyond the same edge, so nothing can show. No
    // bit in any means that the polygon is wholly on screen and needs no work.
    int all = 0xF, any = 0;
    for (int i = 0; i < n; ++i) {
        const int c = outcode(v[i]);
        all &= c;
        any |= c;
    }
    if (all)
        return 0;
    if (!any)
        return n;
    SoftVertex out[kClipVerts];
    for (int plane = 0; plane < 4; ++plane) {
        // Crossings lie between existing vertices, so a plane that no vertex was beyond at the
        // start cannot be passed by a new one either.
        if (!(any & (1 << plane)))
            continue;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const SoftVertex& cur = v[i];
            const SoftVertex& next = v[(i + 1) % n];
            const bool curIn = inside(cur, plane), nextIn = inside(next, plane);
            // A polygon that is not convex can gain more than one vertex per
            // edge; one that would not fit is dropped.
            if (m + (curIn ? 1 : 0) + (curIn != nextIn ? 1 : 0) > kClipVerts)
                return 0;
            if (curIn)
                out[m++] = cur;
            if (curIn != nextIn)
                out[m++] = crossing(cur, next, plane, flags);
        }
        if (m < 3)
            return 0;
        // The result becomes the input for the next plane. It can be longer than the original
        // polygon, so the caller's array must have room for kClipVerts vertices whatever n is.
        std::memcpy(v, out, sizeof(SoftVertex) * size_t(m));
        n = m;
    }
    return n;
}

// Used after clipping, when y is no longer negative, so truncation is the same as rounding down.
int wholeY(const SoftVertex& v) { return truncInt(v.y); }

// Follows one side of a polygon from the top down. scanConvert runs two of them, in opposite
// directions round the vertices, and the space between them is the span.
struct Walker {
    SoftVertex v;  // the state at the current row
    SoftVertex dv; // steps per row (x and the used attributes)
    int at;        // index of the edge's end vertex
    int endRow;
};

void setupEdge(Walker& w, const SoftVertex& s, const SoftVertex& e, int endIndex, long flags)
{
    w.v = s;
    w.at = endIndex;
    w.endRow = wholeY(e);
    // Steps are counted in whole rows, with no correction for fractions of a row: from (10, 2.6)
    // to (20, 7.1) is rows 2 to 7, so dy is 5 and x moves by 2 a row.
    const float dy = float(w.endRow - wholeY(s));
    w.dv = SoftVertex{};
    if (dy <= 0.0f)
        return; // an edge within one row is left before it is stepped
    w.dv.x = (e.x - s.x) / dy;
    if (flags & SOFT_TEXTURED) {
        w.dv.u = (e.u - s.u) / dy;
        w.dv.v = (e.v - s.v) / dy;
        if (flags & SOFT_PERSPECTIVE)
            w.dv.rhw = (e.rhw - s.rhw) / dy;
    }
    if (flags & SOFT_GOURAUD) {
        w.dv.red = (e.red - s.red) / dy;
        w.dv.green = (e.green - s.green) / dy;
        w.dv.blue = (e.blue - s.blue) / dy;
    }
}

void stepWalker(Walker& w, long flags)
{
    w.v.x += w.dv.x;
    if (flags & SOFT_TEXTURED) {
        w.v.u += w.dv.u;
        w.v.v += w.dv.v;
        if (flags & SOFT_PERSPECTIVE)
            w.v.rhw += w.dv.rhw;
    }
    if (flags & SOFT_GOURAUD) {
        w.v.red += w.dv.red;
        w.v.green += w.dv.green;
        w.v.blue += w.dv.blue;
    }
}

void scanConvert(const SoftVertex* v, int n, const SpanStyle& style)
{
    // Finds the highest vertex, where both walkers start, and the lowest row. Among vertices of
    // the same row the leftmost wins.
    int top = 0, bottom = wholeY(v[0]);
    for (int i = 1; i < n; ++i) {
        const int y = wholeY(v[i]), topY = wholeY(v[top]);
        if (y < topY || (y == topY && truncInt(v[i].x) < truncInt(v[top].x)))
            top = i;
        if (y > bottom)
            bottom = y;
    }
    const int topRow = wholeY(v[top]);
    // bottom is exclusive, so it may equal the height. A polygon whose vertices all fall in one
    // row, say y 4.2 to 4.9, produces no spans.
    if (bottom > gState.height || bottom < topRow || topRow < 0)
        return;
    const long flags = style.flags;
    Walker a, b;
    int movesA = 0, movesB = 0;
    // Adding n before subtracting keeps the index from going negative when top is 0.
    const int prevOfTop = (top + n - 1) % n, nextOfTop = (top + 1) % n;
    setupEdge(a, v[top], v[prevOfTop], prevOfTop, flags);
    setupEdge(b, v[top], v[nextOfTop], nextOfTop, flags);
    for (int y = topRow; y < bottom; ++y) {
        // A walker goes round the polygon at most once; one that cannot find
        // an edge reaching below this row ends the polygon.
        while (a.endRow <= y) {
            if (++movesA >= n)
                return;
            const int next = (a.at + n - 1) % n;
            // Starting again from the vertex itself discards the rounding error gathered along the
            // finished edge. Level edges, and edges that lead upwards, end at or above this row
            // and are passed over by the loop.
            setupEdge(a, v[a.at], v[next], next, flags);
        }
        while (b.endRow <= y) {
            if (++movesB >= n)
                return;
            const int next = (b.at + 1) % n;
            setupEdge(b, v[b.at], v[next], next, flags);
        }
        // Which walker is on the left depends on the winding and may change on the way down, so it
        // is decided for each row; both windings are drawn.
        if (a.v.x <= b.v.x)
            makeSpan(style, a.v, b.v, y);
        else
            makeSpan(style, b.v, a.v, y);
        stepWalker(a, flags);
        stepWalker(b, flags);
    }
}

bool frameReady() { return gState.inFrame && gState.surface && gState.rows && gState.width > 0 && gState.height > 0; }

bool textureUsable(const D3DTextureListEntry* t) { return t && t->texData && t->width > 0 && t->height > 0; }

template <class Vertex>
void drawPolygon(const Vertex* in, int n, float depth, long flags, D3DTextureListEntry* texture, bool gouraud,
                 SoftSpanFill fill)
{
    // The count comes with the record: anything the clip buffer cannot hold is not drawn.
    if (!frameReady() || !in || n < 3 || n > MAXDXPOLYVERTS)
        return;
    SoftVertex v[kClipVerts];
    for (int i = 0; i < n; ++i) {
        v[i] = toSoft(in[i]);
        if (!finiteXY(v[i]))
            return;
    }
    if (gouraud)
        flags |= SOFT_GOURAUD;
    if (texture) {
        // Texturing is decided by the texture argument. An entry not marked opaque sends its spans
        // to the transparent list through SOFT_HOLES.
        flags |= SOFT_TEXTURED;
        if (!texture->isOpaque)
            flags |= SOFT_HOLES;
    }
    n = clipPolygon(v, n, flags);
    if (n < 3)
        return;
    // Finite but huge coordinates can overflow while crossings are computed, so the positions are
    // tested again after clipping.
    for (int i = 0; i < n; ++i)
        if (!finiteXY(v[i]))
            return;
    // Clipping may have replaced the first vertex by a crossing, whose packed colour is 0.
    if (!gouraud)
        v[0].colour = in[0].rgba;
    SpanStyle style{flags, depth, 0, texture, fill};
    if (!gouraud)
        style.colour = texture ? int(v[0].colour) : int(pack565(v[0].colour));
    scanConvert(v, n, style);
}

// ---- Fill helpers ----

// 8.16 accumulators of the three channels, stepped per pixel.
struct GouraudSteps {
    int32_t r, g, b, dr, dg, db;
};

GouraudSteps gouraudSteps(const SoftSpan* s)
{
    // 16711680 is 255 * 65536, which takes a 0 to 1 channel to 8.16 in one step. Red going from 0
    // to 1 over 10 pixels steps by 1671168, or 25.5 levels, so the last pixel gets 229.5 and the
    // full value would fall just past the end. The width is at least 1 for any span in a list.
    const double k = 16711680.0 / double(s->width);
    GouraudSteps c;
    c.r = shl(truncInt(s->left.red * 255.0f), 16);
    c.g = shl(truncInt(s->left.green * 255.0f), 16);
    c.b = shl(truncInt(s->left.blue * 255.0f), 16);
    c.dr = truncInt(double(s->right.red - s->left.red) * k);
    c.dg = truncInt(double(s->right.green - s->left.green) * k);
    c.db = truncInt(double(s->right.blue - s->left.blue) * k);
    return c;
}

inline void stepGouraud(GouraudSteps& c)
{
    // Adding as unsigned makes an overflow wrap round instead of being undefined.
    c.r = int32_t(uint32_t(c.r) + uint32_t(c.dr));
    c.g = int32_t(uint32_t(c.g) + uint32_t(c.dg));
    c.b = int32_t(uint32_t(c.b) + uint32_t(c.db));
}

int shiftFor(int width)
{
    // Gives the base-two logarithm for a power of two, so 64 gives 6. The limit of 30 keeps the
    // shift within a signed int.
    int s = 0;
    while (s < 30 && (1 << s) < width)
        ++s;
    return s;
}

// v & (v - 1) removes the lowest set bit, leaving zero when there was just one: 64 & 63 is 0,
// while 96 & 95 is 64.
bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Walks a span's texels in order and hands each with its pixel to `pixelFn`.
// Power-of-two textures wrap with masks; any other size wraps by division so
// no fetch leaves the texels.
template <class PixelFn>
void walkTexels(const SoftSpan* s, uint16_t* pixel, PixelFn pixelFn)
{
    const D3DTextureListEntry* t = s->texture;
    // Tested again because fills run at EndScene, when the entry may have lost the texels it had
    // at the draw call.
    if (!textureUsable(t))
        return;
    const auto* tex = static_cast<const uint16_t*>(t->texData);
    const int tw = t->width, th = t->height, w = s->width;
    const bool masks = powerOfTwo(tw) && powerOfTwo(th);
    const int sh = masks ? shiftFor(tw) : 0;
    // The v accumulators carry whole rows of `stride` texels.
    const uint32_t stride = masks ? uint32_t(1) << sh : uint32_t(tw);
    auto fetch = [&](uint32_t col, uint32_t rowWord) -> uint16_t {
        // For a 64 by 64 texture the shift is 6. A rowWord of 200 is masked to 192, the start of
        // row 3, and column 70 wraps to 6, giving texel 198. The masking also removes the part of
        // a row that the v accumulator carries in its low bits.
        if (masks)
            return tex[(rowWord & ((uint32_t(th) - 1) << sh)) + (col & (uint32_t(tw) - 1))];
        return tex[(rowWord / stride % uint32_t(th)) * stride + col % uint32_t(tw)];
    };
    if (!(s->flags & SOFT_PERSPECTIVE)) {
        // Without perspective, u and v run in fixed point with eight fraction bits. u going from 0
        // to 1 over 32 pixels of a 64-wide texture gives 8 * 64 = 512 a pixel, which is two
        // texels.
        const double k = 256.0 / double(w);
        const uint32_t du = uint32_t(truncInt(double(s->right.u - s->left.u) * k * tw));
        const uint32_t dv = uint32_t(truncInt(double(s->right.v - s->left.v) * k * th)) * stride;
        // The start is cut to a whole texel before the shift, so its fraction is lost; only the
        // steps carry fractions.
        uint32_t u = uint32_t(shl(truncInt(float(tw) * s->left.u), 8));
        uint32_t v = uint32_t(shl(truncInt(float(th) * s->left.v), 8)) * stride;
        for (int i = 0; i < w; ++i, u += du, v += dv)
            pixelFn(pixel + i, fetch(u >> 8, v >> 8), i);
        return;
    }
    // With perspective, dU, dV and dW are the changes over 16 pixels, not over one.
    const float k = 16.0f / float(w);
    const float ftw = float(tw), fth = float(th);
    const float rowScale = float(stride);
    const float dU = (s->right.u - s->left.u) * k * ftw;
    const float dV = (s->right.v - s->left.v) * k * fth * rowScale;
    const float dW = (s->right.rhw - s->left.rhw) * k;
    // Dividing by rhw here means that the vertices must arrive with u and v already multiplied by
    // it. Those products change linearly across the screen, so the edge steps and span cuts can
    // interpolate them directly.
    float u = s->left.u * ftw / s->left.rhw;
    float v = s->left.v * fth / s->left.rhw * rowScale;
    float W = s->left.rhw;
    float du = 0.0f, dv = 0.0f;
    for (int i = 0; i < w; ++i) {
        // The true division is done once for 16 pixels, with straight steps in between. With u =
        // 0, W = 1, dU = 32 and dW = -0.5, the next u is 32 / 0.5 = 64, so du is 4 a pixel.
        if ((i & 15) == 0) {
            const float q = 1.0f / (W + dW);
            const float uNext = (u * W + dU) * q;
            const float vNext = (v * W + dV) * q;
            du = (uNext - u) * 0.0625f;
            dv = (vNext - v) * 0.0625f;
            W = W + dW;
        }
        // A W of zero yields infinite or NaN coordinates; truncInt turns these into plain
        // integers, and fetch wraps them into the texture like any others.
        pixelFn(pixel + i, fetch(uint32_t(truncInt(u)), uint32_t(truncInt(v))), i);
        u += du;
        v += dv;
    }
}

inline uint16_t modulate(uint16_t t, unsigned r, unsigned g, unsigned b)
{
    // The texel has five bits a channel, with red in bits 10 to 14, while the result is 5-6-5. The
    // table entries do the conversion and are already in place for OR.
    return uint16_t(modulateTable[(t >> 10) & 31][r & 255].red | modulateTable[(t >> 5) & 31][g & 255].green |
                    modulateTable[t & 31][b & 255].blue);
}

inline void putTexel(uint16_t* p, uint16_t modulated, long flags)
{
    if (flags & SOFT_SEMITRANS)
        *p = blend(blendMode(flags), *p, modulated >> 11, (modulated >> 6) & 31, modulated & 31);
    else
        *p = modulated;
}

} // namespace

// ---- Fill routines ----

void fillSpanFlat(SoftSpan* s, uint16_t* pixel)
{
    const uint16_t c = uint16_t(s->colour);
    const int w = s->width;
    if (s->flags & SOFT_SEMITRANS) {
        const int mode = blendMode(s->flags);
        for (int i = 0; i < w; ++i)
            pixel[i] = blend(mode, pixel[i], c >> 11, (c >> 6) & 31, c & 31);
        return;
    }
    // Writes two pixels at a time. Both halves are equal, so byte order does not matter, and
    // memcpy allows for a row start that is only 2-byte aligned. An odd last pixel is written
    // after the loop.
    const uint32_t pair = uint32_t(c) | uint32_t(c) << 16;
    int i = 0;
    for (; i + 1 < w; i += 2)
        std::memcpy(pixel + i, &pair, 4);
    if (i < w)
        pixel[i] = c;
}

void fillSpanGouraud(SoftSpan* s, uint16_t* pixel)
{
    GouraudSteps c = gouraudSteps(s);
    const int w = s->width;
    if (s->flags & SOFT_SEMITRANS) {
        const int mode = blendMode(s->flags);
        for (int i = 0; i < w; ++i, stepGouraud(c))
            pixel[i] = blend(mode, pixel[i], unsigned(c.r >> 19), unsigned(c.g >> 19), unsigned(c.b >> 19));
        return;
    }
    // The shifts drop the 16 fraction bits and then the channel's surplus low bits: a level of 200
    // becomes 25 in five bits and 50 in six.
    for (int i = 0; i < w; ++i, stepGouraud(c))
        pixel[i] = uint16_t(((c.r >> 19) & 31) << 11 | ((c.g >> 18) & 63) << 5 | ((c.b >> 19) & 31));
}

void fillSpanTextured(SoftSpan* s, uint16_t* pixel)
{
    const uint32_t colour = uint32_t(s->colour);
    const unsigned r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
    const long flags = s->flags;
    walkTexels(s, pixel, [&](uint16_t* p, uint16_t t, int) {
        // A texel with bit 15 clear is a hole and leaves the pixel as it is.
        if (t & 0x8000)
            putTexel(p, modulate(t, r, g, b), flags);
    });
}

void fillSpanTexturedGouraud(SoftSpan* s, uint16_t* pixel)
{
    GouraudSteps c = gouraudSteps(s);
    const long flags = s->flags;
    walkTexels(s, pixel, [&](uint16_t* p, uint16_t t, int) {
        if (t & 0x8000)
            putTexel(p, modulate(t, unsigned(c.r >> 16), unsigned(c.g >> 16), unsigned(c.b >> 16)), flags);
        // Steps past holes as well, or the shading would lag behind the pixel position.
        stepGouraud(c);
    });
}

// ---- Frame ----

void SOFTREND_Startup()
{
    // A height of 0 and a null row table make the next BeginScene allocate the rows for its own
    // size.
    gState.width = gState.height = gState.pitch = 0;
    gState.surface = nullptr;
    std::free(gState.rows);
    gState.rows = nullptr;
    gState.rowCount = 0;
    gState.inFrame = false;
    // A repeated start-up keeps the existing pool. If the allocation fails, frames are still
    // cleared, but takeSpan has nothing to give and no primitive appears.
    if (!gState.pool)
        gState.pool = static_cast<SoftSpan*>(std::malloc(sizeof(SoftSpan) * size_t(kSpanPoolSize)));
    gState.poolUsed = 0;

    testTexture = D3DTextureListEntry{};
    testTexture.orgWidth = testTexture.width = 64;
    testTexture.orgHeight = testTexture.height = 64;
    testTexture.isOpaque = 1;
    // Builds a grid with lines on every fourth row and column. Both texel values have bit 15 set,
    // so the texture has no holes.
    for (int row = 0; row < 64; ++row)
        for (int col = 0; col < 64; ++col)
            gState.testTexels[row * 64 + col] = (row % 4 != 0 && col % 4 != 0) ? 0x801F : 0xFFFF;
    testTexture.texData = gState.testTexels;

    for (int c = 0; c < 32; ++c) {
        for (int n = 0; n < 256; ++n) {
            double f = (double(c) / 31.0) * (double(n) / 255.0);
            if (f > 1.0)
                f = 1.0;
            // The first index is a five-bit texel channel, the second an eight-bit light level.
            // Channel 31 at level 128 gives 16 in five bits and 32 in six, after rounding.
            modulateTable[c][n] = SoftTableEntry{uint16_t(int(f * 31.0 + 0.5) << 11),
                                                 uint16_t(int(f * 63.0 + 0.5) << 5), uint16_t(int(f * 31.0 + 0.5))};
        }
    }
    for (int m = 0; m < 4; ++m) {
        for (int b = 0; b < 32; ++b) {
            for (int f = 0; f < 32; ++f) {
                const double B = double(b) / 31.0, F = double(f) / 31.0;
                double h;
                // B is the pixel already there and F the new one. With both at 20 of 31, the four
                // modes give 20, 31 after the limit, 0 and 25.
                switch (m) {
                case 0: h = B * 0.5 + F * 0.5; break;
                case 1: h = B + F; break;
                case 2: h = B - F < 0.0 ? 0.0 : B - F; break;
                default: h = B + F * 0.25; break;
                }
                // Without this limit a sum above 1 would spill into the bits of the neighbouring
                // channel.
                if (h > 1.0)
                    h = 1.0;
                blendTable[m][b][f] = SoftTableEntry{uint16_t(int(h * 31.0 + 0.5) << 11),
                                                     uint16_t(int(h * 63.0 + 0.5) << 5), uint16_t(int(h * 31.0 + 0.5))};
            }
        }
    }
}

void SOFTREND_ShutDown() {}

void SOFTREND_BeginScene(void* surface, int width, int height, int pitch)
{
    // A frame left open is abandoned: its spans are never filled.
    gState.inFrame = false;
    // pitch is in bytes and a pixel takes two, so a smaller pitch would make rows overlap.
    if (!surface || width <= 0 || height <= 0 || pitch < width * 2)
        return;
    gState.surface = static_cast<uint8_t*>(surface);
    gState.width = width;
    gState.pitch = pitch;
    // The row table is kept from frame to frame while the height stays the same. After a failed
    // allocation rows is null, so the next call tries again.
    if (height != gState.height || !gState.rows) {
        gState.height = height;
        std::free(gState.rows);
        gState.rows = static_cast<RowLists*>(std::malloc(sizeof(RowLists) * size_t(height)));
        gState.rowCount = gState.rows ? height : 0;
        if (!gState.rows)
            return;
    }
    // The lists must be emptied together with the pool, because the old links point at records
    // that are about to be reused.
    std::memset(gState.rows, 0, sizeof(RowLists) * size_t(gState.rowCount));
    gState.poolUsed = 0;
    gState.inFrame = true;

    // Cleared in blocks of 32 pixels; a width that is not a multiple of 32
    // gets its last pixels cleared too.
    for (int y = 0; y < height; ++y) {
        uint8_t* row = gState.surface + size_t(y) * size_t(pitch);
        const int blocks = width / 32;
        for (int k = 0; k < blocks; ++k)
            std::memset(row + size_t(k) * 64, 0, 64);
        std::memset(row + size_t(blocks) * 64, 0, size_t(width - blocks * 32) * 2);
    }
}

void SOFTREND_EndScene()
{
    if (!frameReady()) {
        gState.inFrame = false;
        return;
    }
    // In each row the opaque spans come first, since the transparent ones blend with the finished
    // pixels beneath them.
    for (int y = 0; y < gState.height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(gState.surface + size_t(y) * size_t(gState.pitch));
        for (SoftSpan* s = gState.rows[y].opaque; s; s = s->next)
            s->fill(s, row + s->firstX);
        for (SoftSpan* s = gState.rows[y].transparent; s; s = s->next)
            s->fill(s, row + s->firstX);
    }
    gState.inFrame = false;
}

const SoftSpan* SOFTREND_RowSpans(int y, int transparent)
{
    // The lists can be read only while the frame is open, and the records are reused once the next
    // frame begins.
    if (!frameReady() || y < 0 || y >= gState.height)
        return nullptr;
    return transparent ? gState.rows[y].transparent : gState.rows[y].opaque;
}

void SOFTREND_DrawFlatPoly(VERTEX* v, int n, float depth, long flags)
{
    drawPolygon(v, n, depth, flags, nullptr, false, fillSpanFlat);
}

void SOFTREND_DrawGouraudPoly(VERTEX* v, int n, float depth, long flags)
{
    drawPolygon(v, n, depth, flags, nullptr, true, fillSpanGouraud);
}

void SOFTREND_DrawTexturedFlatPoly(VERTEXUV* v, int n, float depth, long flags, D3DTextureListEntry* texture)
{
    // drawPolygon takes a null texture to mean an untextured polygon, so an unusable one has to be
    // stopped here.
    if (!textureUsable(texture))
        return;
    drawPolygon(v, n, depth, flags, texture, false, fillSpanTextured);
}

void SOFTREND_DrawTexturedGouraudPoly(VERTEXUV* v, int n, float depth, long flags, D3DTextureListEntry* texture)
{
    if (!textureUsable(texture))
        return;
    drawPolygon(v, n, depth, flags, texture, true, fillSpanTexturedGouraud);
}

void SOFTREND_DrawLine(VERTEX* a, VERTEX* b, float depth, long flags)
{
    if (!frameReady() || !a || !b)
        return;
    const bool gouraud = (flags & SOFT_GOURAUD) != 0;
    // Lines carry no texture, and a SOFT_HOLES flag left in would put an opaque line on the
    // transparent list.
    flags &= ~(SOFT_TEXTURED | SOFT_PERSPECTIVE | SOFT_HOLES);
    SoftVertex e[2] = {toSoft(*a), toSoft(*b)};
    if (!finiteXY(e[0]) || !finiteXY(e[1]))
        return;
    for (int plane = 0; plane < 4; ++plane) {
        const bool in0 = inside(e[0], plane), in1 = inside(e[1], plane);
        if (!in0 && !in1)
            return;
        if (in0 && in1)
            continue;
        // Just one end is outside here. It is moved onto the plane, and the next planes then test
        // the moved point.
        const int out = in0 ? 1 : 0;
        e[out] = crossing(e[out], e[1 - out], plane, flags & SOFT_GOURAUD);
    }
    if (!finiteXY(e[0]) || !finiteXY(e[1]))
        return;
    if (!gouraud)
        e[0].colour = a->rgba;

    // L is the end with the smaller x; on a tie the second.
    const SoftVertex& L = e[0].x < e[1].x ? e[0] : e[1];
    const SoftVertex& R = e[0].x < e[1].x ? e[1] : e[0];
    const int ly = wholeY(L), ry = wholeY(R);
    const int rowStep = ry >= ly ? 1 : -1;
    // Both end rows count, so a line from row 5 to row 2 has 4 rows.
    const int count = ry >= ly ? ry - ly + 1 : ly - ry + 1;
    if (count <= 0)
        return;
    // The width is shared out evenly among the rows: from (0, 0) to (100, 4) there are 5 rows,
    // each 20 pixels long and starting where the last one ended. A vertical line has step 0, and
    // makeSpan widens each piece to one pixel.
    const float xStep = (R.x - L.x) / float(count);

    SpanStyle style{flags, depth, int(pack565(e[0].colour)), nullptr, fillSpanFlat};
    // Pieces shorter than 3 pixels get a single colour for the row instead of a gradient within
    // it.
    const bool perRowGouraud = gouraud && (count == 1 || xStep >= 3.0f);
    if (perRowGouraud)
        style.fill = fillSpanGouraud;
    else
        style.flags &= ~SOFT_GOURAUD;
    const float dr = (R.red - L.red) / float(count), dg = (R.green - L.green) / float(count),
                db = (R.blue - L.blue) / float(count);
    SoftVertex from = L;
    int y = ly;
    for (int i = 0; i < count; ++i, y += rowStep) {
        SoftVertex to = from;
        to.x = from.x + xStep;
        to.red = from.red + dr, to.green = from.green + dg, to.blue = from.blue + db;
        // An end clipped at the bottom edge has y equal to the height, one row too far.
        if (y >= 0 && y < gState.height) {
            if (gouraud && !perRowGouraud) {
                style.colour = (truncInt(from.red * 31.0f) & 31) << 11 | (truncInt(from.green * 63.0f) & 63) << 5 |
                               (truncInt(from.blue * 31.0f) & 31);
            }
            makeSpan(style, from, to, y);
        }
        from = to;
    }
}

void SOFTREND_ResetForTest()
{
    // The heap blocks must be freed before the assignments below wipe the pointers to them. The
    // colour tables are zeroed as well, so SOFTREND_Startup has to run again before drawing.
    std::free(gState.rows);
    std::free(gState.pool);
    gSoftrend = {};
    gState = {};
}
// Above the texture manager, whose entries the frame's spans point at.
CORVEL_RESET("softrend", 165, SOFTREND_ResetForTest)
