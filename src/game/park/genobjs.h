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
void GenObjs_FreeShadeTables();

struct SGenObjsState {
    struct SModelFaceBlock* Blocks[kModelFaceBlocks] = {};
    int CurrentBlock = 0;
    SFaceRecord* FaceBuffer = nullptr;
    int FaceCursor = 0;
    int FacesUsed = 0;
};
extern SGenObjsState gGenObjs;

void GenObjs_ResetForTest();
