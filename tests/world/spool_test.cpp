/*
 * Exercises the loading, sharing and freeing of PSX files against files built in memory and
 * written to a temporary data directory. A test usually alters a small valid layout, turns it into
 * bytes and hands them to the fixture, which queues a request, drains the queue and returns the
 * region number. What the load left in the global region, texture, palette, zone grid and
 * environment tables is then compared with the layout. Those tables are shared, so tests that load
 * several files clear regions between cases and take heap totals before loading. Refusals are
 * recognised by an emptied region and by text in the log, which is restarted ahead of a load where
 * earlier text could match.
 */
#include "world/spool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/mem.h"
#include "pc/pchost.h"
#include "world/objects/ob.h"
#include "render/pal.h"
#include "runtime/sysexit.h"
#include "support/dialogscreen.h"
#include "support/exit_trap.h"
#include "support/gameheap.h"
#include "support/logfile.h"
#include "support/pixelruns.h"
#include "support/psxfile.h"
#include "support/spool_env.h"
#include "support/tempdir.h"
#include "world/m3d.h"
#include "world/m3dzone.h"
#include "pc/d3dtex.h"

using namespace fixture;

namespace {

// The path from layout to loaded region that the tests share. Tests that must look at the queue
// before it runs skip Load and call Write, Spool_PSX and a sync themselves.
class Spool : public SpoolTest {
protected:
    void Write(const std::string& name, const Bytes& bytes) { dir.write("data/" + name + ".psx", bytes); }
    // The number returned is the one Spool_PSX reserved, taken before the queue runs. After a
    // refusal it still indexes that region, which is how tests check that the name and file
    // pointer were emptied. When an environment replaces a slot, the file ends up in a different
    // region from the one returned. Type 1 loads the file as an environment, 0 as an ordinary
    // file.
    int Load(const std::string& name, const Bytes& bytes, int type = 0)
    {
        Write(name, bytes);
        int region = Spool_PSX(name.c_str(), type, 0, 1);
        Sync();
        return region;
    }
    // A level's geometry refused or missing stops the game: the exit is
    // caught here and its code kept.
    void Sync()
    {
        // Minus one means that no exit happened. It is set on every call so that the code of an
        // earlier refusal cannot be read as this one's.
        stopped = -1;
        const SysExitHook previous = Sys_SetExitHook(ThrowExitCalled);
        try {
            SpoolSync();
        } catch (const ExitCalled& e) {
            stopped = e.code;
        }
        // The catch falls through to here, so the earlier hook comes back whether the sync
        // returned or exited.
        Sys_SetExitHook(previous);
    }
    // Exit code caught by the last Sync, or -1 when the queue drained without an exit.
    int stopped = -1;
    // Copies the linked list so that its order can be compared by index. The cap of 100 ends the
    // walk if the links ever form a loop, so a size check fails where the test would otherwise
    // hang.
    static std::vector<CItem*> EnvList()
    {
        std::vector<CItem*> v;
        for (CItem* it = EnviroItemList; it && v.size() < 100; it = it->mNextItem)
            v.push_back(it);
        return v;
    }
};

// Builds a texture record whose pixels are all 1. The pixel list holds one entry per pixel for 16
// colours too; packing two pixels to a byte happens when the file is built. The palette checksum
// must match a palette added to the same file, and the index picks an entry of its texture
// checksum list.
TextureRecordLayout Record(int colours, std::uint32_t palette, std::uint32_t index, int w, int h)
{
    TextureRecordLayout t;
    t.colours = colours;
    t.paletteChecksum = palette;
    t.index = index;
    t.width = w;
    t.height = h;
    t.pixels.assign(size_t(w * h), 1);
    return t;
}

// Adds a textured quad behind the minimal model's own face. Flag 1 marks it as textured and its
// index 0 names the first checksum, so the list passed in must not be empty. Palettes and texture
// records are left to the caller.
PsxFile Textured(std::vector<std::uint32_t> sums)
{
    PsxFile f = MinimalPsx();
    f.textureChecksums = sums;
    PsxFace face = Quad(0, 1, 2, 3);
    face.flags |= 1;
    face.texture = 0;
    f.models[0].faces.push_back(face);
    return f;
}

} // namespace

TEST_F(Spool, MinimalFileLoadsThroughTheQueue)
{
    PsxFile f = MinimalPsx();
    // The minimal file already holds one item, so this one becomes item 1, with flags 0x0400,
    // position 1, 2, 3 and model 0.
    f.items.push_back({0x0400, 1, 2, 3, 0});
    int region = Load("minimal", BuildPsx(f).bytes);
    ASSERT_GE(region, 0);
    const SPSXRegion& r = PSXRegions[region];
    EXPECT_EQ(r.State, 1);
    EXPECT_STREQ(r.Name, "minimal");
    ASSERT_NE(r.pItems, nullptr);
    // Items lie in one array in file order, and each links to the next; the last link is null.
    EXPECT_EQ(r.pItems[0].mNextItem, &r.pItems[1]);
    EXPECT_EQ(r.pItems[1].mNextItem, nullptr);
    EXPECT_EQ(r.pItems[0].mRegion, region);
    EXPECT_EQ(r.pItems[1].mRegion, region);
    EXPECT_EQ(r.pItems[1].mFlags, 0x0400);
    EXPECT_EQ(r.pItems[1].mPos, CVector(1, 2, 3));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.pItems) % alignof(CItem), 0u);
    EXPECT_EQ(Spool_ModelCount(region), 1);
    EXPECT_EQ(r.NumParts, 1);
    EXPECT_EQ(Spool_GetModel(0x1000, region), 0);
    EXPECT_EQ(Spool_ItemModelChecksum(&r.pItems[0]), 0x1000u);
    EXPECT_EQ(Spool_GetItemModel(&r.pItems[0]), Spool_Model(region, 0));
    // Loaded once: a second request, in any case, gives the same region.
    EXPECT_EQ(Spool_PSX("MINIMAL", 0, 0, 1), region);
}

// A colour table made for a region belongs to it: a second one replaces the
// first, and the clear frees the last once, never leaving the renderer's
// current table pointing at it.
TEST_F(Spool, ARegionsOwnColourTableGoesWithTheRegionOnce)
{
    // Taken before the load, so that the total at the end must account for the file's own block as
    // well as for both tables.
    const int before = Used[1];
    dir.write("data/one.psx", BuildPsx(MinimalPsx()).bytes);
    const int region = Spool_PSX("one", 0, 0, 1);
    SpoolSync();
    ASSERT_GE(region, 0);
    uint32_t* first = Spool_NewColourTable(region, 256);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Spool_RGBCount(region), 256);
    const int withFirst = Used[1];
    uint32_t* second = Spool_NewColourTable(region, 16);
    EXPECT_EQ(Spool_RGBCount(region), 16);
    // With the 256-entry table freed and 16 entries in its place the total falls. Had the first
    // table been kept, the second would have raised it.
    EXPECT_LT(Used[1], withFirst); // the first table went
    EXPECT_EQ(reinterpret_cast<uint32_t*>(PSXRegions[region].pRGBs), second);
    // Makes the region's table the renderer's current one, so that the clear has a pointer it must
    // reset.
    pColourTable = second;
    ClearRegion(region, 0, 0);
    EXPECT_EQ(pColourTable, nullptr);
    EXPECT_EQ(Used[1], before); // the file and the one table left
    // A negative region and a count of zero both give null, with no table made.
    EXPECT_EQ(Spool_NewColourTable(-1, 16), nullptr);
    EXPECT_EQ(Spool_NewColourTable(region, 0), nullptr);
}

