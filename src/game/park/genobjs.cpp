/*
 * Turns source piece models into the editor's park instances: it collects their upright faces,
 * hides those pressed against neighbouring pieces, and writes shaded, turned copies, along with
 * the curtain meshes that mark gaps. GenObjs_PrepareSourceModel builds one face list per source,
 * and each instance then holds one record per listed face from a shared buffer. The hidden-face
 * pass clears the Visible flag in those records, and the writer reads it to drop faces for play or
 * make them opaque for editing. The pools, shade tables and lights live in gGenObjs, so
 * GenObjs_InitThemeShading has to run before instances are made or models written. Lists are
 * walked in step with the model's own faces, so their order must stay that of the model.
 */
#include "game/park/genobjs.h"

#include <algorithm>
#include <cstring>

#include "base/mem.h"
#include "game/park/editorpieces2.h"
#include "game/park/faceremoval.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "platform/reset.h"
#include "runtime/debug.h"
#include "world/objects/ob.h"
#include "world/m3d.h"
#include "world/spool.h"

// Count is both the number of faces handed out and the index of the next one. Faces are not
// returned singly; a block is released as a whole.
struct SModelFaceBlock {
    int32_t Count;
    ModelFace Faces[kModelFacesPerBlock];
};

SGenObjsState gGenObjs;

// The block comes back zeroed, which callers rely on: a new SModelFaceBlock starts with Count 0
// without setting it. No constructor is run here.
void* Editor_New(unsigned size)
{
    void* p = Mem_NewAligned(size, SMALLHEAP, 1);
    std::memset(p, 0, size);
    return p;
}

void Editor_Delete(void* block)
{
    if (block)
        Mem_DeleteAligned(block);
}

// ---------------------------------------------------------------------------
// Source models.

namespace {

// A remainder has to exceed this to count as a further cell, so a span 3 units short of two cells
// still covers two, while one 4 units short covers one.
constexpr int kCellSlack = kParkCellSize - 4;
constexpr int kLevelSlack = kParkLevelHeight - 4;

// Whole cells (or levels) a span covers: up to 4 units short still fills one.
int Cover(int span, int unit, int slack)
{
    int n = span / unit;
    if (span % unit > slack)
        n++;
    return n;
}

// One unit of play, so a wall whose corners were rounded differently still counts as lying in one
// plane.
bool Near(int a, int b) { return a - b <= 1 && b - a <= 1; }

} // namespace

int SSourceModel::FaceCount() const
{
    int n = 0;
    for (const ModelFace* f = Faces; f; f = f->Next)
        n++;
    return n;
}

