// Park pieces as models: each theme model prepared once into a source record
// with its footprint and its boundary faces (the upright faces that can touch
// a neighbouring piece), the two pools those faces and their per-instance
// records come from, and the model instances of placed pieces and floor blocks.
#pragma once

#include <cstddef>
#include <cstdint>

struct SModel;
struct SFace;
struct SRailSet;
class CItem;
class GapPiece;

// Editor records hold pointers: they are taken zero-filled from heap 0 at the
// size of this build (fatal when nothing fits) and given back here.
void* Editor_New(unsigned size);
void Editor_Delete(void* block);

struct SFacePoint {
    int16_t U, Y, Depth;
};

// One boundary face in its own plane.
struct ModelFace {
    uint8_t Kind;       // bit 0 constant z (else constant x), bit 1 the facing
    uint8_t PointCount; // 3 or 4
    ModelFace* Next;
    SFace* SourceFace; // inside the theme model
    SFacePoint Points[5];
};

constexpr int kModelFaceBlocks = 100;
constexpr int kModelFacesPerBlock = 100;
constexpr int kFaceRecords = 2000;
constexpr int kFaceRecordReserve = 40; // records the editor never hands out
constexpr int32_t kFaceAreaFree = -9999;
constexpr int32_t kFaceAreaUnknown = -8888;

// A boundary face of one instance.
struct SFaceRecord {
    int32_t Area; // free, not yet computed, or the area not found covered
    uint8_t Visible;
    uint8_t Direction; // facing in the world 0..3; 255 until compared
    ModelFace* Face;
    SFaceRecord* Next;
};

// One model of the theme's model file, prepared for the park.
struct SSourceModel {
    ModelFace* Faces; // none for pieces with flag 0x01
    SModel* Model;
    uint8_t PieceId;
    int8_t Width;  // cells along x
    int8_t Height; // levels; 1 unless a riser
    int8_t Depth;  // cells along z
    int8_t RealHCell;
    int32_t Edge[4]; // -min x, max x, max z, -min z
    int32_t Bottom;  // max y
    int32_t ItemPos[3];
    SRailSet* Rails;
    uint8_t Flags;

    int FaceCount() const;
    // Frees the model's rail strings and its set.
    void FreeRails();
};

// A placed piece or a floor block.
class EditorOutModel {
public:
    explicit EditorOutModel(SSourceModel* source);
    ~EditorOutModel();
    EditorOutModel(const EditorOutModel&) = delete;
    EditorOutModel& operator=(const EditorOutModel&) = delete;
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // Every face record visible again, its area not yet computed.
    void ResetFaces();

    uint8_t Dead = 0;
    uint8_t State = 1;     // 1 new, 0 compared and written, 2 compare all faces again
    uint8_t FaceReset = 0; // make every face record visible before the next comparison
    uint16_t Size = 0;
    uint16_t NumVerts = 0, NumNormals = 0, NumFaces = 0;
    uint8_t NeighbourCount = 0, ZNeighbourCount = 0;
    EditorOutModel* Neighbours[16] = {};
    SFaceRecord* FaceRecords = nullptr;
    uint8_t X = 0, Level = 0, Z = 0;
    int8_t Width = 0, Height = 0, Depth = 0;
    int8_t RealHCell = 0;
    int16_t Pos[3] = {};
    uint8_t Rotation = 0;
    SSourceModel* Source = nullptr;
    uint8_t Filler = 0;
    SModel* Written = nullptr;
    CItem* Item = nullptr;
    EditorOutModel* Next = nullptr;
    GapPiece* Gap = nullptr;
};

// Fills one source record from theme model `model`; false when the boundary
// faces ran out of room (the theme cannot be used then).
bool GenObjs_PrepareSourceModel(SSourceModel* source, SModel* model, int pieceId);

void GenObjs_ResetFaceBlocks(bool force);
void GenObjs_FreeFaceBlocks();
// The next boundary face record; null (logged) once every block is full.
ModelFace* GenObjs_NewModelFace();

