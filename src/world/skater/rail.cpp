/*
 * Turns the rail nodes of the loaded trigger file into chains and searches those chains for a
 * point the skater can grind. Rail_Build checks the nodes, walks back to the head of each chain
 * and creates a CRail there, which links itself into RailList; Rail_Grind then compares the step's
 * movement with the segments of nearby active rails and leaves the best match in the skater. A
 * rail keeps its start node but no node list, so walks find each next node again through
 * Rail_GetNextNode, and a changed type or flags word in the file's memory shows in later walks.
 * Node 0 stands for no node.
 */
#include "world/skater/rail.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/standin.h"
#include "world/m3dcolij.h"
#include "world/m3dutils.h"
#include "world/m3dzone.h"
#include "world/objects/trig.h"
#include "world/skater/pelko.h"

SRailState gRail;
// Refers to the field inside gRail, so assigning a fresh gRail in the test reset empties this list
// as well.
CRail*& RailList = gRail.RailList;

namespace {

constexpr int32_t U = 4096;
// Entry 0 is reserved to mean no entry, so 1999 nodes fit.
constexpr int kRailTableEntries = 2000;
// A node with this bit is refused as a next node, so the chain before it ends there, but a chain
// may still start at it.
constexpr uint16_t kChainBreak = 0x8000;
constexpr uint16_t kStartsOff = 0x40;
constexpr int kTriangle = 12;

struct State {
    // Nodes whose flags word reads 0xFFFF (so no bit of it can be set) and that
    // a custom-park cut ended a chain at.
    std::vector<uint8_t> cutMarks;
};
State gState;

// Where a rail node's fields lie; false for a node that is not in the file.
struct RailNode {
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    uint8_t* data = nullptr;
};

bool railBytes(int node, RailNode* out)
{
    STrigNodeSpan span;
    if (!Trig_GetNodeSpan(node, &span))
        return false;
    // The build marks chains in the type words of the loaded file, which lies
    // in writable game memory.
    out->data = const_cast<uint8_t*>(span.data);
    out->start = const_cast<uint8_t*>(span.start);
    out->end = const_cast<uint8_t*>(span.end);
    return true;
}

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void wr16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

int nodeType(int node) { return Trig_NodeType(node); }

bool isRailType(int type) { return type == NODE_RAIL || type == NODE_RAIL2; }

void setType(int node, uint16_t type)
{
    RailNode r;
    if (railBytes(node, &r) && r.end - r.start >= 2)
        wr16(r.start, type);
}

// A node holds its type word, the link count, then the links, two bytes each. A node of 10 bytes
// therefore yields at most (10 - 4) / 2 = 3 links, whatever its count says.
int linkCount(int node)
{
    RailNode r;
    if (!railBytes(node, &r) || r.end - r.start < 4)
        return 0;
    const int count = rd16(r.start + 2);
    // Links were checked against their node when the file was loaded; the
    // count is still kept inside it.
    return std::min<int>(count, int((r.end - r.start - 4) / 2));
}

// Answers 0 for a link out of range, which the walks read as no node.
int linkAt(int node, int n)
{
    RailNode r;
    if (!railBytes(node, &r) || n < 0 || n >= linkCount(node))
        return 0;
    return rd16(r.start + 4 + 2 * n);
}

// The flags word's address, or null when the node ends before it.
uint8_t* flagsAddress(int node)
{
    RailNode r;
    if (!railBytes(node, &r))
        return nullptr;
    const size_t afterLinks = size_t(r.start - r.data) + 4 + 2 * size_t(linkCount(node));
    // The rounding up to 4 is measured from the start of the file's data, not from the node. A
    // node at offset 100 with one link ends its links at 106, so position is 108 and the flags
    // word lies at 126.
    const size_t position = (afterLinks + 3) & ~size_t(3);
    const size_t flags = position + 12 + 6;
    if (flags + 2 > size_t(r.end - r.data))
        return nullptr;
    return r.data + flags;
}

uint16_t railFlags(int node)
{
    const uint8_t* p = flagsAddress(node);
    const uint16_t raw = p ? rd16(p) : 0;
    if (raw != 0xFFFF)
        return raw;
    const bool cut = node >= 0 && size_t(node) < gState.cutMarks.size() && gState.cutMarks[size_t(node)];
    return cut ? kChainBreak : 0;
}

// A custom-park cut ends the chain at the node.
void markCut(int node)
{
    uint8_t* p = flagsAddress(node);
    if (!p)
        return;
    const uint16_t raw = rd16(p);
    // Setting the bit in 0xFFFF would change nothing, and railFlags would still read the node as
    // having no flags, so such a node is recorded in cutMarks instead.
    if (raw != 0xFFFF) {
        wr16(p, raw | kChainBreak);
        return;
    }
    if (gState.cutMarks.size() < size_t(Trig_NodeCount()))
        gState.cutMarks.resize(size_t(Trig_NodeCount()));
    if (node >= 0 && size_t(node) < gState.cutMarks.size())
        gState.cutMarks[size_t(node)] = 1;
}

CVector nodePosition(int node)
{
    CVector p;
    Trig_GetPosition(&p, uint16_t(node));
    return p;
}

// Upper bound for walking a chain. Links that run into a loop which does not pass the start node
// would otherwise keep a walk going for ever.
int maxSteps() { return std::max(Trig_NodeCount(), 1); }

// A line query with the rail filters: vert tops passed over, faces flagged
// 0x200000 included.
bool railLineHits(const CVector& from, const CVector& to)
{
    SCollisionLine l{};
    l.Start = from;
    l.End = to;
    M3dColij_SetupLine(&l);
    M3dZone_CollideLine(&l, 1);
    return l.pHitItem != nullptr;
}

void setRailFilters()
{
    CollideSightLine = 1;
    CollidePhysicsStarted = 1;
}

// The quarter point of the segment raised by 10 units, and the segment's
// horizontal direction turned by a right angle, `length` units long.
void segmentProbe(const CVector& a, const CVector& b, int length, CVector* q, CVector* side)
{
    *q = a + CVector((b.vx - a.vx) / 4, (b.vy - a.vy) / 4 - 10 * U, (b.vz - a.vz) / 4);
    // The direction is brought to whole units before it is normalized to 4096. A segment along x
    // gives h = (4096, 0, 0), and with length 10 the side vector is (0, 0, 40960), 10 units along
    // z.
    CVector h((b.vx - a.vx) >> 12, 0, (b.vz - a.vz) >> 12);
    M3dUtils_Normalize(&h);
    *side = CVector(-h.vz * length, 0, h.vx * length);
}

// True when a custom park's segment from a to b is blocked or floats.
bool customParkCut(const CVector& a, const CVector& b)
{
    CVector q, s;
    segmentProbe(a, b, 10, &q, &s);
    setRailFilters();
    bool cut;
    // First test: 10 units above the rail, a line reaching 10 units to each side must be clear. It
    // is cast both ways, so a hit from either direction counts.
    if (railLineHits(q + s, q - s) || railLineHits(q - s, q + s)) {
        cut = true;
    } else {
        const CVector down(0, 30 * U, 0);
        const CVector s2 = s * 2;
        // Second test: 20 units out on each side, a line drops from 10 units above the rail to 20
        // below it. Surfaces on both sides cut the chain; a surface on one side, as at a ledge,
        // does not.
        if (railLineHits(q - s2, q - s2 + down) && railLineHits(q + s2, q + s2 + down)) {
            cut = true;
        } else {
            const CVector low = q + CVector(0, 20 * U, 0);
            const CVector s4 = s * 4;
            // Last test: 10 units below the rail, a line reaching 40 units to each side must hit
            // something, or the segment counts as floating.
            cut = !railLineHits(low + s4, low - s4) && !railLineHits(low - s4, low + s4);
        }
    }
    CollideSightLine = 0;
    return cut;
}

// Which side of the segment a surface lies on: 0 none, 1 or 2 a ledge.
int ledgeSide(const CVector& a, const CVector& b)
{
    CVector q, s;
    segmentProbe(a, b, 20, &q, &s);
    setRailFilters();
    int side = 0;
    // Drops from 10 units above the rail to 20 below it, 20 units out on each side. When both
    // sides hit, minus wins and the answer is 1.
    const bool plus = railLineHits(q + s, q + s + CVector(0, 30 * U, 0));
    const bool minus = railLineHits(q - s, q - s + CVector(0, 30 * U, 0));
    if (plus || minus) {
        side = plus ? 2 : 0;
        if (minus)
            side = 1;
    } else {
        // Nothing that far out, so look closer: 5 units to the side and down to 5 below the rail.
        // Here hits on both sides leave the answer at 0.
        segmentProbe(a, b, 5, &q, &s);
        const bool nearPlus = railLineHits(q + s, q + s + CVector(0, 15 * U, 0));
        const bool nearMinus = railLineHits(q - s, q - s + CVector(0, 15 * U, 0));
        if (nearPlus != nearMinus)
            side = nearPlus ? 2 : 1;
    }
    CollideSightLine = 0;
    return side;
}

void widen(CVector* min, CVector* max, const CVector& p)
{
    min->vx = std::min(min->vx, p.vx);
    min->vy = std::min(min->vy, p.vy);
    min->vz = std::min(min->vz, p.vz);
    max->vx = std::max(max->vx, p.vx);
    max->vy = std::max(max->vy, p.vy);
    max->vz = std::max(max->vz, p.vz);
}

bool overlaps(const CVector& aMin, const CVector& aMax, const CVector& bMin, const CVector& bMax)
{
    // Boxes that just touch count as overlapping, so the flat box of a level rail still works.
    return aMin.vx <= bMax.vx && bMin.vx <= aMax.vx && aMin.vy <= bMax.vy && bMin.vy <= aMax.vy && aMin.vz <= bMax.vz &&
           bMin.vz <= aMax.vz;
}

// Sets the rail of the chain holding the node on or off.
void setActive(uint16_t node, int active)
{
    // The node may be any one in the chain, not just its start. The first rail that reaches it is
    // changed; a node in no chain changes nothing.
    for (CRail* r = RailList; r; r = r->mpNext) {
        int n = r->mStartNode;
        for (int steps = 0; n && steps < maxSteps(); steps++) {
            if (n == node) {
                r->mActive = active;
                return;
            }
            n = Rail_GetNextNode(n);
            if (n == r->mStartNode)
                break;
        }
    }
}

} // namespace