// Fills the source from its model and returns false when the face pool ran out. In that case the
// faces gathered so far stay listed and the rails are still allocated. Faces and Rails are
// overwritten without being released, so a source that is prepared again needs FreeRails first.
bool GenObjs_PrepareSourceModel(SSourceModel* source, SModel* model, int pieceId)
{
    source->Model = model;
    source->PieceId = uint8_t(pieceId);
    source->Faces = nullptr;
    int16_t mn[3], mx[3];
    Model_GetBox(model, mn, mx);
    // A footprint always covers at least one cell and never more than the
    // widest park, so it stays a small positive count.
    const int width = Cover(mx[0] - mn[0], kParkCellSize, kCellSlack);
    const int depth = Cover(mx[2] - mn[2], kParkCellSize, kCellSlack);
    const int height = Cover(mx[1] - mn[1], kParkLevelHeight, kLevelSlack);
    source->Width = int8_t(std::clamp(width, 1, 60));
    source->Depth = int8_t(std::clamp(depth, 1, 60));
    source->Height = int8_t(std::clamp(height, 1, 6));
    // Rounds up, unlike Height, and is not limited to risers: 3 units above a whole level add
    // nothing, 4 units add another level. A model up to 3 units tall gives 0.
    source->RealHCell = int8_t(std::clamp((mx[1] - mn[1] + kLevelSlack) / kParkLevelHeight, 0, 127));
    // Distances from the model's origin out to its four sides, in the order +X and Z sides are
    // read below: -X, +X, +Z, -Z. The low sides are negated so that a box around the origin gives
    // four positive numbers.
    source->Edge[0] = -mn[0];
    source->Edge[1] = mx[0];
    source->Edge[2] = mx[2];
    source->Edge[3] = -mn[2];
    // Y grows downwards, so the largest Y is the underside.
    source->Bottom = mx[1];
    source->Flags = uint8_t(EditorPieces_GetFlags(pieceId));
    if (!(source->Flags & PIECE_RISER))
        source->Height = 1;

    bool complete = true;
    if (!(source->Flags & PIECE_NOFACES)) {
        // Appending at the tail keeps the list in the model's face order, which ForWrittenFaces
        // and GenObjs_MarkFacingFaces need to match both lists in a single walk.
        ModelFace** tail = &source->Faces;
        const SVertex* verts = Model_Verts(model);
        SFace* face = Model_FirstFace(model);
        for (int k = 0; k < model->NumFaces; k++, face = Face_Next(face)) {
            const uint32_t flags = Face_Flags(face);
            ASSERT_HERE(!(flags & FACEFLAGS_TILED) || (flags & FACEFLAGS_TEXTURED),
                        "tiling should not be set for face");
            const SVertex* v[4];
            bool inside = true;
            for (int c = 0; c < 4; c++) {
                // Once one corner index is out of range, inside stays false and vertex 0 stands
                // in, so no pointer is formed past the vertex array before the face is skipped.
                inside = inside && face->Vert[c] < model->NumVerts;
                v[c] = &verts[inside ? face->Vert[c] : 0];
            }
            if (!inside)
                continue;
            // Only upright faces along an axis can be hidden by a neighbour, so slopes and floors
            // get no entry. A face that passes both tests is treated as one of constant X.
            const bool constX = Near(v[1]->x, v[0]->x) && Near(v[2]->x, v[0]->x) && Near(v[3]->x, v[0]->x);
            const bool constZ = Near(v[1]->z, v[0]->z) && Near(v[2]->z, v[0]->z) && Near(v[3]->z, v[0]->z);
            if (!constX && !constZ)
                continue;
            // A triangle is stored as a quad whose last corner repeats the third. The comparison
            // is exact, without the one-unit play of Near.
            const bool triangle = v[3]->x == v[2]->x && v[3]->y == v[2]->y && v[3]->z == v[2]->z;
            SFacePoint p[5] = {};
            for (int c = 0; c < 4; c++)
                p[c] = constX ? SFacePoint{v[c]->z, v[c]->y, v[c]->x} : SFacePoint{v[c]->x, v[c]->y, int16_t(-v[c]->z)};
            // Bit 0 of the kind tells the axis (0 for constant X, 1 for constant Z) and bit 1 the
            // side the face looks to, found from its turning sense below.
            uint8_t kind = constX ? 0 : 1;
            if (!triangle)
                std::swap(p[2], p[3]); // the points then follow the outline
            // Cross product of the first two outline edges; its sign tells which way the corners
            // turn. It needs the swapped order above, since corners 1 and 2 of a stored quad lie
            // on a diagonal.
            const int64_t c =
                int64_t(p[1].U - p[0].U) * (p[2].Y - p[1].Y) - int64_t(p[1].Y - p[0].Y) * (p[2].U - p[1].U);
            // Mirroring U flips the turning sense, so the stored outlines share one sense whatever
            // side they face. Depth is negated with it, and BuildRing undoes both by choosing its
            // signs from the direction.
            if (c < 0) {
                for (SFacePoint& q : p) {
                    q.U = int16_t(-q.U);
                    q.Depth = int16_t(-q.Depth);
                }
            } else {
                kind |= 2;
            }
            // An exhausted pool ends the loop rather than skipping one face, as later requests
            // would fail too.
            ModelFace* mf = GenObjs_NewModelFace();
            if (!mf) {
                complete = false;
                break;
            }
            mf->Kind = kind;
            mf->PointCount = triangle ? 3 : 4;
            mf->Next = nullptr;
            mf->SourceFace = face;
            std::memcpy(mf->Points, p, sizeof p);
            *tail = mf;
            tail = &mf->Next;
        }
    }
    source->Rails = static_cast<SRailSet*>(Editor_New(sizeof(SRailSet)));
    return complete;
}

// ---------------------------------------------------------------------------
// The ModelFace block pool.

void GenObjs_ResetFaceBlocks(bool force)
{
    // Forgets the blocks without releasing them; GenObjs_FreeFaceBlocks is the call that gives
    // memory back. Without force, a block still held trips the assertion.
    for (SModelFaceBlock*& b : gGenObjs.Blocks) {
        if (!force)
            ASSERT_HERE(b == nullptr, "model face block still in use");
        b = nullptr;
    }
    gGenObjs.CurrentBlock = 0;
}

// The face lists of prepared sources point into these blocks, so they must not be used after this
// until the sources are prepared again.
void GenObjs_FreeFaceBlocks()
{
    // CurrentBlock is one past the last index when the pool is full, hence the clamp. Blocks are
    // allocated in order, so nothing beyond the current one needs freeing.
    const int last = std::min(gGenObjs.CurrentBlock, kModelFaceBlocks - 1);
    for (int i = 0; i <= last; i++) {
        Editor_Delete(gGenObjs.Blocks[i]);
        gGenObjs.Blocks[i] = nullptr;
    }
    gGenObjs.CurrentBlock = 0;
}

ModelFace* GenObjs_NewModelFace()
{
    SGenObjsState& s = gGenObjs;
    ASSERT_HERE(s.CurrentBlock < kModelFaceBlocks, "out of ModelFace blocks");
    if (s.CurrentBlock >= kModelFaceBlocks)
        return nullptr;
    SModelFaceBlock*& b = s.Blocks[s.CurrentBlock];
    // Blocks are allocated on first use. CurrentBlock moves on as soon as a block fills, so the
    // current block has room for at least one more face.
    if (!b)
        b = static_cast<SModelFaceBlock*>(Editor_New(sizeof(SModelFaceBlock)));
    ModelFace* f = &b->Faces[b->Count++];
    if (b->Count >= kModelFacesPerBlock)
        s.CurrentBlock++;
    return f;
}

// ---------------------------------------------------------------------------
// The face-record buffer.

void GenObjs_InitFaceRecords()
{
    // Existing instances hold lists into the old buffer, so they must be destroyed before it is
    // replaced.
    GenObjs_FreeFaceRecords();
    SGenObjsState& s = gGenObjs;
    s.FaceBuffer = static_cast<SFaceRecord*>(Editor_New(sizeof(SFaceRecord) * kFaceRecords));
    // Area doubles as the in-use mark: a slot may be handed out only while it holds kFaceAreaFree.
    for (int i = 0; i < kFaceRecords; i++)
        s.FaceBuffer[i].Area = kFaceAreaFree;
    s.FaceCursor = 0;
    s.FacesUsed = 0;
}