TEST_F(Spool, FacesArePreparedAtLoad)
{
    PsxFile f = MinimalPsx();
    PsxModel& m = f.models[0];
    // Replaces the minimal model's faces, so face 0 is the triangle and face 1 the quad.
    m.faces = {Triangle(0, 1, 2), Quad(0, 1, 2, 3)};
    m.faces[1].flags = 0x0040 | 0x0004; // transparent, lit
    // The top byte is there to be dropped: 0xFF102030 in the file must read 0x00102030 after the
    // load.
    m.faces[0].colour = 0xFF102030;
    m.box[0] = 16; // a writer that put max before min
    m.box[1] = -16;
    // Both faces carry the hidden bit. With no visible face left the whole model is marked
    // invisible, and so is item 1, which uses it. Model 0 and item 0 stay visible.
    PsxModel hidden = FlatModel(2);
    hidden.faces[0].flags = 0x0080; // hidden in the file
    hidden.faces[1].flags = 0x0080;
    f.models.push_back(hidden);
    f.items.push_back({0, 0, 0, 0, 1});
    PsxBuilt built = BuildPsx(f);
    int region = Load("faces", built.bytes);
    ASSERT_GE(region, 0);
    SModel* model = Spool_Model(region, 0);
    SFace* tri = Model_FirstFace(model);
    // A triangle has three corners, and the load repeats the third as the fourth.
    EXPECT_EQ(tri->Vert[3], tri->Vert[2]);
    EXPECT_EQ(tri->Colour, 0x00102030u);
    EXPECT_NE(Face_Flags(tri) & FACEFLAGS_VISIBLE, 0u) << "the file's hidden bit is inverted";
    EXPECT_NE(model->Flags & MODELFLAGS_LIT, 0);
    EXPECT_EQ(model->Flags & MODELFLAGS_INVISIBLE, 0);
    EXPECT_EQ(model->LODDistance, 6000);
    int16_t lo[3], hi[3];
    Model_GetBox(model, lo, hi);
    // The file gave 16 as the minimum and -16 as the maximum; the load puts the two in order.
    EXPECT_EQ(lo[0], -16);
    EXPECT_EQ(hi[0], 16);
    EXPECT_NE(Spool_Model(region, 1)->Flags & MODELFLAGS_INVISIBLE, 0);
    EXPECT_NE(PSXRegions[region].pItems[1].mFlags & ITEMFLAGS_INVISIBLE, 0);
    EXPECT_EQ(PSXRegions[region].pItems[0].mFlags & ITEMFLAGS_INVISIBLE, 0);
}

TEST_F(Spool, TextureNamedByTwoFilesIsCreatedOnceAndFreedWithTheSecond)
{
    // One layout is loaded under two names, so both regions ask for checksum 0xABC00001. Different
    // names are needed because a second request for a loaded name returns the existing region.
    PsxFile a = Textured({0xABC00001});
    a.palettes16.push_back(PaletteRecord(0x77, std::vector<std::uint16_t>(16, 0x1234)));
    a.textures.push_back(Record(16, 0x77, 0, 4, 4));
    int ra = Load("filea", BuildPsx(a).bytes);
    int rb = Load("fileb", BuildPsx(a).bytes);
    ASSERT_GE(ra, 0);
    ASSERT_GE(rb, 0);
    Texture* t = Spool_FindTexture(0xABC00001);
    ASSERT_NE(t, nullptr);
    // One use for each region that names the texture.
    EXPECT_EQ(t->Usage, 2);
    EXPECT_EQ(t->InVRAM, 1);
    EXPECT_EQ(Spool_RegionTexture(ra, 0), t);
    EXPECT_EQ(Spool_RegionTexture(rb, 0), t);
    // The face now names the texture through the table.
    SFace* textured = Face_Next(Model_FirstFace(Spool_Model(ra, 0)));
    EXPECT_EQ(Face_Texture(textured), t);
    // Corners are the last pixel and not the size: a texture 4 wide and 4 high ends at 3 both
    // ways.
    EXPECT_EQ(t->u1, 3);
    EXPECT_EQ(t->v2, 3);
    int count = 0;
    // Spool_NextTexture takes no argument, so the position of the walk is kept by the spooler. A
    // second walk started inside this loop would disturb it.
    for (Texture* n = Spool_FirstTexture(); n; n = Spool_NextTexture())
        count++;
    EXPECT_EQ(count, 1);
    Spool_ClearRegionByName("filea");
    // The same entry must survive the first clear with its count down from 2 to 1; the second
    // clear takes the count to zero and the entry out of the table.
    EXPECT_EQ(Spool_FindTexture(0xABC00001), t);
    EXPECT_EQ(t->Usage, 1);
    Spool_ClearRegionByName("fileb");
    EXPECT_EQ(Spool_FindTexture(0xABC00001), nullptr);
}

// The texture manager's palette points at colours in the file; when the file's
// memory goes (and the heap gives it to the next file) the palette keeps its
// colours.
TEST_F(Spool, APaletteKeepsItsColoursWhenItsFileIsFreed)
{
    // Fixes the format so that the converted colour is known. The file's 0x801F has red 31 in its
    // low five bits and bit 15 set; with red moved up to bit 10 and the top bit kept, that is
    // 0x7C00 + 0x8000 = 0xFC00.
    textureFormat = {plat::PixelFormat::ARGB1555, 5, 5, 5, 1, 10, 5, 0, 15};
    PsxFile a = Textured({0xABC00003});
    a.palettes16.push_back(PaletteRecord(0x79, std::vector<std::uint16_t>(16, 0x801F)));
    a.textures.push_back(Record(16, 0x79, 0, 4, 4));
    int region = Load("palfile", BuildPsx(a).bytes);
    ASSERT_GE(region, 0);
    // Searches the list afresh on each call, so the look after the free does not depend on an
    // entry pointer from before it.
    auto palette = [] {
        for (D3DPaletteListEntry* p = palFront; p != nullptr; p = p->next)
            if (p->checksum == 0x79)
                return p;
        // The cast gives this return the same type as the one in the loop, which the deduced
        // return type of a lambda requires.
        return static_cast<D3DPaletteListEntry*>(nullptr);
    };
    ASSERT_NE(palette(), nullptr);
    // A copy, because the memory the palette points at is exactly what may change below.
    const std::vector<uint16_t> colours(palette()->pal, palette()->pal + 16);
    ASSERT_EQ(colours[0], 0xFC00); // red, in the texture format
    // The address and size are read while the region still describes its file; after the clear
    // they would no longer be there to compare with.
    uint8_t* block = PSXRegions[region].pFile;
    const uint32_t bytes = PSXRegions[region].FileSize;

    Spool_ClearRegionByName("palfile");
    // The next file's bytes, where the heap puts them (in the arena, the freed
    // block; under the sanitizers a read of the freed block is itself reported).
    void* next = Mem_New(bytes, BIGHEAP, 1, nullptr);
    // A palette still pointing into the old block would now read 0xAAAA where 0xFC00 is expected.
    std::memset(next, 0xAA, bytes);
    D3DPaletteListEntry* p = palette();
    ASSERT_NE(p, nullptr);
    // Checks the pointer as well as the colours, since the heap may have put the new block
    // elsewhere and left the old bytes intact.
    EXPECT_FALSE(reinterpret_cast<uint8_t*>(p->pal) >= block && reinterpret_cast<uint8_t*>(p->pal) < block + bytes);
    EXPECT_EQ(std::vector<uint16_t>(p->pal, p->pal + 16), colours);
    Mem_Delete(next);
}

TEST_F(Spool, TextureListOf1000PassesAnd1001IsRefused)
{
    for (std::uint32_t n : {1000u, 1001u}) {
        PsxFile f = MinimalPsx();
        // Checksums alone, with no records behind them: the limit is on the length of the list.
        for (std::uint32_t i = 0; i < n; i++)
            f.textureChecksums.push_back(0x50000 + i);
        std::string name = "tex" + std::to_string(n);
        StartTestLog();
        int region = Load(name, BuildPsx(f).bytes);
        if (n == 1000) {
            EXPECT_EQ(PSXRegions[region].State, 1);
            EXPECT_EQ(Spool_TextureCount(region), 1000);
        } else {
            EXPECT_NE(TestLog().find("Bad Numchecksums 1001, region tex1001"), std::string::npos) << TestLog();
            // The number from Load is still a valid index although the file was refused, so the
            // reserved region can be checked for emptiness.
            EXPECT_EQ(Spool_FindRegion(name.c_str()), -1);
            EXPECT_EQ(PSXRegions[region].Name[0], 0);
            EXPECT_EQ(PSXRegions[region].pFile, nullptr);
        }
    }
}