// Links itself at the front of RailList before acting on the node checks, so a rail with a bad
// node is in the list too, but inactive.
CRail::CRail(int s)
{
    mpNext = RailList;
    mpPrev = nullptr;
    if (RailList)
        RailList->mpPrev = this;
    RailList = this;
    const bool inTable = s > 0 && s < Trig_NodeCount();
    ASSERT_HERE(inTable, "Bad node sent to CRail");
    const bool rail = isRailType(nodeType(s));
    ASSERT_HERE(rail, "Start node not raildef or railpoint");
    mStartNode = int16_t(s);
    // The type and the starting state of the whole chain come from its first node.
    const uint16_t flags = railFlags(s);
    mRailType = int16_t(flags & 0xF);
    mActive = (flags & kStartsOff) ? 0 : 1;
    // An inside-out box, so the first widen sets both corners to the first node.
    mMin = CVector(INT_MAX, INT_MAX, INT_MAX);
    mMax = CVector(INT_MIN, INT_MIN, INT_MIN);
    if (!inTable || !rail) {
        // Nothing to walk: the rail is never ground.
        mActive = 0;
        return;
    }
    int n = s;
    for (int steps = 0; steps < maxSteps(); steps++) {
        // Tells Rail_Build that this node already belongs to a chain.
        setType(n, NODE_RAIL2);
        const CVector p = nodePosition(n);
        widen(&mMin, &mMax, p);
        const int next = Rail_GetNextNode(n);
        if (next == 0)
            break;
        // The cut falls on the next node: it gets the break flag, so later walks end at n. If not
        // yet visited it keeps NODE_RAIL, which lets Rail_Build start another chain from it.
        if (PlayingEditedPark && customParkCut(p, nodePosition(next))) {
            markCut(next);
            break;
        }
        n = next;
        if (n == s)
            break;
    }
}

