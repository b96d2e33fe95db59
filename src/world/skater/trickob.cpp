/*
 * Keeps the list of trick and goal objects and ties each to a world item through the model
 * checksum read from its trigger node. A landed hit enters at TrickOb_Hit, which finds the object
 * by that checksum, applies the game mode's rules, tints the item and then walks the node's links.
 * Linked trick nodes are marked directly; other nodes are pulsed while GTrickObForwarding is set,
 * so a pulse that comes back through TrickOb_Pulse marks its object too. TrickOb_Mark takes player
 * and value from the last-hit globals, so these must be set before the links are walked.
 */
#include "world/skater/trickob.h"

#include "base/sfx.h"
#include "platform/reset.h"
#include "runtime/debug.h"
#include "runtime/globals.h"
#include "runtime/standin.h"
#include "world/objects/ob.h"
#include "world/objects/trig.h"
#include "world/services.h"
#include "world/skater/pelko.h"
#include "world/spool.h"

STrickObState gTrickOb;
// These references alias gTrickOb's fields, so assigning a fresh struct in the reset clears all
// four at once.
CTrickOb*& GTrickObList = gTrickOb.GTrickObList;
int& GTrickObForwarding = gTrickOb.GTrickObForwarding;
int& GLastTrickObPlayer = gTrickOb.GLastTrickObPlayer;
int& GLastTrickObValue = gTrickOb.GLastTrickObValue;

