/*
 * Turns the placed park into a trigger node file in memory and installs it. GenerateTriggers first
 * builds a linked list of node objects from the start points, the joined rails, the placed models
 * and the gap pieces, because links between nodes are list indexes and must be settled before
 * anything is written. It then adds up the declared sizes, allocates one buffer, and has each node
 * write itself after the offset table. Declared sizes are upper limits; the bytes a node really
 * takes depend on where it starts.
 */
#include "game/park/triggen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/leveltable.h"
#include "game/park/genobjs.h"
#include "game/park/leveleditor.h"
#include "game/park/levelgen.h"
#include "runtime/debug.h"
#include "world/objects/trig.h"
#include "world/spool.h"

namespace {

// Little-endian words written at a cursor; 32-bit values align to 4 counting
// from the file's start.
struct NodeWriter {
    uint8_t* at;
    const uint8_t* file;
    uint8_t* start;
    void word(int v)
    {
        // Keeps the low 16 bits, so -1 comes out as FF FF.
        at[0] = uint8_t(v);
        at[1] = uint8_t(unsigned(v) >> 8);
        at += 2;
    }
    void align()
    {
        // Writes advance in steps of two, so an offset is either on a multiple of 4 or two bytes
        // past it, and one zero word is enough.
        if ((at - file) & 2)
            word(0);
    }
    void dword(uint32_t v)
    {
        align();
        Psx_Write32(at, v);
        at += 4;
    }
    int bytes() const { return int(at - start); }
};

NodeWriter Writer(uint8_t* out, const uint8_t* file) { return NodeWriter{out, file, out}; }

} // namespace

int CFakeNode::GetSize()
{
    // Zero means a node class never declared its size; the buffer would then be allocated too
    // small.
    ASSERT_HERE(DeclaredSize != 0, "fake node size not set");
    return DeclaredSize;
}

int CFakeNode::Generate(uint8_t*, const uint8_t*) { return 0; }

CFakeRestartNode::CFakeRestartNode(int x, int level, int z, int direction, int player)
    : X(x), Level(level), Z(z), Direction(direction), Player(player)
{
    // The longest case: 4 bytes of header, 2 of padding, 12 of position, 6 of angles, 6 for
    // "RE_2P" with its zero, 2 for the end word.
    DeclaredSize = 32;
}

int CFakeRestartNode::Generate(uint8_t* out, const uint8_t* file)
{
    NodeWriter w = Writer(out, file);
    w.word(NODE_RESTARTPOINT);
    w.word(0);
    // The park is centred on the origin, and the half cell moves the point to the middle of its
    // cell. Z runs against the grid's rows, hence the swapped signs below.
    w.dword(uint32_t((X - GridW / 2) * kParkCellSize + kParkCellSize / 2));
    w.dword(uint32_t(-Level * kParkLevelHeight - 10));
    w.dword(uint32_t((GridH / 2 - Z) * kParkCellSize - kParkCellSize / 2));
    w.word(0);
    // A full turn is 4096, so a direction step is 1024: direction 1 gives -2 * 1024, masked to
    // 2048, and direction 3 gives 0.
    w.word(((-Direction - 1) << 10) & 0xFFF);
    w.word(0);
    const char* name = Player == 0 ? "ack" : "RE_2P";
    const size_t length = std::strlen(name) + 1;
    std::memcpy(w.at, name, length);
    w.at += length;
    // The words after the name need an even offset. Both present names are even in length with
    // their zero, so this only acts for another name.
    if ((w.at - file) & 1)
        *w.at++ = 0;
    w.word(-1);
    DEBUG_printf("restart point at %d,%d,%d,%d\n", X, Level, Z, Direction);
    Slack = DeclaredSize - w.bytes();
    return w.bytes();
}

CFakeRailNode::CFakeRailNode(const SRailPoint* point) : Pos{point->X, point->Y, point->Z}, Flags(point->Flags)
{
    // Two links and a padding word: (2 + 1 + 13) * 2 bytes.
    DeclaredSize = 32;
}