CRail::~CRail()
{
    // Moving RailList on when its first rail goes is what lets the delete loops in Rail_DeleteAll
    // and Rail_Cleanup finish.
    if (mpPrev)
        mpPrev->mpNext = mpNext;
    else if (RailList == this)
        RailList = mpNext;
    if (mpNext)
        mpNext->mpPrev = mpPrev;
}

void Rail_Describe(int node, const char* text)
{
    const CVector p = nodePosition(node);
    DEBUG_printf("%s (%d) at (%d,%d,%d)", text, node, p.vx >> 12, p.vy >> 12, p.vz >> 12);
}

// Bits 4 and 5 of the flags limit a node to certain player counts; with neither set it is present
// for all. Flags of 0x20 give mask 2, so the node is out with one player and in with two. Whether
// its rail is switched on (mActive) plays no part here.
int Rail_IsActiveNode(int node)
{
    if (node <= 0 || !isRailType(nodeType(node)))
        return 0;
    const int mask = (railFlags(node) >> 4) & 3;
    return (mask == 0 || (GNumberOfPlayers & mask)) ? 1 : 0;
}

int Rail_GetNumLinks(int node)
{
    const bool ok = node >= 0 && node < Trig_NodeCount();
    ASSERT_HERE(ok, "Node Index wrong");
    return ok ? linkCount(node) : 0;
}

