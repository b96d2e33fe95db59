// Seam stitching for a custom skater: the chosen parts of the default model
// are copied into the composite's 19 model slots, their ghost vertices are
// renumbered for the new set of models, and the seams between pelvis and
// stomach and between chest and head are found and stitched, so that no gap
// opens when the joints move.
#pragma once

#include <cstdint>

struct SModel;

constexpr int kPartMapEntries = 120;
constexpr int kBuildModels = 19;

// Vertex and normal flag bits of a stitch and of a ghost.
enum : int16_t { VERTEXFLAGS_STITCH = 0x01, VERTEXFLAGS_GHOST = 0x02 };
enum : int16_t { NORMALFLAGS_STITCH = 0x01, NORMALFLAGS_GHOST = 0x02 };

struct PART_MAP {
    int source; // model index in the default model
    int build;  // model slot of the composite; -1 when the part is not chosen
};

// Copies the chosen (not hidden) source models into the build region's slots
// and renumbers their ghosts.
void Create_StitchModels(int sourceRegion, int buildRegion, const PART_MAP* map);
// Stitches build models 0 and 1, then 2 and 3, where their vertices meet in
// the first frame of the source region's animation.
void Create_FindSeams(const char* sourceName, int sourceRegion, int buildRegion, const PART_MAP* map);
// log[m] = the stitch vertices of every model before m.
void Create_LogStitches(int region, int* log);
int Create_CountStitches(const SModel* model);
// Bytes of the model: header, vertices, normals and faces.
int Create_ModelSize(SModel* model);

// Over the 120 entries: the build index of a source index (-1 when none), the
// source index of a build index (-1 when none), and whether a source index
// has a build index.
int Create_BuildIndex(const PART_MAP* map, int source);
int Create_SourceIndex(const PART_MAP* map, int build);
bool Create_IsMapped(const PART_MAP* map, int source);
