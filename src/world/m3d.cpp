/*
 * Prepares loaded models for drawing and draws item lists for a view. M3d_PreprocessModels
 * rewrites a region's models and items in place after loading. M3d_RenderSetup then takes the
 * camera, viewport and ordering table and derives the projection distance, planes and matrices
 * from them. M3d_Render, M3d_RenderQuick and M3d_RenderBackground walk a list and pass models to
 * D3DMODEL_Render by way of the draw functions. The steps talk through globals, mostly fields of
 * gM3d, such as the object matrix and face masks, so these must be set before each draw. Screen
 * size and fog must be set before the view.
 */
#include "world/m3d.h"

#include <algorithm>
#include <cstring>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/matrix.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/d3dmodel.h"
#include "pc/d3dtimer.h"
#include "pc/pcinput.h"
#include "pc/winmain.h"
#include "world/zkstub.h"
#include "render/db.h"
#include "runtime/prim.h"
#include "world/skater/pelko.h"
#include "world/decomp.h"
#include "world/m3dutils.h"
#include "render/m3ddefs.h"
#include "world/spool.h"

SM3dState gM3d;

namespace {

struct State {
    // The screen positions of the model being outlined.
    D3DScreenVert screenVerts[kD3DModelMaxVerts] = {};
    // A region whose draw skipped a part for want of a pose has said so; its
    // next load says it again.
    bool poseShortReported[MAXPSXS] = {};
};
State gState;

} // namespace

// These names are references bound to fields of gM3d, so assigning a fresh SM3dState resets them
// all at once and they stay valid.
int& Xres = gM3d.Xres;
int& Yres = gM3d.Yres;
int& PixelAspectX = gM3d.PixelAspectX;
int& PixelAspectY = gM3d.PixelAspectY;
int& DpqMin = gM3d.DpqMin;
int& DpqMax = gM3d.DpqMax;
int& DpqShift = gM3d.DpqShift;
int& LevelDpqMin = gM3d.LevelDpqMin;
int& LevelDpqMax = gM3d.LevelDpqMax;
int& LevelDpqShift = gM3d.LevelDpqShift;
int16_t& M3d_DefaultLODDistance = gM3d.M3d_DefaultLODDistance;
int& M3d_SkaterLoadOption = gM3d.M3d_SkaterLoadOption;
int16_t (&WibbleTables)[16][64] = gM3d.WibbleTables;

void M3d_Init()
{
    M3d_SetPixelAspect(0, 0);
    M3d_SetFog(0, 6000, 2048);
    // Row i is one full sine turn in 64 steps with amplitude i. rsin peaks at 4096, so row 15
    // peaks at 15 * 4096 >> 4 = 3840, which is 15 texels in the 8-bit fraction that
    // M3d_PreprocessWibblyTextures works in. Row 0 is flat.
    for (int i = 0; i < 16; i++)
        for (int k = 0; k < 64; k++)
            WibbleTables[i][k] = int16_t((i * rsin(64 * k)) >> 4);
}

// Both arguments are ignored; the aspect comes from the window's real size.
void M3d_SetPixelAspect(int, int)
{
    long w = 0, h = 0;
    WINMAIN_ScreenDimensions(&w, &h);
    Xres = int(w);
    Yres = int(h);
    // Without a usable size the old aspect factors stay, which also avoids dividing by zero below.
    if (w <= 0 || h <= 0)
        return;
    const uint64_t w3 = 3ull * uint64_t(w), h4 = 4ull * uint64_t(h);
    // Compares the window with 4:3 in whole numbers. At 1920 x 1080 this is 5760 against 4320, so
    // X gets 5760 * 4096 / 4320 = 5461 and Y stays 4096. At 640 x 480 both are 4096. The larger
    // factor goes to the axis with more room, so neither drops below 1.0.
    if (w3 > h4) {
        PixelAspectY = 4096;
        PixelAspectX = int((w3 * 4096) / h4);
    } else {
        PixelAspectX = 4096;
        PixelAspectY = int((h4 * 4096) / w3);
    }
}

void M3d_SetFog(int, int nearDistance, int range)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER((range & (range - 1)) == 0, "Fogging range must be a power of two");
    // Doubling 0 or a negative range would never reach 4096.
    if (range <= 0) {
        DEBUG_printf("M3d_SetFog: range %d refused\n", range);
        return;
    }
    DpqMin = nearDistance;
    // DpqMax is more than the end of the fog: the view setups copy it to the viewport's Far, and
    // switchDistance scales negative detail distances by it.
    DpqMax = nearDistance + range;
    // The shift is the power of two that takes range to 4096: 2048 gives 1, 4096 gives 0 and 8192
    // gives -1.
    DpqShift = 0;
    unsigned r = unsigned(range);
    while (r < 4096) {
        r <<= 1;
        DpqShift++;
    }
    while (r > 4096) {
        r >>= 1;
        DpqShift--;
    }
    LevelDpqMin = DpqMin;
    LevelDpqMax = DpqMax;
    LevelDpqShift = DpqShift;
}

