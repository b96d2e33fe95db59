/*
 * Gives the front-end screens their common frame steps, whole-file picture loading, font copies
 * and the base of the settings screens. The loop templates call FrontLoop_Tick, then
 * FrontLoop_StartPass, then the screen's own work, then FrontLoop_EndPass. The last two share
 * GStartTime, so a pass that ends must also have been started. SettingsScreen plugs into the
 * contract-A loop: isDone sets `finished`, EndProcess reports it in the same pass, and draw both
 * shows the list and feeds it the pad.
 */
#include "game/front/frontloop.h"

#include <thread>

#include "base/fileio.h"
#include "base/mem.h"
#include "base/sfx.h"
#include "game/front/menu.h"
#include "game/player_ui.h"
#include "base/utils.h"
#include "game/front/frontend2.h"
#include "game/padtrace.h"
#include "pc/d3dscreen.h"
#include "pc/d3dtimer.h"
#include "pc/pad.h"
#include "pc/pchost.h"
#include "pc/pclibgpu.h"
#include "pc/winmain.h"
#include "render/db.h"
#include "render/image.h"
#include "render/pack.h"
#include "render/pal.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "world/spool.h"
#include "world/spooler.h"

int32_t FrontLoop_Begin()
{
    const int32_t saved = Db_SkyColor;
    Db_SkyColor = 0;
    Db_UpdateSky();
    return saved;
}

void FrontLoop_FreeUnusedTextures()
{
    // Compaction comes last, so that it can also close the gaps left by the textures and palettes
    // just released.
    Spool_RemoveUnusedTextures();
    Pal_RemoveUnusedPalettes();
    Pack_DefragmentFully();
}

void FrontLoop_ClearTriggers()
{
    for (SControl& p : Pad)
        Pad_ClearTriggers(&p);
}

void FrontLoop_Tick()
{
    WinYield();
    SimVblank();
    D3DTIMER_CalcSystemSpeed();
}

void FrontLoop_StartPass()
{
    FrontEnd2_UpdateMusicLoop();
    // Stored signed, but FrontLoop_EndPass subtracts it unsigned, so a wrap of the counter does no
    // harm: a start of 0xFFFFFFFF and a count of 1 give 2, which ends the wait.
    GStartTime = int32_t(Vblanks.load());
    Db_FlipClear();
    CalcPolyBufferEnd();
    Pad_Update();
    PadTrace_Pass(PadTraceMode::Front);
}

void FrontLoop_EndPass()
{
    DrawSync(0);
    Pause(1);
    // Two vertical blanks a pass at most; a slow pass is not made up. With
    // the timer thread counting, the spin gives the core away between looks.
    while (Vblanks.load() - uint32_t(GStartTime) < 2) {
        SimVblank();
        if (D3DTIMER_IsRunning())
            std::this_thread::yield();
    }
    D3D_BeginScene();
    Db_DisplayDraw();
    D3D_EndSceneAndFlip();
    PollHost();
}

void FrontLoop_End(int32_t savedSky) { Db_SkyColor = savedSky; }

void FrontLoop_InitModule(reloc_mod* module, void (*clear)(), FrontModuleDo entry)
{
    if (module == nullptr)
        return;
    // The record's hooks have other signatures; it only keeps the addresses
    // (through the generic function pointer type).
    using Generic = void (*)();
    // Whoever calls one of these hooks must first cast it back to its real signature; calling
    // through the stored type would be undefined behaviour.
    module->clear = reinterpret_cast<RelocClearFunction>(reinterpret_cast<Generic>(clear));
    module->userFunctions[0] = reinterpret_cast<RelocUserFunction>(reinterpret_cast<Generic>(entry));
}