void GenObjs_FreeFaceRecords()
{
    Editor_Delete(gGenObjs.FaceBuffer);
    gGenObjs.FaceBuffer = nullptr;
    gGenObjs.FaceCursor = 0;
    gGenObjs.FacesUsed = 0;
}

// Hands out a visible record of unknown area, or null when there is no buffer or no free slot. The
// caller links it and sets its face.
SFaceRecord* GenObjs_NewFaceRecord()
{
    SGenObjsState& s = gGenObjs;
    ASSERT_HERE(s.FaceBuffer != nullptr, "buffer for faces doesn't exist");
    if (!s.FaceBuffer)
        return nullptr;
    int looked = 0;
    // The search goes round the buffer from where the last one ended, so slots given back anywhere
    // are found again. Counting the slots looked at stops it after one full round.
    while (looked < kFaceRecords && s.FaceBuffer[s.FaceCursor].Area != kFaceAreaFree) {
        s.FaceCursor = (s.FaceCursor + 1) % kFaceRecords;
        looked++;
    }
    ASSERT_HERE(looked < kFaceRecords, "out of faces");
    if (looked >= kFaceRecords)
        return nullptr;
    s.FacesUsed++;
    SFaceRecord* r = &s.FaceBuffer[s.FaceCursor];
    s.FaceCursor = (s.FaceCursor + 1) % kFaceRecords;
    *r = {kFaceAreaUnknown, 1, 255, nullptr, nullptr};
    return r;
}

// What remains for new pieces once the reserve is held back; it reads 0, not a negative number,
// when use has eaten into the reserve.
int GenObjs_FreeFaceCount() { return std::max(kFaceRecords - kFaceRecordReserve - gGenObjs.FacesUsed, 0); }

// ---------------------------------------------------------------------------
// Instances.

void* EditorOutModel::operator new(std::size_t size) { return Editor_New(unsigned(size)); }
void EditorOutModel::operator delete(void* p) { Editor_Delete(p); }

// Pairs each listed source face with a record in the same order. If the buffer runs out, the list
// ends early, and the faces left without a record are treated as visible by the writer.
EditorOutModel::EditorOutModel(SSourceModel* source) : Source(source)
{
    if (source->Model) {
        NumVerts = source->Model->NumVerts;
        NumNormals = source->Model->NumNormals;
        NumFaces = source->Model->NumFaces;
    }
    SFaceRecord** tail = &FaceRecords;
    for (ModelFace* f = source->Faces; f; f = f->Next) {
        SFaceRecord* r = GenObjs_NewFaceRecord();
        if (!r)
            break;
        r->Face = f;
        *tail = r;
        tail = &r->Next;
    }
    RealHCell = source->RealHCell;
    ASSERT_HERE(RealHCell >= 0, "realHCell not set for model");
    Filler = EditorPieces_IsFillerPiece(source->PieceId) ? 1 : 0;
}

EditorOutModel::~EditorOutModel()
{
    // Every record given back counts again, so the budget follows what the
    // park holds rather than shrinking with every edit.
    for (SFaceRecord* r = FaceRecords; r; r = r->Next) {
        // The slot stays in the shared buffer and is only marked free. Its Next is left alone
        // here, so the loop can still move on.
        r->Area = kFaceAreaFree;
        if (gGenObjs.FacesUsed > 0)
            gGenObjs.FacesUsed--;
    }
}

// Undoes earlier hiding. The unknown area makes the next comparison measure the whole face again
// instead of subtracting from what was left.
void EditorOutModel::ResetFaces()
{
    for (SFaceRecord* r = FaceRecords; r; r = r->Next) {
        r->Visible = 1;
        r->Area = kFaceAreaUnknown;
    }
}

// ---------------------------------------------------------------------------
// Hidden faces.

namespace {

// A face is hidden when at most 300 square units, or 1/32 of the area before the latest overlap,
// remain. For 64000 the second limit is 2000.
constexpr int32_t kHiddenArea = 300;
constexpr int kHiddenShift = 5;

bool SkipsFaces(const EditorOutModel* m)
{
    return (m->Source->Flags & PIECE_NOFACES) || EditorPieces_IsFillerPiece(m->Source->PieceId);
}

// The face's facing in the world: its kind turned by the model's rotation.
int WorldDirection(const ModelFace* f, int rotation)
{
    // Kinds 0 and 2 trade places before and after the addition, which makes the result (kind -
    // rotation) & 3. Kind 1 turned once gives 0, and kind 0 turned once gives 2, then 3 after
    // adding, which is odd and stays.
    int d = f->Kind;
    if (!(d & 1))
        d = 2 - d;
    d = (d + rotation) & 3;
    if (!(d & 1))
        d = 2 - d;
    return d;
}

// The face's points in the world plane, as a closed ring turning one way.
SFPObject* BuildRing(const EditorOutModel* m, const ModelFace* f, int d)
{
    SFPObject* pts[4] = {};
    const int X = m->Pos[0], Y = m->Pos[1], Z = m->Pos[2];
    for (int i = 0; i < f->PointCount && i < 4; i++) {
        SFPObject* p = FaceRemoval_NewPoint();
        if (!p)
            return nullptr;
        const int u = f->Points[i].U, depth = f->Points[i].Depth;
        // Turns the stored U and Depth back into world coordinates along and across the plane. For
        // an unturned face with X constant and direction 0, U holds -z, so Z - u gives the
        // position plus z.
        switch (d) {
        case 0: p->X = Z - u, p->Depth = X - depth; break;
        case 1: p->X = X - u, p->Depth = Z + depth; break;
        case 2: p->X = Z + u, p->Depth = X + depth; break;
        default: p->X = X + u, p->Depth = Z - depth; break;
        }
        p->Y = Y + f->Points[i].Y;
        pts[i] = p;
    }
    const int n = f->PointCount;
    for (int i = 0; i < n; i++)
        pts[i]->Next = pts[(i + 1) % n];
    // Directions 0 and 1 negate U, which reverses the outline. Linking backwards restores the
    // common sense that the inside test of FaceRemoval_OverlapArea depends on.
    if (!(d & 2)) // first point stays first, the rest run backwards
        for (int i = 0; i < n; i++)
            pts[i]->Next = pts[(i + n - 1) % n];
    return pts[0];
}

} // namespace