// Must run just once on freshly loaded data: the vertex widening, the scaling of face normals and
// the toggling of the visible bit would all be applied a second time by another call.
void M3d_PreprocessModels(int region)
{
    if (region < 0 || region >= MAXPSXS)
        return;
    SPSXRegion& r = PSXRegions[region];
    gState.poseShortReported[region] = false;
    r.NumParts = 0;
    r.SimpleModels = 1;
    const int models = Spool_ModelCount(region);
    for (int i = 0; i < models; i++) {
        SModel* m = Spool_Model(region, i);
        // Only a model that ends its detail chain counts as a part. renderSuper uses this count as
        // the number of models to draw, starting from model 0.
        if (m->NextLOD == 0xFFFF)
            r.NumParts++;
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER((m->Flags & MODELFLAGS_NEWBOX) != 0, "Old-style bounding box found");
        // -1 asks for the default. It has to be replaced here, because switchDistance reads a
        // negative distance as relative to the fog's end.
        if (m->LODDistance == -1)
            m->LODDistance = M3d_DefaultLODDistance;

        SVertex* v = Model_Verts(m);
        int stitchSources = 0;
        for (int k = 0; k < m->NumVerts; k++) {
            // Any option but -1 widens the model by half in x and z, so 100 becomes 150. Ghost
            // vertices are left out, as their x is set from y just below.
            if (M3d_SkaterLoadOption != -1 && !(v[k].flags & (VERTFLAGS_GHOST | VERTFLAGS_FACING))) {
                v[k].x = int16_t(v[k].x * 3 / 2);
                v[k].z = int16_t(v[k].z * 3 / 2);
            }
            // The value in y moves to x times 8, so y 5 becomes x 40. The matching normal gets the
            // same values further down.
            if (v[k].flags & VERTFLAGS_GHOST) {
                v[k].x = int16_t(v[k].y * 8);
                v[k].y = 0;
            }
            if (v[k].flags & VERTFLAGS_FACING)
                m->Flags |= MODELFLAGS_ALWAYSFACING;
            if (v[k].flags & VERTFLAGS_STITCHSOURCE)
                stitchSources++;
        }
        // Normal k is taken to belong to vertex k only when there are as many normals as vertices
        // and faces together.
        if (m->NumNormals == m->NumVerts + m->NumFaces) {
            SVertex* n = Model_Normals(m);
            for (int k = 0; k < m->NumVerts; k++) {
                if (v[k].flags & VERTFLAGS_STITCHSOURCE)
                    n[k].flags |= VERTFLAGS_STITCHSOURCE;
                if (v[k].flags & VERTFLAGS_GHOST) {
                    n[k].flags |= VERTFLAGS_GHOST;
                    n[k].x = v[k].x;
                    n[k].y = 0;
                }
            }
        }
        uint32_t flagsOr = 0, usageAnd = 0xFFFF;
        SFace* f = Model_FirstFace(m);
        for (int k = 0; k < m->NumFaces; k++, f = Face_Next(f)) {
            f->Normal = uint16_t(f->Normal * 8);
            uint32_t flags = Face_Flags(f);
            if (!(flags & FACEFLAGS_TRANSPARENT)) {
                // The local copy and the stored word are toggled together, since flagsOr and the
                // tests below work from the local copy.
                flags ^= FACEFLAGS_VISIBLE;
                f->FlagsLength ^= FACEFLAGS_VISIBLE;
            }
            if (!(flags & FACEFLAGS_VERTEXCOLOURS))
                f->Colour &= 0x00FFFFFFu;
            // The texture's window is copied into the face because M3d_PreprocessWibblyTextures
            // reads the tile size from there.
            if ((flags & (FACEFLAGS_TEXTURED | FACEFLAGS_RELATIVEUVS | FACEFLAGS_TILED)) ==
                (FACEFLAGS_TEXTURED | FACEFLAGS_RELATIVEUVS | FACEFLAGS_TILED))
                if (Texture* t = Face_Texture(f))
                    f->TexWin = t->TexWin;
            // The fourth corner repeats the third, so code that fetches four corners without
            // asking, as M3d_DrawFaceOutlines does, still gets a valid index.
            if (flags & FACEFLAGS_TRIANGLE)
                f->Vert[3] = f->Vert[2];
            flagsOr |= flags;
            usageAnd &= f->Usage;
        }
        // The bits are ANDed, so one collidable face keeps the whole model collidable. A model
        // without faces keeps the starting values and ends up both non-collidable and invisible.
        if (usageAnd & FU_NONCOLLIDABLE)
            m->Flags |= MODELFLAGS_NONCOLLIDABLE;
        if (!(flagsOr & (FACEFLAGS_TRANSPARENT | FACEFLAGS_VISIBLE)))
            m->Flags |= MODELFLAGS_INVISIBLE;
        if (flagsOr & FACEFLAGS_SUBDIVIDABLE)
            m->Flags |= MODELFLAGS_SUBDIVIDABLE;
        if (flagsOr & FACEFLAGS_LIT)
            m->Flags |= MODELFLAGS_LIT;
        // Stitch sources count twice: 90 vertices with 11 sources make 101 and pass the limit. One
        // such model, or a lit or reflective one, takes the plain draw path away from the whole
        // region.
        if (m->NumVerts + stitchSources > 100 || (m->Flags & (MODELFLAGS_LIT | MODELFLAGS_REFLECTIONMAPPED)))
            r.SimpleModels = 0;
    }
    const int items = Spool_ItemCount(region);
    for (int i = 0; i < items && r.pItems; i++) {
        CItem& it = r.pItems[i];
        // Chains the items in array order and drops whatever link they had before.
        it.mNextItem = i + 1 < items ? &r.pItems[i + 1] : nullptr;
        it.BindFile(uint8_t(region), it.mModel);
        if (SModel* m = Spool_Model(region, it.mModel)) {
            if (m->Flags & MODELFLAGS_NONCOLLIDABLE)
                it.mFlags |= ITEMFLAGS_NONCOLLIDABLE;
            if (m->Flags & MODELFLAGS_INVISIBLE)
                it.mFlags |= ITEMFLAGS_INVISIBLE;
        }
    }
}

void M3d_SetupTexWibble(uint8_t* packet)
{
    // The packet's length is the one its file's check proved.
    M3d_SetupTexWibbleBounded(packet, packet ? Spool_ChunkBytes(-1, packet) : 0);
}

void M3d_SetupTexWibbleBounded(uint8_t* packet, uint32_t bytes)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(packet != nullptr, "NULL pTexWibItemInfo");
    if (!packet)
        return;
    // A record is a 16-byte header and 16 bytes for each face, four corners of 4 bytes, so 3 faces
    // take 64 bytes. A zero word ends the packet, and so does its length when that word is
    // missing. The offset is 64 bits wide so that a large face count cannot wrap it.
    uint64_t at = 0;
    while (at + 16 <= bytes && int32_t(Psx_Read32(packet + at)) != 0) {
        auto* info = reinterpret_cast<STexWibItemInfo*>(packet + at);
        info->ZeroUAmplitudes = 1;
        info->ZeroVAmplitudes = 1;
        const uint64_t faces = info->NumFaces;
        if (at + 16 + 16 * faces > bytes)
            break;
        auto* verts = reinterpret_cast<STexWibVertInfo*>(packet + at + 16);
        for (uint64_t k = 0; k < 4 * faces; k++) {
            if (verts[k].uAmpPhase >= 32)
                info->ZeroUAmplitudes = 0;
            if (verts[k].vAmpPhase >= 32)
                info->ZeroVAmplitudes = 0;
        }
        at += 16 + 16 * faces;
    }
}

// ---------------------------------------------------------------------------
// The model renderer.

int16_t& M3d_OTPushback = gM3d.M3d_OTPushback;
int16_t& M3d_OTPushback2 = gM3d.M3d_OTPushback2;
int16_t& M3d_FacePulseLow = gM3d.M3d_FacePulseLow;
int16_t& M3d_FacePulseHigh = gM3d.M3d_FacePulseHigh;
uint32_t& M3d_OutlineColour = gM3d.M3d_OutlineColour;
int& M3d_OTBase = gM3d.M3d_OTBase;
uint32_t*& pColourTable = gM3d.pColourTable;
int& pColourTableCount = gM3d.pColourTableCount;
uint32_t& M3d_RenderTime = gM3d.M3d_RenderTime;
uint32_t& M3d_PrevRenderTime = gM3d.M3d_PrevRenderTime;
int& M3d_DebugDrawMode = gM3d.M3d_DebugDrawMode;
int& M3d_SavedDebugDrawMode = gM3d.M3d_SavedDebugDrawMode;
int& M3d_ShadowPass = gM3d.M3d_ShadowPass;
int& M3d_VideoSeen = gM3d.M3d_VideoSeen;
P_TAG*& M3d_CurrentOT = gM3d.M3d_CurrentOT;
SViewPlane (&M3d_ViewPlanes)[6] = gM3d.M3d_ViewPlanes;
MATRIX (&M3d_WorldPlaneNormals)[2] = gM3d.M3d_WorldPlaneNormals;
uint32_t& SCRATCH_GLOBALFACEFLAGS = gM3d.SCRATCH_GLOBALFACEFLAGS;
uint32_t& SCRATCH_TINT = gM3d.SCRATCH_TINT;
uint16_t& SCRATCH_REFLECTED = gM3d.SCRATCH_REFLECTED;
int16_t& SCRATCH_OTPUSHBACK = gM3d.SCRATCH_OTPUSHBACK;
int16_t& SCRATCH_OTPUSHBACK2 = gM3d.SCRATCH_OTPUSHBACK2;
MATRIX& M3d_ObjectMatrix = gM3d.M3d_ObjectMatrix;
int32_t (&M3d_ObjectOffset)[3] = gM3d.M3d_ObjectOffset;
MATRIX& M3d_SuperMatrix = gM3d.M3d_SuperMatrix;
SMatrix& M3d_PartPose = gM3d.M3d_PartPose;

