// Trigger-file harness: every input is a level's trigger file. It is loaded
// (and refused or kept), every node is read through the walkers, the level is
// set up from it (AUTOEXEC lists, node parsing, restarts), every command point
// is touched by two skaters and every node pulsed, the rails are built and
// their chains walked, and the level is cleared.
// Every read must stay inside the node it belongs to, a refused file must be
// gone, and nothing the file made may outlive the clean-up.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "base/utils.h"
#include "game/init.h"
#include "world/objects/bit.h"
#include "world/objects/camera.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"
#include "world/skater/rail.h"
#include "world/skater/trickob.h"
#include "support.h"
#include "support/exit_trap.h"
#include "world/services.h"

namespace {

constexpr size_t kMaxInput = 8192;

void ResetWorld()
{
    Init_SetupHeaps(16);
    Trig_ResetForTest();
    Trig_ResetCommandsForTest();
    TrickOb_ResetForTest();
    Rail_ResetForTest();
    Ob_ResetForTest();
    Bit_ResetForTest();
    Globals_ResetForTest();
    Utils_SeedRandom(312921176);
    pCurrentPelko = nullptr;
}

bool Inside(const void* p, const STrigNodeSpan& span, size_t bytes)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return b >= span.start && b <= span.end && size_t(span.end - b) >= bytes;
}

uint16_t Word(const void* p, size_t i)
{
    const auto* b = static_cast<const uint8_t*>(p) + 2 * i;
    return uint16_t(b[0] | b[1] << 8);
}

// Every walker answers inside the node's bytes.
void WalkNodes()
{
    const int count = Trig_NodeCount();
    const uint8_t* data = Trig_FileData();
    FUZZ_CHECK(data != nullptr || count == 0, "nodes without a file");
    for (int i = 0; i < count; ++i) {
        STrigNodeSpan span{};
        FUZZ_CHECK(Trig_GetNodeSpan(i, &span), "node %d has no span", i);
        FUZZ_CHECK(span.data == data && span.start < span.end, "node %d outside the file", i);
        const uint16_t* links = Trig_GetLinksPointer(i);
        const uint16_t n = Word(links, 0);
        if (n != 0) {
            FUZZ_CHECK(Inside(links, span, 2 + 2 * size_t(n)), "node %d's links leave it", i);
            for (uint16_t k = 0; k < n; ++k)
                FUZZ_CHECK(Word(links, 1 + k) < count, "node %d links past the node count", i);
        }
        CVector pos;
        if (const void* after = Trig_GetPosition(&pos, uint16_t(i)))
            FUZZ_CHECK(static_cast<const uint8_t*>(after) - 12 >= span.start && Inside(after, span, 0),
                       "node %d's position leaves it", i);
        if (const uint16_t* list = Trig_GetCommandList(i)) {
            FUZZ_CHECK(Inside(list, span, 2), "node %d's command list leaves it", i);
            // The interpreter's stepper moves on and stays inside the node.
            int steps = 0;
            for (const uint16_t* q = list; q && steps < 4096; ++steps) {
                const uint16_t* next = SkipCommand(q);
                FUZZ_CHECK(!next || (next > q && Inside(next, span, 0)), "node %d's list steps out of it", i);
                q = next;
            }
        }
        if (const char* name = Trig_GetRestartName(i))
            FUZZ_CHECK(Inside(name, span, std::strlen(name) + 1), "node %d's name leaves it", i);
    }
    FUZZ_CHECK(NumHorsePoints <= MAX_HORSE_POINTS, "too many horse points");
}

// The rails: every chain walk ends and names nodes of the file; every rail
// starts at a rail node; every trick object names a node of the file.
void WalkRails()
{
    Rail_Build();
    const int count = Trig_NodeCount();
    for (int i = 0; i < count; ++i) {
        const int next = Rail_GetNextNode(i);
        FUZZ_CHECK(next >= 0 && next < std::max(count, 1), "node %d's next node is outside the file", i);
        FUZZ_CHECK(next == 0 || Rail_IsActiveNode(next), "node %d's next node is not an active rail", i);
        const int prev = Rail_FindPrevInChain(i, 1);
        FUZZ_CHECK(prev >= 0 && prev < std::max(count, 1), "node %d's previous node is outside the file", i);
        if (i < 64) {
            Rail_Deactivate(uint16_t(i));
            Rail_Activate(uint16_t(i));
        }
    }
    for (CRail* r = RailList; r; r = r->mpNext) {
        FUZZ_CHECK(r->mStartNode > 0 && r->mStartNode < count, "a rail starts outside the file");
        const int type = Trig_NodeType(r->mStartNode);
        FUZZ_CHECK(type == NODE_RAIL || type == NODE_RAIL2, "a rail starts at a node of type %d", type);
    }
    for (CTrickOb* t = GTrickObList; t; t = t->mpNext)
        FUZZ_CHECK(t->mNodeIndex < count, "a trick object names node %d", int(t->mNodeIndex));
}

