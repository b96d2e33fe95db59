#include "world/census.h"

#include <algorithm>
#include <cstdio>

#include "render/texture.h"
#include "runtime/globals.h"
#include "world/objects/bit.h"
#include "world/objects/ob.h"
#include "world/objects/ribbon.h"
#include "world/m3dutils.h"
#include "world/services.h"
#include "world/spool.h"
#include "world/spritetext.h"

namespace {

// ---------------------------------------------------------------------------
// Bits. Every bit lives in one of the display lists from its constructor to
// its delete, so walking the lists walks every bit: the check counts them
// against the bits alive.

// Each kind of bit that keeps a picture, and what it keeps. A new kind is one
// row here.
struct SBitHolder {
    const char* name;
    void (*report)(const char* name, CBit* bit, CensusReport report, void* context);
};

void SetBitFrames(const SCensusHold& hold, const void* value)
{
    static_cast<CFT4Bit*>(hold.owner)->ReplaceFrames(static_cast<SBitFrame*>(const_cast<void*>(value)));
}

// A sprite's frames (and the frame drawn, which lies among them): re-found by
// name in another file, or forgotten, when their file goes.
void ReportFrames(const char* name, CBit* bit, CensusReport report, void* context)
{
    auto* s = dynamic_cast<CFT4Bit*>(bit);
    if (!s)
        return;
    if (s->mpFrames) {
        SCensusHold h;
        h.holder = name;
        h.owner = s;
        h.at = s->mpFrames;
        h.mend = CensusMend::ReFind;
        h.set = SetBitFrames;
        report(h, context);
    }
    if (s->mpFrame) {
        SCensusHold h;
        h.holder = "CFT4Bit::mpFrame";
        h.owner = s;
        h.at = s->mpFrame;
        h.mend = CensusMend::Elsewhere; // follows mpFrames
        h.index = 1;
        report(h, context);
    }
}

// A texture node: kept while the bit holds it, so the picture drawn stays.
template <class T>
void ReportTexture(const char* name, CBit* bit, CensusReport report, void* context)
{
    auto* t = dynamic_cast<T*>(bit);
    if (!t || !t->mpTexture)
        return;
    SCensusHold h;
    h.holder = name;
    h.owner = t;
    h.at = t->mpTexture;
    h.kind = CensusKind::Texture;
    h.mend = CensusMend::Kept;
    report(h, context);
}

constexpr SBitHolder kBitHolders[] = {
    {"CFT4Bit::mpFrames", ReportFrames},                // sprites, smoke puffs, dust clouds, debris, trail segments
    {"CQuadBit::mpTexture", ReportTexture<CQuadBit>},   // shadows
    {"CChunkBit::mpTexture", ReportTexture<CChunkBit>}, // chunks and shards
    {"CTexturedRibbon::mpTexture", ReportTexture<CTexturedRibbon>}, // textured ribbons, smoke jets
};

constexpr CBit* const* kBitLists[] = {
    &gBit.SpecialDisplayList,  &gBit.GlowList,    &gBit.GPolyLineList,     &gBit.PolyLineList, &gBit.FlatBitList,
    &gBit.GlassList,           &gBit.GLineList,   &gBit.QuadBitList,       &gBit.ChunkBitList, &gBit.PixelList,
    &gBit.Linked2EndedBitList, &gBit.GenPolyList, &gBit.NonRenderedBitList};

int WalkBitLists(CensusReport report, void* context)
{
    int walked = 0;
    for (CBit* const* head : kBitLists)
        for (CBit* b = *head; b; b = b->mpNext, walked++)
            for (const SBitHolder& k : kBitHolders)
                k.report(k.name, b, report, context);
    return walked;
}

void WalkBits(CensusReport report, void* context) { WalkBitLists(report, context); }

// ---------------------------------------------------------------------------
// The level start's lookups: the shared sprite animations and the button
// icons. Their file is kept to the level's end; a clear that goes ahead (the
// level's end, or a file they were not kept by) leaves them null.

void ForgetBitAnim(const SCensusHold& hold, const void*) { BitAnims[hold.index] = nullptr; }
void ForgetButtonIcons(const SCensusHold&, const void*) { ButtonIconAnim = nullptr; }

void WalkLevelStart(CensusReport report, void* context)
{
    for (int i = 0; i < NUM_BITANIMS; i++)
        if (BitAnims[i]) {
            SCensusHold h;
            h.holder = "BitAnims";
            h.at = BitAnims[i];
            h.set = ForgetBitAnim;
            h.index = i;
            report(h, context);
        }
    if (ButtonIconAnim) {
        SCensusHold h;
        h.holder = "ButtonIconAnim";
        h.at = ButtonIconAnim;
        h.set = ForgetButtonIcons;
        report(h, context);
    }
}

// ---------------------------------------------------------------------------
// Objects: a hierarchical object's links read a hierarchy chunk in place.

void ForgetLinks(const SCensusHold& hold, const void*) { M3dUtils_FreeLinks(static_cast<CSuper*>(hold.owner)); }

void WalkObjects(CensusReport report, void* context)
{
    for (CBody* const* list :
         {&MechList, &BaddyList, &EnvironmentalObjectList, &PowerUpList, &CameraList, &BackgroundList, &SuspendedList})
        for (CItem* it = *list; it; it = it->mNextItem) {
            auto* s = dynamic_cast<CSuper*>(it);
            if (!s)
                continue;
            if (s->mpHierarchy) {
                SCensusHold h;
                h.holder = "CSuper::mpHierarchy";
                h.owner = s;
                h.at = s->mpHierarchy;
                h.set = ForgetLinks;
                report(h, context);
            }
            if (s->mpLinks) {
                SCensusHold h;
                h.holder = "CSuper::mpLinks";
                h.owner = s;
                h.at = s->mpLinks;
                h.mend = CensusMend::Elsewhere; // dropped with mpHierarchy
                h.index = 1;
                report(h, context);
            }
        }
}

// The game's own holders, which it walks through the world's services.
void WalkGame(CensusReport report, void* context) { WorldServices().censusWalk(report, context); }

// ---------------------------------------------------------------------------
// The pools. A new pool is one row here.

struct SCensusPool {
    const char* name;
    CensusWalker walk;
};

constexpr SCensusPool kPools[] = {
    {"bits", WalkBits},
    {"level start lookups", WalkLevelStart},
    {"sprite fonts", Font_CensusWalk},
    {"regions and sequencers", Spool_CensusWalk},
    {"objects", WalkObjects},
    {"game", WalkGame},
};

bool Inside(const void* p, const void* block, size_t bytes)
{
    const auto* a = static_cast<const uint8_t*>(p);
    const auto* b = static_cast<const uint8_t*>(block);
    return a >= b && a < b + bytes;
}

struct SIntoBlock {
    const void* block;
    size_t bytes;
    std::vector<SCensusHold>* out;
};

} // namespace