namespace {

constexpr uint16_t kLitFace = FACEFLAGS_LIT, kGouraudFace = FACEFLAGS_GOURAUD;

bool usableRegion(int region) { return region >= 0 && region < MAXPSXS && PSXRegions[region].State != 0; }

// Placed items come from a file and are plain items whatever their flags say;
// only objects built as hierarchical ones may be drawn as such.
bool placedItem(const CItem* it)
{
    for (int r = 0; r < MAXPSXS; r++) {
        const CItem* first = PSXRegions[r].pItems;
        if (first && it >= first && it < first + Spool_ItemCount(r))
            return true;
    }
    return false;
}

void identity(MATRIX& m)
{
    m = MATRIX{};
    // 4096 is 1.0 in matrix elements.
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
}

// a x b on the 3 x 3 parts, as the co-processor does it.
MATRIX mul(const MATRIX& a, const MATRIX& b)
{
    MATRIX out{};
    gte_MulMatrix0(&a, &b, &out);
    return out;
}

bool anglesZero(const CSVector& a) { return a.vx == 0 && a.vy == 0 && a.vz == 0; }

MATRIX rotation(const CSVector& angles)
{
    SVECTOR r{angles.vx, angles.vy, angles.vz, 0};
    MATRIX m{};
    RotMatrix(&r, &m);
    return m;
}

// Camera-space offset of a 20.12 position.
void offsetOf(const CVector& pos, int32_t out[3])
{
    // Whole units are enough here, as the camera position has no fraction bits. The result is
    // relative to the camera but still along the world's axes; ProjViewMatrix does the turning.
    out[0] = (pos.vx >> 12) - pCurrentCamera->PosX;
    out[1] = (pos.vy >> 12) - pCurrentCamera->PosY;
    out[2] = (pos.vz >> 12) - pCurrentCamera->PosZ;
}

int32_t viewDepth(const int32_t off[3])
{
    const MATRIX& pv = pCurrentCamera->ProjViewMatrix;
    // Row 2 is the one row that viewMatrices leaves free of the pixel aspect, so the result is a
    // true depth in whole units.
    const int64_t z = int64_t(pv.m[2][0]) * off[0] + int64_t(pv.m[2][1]) * off[1] + int64_t(pv.m[2][2]) * off[2];
    return int32_t(z >> 12);
}

// Distance beyond which a model hands over to its next level of detail.
int32_t switchDistance(const SModel* m, int h)
{
    // A distance of 0 or more grows with the projection distance: 1000 at h 382 switches at 2000,
    // so a narrower view keeps detail for longer. A negative one is also a fraction of DpqMax in
    // 1/1024ths: -512 at h 191 and DpqMax 8048 gives 4024.
    const int32_t l = m->LODDistance;
    if (l >= 0)
        return l * h / 191;
    return -((int32_t(int16_t(l * h / 191)) * DpqMax) >> 10);
}

// Multiplying the light matrix by the object's rotation brings the light into the object's space,
// so the stored normals need no turning. The colour matrix and back colour go straight to the
// co-processor and stay there until the next call.
void setLight(const SLight* light, const MATRIX* rotate, MATRIX* lightOut)
{
    if (!light)
        light = &M3d_DefaultLight;
    MATRIX lm{}, cm{};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            lm.m[r][c] = light->LightMatrix[r][c];
            cm.m[r][c] = light->ColourMatrix[r][c];
        }
    *lightOut = rotate ? mul(lm, *rotate) : lm;
    gte_SetColorMatrix(&cm);
    gte_SetBackColor(light->BackR, light->BackG, light->BackB);
}

void setColourTable(int region)
{
    pColourTable = reinterpret_cast<uint32_t*>(PSXRegions[region].pRGBs);
    pColourTableCount = Spool_RGBCount(region);
}

// Packs two masks: the bits to keep in the high half and the bits to set in the low half. An item
// with none of these flags gives 0xFFFF0000, which changes nothing. A Gouraud item that is not lit
// also has its colour put in SCRATCH_TINT, so this must be called before that item's draw.
uint32_t itemFaceMask(const CItem* it)
{
    uint32_t andMask = 0xFFFF, orMask = 0;
    if (it->mFlags & ITEMFLAGS_LIT) {
        orMask |= kLitFace;
        if (it->mFlags & ITEMFLAGS_GOURAUD)
            orMask |= kGouraudFace;
        else
            andMask &= ~uint32_t(kGouraudFace);
    } else if (it->mFlags & ITEMFLAGS_GOURAUD) {
        andMask &= ~uint32_t(kLitFace);
        orMask |= kGouraudFace;
        SCRATCH_TINT = it->mRGB;
    }
    if (it->mFlags & ITEMFLAGS_REFLECTIONMAPPED) {
        orMask |= 0x2;
        andMask &= ~uint32_t(FACEFLAGS_TEXTURED | FACEFLAGS_TILED);
    }
    // The two bits of 0x180 come from the item alone: a value set earlier is cleared first, so the
    // two cannot mix.
    if (it->mFlags & ITEMFLAGS_TRN)
        orMask = (orMask & ~0x180u) | FACEFLAGS_TRANSPARENT | (it->mTRN & 0x180);
    return andMask << 16 | orMask;
}