TEST_F(Spool, EnvironmentsReplaceTheSlotTheReplaceSlotNames)
{
    PsxFile f = MinimalPsx();
    // Three by two cells of 4096 units, each listing item 0. The second file has no zone chunk,
    // which is why the grid must still be loaded after it.
    f.chunks.push_back(ZoneChunk(0, 0, 3 * 4096, 2 * 4096, 3, 2, {{{0}, {0}, {0}}, {{0}, {0}, {0}}}));
    int r1 = Load("env1", BuildPsx(f).bytes, 1);
    int r2 = Load("env2", BuildPsx(MinimalPsx()).bytes, 1);
    EXPECT_EQ(EnviroRegion[0], r1);
    EXPECT_EQ(EnviroRegion[1], r2);
    ASSERT_EQ(ZoneGrid.Loaded, 1);
    EXPECT_EQ(EnviroChecksums[1][0], 0x1000u);
    // Items of the newest environment lead.
    auto list = EnvList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], &PSXRegions[r2].pItems[0]);
    EXPECT_EQ(list[1], &PSXRegions[r1].pItems[0]);

    // Directs the next environment request to slot 0. The request first reserves a region of its
    // own; when the queue runs, the file goes into the region slot 0 already holds, and the
    // reserved one is released.
    EnviroReplaceSlot = 0;
    PsxFile third = MinimalPsx();
    // Gives the third file two items, so its part of the list can be told from the one-item file
    // it replaces.
    third.items.push_back({});
    Write("env3", BuildPsx(third).bytes);
    int queued = Spool_PSX("env3", 1, 0, 1);
    EXPECT_NE(queued, r1);
    EXPECT_STREQ(PSXRegions[queued].Name, "env3") << "reserved while queued";
    SpoolSync();
    EXPECT_EQ(EnviroRegion[0], r1) << "the replaced slot keeps its region";
    EXPECT_STREQ(PSXRegions[r1].Name, "env3");
    EXPECT_EQ(PSXRegions[queued].Name[0], 0) << "the reserved region is given back";
    EXPECT_EQ(ZoneGrid.Loaded, 0) << "the replaced environment took its grid with it";
    // The replacement counts as the newest environment, so its two items come ahead of the item of
    // the second file, although it sits in the lower slot.
    list = EnvList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], &PSXRegions[r1].pItems[0]);
    EXPECT_EQ(list[1], &PSXRegions[r1].pItems[1]);
    EXPECT_EQ(list[2], &PSXRegions[r2].pItems[0]);

    // Clearing one environment takes out only its own items and empties its slot; the other's
    // items stay linked.
    ClearRegion(r2, 1, 0);
    EXPECT_EQ(EnviroRegion[1], -1);
    list = EnvList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], &PSXRegions[r1].pItems[0]);
    ClearRegion(r1, 1, 0);
    EXPECT_EQ(EnviroItemList, nullptr);
    EXPECT_EQ(EnviroRegion[0], -1);
}