// Each failed check answers 0, the value for no node.
int Rail_GetLink(int node, int n)
{
    const bool ok = node >= 0 && node < Trig_NodeCount();
    ASSERT_HERE(ok, "Rail Node Index wrong");
    if (!ok)
        return 0;
    const bool inRange = n >= 0 && n < linkCount(node);
    ASSERT_HERE(inRange, "Link number to big");
    if (!inRange)
        return 0;
    const int link = linkAt(node, n);
    const bool legal = link < Trig_NodeCount();
    ASSERT_HERE(legal, "Illegal Rail Link (Link %d = %d) in rail node %d", n, link, node);
    return legal ? link : 0;
}

// The next node is the first link that leads to a rail node active for this player count and
// without the break flag. 0 means the chain ends here.
int Rail_GetNextNode(int node)
{
    if (node <= 0 || node >= Trig_NodeCount())
        return 0;
    int next = 0;
    const int count = linkCount(node);
    for (int i = 0; i < count; i++) {
        const int link = linkAt(node, i);
        if (link <= 0 || link >= Trig_NodeCount() || !Rail_IsActiveNode(link) || (railFlags(link) & kChainBreak))
            continue;
        // A second usable link makes the way on ambiguous: it is logged and the first one is kept.
        if (next) {
            Rail_Describe(node, "too many non-rail links from ");
            break;
        }
        next = link;
    }
    return next;
}

// Links point forward, so the predecessor is found by walking from the start. In a chain 4, 7, 9
// starting at 4, node 9 gives 7 and node 4 gives 0; if 9 linked back to 4, node 4 would give 9.
int Rail_FindPrevInChain(int node, int start)
{
    int n = start;
    for (int steps = 0; n && steps < maxSteps(); steps++) {
        const int next = Rail_GetNextNode(n);
        if (next == 0)
            return 0;
        if (next == node)
            return n;
        if (next == start)
            return 0;
        n = next;
    }
    return 0;
}

void Rail_Activate(uint16_t node)
{
    StandIn_Note("Rail_Activate");
    setActive(node, 1);
}

void Rail_Deactivate(uint16_t node)
{
    StandIn_Note("Rail_Deactivate");
    setActive(node, 0);
}

void Rail_SetSwitch(int) {}

void Rail_DeleteAll()
{
    StandIn_Note("Rail_DeleteAll");
    while (RailList)
        delete RailList;
}

// Unlike Rail_DeleteAll, this also forgets the cuts held in cutMarks, which Rail_Build would
// otherwise keep for a file with the same number of nodes.
void Rail_Cleanup()
{
    StandIn_Note("Rail_Cleanup");
    while (RailList)
        delete RailList;
    RailList = nullptr;
    gState.cutMarks.clear();
}