void drawPlainItem(CItem* it)
{
    const int region = it->mRegion;
    SModel* model = Spool_Model(region, it->mModel);
    if (!model || (model->Flags & MODELFLAGS_INVISIBLE))
        return;
    if (model->Flags & MODELFLAGS_VIDEO)
        M3d_VideoSeen = 1;
    // Lasts for this item only: M3d_DrawModel puts the saved mode back, and M3d_Render does the
    // same before each item in case one of the returns below is taken first.
    if (model->Flags & MODELFLAGS_OUTLINE)
        M3d_DebugDrawMode = 1;
    offsetOf(it->mPos, M3d_ObjectOffset);
    const int32_t z = viewDepth(M3d_ObjectOffset);
    const int h = pCurrentViewport->ProjDistance;
    // A chain that loops is cut after as many steps as the region has models.
    for (int steps = Spool_ModelCount(region); z > switchDistance(model, h) && model->NextLOD != 0xFFFF; steps--) {
        SModel* next = Spool_Model(region, model->NextLOD);
        if (!next || steps <= 0)
            return;
        model = next;
    }
    // The last level has a switch distance as well, and beyond it the item is not drawn at all.
    if (z > switchDistance(model, h))
        return;

    const MATRIX& pv = pCurrentCamera->ProjViewMatrix;
    const bool rotated = !anglesZero(it->mAngles);
    MATRIX r;
    if (rotated)
        r = rotation(it->mAngles);
    else
        identity(r);
    if (it->mFlags & ITEMFLAGS_SCALED)
        ZKSTUB_ScaleMatrixByItem(it, &r);
    // Without rotation or scale r is the identity, so the camera matrix is used as it is.
    M3d_ObjectMatrix = (rotated || (it->mFlags & ITEMFLAGS_SCALED)) ? mul(pv, r) : pv;
    setColourTable(region);

    if ((model->Flags & MODELFLAGS_REFLECTIONMAPPED) || (it->mFlags & ITEMFLAGS_REFLECTIONMAPPED)) {
        ZKSTUB_UnimplementedRender();
    } else if ((model->Flags & MODELFLAGS_LIT) || (it->mFlags & ITEMFLAGS_LIT)) {
        MATRIX lm;
        // Built again from the angles, because r may hold the item's scale, which would change the
        // strength of the light.
        MATRIX rot = rotated ? rotation(it->mAngles) : MATRIX{};
        setLight(it->mpLight, rotated ? &rot : nullptr, &lm);
        D3DMODEL_LightVertices(Model_Normals(model), model->NumNormals, &lm, true);
    }
    // On a plain item mFrame and mAnim hold no animation but depth pushbacks in steps of 32: an
    // mFrame of 2 pushes by 64. Zero keeps the default. Both are put back after the draw so that
    // the next item does not inherit them.
    if (it->mFrame != 0)
        SCRATCH_OTPUSHBACK = int16_t(it->mFrame * 32);
    if (it->mAnim != 0)
        SCRATCH_OTPUSHBACK2 = int16_t(int8_t(it->mAnim) * 32);
    M3d_DrawModel(model);
    SCRATCH_OTPUSHBACK = M3d_OTPushback;
    SCRATCH_OTPUSHBACK2 = M3d_OTPushback2;
}

// Shared by the full and the quick hierarchical draw.
void renderSuper(CSuper* s, bool quick)
{
    const int region = s->mRegion;
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(usableRegion(region), "Tried to render superitem\twithout PSX");
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(s->mModel == 0, "I thought the model number was always 0 for a superitem");
    if (!usableRegion(region))
        return;
    const SPSXRegion& reg = PSXRegions[region];
    // The plain path skips the handling of debug outlines and of the shadow pass, so it is kept
    // for regions of simple models and objects with no light, tint or transparency of their own.
    const bool plain = !quick && reg.SimpleModels && !(s->mFlags & (ITEMFLAGS_LIT | ITEMFLAGS_GOURAUD | ITEMFLAGS_TRN));
    const bool mirrored = (s->mExtraFlags & EXTRAFLAGS_FLIPANIM) != 0;
    SCRATCH_REFLECTED = mirrored ? 1 : 0;
    // Mirrors the object by negating the X column of its own transform in place. The same loop at
    // the end undoes it, so there must be no return between the two, or the object would stay
    // mirrored.
    if (mirrored)
        for (int r = 0; r < 3; r++)
            s->mTransform.m[r][0] = int16_t(-s->mTransform.m[r][0]);

    const MATRIX& pv = pCurrentCamera->ProjViewMatrix;
    MATRIX lm;
    if (!quick)
        setLight(s->mpLight, &s->mTransform, &lm);
    // mTransform must already be built for this frame. Only its 3 x 3 part is used: the
    // translation is worked out again from mPos relative to the camera.
    M3d_SuperMatrix = mul(pv, s->mTransform);
    int32_t off[3];
    offsetOf(s->mPos, off);
    for (int r = 0; r < 3; r++)
        M3d_SuperMatrix.t[r] =
            int32_t((int64_t(pv.m[r][0]) * off[0] + int64_t(pv.m[r][1]) * off[1] + int64_t(pv.m[r][2]) * off[2]) >> 12);

    int poseCount = 0;
    const SMatrix* poses = M3dUtils_Poses(s, &poseCount);
    setColourTable(region);
    // NumParts is a count kept from preprocessing, so it is held to the models the region has now.
    const int parts = std::min<int>(reg.NumParts, Spool_ModelCount(region));
    if (poses) {
        for (int i = 0; i < parts; i++) {
            SModel* model = Spool_Model(region, i);
            // A built table may hold an empty slot.
            if (!model)
                continue;
            // The mask has 32 bits, so parts from 32 up cannot be hidden. A hidden part is still
            // passed on with D3DMODEL_TRANSFORMONLY and not skipped.
            bool hidden = i < 32 && (s->mSubObjectDisplayMask >> i & 1) != 0;
            int pose = i;
            // Takes the pose through the object's own order table. The result is checked against
            // poseCount afterwards, since the table may name any pose.
            if (s->mUseAnimOrder && i < MAX_RENDER_ITEMS)
                pose = s->mAnimOrder[i];
            // A model may have more parts than its animation has poses: those
            // parts have nothing to be placed by.
            if (pose >= poseCount) {
                if (!gState.poseShortReported[region]) {
                    gState.poseShortReported[region] = true;
                    DEBUG_printf("M3d: region %s part %d asks for pose %d of %d\n", reg.Name, i, pose, poseCount);
                }
                continue;
            }
            // The draw functions take no pose argument; the part's pose travels in this global, so
            // it must be set just before each draw.
            M3d_PartPose = poses[pose];
            const int flags = (i == 0 ? D3DMODEL_FIRSTPART : 0);
            if (quick) {
                if (model->Flags & MODELFLAGS_INVISIBLE)
                    hidden = true;
                M3d_DrawSuperPart(model, flags | (hidden ? D3DMODEL_TRANSFORMONLY : 0));
                continue;
            }
            if (!(model->Flags & MODELFLAGS_REFLECTIONMAPPED) && !(s->mFlags & ITEMFLAGS_REFLECTIONMAPPED) &&
                ((model->Flags & MODELFLAGS_LIT) || (s->mFlags & ITEMFLAGS_LIT)))
                D3DMODEL_LightVertices(Model_Normals(model), model->NumNormals, &lm, i == 0);
            // With the top bit set the parts have their vertices lit but are not drawn. The quick
            // draw has already moved on above and is not affected.
            if (s->mEllipsoidRGB & 0x80000000u)
                continue;
            const int emit = flags | (hidden ? D3DMODEL_TRANSFORMONLY : 0);
            if (plain)
                M3d_DrawSuperPartPlain(model, emit);
            else
                M3d_DrawSuperPart(model, emit);
        }
    }
    if (mirrored)
        for (int r = 0; r < 3; r++)
            s->mTransform.m[r][0] = int16_t(-s->mTransform.m[r][0]);
}