// Compares a model with its listed neighbours. Areas carry over from one comparison to the next,
// so ResetFaces must come first when hiding is to be worked out afresh.
void GenObjs_RemoveHiddenFaces(EditorOutModel* model)
{
    if (SkipsFaces(model))
        return;
    for (int i = 0; i < model->NeighbourCount; i++) {
        EditorOutModel* n = model->Neighbours[i];
        ASSERT_HERE(n != nullptr, "null pointer in neighbor");
        ASSERT_HERE(n != model, "model references itself as neighbor");
        // A pair in which both models have State 0 is left as it is.
        if (!n || n == model || SkipsFaces(n) || (model->State == 0 && n->State == 0))
            continue;
        // Bit 0 picks the plane's axis, so the neighbours along Z must come first in the list. Bit
        // 1 picks the side required of the neighbour's face, and it is turned over for pools.
        const int relation = ((model->Source->Flags & PIECE_POOL) ? 2 : 0) + (i < model->ZNeighbourCount ? 1 : 0);
        GenObjs_CompareModels(model, n, relation);
    }
}

void GenObjs_CompareModels(EditorOutModel* a, EditorOutModel* b, int relation)
{
    // State 2 on either model also compares faces already hidden, so their remaining area and
    // direction are updated. Otherwise a hidden face needs no further work.
    const bool all = a->State == 2 || b->State == 2;
    for (SFaceRecord* fa = a->FaceRecords; fa; fa = fa->Next)
        for (SFaceRecord* fb = b->FaceRecords; fb; fb = fb->Next)
            if (all || (fa->Visible && fb->Visible))
                GenObjs_CompareFaces(a, b, fa, fb, relation);
}

void GenObjs_CompareFaces(EditorOutModel* a, EditorOutModel* b, SFaceRecord* fa, SFaceRecord* fb, int relation)
{
    ASSERT_HERE(a != nullptr, "model1 is NULL");
    ASSERT_HERE(b != nullptr, "model2 is NULL");
    ASSERT_HERE(fa != nullptr, "face1 is NULL");
    ASSERT_HERE(fb != nullptr, "face2 is NULL");
    if (!a || !b || !fa || !fb)
        return;
    // Both rings and their intersections share one small point buffer, so it restarts for each
    // pair and rings of an earlier pair are no longer valid.
    FaceRemoval_ResetPoints();
    ASSERT_HERE(fa->Face != nullptr && fb->Face != nullptr, "source face not defined");
    if (!fa->Face || !fb->Face)
        return;
    // Directions are recorded before any rejection, because GenObjs_MarkFacingFaces later uses
    // them to pick faces by side.
    const int da = WorldDirection(fa->Face, a->Rotation), db = WorldDirection(fb->Face, b->Rotation);
    fa->Direction = uint8_t(da);
    fb->Direction = uint8_t(db);
    // Planes of one kind, facing each other (the other way round for pools).
    if (db != relation || (da & 1) != (relation & 1) || (da & 2) == (relation & 2))
        return;
    // With relation 1, the neighbour's face must have direction 1 and the model's own direction 3:
    // same axis, opposite sides.
    SFPObject* ra = BuildRing(a, fa->Face, da);
    SFPObject* rb = BuildRing(b, fb->Face, db);
    if (!ra || !rb)
        return;
    // Areas are measured before the overlap is taken, since FaceRemoval_OverlapArea relinks the
    // rings.
    if (fa->Area == kFaceAreaUnknown)
        fa->Area = FaceRemoval_PolygonArea(ra);
    if (fb->Area == kFaceAreaUnknown)
        fb->Area = FaceRemoval_PolygonArea(rb);
    const int32_t overlap = FaceRemoval_OverlapArea(ra, rb);
    // Area is what remains uncovered, so several neighbours can hide a wall together. From 4096,
    // one overlap of 2048 leaves 2048 and the face stays; a second leaves 0 and hides it. A face
    // of 300 or less is hidden here even when the overlap is 0.
    for (SFaceRecord* r : {fa, fb}) {
        const int32_t before = r->Area;
        r->Area -= overlap;
        if (r->Area <= kHiddenArea || r->Area <= (before >> kHiddenShift))
            r->Visible = 0;
    }
}

// ---------------------------------------------------------------------------
// Shading and the model writer.

