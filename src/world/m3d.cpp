#include "world/m3d.h"

#include "base/debug.h"
#include "base/matrix.h"
#include "objects/ob.h"
#include "pc/winmain.h"
#include "world/spool.h"

int Xres = 0, Yres = 0;
int PixelAspectX = 4096, PixelAspectY = 4096;
int DpqMin = 0, DpqMax = 0, DpqShift = 0;
int LevelDpqMin = 0, LevelDpqMax = 0, LevelDpqShift = 0;
int16_t M3d_DefaultLODDistance = 6000;
int M3d_SkaterLoadOption = -1;
int16_t WibbleTables[16][64];

void M3d_Init()
{
    M3d_SetPixelAspect(0, 0);
    M3d_SetFog(0, 6000, 2048);
    for (int i = 0; i < 16; i++)
        for (int k = 0; k < 64; k++)
            WibbleTables[i][k] = int16_t((i * rsin(64 * k)) >> 4);
}

void M3d_SetPixelAspect(int, int)
{
    long w = 0, h = 0;
    WINMAIN_ScreenDimensions(&w, &h);
    Xres = int(w);
    Yres = int(h);
    if (w <= 0 || h <= 0)
        return;
    const uint64_t w3 = 3ull * uint64_t(w), h4 = 4ull * uint64_t(h);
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
    DpqMax = nearDistance + range;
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

void M3d_PreprocessModels(int region)
{
    if (region < 0 || region >= MAXPSXS)
        return;
    SPSXRegion& r = PSXRegions[region];
    r.NumParts = 0;
    r.SimpleModels = 1;
    const int models = Spool_ModelCount(region);
    for (int i = 0; i < models; i++) {
        SModel* m = Spool_Model(region, i);
        if (m->NextLOD == 0xFFFF)
            r.NumParts++;
        DEBUG_SetAssertSite(__FILE__, __LINE__);
        ASSERTER((m->Flags & MODELFLAGS_NEWBOX) != 0, "Old-style bounding box found");
        if (m->LODDistance == -1)
            m->LODDistance = M3d_DefaultLODDistance;

        SVertex* v = Model_Verts(m);
        int stitchSources = 0;
        for (int k = 0; k < m->NumVerts; k++) {
            if (M3d_SkaterLoadOption != -1 && !(v[k].flags & (VERTFLAGS_GHOST | VERTFLAGS_FACING))) {
                v[k].x = int16_t(v[k].x * 3 / 2);
                v[k].z = int16_t(v[k].z * 3 / 2);
            }
            if (v[k].flags & VERTFLAGS_GHOST) {
                v[k].x = int16_t(v[k].y * 8);
                v[k].y = 0;
            }
            if (v[k].flags & VERTFLAGS_FACING)
                m->Flags |= MODELFLAGS_ALWAYSFACING;
            if (v[k].flags & VERTFLAGS_STITCHSOURCE)
                stitchSources++;
        }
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
                flags ^= FACEFLAGS_VISIBLE;
                f->FlagsLength ^= FACEFLAGS_VISIBLE;
            }
            if (!(flags & FACEFLAGS_VERTEXCOLOURS))
                f->Colour &= 0x00FFFFFFu;
            if ((flags & (FACEFLAGS_TEXTURED | FACEFLAGS_RELATIVEUVS | FACEFLAGS_TILED)) ==
                (FACEFLAGS_TEXTURED | FACEFLAGS_RELATIVEUVS | FACEFLAGS_TILED))
                if (Texture* t = Face_Texture(f))
                    f->TexWin = t->TexWin;
            if (flags & FACEFLAGS_TRIANGLE)
                f->Vert[3] = f->Vert[2];
            flagsOr |= flags;
            usageAnd &= f->Usage;
        }
        if (usageAnd & FU_NONCOLLIDABLE)
            m->Flags |= MODELFLAGS_NONCOLLIDABLE;
        if (!(flagsOr & (FACEFLAGS_TRANSPARENT | FACEFLAGS_VISIBLE)))
            m->Flags |= MODELFLAGS_INVISIBLE;
        if (flagsOr & FACEFLAGS_SUBDIVIDABLE)
            m->Flags |= MODELFLAGS_SUBDIVIDABLE;
        if (flagsOr & FACEFLAGS_LIT)
            m->Flags |= MODELFLAGS_LIT;
        if (m->NumVerts + stitchSources > 100 || (m->Flags & (MODELFLAGS_LIT | MODELFLAGS_REFLECTIONMAPPED)))
            r.SimpleModels = 0;
    }
    const int items = Spool_ItemCount(region);
    for (int i = 0; i < items && r.pItems; i++) {
        CItem& it = r.pItems[i];
        it.mNextItem = i + 1 < items ? &r.pItems[i + 1] : nullptr;
        it.mRegion = uint8_t(region);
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
    // The packet's chunk length stands in the word before it.
    M3d_SetupTexWibbleBounded(packet, packet ? Psx_Read32(packet - 4) : 0);
}

void M3d_SetupTexWibbleBounded(uint8_t* packet, uint32_t bytes)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(packet != nullptr, "NULL pTexWibItemInfo");
    if (!packet)
        return;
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