// Rotates the six plane normals into world space.
void worldPlanes(const SCamera* cam)
{
    // CameraMatrix turns camera space into world space, since viewMatrices uses its transpose for
    // the other direction. The normals are stored three to a matrix: plane 4 is row 1 of the
    // second. viewPlanes has to run first.
    for (int p = 0; p < 6; p++) {
        const SViewPlane& v = M3d_ViewPlanes[p];
        MATRIX& block = M3d_WorldPlaneNormals[p / 3];
        for (int r = 0; r < 3; r++) {
            const int64_t w = int64_t(cam->CameraMatrix.m[r][0]) * v.nx + int64_t(cam->CameraMatrix.m[r][1]) * v.ny +
                              int64_t(cam->CameraMatrix.m[r][2]) * v.nz;
            block.m[p % 3][r] = int16_t(w >> 12);
            ZKSTUB_CullView.Normal[p][r] = block.m[p % 3][r];
        }
    }
    // The cull keeps the two planes' camera-space distances beside the normals.
    ZKSTUB_CullView.Far = M3d_ViewPlanes[0].d;
    ZKSTUB_CullView.Near = M3d_ViewPlanes[1].d;
}

void viewPlanes(const SViewport* vp, int h)
{
    const uint32_t w = uint32_t(vp->Right - vp->Left);
    const uint32_t a = w << 11;
    // Builds two mirrored planes through the eye. a is half the width and b the projection
    // distance with its aspect, both with 12 fraction bits, while n is the length in whole units,
    // so the quotients are 4.12 unit normals. Width 640 and h 320 give a = b = 1310720, n = 452
    // and components of 2899, about 0.71. A zero length gives zero normals.
    const auto sides = [&](int first, uint32_t b, bool vertical) {
        const uint32_t n = uint32_t(SquareRoot0(int((a >> 12) * (a >> 12) + (b >> 12) * (b >> 12))));
        const int16_t nb = n ? int16_t(b / n) : 0, na = n ? int16_t(a / n) : 0;
        if (vertical) {
            M3d_ViewPlanes[first] = SViewPlane{0, nb, na, 0};
            M3d_ViewPlanes[first + 1] = SViewPlane{0, int16_t(-nb), na, 0};
        } else {
            M3d_ViewPlanes[first] = SViewPlane{nb, 0, na, 0};
            M3d_ViewPlanes[first + 1] = SViewPlane{int16_t(-nb), 0, na, 0};
        }
    };
    // The far plane faces back to the eye with d = Far, and the near plane faces forward with d =
    // -Near.
    M3d_ViewPlanes[0] = SViewPlane{0, 0, -4096, int16_t(vp->Far)};
    M3d_ViewPlanes[1] = SViewPlane{0, 0, 4096, int16_t(-int(vp->Near))};
    sides(2, uint32_t(h) * uint32_t(PixelAspectY), true);
    sides(4, uint32_t(h) * uint32_t(PixelAspectX), false);
}

void viewMatrices(SCamera* cam)
{
    // The transpose of a rotation is its inverse, so this turns world directions into camera ones.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            cam->ViewMatrix.m[r][c] = cam->CameraMatrix.m[c][r];
    cam->ProjViewMatrix = cam->ViewMatrix;
    // No translation is needed, because drawing subtracts the camera position first, in offsetOf.
    cam->ProjViewMatrix.t[0] = cam->ProjViewMatrix.t[1] = cam->ProjViewMatrix.t[2] = 0;
    for (int c = 0; c < 3; c++) {
        cam->ProjViewMatrix.m[0][c] = int16_t((cam->ViewMatrix.m[0][c] * PixelAspectX) >> 12);
        cam->ProjViewMatrix.m[1][c] = int16_t((cam->ViewMatrix.m[1][c] * PixelAspectY) >> 12);
    }
}

void finishSetup(SCamera* cam, SViewport* vp, int h)
{
    // Stored because drawPlainItem reads it to scale the detail distances.
    vp->ProjDistance = uint16_t(h);
    vp->CentreX = uint16_t((vp->Left + vp->Right) >> 1);
    vp->CentreY = uint16_t((vp->Top + vp->Bottom) >> 1);
    viewPlanes(vp, h);
    // Turns the planes that viewPlanes has just made, so the order of these two calls matters.
    worldPlanes(cam);
    gte_SetGeomScreen(h);
    gte_SetGeomOffset(vp->CentreX, vp->CentreY);
    viewMatrices(cam);
}

} // namespace

void M3d_RenderSetup(SCamera* camera, SViewport* viewport, P_TAG* ot)
{
    // The difference of the two times moves the colour pulses on. A second view set up within the
    // same vblank gets a difference of 0, so the pulses do not run at double speed with two
    // players.
    M3d_PrevRenderTime = M3d_RenderTime;
    M3d_RenderTime = uint32_t(GameVblanks.load());
    // Stored even when null: the render functions test these globals and then draw nothing.
    pCurrentCamera = camera;
    pCurrentViewport = viewport;
    M3d_CurrentOT = ot;
    if (!camera || !viewport)
        return;
    viewport->Far = uint16_t(DpqMax);
    M3d_DebugDrawMode = PCINPUT_KeyDown(DIK_BACKSLASH) ? 1 : 0;
    const int half = (viewport->Right - viewport->Left) >> 1 << 12;
    // Projection is the half width over the distance in 4.12. With a width of 640 and an aspect of
    // 4096, Projection 4096 gives h = 320 and 2048 gives 640.
    const int divisor = PixelAspectX ? (viewport->Projection << 12) / PixelAspectX : 0;
    // A zero projection has no field of view to divide by.
    const int h = divisor > 0 ? half / divisor : 0;
    finishSetup(camera, viewport, h);
    M3d_PreprocessPulsingColours(EnviroRegion[0]);
    M3d_PreprocessPulsingColours(EnviroRegion[1]);
    M3d_PreprocessPulsingColours(ExtraObjectRegion);
    M3d_PreprocessWibblyTextures(ExtraObjectRegion);
}

// Changes the camera but keeps the viewport, ordering table, debug mode and render times. Pulses
// and wibbles do not move on, so it can be used again within a frame.
void M3d_RenderSetupCameraOnly(SCamera* camera)
{
    pCurrentCamera = camera;
    SViewport* viewport = pCurrentViewport;
    if (!camera || !viewport)
        return;
    viewport->Far = uint16_t(DpqMax);
    const int half = (viewport->Right - viewport->Left) >> 1 << 12;
    const int h = viewport->Projection && PixelAspectX ? half / viewport->Projection * 4096 / PixelAspectX : 0;
    finishSetup(camera, viewport, h);
}