namespace {

constexpr SShadeEntry Shade(uint8_t lights, std::initializer_list<std::pair<int, int>> cells)
{
    SShadeEntry e{lights, 40, 307200, 10, {}};
    int i = 0;
    for (auto [c, r] : cells) {
        e.Cells[i][0] = uint8_t(c);
        e.Cells[i][1] = uint8_t(r);
        i++;
    }
    return e;
}

// One theme's five grid sizes in order, indexed as theme * 5 + size. The table repeats it, so the
// themes listed share the same lights.
#define CORVEL_SHADE_THEME                                                                              \
    Shade(1, {{8, 8}}), Shade(4, {{6, 6}, {18, 6}, {6, 18}, {18, 18}}),                                 \
        Shade(4, {{8, 8}, {22, 8}, {8, 22}, {22, 22}}), Shade(4, {{8, 5}, {22, 5}, {8, 13}, {22, 13}}), \
        Shade(4, {{8, 3}, {23, 3}, {38, 3}, {53, 3}})

constexpr int kFalloffEntries = 1024;
constexpr int kContrastEntries = 256;

} // namespace

const SShadeEntry ThemeShadeTable[kShadeThemes * 5] = {CORVEL_SHADE_THEME, CORVEL_SHADE_THEME, CORVEL_SHADE_THEME,
                                                       CORVEL_SHADE_THEME};
#undef CORVEL_SHADE_THEME

// Sets up the shading for the current theme and grid size, and also replaces the face-record
// buffer, so no instance may still hold records when it is called.
void GenObjs_InitThemeShading()
{
    DEBUG_printf("GenerateThemeNumber is %d, GridSizeIndex is %d\n", GenerateThemeNumber, GridSizeIndex);
    const int theme = std::clamp(GenerateThemeNumber, 0, kShadeThemes - 1);
    const int size = std::clamp(GridSizeIndex, 0, 4);
    const SShadeEntry& e = ThemeShadeTable[theme * 5 + size];
    SGenObjsState& g = gGenObjs;
    g.LightCount = std::min<int>(e.Lights, 4);
    for (int i = 0; i < g.LightCount; i++) {
        // Cells count from the grid's corner while the world is centred on it, and rows run
        // against Z. On a grid 16 cells wide, column 8 lands at X 0.
        g.LightX[i] = (e.Cells[i][0] - GridW / 2) * kParkCellSize;
        g.LightZ[i] = (GridH / 2 - e.Cells[i][1]) * kParkCellSize;
    }
    g.Contrast = e.Contrast;
    g.Intensity = e.Intensity;
    g.Falloff = e.Falloff;
    GenObjs_BuildShadeTables();
    GenObjs_InitFaceRecords();
}

// Allocates each table once and refills it on later calls, so a change of theme needs no free in
// between.
void GenObjs_BuildShadeTables()
{
    SGenObjsState& g = gGenObjs;
    if (!g.FalloffTable)
        g.FalloffTable = static_cast<uint8_t*>(Mem_NewAligned(kFalloffEntries, BIGHEAP, 1));
    if (!g.ContrastTable)
        g.ContrastTable = static_cast<uint8_t*>(Mem_NewAligned(kContrastEntries, BIGHEAP, 1));
    for (int i = 0; i < kFalloffEntries; i++) {
        // A falloff of 10 leaves the index unchanged and only scales it to a byte: 512 gives 128.
        // Larger values darken the low end, where results below 0 are held at 0.
        int v = 1023 - ((1023 - i) * g.Falloff / 10);
        v = v * 256 / 1024;
        g.FalloffTable[i] = uint8_t(std::max(v, 0));
    }
    // Scales around the middle value 128. A contrast of 100 changes nothing; one of 40 squeezes 0
    // to 255 into 76 to 178.
    for (int i = 0; i < kContrastEntries; i++)
        g.ContrastTable[i] = uint8_t(((i - 128) * g.Contrast + 12800) / 100);
}

// Releases the face records too, so instances that hold some must be gone by now.
void GenObjs_FreeShadeTables()
{
    SGenObjsState& g = gGenObjs;
    if (g.FalloffTable)
        Mem_DeleteAligned(g.FalloffTable);
    if (g.ContrastTable)
        Mem_DeleteAligned(g.ContrastTable);
    g.FalloffTable = nullptr;
    g.ContrastTable = nullptr;
    GenObjs_FreeFaceRecords();
}

