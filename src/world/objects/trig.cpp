/*
 * Keeps one level's trigger file in memory, checks it, and acts on its nodes. Accepting a file
 * builds a table of where each node starts and ends, and nodeBytes hands those bounds to the
 * readers that take a node number. After that Trig_ParseNodes creates command points and objects,
 * and Trig_SetupRestarts collects restart names and runs the autoexec lists. Pulses and touches
 * run command lists, which can send further pulses. Link lists, names and most command lists are
 * handed out as pointers into the file's block, so they must not be used once it is unloaded.
 */
#include "world/objects/trig.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "base/fileio.h"
#include "runtime/globals.h"
#include "base/mem.h"
#include "pc/pad.h"
#include "runtime/standin.h"
#include "runtime/sysexit.h"
#include "base/utils.h"
#include "world/objects/beam.h"
#include "world/objects/campt.h"
#include "world/objects/car.h"
#include "world/objects/ob.h"
#include "world/objects/platform.h"
#include "world/objects/powerup.h"
#include "world/objects/scriptob.h"
#include "pc/netgame.h"
#include "world/skater/pelko.h"
#include "world/skater/rail.h"
#include "world/skater/trickob.h"
#include "world/services.h"

STrigState gTrig;

// These names are references into gTrig, so assigning a fresh STrigState to it resets them all
// while they stay bound.
CPelko*& TriggerSkater = gTrig.TriggerSkater;
uint8_t& ExtraObjectRegion = gTrig.ExtraObjectRegion;
char (&Trig_ObjectPSXName)[13] = gTrig.Trig_ObjectPSXName;
const char* (&HorsePoints)[MAX_HORSE_POINTS] = gTrig.HorsePoints;
int& NumHorsePoints = gTrig.NumHorsePoints;
uint16_t& CurrentRestart = gTrig.CurrentRestart;

// Shared by the command points of all crate nodes, which have no list of their own:
// Trig_GetCommandList returns null for them.
const uint16_t Trig_CrateCommands[2] = {3, 0xFFFF};