void M3d_Render(CItem* list)
{
    if (!list || !pCurrentCamera || !pCurrentViewport)
        return;
    // The second player's view goes by its own inactive flag, except for BaddyList, which goes by
    // the first flag in both views.
    const bool secondView = RenderingPlayer != 0 && list != BaddyList;
    ZKSTUB_CullItemList(list, secondView ? ITEMFLAGS_INACTIVE2 : ITEMFLAGS_INACTIVE);
    // Done after the cull and not in the setup, because the wibble skips items marked as culled.
    if (list == EnviroItemList) {
        M3d_PreprocessWibblyTextures(EnviroRegion[0]);
        M3d_PreprocessWibblyTextures(EnviroRegion[1]);
    }
    SCRATCH_OTPUSHBACK = M3d_OTPushback;
    SCRATCH_OTPUSHBACK2 = M3d_OTPushback2;
    SCRATCH_REFLECTED = 0;
    M3d_SavedDebugDrawMode = M3d_DebugDrawMode;
    for (CItem* it = list; it; it = it->mNextItem) {
        M3d_DebugDrawMode = M3d_SavedDebugDrawMode;
        if ((it->mFlags & ITEMFLAGS_CULL) || !usableRegion(it->mRegion))
            continue;
        SCRATCH_GLOBALFACEFLAGS = itemFaceMask(it);
        // The flag alone is not enough for the cast: a placed item comes from a file and is no
        // CSuper, so reading it as one would run past its fields.
        if ((it->mFlags & ITEMFLAGS_ISSUPER) && !placedItem(it)) {
            auto* s = static_cast<CSuper*>(it);
            M3d_RenderSuperItem(s);
            if (it->mFlags & ITEMFLAGS_INWATER) {
                // An object in water is drawn a second time with a flat tint in place of light.
                // The masks made for the first pass are changed to match, because itemFaceMask is
                // not called again. The flags are put back afterwards, while mRGB keeps the tint.
                const uint16_t flags = it->mFlags;
                it->mFlags |= ITEMFLAGS_GOURAUD;
                it->mRGB = GLevel == 0 ? (10u << 16 | 13u << 8 | 8u) : (34u << 16 | 32u << 8 | 32u);
                uint32_t andMask = (SCRATCH_GLOBALFACEFLAGS >> 16) & ~uint32_t(kLitFace);
                uint32_t orMask = ((SCRATCH_GLOBALFACEFLAGS & 0xFFFF) & ~uint32_t(kLitFace)) | kGouraudFace;
                SCRATCH_GLOBALFACEFLAGS = andMask << 16 | orMask;
                SCRATCH_TINT = it->mRGB;
                M3d_RenderSuperItem(s);
                it->mFlags = flags;
            }
        } else {
            drawPlainItem(it);
        }
    }
    M3d_DebugDrawMode = M3d_SavedDebugDrawMode;
}

void M3d_RenderQuick(CItem* list)
{
    if (!list || !pCurrentCamera || !pCurrentViewport)
        return;
    ZKSTUB_CullItemList(list, RenderingPlayer != 0 ? ITEMFLAGS_INACTIVE2 : ITEMFLAGS_INACTIVE);
    SCRATCH_OTPUSHBACK = M3d_OTPushback;
    SCRATCH_OTPUSHBACK2 = M3d_OTPushback2;
    SCRATCH_REFLECTED = 0;
    M3d_SavedDebugDrawMode = M3d_DebugDrawMode;
    for (CItem* it = list; it; it = it->mNextItem)
        if (!(it->mFlags & ITEMFLAGS_CULL) && (it->mFlags & ITEMFLAGS_ISSUPER) && !placedItem(it))
            M3d_RenderSuperItemQuick(static_cast<CSuper*>(it));
    M3d_DebugDrawMode = M3d_SavedDebugDrawMode;
}

void M3d_RenderBackground(CItem* list)
{
    if (!list || !pCurrentCamera || !pCurrentViewport)
        return;
    SCRATCH_GLOBALFACEFLAGS = 0xFFFF0000u;
    SCRATCH_REFLECTED = 0;
    SCRATCH_OTPUSHBACK = M3d_OTPushback;
    SCRATCH_OTPUSHBACK2 = M3d_OTPushback2;
    M3d_SavedDebugDrawMode = M3d_DebugDrawMode;
    const MATRIX& pv = pCurrentCamera->ProjViewMatrix;
    for (CItem* it = list; it; it = it->mNextItem) {
        // This list is not culled here, so the flags are taken as they stand.
        if ((it->mFlags & (ITEMFLAGS_CULL | ITEMFLAGS_INACTIVE)) || !usableRegion(it->mRegion))
            continue;
        SModel* model = Spool_Model(it->mRegion, it->mModel);
        if (!model)
            continue;
        M3d_ObjectMatrix = anglesZero(it->mAngles) ? pv : mul(pv, rotation(it->mAngles));
        // A zero offset keeps the background centred on the camera: it turns with the view but
        // never comes closer.
        M3d_ObjectOffset[0] = M3d_ObjectOffset[1] = M3d_ObjectOffset[2] = 0;
        setColourTable(it->mRegion);
        M3d_DrawModel(model);
    }
}

void M3d_RenderCleanup() {}

void M3d_RenderSuperItem(CSuper* object) { renderSuper(object, false); }
void M3d_RenderSuperItemQuick(CSuper* object) { renderSuper(object, true); }

void M3d_BuildTransform(CSuper* object)
{
    MATRIX& t = object->mTransform;
    // Only the skater keeps an orientation of its own; the flag on any other
    // object finds no matrix to copy and its angles are used.
    const CPelko* skater = (object->mExtraFlags & EXTRAFLAGS_USEMATRIX) ? dynamic_cast<const CPelko*>(object) : nullptr;
    if (skater) {
        for (int r = 0; r < 3; r++) {
            t.m[r][0] = skater->mMatrix.m[r][0];
            // The skater's own matrix has its Y axis the other way round from the transforms that
            // rotation() makes.
            t.m[r][1] = int16_t(-skater->mMatrix.m[r][1]);
            t.m[r][2] = skater->mMatrix.m[r][2];
        }
    } else {
        t = rotation(object->mAngles);
    }
    if (object->mFlags & ITEMFLAGS_SCALED) {
        const int s[3] = {object->mScale.vx, object->mScale.vy, object->mScale.vz};
        // Scaling by column stretches the object along its own axes before it is turned; 4096 is
        // 1.0, so 8192 doubles.
        for (int c = 0; c < 3; c++)
            for (int r = 0; r < 3; r++)
                t.m[r][c] = int16_t((t.m[r][c] * s[c]) >> 12);
    }
    t.t[0] = object->mPos.vx >> 12;
    t.t[1] = object->mPos.vy >> 12;
    t.t[2] = object->mPos.vz >> 12;
}

namespace {
void outlines(SModel* model)
{
    // Copies the screen positions left by the last D3DMODEL_Render, so this has to follow the
    // render of the same model directly.
    D3DMODEL_CopyScreenVerts(model->NumVerts, gState.screenVerts);
    M3d_DrawFaceOutlines(Model_FirstFace(model), model->NumFaces, M3d_OutlineColour ? M3d_OutlineColour : 0x80);
}
} // namespace