namespace {

// The file read whole into a game-heap block; null when it is missing
// (`*size` not above 0) or no memory is left for it.
char* ReadWhole(const char* name, int fatal, int* size)
{
    *size = FileIO_Open(name);
    if (*size <= 0)
        return nullptr;
    char* block = static_cast<char*>(Mem_New(unsigned(*size), 1, fatal, nullptr));
    if (block == nullptr) {
        // The open succeeded, so this early way out has to close the file itself before giving up.
        FileIO_Close();
        return nullptr;
    }
    FileIO_Load(block);
    // Waits for the read to finish, so that the caller never gets a half-filled block.
    FileIO_Sync();
    return block;
}

} // namespace

char* FrontLoop_LoadPicture(const char* name)
{
    int size = 0;
    char* block = ReadWhole(name, 0, &size);
    // Only a missing or empty file is logged. When memory runs out the size is above 0 and null
    // comes back without a message, so callers must test the pointer.
    if (size <= 0)
        DEBUG_printf("Front-end picture %s not found\n", name);
    return block;
}

char* FrontLoop_LoadPlaceholder(const char* name, size_t* bytes)
{
    int size = 0;
    char* block = ReadWhole(name, 1, &size);
    ASSERT_HERE(size > 0, "couldn't load");
    // Passes when the size is not above 0, so a missing file is reported once, as a load failure,
    // and not as a memory failure too.
    ASSERT_HERE(size <= 0 || block != nullptr, "couldn't allocate memory");
    *bytes = block != nullptr ? size_t(size) : 0;
    return block;
}

bool FrontLoop_TakeSpooledPicture(int handle, Sprite2* picture)
{
    // Safe to call every pass with any handle: a negative one, one past the table or one still
    // loading just answers false.
    if (pSpoolManager == nullptr || handle < 0 || handle >= pSpoolManager->count || !pSpoolManager->IsLoaded(handle))
        return false;
    const size_t bytes = size_t(pSpoolManager->entries[handle].fileSize);
    char* block = static_cast<char*>(pSpoolManager->TakeBuffer(handle));
    ASSERT_HERE(block != nullptr, "no file data found");
    if (block == nullptr)
        return false;
    // Without a placeholder there is no picture whose size the file must fit.
    const bool taken = picture != nullptr && picture->loadPixelsBounded(block, bytes);
    // Once taken, the block belongs to this function, so it is freed whether or not the picture
    // accepted it.
    Mem_Delete(block);
    return taken;
}

Font FrontLoop_CopyOfFont(const char* name)
{
    // Loads the font through the manager, so a caller has to pair this with UnloadFont, as
    // SettingsScreen's destructor does. FrontLoop_CopyOfLoadedFont only looks a font up and needs
    // no such pairing.
    const Font* loaded = FontManager::LoadFont(name);
    return loaded != nullptr ? *loaded : Font();
}

Font FrontLoop_CopyOfLoadedFont(const char* name, int hAlign, int vAlign, int scale)
{
    const Font* loaded = FontManager::GetFont(name);
    Font f = loaded != nullptr ? *loaded : Font();
    f.mHAlign = hAlign;
    f.mVAlign = vAlign;
    f.mSpacing = 0;
    f.setRGB(128, 128, 128);
    f.mScale = scale;
    return f;
}

bool FrontLoop_Take(SButton& button)
{
    if (!button.Triggered)
        return false;
    // Clearing the flag uses the press up, so a second test of the same button in this pass fails.
    button.Triggered = 0;
    return true;
}

void FrontLoop_Sound(int id) { SFX_PlayX(id, 8192, 0); }

namespace {
constexpr const char* kSettingsMenuFont = "mainf.fnt";
constexpr const char* kSettingsPromptFont = "r7font2.fnt";
} // namespace