namespace {

constexpr uint32_t kHitGrey = 0x202020;
// A replay names an object by an index of nine bits.
constexpr int kMaxReplayIndex = 511;

// The word after the node's padded link list, or 0 when the node ends first.
uint32_t nodeChecksum(uint16_t node)
{
    STrigNodeSpan span;
    if (!Trig_GetNodeSpan(node, &span) || span.end - span.start < 4)
        return 0;
    const size_t count = size_t(span.start[2] | span.start[3] << 8);
    const size_t afterLinks = size_t(span.start - span.data) + 4 + 2 * count;
    // Rounds up to a multiple of four from the start of the data, not from the node. With the node
    // at offset 10 and 2 links, the list ends at 10 + 4 + 4 = 18 and the checksum is at 20.
    const size_t at = (afterLinks + 3) & ~size_t(3);
    if (at + 4 > size_t(span.end - span.data))
        return 0;
    const uint8_t* p = span.data + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool isTrickObType(int type) { return type == NODE_TRICKOB || type == NODE_GOALOB; }

CTrickOb* findByNode(uint16_t node)
{
    for (CTrickOb* t = GTrickObList; t; t = t->mpNext)
        if (t->mNodeIndex == node)
            return t;
    return nullptr;
}

void tint(CItem* item)
{
    item->mFlags |= ITEMFLAGS_RGB;
    item->mRGB = kHitGrey;
}

} // namespace

CTrickOb::CTrickOb(uint16_t node, int delayLevel)
{
    const bool inTable = node < Trig_NodeCount();
    ASSERT_HERE(inTable, "Bad node sent to CTrickOb");
    ASSERT_HERE(delayLevel >= 0 && delayLevel < 3, "Bad delay level in CTrickOb");
    const bool typed = inTable && isTrickObType(Trig_NodeType(node));
    ASSERT_HERE(typed, "Node not TRICKOB or GOALOB");
    mpNext = GTrickObList;
    GTrickObList = this;
    mpItem = nullptr;
    mNodeIndex = node;
    mHit = 0;
    // A bad node gives an inert object: checksum 0 matches no item.
    mChecksum = typed ? nodeChecksum(node) : 0;
    if (typed)
        ASSERT_HERE(mChecksum != 0, "Checksum is 0, huh?");
}

// Walks the links by address, so removing the head needs no special case. TrickOb_Cleanup's loop
// ends only because this moves the head on.
CTrickOb::~CTrickOb()
{
    for (CTrickOb** p = &GTrickObList; *p; p = &(*p)->mpNext)
        if (*p == this) {
            *p = mpNext;
            break;
        }
}

bool TrickOb_IsGoalNode(uint16_t node) { return Trig_NodeType(node) == NODE_GOALOB; }

void TrickOb_Cleanup()
{
    StandIn_Note("TrickOb_Cleanup");
    while (GTrickObList)
        delete GTrickObList;
}

void TrickOb_DeleteAll()
{
    StandIn_Note("TrickOb_DeleteAll");
    CTrickOb* t = GTrickObList;
    while (t) {
        CTrickOb* next = t->mpNext;
        delete t;
        t = next;
    }
}

void TrickOb_Hit(CItem* item, CPelko* skater, int value)
{
    const int player = skater == GSkater[0] ? 1 : 2;
    const uint32_t checksum = Spool_ItemModelChecksum(item);
    CTrickOb* ob = nullptr;
    int index = 0;
    for (CTrickOb* t = GTrickObList; t; t = t->mpNext, index++)
        if (t->mChecksum != 0 && t->mChecksum == checksum) {
            ob = t;
            break;
        }
    if (!ob)
        return;
    const bool goal = TrickOb_IsGoalNode(ob->mNodeIndex);
    if (value == -1 && !goal)
        return;
    // Outside graffiti an object counts once. In graffiti only its present owner is turned away;
    // the other player may take it over.
    if (ob->mHit && (GGame != GAME_GRAFFITI || ob->mOwner == player))
        return;
    if (GGame == GAME_CAREER && goal) {
        SFX_PlayX(20, 0x2000, 0);
        tint(item);
    } else if (GGame == GAME_GRAFFITI) {
        // A tie goes to the newcomer: a tag of 500 refuses 499 but yields to 500. A value of -1 on
        // a goal is below any tag and stops here.
        if (int(ob->mTagValue) > value)
            return;
        ob->mTagValue = uint16_t(value);
        tint(item);
        skater->mGraffiti += 1;
        SFX_PlayX(24, 0x2000, 0);
        // mHit still holds the state before this hit, which tells a steal from a first tag; it is
        // set only at the end.
        if (ob->mHit) {
            if (skater->mpOtherPelko)
                skater->mpOtherPelko->mGraffiti -= 1;
            skater->mSteals += 1;
            skater->mPanel.ShowSteal();
            SFX_PlayX(25, 0x2000, 0);
        }
        ob->mOwner = uint8_t(player);
    } else {
        return;
    }
    GLastTrickObPlayer = player;
    GLastTrickObValue = value;
    // Replays name objects by a nine-bit index: one further down is hit but
    // not recorded.
    if (index <= kMaxReplayIndex)
        WorldServices().replayRecordTrickObHit(player, index);
    const uint16_t* links = Trig_GetLinksPointer(ob->mNodeIndex);
    const int count = links[0];
    for (int i = 0; i < count; i++) {
        const uint16_t linked = links[1 + i];
        if (isTrickObType(Trig_NodeType(linked))) {
            TrickOb_Mark(linked);
        } else {
            GTrickObForwarding = 1;
            Trig_SendPulseToNode(linked);
            GTrickObForwarding = 0;
        }
    }
    ob->mHit = 1;
    ob->mpItem = item;
}

void TrickOb_Pulse(uint16_t node)
{
    StandIn_Note("TrickOb_Pulse");
    if (GTrickObForwarding) {
        TrickOb_Mark(node);
        return;
    }
    if (GGame != GAME_GRAFFITI || node == 0)
        return;
    CTrickOb* ob = findByNode(node);
    if (ob && TriggerSkater)
        TriggerSkater->AddTrickItem(Spool_FindEnvItemByModel(ob->mChecksum));
}

// Follows no links itself, so linked trick objects that point at each other cannot recurse here.
void TrickOb_Mark(uint16_t node)
{
    if (GGame != GAME_GRAFFITI || node == 0)
        return;
    CTrickOb* ob = findByNode(node);
    if (!ob)
        return;
    CItem* item = Spool_FindEnvItemByModel(ob->mChecksum);
    ASSERT_HERE(item != nullptr, "TrickOb at Node %d, CS %lx has no Item", int(node), (unsigned long)ob->mChecksum);
    if (!item)
        return;
    ob->mpItem = item;
    ob->mTagValue = uint16_t(GLastTrickObValue);
    ob->mOwner = uint8_t(GLastTrickObPlayer);
    tint(item);
    ob->mHit = 1;
}

void TrickOb_UpdateColours()
{
    StandIn_Note("TrickOb_UpdateColours");
    const uint32_t g = uint32_t(GClock);
    for (CTrickOb* t = GTrickObList; t; t = t->mpNext) {
        if (!t->mHit || !t->mpItem)
            continue;
        CItem* item = t->mpItem;
        if (GGame == GAME_GRAFFITI) {
            // The tag value sets the depth of the pulse: 1000 gives l = 32, a period of 66 and a
            // channel swinging between 64 and 97. The added 2 keeps the divisor above zero for a
            // value of 0.
            const uint32_t l = t->mTagValue > 2000 ? 64u : uint32_t(t->mTagValue) * 64u / 2000u;
            uint32_t c = (g * 4u) % (2u * l + 2u);
            if (c > l + 1u)
                c = 2u * l + 2u - c;
            c += 64u;
            if (t->mOwner == 1)
                item->mRGB = (item->mRGB & ~0xFF0000u) | (c & 0xFFu) << 16;
            else
                item->mRGB = (item->mRGB & ~0xFFu) | (c & 0xFFu);
        } else {
            // A triangle wave over 128 clock ticks, from 32 up to 64 and back: clock 80 gives 40,
            // folded to 24, so 56.
            uint32_t d = (g / 2u) % 64u;
            if (d > 32u)
                d = 64u - d;
            item->mRGB = (item->mRGB & ~0xFFu) | (d + 32u);
        }
    }
}

void TrickOb_ResetForTest() { gTrickOb = {}; }
CORVEL_RESET("trickob", 480, TrickOb_ResetForTest)