namespace {

// Walks the faces that are written: for play those of hidden face records
// are left out. `visit(face, hidden)` sees each written face.
template <class Visit>
int ForWrittenFaces(EditorOutModel* m, bool forPlay, Visit visit)
{
    SModel* src = m->Source->Model;
    const ModelFace* mf = m->Source->Faces;
    const SFaceRecord* rec = m->FaceRecords;
    SFace* face = Model_FirstFace(src);
    int written = 0;
    for (int k = 0; k < src->NumFaces; k++, face = Face_Next(face)) {
        bool hidden = false;
        // The lists hold only some of the faces, so both move on together only when the current
        // face is the next listed one. An unlisted face counts as visible.
        if (mf && rec && mf->SourceFace == face) {
            hidden = !rec->Visible;
            mf = mf->Next;
            rec = rec->Next;
        }
        if (forPlay && hidden)
            continue;
        visit(face, hidden);
        written++;
    }
    return written;
}

// Quarter turns about the vertical axis: (100, 0) becomes (0, 100), (-100, 0) and (0, -100) for
// rotations 1 to 3. The old values are copied first because both results need them.
void Turn(int rotation, int16_t& x, int16_t& z)
{
    const int16_t ox = x, oz = z;
    switch (rotation & 3) {
    case 1: x = int16_t(-oz), z = ox; break;
    case 2: x = int16_t(-ox), z = int16_t(-oz); break;
    case 3: x = oz, z = int16_t(-ox); break;
    default: break;
    }
}

// Expects a vertex already turned, as only the model's position is added. Height plays no part:
// the distance to a light is taken in X and Z.
uint8_t ShadeVertex(const EditorOutModel* m, const SVertex& v)
{
    const SGenObjsState& g = gGenObjs;
    int sum = 0;
    for (int i = 0; i < g.LightCount; i++) {
        const int16_t dx = int16_t(m->Pos[0] + v.x - g.LightX[i]);
        const int16_t dz = int16_t(m->Pos[2] + v.z - g.LightZ[i]);
        const int64_t d = int64_t(dx) * dx + int64_t(dz) * dz;
        // Brightness falls with the squared distance and is capped at the table's last index.
        // Directly at a light there is nothing to divide by, so the cap is used. An intensity of
        // 307200 at 1000 units gives index 314.
        const int64_t k = d == 0 ? 1023 : std::min<int64_t>(int64_t(g.Intensity) * 1024 / d, 1023);
        sum += g.FalloffTable ? g.FalloffTable[k] : 0;
    }
    // Several lights can add up to more than 255, which would read past the contrast table.
    sum = std::min(sum, 255);
    return g.ContrastTable ? g.ContrastTable[sum] : uint8_t(sum);
}

} // namespace

// Gives the bytes GenObjs_WriteModel needs for the same forPlay value, and stores the size and the
// count of written faces in the instance.
int GenObjs_MeasureModel(EditorOutModel* m, bool forPlay)
{
    const SModel* src = m->Source->Model;
    int size = int(sizeof(SModel)) + int(sizeof(SVertex)) * (src->NumVerts + src->NumNormals);
    m->NumFaces = uint16_t(ForWrittenFaces(m, forPlay, [&](SFace* f, bool) { size += Face_Bytes(f); }));
    m->Size = uint16_t(size);
    return size;
}

// The buffer must hold at least what GenObjs_MeasureModel returns for the same forPlay. It must
// also outlive the instance's use of Written, which GenObjs_MarkFacingFaces edits later.
int GenObjs_WriteModel(EditorOutModel* m, void* out, bool forPlay)
{
    SModel* src = m->Source->Model;
    const int head = int(sizeof(SModel)) + int(sizeof(SVertex)) * (src->NumVerts + src->NumNormals);
    std::memcpy(out, src, size_t(head));
    auto* dst = static_cast<SModel*>(out);
    m->Written = dst;
    const int r = m->Rotation & 3;
    int16_t* b = dst->Box; // max x, min x, max y, min y, max z, min z
    // The limits are saved first because the turned box overwrites them. Negating an axis swaps
    // its ends: after one turn, the smallest X is the negated largest Z.
    const int16_t maxX = b[0], minX = b[1], maxZ = b[4], minZ = b[5];
    if (r == 1) {
        b[1] = int16_t(-maxZ), b[0] = int16_t(-minZ), b[5] = minX, b[4] = maxX;
    } else if (r == 2) {
        b[1] = int16_t(-maxX), b[0] = int16_t(-minX), b[5] = int16_t(-maxZ), b[4] = int16_t(-minZ);
    } else if (r == 3) {
        b[1] = minZ, b[0] = maxZ, b[5] = int16_t(-maxX), b[4] = int16_t(-minX);
    }
    // Normals follow the vertices and turn with them. This has to come before the faces, whose
    // shading reads the turned vertices.
    SVertex* verts = Model_Verts(dst);
    for (int i = 0; i < dst->NumVerts + dst->NumNormals; i++)
        Turn(r, verts[i].x, verts[i].z);
    auto* cursor = reinterpret_cast<uint8_t*>(out) + head;
    const int written = ForWrittenFaces(m, forPlay, [&](SFace* f, bool hidden) {
        const int bytes = Face_Bytes(f);
        std::memcpy(cursor, f, size_t(bytes));
        auto* face = reinterpret_cast<SFace*>(cursor);
        uint32_t flags = Face_Flags(face) | FACEFLAGS_VERTEXCOLOURS;
        if (hidden) // the editor shows what play leaves out, opaque
            flags &= ~uint32_t(FACEFLAGS_TRANSPARENT | FACEFLAGS_TRANSRATELO);
        // The upper half holds the face's length, which must survive for the next face to be
        // found; only the flags below it change.
        face->FlagsLength = (face->FlagsLength & 0xFFFF0000u) | flags;
        const int corners = (flags & FACEFLAGS_TRIANGLE) ? 3 : 4;
        for (int c = 0; c < corners; c++) {
            // A corner index beyond the vertices gets shade 0 instead of reading a normal or
            // memory past them.
            const uint8_t vi = face->Vert[c];
            cursor[8 + c] = vi < dst->NumVerts ? ShadeVertex(m, verts[vi]) : 0;
        }
        cursor += bytes;
    });
    dst->NumFaces = uint16_t(written);
    if (m->Source->Flags & PIECE_POOL)
        dst->Flags |= 0x200;
    if (m->Source->Flags & PIECE_MARKER)
        dst->Flags |= 0x20;
    return GenObjs_MeasureModel(m, forPlay);
}

