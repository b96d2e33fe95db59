// The Direct3D model path: transforms, lights, clips and colours one model's
// faces in floating point and links each surviving face into the current
// ordering table as one DXPOLY. The model renderer chooses the models,
// matrices, lights and flags; this does the per-vertex and per-face work.
#pragma once

#include <cstdint>

#include "runtime/gte.h"

struct SModel;
struct SVertex;
struct SFace;

// Table sizes; a model beyond them is refused with a log line.
constexpr int kD3DModelMaxVerts = 3072;
constexpr int MAX_MODELVERTS = 2048; // stitched vertices, normal colours, stitched colours

// Render flags.
enum : int {
    D3DMODEL_HIERARCHICAL = 0x1, // a part: M3d_SuperMatrix and M3d_PartPose
    D3DMODEL_FIRSTPART = 0x2,    // resets the stitched heap
    D3DMODEL_TRANSFORMONLY = 0x4,
    D3DMODEL_SHADOW = 0x8, // every face untextured in (1, 1, 1)
};

// Transform the model and, unless flags & 4, emit its faces.
void D3DMODEL_Render(SModel* model, int flags);
// Fills the per-normal colour table through `lightMatrix` (null: the
// co-processor's light matrix), the co-processor's colour matrix and back colour.
void D3DMODEL_LightVertices(SVertex* normals, int count, const MATRIX* lightMatrix, bool firstPart);

struct D3DModelPointers {
    SModel* model;
    SVertex* vertices;
    SVertex* normals;
    SFace* faces;
};
void D3DMODEL_GetModelPointers(D3DModelPointers* out, SModel* model);

// One transformed vertex as the debug outline drawer reads it.
struct D3DScreenVert {
    int16_t sx, sy, z, pad;
};
static_assert(sizeof(D3DScreenVert) == 8);
// The first `count` transformed vertices, truncated toward zero.
void D3DMODEL_CopyScreenVerts(int count, D3DScreenVert* dest);

// One record of the transformed vertex table.
struct D3DTransformedVert {
    float sx, sy;  // screen position
    float z;       // camera-space depth
    float scale;   // H / z
    float depth;   // near / z, the device depth
    int32_t flags; // the model vertex's flags
    int32_t outcode;
    int32_t stitched; // index into the stitched heap to use instead, -1 = this record
};
static_assert(sizeof(D3DTransformedVert) == 32);
// Read access for tests and the outline drawer.
const D3DTransformedVert* D3DMODEL_TransformedVerts();
const D3DTransformedVert* D3DMODEL_StitchedVerts();
int D3DMODEL_StitchedCount();
uint32_t D3DMODEL_NormalColour(int index);

void D3DMODEL_Startup();

// The polygon viewer's drawing (its switch, keys and values are the primitive
// renderer's, pc/d3dpoly.h). Draws one model on its own with the viewer's values, over whatever the frame
// holds: camera at the origin looking along +z, a 25-degree half field of view
// across the screen width, so H = (width / 2) / tan(25 degrees); the model
// turned by the three rotation values x 4096 as angles and placed
// (1 - zoom) x (30000 - H) + H ahead, from 30000 at zoom 0 to H (one model
// unit a pixel) at zoom 1. Its faces go into a private ordering table that is
// drawn at once; the renderer's camera, viewport, table and transform are left
// as they were. Call between the frame's scene start and flip.
void D3DPOLY_DbgDrawModel(SModel* model);

// Tests: empty tables, viewer off with its values at 0.
void D3DMODEL_ResetForTest();
