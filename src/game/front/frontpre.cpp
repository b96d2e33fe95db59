#include "game/front/frontpre.h"

#include <cstring>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/pre.h"
#include "pc/pclibgpu.h"
#include "render/db.h"
#include "runtime/debug.h"
#include "runtime/prim.h"
#include "world/spooler.h"

const SFrontPreArchive FrontPre_Archives[] = {
    {1, "player.pre"},
    {0, nullptr},
};

namespace {
// The draw-mode page of the overlay: semi-transparency mode 2, the background
// minus the colour.
constexpr int kSubtractPage = 320;
constexpr int kFadeStep = 8;
constexpr int kFadeFull = 255;
} // namespace

int FrontPreLoader::BeginLoad(int id)
{
    if (loading)
        return 1;
    const SFrontPreArchive* a = FrontPre_Archives;
    while (a->fileName != nullptr && a->id != id)
        ++a;
    if (a->fileName == nullptr)
        return 0;
    loading = 1;
    ASSERT_HERE(FileIOStatus == 0, "Spooler is in use");
    std::strncpy(fileName, a->fileName, sizeof fileName - 1);
    fileName[sizeof fileName - 1] = '\0';
    if (pSpoolManager == nullptr)
        return 1;
    pSpoolManager->Reset();
    spoolRequest = pSpoolManager->Add(fileName, false, 1, -1);
    pSpoolManager->Start();
    return 1;
}

int FrontPreLoader::DoneLoading()
{
    if (pSpoolManager != nullptr)
        pSpoolManager->Update();
    if (!loading) {
        if (countdown > 0)
            --countdown;
        return countdown == 0 ? 1 : 0;
    }
    fade += kFadeStep;
    if (fade > kFadeFull)
        fade = kFadeFull;
    drawOverlay();
    // A request the queue finished without loading (no such file, no room)
    // ends the wait as well, without a buffer: the screen must not hang.
    void* buffer = nullptr;
    if (pSpoolManager != nullptr) {
        if (pSpoolManager->IsLoaded(spoolRequest))
            buffer = pSpoolManager->TakeBuffer(spoolRequest);
        else if (!pSpoolManager->IsDone())
            return 0;
    }
    ASSERT_HERE(buffer != nullptr, "Invalid data");
    // A missing buffer is not registered; the screen still closes.
    if (buffer != nullptr && gPREManager != nullptr)
        gPREManager->Adopt(buffer, fileName);
    else if (buffer != nullptr)
        Mem_Delete(buffer);
    return 1;
}

// One flat quad over the whole screen, darkening blue fastest, after its
// subtractive draw mode; both at the front of the ordering table without a
// depth test.
void FrontPreLoader::drawOverlay()
{
    if (pDoubleBuffer == nullptr)
        return;
    auto* block = static_cast<char*>(Prim_TakeRecord(sizeof(POLY_F4) + sizeof(DR_MODE)));
    if (block == nullptr)
        return;
    auto* quad = reinterpret_cast<POLY_F4*>(block);
    auto* mode = reinterpret_cast<DR_MODE*>(block + sizeof(POLY_F4));
    setPolyF4(quad);
    setSemiTrans(quad, true);
    setRGB0(quad, uint8_t(fade / 8), uint8_t(fade / 4), uint8_t(fade));
    const int16_t right = Draw_ScaleX(512), bottom = Draw_ScaleY(SCREENHEIGHT);
    quad->x0 = 0, quad->y0 = 0;
    quad->x1 = right, quad->y1 = 0;
    quad->x2 = 0, quad->y2 = bottom;
    quad->x3 = right, quad->y3 = bottom;
    quad->depth = -1.0f;
    addPrim(&pDoubleBuffer->OT[0], quad);
    PSXSTUB_MakeDrawMode(mode, 0, 0, kSubtractPage, nullptr);
    mode->depth = -1.0f;
    // Linked after the quad, so walked first: it sets the quad's blending.
    addPrim(&pDoubleBuffer->OT[0], mode);
}