namespace {

// Read lowest byte first, this is the text _TRG at the start of the file.
constexpr uint32_t kMagic = 0x4752545Fu;
constexpr int kMaxNameLength = 27;
constexpr int kMaxRestartPoints = 40;
// Command lists that pulse each other back would otherwise recurse until the
// stack ends.
constexpr int kMaxPulseDepth = 32;

struct State {
    // The trigger file (in the game heap) and its node count.
    uint8_t* file = nullptr;
    uint32_t size = 0;
    uint32_t numNodes = 0;
    // The level's name without its extension, kept for messages and for Trig_StopOnFile.
    char level[kMaxNameLength + 1] = {};
    // Per node: its first byte and the first byte after it (the next node in byte
    // order, or the file's end).
    std::vector<uint32_t> start;
    std::vector<uint32_t> end;
    // The command points by the low byte of their id, and the block they lie in.
    CommandPoint* buckets[256] = {};
    // Head of the list through which the points are freed. The buckets link the same objects a
    // second time and own nothing.
    CommandPoint* allPoints = nullptr;
    int restartPoints = 0;
    int pulseDepth = 0;
    TrigTouchRecorder touchRecorder = nullptr;
    // Why the last loaded file was refused; null while none was.
    const char* refusedWhy = nullptr;
};
State gState;

// A level without its trigger file has no geometry, restarts or objects: it
// ends the program as a missing file does.
constexpr int kTrigFileExitCode = 1;

// A link list with a count of zero, so callers can walk the result of a failed lookup without
// testing for null.
const uint16_t kNoLinks[1] = {0};

// Put together from single bytes, lowest first, so odd offsets work and the host's byte order does
// not matter. No bounds are checked here or in rd32; callers must have done that.
uint16_t rd16(uint32_t off) { return uint16_t(gState.file[off] | gState.file[off + 1] << 8); }

uint32_t rd32(uint32_t off)
{
    return uint32_t(gState.file[off]) | uint32_t(gState.file[off + 1]) << 8 | uint32_t(gState.file[off + 2]) << 16 |
           uint32_t(gState.file[off + 3]) << 24;
}

// Rounds up an offset counted from the start of the file, not of the node: 13 becomes 16, and 16
// stays 16.
uint32_t pad4(uint32_t off) { return (off + 3u) & ~3u; }
uint32_t pad2(uint32_t off) { return (off + 1u) & ~1u; }

// The node's bytes, or false for a node outside the file.
bool nodeBytes(int node, uint32_t* start, uint32_t* end)
{
    if (!gState.file || node < 0 || uint32_t(node) >= gState.numNodes)
        return false;
    *start = gState.start[size_t(node)];
    *end = gState.end[size_t(node)];
    return true;
}

// Where the link list begins, counted from the node's start; 0 for a type
// without one.
uint32_t linksOffset(uint16_t type)
{
    // The offset covers what stands before the list: just the type word for most nodes, one
    // further word for pick-ups, and two for objects and seeds.
    switch (type) {
    case NODE_OBJECTPOINT:
    case NODE_SEEDPOINT: return 6;
    case NODE_POWERUPPOINT: return 4;
    case NODE_CRATE:
    case NODE_WAYPOINT:
    case NODE_COMMANDPOINT:
    case NODE_RESTARTPOINT:
    case NODE_CRATE2:
    case NODE_RAIL:
    case NODE_RAIL2:
    case NODE_TRICKOB:
    case NODE_CAMERAPOINT:
    case NODE_GOALOB:
    case NODE_SCRIPTPOINT:
    case NODE_SCRIPTPOINT2: return 2;
    default: return 0;
    }
}

// The first byte after the node's link list, or 0 when it has none. Link lists
// were checked against their node when the file was loaded.
uint32_t afterLinks(uint32_t start, uint16_t type)
{
    const uint32_t off = linksOffset(type);
    if (off == 0)
        return 0;
    // The list is a count word followed by that many words: a node at 100 with offset 2 and three
    // links gives 100 + 2 + 2 + 6 = 110.
    return start + off + 2 + 2 * uint32_t(rd16(start + off));
}

// The first byte after an object node's flag list (its ending 255), or 0 when
// the list does not end inside the node.
uint32_t afterFlags(uint32_t p, uint32_t end)
{
    // With the bytes 4, 7, 255 from offset 50 the result is 53.
    while (p < end && gState.file[p] != 255)
        ++p;
    return p < end ? p + 1 : 0;
}

// Node types that carry a position.
bool hasPosition(uint16_t type)
{
    switch (type) {
    case NODE_OBJECTPOINT:
    case NODE_SEEDPOINT:
    case NODE_WAYPOINT:
    case NODE_POWERUPPOINT:
    case NODE_RESTARTPOINT:
    case NODE_RAIL:
    case NODE_RAIL2:
    case NODE_CAMERAPOINT:
    case NODE_SCRIPTPOINT:
    case NODE_SCRIPTPOINT2:
    case NODE_PROXIMITYPOINT:
    case NODE_PROXIMITYPULSEPOINT: return true;
    default: return false;
    }
}

// Offset of the node's position, or 0 when its type has none or the node ends
// before it.
uint32_t positionOffset(uint32_t start, uint32_t end, uint16_t type)
{
    if (!hasPosition(type))
        return 0;
    uint32_t p = 0;
    switch (type) {
    // Objects and seeds have a flag list between their links and the position, so both must be
    // stepped over.
    case NODE_OBJECTPOINT:
    case NODE_SEEDPOINT: p = afterFlags(afterLinks(start, type), end); break;
    // Proximity nodes have no link list; their position follows the type word.
    case NODE_PROXIMITYPOINT:
    case NODE_PROXIMITYPULSEPOINT: p = start + 2; break;
    default: p = afterLinks(start, type); break;
    }
    if (p == 0)
        return 0;
    p = pad4(p);
    // Padding can step past the node's end, so p is compared first; otherwise the unsigned
    // subtraction would wrap and pass. The 12 bytes are the three coordinates.
    return p <= end && end - p >= 12 ? p : 0;
}

CVector readPosition(uint32_t p)
{
    // The file holds whole units. Shifting the unsigned word gives 12 fractional bits for negative
    // values too: -5 becomes -20480.
    return CVector(int32_t(rd32(p) << 12), int32_t(rd32(p + 4) << 12), int32_t(rd32(p + 8) << 12));
}

// The 32-bit word after the padded link list (trigger id or model checksum),
// or false when the node ends before it.
bool checksumAfterLinks(int node, uint32_t* value)
{
    uint32_t start, end;
    if (!nodeBytes(node, &start, &end))
        return false;
    const uint32_t after = afterLinks(start, rd16(start));
    if (after == 0)
        return false;
    const uint32_t p = pad4(after);
    // The first test keeps the unsigned subtraction from wrapping when padding went past the end.
    if (p > end || end - p < 4)
        return false;
    *value = rd32(p);
    return true;
}

// The restart node's name, bounded by the node; 0 when it has none.
uint32_t restartNameOffset(int node, uint32_t* nameEnd)
{
    uint32_t start, end;
    if (!nodeBytes(node, &start, &end) || rd16(start) != NODE_RESTARTPOINT)
        return 0;
    const uint32_t pos = positionOffset(start, end, NODE_RESTARTPOINT);
    // 18 bytes are the 12 of the position and three 16-bit angles; the name starts right behind
    // them.
    if (pos == 0 || end - pos < 18)
        return 0;
    const uint32_t name = pos + 18;
    // The search stops at the node's end, so a name without its closing zero counts as no name.
    // The end handed back lies one past that zero, where the restart's command list begins after
    // padding.
    const void* nul = std::memchr(gState.file + name, 0, end - name);
    if (!nul)
        return 0;
    *nameEnd = uint32_t(static_cast<const uint8_t*>(nul) - gState.file) + 1;
    return name;
}

// Lets the loaded file and its node table go.
void forgetFile()
{
    // The block is released with Mem_Delete, so whatever is installed must come from the game
    // heap. Command points are not freed here although they may point into the block;
    // Trig_FreeCommandPoints does that.
    if (gState.file)
        Mem_Delete(gState.file);
    gState.file = nullptr;
    gState.size = 0;
    gState.numNodes = 0;
    gState.start.clear();
    gState.end.clear();
}

void refuse(const char* why, int node)
{
    DEBUG_SetAssertSite(__FILE__, __LINE__);
    ASSERTER(false, "Trig file %s.trg refused: %s (node %d)", gState.level, why, node);
    // Only the pointer is kept, so the reason must be text that outlives the call, such as a
    // literal.
    gState.refusedWhy = why;
    forgetFile();
}

// Each node runs to the next node in byte order, or to the file's end.
void computeNodeEnds()
{
    // Sorts node numbers by start offset, since the table need not list nodes in byte order, then
    // walks them from the back and gives each the start of the one behind it.
    std::vector<uint32_t> order(gState.numNodes);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [](uint32_t a, uint32_t b) { return gState.start[a] < gState.start[b]; });
    gState.end.assign(gState.numNodes, gState.size);
    uint32_t nextStart = gState.size;
    for (size_t k = order.size(); k-- > 0;) {
        const uint32_t s = gState.start[order[k]];
        gState.end[order[k]] = nextStart;
        // Moves only when the start really drops, so nodes sharing a start share an end instead of
        // becoming empty. With starts 40, 60, 60 and size 100, both nodes at 60 end at 100 and the
        // first ends at 60.
        if (k > 0 && gState.start[order[k - 1]] < s)
            nextStart = s;
    }
}