int CFakeRailNode::Generate(uint8_t* out, const uint8_t* file)
{
    NodeWriter w = Writer(out, file);
    const int links = (NextLink >= 0) + (TrickObLink >= 0);
    w.word(NODE_RAIL);
    w.word(links);
    if (NextLink >= 0)
        w.word(NextLink);
    if (TrickObLink >= 0)
        w.word(TrickObLink);
    // Taken before the first dword, which writes the padding itself and so hides whether it was
    // needed.
    const int alignWords = ((w.at - file) & 2) ? 1 : 0;
    for (int a = 0; a < 3; a++)
        w.dword(uint32_t(Pos[a]));
    w.word(0);
    w.word(0);
    w.word(0);
    w.word(Flags);
    w.word(-1);
    // The 13 fixed words are the type, the link count, six for the position, three zeros, the
    // flags and the end word.
    const int expected = (links + alignWords + 13) * 2;
    ASSERT_HERE(w.bytes() == expected, "incorrect size of generated node, %d vs %d", w.bytes(), expected);
    Slack = DeclaredSize - w.bytes();
    return w.bytes();
}

CFakeTrickObNode::CFakeTrickObNode(uint32_t checksum) : Checksum(checksum) { DeclaredSize = 12; }

int CFakeTrickObNode::Generate(uint8_t* out, const uint8_t* file)
{
    NodeWriter w = Writer(out, file);
    w.word(NODE_TRICKOB);
    w.word(0);
    w.dword(Checksum);
    w.word(-1);
    Slack = DeclaredSize - w.bytes();
    return w.bytes();
}

CFakeCommandPointNode::CFakeCommandPointNode(uint32_t checksum, uint32_t partner, int gapId)
    : Checksum(checksum), Partner(partner), GapId(gapId)
{
    // At most one padding word in total: 4 bytes follow the first dword, which leaves the second
    // aligned.
    DeclaredSize = 22;
}

int CFakeCommandPointNode::Generate(uint8_t* out, const uint8_t* file)
{
    NodeWriter w = Writer(out, file);
    w.word(NODE_COMMANDPOINT);
    w.word(0);
    w.dword(Checksum);
    w.word(201);
    w.dword(Partner);
    w.word(GapId);
    w.word(-1);
    Slack = DeclaredSize - w.bytes();
    return w.bytes();
}

CFakeTerminatorNode::CFakeTerminatorNode() { DeclaredSize = 2; }

int CFakeTerminatorNode::Generate(uint8_t* out, const uint8_t* file)
{
    NodeWriter w = Writer(out, file);
    w.word(NODE_TERMINATOR);
    Slack = DeclaredSize - w.bytes();
    return w.bytes();
}