int Census_PoolCount() { return int(std::size(kPools)); }
const char* Census_PoolName(int index) { return index >= 0 && index < Census_PoolCount() ? kPools[index].name : ""; }

void Census_Walk(CensusReport report, void* context)
{
    for (const SCensusPool& p : kPools)
        p.walk(report, context);
}

std::vector<SCensusHold> Census_HoldsInto(const void* block, size_t bytes)
{
    std::vector<SCensusHold> out;
    if (!block || bytes == 0)
        return out;
    SIntoBlock into{block, bytes, &out};
    Census_Walk(
        [](const SCensusHold& h, void* c) {
            auto* i = static_cast<SIntoBlock*>(c);
            if (h.kind == CensusKind::File && Inside(h.at, i->block, i->bytes))
                i->out->push_back(h);
        },
        &into);
    return out;
}

void Census_BlockGoing(const uint8_t* block, size_t bytes)
{
    // Every hold is gathered before any is mended: a mend may move the lists.
    for (const SCensusHold& h : Census_HoldsInto(block, bytes)) {
        if (!h.set || h.mend == CensusMend::Elsewhere || h.mend == CensusMend::Kept)
            continue;
        const void* value = nullptr;
        char name[9] = {};
        if (h.mend == CensusMend::ReFind && Spool_SequencerAnimName(h.at, name))
            value = Spool_FindSequencerAnimOutside(name, block, bytes);
        h.set(h, value);
    }
}

bool CensusHeldTextures::Holds(const Texture* node)
{
    if (!walked_) {
        walked_ = true;
        Census_Walk(
            [](const SCensusHold& h, void* c) {
                if (h.kind == CensusKind::Texture)
                    static_cast<std::vector<const void*>*>(c)->push_back(h.at);
            },
            &nodes_);
        std::sort(nodes_.begin(), nodes_.end());
    }
    return std::binary_search(nodes_.begin(), nodes_.end(), static_cast<const void*>(node));
}

std::vector<SCensusHold> Census_Dangling()
{
    struct Check {
        std::vector<const void*> nodes;
        std::vector<SCensusHold> dangling;
    } check;
    for (Texture* t = Spool_FirstTexture(); t; t = Spool_NextTexture())
        check.nodes.push_back(t);
    std::sort(check.nodes.begin(), check.nodes.end());
    Census_Walk(
        [](const SCensusHold& h, void* c) {
            auto* k = static_cast<Check*>(c);
            bool live = false;
            if (h.kind == CensusKind::Texture) {
                live = std::binary_search(k->nodes.begin(), k->nodes.end(), h.at);
            } else {
                for (int r = 0; r < MAXPSXS && !live; r++)
                    live = PSXRegions[r].pFile && Inside(h.at, PSXRegions[r].pFile, PSXRegions[r].FileSize);
            }
            if (!live)
                k->dangling.push_back(h);
        },
        &check);
    const int walked = WalkBitLists([](const SCensusHold&, void*) {}, nullptr);
    if (walked != BitCount) {
        SCensusHold h;
        h.holder = "a bit in no list the census walks";
        h.index = BitCount - walked;
        check.dangling.push_back(h);
    }
    return check.dangling;
}

std::string Census_Describe(const SCensusHold& hold)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s (of %p, #%d) points at %s %p", hold.holder, hold.owner, hold.index,
                  hold.kind == CensusKind::Texture ? "texture node" : "file address", hold.at);
    return line;
}