TEST_F(Spool, ZoneChunkFillsItsCellsInRowOrder)
{
    PsxFile f = MinimalPsx();
    // With the minimal file's own item this makes six, numbered 0 to 5, one to lead each cell.
    for (int i = 0; i < 5; i++)
        f.items.push_back({});
    // The outer list holds rows and the inner one columns. The last cell lists items 5 and 0, so
    // item 0 appears in two cells.
    std::vector<std::vector<std::vector<std::uint32_t>>> cells = {{{0}, {1}, {2}}, {{3}, {4}, {5, 0}}};
    // The grid starts at -4096 and ends at 8192, so 12288 units over 3 columns give cells of 4096;
    // 8192 over 2 rows gives the same.
    f.chunks.push_back(ZoneChunk(-4096, 0, 3 * 4096 - 4096, 2 * 4096, 3, 2, cells));
    int region = Load("zones", BuildPsx(f).bytes, 1);
    ASSERT_EQ(ZoneGrid.Loaded, 1);
    EXPECT_EQ(ZoneGrid.Width, 3);
    EXPECT_EQ(ZoneGrid.Height, 2);
    EXPECT_EQ(ZoneGrid.CellSize, 4096);
    CItem* items = PSXRegions[region].pItems;
    // Column and row in the order the chunk stores its cells: item i must lead the cell at step i.
    const int order[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (int i = 0; i < 6; i++) {
        ASSERT_GE(M3dZone_CellCount(order[i][0], order[i][1]), 1);
        EXPECT_EQ(M3dZone_CellItem(order[i][0], order[i][1], 0), &items[i]) << i;
    }
    EXPECT_EQ(M3dZone_CellCount(2, 1), 2);
    EXPECT_EQ(M3dZone_CellItem(2, 1, 1), &items[0]);
    // Column 3 and row 2 lie just outside the 3 by 2 grid and must stay empty.
    EXPECT_EQ(ZoneGrid.Cells[3][0], nullptr);
    EXPECT_EQ(ZoneGrid.Cells[0][2], nullptr);
    // Clearing with 1 leaves this grid loaded; only the reset drops it.
    M3dZone_Clear(1);
    EXPECT_EQ(ZoneGrid.Loaded, 1);
    M3dZone_Reset();
    EXPECT_EQ(ZoneGrid.Loaded, 0);
}

// Grids of whole cells, 20 wide or high and 21: only the grid's size refuses
// the second.
TEST_F(Spool, ZoneGridsUpToTwentyCellsEachWayLoad)
{
    struct Case {
        int width, height;
        bool loads;
    } cases[] = {{20, 1, true}, {21, 1, false}, {1, 20, true}, {1, 21, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        PsxFile f = MinimalPsx();
        // Every cell lists item 0, and the extent grows with the count, so each cell stays 4096
        // units wide.
        std::vector<std::vector<std::vector<std::uint32_t>>> cells(
            size_t(c.height), std::vector<std::vector<std::uint32_t>>(size_t(c.width), {0}));
        f.chunks.push_back(ZoneChunk(0, 0, c.width * 4096, c.height * 4096, c.width, c.height, cells));
        StartTestLog();
        const int region = Load("grid", BuildPsx(f).bytes, 1);
        ASSERT_GE(region, 0);
        EXPECT_EQ(ZoneGrid.Loaded, c.loads ? 1 : 0);
        EXPECT_EQ(TestLog().find("refused: zone grid size") != std::string::npos, !c.loads) << TestLog();
        EXPECT_EQ(stopped, c.loads ? -1 : 1) << "a level without its geometry stops";
        if (c.loads) {
            EXPECT_EQ(ZoneGrid.Width, c.width);
            EXPECT_EQ(M3dZone_CellItem(c.width - 1, c.height - 1, 0), &PSXRegions[region].pItems[0]);
        }
        // Frees the environment slot before the next case. Otherwise the next file would take
        // another slot, and a zone chunk outside slot 0 is not stored.
        ClearRegion(region, 1, 0);
        M3dZone_Reset();
    }
}

// Type 0 does not load the file as an environment, so its zone chunk is logged and the grid stays
// empty.
TEST_F(Spool, ZoneChunkOfAnotherSlotIsNotStored)
{
    PsxFile f = MinimalPsx();
    f.chunks.push_back(ZoneChunk(0, 0, 4096, 4096, 1, 1, {{{0}}}));
    Load("plain", BuildPsx(f).bytes, 0);
    EXPECT_EQ(ZoneGrid.Loaded, 0);
    EXPECT_NE(TestLog().find("EnvIndex not zero"), std::string::npos);
}

TEST_F(Spool, QueueOverflowRefusesTheTwentyFirstRequest)
{
    // Nothing runs the queue in this loop, so all twenty requests are still waiting when the next
    // one comes.
    for (int i = 0; i < 20; i++)
        ASSERT_GE(Spool_PSX(("q" + std::to_string(i)).c_str(), 0, 0, 1), 0);
    // A copy of the last pending request, compared byte by byte after the overflow to show that
    // the refused one was not written over it.
    const SSpoolRequest tail = SpoolQueue[SpoolQueueTail];
    EXPECT_EQ(Spool_PSX("extra", 0, 0, 1), -1);
    EXPECT_NE(TestLog().find("Spool queue overflow"), std::string::npos);
    EXPECT_EQ(Spool_FindRegion("extra"), -1) << "the region name it took is cleared";
    EXPECT_EQ(std::memcmp(&tail, &SpoolQueue[SpoolQueueTail], sizeof tail), 0) << "the pending request stays";
    // None of the files exist: each is reported and dropped with its region left free.
    SpoolSync();
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(Spool_FindRegion(("q" + std::to_string(i)).c_str()), -1);
    EXPECT_NE(TestLog().find("q19.psx not found"), std::string::npos);
}

TEST_F(Spool, NamesAndQueuedLookups)
{
    // Nine characters are refused at the request itself, before anything is queued.
    EXPECT_EQ(Spool_PSX("ninechars", 0, 0, 1), -1);
    EXPECT_NE(TestLog().find("File name too long in Spool_PSX"), std::string::npos);
    // The file does not exist yet. It is opened when the queue runs, so writing it after the
    // request is early enough.
    int r = Spool_PSX("Queued", 0, 0, 1);
    // A name still waiting in the queue gives back the region already reserved for it, as a loaded
    // one does.
    EXPECT_EQ(Spool_PSX("Queued", 0, 0, 1), r);
    Write("Queued", BuildPsx(MinimalPsx()).bytes);
    SpoolSync();
    EXPECT_EQ(PSXRegions[r].State, 1);
}

TEST_F(Spool, SequencerFramesAreFoundByName)
{
    PsxFile f;
    f.textureChecksums = {0x900, 0x901};
    // Each frame is a pair: a number, then an index into the checksum list. The first set's frames
    // are 7 with texture 0x900 and 8 with texture 0x901.
    f.chunks.push_back(SequencerChunk({{"Font", {{7, 0}, {8, 1}}}, {"LONGNAME", {{1, 1}, {2, 1}}}}));
    int region = Load("seq", BuildPsx(f).bytes);
    ASSERT_GE(region, 0);
    // The lookup ignores case and returns the first frame. The word just before it holds the
    // number of frames, so font[-1] is 2.
    uint32_t* font = Spool_FindSequencerAnim("FONT");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font[-1], 2u);
    EXPECT_EQ(font[0], 7u);
    // The load turned the index 0 of the file into a reference to the texture, which
    // Texture_FromRef resolves.
    EXPECT_EQ(Texture_FromRef(font[1]), Spool_FindTexture(0x900));
    EXPECT_NE(Spool_FindSequencerAnim("longnameX"), nullptr) << "eight equal characters match";
    // A shorter name is no match: only names that agree over their full eight characters may
    // differ after them.
    EXPECT_EQ(Spool_FindSequencerAnim("Fon"), nullptr);
    // The same texture twice widens its corners by two.
    Texture* twice = Spool_FindTexture(0x901);
    EXPECT_EQ(twice->tpage & 0x20, 0x20);
    EXPECT_EQ(twice->u1, 3);
    ClearRegion(region, 1, 0);
    EXPECT_EQ(Spool_FindSequencerAnim("Font"), nullptr) << "a cleared file's frame sets go with it";
}

TEST_F(Spool, InitItemBindsOnlyToALoadedRegion)
{
    int region = Load("bindme", BuildPsx(MinimalPsx()).bytes);
    CItem* item = new CItem;
    // Values no load would have put here, so it shows which fields InitItem changes. An unknown
    // name leaves the region at 7 but still sets the model to 0.
    item->mRegion = 7;
    item->mModel = 3;
    item->InitItem("nothere");
    EXPECT_EQ(item->mRegion, 7);
    EXPECT_EQ(item->mModel, 0);
    item->InitItem("BINDME");
    EXPECT_EQ(item->mRegion, region);
    delete item;
}

// ---------------------------------------------------------------------------
// Hostile files: each is refused whole, named in the log, its region free.

namespace {

// One damaged file: the function spoils a freshly built valid file in a single respect, and the
// load must refuse it.
struct Hostile {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture; everything they need
    // comes from the built file's recorded offsets.
    void (*lie)(PsxBuilt&);
    // The refusal's own words, where another check could refuse the file first.
    const char* reason = nullptr;
};

// A valid file with something for every check to look at. The damage cases rely on its order:
// faces 0 to 3 are the minimal one, a triangle, the coloured quad and the textured quad; chunks 0
// to 4 are colours, zones, hierarchy, pulse and wibble. There are two items, one model and one
// texture, so adding or reordering parts here shifts the cases' targets and counts.
PsxFile Rich()
{
    PsxFile f = MinimalPsx();
    f.items.push_back({});
    f.models[0].faces.push_back(Triangle(0, 1, 2));
    PsxFace coloured = Quad(0, 1, 2, 3);
    coloured.flags |= 0x0800;
    // With flag 0x0800 the colour word holds one table index per corner. The bytes read 0, 0, 1,
    // 0, so both entries of the two-colour table below are in range.
    coloured.colour = 0x00010000;
    f.models[0].faces.push_back(coloured);
    PsxFace textured = Quad(0, 1, 2, 3);
    textured.flags |= 1;
    f.models[0].faces.push_back(textured);
    f.textureChecksums = {0x31};
    f.palettes256.push_back(PaletteRecord(0x55, std::vector<std::uint16_t>(256, 0x0421)));
    f.textures.push_back(Record(256, 0x55, 0, 2, 2));
    f.chunks.push_back(RgbsChunk({0x102030, 0x405060}));
    // Four cells over 8192 units: item 0, item 1, both, and none. In the chunk each cell is its
    // count followed by its item numbers.
    f.chunks.push_back(ZoneChunk(0, 0, 8192, 8192, 2, 2, {{{0}, {1}}, {{0, 1}, {}}}));
    // Each entry is the item's parent. Item 0 names itself and is thereby the root; item 1 hangs
    // from it.
    f.chunks.push_back(HierChunk({0, 0}));
    // Two keys of four bytes, each three colour values and an interval. The entry's header gives
    // the colour it drives, the number of keys and the current key.
    f.chunks.push_back(PulseChunk({{1, {10, 20, 30, 4, 40, 50, 60, 8}}}));
    f.chunks.push_back(WibbleChunk({{0, 1, 1, 3, std::vector<std::uint8_t>(16, 40)}}));
    return f;
}

// A chunk opens with eight bytes, the second word being its length; its data follows.
std::size_t ChunkData(const PsxBuilt& b, int index) { return b.chunkAt[size_t(index)] + 8; }

} // namespace

// Shows that the undamaged file loads, so a refusal in the next test comes from the damage alone.
TEST_F(Spool, RichFileLoads)
{
    int region = Load("rich", BuildPsx(Rich()).bytes, 1);
    ASSERT_GE(region, 0);
    EXPECT_EQ(PSXRegions[region].State, 1);
    EXPECT_EQ(Spool_RGBCount(region), 2);
    EXPECT_NE(PSXRegions[region].pPulse, nullptr);
    ASSERT_NE(PSXRegions[region].pTexWib, nullptr);
    const auto* wibble = reinterpret_cast<const STexWibItemInfo*>(PSXRegions[region].pTexWib);
    EXPECT_EQ(wibble->ZeroUAmplitudes, 0) << "phases of 40 move the texture";
    EXPECT_EQ(wibble->ZeroVAmplitudes, 0);
    EXPECT_NE(PSXRegions[region].pHierarchy, nullptr);
}

TEST_F(Spool, HostileFilesAreRefusedBeforeAnyWordIsUsed)
{
    // Many cases sit exactly on a count, the first value that must fail: colour 2 of two, texture
    // 1 of one, item model 1 of one. Others target a walk: a face length of 0 would keep it on the
    // same face, and 16 leaves out the texture word at offset 16. In the zone size word the low
    // half is the width and the high half the height, so 21 | 2 << 16 is 21 by 2. The wibble item
    // is a byte offset, 12 plus 36 per item.
    const Hostile cases[] = {
        {"item count", [](PsxBuilt& b) { b.Set32(b.itemCountWord, 0x7FFFFFFF); }},
        {"model count", [](PsxBuilt& b) { b.Set32(b.modelCountWord, 5000); }},
        {"model offset", [](PsxBuilt& b) { b.Set32(b.modelOffsetWord[0], 0xFFFFFFF0); }},
        {"misaligned model", [](PsxBuilt& b) { b.Set32(b.modelOffsetWord[0], b.Get32(b.modelOffsetWord[0]) + 2); }},
        {"chunk list offset", [](PsxBuilt& b) { b.Set32(b.chunkListWord, 0x10000000); }},
        {"chunk length", [](PsxBuilt& b) { b.Set32(b.chunkAt[0] + 4, 0x7FFFFFF0); }},
        {"vertex count", [](PsxBuilt& b) { b.Set16(b.modelAt[0] + 2, 0xFFFF); }},
        {"vertex index", [](PsxBuilt& b) { b.Set8(b.faceAt[0] + 4, 9); }},
        {"vertex index at the count",
         [](PsxBuilt& b) { b.Set8(b.faceAt[0] + 5, std::uint8_t(b.Get32(b.modelAt[0]) >> 16)); }},
        {"normal index", [](PsxBuilt& b) { b.Set16(b.faceAt[0] + 12, 1); }},
        {"colour index", [](PsxBuilt& b) { b.Set8(b.faceAt[2] + 8, 2); }},
        {"texture index", [](PsxBuilt& b) { b.Set32(b.faceAt[3] + 16, 1); }},
        {"zero face length", [](PsxBuilt& b) { b.Set16(b.faceAt[0] + 2, 0); }},
        {"short textured face", [](PsxBuilt& b) { b.Set16(b.faceAt[3] + 2, 16); }},
        {"face past the file", [](PsxBuilt& b) { b.Set16(b.faceAt[3] + 2, 0xFFFC); }},
        {"next lod out of range", [](PsxBuilt& b) { b.Set16(b.modelAt[0] + 26, 1); }},
        {"lod cycle", [](PsxBuilt& b) { b.Set16(b.modelAt[0] + 26, 0); }},
        {"ghost index",
         [](PsxBuilt& b) {
             // Vertices start 28 bytes into the model. A last half-word of 2 makes the first
             // vertex a reference to a stitched vertex, whose number is at offset 2.
             b.Set16(b.modelAt[0] + 28 + 6, 2);
             b.Set16(b.modelAt[0] + 28 + 2, 5000);
         }},
        {"ghost index at the limit",
         [](PsxBuilt& b) {
             b.Set16(b.modelAt[0] + 28 + 6, 2);
             // The limit itself is the first number refused; valid ones end one below it.
             b.Set16(b.modelAt[0] + 28 + 2, kMaxStitchedVerts);
         }},
        {"item model", [](PsxBuilt& b) { b.Set16(b.itemAt[1] + 22, 1); }},
        {"texture count", [](PsxBuilt& b) { b.Set32(b.textureCountWord, 0xFFFFFFFF); }},
        {"palette count", [](PsxBuilt& b) { b.Set32(b.pal256CountWord, 1000); }},
        {"texture record offset", [](PsxBuilt& b) { b.Set32(b.textureRecordCountWord + 4, 0x00FFFFFF); }},
        {"texture record size", [](PsxBuilt& b) { b.Set16(b.textureRecordAt[0] + 16, 4000); }},
        {"texture record index", [](PsxBuilt& b) { b.Set32(b.textureRecordAt[0] + 12, 3); }},
        {"texture record index at the count", [](PsxBuilt& b) { b.Set32(b.textureRecordAt[0] + 12, 1); }},
        {"colour table of 257", [](PsxBuilt& b) { b.Set32(b.chunkAt[0] + 4, 257 * 4); }},
        {"zone width 21", [](PsxBuilt& b) { b.Set32(ChunkData(b, 1) + 16, 21 | 2 << 16); }},
        {"zone width 0", [](PsxBuilt& b) { b.Set32(ChunkData(b, 1) + 16, 0 | 2 << 16); }},
        {"zone height 0", [](PsxBuilt& b) { b.Set32(ChunkData(b, 1) + 16, 2 | 0 << 16); }},
        {"zone cells under a unit wide", [](PsxBuilt& b) { b.Set32(ChunkData(b, 1) + 8, 1); }},
        {"zone item index", [](PsxBuilt& b) { b.Set32(ChunkData(b, 1) + 20 + 12, 2); }},
        {"zone item count", [](PsxBuilt& b) { b.Set32(ChunkData(b, 1) + 20 + 8, 1000); }},
        {"hierarchy two roots", [](PsxBuilt& b) { b.Set16(ChunkData(b, 2) + 2, 1); }},
        {"hierarchy cycle",
         [](PsxBuilt& b) {
             // Item 0 hangs from item 1 and item 1 from item 0, so following parents would reach
             // no root.
             b.Set16(ChunkData(b, 2), 1);
             b.Set16(ChunkData(b, 2) + 2, 0);
         }},
        {"pulse interval 0", [](PsxBuilt& b) { b.Set8(ChunkData(b, 3) + 4 + 3, 0); }},
        {"pulse colour", [](PsxBuilt& b) { b.Set8(ChunkData(b, 3), 9); }},
        {"pulse keys past chunk", [](PsxBuilt& b) { b.Set8(ChunkData(b, 3) + 1, 50); }},
        {"pulse keys one past the chunk", [](PsxBuilt& b) { b.Set8(ChunkData(b, 3) + 1, 3); }, "pulse entry (3)"},
        {"pulse current key at the count", [](PsxBuilt& b) { b.Set8(ChunkData(b, 3) + 2, 2); }},
        {"wibble item", [](PsxBuilt& b) { b.Set32(ChunkData(b, 4), 12 + 36 * 7); }},
        {"wibble item at the count", [](PsxBuilt& b) { b.Set32(ChunkData(b, 4), 12 + 36 * 2); }},
        {"wibble faces", [](PsxBuilt& b) { b.Set16(ChunkData(b, 4) + 12, 40); }},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, since the damage is written into the bytes.
        PsxBuilt b = BuildPsx(Rich());
        c.lie(b);
        StartTestLog();
        int region = Load("hostile", b.bytes, 1);
        // The request itself is accepted, because the contents are looked at only when the queue
        // runs.
        ASSERT_GE(region, 0);
        EXPECT_EQ(PSXRegions[region].Name[0], 0);
        EXPECT_EQ(PSXRegions[region].pFile, nullptr);
        EXPECT_EQ(EnviroRegion[0], -1);
        EXPECT_EQ(EnviroItemList, nullptr);
        EXPECT_EQ(ZoneGrid.Loaded, 0);
        EXPECT_NE(TestLog().find("PSX hostile refused"), std::string::npos) << TestLog();
        EXPECT_EQ(stopped, 1) << "a level without its geometry stops";
        EXPECT_FALSE(Spool_IsBusy()) << "the refused request is off the queue";
        if (c.reason) {
            EXPECT_NE(TestLog().find(c.reason), std::string::npos) << TestLog();
        }
        // No texture may be left behind, even when the damage lies in a part that comes after the
        // texture list.
        EXPECT_EQ(Spool_FirstTexture(), nullptr);
    }
}

// A level's geometry refused or missing while the player is at the window:
// the box names the file and the log and stays until OK; then the program
// ends with the code of a file the game needs.
TEST_F(Spool, ARefusedOrMissingLevelFileAtTheWindowShowsTheBoxWithItsNameUntilOk)
{
    // With the window set up, a stop shows its message box, which the other tests of stopping do
    // without.
    PCinit();
    const std::string file = (dir.path() / "data" / "level.psx").string();
    struct Case {
        const char* what;
        bool write;
        const char* stopped;
    };
    // The first text ends at the bracket because the reason for the refusal follows it there.
    for (const Case& c : {Case{"refused", true, "The game stopped: the level file was refused ("},
                          Case{"missing", false, "The game stopped: a file the game needs is missing."}}) {
        SCOPED_TRACE(c.what);
        // Made inside the loop so that each case counts its own presents. Return is handed over at
        // the third, which is why exactly three are expected.
        ScreenDialogBackend screen;
        screen.key(3, plat::KEY_Return);
        if (c.write) {
            Bytes cut = BuildPsx(Rich()).bytes;
            // Half a file keeps its start but loses parts that its offsets and counts point to.
            cut.resize(cut.size() / 2);
            Load("level", cut, 1);
        } else {
            // The case before left this file behind. Load is not used here because it would write
            // the file again.
            std::filesystem::remove(file);
            Spool_PSX("level", 1, 0, 1);
            Sync();
        }
        EXPECT_EQ(stopped, 1);
        EXPECT_EQ(screen.presents, 3) << "shown until OK, and no longer";
        EXPECT_TRUE(FrameHoldsText(screen.frame, 640, 480, c.stopped));
        EXPECT_TRUE(FrameHoldsText(screen.frame, 640, 480, "File: " + file));
        EXPECT_TRUE(FrameHoldsText(screen.frame, 640, 480, "The log is " + (dir.path() / "ZKPCERR.LOG").string()));
        EXPECT_FALSE(Spool_IsBusy()) << "the request is off the queue";
        EXPECT_EQ(EnviroRegion[0], -1);
    }
}

// The sequencer's limits, each at the last count taken and the first refused.
TEST_F(Spool, SequencerCountsAreTakenUpToTheirLimits)
{
    struct Case {
        const char* what;
        int anims, frames;
        std::uint32_t texture;
        int extraFrames;     // added to the first record's count after writing
        const char* refusal; // null: loads
    } cases[] = {
        {"199 animations", 199, 1, 0, 0, nullptr},
        {"200 animations", 200, 1, 0, 0, "vast number of anims"},
        {"999 frames", 1, 999, 0, 0, nullptr},
        {"1000 frames", 1, 1000, 0, 0, "vast number of frames"},
        {"texture index at the count", 1, 1, 1, 0, "refused: sequencer texture index (1)"},
        {"frames one past the chunk", 1, 2, 0, 1, "refused: sequencer frames (3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PsxFile f;
        // A single texture, so index 1 is the first one out of range.
        f.textureChecksums = {0x900};
        std::vector<SeqAnim> anims;
        for (int a = 0; a < c.anims; a++)
            anims.push_back({"A" + std::to_string(a),
                             std::vector<std::pair<std::uint32_t, std::uint32_t>>(size_t(c.frames), {7, c.texture})});
        f.chunks.push_back(SequencerChunk(anims));
        PsxBuilt b = BuildPsx(f);
        // The first record follows the chunk's count word, and its frame count follows an
        // eight-byte name. Most cases write the same number back; the last one claims 3 frames
        // where 2 were written.
        b.Set32(ChunkData(b, 0) + 4 + 8, std::uint32_t(c.frames + c.extraFrames));
        StartTestLog();
        const int region = Load("seq", b.bytes);
        ASSERT_GE(region, 0);
        if (!c.refusal) {
            EXPECT_EQ(PSXRegions[region].State, 1);
            // Finding the last animation, A198 in the case of 199, shows that the whole list was
            // taken.
            const std::string last = "A" + std::to_string(c.anims - 1);
            uint32_t* frames = Spool_FindSequencerAnim(last.c_str());
            ASSERT_NE(frames, nullptr);
            EXPECT_EQ(frames[-1], std::uint32_t(c.frames));
        } else {
            EXPECT_NE(TestLog().find(c.refusal), std::string::npos) << TestLog();
            EXPECT_EQ(PSXRegions[region].pFile, nullptr);
        }
        ClearRegion(region, 1, 0);
    }
}

// The upload takes the key colour to index 0 in its own copy; the file keeps
// the pixels it was checked with, so a second upload after the textures left
// video memory exchanges the same pixels again.
TEST_F(Spool, PixelsFollowAPaletteWhoseKeyColourMovedToIndexZero)
{
    PsxFile f = MinimalPsx();
    f.textureChecksums = {0x256, 0x16};
    std::vector<std::uint16_t> c256(256, 0x0421), c16(16, 0x0421);
    // Index 3 here and 5 in the small palette are the values expected in RemapIndex below. The
    // pixels use both the key's index and 0, so an exchange would show in them.
    c256[3] = 0x7C1F; // the key colour at 3 moves to 0
    c16[5] = 0x7C1F;
    f.palettes256.push_back(PaletteRecord(0xA256, c256));
    f.palettes16.push_back(PaletteRecord(0xA016, c16));
    TextureRecordLayout t;
    t.colours = 256;
    t.paletteChecksum = 0xA256;
    t.width = 4;
    t.height = 1;
    t.pixels = {0, 3, 7, 3};
    f.textures.push_back(t);
    // The same layout object is reused for the second record. It was copied into the list above,
    // so these changes do not reach the first.
    t.colours = 16;
    t.paletteChecksum = 0xA016;
    t.index = 1;
    t.pixels = {5, 0, 2, 5};
    f.textures.push_back(t);
    PsxBuilt b = BuildPsx(f);
    Write("remap", b.bytes);
    // Queued directly because Load passes 0 as the third argument and this test needs 1.
    const int region = Spool_PSX("remap", 0, 1, 1);
    Sync();
    ASSERT_GE(region, 0);
    ASSERT_EQ(PSXRegions[region].State, 1);
    EXPECT_EQ(Pal_FindPaletteEntry(0xA256)->RemapIndex, 3);
    EXPECT_EQ(Pal_FindPaletteEntry(0xA016)->RemapIndex, 5);
    // The record's header takes 20 bytes, and the pixels follow.
    const uint8_t* p256 = PSXRegions[region].pFile + b.textureRecordAt[0] + 20;
    const uint8_t* p16 = PSXRegions[region].pFile + b.textureRecordAt[1] + 20;
    // Reads the file's memory each time it is called, so the same check can run after the first
    // upload and after the second. Pixels 5, 0, 2, 5 pack to 0x05 and 0x52.
    const auto filePixels = [&] { return std::vector<int>{p256[0], p256[1], p256[2], p256[3], p16[0], p16[1]}; };
    // 16 colours: left pixel in the low nibble.
    const std::vector<int> loaded{0, 3, 7, 3, 0x05, 0x52};
    EXPECT_EQ(filePixels(), loaded);
    Texture* tex = Spool_FindTexture(0x256);
    ASSERT_NE(tex, nullptr);
    // The bit 0x80 is set for the 256-colour texture and clear for the 16-colour one.
    EXPECT_EQ(tex->tpage & 0x80, 0x80);
    EXPECT_EQ(tex->u1, 3);
    EXPECT_EQ(tex->v2, 0);
    EXPECT_EQ(tex->pPalette, Pal_FindPaletteEntry(0xA256));
    EXPECT_EQ(tex->pPalette->Usage, 1);
    EXPECT_EQ(Spool_FindTexture(0x16)->tpage & 0x80, 0);

    // Takes the textures out of video memory while the region stays loaded. The palette's entry
    // survives with a count of zero, so the download that follows can find it again.
    Spool_ReleaseVRAMTextures(region);
    EXPECT_EQ(tex->InVRAM, 0);
    EXPECT_EQ(Pal_FindPaletteEntry(0xA256)->Usage, 0) << "the palette's use leaves with the texture";
    Spool_DownloadTextures(region, 0);
    EXPECT_EQ(tex->InVRAM, 1);
    EXPECT_EQ(tex->pPalette->Usage, 1);
    EXPECT_EQ(filePixels(), loaded);
    Spool_ClearAll();
    // The removal comes after the clear, because only palettes without uses are removed.
    Pal_RemoveUnusedPalettes();
    EXPECT_EQ(Pal_FindPaletteEntry(0xA256), nullptr) << "a palette left behind";

    // What the upload takes: both nibbles of a 16-colour byte exchanged.
    const struct {
        std::vector<uint8_t> in;
        int colours;
        uint8_t remap;
        std::vector<uint8_t> out;
    } cases[] = {
        {{0, 3, 7, 3}, 256, 3, {3, 0, 7, 0}},
        {{0x05, 0x52, 0x00, 0x55}, 16, 5, {0x50, 0x02, 0x55, 0x00}},
        {{0, 255, 1}, 256, 255, {255, 0, 1}},
    };
    // With the key at 3, every 0 becomes 3 and every 3 becomes 0, while 7 stays: 0, 3, 7, 3 gives
    // 3, 0, 7, 0. With 16 colours and the key at 5, 0x52 becomes 0x02: the high 5 turns to 0 and
    // the low 2 stays.
    for (const auto& c : cases) {
        // Filled with 0xEE so that a byte the exchange did not write would show.
        std::vector<uint8_t> out(c.in.size(), 0xEE);
        Spool_ExchangeKeyColour(out.data(), c.in.data(), c.in.size(), c.colours, c.remap);
        EXPECT_EQ(out, c.out) << c.colours << " colours, key at " << int(c.remap);
    }
}

// The load rewrites every model in place, and the texture list and the
// chunks it sets up. A model must share no bytes with the header, the model
// table, the chunk list, the tail or another model, nor a texture record's
// header or pixels, or what a check proved changes after it; anywhere else it
// may lie, past the chunk list too.
TEST_F(Spool, AModelSharesNoBytesWithWhatTheLoadRewrites)
{
    // Model 2's last vertex and its normal read as a 16-colour record of
    // palette 0x16, and its face's first word, which the load rewrites, as
    // width 2, height 16: a record there would change after its check.
    PsxFile f = MinimalPsx();
    f.models.push_back(FlatModel());
    f.models.push_back(FlatModel());
    // Read as words, the vertex gives 16 and 16, and the normal gives palette 0x16 and texture
    // index 0. These are the first 16 bytes of a record header; the face's flags and length then
    // stand where width and height belong.
    f.models[2].verts[3] = {16, 0, 16, 0};
    f.models[2].normals[0] = {0x16, 0, 0, 0};
    f.models[2].faces[0].flags = 0x0002;
    std::vector<std::uint16_t> colours(16, 0x0421);
    colours[3] = 0x7C1F;
    f.palettes16.push_back(PaletteRecord(0x16, colours));
    f.textureChecksums = {0x31};
    f.textures.push_back(Record(16, 0x16, 0, 4, 4));
    const PsxBuilt good = BuildPsx(f);
    // The case that aims at faceAt - 16 rests on this layout: a 28-byte model header, then
    // vertices of 8 bytes, with three of them ahead of the last.
    ASSERT_EQ(good.faceAt[2] - 16, good.modelAt[2] + 28 + 3 * 8) << "the last vertex";
    // Model 1 again, at the end of the file.
    PsxBuilt past = good;
    // The offset is set before the bytes are appended, while the size is still the position where
    // the copy will begin.
    past.Set32(past.modelOffsetWord[1], std::uint32_t(past.bytes.size()));
    past.bytes += Bytes(good.bytes.begin() + long(good.modelAt[1]), good.bytes.begin() + long(good.modelAt[2]));
    // Gives both pointers in the list below the type const PsxBuilt*; with two different types the
    // braced list could not be deduced.
    const PsxBuilt& pastRef = past;
    for (const PsxBuilt* accepted : {&good, &pastRef}) {
        const int region = Load("shared", accepted->bytes);
        ASSERT_GE(region, 0);
        ASSERT_EQ(PSXRegions[region].State, 1);
        for (int m = 0; m < Spool_ModelCount(region); m++) {
            SModel* model = Spool_Model(region, m);
            // Loading rewrites the faces in place, so corners still below the vertex count show
            // that no model was rewritten twice or through another.
            for (int c = 0; c < 4; c++)
                EXPECT_LT(Model_FirstFace(model)->Vert[c], model->NumVerts) << "model " << m;
        }
        Spool_ClearAll();
    }
    const struct {
        const char* what;
        void (*lie)(PsxBuilt&);
        const char* reason;
    } cases[] = {
        {"a texture record over a face's corners",
         [](PsxBuilt& b) { b.Set32(b.textureRecordCountWord + 4, std::uint32_t(b.faceAt[2] - 16)); },
         "texture record over a model"},
        {"a model listed twice", [](PsxBuilt& b) { b.Set32(b.modelOffsetWord[1], b.Get32(b.modelOffsetWord[2])); },
         "models share bytes"},
        {"a model over the model table", [](PsxBuilt& b) { b.Set32(b.modelOffsetWord[1], b.modelCountWord); },
         "model over the header or the model table"},
        {"a model over the tail", [](PsxBuilt& b) { b.Set32(b.modelOffsetWord[1], b.Get32(4) + 4); },
         "model over the chunk list or the tail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the good file, so each case carries only its own damage.
        PsxBuilt b = good;
        c.lie(b);
        StartTestLog();
        const int region = Load("shared", b.bytes);
        ASSERT_GE(region, 0);
        EXPECT_EQ(PSXRegions[region].pFile, nullptr);
        EXPECT_NE(TestLog().find(std::string("PSX shared refused: ") + c.reason), std::string::npos) << TestLog();
        EXPECT_EQ(Spool_FirstTexture(), nullptr);
    }
}

// A texture record's pixels may run over any part of its file but a model
// (refused: the load rewrites models): the load reads them and never writes
// them, so every part keeps what its check proved, as an environment, a
// skater's animations and a model that joins them. A record's header, read
// again at every upload, must lie clear of what the load rewrites.
TEST_F(Spool, ATextureRecordsPixelsChangeNothingTheyCover)
{
    const Bytes base = BuildPsx(PixelRunBase()).bytes;
    Write("base", base);
    for (const PixelRunCase& c : PixelRunCases()) {
        SCOPED_TRACE(c.name);
        const PsxBuilt& b = c.file;
        Write("runs", b.bytes);
        // The same bytes under a second name: "runs" serves as the environment and the animations,
        // and the model that joins them must be a file of its own.
        Write("runsm", b.bytes);
        // Totals of both heaps before any load of this case; they must be reached again at its
        // end.
        const int used0 = Used[0], used1 = Used[1];
        const auto expectRefused = [&](const char* name) {
            EXPECT_NE(TestLog().find(std::string("PSX ") + name + " refused: " + c.refusal), std::string::npos)
                << TestLog();
            EXPECT_EQ(Spool_FindRegion(name), -1);
        };
        // The assertion inside leaves only this lambda and not the test, so the checks after a
        // call still run.
        const auto expectCounts = [&](int region) {
            EXPECT_EQ(Spool_ItemCount(region), 3);
            EXPECT_EQ(Spool_ModelCount(region), 3);
            EXPECT_EQ(Spool_TextureCount(region), 8);
            EXPECT_EQ(Spool_RGBCount(region), 2);
            for (std::uint32_t sum : {0x31u, 0x32u, 0x33u}) {
                ASSERT_NE(Spool_FindTexture(sum), nullptr);
                EXPECT_EQ(Spool_FindTexture(sum)->InVRAM, 1);
            }
        };

        StartTestLog();
        const int env = Load("runs", b.bytes, 1);
        if (!c.refusal.empty()) {
            EXPECT_EQ(stopped, 1);
            expectRefused("runs");
        } else {
            ASSERT_GE(env, 0);
            ASSERT_EQ(PSXRegions[env].State, 1);
            expectCounts(env);
            const SPSXRegion& r = PSXRegions[env];
            EXPECT_EQ(Spool_ChunkBytes(env, r.pRGBs), 8u);
            EXPECT_EQ(Spool_ChunkBytes(env, r.pPulse), b.Get32(b.chunkAt[2] + 4));
            EXPECT_EQ(Psx_Read32(r.pAnims), 2u);
            // The load rewrites the texture list and the palettes' colours itself.
            const std::size_t rewrittenFrom = b.textureCountWord + 4, rewrittenTo = b.textureRecordCountWord;
            for (std::size_t k = c.coveredFrom; k < c.coveredTo; k++) {
                if (k < rewrittenFrom || k >= rewrittenTo) {
                    ASSERT_EQ(r.pFile[k], std::uint8_t(b.bytes[k])) << "byte " << k << " of the covered run";
                }
            }
        }
        // Needed before "runs" is requested again, as a name that is still loaded would return the
        // existing environment.
        Spool_ClearAll();

        StartTestLog();
        const int anims = Spool_LoadSkaterPSX("runs", 0);
        if (!c.refusal.empty()) {
            EXPECT_EQ(anims, -1);
            expectRefused("runs");
        } else {
            ASSERT_GE(anims, 0);
            // Files loaded as a skater's animations end in state 2, where the other loads end in
            // 1.
            EXPECT_EQ(PSXRegions[anims].State, 2);
            EXPECT_EQ(Psx_Read32(PSXRegions[anims].pAnims), 2u);
        }
        // If the file was refused as animations, the base file supplies them, so the refusal of
        // the model load is tested in its own right.
        const int withAnims = anims >= 0 ? anims : Spool_LoadSkaterPSX("base", 0);
        ASSERT_GE(withAnims, 0);
        StartTestLog();
        const int model = Spool_LoadModelWithAnims("runsm", withAnims);
        if (!c.refusal.empty()) {
            EXPECT_EQ(model, -1);
            expectRefused("runsm");
        } else {
            ASSERT_GE(model, 0);
            expectCounts(model);
            // The model takes over the pointer of the animation region and has no copy, so both
            // must be the same address.
            EXPECT_EQ(PSXRegions[model].pAnims, PSXRegions[withAnims].pAnims);
        }

        // Regions go first, which ends the textures' uses of their palettes; only then can the
        // palettes be removed and both heap totals return to where they began.
        Spool_ClearAll();
        Spool_FreeSequencerList();
        Pal_RemoveUnusedPalettes();
        EXPECT_EQ(Spool_FirstTexture(), nullptr);
        EXPECT_EQ(pPaletteList, nullptr);
        EXPECT_EQ(Used[0], used0);
        EXPECT_EQ(Used[1], used1);
    }
}

// The chunk walks end inside the file of the region that holds them, whatever
// its words say after the load.
TEST_F(Spool, ChunkWalksStayInsideTheirFile)
{
    const PsxBuilt b = BuildPsx(PixelRunBase());
    const int region = Load("walks", b.bytes);
    ASSERT_GE(region, 0);
    SPSXRegion& r = PSXRegions[region];
    auto* file = reinterpret_cast<uint32_t*>(r.pFile);
    auto* list = reinterpret_cast<uint32_t*>(r.pFile + b.chunkAt[0]);
    // From the start of the file the walk passes the whole chunk list and lands on the model
    // checksums behind it.
    EXPECT_EQ(Spool_SkipChunks(file), r.pModelChecksums);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(Spool_FindRGBsChunk(list)), r.pRGBs);
    EXPECT_EQ(Spool_ChunkBytes(region, r.pPulse), b.Get32(b.chunkAt[2] + 4));
    // With -1 in place of a region number, the region is found from the address alone.
    EXPECT_EQ(Spool_ChunkBytes(-1, r.pPulse), b.Get32(b.chunkAt[2] + 4));
    EXPECT_EQ(Spool_ChunkBytes(region, r.pPulse + 4), 0u) << "no chunk starts there";

    // The first chunk's length made to run past the file; the walks keep to
    // what the check proved, or stop at the file's end.
    Psx_Write32(r.pFile + b.chunkAt[0] + 4, 0x7FFFFFF0u);
    // The skip still gives the right answer because it does not depend on the altered length,
    // whereas the search for the colour chunk has to step by it and finds nothing.
    EXPECT_EQ(Spool_SkipChunks(file), r.pModelChecksums);
    EXPECT_EQ(Spool_FindRGBsChunk(list), nullptr);
    // Chunk 0 is the hierarchy, so the altered length belongs to a pointer the region keeps; its
    // size must still be the one checked at load.
    ASSERT_EQ(r.pHierarchy, r.pFile + b.chunkAt[0] + 8);
    EXPECT_EQ(Spool_ChunkBytes(region, r.pHierarchy), b.Get32(b.chunkAt[0] + 4)) << "the length its check proved";
    EXPECT_EQ(Spool_RGBCount(region), 2);
    // A block on the stack lies in no region's file, so both walks return null.
    uint32_t elsewhere[4] = {};
    EXPECT_EQ(Spool_SkipChunks(elsewhere), nullptr) << "a block no region holds";
    EXPECT_EQ(Spool_FindRGBsChunk(elsewhere), nullptr);
}

TEST_F(Spool, ItemArrayThatCannotFitRefusesTheFile)
{
    PsxFile f;
    f.models.push_back(FlatModel());
    // An item takes 36 bytes in the file, so 45000 of them come to 1,620,000 bytes. The file
    // itself fits the heap; the array made from it does not, and the file is then given up as a
    // whole.
    f.items.resize(45000); // a 1.6 MB file whose items would need more than the rest of the heap
    int region = Load("crowded", BuildPsx(f).bytes);
    EXPECT_EQ(PSXRegions[region].pFile, nullptr);
    EXPECT_EQ(Spool_FindRegion("crowded"), -1);
    EXPECT_NE(TestLog().find("45000 items do not fit"), std::string::npos);
}

// Each texture the region names loses one use; counts already at zero, counts
// past the plausible limit and bad region numbers are reported.
TEST_F(Spool, DecrementTextureUsageReportsBadCountsAndRegions)
{
    PsxFile a = Textured({0xABC00002});
    a.palettes16.push_back(PaletteRecord(0x78, std::vector<std::uint16_t>(16, 0x1234)));
    a.textures.push_back(Record(16, 0x78, 0, 4, 4));
    int region = Load("usage", BuildPsx(a).bytes);
    ASSERT_GE(region, 0);
    Texture* t = Spool_FindTexture(0xABC00002);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Usage, 1);

    StartTestLog();
    DecrementTextureUsage(region);
    // One region, one use: the count goes from 1 to 0 without a message.
    EXPECT_EQ(t->Usage, 0);
    EXPECT_EQ(TestLog().find("usage"), std::string::npos) << TestLog();

    DecrementTextureUsage(region);
    EXPECT_EQ(t->Usage, 0) << "a zero count stays zero";
    EXPECT_NE(TestLog().find("Tried to decrement zero usage"), std::string::npos) << TestLog();

    // A count of 10 is reported as too high but is still lowered by one.
    t->Usage = 10;
    DecrementTextureUsage(region);
    EXPECT_EQ(t->Usage, 9);
    EXPECT_NE(TestLog().find("Too much texture usage"), std::string::npos) << TestLog();

    // The values just outside both ends of the valid range, 0 to MAXPSXS - 1.
    for (int bad : {-1, MAXPSXS}) {
        DecrementTextureUsage(bad);
        EXPECT_NE(TestLog().find("Bad Region number " + std::to_string(bad) + " in DecrementTextureUsage"),
                  std::string::npos)
            << TestLog();
    }
    // The region still names the texture, so the count is set back to the one use that clearing
    // the region will take away.
    t->Usage = 1;
}