// Checks the offset table and every link list; false when the file was refused.
bool checkNodes()
{
    // acceptFile has already made sure of 12 bytes, so the count can be read before the table is
    // checked.
    const uint32_t count = rd16(8);
    // Dividing the room left avoids a product that could overflow: a file of 100 bytes has room
    // for (100 - 12) / 4 = 22 entries.
    if (gState.size < 12 || (gState.size - 12) / 4 < count) {
        refuse("the offset table runs past the end", int(count));
        return false;
    }
    gState.numNodes = count;
    gState.start.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t off = rd32(12 + 4 * i);
        // A node must lie behind the table and leave at least its type word inside the file, so
        // later reads of the type need no further test.
        if (off < 12 + 4 * count || off > gState.size - 2) {
            refuse("a node lies outside the file", int(i));
            return false;
        }
        gState.start[i] = off;
    }
    // Needs all the starts, and the link checks below need the ends, so this stands between the
    // two loops.
    computeNodeEnds();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t start = gState.start[i];
        const uint32_t end = gState.end[i];
        const uint32_t off = linksOffset(rd16(start));
        if (off == 0)
            continue;
        // The first half proves that the count word fits, which also keeps the second half's
        // subtraction from wrapping.
        if (end - start < off + 2 || (end - start - off - 2) / 2 < rd16(start + off)) {
            refuse("a link list runs past its node", int(i));
            return false;
        }
        const uint32_t n = rd16(start + off);
        // Once this loop has passed, every link in the file names an existing node.
        for (uint32_t k = 0; k < n; ++k)
            if (rd16(start + off + 2 + 2 * k) >= count) {
                refuse("a link names no node", int(i));
                return false;
            }
    }
    return true;
}

// Bit 1 stands for the first pad and bit 2 for the second. A null skater, or one on another pad,
// counts as the first.
int padMask(const CPelko* skater) { return skater && skater->mpPad == &Pad[1] ? 2 : 1; }

// Objects read their data at the padded end of the flag list.
const uint8_t* objectData(uint32_t start, uint32_t end, bool* awake, bool* noRadial)
{
    const uint32_t flags = afterLinks(start, rd16(start));
    const uint32_t after = afterFlags(flags, end);
    if (after == 0)
        return nullptr;
    // The flags are only ever raised, so the caller must start them as false. The bound p + 1 <
    // after leaves out the closing 255.
    for (uint32_t p = flags; p + 1 < after; ++p) {
        *awake = *awake || gState.file[p] == NODEFLAG_AWAKE;
        *noRadial = *noRadial || gState.file[p] == NODEFLAG_NO_RADIAL_SUSPENSION;
    }
    const uint32_t data = pad4(after);
    return data <= end ? gState.file + data : nullptr;
}

// Meant for nodes that have a flag list: the scan starts right after the links and stops at 255 or
// at the node's end, whichever comes first.
bool flagsHold(uint32_t start, uint32_t end, uint8_t flag)
{
    const uint32_t flags = afterLinks(start, rd16(start));
    for (uint32_t p = flags; p < end && gState.file[p] != 255; ++p)
        if (gState.file[p] == flag)
            return true;
    return false;
}

void makeProximity(uint16_t node)
{
    uint32_t start, end;
    if (!nodeBytes(node, &start, &end))
        return;
    const uint32_t pos = positionOffset(start, end, rd16(start));
    ASSERT_HERE(pos != 0 && end - pos >= 32, "Proximity node %d is cut short", int(node));
    // 32 bytes are the 12 of the position, four words at 12 to 18, and six 16-bit slots from 20 to
    // 30.
    if (pos == 0 || end - pos < 32)
        return;
    uint16_t w[4];
    uint8_t b[6];
    for (int i = 0; i < 4; ++i)
        w[i] = rd16(pos + 12 + 2 * uint32_t(i));
    // Only the low byte of each slot is used, hence the step of 2.
    for (int i = 0; i < 6; ++i)
        b[i] = gState.file[pos + 20 + 2 * uint32_t(i)];
    new CProximityBit(readPosition(pos), node, w[0], w[1], w[2], w[3], b[0], b[1], b[2], b[3], b[4], b[5]);
}

void placeSkater(CPelko* skater, const CVector& pos, const CSVector& angles)
{
    skater->mPos = pos;
    // The old position is set as well, so the jump does not look like a movement from the previous
    // place.
    skater->mOldPos = pos;
    skater->mAngles = angles;
    // Builds the axes from mAngles, so the angles must be stored first.
    Trig_OrientSkater(skater);
}

bool readRestart(int node, CVector* pos, CSVector* angles)
{
    uint32_t start, end;
    // On failure neither output is written; a caller must look at the result before using them.
    if (!nodeBytes(node, &start, &end) || rd16(start) != NODE_RESTARTPOINT)
        return false;
    const uint32_t p = positionOffset(start, end, NODE_RESTARTPOINT);
    if (p == 0 || end - p < 18)
        return false;
    *pos = readPosition(p);
    angles->vx = int16_t(rd16(p + 12));
    angles->vy = int16_t(rd16(p + 14));
    angles->vz = int16_t(rd16(p + 16));
    return true;
}