// Marks, or clears, the hidden faces of a written model that look the opposite way to code on the
// same axis; code 1 selects direction 3. The wire model is only checked for presence.
void GenObjs_MarkFacingFaces(EditorOutModel* n, bool on, EditorOutModel* wire, int code)
{
    if (on)
        ASSERT_HERE(wire != nullptr, "wire_model is NULL");
    SModel* w = n->Written;
    if (!w || (on && !wire))
        return;
    // Source and written faces are walked side by side, which works only if none were left out. A
    // copy written for play with hidden faces dropped is therefore refused.
    ASSERT_HERE(w->NumFaces == n->Source->Model->NumFaces, "NumFaces should equal num_source_faces");
    if (w->NumFaces != n->Source->Model->NumFaces)
        return;
    SModel* src = n->Source->Model;
    const ModelFace* mf = n->Source->Faces;
    const SFaceRecord* rec = n->FaceRecords;
    SFace* sf = Model_FirstFace(src);
    SFace* wf = Model_FirstFace(w);
    for (int k = 0; k < src->NumFaces; k++, sf = Face_Next(sf), wf = Face_Next(wf)) {
        if (!(mf && rec && mf->SourceFace == sf))
            continue;
        const bool hidden = !rec->Visible;
        const int d = rec->Direction;
        // Clearing ignores the direction, so it undoes marks set for any code and returns hidden
        // faces to the state GenObjs_WriteModel left them in.
        if (hidden && !on)
            wf->FlagsLength &= ~uint32_t(FACEFLAGS_TRANSRATELO);
        else if (hidden && (d & 1) == (code & 1) && (d & 2) != (code & 2))
            wf->FlagsLength |= FACEFLAGS_TRANSRATELO;
        mf = mf->Next;
        rec = rec->Next;
    }
}

// Edits the source model itself, so copies written earlier keep their flags until they are written
// again.
void GenObjs_SetPoolTransparency(SSourceModel* s, bool on)
{
    if (!s || !s->Model)
        return;
    SFace* f = Model_FirstFace(s->Model);
    for (int k = 0; k < s->Model->NumFaces; k++, f = Face_Next(f)) {
        const uint32_t bits = FACEFLAGS_TRANSPARENT | FACEFLAGS_TRANSRATELO;
        if (!(f->FlagsLength & bits))
            continue;
        // Exactly one of the two bits is left, so the same faces are found again when it is
        // switched back.
        f->FlagsLength &= ~bits;
        f->FlagsLength |= on ? FACEFLAGS_TRANSPARENT : FACEFLAGS_TRANSRATELO;
    }
}

// Replaces the item's whole flag word, so other flags in it are lost. Multiplying by 257 puts a
// quarter of the level in both lower bytes: level 128 gives 0x802020.
void GenObjs_SetModelTint(EditorOutModel* m, bool on, int level)
{
    if (!m || !m->Item)
        return;
    m->Item->mFlags = on ? 0x400 : 0;
    m->Item->mRGB = on ? uint32_t((level << 16) + (level >> 2) * 257) : 0;
}

// ---------------------------------------------------------------------------
// Gap pieces.

namespace {

constexpr int kGapRows = 7;  // vertex rows and columns
constexpr int kGapQuads = 6; // quads along each side
// Two faces for each of the 36 quads, one per side; the same number serves as the face count.
constexpr int kGapNormals = 72;
constexpr int kGapVerts = kGapRows * kGapRows;

} // namespace

void* GapPiece::operator new(std::size_t size) { return Editor_New(unsigned(size)); }
void GapPiece::operator delete(void* p) { Editor_Delete(p); }

// Lays the gap line one unit outside the chosen side of the model, lengthened by a and b cells at
// its ends. The ends they apply to change with the direction, so a stays on the same hand as one
// goes round the piece. It must run before WriteModel, which builds the mesh from this line.
void GapPiece::Place(int direction, int a, int b)
{
    Direction = direction & 3;
    if (!Model)
        return;
    const int L = (Model->X - GridW / 2) * kParkCellSize;
    const int T = (GridH / 2 - Model->Z) * kParkCellSize;
    const int Wd = Model->Width * kParkCellSize, Dp = Model->Depth * kParkCellSize;
    const int A = a * kParkCellSize, B = b * kParkCellSize;
    int x1, z1, x2, z2;
    switch (Direction) {
    case 0: x1 = x2 = L + Wd + 1, z1 = T - Dp - A, z2 = T + B; break;
    case 1: x1 = L - B, x2 = L + Wd + A, z1 = z2 = T + 1; break;
    case 2: x1 = x2 = L - 1, z1 = T - Dp - B, z2 = T + A; break;
    default: x1 = L - A, x2 = L + Wd + B, z1 = z2 = T - Dp - 1; break;
    }
    Line[0] = x1, Line[1] = z1, Line[2] = x2, Line[3] = z2;
    Extent[0] = x2 - x1;
    Extent[1] = z2 - z1;
    // Negative because higher levels have smaller Y.
    Height = -Model->Level * kParkLevelHeight;
}

// The first entry is the total in bytes, with 16 for each face, and is what the buffer given to
// WriteModel must hold.
int GapPiece::SetSizes()
{
    const int vertexBytes = (kGapVerts + kGapNormals) * int(sizeof(SVertex));
    Sizes[1] = int(sizeof(SModel));
    Sizes[2] = vertexBytes;
    Sizes[3] = kGapNormals;
    Sizes[4] = kGapVerts;
    Sizes[0] = Sizes[1] + vertexBytes + 16 * kGapNormals;
    return Sizes[0];
}

