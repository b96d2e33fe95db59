#include "game/park/genobjs.h"

#include <algorithm>
#include <cstring>

#include "base/mem.h"
#include "game/park/editorpieces2.h"
#include "game/park/levelgen.h"
#include "platform/reset.h"
#include "runtime/debug.h"
#include "world/spool.h"

struct SModelFaceBlock {
    int32_t Count;
    ModelFace Faces[kModelFacesPerBlock];
};

SGenObjsState gGenObjs;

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

bool Near(int a, int b) { return a - b <= 1 && b - a <= 1; }

} // namespace

int SSourceModel::FaceCount() const
{
    int n = 0;
    for (const ModelFace* f = Faces; f; f = f->Next)
        n++;
    return n;
}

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
    source->RealHCell = int8_t(std::clamp((mx[1] - mn[1] + kLevelSlack) / kParkLevelHeight, 0, 127));
    source->Edge[0] = -mn[0];
    source->Edge[1] = mx[0];
    source->Edge[2] = mx[2];
    source->Edge[3] = -mn[2];
    source->Bottom = mx[1];
    source->Flags = uint8_t(EditorPieces_GetFlags(pieceId));
    if (!(source->Flags & PIECE_RISER))
        source->Height = 1;

    bool complete = true;
    if (!(source->Flags & PIECE_NOFACES)) {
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
                inside = inside && face->Vert[c] < model->NumVerts;
                v[c] = &verts[inside ? face->Vert[c] : 0];
            }
            if (!inside)
                continue;
            const bool constX = Near(v[1]->x, v[0]->x) && Near(v[2]->x, v[0]->x) && Near(v[3]->x, v[0]->x);
            const bool constZ = Near(v[1]->z, v[0]->z) && Near(v[2]->z, v[0]->z) && Near(v[3]->z, v[0]->z);
            if (!constX && !constZ)
                continue;
            const bool triangle = v[3]->x == v[2]->x && v[3]->y == v[2]->y && v[3]->z == v[2]->z;
            SFacePoint p[5] = {};
            for (int c = 0; c < 4; c++)
                p[c] = constX ? SFacePoint{v[c]->z, v[c]->y, v[c]->x} : SFacePoint{v[c]->x, v[c]->y, int16_t(-v[c]->z)};
            uint8_t kind = constX ? 0 : 1;
            if (!triangle)
                std::swap(p[2], p[3]); // the points then follow the outline
            const int64_t c =
                int64_t(p[1].U - p[0].U) * (p[2].Y - p[1].Y) - int64_t(p[1].Y - p[0].Y) * (p[2].U - p[1].U);
            if (c < 0) {
                for (SFacePoint& q : p) {
                    q.U = int16_t(-q.U);
                    q.Depth = int16_t(-q.Depth);
                }
            } else {
                kind |= 2;
            }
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
    for (SModelFaceBlock*& b : gGenObjs.Blocks) {
        if (!force)
            ASSERT_HERE(b == nullptr, "model face block still in use");
        b = nullptr;
    }
    gGenObjs.CurrentBlock = 0;
}

void GenObjs_FreeFaceBlocks()
{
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
    GenObjs_FreeFaceRecords();
    SGenObjsState& s = gGenObjs;
    s.FaceBuffer = static_cast<SFaceRecord*>(Editor_New(sizeof(SFaceRecord) * kFaceRecords));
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

SFaceRecord* GenObjs_NewFaceRecord()
{
    SGenObjsState& s = gGenObjs;
    ASSERT_HERE(s.FaceBuffer != nullptr, "buffer for faces doesn't exist");
    if (!s.FaceBuffer)
        return nullptr;
    int looked = 0;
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

int GenObjs_FreeFaceCount() { return std::max(kFaceRecords - kFaceRecordReserve - gGenObjs.FacesUsed, 0); }

// ---------------------------------------------------------------------------
// Instances.

void* EditorOutModel::operator new(std::size_t size) { return Editor_New(unsigned(size)); }
void EditorOutModel::operator delete(void* p) { Editor_Delete(p); }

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
        r->Area = kFaceAreaFree;
        if (gGenObjs.FacesUsed > 0)
            gGenObjs.FacesUsed--;
    }
}

void EditorOutModel::ResetFaces()
{
    for (SFaceRecord* r = FaceRecords; r; r = r->Next) {
        r->Visible = 1;
        r->Area = kFaceAreaUnknown;
    }
}

void GenObjs_ResetForTest() { gGenObjs = {}; }
CORVEL_RESET("genobjs", 568, GenObjs_ResetForTest)