// The checks every trigger file passes before use; a refused file is freed.
bool acceptFile()
{
    // The order matters: the size test lets the header be read, and the header must be right
    // before checkNodes trusts the count in it.
    if (gState.size < 12) {
        refuse("too short for its header", -1);
        return false;
    }
    if (rd32(0) != kMagic) {
        ASSERT_HERE(false, " %s.trg Not a _TRG file", gState.level);
        refuse("bad header", -1);
        return false;
    }
    if (rd16(4) != 2) {
        ASSERT_HERE(false, "Wrong trigger file version. %s.trg", gState.level);
        refuse("bad header", -1);
        return false;
    }
    if (rd16(6) != 0) {
        ASSERT_HERE(false, "Not a Skate trigger file, %s.trg", gState.level);
        refuse("bad header", -1);
        return false;
    }
    if (!checkNodes())
        return false;

    const uint32_t last = gState.numNodes ? gState.start[gState.numNodes - 1] : 0;
    // The terminator is looked for in the last table entry, which need not be the last node in the
    // file's bytes.
    if (gState.numNodes == 0 || rd16(last) != NODE_TERMINATOR) {
        ASSERT_HERE(false, "Trig file %s.trg is missing a terminator node", gState.level);
        return false;
    }
    // Trimming past a terminator that is not the last node in byte order would
    // cut the nodes behind it off.
    const uint32_t newSize = pad4(last + 2);
    // A terminator at 1000 gives a new size of pad4(1002) = 1004. Ends that equalled the old size
    // move down with it, or nodeBytes would report bytes that were given back. gState.file is not
    // reassigned, so the code relies on the block staying in place.
    if (gState.end[gState.numNodes - 1] == gState.size && newSize < gState.size) {
        Mem_Shrink(gState.file, newSize);
        for (uint32_t& e : gState.end)
            if (e == gState.size)
                e = newSize;
        gState.size = newSize;
    }
    return true;
}

} // namespace

const uint8_t* Trig_FileData() { return gState.file; }
int Trig_NodeCount() { return gState.file ? int(gState.numNodes) : 0; }

// Gives -1 for a node outside the file, which lets callers pass unchecked numbers and compare with
// a type directly.
int Trig_NodeType(int node)
{
    uint32_t start, end;
    return nodeBytes(node, &start, &end) ? rd16(start) : -1;
}

bool Trig_LoadFile(const char* level)
{
    StandIn_Note("Trig_LoadFile");
    // Cleared first, so Trig_StopOnFile cannot give the reason of an earlier file.
    gState.refusedWhy = nullptr;
    const size_t length = level ? std::strlen(level) : 0;
    ASSERT_HERE(level && length <= size_t(kMaxNameLength), "Trigger file name too long: %s", level ? level : "");
    if (!level || length > size_t(kMaxNameLength)) {
        gState.refusedWhy = "its name is too long";
        return false;
    }
    ASSERT_HERE(gState.file == nullptr, "Old Trig file not deleted?");
    if (gState.file)
        Trig_UnloadFile();
    std::memcpy(gState.level, level, length + 1);

    const std::string name = std::string(level) + ".trg";
    const int size = FileIO_Open(name.c_str());
    ASSERT_HERE(size > 0, "Trig file %s.trg not found", gState.level);
    if (size <= 0)
        return false;
    // The block is rounded up to a multiple of 4, while gState.size keeps the real length for the
    // bounds checks.
    gState.file = static_cast<uint8_t*>(Mem_New(pad4(uint32_t(size)), 0, 1, nullptr));
    FileIO_Load(gState.file);
    // Stands between the load and the checks, which read the block's bytes.
    FileIO_Sync();
    gState.size = uint32_t(size);
    acceptFile();
    return gState.file != nullptr;
}

void Trig_StopOnFile()
{
    const std::string name = std::string(gState.level) + ".trg";
    std::string reason = "a file the game needs is missing";
    // A recorded reason wins; failing that, whether the file exists decides between refused and
    // missing.
    if (gState.refusedWhy != nullptr)
        reason = std::string("the trigger file was refused (") + gState.refusedWhy + ")";
    else if (FileIO_Exists(name.c_str()))
        reason = "the trigger file was refused";
    DEBUG_printf("Trigger file %s can't be used: the game stops\n", name.c_str());
    Sys_Fatal(kTrigFileExitCode, reason.c_str(), FileIO_HostPath(name.c_str()).c_str());
}

bool Trig_InstallFile(uint8_t* block, uint32_t size, const char* name)
{
    ASSERT_HERE(gState.file == nullptr, "Old Trig file not deleted?");
    if (gState.file)
        Trig_UnloadFile();
    const size_t length = name ? std::strlen(name) : 0;
    // A name that is too long is cut to 27 characters here, whereas Trig_LoadFile turns it down.
    std::memcpy(gState.level, name ? name : "", std::min(length, size_t(kMaxNameLength)));
    gState.level[std::min(length, size_t(kMaxNameLength))] = 0;
    if (!block)
        return false;
    // From here on the block belongs to this code, which frees it through forgetFile; the caller
    // must not free it.
    gState.file = block;
    gState.size = size;
    if (!acceptFile())
        return false;
    // Restart count, horse points and current restart describe the previous file's nodes, so they
    // start over with the new one.
    gState.restartPoints = 0;
    NumHorsePoints = 0;
    CurrentRestart = 0;
    return true;
}

void Trig_UnloadFile()
{
    StandIn_Note("Trig_UnloadFile");
    forgetFile();
    // The horse names are pointers into the file's text and must go together with it.
    NumHorsePoints = 0;
    std::fill(std::begin(HorsePoints), std::end(HorsePoints), nullptr);
}

// The span's pointers lead into the file's block and end with it; a node outside the file leaves
// the span untouched.
bool Trig_GetNodeSpan(int node, STrigNodeSpan* span)
{
    uint32_t start, end;
    if (!nodeBytes(node, &start, &end))
        return false;
    *span = STrigNodeSpan{gState.file, gState.file + start, gState.file + end, rd16(start)};
    return true;
}

bool Trig_SetSecondWord(int node, uint16_t word)
{
    uint32_t start, end;
    // Four bytes are the type word and the one replaced. For types whose links start at offset 2
    // this word is the link count, and counts are checked against the node only when the file is
    // accepted.
    if (!nodeBytes(node, &start, &end) || end - start < 4)
        return false;
    gState.file[start + 2] = uint8_t(word);
    gState.file[start + 3] = uint8_t(word >> 8);
    return true;
}