// The gap table the command lists see: a plain gap, a rail gap, a manual gap.
constexpr STrigGap kGaps[] = {{0, 1, 100, "a"}, {8, 2, 200, "b"}, {0x40, 3, 300, "c"}, {0, -1, 0, nullptr}};
constexpr int kGapCount = int(sizeof kGaps / sizeof kGaps[0]);

void InstallCommandHooks()
{
    SWorldServices hooks;
    hooks.gapRecord = [](int index, STrigGap* out) {
        if (index < 0 || index >= kGapCount)
            return false;
        *out = kGaps[index];
        return true;
    };
    static uint8_t flags = 0;
    static const uint16_t goals = 0x155;
    hooks.levelFlags = [] { return &flags; };
    hooks.levelGoals = [] { return &goals; };
    World_InstallServices(hooks);
}

// The gap slots a command list filled hold gaps of the table.
void CheckGaps(const CPelko* skater)
{
    for (int k = 0; k < 20; ++k)
        FUZZ_CHECK(skater->mOpenGaps[k] == 0 || skater->mOpenGapTypes[k] < kGapCount - 1, "open gap %d not a gap", k);
    FUZZ_CHECK(skater->mRailGap < kGapCount - 1 && skater->mManualGap < kGapCount - 1, "pending gap not a gap");
}

void ClearLevel()
{
    while (CameraList)
        delete CameraList;
    Trig_FreeCommandPoints();
    TrickOb_DeleteAll();
    Rail_Cleanup();
    for (CBody** list : {&BaddyList, &EnvironmentalObjectList, &PowerUpList, &SuspendedList})
        while (*list)
            delete *list;
    while (MechList) {
        CBody* b = MechList;
        b->DeleteFrom(&MechList);
        delete b;
    }
    Trig_UnloadFile();
}

void RunLevel(int players)
{
    GNumberOfPlayers = players;
    Trig_SetupRestarts();
    WalkNodes();
    Trig_ParseNodes();
    WalkRails();
    CPelko* skaters[2] = {};
    for (int p = 0; p < players; ++p) {
        skaters[p] = new CPelko;
        skaters[p]->mpPad = &Pad[p];
        GSkater[p] = skaters[p];
    }
    new CCamera(skaters[0], 0);
    InstallCommandHooks();
    Trig_DoRestart();

    // Every command point touched by each skater for two passes, then left.
    const int count = Trig_NodeCount();
    std::vector<uint32_t> ids;
    for (int i = 0; i < count; ++i) {
        STrigNodeSpan span{};
        const int type = Trig_NodeType(i);
        if ((type == NODE_COMMANDPOINT || type == NODE_CRATE || type == NODE_CRATE2) && Trig_GetNodeSpan(i, &span)) {
            const uint8_t* links = reinterpret_cast<const uint8_t*>(Trig_GetLinksPointer(i));
            size_t at = size_t(links - span.data) + 2 + 2 * size_t(Word(links, 0));
            at = (at + 3) & ~size_t(3);
            if (span.data + at + 4 <= span.end)
                ids.push_back(uint32_t(span.data[at] | span.data[at + 1] << 8 | span.data[at + 2] << 16 |
                                       uint32_t(span.data[at + 3]) << 24));
        }
    }
    for (int frame = 0; frame < 3; ++frame)
        for (int p = 0; p < players; ++p) {
            const int bit = p + 1;
            Trig_ClearTouchedFlags(bit);
            TriggerSkater = skaters[p];
            if (frame < 2)
                for (uint32_t id : ids)
                    Trig_TouchPoly(id);
            Trig_RearmUntouched(bit);
            TriggerSkater = nullptr;
        }
    for (int i = 0; i < count && i < 64; ++i)
        Trig_SendPulseToNode(uint16_t(i));
    // Again inside a skater's pass, for the commands that act on the skater.
    TriggerSkater = skaters[players - 1];
    for (int i = 0; i < count && i < 64; ++i)
        Trig_SendPulseToNode(uint16_t(i));
    TriggerSkater = nullptr;
    for (int p = 0; p < players; ++p)
        CheckGaps(skaters[p]);
    Trig_FindRestart("start");
    Trig_DoRestart();
    GSkater[0] = GSkater[1] = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Run run;
    fuzz::TakeGameBlock();
    if (size > kMaxInput)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int players = 1; players <= 2; ++players) {
        ResetWorld();
        fuzz::WriteFile("data/level.trg", bytes);
        FileIO_Init();
        const int freeBefore = Mem_GetFree(0) + Mem_GetFree(1);
        try {
            Trig_LoadFile("level");
            if (!Trig_FileData()) {
                FUZZ_CHECK(Trig_NodeCount() == 0, "a refused file still has nodes");
                FUZZ_CHECK(Mem_GetFree(0) + Mem_GetFree(1) == freeBefore, "a refused file was not freed");
            }
            WalkNodes();
            RunLevel(players);
        } catch (const ExitCalled&) {
            // Only running out of game memory ends the program.
        }
        ClearLevel();
        FUZZ_CHECK(Trig_FileData() == nullptr, "the file outlived its unload");
    }
    Trig_ResetForTest();
    return 0;
}
