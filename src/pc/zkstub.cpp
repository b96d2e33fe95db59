/*
 * Projects the two ends of a line through the GTE, stores their screen positions and depths, and
 * returns a depth value of at most 4095.
 */
#include "pc/zkstub.h"

#include <algorithm>

#include "base/gte.h"
#include "world/m3ddefs.h"

int ZKSTUB_ProjectLine(SClipLineBuf* line, SCamera* cam)
{
    for (int i = 0; i < 2; ++i) {
        const CVector& p = line->Point[i];
        // Whole units relative to the camera; the register keeps the low 16 bits.
        const SVECTOR v{int16_t(wrap::sub(p.vx >> 12, cam->PosX)), int16_t(wrap::sub(p.vy >> 12, cam->PosY)),
                        int16_t(wrap::sub(p.vz >> 12, cam->PosZ)), 0};
        gte_ldv0(&v);
        gte_rtps();
        line->ScreenXY[i] = _gte_reg_sxy2;
        line->Depth[i] = _gte_reg_lv.vz;
    }
    line->Zero = 0;
    line->One = 4096;
    // The smaller depth over four: depths 20000 and 9000 give 2250.
    const int z = std::min(line->Depth[0], line->Depth[1]) >> 2;
    return z >= 4096 ? 4095 : z;
}