const uint16_t* Trig_GetLinksPointer(int node)
{
    uint32_t start, end;
    const bool ok = nodeBytes(node, &start, &end);
    ASSERT_HERE(ok, "Bad node sent to Trig_GetLinksPointer");
    if (!ok)
        return kNoLinks;
    const uint32_t offset = linksOffset(rd16(start));
    ASSERT_HERE(offset != 0, "Unrecognized node type in\n Trig_GetLinksPointer");
    if (offset == 0)
        return kNoLinks;
    // Link lists were checked against their node at load; the list is read
    // through byte copies, so its alignment does not matter.
    return reinterpret_cast<const uint16_t*>(gState.file + start + offset);
}

// The output is reset before any test, so a failed call leaves a default vector. On success the
// result points just behind the position, where the rest of the node's data begins.
const void* Trig_GetPosition(CVector* out, uint16_t node)
{
    *out = CVector();
    uint32_t start, end;
    const bool ok = nodeBytes(node, &start, &end);
    ASSERT_HERE(ok, "Bad node sent to Trig_GetPosition");
    if (!ok)
        return nullptr;
    const uint16_t type = rd16(start);
    ASSERT_HERE(hasPosition(type), "Unrecognized node type in\n Trig_GetPosition");
    if (!hasPosition(type))
        return nullptr;
    const uint32_t p = positionOffset(start, end, type);
    ASSERT_HERE(p != 0, "Node %d ends before its position", int(node));
    if (p == 0)
        return nullptr;
    *out = readPosition(p);
    return gState.file + p + 12;
}

const uint16_t* Trig_GetCommandList(int node)
{
    uint32_t start, end;
    if (!nodeBytes(node, &start, &end))
        return nullptr;
    const uint16_t type = rd16(start);
    uint32_t list = 0;
    switch (type) {
    case NODE_AUTOEXEC:
    case NODE_AUTOEXEC2P: list = pad2(start + 2); break;
    // Links, padding to 4, the 32-bit id, then the list: a node at 200 with two links has its id
    // at 208 and its commands at 212.
    case NODE_COMMANDPOINT: {
        const uint32_t id = pad4(afterLinks(start, type));
        list = pad2(id + 4);
        break;
    }
    case NODE_RESTARTPOINT: {
        uint32_t nameEnd = 0;
        // The list follows the name, so a restart without a proper name has no commands either.
        if (restartNameOffset(node, &nameEnd) != 0)
            list = pad2(nameEnd);
        break;
    }
    default: return nullptr;
    }
    // Makes sure of room for one word only; how far the commands run from there is not checked
    // here.
    if (list == 0 || list > end || end - list < 2)
        return nullptr;
    return reinterpret_cast<const uint16_t*>(gState.file + list);
}

const char* Trig_GetRestartName(int node)
{
    uint32_t nameEnd = 0;
    const uint32_t name = restartNameOffset(node, &nameEnd);
    return name ? reinterpret_cast<const char*>(gState.file + name) : nullptr;
}

bool Trig_HasNodeFlag(uint8_t flag, const uint8_t* list)
{
    // The list comes as a bare pointer with no node number, so it can only be bounded by the file.
    // A pointer outside the file holds no flag.
    if (!gState.file || !list || list < gState.file || list >= gState.file + gState.size)
        return false;
    for (const uint8_t* p = list; p < gState.file + gState.size && *p != 255; ++p)
        if (*p == flag)
            return true;
    return false;
}

const uint8_t* Trig_SkipNodeFlags(const uint8_t* list)
{
    if (!gState.file || !list || list < gState.file || list >= gState.file + gState.size)
        return list;
    const uint32_t after = afterFlags(uint32_t(list - gState.file), gState.size);
    // A list without its closing 255 gives the file's end. A pointer outside the file was already
    // handed back unchanged.
    return after ? gState.file + after : gState.file + gState.size;
}

void Trig_PulseLinks(const uint16_t* links)
{
    if (!links)
        return;
    // Reads single bytes because the list may lie at an odd address. The first two are the count,
    // and link i sits at bytes 2 + 2i and 3 + 2i.
    const auto* bytes = reinterpret_cast<const uint8_t*>(links);
    const uint16_t count = uint16_t(bytes[0] | bytes[1] << 8);
    for (uint32_t i = 0; i < count; ++i)
        Trig_SendPulseToNode(uint16_t(bytes[2 + 2 * i] | bytes[3 + 2 * i] << 8));
}

void Trig_SendPulseToNode(uint16_t node)
{
    // An unknown node gives -1, which falls through to the default case and does nothing.
    const int type = Trig_NodeType(node);
    ASSERT_HERE(type >= 0, "Bad node sent to Trig_SendPulseToNode");
    switch (type) {
    case NODE_OBJECTPOINT:
    case NODE_POWERUPPOINT:
    case NODE_SEEDPOINT: Trig_CreateObject(node); break;
    case NODE_COMMANDPOINT: {
        CommandPoint* cp = Trig_FindCommandPoint(node);
        ASSERT_HERE(cp != nullptr, "Sent pulse to command point node before command point was created");
        if (!cp)
            return;
        ASSERT_HERE(gState.pulseDepth < kMaxPulseDepth, "Pulse to node %d dropped: command lists nest too deep",
                    int(node));
        // Tested before the counter goes up, so a dropped pulse does not show in mPulseCount.
        if (gState.pulseDepth >= kMaxPulseDepth)
            return;
        ++cp->mPulseCount;
        // Raised only around the call. Two points that pulse each other therefore stop at 32
        // levels, while any number of pulses sent one after another stays at the same depth.
        ++gState.pulseDepth;
        Trig_ExecuteCommandList(cp->mpCommands, node, 0);
        --gState.pulseDepth;
        break;
    }
    case NODE_RAIL:
    case NODE_RAIL2: Rail_Activate(node); break;
    case NODE_TRICKOB:
    case NODE_GOALOB: TrickOb_Pulse(node); break;
    case NODE_PROXIMITYPULSEPOINT: makeProximity(node); break;
    default: break;
    }
}