// The face-record buffer: all records free, cursor and used count 0. An old
// buffer is given back first.
void GenObjs_InitFaceRecords();
void GenObjs_FreeFaceRecords();
// A free face record, initialised; null (logged) without a buffer or a free record.
SFaceRecord* GenObjs_NewFaceRecord();
// Records the editor may still hand out.
int GenObjs_FreeFaceCount();

// The theme's shade tables with the face-record buffer, built for the
// current theme and size, and freed.
void GenObjs_InitThemeShading();
void GenObjs_BuildShadeTables();
void GenObjs_FreeShadeTables();

// Hidden faces: the model against each of its neighbours, two models, and
// one face pair. `relation` is 2 for a pool piece plus 1 for a neighbour on
// the high-z side.
void GenObjs_RemoveHiddenFaces(EditorOutModel* model);
void GenObjs_CompareModels(EditorOutModel* a, EditorOutModel* b, int relation);
void GenObjs_CompareFaces(EditorOutModel* a, EditorOutModel* b, SFaceRecord* fa, SFaceRecord* fb, int relation);

// The written model of an instance: its size (stored with the faces it will
// have), and the model itself at `out`, turned and shaded.
int GenObjs_MeasureModel(EditorOutModel* m, bool forPlay);
int GenObjs_WriteModel(EditorOutModel* m, void* out, bool forPlay);
// Flags 0x80 on N's hidden faces that `wire` covers from side `code`, or off.
void GenObjs_MarkFacingFaces(EditorOutModel* n, bool on, EditorOutModel* wire, int code);
void GenObjs_SetPoolTransparency(SSourceModel* s, bool on);
void GenObjs_SetModelTint(EditorOutModel* m, bool on, int level);

// A gap's invisible curtain along one side of the piece at one of its ends:
// a model and an item of the park level, and a zone entry.
constexpr int kGapModelBytes = 2148;
constexpr int kGapCurtainHeight = 2040; // six cells of 340

class GapPiece {
public:
    GapPiece() = default;
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // The curtain line on side `direction` of the model, lengthened by whole
    // cells `a` and `b` at its two ends.
    void Place(int direction, int a, int b);
    void SetComplete(bool complete) { Complete = complete ? 1 : 0; }
    // Stores the five sizes; returns the model's bytes.
    int SetSizes();
    // Writes the model at `out` and places the item; returns its bytes.
    int WriteModel(void* out);
    // Box, radius, vertices and normals of the written model; the item at the
    // line's middle.
    void BuildVertices();
    void SetHighlight(bool on);

    uint8_t FirstEnd = 0;
    EditorOutModel* Model = nullptr;
    GapPiece* Partner = nullptr;
    GapPiece* Next = nullptr;
    SModel* Written = nullptr;
    CItem* Item = nullptr;
    int32_t ModelNumber = 0; // item index + 1
    int32_t GapIndex = 0;
    int32_t Line[4] = {}; // x1, z1, x2, z2
    int32_t Extent[2] = {};
    uint8_t Complete = 1;
    uint8_t Highlighted = 0;
    int32_t Sizes[5] = {}; // model, header, vertex and normal bytes, normals, vertices
    int32_t Direction = 0;
    int32_t Height = 0;
};

// One entry of the theme shade table.
struct SShadeEntry {
    uint8_t Lights;
    int32_t Contrast, Intensity, Falloff;
    uint8_t Cells[4][2]; // column, row
};
constexpr int kShadeThemes = 4;
extern const SShadeEntry ThemeShadeTable[kShadeThemes * 5];

struct SGenObjsState {
    struct SModelFaceBlock* Blocks[kModelFaceBlocks] = {};
    int CurrentBlock = 0;
    SFaceRecord* FaceBuffer = nullptr;
    int FaceCursor = 0;
    int FacesUsed = 0;
    // Shading of the current theme and size.
    int LightCount = 0;
    int32_t LightX[4] = {}, LightZ[4] = {};
    int32_t Contrast = 0, Intensity = 0, Falloff = 0;
    uint8_t* FalloffTable = nullptr;  // 1024 entries
    uint8_t* ContrastTable = nullptr; // 256 entries
};
extern SGenObjsState gGenObjs;

void GenObjs_ResetForTest();