void CLevelGen::GenerateTriggers()
{
    GenObjs_FreeFaceBlocks();
    for (SSourceModel& s : Sources)
        if (s.Rails)
            s.FreeRails();

    CFakeNode* head = nullptr;
    CFakeNode** tail = &head;
    int count = 0;
    // Appends a node and returns its index in the file, the number other nodes link to. The list
    // order is therefore the file order and must not change afterwards.
    auto add = [&](CFakeNode* n) {
        *tail = n;
        tail = &n->Next;
        return count++;
    };
    for (int p = 0; p < 2; p++) {
        const SStartPoint& s = StartPoints[p];
        // Without a start piece the restart stands on cell (12, 12), kept
        // inside a park narrower or shorter than that.
        if (s.Used)
            add(new CFakeRestartNode(s.X, s.Level, s.Z, s.Direction, p));
        else
            add(new CFakeRestartNode(std::min(12, GridW - 1), 5, std::min(12, GridH - 1), 1, p));
    }
    // Rail nodes first, then their trick objects, so that a string's nodes
    // are consecutive from its first.
    std::vector<CFakeRailNode*> rails;
    // The index of each string's first node. With the two restarts at 0 and 1, strings of 3 and 2
    // points start at 2 and 5, and the first trick object gets 7.
    std::vector<int> stringFirst;
    for (SRailString* s = WorldRails.First; s; s = s->Next) {
        stringFirst.push_back(count);
        SRailPoint* p = s->PointList;
        // Count ends the walk, since a loop's points never reach null. The second pass must use
        // the same conditions to stay in step with the rails list.
        for (int j = 0; j < s->Count && p; j++, p = p->Next) {
            auto* node = new CFakeRailNode(p);
            rails.push_back(node);
            add(node);
        }
    }
    int railIndex = 0;
    int stringIndex = 0;
    for (SRailString* s = WorldRails.First; s; s = s->Next, stringIndex++) {
        const int b = stringFirst[size_t(stringIndex)];
        SRailPoint* p = s->PointList;
        int previous = -1;
        for (int j = 0; j < s->Count && p; j++, p = p->Next) {
            ASSERT_HERE(railIndex < int(rails.size()), "rail node undefined");
            if (railIndex >= int(rails.size()))
                break;
            CFakeRailNode* node = rails[size_t(railIndex++)];
            const int e = p->ModelOrdinal;
            // One trick object per run of points from the same piece: ordinals 4, 4, 7 give
            // objects 5 and 8, linked from the first and third points.
            if (j == 0 || e != previous)
                node->TrickObLink = add(new CFakeTrickObNode(uint32_t(e + 1)));
            previous = e;
            const bool last = j == s->Count - 1;
            // A loop's last node links back to the string's first node; an open string's last node
            // keeps no next link.
            if (last && s->Loop) {
                ASSERT_HERE(p->Next != nullptr, "rail does not loop properly");
                node->NextLink = b;
            } else if (!last && p->Next) {
                node->NextLink = b + j + 1;
            }
        }
    }
    // Every placed piece gets a trick object too. Counting from 1 in list order matches the
    // ordinal + 1 used for the rails.
    int ordinal = 1;
    for (EditorOutModel* m = Placed; m; m = m->Next)
        add(new CFakeTrickObNode(uint32_t(ordinal++)));
    for (GapPiece* g = GapPieces; g; g = g->Next) {
        add(new CFakeCommandPointNode(uint32_t(g->ModelNumber), g->Partner ? uint32_t(g->Partner->ModelNumber) : 0,
                                      kParkGapBase + g->GapIndex));
        // Only the first end fills the score row, so a gap with two ends does it once. The name is
        // copied in brackets to gParkGaps, and the row points at that copy.
        if (g->FirstEnd && GapTable && g->GapIndex >= 0 && g->GapIndex < kParkGapRows) {
            SGapInfo& row = ParkGapTable[g->GapIndex];
            // A name read from a park save may lack its zero: 26 characters at most.
            std::snprintf(gParkGaps.Names[g->GapIndex], kParkGapNameBytes, "[%.26s]", GapTable[g->GapIndex].Name);
            row.Name = gParkGaps.Names[g->GapIndex];
            row.Score = uint16_t(GapTable[g->GapIndex].Score);
        }
    }
    add(new CFakeTerminatorNode);

    int declared = 0;
    for (CFakeNode* n = head; n; n = n->Next)
        declared += n->GetSize();
    // A 12-byte header, one 32-bit offset per node, then the nodes at their largest. Nodes are
    // packed by their real length, so any unused bytes collect at the end.
    const int size = 12 + 4 * count + declared;
    auto* file = static_cast<uint8_t*>(LevelEditor_Alloc(size));
    Psx_Write32(file, kTrigMagic);
    Psx_Write32(file + 4, 2);
    file[8] = uint8_t(count);
    file[9] = uint8_t(count >> 8);
    int at = 12 + 4 * count;
    int index = 0;
    for (CFakeNode* n = head; n; n = n->Next, index++) {
        Psx_Write32(file + 12 + 4 * index, uint32_t(at));
        // The file start is passed along because padding is counted from it, not from the node.
        const int written = n->Generate(file + at, file);
        ASSERT_HERE(written <= n->GetSize(), "node %d wrote %d bytes of %d", index, written, n->GetSize());
        at += written;
    }
    // The previous file is unloaded before the new one goes in. The nodes have been written out by
    // then, so the list can be deleted, while the buffer stays allocated for the trigger module.
    Trig_UnloadFile();
    Trig_InstallFile(file, uint32_t(size), "park");
    while (head) {
        CFakeNode* next = head->Next;
        delete head;
        head = next;
    }
}