void Trig_SignalNodeObjects(CBody* list, uint16_t node)
{
    // Goes through the whole list, since several bodies can carry the same node number.
    for (CBody* b = list; b; b = static_cast<CBody*>(b->mNextItem))
        if (b->mNode == node)
            b->mInputFlags |= INPUT_SIGNAL;
}

void Trig_SignalLinks(const uint16_t* links)
{
    if (!links)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(links);
    const uint16_t count = uint16_t(bytes[0] | bytes[1] << 8);
    ASSERT_HERE(count != 0, "Node sending a signal is not linked\n to anything");
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t node = uint16_t(bytes[2 + 2 * i] | bytes[3 + 2 * i] << 8);
        const int type = Trig_NodeType(node);
        // Other linked nodes are passed over, because only these types make the bodies that are
        // looked for here.
        if (type == NODE_OBJECTPOINT || type == NODE_SEEDPOINT) {
            Trig_SignalNodeObjects(BaddyList, node);
            Trig_SignalNodeObjects(EnvironmentalObjectList, node);
        }
    }
}

// Command points.

CommandPoint* Trig_AddCommandPoint(uint32_t id, uint16_t node, const uint16_t* commands)
{
    void* block = Mem_NewAligned(sizeof(CommandPoint), 0, 1);
    // Built by placement in an aligned block, so it must be given back with Mem_DeleteAligned and
    // not with delete.
    auto* cp = new (block) CommandPoint{};
    cp->mpCommands = commands;
    cp->mNode = node;
    cp->mId = id;
    // A reference to the bucket's head, so the assignment below changes the table. New points go
    // in front, and Trig_TouchPoly meets the latest one first.
    CommandPoint*& bucket = gState.buckets[id & 0xFF];
    cp->mpNextInBucket = bucket;
    bucket = cp;
    cp->mpNext = gState.allPoints;
    gState.allPoints = cp;
    return cp;
}

CommandPoint* Trig_FindCommandPoint(uint16_t node)
{
    // Crate nodes have command points too, but their type differs, so they are not found here.
    if (node == 0xFFFF || Trig_NodeType(node) != NODE_COMMANDPOINT)
        return nullptr;
    for (CommandPoint* cp = gState.allPoints; cp; cp = cp->mpNext)
        if (cp->mNode == node)
            return cp;
    return nullptr;
}

void Trig_FreeCommandPoints()
{
    StandIn_Note("Trig_FreeCommandPoints");
    std::fill(std::begin(gState.buckets), std::end(gState.buckets), nullptr);
    while (gState.allPoints) {
        // The link is read before its owner is freed.
        CommandPoint* next = gState.allPoints->mpNext;
        Mem_DeleteAligned(gState.allPoints);
        gState.allPoints = next;
    }
}

void Trig_ClearTouchedFlags(int bit)
{
    // While a recorder is set it takes the place of the real work in this function,
    // Trig_RearmUntouched and Trig_TouchPoly.
    if (gState.touchRecorder) {
        gState.touchRecorder(TrigTouchCall::Clear, uint32_t(bit));
        return;
    }
    for (CommandPoint* cp = gState.allPoints; cp; cp = cp->mpNext)
        cp->mTouched &= uint8_t(~bit);
}

void Trig_RearmUntouched(int bit)
{
    if (gState.touchRecorder) {
        gState.touchRecorder(TrigTouchCall::Rearm, uint32_t(bit));
        return;
    }
    // A point may fire again only after a round without a touch: flags are cleared, touches set
    // them, then this runs. With mFired 3, mTouched 2 and bit 1, mFired becomes 2.
    for (CommandPoint* cp = gState.allPoints; cp; cp = cp->mpNext)
        if ((cp->mFired & bit) && !(cp->mTouched & bit))
            cp->mFired &= uint8_t(~bit);
}

void Trig_TouchPoly(uint32_t id)
{
    if (gState.touchRecorder) {
        gState.touchRecorder(TrigTouchCall::Touch, id);
        return;
    }
    if (!TriggerSkater)
        return;
    // Only the local skater's own touches go to the peer: those replayed or
    // received from it would echo back.
    if (ReplayPlaybackMode != 2 && TriggerSkater == GSkater[NetLocalPlayer & 1])
        NETGAME_SetLocalTrigger(int(id));
    const uint8_t mask = uint8_t(padMask(TriggerSkater));
    // Ids that share a low byte share a bucket, 0x105 and 0x205 for example, so the full id is
    // compared as well.
    for (CommandPoint* cp = gState.buckets[id & 0xFF]; cp; cp = cp->mpNextInBucket) {
        if (cp->mId != id)
            continue;
        // Set even when the point has already fired; otherwise a skater who stays on it would
        // rearm it.
        cp->mTouched |= mask;
        // Moves on to another point with the same id. Since one call fires at most one point, two
        // such points fire on two touches in a row.
        if (cp->mFired & mask)
            continue;
        // Set before the commands run, so a list that leads back to this touch does not start
        // itself again.
        cp->mFired |= mask;
        Trig_ExecuteCommandList(cp->mpCommands, cp->mNode, 0);
        return;
    }
}

// Restarts and objects.