// Works in passes: report nodes with two sources, list the nodes active for this player count,
// note their predecessors, then create the rails. It needs the trigger file loaded and adds to
// RailList without emptying it first.
void Rail_Build()
{
    StandIn_Note("Rail_Build");
    const int numNodes = Trig_NodeCount();
    ASSERT_HERE(numNodes > 0, "Bad value for NumNodes");
    if (numNodes <= 0)
        return;
    M3dColij_ResetCache();
    ASSERT_HERE(!isRailType(nodeType(0)), "First node in .trg is a RAIL, please fix");
    if (gState.cutMarks.size() != size_t(numNodes))
        gState.cutMarks.assign(size_t(numNodes), 0);

    // Nodes linked from two chains.
    for (int j = 1; j < numNodes; j++)
        if (isRailType(nodeType(j)))
            setType(j, NODE_RAIL);
    // NODE_RAIL2 serves here as the mark of a node that has a source, so a target already bearing
    // it is linked from two nodes. Both types count as rails, so the marking does not disturb
    // Rail_GetNextNode.
    for (int j = 1; j < numNodes; j++) {
        if (!isRailType(nodeType(j)))
            continue;
        const int n = Rail_GetNextNode(j);
        if (n == 0)
            continue;
        if (nodeType(n) == NODE_RAIL2) {
            int k = 1;
            while (k < j && !(isRailType(nodeType(k)) && Rail_GetNextNode(k) == n))
                k++;
            Rail_Describe(n, "\n Target node");
            Rail_Describe(j, "\n First Source node");
            Rail_Describe(k, "\n Second Source node");
            ASSERT_HERE(false, " Node %d linked from both node %d and %d\n  (see testmess output for coords)", n, j, k);
        }
        setType(n, NODE_RAIL2);
    }
    // Clears the marks, because from here on NODE_RAIL2 means already in a chain.
    for (int j = 1; j < numNodes; j++)
        if (isRailType(nodeType(j)))
            setType(j, NODE_RAIL);

    // The node table: entry 0 stays empty.
    struct Entry {
        uint16_t node;
        // Table index of the entry whose next node is this one, 0 for none. If two entries lead
        // here, the later one stays.
        uint16_t pred;
    };
    std::vector<Entry> table(kRailTableEntries, Entry{0, 0});
    std::vector<uint16_t> entryOf(size_t(numNodes), 0);
    int count = 0;
    bool reported = false;
    for (int j = 1; j < numNodes; j++) {
        if (!Rail_IsActiveNode(j))
            continue;
        if (count + 1 >= kRailTableEntries) {
            if (!reported)
                ASSERT_HERE(false, "out of space in rail node table");
            reported = true;
            continue;
        }
        ++count;
        table[size_t(count)].node = uint16_t(j);
        entryOf[size_t(j)] = uint16_t(count);
    }
    for (int e = 1; e <= count; e++) {
        const int n = Rail_GetNextNode(table[size_t(e)].node);
        if (n > 0 && n < numNodes && entryOf[size_t(n)])
            table[entryOf[size_t(n)]].pred = uint16_t(e);
    }

    // Each node not yet in a chain is followed back to its head. With links 5 to 3 to 8, the
    // entries are 3, 5, 8: entry 1 (node 3) steps back to entry 2 (node 5), which has no
    // predecessor. CRail(5) then marks all three, so entries 2 and 3 are skipped.
    for (int e = 1; e <= count; e++) {
        const int l = table[size_t(e)].node;
        if (nodeType(l) != NODE_RAIL)
            continue;
        int r = e;
        for (int steps = 0; steps <= count; steps++) {
            const bool good = r >= 1 && r <= count;
            ASSERT_HERE(good, "r is wrong, is %d", r);
            if (!good) {
                r = e;
                break;
            }
            const int node = table[size_t(r)].node;
            // Predecessors were noted before these rails were created, so a cut made since then
            // shows in the flags but not in pred.
            if (railFlags(node) & kChainBreak)
                break;
            const int pred = table[size_t(r)].pred;
            if (pred == 0)
                break;
            // The walk is back where it began. A closed loop has no head, so this entry serves as
            // the start.
            if (pred == e) {
                if (r == e)
                    Rail_Describe(l, "Rail Node linked to itself");
                r = e;
                break;
            }
            r = pred;
        }
        // The constructor puts the rail in RailList, through which it is later deleted.
        new CRail(table[size_t(r)].node);
    }
}