void GapPiece::BuildVertices()
{
    if (!Written)
        return;
    // Vertices are kept relative to the middle of the line, and the item's position supplies the
    // rest.
    const int mx = (Line[0] + Line[2]) >> 1, mz = (Line[1] + Line[3]) >> 1;
    const int lx1 = Line[0] - mx, lz1 = Line[1] - mz, lx2 = Line[2] - mx, lz2 = Line[3] - mz;
    const int maxX = std::max(lx1, lx2), maxZ = std::max(lz1, lz2);
    int16_t* b = Written->Box; // max x, min x, max y, min y, max z, min z
    b[0] = int16_t(maxX), b[1] = int16_t(std::min(lx1, lx2));
    b[2] = 0, b[3] = int16_t(-kGapCurtainHeight);
    b[4] = int16_t(maxZ), b[5] = int16_t(std::min(lz1, lz2));
    Written->Radius = (maxX + maxZ + kGapCurtainHeight) << 12;
    SVertex* v = Model_Verts(Written);
    // Each row lies one cell above the last, and columns run from the line's first end to its
    // second, so a vertex's index is column + 7 * row.
    for (int i = 0; i < kGapRows; i++)
        for (int j = 0; j < kGapRows; j++)
            *v++ = {int16_t(lx1 + j * ((lx2 - lx1) / kGapQuads)), int16_t(-kParkCellSize * i),
                    int16_t(lz1 + j * ((lz2 - lz1) / kGapQuads)), 0};
    // Opposite unit normals, with 4096 as 1, across the line: along Z for odd directions and along
    // X for even ones.
    const int t = (Direction & 1) ? 0 : 4096, u = (Direction & 1) ? -4096 : 0;
    for (int k = 0; k < kGapNormals / 2; k++) {
        *v++ = {int16_t(t), 0, int16_t(u), 0};
        *v++ = {int16_t(-t), 0, int16_t(-u), 0};
    }
    ASSERT_HERE(Item != nullptr, "target item not set");
    if (Item) {
        // Positions carry 12 fraction bits. Shifting the sum of both ends by 11 also halves it:
        // ends 50 and 150 give 200 << 11, which is 100 * 4096.
        Item->mPos.vx = (Line[0] + Line[2]) << 11;
        Item->mPos.vy = Height << 12;
        Item->mPos.vz = (Line[1] + Line[3]) << 11;
    }
}

int GapPiece::WriteModel(void* out)
{
    SetSizes();
    auto* m = static_cast<SModel*>(out);
    Written = m;
    // The curtain shows only when the gap is both complete and highlighted. A highlight set before
    // writing takes effect here.
    m->Flags = uint16_t(0x418 | ((Complete && Highlighted) ? 0 : MODELFLAGS_INVISIBLE));
    m->NumVerts = kGapVerts;
    m->NumNormals = kGapNormals;
    m->NumFaces = kGapNormals;
    m->LODDistance = M3d_DefaultLODDistance;
    m->NextLOD = 0xFFFF;
    BuildVertices();
    auto* f = reinterpret_cast<uint8_t*>(Model_FirstFace(m));
    const uint16_t usage = Complete ? FU_TRIGGERZONE : 0;
    for (int i = 0; i < kGapQuads; i++)
        for (int j = 0; j < kGapQuads; j++) {
            // Quad corners are listed row by row, not around the outline. Row 1, column 2 starts
            // at 9 and uses 9, 10, 16, 17; the other side uses 10, 9, 17, 16, which reverses the
            // winding so it faces the other way.
            const int b = j + kGapRows * i;
            for (int side = 0; side < 2; side++, f += 16) {
                const uint8_t order[2][4] = {{uint8_t(b), uint8_t(b + 1), uint8_t(b + 7), uint8_t(b + 8)},
                                             {uint8_t(b + 1), uint8_t(b), uint8_t(b + 8), uint8_t(b + 7)}};
                Psx_Write32(f, 0x80u | 16u << 16);
                std::memcpy(f + 4, order[side], 4);
                const uint8_t colour[4] = {0x80, 0x80, 0xFF, 0x00};
                std::memcpy(f + 8, colour, 4);
                const uint16_t normal = uint16_t(16 * (i * j) + (side == 0 ? 8 : 0));
                std::memcpy(f + 12, &normal, 2);
                std::memcpy(f + 14, &usage, 2);
            }
        }
    return Sizes[0];
}

// Can be called before the mesh is written, as the state is then only remembered. An incomplete
// gap stays invisible even when highlighted.
void GapPiece::SetHighlight(bool on)
{
    if ((Highlighted != 0) == on)
        return;
    Highlighted = on ? 1 : 0;
    if (!Written)
        return;
    if (on && Complete)
        Written->Flags &= uint16_t(~MODELFLAGS_INVISIBLE);
    else
        Written->Flags |= MODELFLAGS_INVISIBLE;
}

// Clear has to come first, because Editor_Delete releases raw memory and runs no destructor.
// Calling this twice does no harm, as the pointer is reset.
void SSourceModel::FreeRails()
{
    if (Rails)
        Rails->Clear();
    Editor_Delete(Rails);
    Rails = nullptr;
}

// Forgets the pools and tables without releasing them, so their memory must be given back
// beforehand if it is to be reused.
void GenObjs_ResetForTest() { gGenObjs = {}; }
CORVEL_RESET("genobjs", 568, GenObjs_ResetForTest)
