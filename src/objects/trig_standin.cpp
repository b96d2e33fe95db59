/*
 * Loads a level's trigger file into one block and answers questions about its nodes from the raw
 * bytes. The file has a 16-bit node count at byte 8 and, from byte 12, a table of 32-bit offsets
 * to the nodes; each node starts with its 16-bit type. Queries go through nodeStart, which is null
 * when there is no such node, and linksOffset then places the link list for that type. Pointers
 * handed out into the block are good only until Trig_UnloadFile or the next Trig_LoadFile.
 */
#include "objects/trig.h"

#include <cstring>
#include <string>

#include "base/debug.h"
#include "base/fileio.h"
#include "base/mem.h"
#include "base/standin.h"
#include "objects/ob.h"

// The trigger layer arrives with its own module. Until then this answers the
// node queries over a loaded trigger file, checks every read against the file
// and sends pulses nowhere.

void Trig_TouchPoly(uint32_t /*id*/) {}
// Waits for the trigger commands: no extra region, no file named.
uint8_t ExtraObjectRegion = 0;
char Trig_ObjectPSXName[13] = {};

namespace {

uint8_t* gFile = nullptr;
uint32_t gSize = 0;
uint32_t gNumNodes = 0;

// An empty link list, a count of 0 and no numbers, so Trig_GetLinksPointer need not return null.
const uint16_t kNoLinks[1] = {0};

uint16_t read16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool inFile(const uint8_t* p, size_t bytes) { return gFile && p >= gFile && size_t(gFile + gSize - p) >= bytes; }

const uint8_t* nodeStart(int node)
{
    if (!gFile || node < 0 || uint32_t(node) >= gNumNodes)
        return nullptr;
    // The table entry is inside the file because Trig_LoadFile caps gNumNodes; the offset it holds
    // must still leave two bytes for the type.
    const uint32_t offset = read32(gFile + 12 + 4 * uint32_t(node));
    if (offset >= gSize || gSize - offset < 2)
        return nullptr;
    return gFile + offset;
}

// Distance from the node's start to its link count; 0 can stand for an unknown type because bytes
// 0 and 1 hold the type itself.
size_t linksOffset(uint16_t type)
{
    switch (type) {
    case 1:
    case 7: return 6;
    case 5: return 4;
    case 2:
    case 3:
    case 6:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 1000:
    case 1001: return 2;
    default: return 0;
    }
}

// Rounds up by distance from the file's start, not by address: offset 13 becomes 16 and 12 stays
// 12.
const uint8_t* pad4(const uint8_t* p) { return gFile + ((size_t(p - gFile) + 3) & ~size_t(3)); }

} // namespace

void Trig_LoadFile(const char* level)
{
    StandIn_Note("Trig_LoadFile");
    // The old file goes first, so a new one under 12 bytes leaves no file loaded.
    Trig_UnloadFile();
    const std::string name = std::string(level) + ".trg";
    const int size = FileIO_Open(name.c_str());
    if (size < 12)
        return;
    gFile = static_cast<uint8_t*>(Mem_New(unsigned(size), 0, 1, nullptr));
    FileIO_Load(gFile);
    FileIO_Sync();
    gSize = uint32_t(size);
    const uint32_t count = read16(gFile + 8);
    // The count is held to the table entries that fit: a 40-byte file has room for (40 - 12) / 4 =
    // 7, so a count of 10 gives 7 nodes.
    gNumNodes = (gSize - 12) / 4 < count ? (gSize - 12) / 4 : count;
}

void Trig_UnloadFile()
{
    StandIn_Note("Trig_UnloadFile");
    if (gFile)
        Mem_Delete(gFile);
    gFile = nullptr;
    gSize = 0;
    gNumNodes = 0;
}

bool Trig_GetNodeSpan(int node, STrigNodeSpan* span)
{
    const uint8_t* start = nodeStart(node);
    if (!start)
        return false;
    // A node ends where the next node in the file begins.
    const uint8_t* end = gFile + gSize;
    // Offsets need not be in order, so the whole table is searched for the nearest larger one:
    // with 100, 160 and 130, node 0 ends at 130. The node furthest into the file ends where the
    // file does.
    for (uint32_t i = 0; i < gNumNodes; ++i) {
        const uint32_t offset = read32(gFile + 12 + 4 * i);
        if (offset < gSize && gFile + offset > start && gFile + offset < end)
            end = gFile + offset;
    }
    *span = STrigNodeSpan{gFile, start, end, read16(start)};
    return true;
}