void Trig_SetupRestarts()
{
    StandIn_Note("Trig_SetupRestarts");
    WorldServices().clearTracks();
    NumHorsePoints = 0;
    std::fill(std::begin(HorsePoints), std::end(HorsePoints), nullptr);
    const int count = Trig_NodeCount();
    for (int i = 0; i < count; ++i) {
        const char* name = Trig_GetRestartName(i);
        // Picks names that begin with Ho_ or HO_. The tests go from left to right and stop at the
        // closing zero, so shorter names are not read past their end.
        if (!name || name[0] != 'H' || (name[1] != 'o' && name[1] != 'O') || name[2] != '_')
            continue;
        ASSERT_HERE(NumHorsePoints < MAX_HORSE_POINTS, "Too many Horse points for restarts menu");
        if (NumHorsePoints < MAX_HORSE_POINTS)
            HorsePoints[NumHorsePoints++] = name;
    }
    // Cleared before the autoexec lists run, so a restart chosen while they run is kept.
    CurrentRestart = 0xFFFF;
    bool ran = false;
    // With two players the two-player lists run in place of the plain ones, which are used only if
    // no such node exists. A node without a usable list still counts as found.
    if (GNumberOfPlayers == 2)
        for (int i = 0; i < count; ++i)
            if (Trig_NodeType(i) == NODE_AUTOEXEC2P) {
                if (const uint16_t* list = Trig_GetCommandList(i))
                    Trig_ExecuteCommandList(list, uint16_t(i), 1);
                ran = true;
            }
    if (!ran)
        for (int i = 0; i < count; ++i)
            if (Trig_NodeType(i) == NODE_AUTOEXEC) {
                if (const uint16_t* list = Trig_GetCommandList(i))
                    Trig_ExecuteCommandList(list, uint16_t(i), 1);
                ran = true;
            }
    ASSERT_HERE(ran, "Did not find AUTOEXEC in trig file");
}

void Trig_ParseNodes()
{
    StandIn_Note("Trig_ParseNodes");
    ASSERT_HERE(gState.file != nullptr, "No trigger file to parse");
    WorldServices().careerLevelStart();
    const int count = Trig_NodeCount();
    for (int i = 0; i < count; ++i) {
        const auto node = uint16_t(i);
        uint32_t start = 0, end = 0;
        if (!nodeBytes(i, &start, &end))
            continue;
        switch (rd16(start)) {
        case NODE_OBJECTPOINT:
            if (flagsHold(start, end, NODEFLAG_CREATE_AT_START))
                Trig_CreateObject(node);
            break;
        case NODE_CRATE:
        case NODE_CRATE2: {
            // The 32-bit word behind the crate's links becomes the point's id, so a touch with
            // that id runs the shared crate commands.
            uint32_t id = 0;
            if (checksumAfterLinks(i, &id))
                Trig_AddCommandPoint(id, node, Trig_CrateCommands);
            break;
        }
        case NODE_POWERUPPOINT: {
            const uint32_t p = positionOffset(start, end, NODE_POWERUPPOINT);
            // 14 bytes are the position and the word behind it; only a pick-up whose word is 1
            // exists from the start, while others wait for a pulse.
            if (p != 0 && end - p >= 14 && rd16(p + 12) == 1)
                Trig_CreateObject(node);
            break;
        }
        case NODE_COMMANDPOINT: {
            uint32_t id = 0;
            const uint16_t* list = Trig_GetCommandList(i);
            // Both the id and the list must lie inside the node, or no point is made and later
            // pulses to it find nothing.
            if (checksumAfterLinks(i, &id) && list)
                Trig_AddCommandPoint(id, node, list);
            break;
        }
        case NODE_SEEDPOINT: ASSERT_HERE(!flagsHold(start, end, NODEFLAG_CREATE_AT_START), "TRYING TO SEED?"); break;
        case NODE_TRICKOB:
        case NODE_GOALOB: new CTrickOb(node, 0); break;
        case NODE_CAMERAPOINT: CamPt_Add(node); break;
        case NODE_PROXIMITYPOINT: makeProximity(node); break;
        default: break;
        }
    }
    // The count starts from zero here, so parsing again does not add to the last result.
    Trig_ClearRestartPoints();
    for (int i = 0; i < count; ++i)
        if (Trig_NodeType(i) == NODE_RESTARTPOINT)
            ++gState.restartPoints;
    ASSERT_HERE(gState.restartPoints <= kMaxRestartPoints, "Too many restart points");
}

CBody* Trig_CreateObject(uint16_t node)
{
    uint32_t start, end;
    const bool ok = nodeBytes(node, &start, &end);
    ASSERT_HERE(ok, "Bad node sent to Trig_CreateObject");
    if (!ok)
        return nullptr;
    const uint16_t type = rd16(start);
    CBody* made = nullptr;
    bool awake = false, noRadial = false;
    if (type == NODE_OBJECTPOINT || type == NODE_SEEDPOINT) {
        const auto objectType = int16_t(rd16(start + 2));
        const uint8_t* data = objectData(start, end, &awake, &noRadial);
        ASSERT_HERE(data != nullptr, "Object node %d has no data", int(node));
        if (!data)
            return nullptr;
        // The number picks the class: 203, 213 to 219 and 402 are known, and any other value ends
        // without an object. CCar also gets the number itself.
        if (objectType == 203)
            made = new CScriptObject(data, node);
        else if (objectType >= 213 && objectType <= 219)
            made = new CCar(data, node, objectType);
        else if (objectType == 402)
            made = new CPlatform(data, node);
        else {
            ASSERT_HERE(false, "Bad object type in Trig_CreateObject");
            return nullptr;
        }
    } else if (type == NODE_POWERUPPOINT) {
        const uint32_t p = positionOffset(start, end, type);
        // 18 bytes are the position and three words, at 12, 14 and 16.
        ASSERT_HERE(p != 0 && end - p >= 18, "Pick-up node %d is cut short", int(node));
        if (p == 0 || end - p < 18)
            return nullptr;
        const CVector pos = readPosition(p);
        const int flags = rd16(p + 14) == 0 ? 4 : 0;
        CPowerUp* pickUp = PowerUp_Create(uint16_t(rd16(start + 2) & 0xFF), &pos, flags, rd16(p + 16), node);
        // The word at offset 4 is the pick-up's link count; the node is passed on only if there is
        // something linked.
        if (pickUp && rd16(start + 4) != 0)
            pickUp->SetLinkNode(node);
        made = pickUp;
        // Pick-ups are treated as awake, so the suspending step below leaves them alone.
        awake = true;
    } else {
        ASSERT_HERE(false, "Bad node type sent to Trig_CreateObject");
        return nullptr;
    }
    if (!made)
        return nullptr;
    // Ties the body to its node; Trig_SignalNodeObjects finds it by this number.
    made->mNode = node;
    if (noRadial)
        made->mCBodyFlags &= uint16_t(~CBODY_RADIALSUSPENSION);
    if (type == NODE_SEEDPOINT)
        made->mCBodyFlags |= CBODY_CANBESEEDED;
    if (!awake) {
        // Suspend needs the head of the list that holds the body. The new body is expected to be
        // first in one of the three, so comparing the heads is enough to find it.
        CBody** list = BaddyList == made                 ? &BaddyList
                       : EnvironmentalObjectList == made ? &EnvironmentalObjectList
                       : PowerUpList == made             ? &PowerUpList
                                                         : nullptr;
        ASSERT_HERE(list != nullptr, "NewObject not in baddy,env obj or powerup list");
        if (list)
            made->Suspend(list);
    }
    return made;
}