SettingsScreen::SettingsScreen(const char* backgroundName, int menuY, int menuHeight, int highlightedScale)
    : ScreenElementList(0, 0, 0, 0)
{
    // A missing picture leaves `background` null, which draw() checks for; the screen then runs
    // without one.
    if (char* image = FrontLoop_LoadPicture(backgroundName))
        background = new D3DSprite(image, false, false);
    leftArrow = new Sprite2(const_cast<char*>("r7arrow6.bmp"), 1, 64, 64);
    rightArrow = new Sprite2(const_cast<char*>("r7arrow7.bmp"), 1, 64, 64);
    menuFont = FrontLoop_CopyOfFont(kSettingsMenuFont);
    menuFont.mScale = 2048;
    promptFont = FrontLoop_CopyOfFont(kSettingsPromptFont);
    promptFont.setRGB(128, 128, 128);
    promptFont.mVAlign = 3;
    addItem(new PromptScreenElement("r7prmpt4.bmp", "select", &promptFont, 159, 220, 159, SCREENHEIGHT + 20));
    addItem(new PromptScreenElement("r7prmpt1.bmp", "accept", &promptFont, 272, 220, 272, SCREENHEIGHT + 20));
    // Copied after the scale is set, so the rows inherit 2048; the orange that follows colours
    // only this copy and leaves menuFont as it was.
    properties.font = menuFont;
    properties.font.setRGB(255, 96, 32);
    properties.highlightedScale = highlightedScale;
    properties.normalScale = 2048;
    menu = new ListMenu(89, menuY, 500, menuHeight, 0, 0, 3);
}

SettingsScreen::~SettingsScreen()
{
    // The rows are deleted here although the list was handed the same pointers; rowCount limits
    // the loop to the slots that addRows filled.
    for (int row = 0; row < rowCount; row++) {
        ASSERT_HERE(items[row] != nullptr, "no item to delete");
        delete items[row];
        items[row] = nullptr;
    }
    delete menu;
    delete leftArrow;
    delete rightArrow;
    delete background;
    FontManager::UnloadFont(kSettingsMenuFont);
    FontManager::UnloadFont(kSettingsPromptFont);
}

void SettingsScreen::addRows(const char* const* labels, int count, int firstMoved, int top)
{
    // Labels beyond the capacity are dropped: 12 labels give 9 rows.
    rowCount = count < kMaxRows ? count : kMaxRows;
    for (int row = 0; row < rowCount; row++) {
        items[row] = new ColumnTextMenuItem(row, labels[row], &properties, 2, leftArrow, rightArrow);
        menu->addItem(items[row]);
    }
    // Must come before the loop below, since arranging afterwards would undo the positions set by
    // hand. The offset counts from row 0, not from firstMoved: with firstMoved 6 and top 100, row
    // 6 lands at y 172.
    menu->arrange();
    for (int row = firstMoved; row < rowCount; row++)
        items[row]->setPosition(89, top + 12 * row);
}

void SettingsScreen::showValue(int row, const char* text, int x)
{
    // Rows that do not exist are ignored, so a call before addRows has no effect. Column 1 is the
    // second one, counting from 0.
    if (row >= 0 && row < rowCount)
        items[row]->setColumn(text, 1, x, &properties);
}

void SettingsScreen::draw()
{
    menu->draw();
    // The list gets its input while drawing, not in update(). Since the closing pass is not drawn,
    // the choice that closes the screen cannot also move the list.
    menu->input(Menu_GetPadDirection(0));
    menu->update();
    ScreenElementList::draw(0, 0);
    if (background != nullptr && pDoubleBuffer != nullptr)
        background->Draw(pDoubleBuffer->OT, 0, 0);
}

bool SettingsScreen::isDone(int* result)
{
    SControl& pad = Pad[0];
    // Triangle is tested first, so backing out wins when it is pressed together with cross or
    // start. The presses not reached stay triggered; FrontLoop_Take clears only the button it
    // accepts. When nothing was pressed, `*result` is left untouched.
    if (FrontLoop_Take(pad.Triangle)) {
        *result = -1;
        FrontLoop_Sound(kMenuSoundRefused);
    } else if (FrontLoop_Take(pad.Cross) || FrontLoop_Take(pad.Start)) {
        *result = 1;
        FrontLoop_Sound(kMenuSoundAccept);
    } else {
        return false;
    }
    finished = true;
    return true;
}