// Records the best candidate in the skater but does not start the grind. mGrindFound is set here
// and not cleared, and the other results mean something only once it is set.
void Rail_Grind(CPelko* s)
{
    // Letting go of the button lifts the block at once.
    if (!s->mButtonState[kTriangle]) {
        s->mGrindBlockTime = 0;
        return;
    }
    if (s->mGrinding || s->mBailing || s->mGrindBlockTime)
        return;
    s->mGrindCost = 100000000;
    CVector boxMin = s->mOldPos, boxMax = s->mOldPos;
    widen(&boxMin, &boxMax, s->mPos);
    boxMin -= CVector(100 * U, 100 * U, 100 * U);
    boxMax += CVector(100 * U, 100 * U, 100 * U);

    // Whole units drop slow movement to zero: a vx of 3000 becomes 0. If both parts vanish, the
    // raw velocity supplies the direction.
    CVector velH(s->mVel.vx >> 12, 0, s->mVel.vz >> 12);
    if (velH.vx == 0 && velH.vz == 0)
        velH = CVector(s->mVel.vx, 0, s->mVel.vz);
    M3dUtils_Normalize(&velH);
    const bool grounded = s->mPhysicsState == PHYSICS_ON_GROUND || s->mPhysicsState == PHYSICS_ON_INVISIBLE;

    for (CRail* rail = RailList; rail; rail = rail->mpNext) {
        if (!rail->mActive || !overlaps(rail->mMin, rail->mMax, boxMin, boxMax))
            continue;
        if (s->mSameRailBlock > 0 && rail->mStartNode == s->mLastRail)
            continue;
        int p1 = rail->mStartNode;
        for (int steps = 0; p1 && steps < maxSteps(); steps++) {
            const int p2 = Rail_GetNextNode(p1);
            if (p2 == 0)
                break;
            const CVector a = nodePosition(p1), b = nodePosition(p2);
            CVector segMin = a, segMax = a;
            widen(&segMin, &segMax, b);
            if (overlaps(segMin, segMax, boxMin, boxMax)) {
                CVector onMove, onRail;
                int tMove = 0, tRail = 0;
                const int d = M3dUtils_ClosestApproach(&s->mOldPos, &s->mPos, &a, &b, &onMove, &tMove, &onRail, &tRail);
                CVector segH((b.vx - a.vx) >> 12, 0, (b.vz - a.vz) >> 12);
                M3dUtils_Normalize(&segH);
                const int64_t dot = (int64_t(segH.vx) * velH.vx + int64_t(segH.vz) * velH.vz) >> 12;
                const int64_t D = dot < 0 ? -dot : dot;
                // D runs from 0 for a crossing rail to 4096 for a parallel one, so the cost runs
                // from 4146 to 50 times the distance. A parallel rail at 80 costs 4000 and beats a
                // crossing one at 1, which costs 4146.
                const int64_t F = int64_t(d) * (4146 - D);
                // Reach also shrinks with the angle: E is d for a parallel rail and 2 * d for a
                // crossing one, so the limit of 100 admits distances below 100 and below 50.
                const int64_t E = int64_t(d) * (8192 - D) / 4096;
                // World y grows downward, so a skater on the ground is offered only points level
                // with him or lower. On equal cost the earlier find stays.
                if (F < s->mGrindCost && E < 100 && (!grounded || onRail.vy >= s->mPos.vy)) {
                    CVector u((b.vx - a.vx) >> 12, (b.vy - a.vy) >> 12, (b.vz - a.vz) >> 12);
                    M3dUtils_Normalize(&u);
                    int64_t along =
                        (int64_t(u.vx) * s->mVel.vx + int64_t(u.vy) * s->mVel.vy + int64_t(u.vz) * s->mVel.vz) >> 12;
                    // With less than one unit of speed along the rail, velocity is a poor guide to
                    // the direction, so mForward, taken negated, decides instead.
                    if ((along < 0 ? -along : along) < 4096)
                        along = -(int64_t(u.vx) * s->mForward.vx + int64_t(u.vy) * s->mForward.vy +
                                  int64_t(u.vz) * s->mForward.vz);
                    int sign = 1;
                    CVector farEnd = b;
                    if (along < 0) {
                        u = -u;
                        sign = -1;
                        farEnd = a;
                    }
                    // When the closest point is the end lying ahead, no part of this segment is
                    // left to travel. The cost stays unchanged, so the segment beyond can still
                    // win at the same point.
                    if (onRail != farEnd) {
                        s->mGrindCost = int32_t(F);
                        s->mGrindFound = 1;
                        s->mGrindRail = rail->mStartNode;
                        // The segment is named by its first node in link order, even when the
                        // skater travels against the links and the sign is -1.
                        s->mCurrentRailSegemnt = p1;
                        s->mGrindPoint = onRail;
                        s->mGrindDir = u;
                        s->mGrindDirSign = sign;
                        s->mRailTypeFound = rail->mRailType;
                        // The side is relative to the direction from a to b, not to the direction
                        // of travel.
                        s->mLedgeSide = ledgeSide(a, b);
                    }
                }
            }
            p1 = p2;
            if (p1 == rail->mStartNode)
                break;
        }
    }
}

// The rails live in the game heap, which its own reset takes back.
void Rail_ResetForTest()
{
    gRail = {};
    gState = {};
}
CORVEL_RESET("rail", 480, Rail_ResetForTest)