void M3d_DrawModel(SModel* model)
{
    const int mode = M3d_DebugDrawMode;
    // Mode 0 draws the faces, 3 draws faces and outlines, and other modes only transform the
    // vertices so that the outlines have positions to use.
    D3DMODEL_Render(model, mode != 0 && mode != 3 ? D3DMODEL_TRANSFORMONLY : 0);
    if (mode != 0)
        outlines(model);
    M3d_DebugDrawMode = M3d_SavedDebugDrawMode;
}

void M3d_DrawSuperPart(SModel* model, int flags)
{
    const int mode = M3d_DebugDrawMode;
    flags |= D3DMODEL_HIERARCHICAL;
    if (mode != 0 && mode != 3)
        flags |= D3DMODEL_TRANSFORMONLY;
    // Read at each part, so a whole pass of hierarchical objects is switched by setting this one
    // global.
    if (M3d_ShadowPass)
        flags |= D3DMODEL_SHADOW;
    D3DMODEL_Render(model, flags);
    if (mode != 0)
        outlines(model);
    M3d_DebugDrawMode = M3d_SavedDebugDrawMode;
}

void M3d_DrawSuperPartPlain(SModel* model, int flags) { D3DMODEL_Render(model, flags | D3DMODEL_HIERARCHICAL); }