const uint16_t* Trig_GetLinksPointer(int node)
{
    const uint8_t* start = nodeStart(node);
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(start != nullptr, "Bad node sent to Trig_GetLinksPointer");
    if (!start)
        return kNoLinks;
    const size_t offset = linksOffset(read16(start));
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(offset != 0, "Unrecognized node type in\n Trig_GetLinksPointer");
    const uint8_t* links = start + offset;
    if (offset == 0 || !inFile(links, 2) || !inFile(links, 2 + 2 * size_t(read16(links))))
        return kNoLinks;
    return reinterpret_cast<const uint16_t*>(links);
}

const void* Trig_GetPosition(CVector* out, uint16_t node)
{
    *out = CVector();
    const uint8_t* start = nodeStart(node);
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(start != nullptr, "Bad node sent to Trig_GetPosition");
    if (!start)
        return nullptr;
    const uint16_t type = read16(start);
    const size_t offset = linksOffset(type);
    // These types have links but no position, so null here is a normal answer rather than an
    // error.
    if (offset == 0 || type == 2 || type == 6 || type == 9 || type == 12 || type == 14)
        return nullptr;
    const uint8_t* links = start + offset;
    if (!inFile(links, 2))
        return nullptr;
    // The position follows the links: for a type 3 node at offset 100 with one link, the count is
    // at 102, the link at 104, and 106 is padded to 108.
    const uint8_t* p = links + 2 + 2 * size_t(read16(links));
    // Types 1 and 7 carry a run of bytes ended by 255 between the links and the position.
    if (type == 1 || type == 7) {
        while (inFile(p, 1) && *p != 255)
            ++p;
        ++p;
    }
    p = pad4(p);
    if (!inFile(p, 12))
        return nullptr;
    out->vx = int32_t(read32(p) << 12);
    out->vy = int32_t(read32(p + 4) << 12);
    out->vz = int32_t(read32(p + 8) << 12);
    return p + 12;
}

void Trig_SendPulseToNode(uint16_t) {}

// No objects, command points or restart points are made from the nodes yet.
void Trig_ParseNodes() { StandIn_Note("Trig_ParseNodes"); }

void Trig_DoRestart() { StandIn_Note("Trig_DoRestart"); }

void Trig_SetupRestarts() { StandIn_Note("Trig_SetupRestarts"); }

void Trig_FindRestart(const char*) { StandIn_Note("Trig_FindRestart"); }

void Trig_FreeCommandPoints() { StandIn_Note("Trig_FreeCommandPoints"); }

void Trig_ClearRestartPoints() { StandIn_Note("Trig_ClearRestartPoints"); }

void Trig_PulseLinks(const uint16_t* links)
{
    const uint16_t count = read16(reinterpret_cast<const uint8_t*>(links));
    for (uint16_t i = 0; i < count; ++i)
        Trig_SendPulseToNode(read16(reinterpret_cast<const uint8_t*>(links + 1 + i)));
}

void Trig_SignalNodeObjects(CBody* list, uint16_t node)
{
    for (CBody* b = list; b; b = static_cast<CBody*>(b->mNextItem))
        if (b->mNode == node)
            b->mInputFlags |= INPUT_SIGNAL;
}

void Trig_SignalLinks(const uint16_t* links)
{
    const uint16_t count = read16(reinterpret_cast<const uint8_t*>(links));
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(count != 0, "Node sending a signal is not linked\n to anything");
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t node = read16(reinterpret_cast<const uint8_t*>(links + 1 + i));
        const uint8_t* start = nodeStart(node);
        // A link to a node that does not exist is skipped, and the rest still get their signal.
        if (!start)
            continue;
        const uint16_t type = read16(start);
        if (type == 1 || type == 7) {
            Trig_SignalNodeObjects(BaddyList, node);
            Trig_SignalNodeObjects(EnvironmentalObjectList, node);
        }
    }
}

void Trig_ResetForTest()
{
    // The file lies in the game heap, which tests release with it.
    gFile = nullptr;
    gSize = 0;
    gNumNodes = 0;
}