void Trig_FindRestart(const char* name)
{
    // Stays at 0xFFFF when no name matches, and Trig_DoRestart then does nothing.
    CurrentRestart = 0xFFFF;
    const int count = Trig_NodeCount();
    for (int i = 0; name && i < count; ++i) {
        const char* own = Trig_GetRestartName(i);
        if (own && Utils_StrNEqualNoCase(own, name, -1)) {
            CurrentRestart = uint16_t(i);
            return;
        }
    }
    ASSERT_HERE(false, "Restart point %s not found in %s", name ? name : "", gState.level);
}

void Trig_DoRestart()
{
    StandIn_Note("Trig_DoRestart");
    ASSERT_HERE(CurrentRestart != 0xFFFF, "Tried to execute a restart with no restart node set");
    if (CurrentRestart == 0xFFFF)
        return;
    CVector pos;
    CSVector angles;
    const bool isRestart = readRestart(CurrentRestart, &pos, &angles);
    ASSERT_HERE(isRestart, "Eh? Restart node isn't a restart node!");
    ASSERT_HERE(MechList != nullptr, "Tried to execute a restart with a NULL MechList");
    if (!isRestart || !MechList)
        return;
    const uint16_t node = CurrentRestart;
    // Every skater is put on the same spot, and only then does the restart's command list run.
    for (CBody* b = MechList; b; b = static_cast<CBody*>(b->mNextItem))
        placeSkater(static_cast<CPelko*>(b), pos, angles);
    if (const uint16_t* list = Trig_GetCommandList(node))
        Trig_ExecuteCommandList(list, node, 1);
    if (GNumberOfPlayers == 2 && GGame != 7) {
        auto* first = static_cast<CPelko*>(MechList);
        // placeSkater has just set mForward, so this moves the first skater 100 units ahead, off
        // the other one's spot.
        first->mPos += first->mForward * 100;
        const int count = Trig_NodeCount();
        for (int i = 0; i < count; ++i) {
            const char* name = Trig_GetRestartName(i);
            CVector p2;
            CSVector a2;
            // A restart named RE_2P replaces that makeshift spot for the first skater. The loop
            // does not stop at a match, so the last one in the table wins.
            if (name && Utils_StrNEqualNoCase(name, "RE_2P", -1) && readRestart(i, &p2, &a2))
                placeSkater(first, p2, a2);
        }
    }
}

void Trig_ClearRestartPoints()
{
    StandIn_Note("Trig_ClearRestartPoints");
    gState.restartPoints = 0;
}

void Trig_OrientSkater(CPelko* skater)
{
    skater->mAngles.vx = 0;
    skater->mAngles.vz = 0;
    // Turns the skater by half a circle of 4096 steps, wrapping round: 3000 becomes 952. The
    // result is written back, so calling this twice turns the skater round again; set the angle
    // afresh before each call.
    skater->mAngles.vy = int16_t((skater->mAngles.vy + 2048) & 0xFFF);
    // Both start vectors point the negative way, which makes up for the half turn: a stored angle
    // of 0 ends with right along positive x.
    const CVector right0(-4096, 0, 0), forward0(0, 0, -4096);
    CVector right, forward;
    Utils_RotateY(&right, &right0, skater->mAngles.vy);
    Utils_RotateY(&forward, &forward0, skater->mAngles.vy);
    // Positive y is down, so up has a negative y.
    const CVector up(0, -4096, 0);
    const CVector cols[3] = {right, up, forward};
    // The axes go into the matrix as columns, in the order right, up, forward.
    for (int c = 0; c < 3; ++c) {
        skater->mMatrix.m[0][c] = int16_t(cols[c].vx);
        skater->mMatrix.m[1][c] = int16_t(cols[c].vy);
        skater->mMatrix.m[2][c] = int16_t(cols[c].vz);
    }
    skater->mRight = right;
    skater->mForward = forward;
    skater->mUp = up;
}

void Trig_ResetForTest()
{
    // The file and the records lie in the game heap, which tests release with it.
    gTrig = {};
    gState = {};
}
CORVEL_RESET("trig", 490, Trig_ResetForTest)

void Trig_SetTouchRecorderForTest(TrigTouchRecorder recorder) { gState.touchRecorder = recorder; }