void M3d_DrawFaceOutlines(SFace* faces, int count, uint32_t colour)
{
    SFace* f = faces;
    for (int i = 0; i < count; i++, f = Face_Next(f)) {
        const D3DScreenVert* v[4];
        for (int k = 0; k < 4; k++)
            v[k] = &gState.screenVerts[f->Vert[k]];
        // The two products compare the turn of the first three corners on screen, where y points
        // down. (0,0), (10,0), (0,10) gives 100 against 0 and is drawn; the reverse order is a
        // back face and is skipped.
        const int cross1 = (v[1]->sx - v[0]->sx) * (v[2]->sy - v[0]->sy);
        const int cross2 = (v[2]->sx - v[0]->sx) * (v[1]->sy - v[0]->sy);
        if (cross1 < cross2 || !(Face_Flags(f) & 0xC0))
            continue;
        const bool tri = (Face_Flags(f) & FACEFLAGS_TRIANGLE) != 0;
        const int n = tri ? 3 : 4;
        // All edges of a face take the depth of its farthest corner.
        int z = 0;
        for (int k = 0; k < n; k++)
            z = std::max<int>(z, v[k]->z);
        static constexpr int kTri[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        // A quad's corners are stored as a strip, so its outline runs 0, 1, 3, 2; joining them in
        // number order would draw the diagonals.
        static constexpr int kQuad[4][2] = {{0, 1}, {1, 3}, {2, 3}, {2, 0}};
        for (int e = 0; e < n; e++) {
            const int a = tri ? kTri[e][0] : kQuad[e][0], b = tri ? kTri[e][1] : kQuad[e][1];
            M3d_DrawLine(v[a]->sx, v[a]->sy, v[b]->sx, v[b]->sy, colour, z);
        }
    }
}

void M3d_DrawLine(int x0, int y0, int x1, int y1, uint32_t colour, int z)
{
    if (x0 == x1 && y0 == y1)
        return;
    // With the ends in x order only the first can be left of the screen and only the second right
    // of it. The same is done for y further down.
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (x1 < 0 || x0 > Xres)
        return;
    if (x0 < 0) {
        // The rejection above leaves x1 >= 0 > x0, so the divisor is not zero. (-10,0) to (10,20)
        // becomes (0,10) to (10,20). The product is 64 bits wide for ends far off the screen.
        y0 = y0 + int(int64_t(y1 - y0) * (0 - x0) / (x1 - x0));
        x0 = 0;
    }
    if (x1 > Xres) {
        y1 = y0 + int(int64_t(y1 - y0) * (Xres - x0) / (x1 - x0));
        x1 = Xres;
    }
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (y1 < 0 || y0 > Yres)
        return;
    if (y0 < 0) {
        x0 = x0 + int(int64_t(x1 - x0) * (0 - y0) / (y1 - y0));
        y0 = 0;
    }
    if (y1 > Yres) {
        x1 = x0 + int(int64_t(x1 - x0) * (Yres - y0) / (y1 - y0));
        y1 = Yres;
    }
    if (!M3d_CurrentOT || !pDoubleBuffer)
        return;
    // Taken after clipping, so that a line off the screen uses up no primitive memory.
    auto* line = static_cast<LINE_F2*>(Prim_TakeRecord(sizeof(LINE_F2)));
    if (!line)
        return;
    // z / 4 picks the bucket: z 400 gives bucket 100 before the base is added. The clamp keeps a
    // base of either sign inside the table.
    const int bucket = std::clamp(((z >> 2) & 0xFFF) + M3d_OTBase, 0, 4095);
    setlen(line, 3);
    line->tag.r0 = uint8_t(colour);
    line->tag.g0 = uint8_t(colour >> 8);
    line->tag.b0 = uint8_t(colour >> 16);
    setLineF2(line);
    line->x0 = int16_t(x0), line->y0 = int16_t(y0), line->x1 = int16_t(x1), line->y1 = int16_t(y1);
    // The depth is near / z, with z taken back from the bucket as bucket * 4: near 10 and bucket
    // 100 give 0.025.
    const float nearPlane = pCurrentViewport ? float(pCurrentViewport->Near) : 10.0f;
    // Bucket 0 lies at the eye; it takes the depth of bucket 1 rather than infinity.
    line->depth = pDoubleBuffer->ViewOT == pDoubleBuffer->OT ? -1.0f : nearPlane / float(std::max(bucket, 1) * 4);
    addPrim(&M3d_CurrentOT[bucket], line);
}

void M3d_PreprocessWibblyTextures(int region)
{
    if (!usableRegion(region) || !PSXRegions[region].pTexWib)
        return;
    uint8_t* packet = PSXRegions[region].pTexWib;
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(int32_t(Psx_Read32(packet - 8)) == CHUNK_TEXWIBBLE, "Pointer doesn't point to a texture-wibble packet");
    const uint32_t bytes = Spool_ChunkBytes(region, packet);
    const int items = Spool_ItemCount(region);
    uint64_t at = 0;
    while (at + 16 <= bytes && int32_t(Psx_Read32(packet + at)) != 0) {
        const auto* info = reinterpret_cast<const STexWibItemInfo*>(packet + at);
        const uint64_t next = at + 16 + 16 * uint64_t(info->NumFaces);
        if (next > bytes)
            break;
        // ItemOffset is in bytes, with items 36 apart from byte 12 on: 12 is item 0 and 84 is item
        // 2.
        const int index = (info->ItemOffset - 12) / 36;
        auto* verts = reinterpret_cast<const STexWibVertInfo*>(packet + at + 16);
        // Moved on before the skips below, or a skipped record would be read for ever.
        at = next;
        if (index < 0 || index >= items)
            continue;
        CItem& item = PSXRegions[region].pItems[index];
        if (item.mFlags & ITEMFLAGS_CULL)
            continue;
        SModel* model = Spool_Model(region, item.mModel);
        if (!model)
            continue;
        // The product is unsigned so that it may wrap as time runs on. Only bits 8 to 15 of the
        // final sum reach the face, and these stay right for negative speeds too.
        const int32_t du = int32_t((M3d_RenderTime * uint32_t(int32_t(info->uVel))) >> 4);
        const int32_t dv = int32_t((M3d_RenderTime * uint32_t(int32_t(info->vVel))) >> 4);
        const int32_t phase = int32_t((M3d_RenderTime * uint32_t(info->Frequency)) >> 10);
        // The high four bits of a choose the amplitude row and the low four shift the phase by 4
        // steps each: 0x35 takes row 3 at phase + 20. The & 63 drops what the high bits add to the
        // phase.
        const auto wibble = [&](int a) { return a < 16 ? 0 : int(WibbleTables[a >> 4][(phase + 4 * a) & 63]); };
        SFace* f = Model_FirstFace(model);
        const int faces = std::min<int>(info->NumFaces, model->NumFaces);
        for (int k = 0; k < faces; k++, f = Face_Next(f)) {
            const uint32_t flags = Face_Flags(f);
            DEBUG_SetAssertSite(__FILE__, __LINE__);
            ASSERTER((flags & FACEFLAGS_TEXTURED) != 0, "Wibbling a non-textured face");
            if (du || dv) {
                DEBUG_SetAssertSite(__FILE__, __LINE__);
                ASSERTER((flags & FACEFLAGS_TILED) != 0, "Scrolling a non-tiled texture");
            }
            // A shorter face has no room for texture coordinates, and the window word needs 32
            // bytes.
            if (Face_Bytes(f) < 28)
                continue;
            const uint32_t w = Face_Bytes(f) >= 32 ? f->TexWin : 0;
            // Turns the window mask into the tile size in texels: a mask of 28 gives -224 & 0xFF =
            // 32. A mask of 0 gives 0, which means no tile.
            const int32_t su = ((-int32_t(w & 0x1F)) << 3) & 0xFF;
            const int32_t sv = ((-int32_t(w & 0x3E0)) >> 2) & 0xFF;
            int32_t U[4], V[4];
            for (int n = 0; n < 4; n++) {
                const STexWibVertInfo& vi = verts[4 * k + n];
                U[n] = (vi.u << 8) + (du ? du : 0) + wibble(vi.uAmpPhase);
                V[n] = (vi.v << 8) + (dv ? dv : 0) + wibble(vi.vAmpPhase);
            }
            // The face keeps just 8 bits of each coordinate, so corners on both sides of 256 would
            // stretch the texture backwards. All four are moved by whole tiles until they lie on
            // the same side: 250 and 266 with a tile of 32 become 282 and 298, stored as 26 and
            // 42, still 16 apart.
            const auto settle = [](int32_t c[4], int32_t step) {
                // Each step moves every value by one tile; without a tile there is nothing to step.
                for (int guard = 0; step != 0 && guard < 256; guard++) {
                    const int32_t a = c[0] & c[1] & c[2] & c[3], o = c[0] | c[1] | c[2] | c[3];
                    if (((a ^ o) & 0x10000) == 0)
                        break;
                    for (int n = 0; n < 4; n++)
                        c[n] += step << 8;
                }
            };
            settle(U, su);
            settle(V, sv);
            for (int n = 0; n < 4; n++) {
                f->UV[2 * n] = uint8_t(U[n] >> 8);
                f->UV[2 * n + 1] = uint8_t(V[n] >> 8);
            }
        }
    }
}

void M3d_PreprocessPulsingColours(int region)
{
    if (!usableRegion(region) || !PSXRegions[region].pPulse)
        return;
    uint8_t* packet = PSXRegions[region].pPulse;
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(int32_t(Psx_Read32(packet - 8)) == CHUNK_PULSE, "Pointer doesn't point to a colour pulsing packet");
    uint32_t* table = reinterpret_cast<uint32_t*>(PSXRegions[region].pRGBs);
    const int colours = Spool_RGBCount(region);
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(table != nullptr, "Pulsing a non-existent colour table");
    if (!table)
        return;
    const uint32_t bytes = Spool_ChunkBytes(region, packet);
    // If the clock has gone back, the pulses take a single step and not a huge wrapped one.
    const uint32_t elapsed = M3d_RenderTime >= M3d_PrevRenderTime ? M3d_RenderTime - M3d_PrevRenderTime : 1;
    uint32_t at = 0;
    while (at + 4 <= bytes) {
        // An entry is four bytes, the colour's index, the number of keys, the current key and the
        // time spent in it, and then four bytes for each key: three colour parts and a length. The
        // current key and time are written back here, so the packet itself carries the pulse from
        // frame to frame.
        uint8_t* e = packet + at;
        const int n = e[1];
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER(n != 0, "Zero list length");
        if (n == 0 || at + 4 + 4u * uint32_t(n) > bytes)
            break;
        uint8_t* keys = e + 4;
        at += 4 + 4u * uint32_t(n);
        uint32_t cycle = 0;
        bool zero = false;
        for (int k = 0; k < n; k++) {
            cycle += keys[4 * k + 3];
            zero = zero || keys[4 * k + 3] == 0;
        }
        if (zero) {
            // A key of no length would never be left.
            DEBUG_printf("M3d: colour pulse of colour %d refused: zero interval\n", e[0]);
            continue;
        }
        int key = e[2] < n ? e[2] : 0;
        uint32_t t = e[3] + elapsed;
        // Whole cycles come back to the same key.
        if (t >= cycle)
            t %= cycle;
        // Ends because t is now less than the sum of the lengths. With lengths 10 and 20, key 0
        // and t 75, the remainder is 15, which leaves key 1 with t 5. The final t is below a
        // one-byte length, so it fits its byte.
        while (t >= keys[4 * key + 3]) {
            t -= keys[4 * key + 3];
            key = key + 1 < n ? key + 1 : 0;
        }
        e[2] = uint8_t(key);
        e[3] = uint8_t(t);
        const uint8_t* cur = keys + 4 * key;
        const uint8_t* nxt = keys + 4 * (key + 1 < n ? key + 1 : 0);
        // The 12-bit fraction of the way to the next key. At 5 of 20 it is 1024, so 100 on the way
        // to 200 gives (1600 + 400) >> 4 = 125. The last key blends towards the first.
        const int32_t frac = int32_t((t << 12) / cur[3]);
        uint32_t out = 0;
        for (int c = 0; c < 3; c++) {
            const int32_t a = cur[c] * 16, b = nxt[c] * 16;
            const int32_t v = std::clamp((a + (((b - a) * frac) >> 12)) >> 4, 0, 255);
            out |= uint32_t(v) << (8 * c);
        }
        // An index beyond the table is not written, though the entry's time has still moved on.
        if (e[0] < colours)
            table[e[0]] = out;
    }
}

void M3d_RenderResetForTest()
{
    // Also wipes what M3d_Init worked out, such as the sine tables and screen size, so M3d_Init
    // has to run again before drawing.
    gM3d = {};
    gState = {};
}
CORVEL_RESET("m3d render", 360, M3d_RenderResetForTest)
